#include "platform/data_source_registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <sys/stat.h>

namespace tarvena {

namespace {

constexpr qint64 kLargestFile = 1024 * 1024;

[[noreturn]] void fail(const QString& path, const QString& what) {
    throw RegistryError(QStringLiteral("Ошибка работы с реестром: %1 (%2)").arg(what, path));
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

QString folded(QByteArrayView bytes) {
    return QString::fromUtf8(bytes.trimmed()).toCaseFolded();
}

} // namespace

// The INI file as its bytes, read and written by the program itself rather
// than through QSettings: a value is the text of its line after "=", whatever
// characters it holds (QSettings reads a comma as a list separator, and
// quotes and backslashes as escapes, so a path edited by hand could come back
// empty or changed). Blanks around a value are not part of it; a value that
// has to keep them is written in double quotes, which reading takes off again.
//
// The rules of the file: a header is a line that, without the blanks around
// it, starts with "[" and ends with "]"; a section runs from its header to
// the next header. A value line is any other line of a section with an "="
// that does not start with ";" or "#"; its name is the text before the first
// "=". Sections and names are found without regard to case, the first of
// each when there are several. Lines before the first header belong to no
// section.
//
// Writing a value changes only the bytes of that value (or adds its line):
// every other byte of the file (comments in any encoding, line ends, a byte
// order mark, other sections) stays as it was. The file is read and indexed
// once; lookups go through the index.
class IniDataSourceRegistry::IniFile {
public:
    IniFile() = default;
    explicit IniFile(QByteArray data) : data_(std::move(data)) { index(); }

    const QByteArray& data() const { return data_; }

    // The section's number; -1 when there is none.
    int section(const QString& name) const { return sections_.value(name.toCaseFolded(), -1); }

    int addSection(const QString& name) {
        if (!data_.isEmpty() && !data_.endsWith('\n'))
            data_ += eol();
        data_ += '[' + name.toUtf8() + ']' + eol();
        index();
        return section(name);
    }

    // The value's text; empty when the section has none.
    QString text(int section, const QString& name) const {
        const int line = valueLine(section, name);
        return line < 0 ? QString() : unquoted(line);
    }

    // Sets the value in its own line when the section has one, else in a
    // new line after the section's last line that is not blank. False when
    // the value is the same already: nothing to write.
    bool set(int section, const QString& name, const QString& value) {
        QByteArray written = value.toUtf8();
        if (value != value.trimmed() ||
            (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"'))))
            written = '"' + written + '"';
        const int at = valueLine(section, name);
        if (at >= 0) {
            if (unquoted(at) == value)
                return false;
            const auto [from, to] = valueSpan(lines_.at(at));
            data_.replace(from, to - from, written);
        } else {
            const Section& s = sections_list_.at(section);
            int last = s.header;
            for (int i = s.header + 1; i < s.end; ++i)
                if (!content(lines_.at(i)).trimmed().isEmpty())
                    last = i;
            const Line& line = lines_.at(last);
            const QByteArray entry = name.toUtf8() + '=' + written;
            if (line.next == line.end) // the file's last line, without its end
                data_.insert(line.end, eol() + entry);
            else
                data_.insert(line.next, entry + lineEnd(line));
        }
        index();
        return true;
    }

private:
    struct Line {
        qsizetype begin = 0;
        qsizetype end = 0;  // before the line's end ("\n" or "\r\n")
        qsizetype next = 0; // where the next line begins
    };
    struct Section {
        int header = 0;
        int end = 0; // the line after the section
        QHash<QString, int> values;
    };

    QByteArrayView content(const Line& line) const {
        return QByteArrayView(data_).sliced(line.begin, line.end - line.begin);
    }

    static bool isHeader(QByteArrayView text) {
        const QByteArrayView t = text.trimmed();
        return t.startsWith('[') && t.endsWith(']');
    }

    // The position of the "=" of a value line; -1 for a header, a comment or any other line.
    qsizetype keyEnd(const Line& line) const {
        const QByteArrayView t = content(line).trimmed();
        if (t.isEmpty() || t.startsWith(';') || t.startsWith('#') || t.startsWith('['))
            return -1;
        const qsizetype eq = content(line).indexOf('=');
        return eq < 0 ? -1 : line.begin + eq;
    }

    // The bytes of the value of a value line, without the blanks around it.
    std::pair<qsizetype, qsizetype> valueSpan(const Line& line) const {
        qsizetype from = keyEnd(line) + 1;
        qsizetype to = line.end;
        while (from < to && isBlank(data_.at(from)))
            ++from;
        while (to > from && isBlank(data_.at(to - 1)))
            --to;
        return {from, to};
    }

    QString unquoted(int at) const {
        const auto [from, to] = valueSpan(lines_.at(at));
        QByteArrayView v = QByteArrayView(data_).sliced(from, to - from);
        if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"'))
            v = v.sliced(1, v.size() - 2);
        return QString::fromUtf8(v);
    }

    int valueLine(int section, const QString& name) const {
        if (section < 0 || section >= sections_list_.size())
            return -1;
        return sections_list_.at(section).values.value(name.toCaseFolded(), -1);
    }

    QByteArray lineEnd(const Line& line) const { return data_.mid(line.end, line.next - line.end); }

    // The end of line the file uses: that of its first line that has one.
    QByteArray eol() const {
        for (const Line& line : lines_)
            if (line.next > line.end)
                return lineEnd(line);
        return QByteArrayLiteral("\n");
    }

    void index() {
        lines_.clear();
        sections_.clear();
        sections_list_.clear();
        qsizetype at = data_.startsWith("\xEF\xBB\xBF") ? 3 : 0;
        while (at < data_.size()) {
            const qsizetype nl = data_.indexOf('\n', at);
            Line line;
            line.begin = at;
            line.next = nl < 0 ? data_.size() : nl + 1;
            line.end = nl < 0 ? data_.size() : nl;
            if (line.end > line.begin && data_.at(line.end - 1) == '\r' && nl >= 0)
                --line.end;
            lines_.append(line);
            at = line.next;
        }
        for (int i = 0; i < lines_.size(); ++i) {
            const QByteArrayView text = content(lines_.at(i));
            if (isHeader(text)) {
                if (!sections_list_.isEmpty())
                    sections_list_.last().end = i;
                const QByteArrayView t = text.trimmed();
                const QString name = folded(t.sliced(1, t.size() - 2));
                if (!sections_.contains(name))
                    sections_.insert(name, int(sections_list_.size()));
                sections_list_.append(Section{i, int(lines_.size()), {}});
                continue;
            }
            if (sections_list_.isEmpty())
                continue;
            const qsizetype eq = keyEnd(lines_.at(i));
            if (eq < 0)
                continue;
            QHash<QString, int>& values = sections_list_.last().values;
            const QString key =
                folded(QByteArrayView(data_).sliced(lines_.at(i).begin, eq - lines_.at(i).begin));
            if (!values.contains(key))
                values.insert(key, i);
        }
    }

    QByteArray data_;
    QList<Line> lines_;
    QHash<QString, int> sections_; // the first section of each name, by its folded name
    QList<Section> sections_list_;
};

IniDataSourceRegistry::IniDataSourceRegistry(const QString& iniPath) : path_(iniPath) {}

IniDataSourceRegistry::~IniDataSourceRegistry() = default;

QString IniDataSourceRegistry::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/tarvena/odbc.ini");
}

namespace {

// What tells one state of the file on the disk from another.
std::array<qint64, 6> stampOf(const struct stat& st) {
    return {qint64(st.st_dev),         qint64(st.st_ino),          qint64(st.st_size),
            qint64(st.st_mtim.tv_sec), qint64(st.st_mtim.tv_nsec), qint64(st.st_ctim.tv_nsec)};
}

const char* const kRemake = "переименуйте или удалите его: программа при запуске запишет файл заново";

} // namespace

IniDataSourceRegistry::IniFile& IniDataSourceRegistry::file() {
    const QByteArray name = QFile::encodeName(path_);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) {
        // Nothing written yet (or nothing that can be read: writing says why).
        file_ = std::make_unique<IniFile>();
        stamp_ = {};
        return *file_;
    }
    if (file_ && stamp_ == stampOf(st))
        return *file_;
    if (S_ISDIR(st.st_mode))
        fail(path_, QStringLiteral("на месте файла стоит папка; %1").arg(QString::fromUtf8(kRemake)));
    if (!S_ISREG(st.st_mode))
        fail(path_, QStringLiteral("на месте файла стоит не обычный файл, а канал, устройство или сокет; %1")
                        .arg(QString::fromUtf8(kRemake)));
    if (st.st_size > kLargestFile)
        fail(path_, QStringLiteral("файл занимает %1 байт, а запись источника данных — несколько сотен байт: "
                                   "это не файл источников данных или он испорчен; %2")
                        .arg(qint64(st.st_size))
                        .arg(QString::fromUtf8(kRemake)));
    QFile in(path_);
    if (!in.open(QIODevice::ReadOnly))
        fail(path_, QStringLiteral("нет доступа к файлу: %1").arg(in.errorString()));
    QByteArray data = in.read(kLargestFile + 1);
    if (data.size() > kLargestFile)
        fail(path_,
             QStringLiteral("файл больше %1 байт; %2").arg(kLargestFile).arg(QString::fromUtf8(kRemake)));
    ++reads_;
    file_ = std::make_unique<IniFile>(std::move(data));
    stamp_ = stampOf(st);
    return *file_;
}

void IniDataSourceRegistry::save(IniFile& file) {
    if (!QDir().mkpath(QFileInfo(path_).absolutePath()))
        fail(path_, QStringLiteral("не удалось создать папку %1")
                        .arg(QDir::toNativeSeparators(QFileInfo(path_).absolutePath())));
    // A new file beside the old one takes its name (and its mode) when whole.
    QSaveFile out(path_);
    const QByteArray& data = file.data();
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit()) {
        file_.reset();
        fail(path_, QStringLiteral("не удалось записать файл: %1").arg(out.errorString()));
    }
    struct stat st {};
    if (::stat(QFile::encodeName(path_).constData(), &st) == 0)
        stamp_ = stampOf(st);
    else
        file_.reset();
}

bool IniDataSourceRegistry::keyExists(const QString& key) {
    return file().section(key) >= 0;
}

void IniDataSourceRegistry::createKey(const QString& key) {
    if (key.isEmpty() || key.contains(QLatin1Char('/')) || key.contains(QLatin1Char('\\')) ||
        key.contains(QLatin1Char('[')) || key.contains(QLatin1Char(']')) || key.contains(QLatin1Char('\n')) ||
        key.contains(QLatin1Char('\r')))
        fail(path_, QStringLiteral("недопустимое имя раздела"));
    IniFile& ini = file();
    if (ini.section(key) >= 0)
        return;
    ini.addSection(key);
    save(ini);
}

QString IniDataSourceRegistry::readString(const QString& key, const QString& name) {
    const IniFile& ini = file();
    const int section = ini.section(key);
    if (section < 0)
        fail(path_, QStringLiteral("нет раздела %1").arg(key));
    return ini.text(section, name);
}

void IniDataSourceRegistry::writeString(const QString& key, const QString& name, const QString& value) {
    if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')))
        fail(path_, QStringLiteral("значение %1 не может занимать несколько строк").arg(name));
    IniFile& ini = file();
    int section = ini.section(key);
    bool changed = false;
    if (section < 0) {
        section = ini.addSection(key);
        changed = true;
    }
    if (ini.set(section, name, value) || changed)
        save(ini);
}

} // namespace tarvena

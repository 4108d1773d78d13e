#include "platform/data_source_registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>

namespace tarvena {

namespace {

[[noreturn]] void fail(const QString& path, const QString& what) {
    throw RegistryError(QStringLiteral("Ошибка работы с реестром: %1 (%2)").arg(what, path));
}

// The INI file as its lines, read and written by the program itself rather
// than through QSettings: a value is the text of its line after "=", whatever
// characters it holds (QSettings reads a comma as a list separator, and
// quotes and backslashes as escapes, so a path edited by hand could come back
// empty or changed). Blanks around a value are not part of it; a value that
// has to keep them is written in double quotes, which reading takes off again.
// Everything else in the file (comments, other sections, the order of the
// lines) stays as it is.
class IniFile {
public:
    explicit IniFile(const QString& path) : path_(path) {
        const QFileInfo info(path);
        if (!info.exists())
            return; // nothing written yet
        if (!info.isFile())
            fail(path, QStringLiteral("на месте файла стоит каталог"));
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            fail(path, QStringLiteral("нет доступа к файлу"));
        QString text = QString::fromUtf8(file.readAll());
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        lines_ = text.split(QLatin1Char('\n'));
        if (!lines_.isEmpty() && lines_.last().isEmpty())
            lines_.removeLast(); // the end of the last line
    }

    // The line of the section's header, found without regard to case; -1 when there is none.
    int section(const QString& name) const {
        for (int i = 0; i < lines_.size(); ++i) {
            const QString line = lines_.at(i).trimmed();
            if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']')) &&
                line.mid(1, line.size() - 2).trimmed().compare(name, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }

    // The line of the value in the section that starts at header; -1 when there is none.
    int value(int header, const QString& name) const {
        for (int i = header + 1; i < end(header); ++i) {
            const qsizetype eq = keyEnd(lines_.at(i));
            if (eq >= 0 && lines_.at(i).left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }

    QString text(int line) const {
        const QString& l = lines_.at(line);
        QString v = l.mid(keyEnd(l) + 1).trimmed();
        if (v.size() >= 2 && v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"')))
            v = v.mid(1, v.size() - 2);
        return v;
    }

    int addSection(const QString& name) {
        lines_.append(QLatin1Char('[') + name + QLatin1Char(']'));
        return int(lines_.size()) - 1;
    }

    // Sets the value in the section, in its own line when it has one, else
    // after the section's last line.
    void set(int header, const QString& name, const QString& value) {
        if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')))
            fail(path_, QStringLiteral("значение %1 не может занимать несколько строк").arg(name));
        QString written = value;
        if (value != value.trimmed() ||
            (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"'))))
            written = QLatin1Char('"') + value + QLatin1Char('"');
        const int at = this->value(header, name);
        if (at >= 0) {
            const QString& old = lines_.at(at);
            lines_[at] = old.left(keyEnd(old)).trimmed() + QLatin1Char('=') + written;
            return;
        }
        int last = header;
        for (int i = header + 1; i < end(header); ++i)
            if (!lines_.at(i).trimmed().isEmpty())
                last = i;
        lines_.insert(last + 1, name + QLatin1Char('=') + written);
    }

    void save() const {
        if (!QDir().mkpath(QFileInfo(path_).absolutePath()))
            fail(path_, QStringLiteral("не удалось создать каталог"));
        QSaveFile file(path_);
        QByteArray data;
        for (const QString& line : lines_)
            data += line.toUtf8() + '\n';
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
            fail(path_, QStringLiteral("не удалось записать файл"));
    }

private:
    // The position of the "=" of a value line; -1 for a header, a comment or any other line.
    static qsizetype keyEnd(const QString& line) {
        const QString t = line.trimmed();
        if (t.isEmpty() || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#')) ||
            t.startsWith(QLatin1Char('[')))
            return -1;
        return line.indexOf(QLatin1Char('='));
    }

    // The line after the section that starts at header.
    int end(int header) const {
        for (int i = header + 1; i < lines_.size(); ++i) {
            const QString line = lines_.at(i).trimmed();
            if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']')))
                return i;
        }
        return int(lines_.size());
    }

    QString path_;
    QStringList lines_;
};

} // namespace

IniDataSourceRegistry::IniDataSourceRegistry(const QString& iniPath) : path_(iniPath) {}

QString IniDataSourceRegistry::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/tarvena/odbc.ini");
}

bool IniDataSourceRegistry::keyExists(const QString& key) {
    return IniFile(path_).section(key) >= 0;
}

void IniDataSourceRegistry::createKey(const QString& key) {
    if (key.isEmpty() || key.contains(QLatin1Char('/')) || key.contains(QLatin1Char('\\')) ||
        key.contains(QLatin1Char('[')) || key.contains(QLatin1Char(']')) || key.contains(QLatin1Char('\n')))
        fail(path_, QStringLiteral("недопустимое имя раздела"));
    IniFile file(path_);
    if (file.section(key) < 0)
        file.addSection(key);
    file.save();
}

QString IniDataSourceRegistry::readString(const QString& key, const QString& name) {
    const IniFile file(path_);
    const int section = file.section(key);
    if (section < 0)
        fail(path_, QStringLiteral("нет раздела %1").arg(key));
    const int line = file.value(section, name);
    return line < 0 ? QString() : file.text(line);
}

void IniDataSourceRegistry::writeString(const QString& key, const QString& name, const QString& value) {
    IniFile file(path_);
    int section = file.section(key);
    if (section < 0)
        section = file.addSection(key);
    file.set(section, name, value);
    file.save();
}

} // namespace tarvena

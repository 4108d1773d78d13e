#include "data/backup.h"

#include "core/error.h"
#include "data/sql_support.h"
#include "data/sqlite/sqlite_engine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvena {

namespace {

struct CloseDb {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using DbHandle = std::unique_ptr<sqlite3, CloseDb>;

const char* const kCopySuffixes[] = {"", "-journal", "-wal", "-shm"};
const QLatin1String kPart(".part");

[[noreturn]] void failCopy(const QString& target, const QString& reason, const QString& detail = {}) {
    throw Error(QStringLiteral("Не удалось сделать резервную копию базы данных в файл\n%1:\n%2")
                    .arg(QDir::toNativeSeparators(target), reason),
                detail);
}

// The engine's failure in the user's words, its own text kept as the detail.
[[noreturn]] void failEngine(const QString& target, sqlite3* db, int rc) {
    const int code = db ? sqlite3_extended_errcode(db) : rc;
    const QString text = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    const QString detail = QStringLiteral("%1 (код %2)").arg(text).arg(code);
    switch (code & 0xff) {
    case SQLITE_FULL:
        failCopy(target,
                 QStringLiteral("на диске, куда пишется копия, нет свободного места.\nЧто делать: освободите "
                                "место на этом диске или выберите для копии другой диск или флешку."),
                 detail);
    case SQLITE_IOERR:
        failCopy(target,
                 QStringLiteral("ошибка чтения или записи диска (носитель отключён или неисправен).\nЧто "
                                "делать: проверьте, что диск или флешка подключены, и повторите копию; если "
                                "ошибка повторяется, выберите другой диск."),
                 detail);
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
        failCopy(target,
                 QStringLiteral("в эту папку нельзя записать файл (диск только для чтения или нет права на "
                                "запись).\nЧто делать: выберите для копии другую папку."),
                 detail);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        failCopy(target,
                 QStringLiteral("база данных всё время занята записью другой программы.\nЧто делать: "
                                "повторите копию чуть позже."),
                 detail);
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        failCopy(
            target,
            QStringLiteral("файл базы данных повреждён, его копия была бы такой же.\nЧто делать: "
                           "сохраните файл базы данных как есть и обратитесь к администратору программы."),
            detail);
    default:
        failCopy(target,
                 QStringLiteral("%1.\nЧто делать: повторите копию; если ошибка повторяется, сообщите "
                                "о ней администратору программы.")
                     .arg(sqlite::cause(code)),
                 detail);
    }
}

// A failure of the system's file calls in the user's words, by errno.
QString systemCause(int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("на диске, куда пишется копия, нет свободного места.\nЧто делать: освободите "
                              "место на этом диске или выберите для копии другой диск или флешку.");
    case EROFS:
        return QStringLiteral("диск, куда пишется копия, доступен только для чтения.\nЧто делать: выберите "
                              "для копии другой диск или папку.");
    case EACCES:
    case EPERM:
        return QStringLiteral(
            "нет права на запись в эту папку.\nЧто делать: выберите для копии другую папку.");
    case EIO:
        return QStringLiteral(
            "ошибка чтения или записи диска (носитель отключён или неисправен).\nЧто делать: "
            "проверьте, что диск или флешка подключены, и повторите копию.");
    default:
        return QStringLiteral("ошибка системы (код %1).\nЧто делать: повторите копию или выберите для неё "
                              "другую папку.")
            .arg(error);
    }
}

DbHandle openFile(const QString& path, int flags, const QString& target) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, flags, nullptr);
    DbHandle db(raw);
    if (rc != SQLITE_OK)
        failEngine(target, db.get(), rc);
    sqlite3_extended_result_codes(db.get(), 1);
    return db;
}

// A one-value query on a connection of this file's own: the first column of
// the first row as text.
QString single(sqlite3* db, const char* statement, const QString& target) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, statement, -1, &stmt, nullptr) != SQLITE_OK)
        failEngine(target, db, SQLITE_ERROR);
    QString value;
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        failEngine(target, db, rc);
    return value;
}

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

bool statOf(const QString& path, struct stat* st) {
    return ::stat(encoded(path).constData(), st) == 0;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A file of the engine's own beside the database, by name and by the file
// itself: a copy taking its name would destroy what the database holds.
struct DatabaseFiles {
    QStringList names;                        // absolute, every way the engine names them
    QList<std::pair<struct stat, int>> files; // those that exist, with their index in kCopySuffixes
};

DatabaseFiles databaseFiles(const QString& dbPath) {
    DatabaseFiles files;
    const QFileInfo db(dbPath);
    QStringList bases{db.absoluteFilePath()};
    if (!db.canonicalFilePath().isEmpty() && db.canonicalFilePath() != db.absoluteFilePath())
        bases << db.canonicalFilePath();
    for (const QString& base : bases)
        for (int i = 0; i < 4; ++i) {
            const QString name = base + QLatin1String(kCopySuffixes[i]);
            files.names << name;
            struct stat st {};
            if (statOf(name, &st))
                files.files.append({st, i});
        }
    return files;
}

// Why the database's own file cannot be the target; empty when it can be.
QString ownFileReason(int suffix) {
    if (suffix == 0)
        return QStringLiteral("это сам файл базы данных.\nЧто делать: выберите для копии другое имя или "
                              "другую папку.");
    static const char* const what[] = {"", "журнал отката", "журнал упреждающей записи",
                                       "общий индекс журнала"};
    return QStringLiteral("это служебный файл базы данных (%1, «%2»): в нём могут быть ещё не перенесённые "
                          "в базу записи, и копия на его месте погубила бы их.\nЧто делать: выберите для "
                          "копии другое имя, например с расширением .dbc.")
        .arg(QString::fromUtf8(what[suffix]), QString::fromLatin1(kCopySuffixes[suffix]));
}

// The file the copy is to take the name of, after every symbolic link on the
// way; refuses what must not be replaced: the database's own files by any
// name, anything but a regular file, a folder that does not exist.
QString checkedTarget(const QString& target, const DatabaseFiles& db) {
    if (target.trimmed().isEmpty())
        failCopy(target,
                 QStringLiteral("это не имя файла: имя не указано.\nЧто делать: укажите имя файла копии."));
    QFileInfo info(target);
    if (info.isSymLink()) {
        const QString real = info.canonicalFilePath();
        if (real.isEmpty())
            failCopy(target, QStringLiteral("это ссылка на файл, которого нет (%1).\nЧто делать: укажите для "
                                            "копии имя обычного файла.")
                                 .arg(QDir::toNativeSeparators(info.symLinkTarget())));
        info = QFileInfo(real);
    }
    const QFileInfo folder(info.absolutePath());
    if (!folder.exists())
        failCopy(target, QStringLiteral("папки %1 нет.\nЧто делать: если копия пишется на флешку или другой "
                                        "диск, подключите его; иначе выберите существующую папку.")
                             .arg(QDir::toNativeSeparators(folder.absoluteFilePath())));
    if (!folder.isDir())
        failCopy(target, QStringLiteral("%1 — не папка.\nЧто делать: выберите для копии папку на диске.")
                             .arg(QDir::toNativeSeparators(folder.absoluteFilePath())));
    const QString path = QDir(folder.canonicalFilePath()).filePath(info.fileName());
    for (int i = 0; i < db.names.size(); ++i)
        if (db.names.at(i) == path || db.names.at(i) == info.absoluteFilePath())
            failCopy(target, ownFileReason(i % 4));
    struct stat st {};
    if (::lstat(encoded(path).constData(), &st) != 0)
        return path; // a new name in an existing folder
    for (const auto& [file, suffix] : db.files)
        if (sameFile(file, st))
            failCopy(target, ownFileReason(suffix));
    if (S_ISDIR(st.st_mode))
        failCopy(target,
                 QStringLiteral("это не имя файла, а папка.\nЧто делать: укажите имя файла копии в этой "
                                "папке."));
    if (!S_ISREG(st.st_mode))
        failCopy(target,
                 QStringLiteral("это не обычный файл, а устройство, канал или сокет: копия на его месте "
                                "его бы уничтожила.\nЧто делать: укажите для копии имя файла на диске."));
    return path; // an older copy: replaced by the new one when it is whole
}

// The temporary copy "<target>.part": the copy in the making, with an
// exclusive flock() held on it for as long as it is written, so that no
// second copy into the same file and no clean-up takes it meanwhile.
class PartFile {
public:
    explicit PartFile(const QString& path) : path_(path) {}
    ~PartFile() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    enum class Taken { Ours, Busy, NotOurs, Failed };

    // Opens and locks the file (made anew when there is none); an old one is
    // ours only when it is a regular file that is empty or a database.
    Taken take(bool create = true) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            fd_ = ::open(encoded(path_).constData(),
                         O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (create ? O_CREAT : 0), 0666);
            if (fd_ < 0)
                return errno == ELOOP || errno == EISDIR ? Taken::NotOurs : Taken::Failed;
            struct stat held {};
            if (::fstat(fd_, &held) != 0 || !S_ISREG(held.st_mode)) {
                release();
                return Taken::NotOurs;
            }
            if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
                release();
                return errno == EWOULDBLOCK ? Taken::Busy : Taken::Failed;
            }
            // Still the file of that name (not renamed or removed by the
            // holder just before the lock came free)?
            struct stat named {};
            if (!statOf(path_, &named) || !sameFile(named, held)) {
                release();
                continue;
            }
            if (held.st_size > 0) {
                char header[16] = {};
                if (::pread(fd_, header, sizeof header, 0) != qint64(sizeof header) ||
                    std::memcmp(header, "SQLite format 3", 16) != 0) {
                    release();
                    return Taken::NotOurs;
                }
            }
            return Taken::Ours;
        }
        return Taken::Busy;
    }

    // Empties the file and removes the engine's files of a copy left unfinished.
    bool clear() {
        for (const char* suffix : {"-journal", "-wal", "-shm"})
            QFile::remove(path_ + QLatin1String(suffix));
        return ::ftruncate(fd_, 0) == 0;
    }

    // Removes the file and the engine's files beside it, while still locked.
    void remove() {
        for (const char* suffix : kCopySuffixes)
            QFile::remove(path_ + QLatin1String(suffix));
    }

    bool sync() { return ::fsync(fd_) == 0; }

    void release() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    QString path_;
    int fd_ = -1;
};

// Gives part the name path: never over anything that appeared meanwhile in
// place of a new name, over an older copy in one step.
bool renameInto(const QString& part, const QString& path, bool replacing) {
    const QByteArray from = encoded(part);
    const QByteArray to = encoded(path);
    if (!replacing) {
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno != EINVAL && errno != ENOSYS)
            return false; // EEXIST: something took the name meanwhile
    }
    return std::rename(from.constData(), to.constData()) == 0;
}

void syncFolder(const QString& folder) {
    const int fd = ::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

int removeStaleCopies(const QString& folder) {
    // Only names the program gives its temporary copies, only regular files
    // that are empty or a database, and only those nobody writes now; the
    // engine's files of a copy whose file is gone go along.
    static const QRegularExpression partName(QStringLiteral("^(.+\\.part)(-journal|-wal|-shm)?$"));
    int removed = 0;
    const QDir dir(folder);
    QStringList parts;
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (const QRegularExpressionMatch m = partName.match(name);
            m.hasMatch() && !parts.contains(m.captured(1)))
            parts << m.captured(1);
    for (const QString& name : parts) {
        PartFile part(dir.filePath(name));
        if (!QFileInfo::exists(dir.filePath(name))) {
            part.remove();
            continue;
        }
        if (part.take(false) != PartFile::Taken::Ours)
            continue;
        part.remove();
        ++removed;
    }
    return removed;
}

QString databaseBackupFolder(const QString& dbPath) {
    return QFileInfo(dbPath).absolutePath() + QStringLiteral("/backup");
}

namespace {

// Copies source (its main database) to target through a temporary file
// beside the target.
void backupFrom(sqlite3* source, const QString& target) {
    const char* sourceName = sqlite3_db_filename(source, "main");
    const QString dbPath = QFile::decodeName(sourceName ? sourceName : "");
    const DatabaseFiles dbFiles = databaseFiles(dbPath);
    const QString path = checkedTarget(target, dbFiles);
    const QString part = path + kPart;
    for (int i = 0; i < dbFiles.names.size(); ++i)
        if (dbFiles.names.at(i) == part)
            failCopy(target, ownFileReason(i % 4));

    PartFile lock(part);
    switch (lock.take()) {
    case PartFile::Taken::Ours:
        break;
    case PartFile::Taken::Busy:
        failCopy(target, QStringLiteral("в этот файл сейчас пишется другая резервная копия.\nЧто делать: "
                                        "дождитесь её конца или выберите для копии другое имя."));
    case PartFile::Taken::NotOurs:
        failCopy(target, QStringLiteral("рядом с ним уже есть %1, сделанный не программой, а программе нужно "
                                        "это имя для копии в работе.\nЧто делать: переименуйте или удалите "
                                        "его или выберите для копии другое имя.")
                             .arg(QDir::toNativeSeparators(part)));
    case PartFile::Taken::Failed:
        failCopy(target, systemCause(errno));
    }
    // What earlier copies into the database's own backup folder left unfinished.
    if (QFileInfo(path).absolutePath() == QFileInfo(databaseBackupFolder(dbPath)).canonicalFilePath())
        removeStaleCopies(QFileInfo(path).absolutePath());

    const QString sourceVersion = single(source, "PRAGMA main.user_version", target);
    try {
        if (!lock.clear())
            failCopy(target,
                     QStringLiteral("не удалось очистить файл %1.").arg(QDir::toNativeSeparators(part)));
        {
            DbHandle copy = openFile(part, SQLITE_OPEN_READWRITE, target);
            sqlite3_backup* backup = sqlite3_backup_init(copy.get(), "main", source, "main");
            if (!backup)
                failEngine(target, copy.get(), SQLITE_ERROR);
            // All pages in one step; a writer of another process holding its
            // lock just then is waited for a little, a few times.
            int rc = SQLITE_OK;
            for (int attempt = 0; attempt < 50; ++attempt) {
                rc = sqlite3_backup_step(backup, -1);
                if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
                    break;
                sqlite3_sleep(100);
            }
            sqlite3_backup_finish(backup);
            if (rc == SQLITE_OK)
                failCopy(target, QStringLiteral("копия не завершена.\nЧто делать: повторите копию."));
            if (rc != SQLITE_DONE)
                failEngine(target, copy.get(), rc);
            // One file on its own: no write-ahead log beside it.
            single(copy.get(), "PRAGMA journal_mode = DELETE", target);
        }
        {
            // The check: the copy opens on its own and is whole.
            DbHandle check = openFile(part, SQLITE_OPEN_READONLY, target);
            const QString verdict = single(check.get(), "PRAGMA quick_check", target);
            if (verdict != QLatin1String("ok"))
                failCopy(target, QStringLiteral("копия повреждена: %1.\nЧто делать: повторите копию на "
                                                "другой диск.")
                                     .arg(verdict));
            const QString copyVersion = single(check.get(), "PRAGMA main.user_version", target);
            if (copyVersion != sourceVersion)
                failCopy(target, QStringLiteral("версия схемы копии %1, а базы данных %2.\nЧто делать: "
                                                "повторите копию.")
                                     .arg(copyVersion, sourceVersion));
        }
        if (!lock.sync())
            failEngine(target, nullptr, SQLITE_IOERR);
        // Checked again: something may have taken the name meanwhile.
        const bool replacing = QFileInfo::exists(checkedTarget(target, databaseFiles(dbPath)));
        if (!renameInto(part, path, replacing))
            failCopy(target, errno == EEXIST ? QStringLiteral("пока делалась копия, под этим именем появился "
                                                              "другой файл.\nЧто делать: повторите копию.")
                                             : systemCause(errno));
        syncFolder(QFileInfo(path).absolutePath());
    } catch (...) {
        lock.remove();
        throw;
    }
}

} // namespace

void backupDatabase(const QSqlDatabase& db, const QString& target) {
    backupFrom(sql::handleOf(db, QStringLiteral("резервная копия базы данных")), target);
}

void backupBeforeUpgrade(const QSqlDatabase& db, const QString& target) {
    // The database's own folder for copies is made when missing.
    QDir().mkpath(QFileInfo(target).absolutePath());
    backupDatabase(db, target);
}

void backupDatabaseFile(const QString& source, const QString& target) {
    const QFileInfo info(source);
    if (!info.isFile())
        throw Error(
            QStringLiteral("Нет файла базы данных %1.\nЧто делать: проверьте, что диск с базой данных "
                           "подключён и файл на месте.")
                .arg(QDir::toNativeSeparators(info.absoluteFilePath())));
    // Read-write (never created): a write-ahead log left by a crash can then
    // be read; nothing is written here.
    DbHandle db = openFile(info.absoluteFilePath(), SQLITE_OPEN_READWRITE, target);
    sqlite3_busy_timeout(db.get(), 5000);
    backupFrom(db.get(), target);
}

QString upgradeBackupPath(const QString& dbPath, const QDateTime& when, int version) {
    const QFileInfo db(dbPath);
    const QDir folder(databaseBackupFolder(dbPath));
    const QString stem = QStringLiteral("%1-%2-v%3")
                             .arg(db.completeBaseName(), when.toString(QStringLiteral("yyyy-MM-dd-HHmmss")))
                             .arg(version);
    QString name = stem + QStringLiteral(".dbc");
    for (int n = 2; QFileInfo::exists(folder.filePath(name)); ++n)
        name = QStringLiteral("%1-%2.dbc").arg(stem).arg(n);
    return folder.filePath(name);
}

} // namespace tarvena

#include "data/backup.h"

#include "core/error.h"
#include "data/sql_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cstdio>
#include <memory>

namespace tarvena {

namespace {

struct CloseDb {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using DbHandle = std::unique_ptr<sqlite3, CloseDb>;

[[noreturn]] void failCopy(const QString& target, const QString& reason) {
    throw Error(QStringLiteral("Не удалось сделать резервную копию базы данных в файл\n%1:\n%2")
                    .arg(QDir::toNativeSeparators(target), reason));
}

QString sqliteText(sqlite3* db) {
    return QString::fromUtf8(sqlite3_errmsg(db));
}

DbHandle openFile(const QString& path, int flags, const QString& target) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, flags, nullptr);
    DbHandle db(raw);
    if (rc != SQLITE_OK)
        failCopy(target, db ? sqliteText(db.get()) : QString::fromUtf8(sqlite3_errstr(rc)));
    sqlite3_extended_result_codes(db.get(), 1);
    return db;
}

// A one-value query on a connection of this file's own: the first column of
// the first row as text.
QString single(sqlite3* db, const char* statement, const QString& target) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, statement, -1, &stmt, nullptr) != SQLITE_OK)
        failCopy(target, sqliteText(db));
    QString value;
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        failCopy(target, sqliteText(db));
    return value;
}

void removeCopy(const QString& part) {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(part + QLatin1String(suffix));
}

// Copies source (its main database) to target through a temporary file
// beside the target.
void backupFrom(sqlite3* source, const QString& target) {
    const QFileInfo targetInfo(target);
    if (target.trimmed().isEmpty() || targetInfo.isDir())
        failCopy(target, QStringLiteral("это не имя файла"));
    const char* sourceName = sqlite3_db_filename(source, "main");
    const QFileInfo sourceInfo(QFile::decodeName(sourceName ? sourceName : ""));
    if (targetInfo.exists() && sourceInfo.exists() &&
        targetInfo.canonicalFilePath() == sourceInfo.canonicalFilePath())
        failCopy(target, QStringLiteral("это сам файл базы данных"));
    if (!QDir().mkpath(targetInfo.absolutePath()))
        failCopy(target, QStringLiteral("не удалось создать папку %1")
                             .arg(QDir::toNativeSeparators(targetInfo.absolutePath())));

    const QString part = targetInfo.absoluteFilePath() + QStringLiteral(".part");
    removeCopy(part);
    const QString sourceVersion = single(source, "PRAGMA main.user_version", target);
    try {
        {
            DbHandle copy = openFile(part, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, target);
            sqlite3_backup* backup = sqlite3_backup_init(copy.get(), "main", source, "main");
            if (!backup)
                failCopy(target, sqliteText(copy.get()));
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
            if (rc != SQLITE_DONE)
                failCopy(target,
                         rc == SQLITE_OK ? QStringLiteral("копия не завершена") : sqliteText(copy.get()));
            // One file on its own: no write-ahead log beside it.
            single(copy.get(), "PRAGMA journal_mode = DELETE", target);
        }
        {
            // The check: the copy opens on its own and is whole.
            DbHandle check = openFile(part, SQLITE_OPEN_READONLY, target);
            const QString verdict = single(check.get(), "PRAGMA quick_check", target);
            if (verdict != QLatin1String("ok"))
                failCopy(target, QStringLiteral("копия повреждена: %1").arg(verdict));
            const QString copyVersion = single(check.get(), "PRAGMA main.user_version", target);
            if (copyVersion != sourceVersion)
                failCopy(target, QStringLiteral("версия схемы копии %1, а базы данных %2")
                                     .arg(copyVersion, sourceVersion));
        }
        // rename() replaces an existing target in one step.
        if (std::rename(QFile::encodeName(part).constData(),
                        QFile::encodeName(targetInfo.absoluteFilePath()).constData()) != 0)
            failCopy(target, QStringLiteral("не удалось записать файл"));
    } catch (...) {
        removeCopy(part);
        throw;
    }
}

} // namespace

void backupDatabase(const QSqlDatabase& db, const QString& target) {
    backupFrom(sql::handleOf(db, QStringLiteral("резервная копия базы данных")), target);
}

void backupDatabaseFile(const QString& source, const QString& target) {
    const QFileInfo info(source);
    if (!info.isFile())
        throw Error(QStringLiteral("Нет файла базы данных %1.").arg(QDir::toNativeSeparators(source)));
    // Read-write (never created): a write-ahead log left by a crash can then
    // be read; nothing is written here.
    DbHandle db = openFile(info.absoluteFilePath(), SQLITE_OPEN_READWRITE, target);
    sqlite3_busy_timeout(db.get(), 5000);
    backupFrom(db.get(), target);
}

QString upgradeBackupPath(const QString& dbPath, const QDateTime& when, int version) {
    const QFileInfo db(dbPath);
    const QDir folder(db.absolutePath() + QStringLiteral("/backup"));
    const QString stem = QStringLiteral("%1-%2-v%3")
                             .arg(db.completeBaseName(), when.toString(QStringLiteral("yyyy-MM-dd-HHmmss")))
                             .arg(version);
    QString name = stem + QStringLiteral(".dbc");
    for (int n = 2; QFileInfo::exists(folder.filePath(name)); ++n)
        name = QStringLiteral("%1-%2.dbc").arg(stem).arg(n);
    return folder.filePath(name);
}

} // namespace tarvena

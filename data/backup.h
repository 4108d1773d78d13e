#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

namespace tarvena {

// A backup copy of the database: one self-contained file, written through
// SQLite's online backup (so committed rows still in the write-ahead log are
// in it, and writes going on meanwhile cannot tear it), then opened and
// checked (quick_check, same schema version) before it takes the target's
// name. An existing target is replaced only by a good copy; a failed copy
// leaves nothing behind. The database itself is never the target. Throws
// tarvena::Error with a text for the user.
//
// The target is refused when it is, by any name (a symbolic or hard link,
// another path), the database itself or one of its journal files (-journal,
// -wal, -shm, also those not there just now), anything but a regular file
// (a device, a pipe, a folder), or a name in a folder that does not exist
// (nothing is created: a copy meant for a disk not plugged in must not land
// elsewhere). The copy in the making is "<target>.part", locked by flock()
// while written; what an earlier copy left there (an empty file or a
// database nobody holds) is taken over, anything else under that name is
// the user's and refused.
void backupDatabase(const QSqlDatabase& db, const QString& target);

// backupDatabase for the copy before an upgrade: the database's folder for
// copies is made when missing.
void backupBeforeUpgrade(const QSqlDatabase& db, const QString& target);

// The same from a database file that nobody needs to have open: the command
// line's backup, also while the program runs on the file.
void backupDatabaseFile(const QString& source, const QString& target);

// The copy taken before an upgrade: <folder of the database>/backup/
// <name>-<yyyy-MM-dd>-<HHmmss>-v<version>.dbc, with -2, -3 ... added before
// the extension when such a file exists already.
QString upgradeBackupPath(const QString& dbPath, const QDateTime& when, int version);

// The folder of the database's own copies: <folder of the database>/backup.
QString databaseBackupFolder(const QString& dbPath);

// Removes from folder the unfinished copies that killed copies left there:
// files named "*.part" that are empty or a database and that no copy holds,
// with the engine's files beside them. Every copy into the database's own
// folder for copies does it, under the lock of its own copy. Returns how
// many were removed.
int removeStaleCopies(const QString& folder);

} // namespace tarvena

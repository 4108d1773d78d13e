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
void backupDatabase(const QSqlDatabase& db, const QString& target);

// The same from a database file that nobody needs to have open: the command
// line's backup, also while the program runs on the file.
void backupDatabaseFile(const QString& source, const QString& target);

// The copy taken before an upgrade: <folder of the database>/backup/
// <name>-<yyyy-MM-dd>-<HHmmss>-v<version>.dbc, with -2, -3 ... added before
// the extension when such a file exists already.
QString upgradeBackupPath(const QString& dbPath, const QDateTime& when, int version);

} // namespace tarvena

#pragma once

#include "data/server_address.h"

#include <QString>

class QTextStream;

namespace tarvena {

class DataSourceRegistry;

// The database the program opens from this folder: the data source entry's
// SourceDB, or the folder's DB/db_plat.dbc when there is no entry yet. Reads
// the entry only, never writes it. Throws RegistryError.
QString programDatabasePath(DataSourceRegistry& registry, const QString& currentFolder);

// What to tell whoever asks the program for a copy of a server's database:
// the server's administrator makes its backups with pg_dump.
QString serverBackupText(const ServerAddress& server);

// "tarvena --backup FILE": a checked copy of the database in FILE, also while
// the program runs on it. Says in one line what was done (out) or why not
// (err); returns the exit code: 0 done, 1 failed (also for an entry that
// names a server's database: serverBackupText says who backs it up).
int backupCommand(DataSourceRegistry& registry, const QString& currentFolder, const QString& target,
                  QTextStream& out, QTextStream& err);

} // namespace tarvena

#pragma once

// The measures on a PostgreSQL server: the program's store on the shared
// database against libpq on a connection of its own. Each takes a libpq
// connection string ("host=/socket/folder port=5433 dbname=... user=...").

#include <QString>

namespace tarvena::bench {

// Makes the program's database on the server (createServerDatabase) and fills
// it with the rows of a generated SQLite database, the same rowids and values.
int cmdServerLoad(const QString& sqlitePath, const QString& conninfo);
// Only createServerDatabase (its group roles with it, when the server has none).
int cmdServerSetup(const QString& conninfo);
// Opening the journal window; the selection; adding an order.
int cmdServerOpen(const QString& conninfo);
int cmdServerSelect(const QString& conninfo);
int cmdServerAdd(const QString& conninfo);
// Diagnosis: what the program sends to the server for each of those (libpq's trace).
int cmdServerCalls(const QString& conninfo);

} // namespace tarvena::bench

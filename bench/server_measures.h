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
// Fifty bookkeepers at once: the program's database made on the server (the
// database named must not hold it yet), then rounds of 50 client processes of
// the program's store and of libpq in turn, each client saving, editing and
// mass printing at the same time; every number, counter, edit and print date
// checked after each round.
int cmdServerLoad50(const QString& conninfo, int rounds, int pauseMs);
// One of those clients (side "program" or "limit"), started by the measure.
int cmdServerLoadClient(const QString& side, const QString& conninfo, int taxpayer, const QString& own,
                        const QString& next, int pauseMs);

} // namespace tarvena::bench

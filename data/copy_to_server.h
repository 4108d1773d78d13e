#pragma once

#include "data/server_address.h"

#include <QList>
#include <QPair>
#include <QString>

namespace tarvena {

struct CopyReport {
    QList<QPair<QString, qint64>> tables; // each table and the rows copied and compared
};

// Copies every row of the SQLite database at `sqlitePath` into the program's
// empty database at `address` (made by createServerDatabase, of the same
// schema version) in one transaction, then compares the row counts and every
// row's values on both sides. Nothing is left on the server when any step
// fails. Throws Error naming the table, the row and the value that differ.
CopyReport copyToServer(const QString& sqlitePath, const ServerAddress& address);

} // namespace tarvena

#pragma once

// The libpq connection the Qt driver holds for a server's database, and the
// store's state kept on it: whether a transaction of the store is open or
// about to begin, and whether the store listens on it, so that a
// reconnection knows what to do again.

#include <QString>

struct pg_conn;
struct pg_result;
class QSqlDatabase;
class QSqlDriver;

namespace tarvena::pg {

// The channel every committed write notifies on.
inline constexpr const char* kChannel = "tarvena";

// The libpq connection the Qt driver of this open connection holds; nullptr
// for another driver or a closed connection.
pg_conn* handleOf(const QSqlDatabase& db);
pg_conn* handleOf(const QSqlDriver* driver);

// The connection's last error, trimmed.
QString connectionText(pg_conn* conn);

// "?" marks outside quotes and comments as "$1", "$2" ...; *count receives
// their number.
QString numberedMarks(const QString& statement, int* count);

// Whether the connection to the server is gone (a call on it failed so).
bool connectionLost(pg_conn* conn);
// Connects again when the connection is gone and no transaction is open on
// it (the driver says so: see setInTransaction); true when it is usable.
bool revive(QSqlDriver* driver);
// Marks the driver's connection as inside a transaction of the store, when a
// lost connection must fail every statement up to the rollback.
void setInTransaction(QSqlDriver* driver, bool inside);
bool inTransaction(const QSqlDriver* driver);
// Marks the driver's connection as holding a transaction of the store that
// the server has not begun yet: the next statement sent on it sends BEGIN
// before it in the same round trip (see sql::Statement), and the connection
// is inside the transaction from then on. Nothing is sent for it before.
void setBeginPending(QSqlDriver* driver, bool pending);
bool beginPending(const QSqlDriver* driver);
// Marks the driver's connection as the one a store listens on: a
// reconnection listens again at once.
void setListening(QSqlDriver* driver);

// The SQLSTATE of a failed result, and the server's message.
QString sqlState(const pg_result* result);
QString resultText(const pg_result* result, pg_conn* conn);

} // namespace tarvena::pg

#pragma once

// The PostgreSQL side of the data layer: the connection's parameters, the
// diagnosis of a connection that failed, the mapping of the schema's
// statements to the server's types, and the libpq calls the store makes on
// the Qt driver's own connection. Internal to data/.

#include "data/postgres/driver_state.h"
#include "data/server_address.h"

#include <QByteArrayList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

struct pg_conn;
class QSqlDriver;
struct pg_result;

namespace tarvena::pg {

// Whether the connection is a server's.
bool isServer(const QSqlDatabase& db);

// The connection options the Qt driver passes on to libpq beside host, port,
// database, user and password: sslmode, connect_timeout, the client encoding
// and the date style (ISO, the form the embedded file keeps), all kept by a
// reconnection too.
QString driverOptions(const ServerAddress& address);

// Why a connection to the address failed, for the user: the cause in Russian
// (naming host and database), whether a password must be asked for, and the
// server's own words for the technical detail.
struct ConnectFailure {
    QString cause;
    bool passwordNeeded = false;
    QString detail;
};
ConnectFailure diagnoseConnection(const ServerAddress& address, const QString& driverText);

// A libpq connection to the address (another database when `database` is
// given) with the program's parameters, those Connection uses; the caller
// finishes it. Its status tells whether it is open.
pg_conn* connectTo(const ServerAddress& address, const QString& database = {});

// A libpq connection of its own to the address (another database when
// `database` is given): for the set-up, which works in the maintenance
// database too. Throws Error naming the address and the cause.
class Connection {
public:
    Connection(const ServerAddress& address, const QString& database = {});
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    pg_conn* handle() const { return conn_; }
    // Runs one statement with its values bound as text (null QString = NULL);
    // returns the rows' values as text. Throws Error naming what was being done.
    QList<QStringList> exec(const QString& statement, const QStringList& values, const QString& what);
    // The identifier quoted by the server's rules (a database or role name from outside).
    QString identifier(const QString& name) const;

private:
    pg_conn* conn_ = nullptr;
};

// One statement of the schema (data/schema.sql or an upgrade step) as the
// server runs it: a created table gets the rowid column first (its primary
// key; a key of the table's own becomes UNIQUE), CHAR(n) keeps its width with
// the byte order of the embedded file (COLLATE "C"), INTEGER becomes BIGINT
// and the date columns, TEXT in the file, DATE.
QString serverStatement(const QString& statement);

// The rights of the group roles (those that exist) on every table and
// sequence of the schema, now and for the tables made later by the same
// owner; the version record only read by either.
QString grantStatement();
// Writes the schema's version into the one row of schema_version, the value bound;
// returns the server's text on failure, empty on success.
QString writeVersion(QSqlDatabase& db, int version);

} // namespace tarvena::pg

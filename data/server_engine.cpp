#include "data/server_engine.h"

#include "core/error.h"
#include "data/sql_support.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "data/postgres/libpq_on_demand.h"

#include <cstdlib>
#include <vector>

namespace tarvena::pg {

namespace {

// A libpq conninfo value in single quotes, its quotes and backslashes escaped.
QString conninfoValue(const QString& value) {
    QString escaped = value;
    // Backslashes go first: the other way round, the backslash put before a quote would itself be
    // doubled. The value a'b becomes 'a\'b'.
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

// The keywords and values of a connection for PQconnectdbParams.
class Params {
public:
    Params(const ServerAddress& address, const QString& database, int timeoutSeconds = 10) {
        // An empty host, user, password or sslmode is left out altogether, so that libpq falls
        // back on its own sources for it.
        if (!address.host.isEmpty())
            add("host", address.host);
        add("port", QString::number(address.port > 0 ? address.port : 5432));
        // The argument wins over the address, which lets diagnoseConnection try another database
        // with the same login.
        add("dbname", database.isEmpty() ? address.database : database);
        if (!address.user.isEmpty())
            add("user", address.user);
        if (!address.password.isEmpty())
            add("password", address.password);
        if (!address.sslMode.isEmpty())
            add("sslmode", address.sslMode);
        add("connect_timeout", QString::number(timeoutSeconds));
        add("client_encoding", QStringLiteral("UTF8"));
        add("application_name", QStringLiteral("tarvena"));
        // Fixes the text form of dates for the session, whatever the server's default: 2024-03-05.
        add("options", QStringLiteral("-c DateStyle=ISO,YMD"));
        // The values point into storage_, which no longer grows.
        for (qsizetype i = 0; i < storage_.size(); ++i)
            values_[size_t(i)] = storage_[i].constData();
        // libpq reads both lists up to the first null keyword.
        keywords_.push_back(nullptr);
        values_.push_back(nullptr);
    }
    // These pointers lead into this object, which must outlive the libpq call they are passed to.
    const char* const* keywords() const { return keywords_.data(); }
    const char* const* values() const { return values_.data(); }

private:
    void add(const char* keyword, const QString& value) {
        storage_.append(value.toUtf8());
        keywords_.push_back(keyword);
        // Only holds the place, so that all three lists keep the same length; the constructor
        // fills in the pointer at the end.
        values_.push_back(nullptr);
    }

    QByteArrayList storage_;
    std::vector<const char*> keywords_;
    std::vector<const char*> values_;
};

PGconn* connect(const ServerAddress& address, const QString& database = {}) {
    const Params params(address, database);
    // The 0 keeps a database name from being parsed as a connection string. A failed attempt also
    // gives an object, to be asked for its error and then freed with PQfinish.
    return PQconnectdbParams(params.keywords(), params.values(), 0);
}

QString shownHost(const ServerAddress& address) {
    return QStringLiteral("%1:%2")
        .arg(address.host.isEmpty() ? QStringLiteral("localhost") : address.host)
        .arg(address.port);
}

// The text of a column definition with its type mapped (see serverStatement).
QString mapColumn(const QString& definition) {
    // Captures the leading blanks, name, gap, type, size and the rest, which may run over several
    // lines. "name CHAR(40) NOT NULL PRIMARY KEY" comes out as name CHAR(40) COLLATE "C" NOT NULL
    // UNIQUE.
    static const QRegularExpression shape(QStringLiteral(R"(^(\s*)(\w+)(\s+)(\w+)(\s*\(\s*\d+\s*\))?(.*)$)"),
                                          QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = shape.match(definition);
    // What does not have this shape, such as a quoted name or "CHECK (...)", is passed on as it
    // stands.
    if (!m.hasMatch())
        return definition;
    const QString lead = m.captured(1);
    const QString name = m.captured(2);
    const QString upperName = name.toUpper();
    // "PRIMARY KEY (a, b)" fits the shape too, as a column PRIMARY of type KEY, so constraints are
    // caught by their first word. This one becomes "UNIQUE (a, b)".
    if (upperName == QLatin1String("PRIMARY") || upperName == QLatin1String("UNIQUE") ||
        upperName == QLatin1String("CONSTRAINT") || upperName == QLatin1String("CHECK") ||
        upperName == QLatin1String("FOREIGN")) {
        // A constraint of the table: its key is UNIQUE, rowid being the primary key.
        QString constraint = definition;
        constraint.replace(QRegularExpression(QStringLiteral(R"(\bPRIMARY\s+KEY\b)"),
                                              QRegularExpression::CaseInsensitiveOption),
                           QStringLiteral("UNIQUE"));
        return constraint;
    }
    const QString type = m.captured(4).toUpper();
    const QString size = m.captured(5);
    QString rest = m.captured(6);
    // UNIQUE alone admits nulls, so a key column has to say NOT NULL itself.
    rest.replace(
        QRegularExpression(QStringLiteral(R"(\bPRIMARY\s+KEY\b)"), QRegularExpression::CaseInsensitiveOption),
        QStringLiteral("UNIQUE"));
    // INTEGER holds 64 bits in SQLite but 32 in PostgreSQL, hence BIGINT. COLLATE "C" compares
    // text by bytes, as SQLite does by default, and not by the server's locale. TEXT becomes DATE
    // only where kindOf takes the column's name for a date; other types stay.
    QString mapped;
    if (type == QLatin1String("INTEGER") || type == QLatin1String("INT"))
        mapped = QStringLiteral("BIGINT") + size;
    else if ((type == QLatin1String("CHAR") || type == QLatin1String("VARCHAR")) && !size.isEmpty())
        mapped = type + size.simplified().remove(QLatin1Char(' ')) + QStringLiteral(" COLLATE \"C\"");
    else if (type == QLatin1String("TEXT") && sql::kindOf(name, 0) == sql::Kind::Date)
        mapped = QStringLiteral("DATE");
    else
        mapped = m.captured(4) + size;
    return lead + name + m.captured(3) + mapped + rest;
}

// The parts of a list at its top-level commas.
QStringList topLevelParts(const QString& list) {
    QStringList parts;
    // Commas inside parentheses do not split: "a CHAR(3), UNIQUE (a, b)" gives "a CHAR(3)" and "
    // UNIQUE (a, b)". Blanks are kept, so the script's layout survives.
    int depth = 0;
    QString current;
    for (const QChar c : list) {
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        if (c == QLatin1Char(',') && depth == 0) {
            parts << current;
            current.clear();
            continue;
        }
        current += c;
    }
    // A blank remainder after the last comma is dropped; it would make an empty column.
    if (!current.trimmed().isEmpty())
        parts << current;
    return parts;
}

} // namespace

// The caller owns the result: it must check PQstatus and call PQfinish even when the connection
// failed.
pg_conn* connectTo(const ServerAddress& address, const QString& database) {
    return connect(address, database);
}

bool isServer(const QSqlDatabase& db) {
    return db.driver() && db.driver()->dbmsType() == QSqlDriver::PostgreSQL;
}

// The same session settings as in Params, in the form Qt's driver takes. The two must be changed
// together, or dates and encoding would differ between the two kinds of connection.
QString driverOptions(const ServerAddress& address) {
    QStringList options;
    if (!address.sslMode.isEmpty())
        options << QStringLiteral("sslmode=") + conninfoValue(address.sslMode);
    options << QStringLiteral("connect_timeout=10") << QStringLiteral("client_encoding='UTF8'")
            << QStringLiteral("application_name='tarvena'")
            << QStringLiteral("options='-c DateStyle=ISO,YMD'");
    // The Qt driver reads ";" as a separator: the options are joined by blanks.
    return options.join(QLatin1Char(' '));
}

// Narrows the cause down by trying again: a ping, then the same connection through libpq, then the
// maintenance database. It therefore blocks while it runs, and it reports the state of the server
// now, not at the moment of the first failure.
ConnectFailure diagnoseConnection(const ServerAddress& address, const QString& driverText) {
    ConnectFailure failure;
    failure.detail = driverText.trimmed();
    // First whether anything answers, in a few seconds: a server out of reach
    // is told without waiting for each connection's time-out again.
    const Params ping(address, {}, 5);
    switch (PQpingParams(ping.keywords(), ping.values(), 0)) {
    case PQPING_NO_RESPONSE:
        failure.cause = QStringLiteral("сервер %1 не отвечает: он не запущен, или к нему нет связи по сети")
                            .arg(shownHost(address));
        return failure;
    case PQPING_REJECT:
        failure.cause = QStringLiteral("сервер %1 сейчас не принимает подключений (он запускается или "
                                       "останавливается)")
                            .arg(shownHost(address));
        return failure;
    case PQPING_NO_ATTEMPT:
        failure.cause =
            QStringLiteral("параметры подключения к серверу %1 неверны: проверьте источник данных")
                .arg(shownHost(address));
        return failure;
    // This says only that the server takes connections; the login and the database are tried next.
    case PQPING_OK:
        break;
    }
    PGconn* conn = connect(address);
    QString user = address.user;
    // libpq knows which name it settled on when the address gives none, so the messages can show
    // the real login.
    if (user.isEmpty())
        user = QString::fromUtf8(PQuser(conn));
    if (PQstatus(conn) == CONNECTION_OK) {
        // libpq connects where the Qt driver did not: the driver's own words say why.
        PQfinish(conn);
        failure.cause = QStringLiteral("сервер %1 не принял подключение").arg(shownHost(address));
        return failure;
    }
    // The text and both password answers belong to the connection and have to be read before
    // PQfinish. From here the detail is libpq's text instead of the driver's.
    failure.detail = connectionText(conn);
    // The first means that the server wanted a password and there was none to send, the second
    // that one was sent. A wrong password therefore shows only in the second.
    const bool needsPassword = PQconnectionNeedsPassword(conn) == 1;
    const bool usedPassword = PQconnectionUsedPassword(conn) == 1;
    PQfinish(conn);
    if (needsPassword) {
        failure.passwordNeeded = true;
        failure.cause = QStringLiteral("сервер %1 требует пароль входа «%2», а пароль не указан")
                            .arg(shownHost(address), user);
        return failure;
    }
    // The server answers: is it the database or the login? The maintenance
    // database tells them apart.
    PGconn* maintenance = connect(address, QStringLiteral("postgres"));
    if (PQstatus(maintenance) == CONNECTION_OK) {
        // pg_database is shared by all databases of the server, so the maintenance database can
        // answer for any of them. The name goes as a parameter and needs no escaping.
        const QByteArray name = address.database.toUtf8();
        const char* values[] = {name.constData()};
        PGresult* found = PQexecParams(maintenance, "SELECT 1 FROM pg_database WHERE datname = $1", 1,
                                       nullptr, values, nullptr, nullptr, 0);
        const bool exists = PQresultStatus(found) == PGRES_TUPLES_OK && PQntuples(found) > 0;
        PQclear(found);
        PQfinish(maintenance);
        failure.cause = exists ? QStringLiteral("сервер %1 не допускает вход «%2» к базе данных «%3»")
                                     .arg(shownHost(address), user, address.database)
                               : QStringLiteral("на сервере %1 нет базы данных «%2»")
                                     .arg(shownHost(address), address.database);
        return failure;
    }
    PQfinish(maintenance);
    // The login was refused at both databases. Only if a password was sent can it be to blame;
    // otherwise a rule of the server turned the login away.
    if (usedPassword) {
        failure.passwordNeeded = true;
        failure.cause = QStringLiteral("сервер %1 отклонил вход «%2»: неверное имя пользователя или пароль")
                            .arg(shownHost(address), user);
        return failure;
    }
    failure.cause = QStringLiteral("сервер %1 отклонил вход «%2»").arg(shownHost(address), user);
    return failure;
}

Connection::Connection(const ServerAddress& address, const QString& database)
    : conn_(connect(address, database)) {
    if (PQstatus(conn_) != CONNECTION_OK) {
        // The diagnosis has to try and name the database that was really asked for, which may not
        // be the one in the address.
        ServerAddress target = address;
        if (!database.isEmpty())
            target.database = database;
        const ConnectFailure failure = diagnoseConnection(target, connectionText(conn_));
        // The destructor does not run for an object whose constructor throws, so the connection is
        // released here, after its error text has been taken.
        PQfinish(conn_);
        conn_ = nullptr;
        throw Error(failure.cause, failure.detail);
    }
}

Connection::~Connection() {
    if (conn_)
        PQfinish(conn_);
}

// Takes "?" marks with one value for each, in order, and returns the rows as text. A statement
// that yields no rows, such as an UPDATE, gives an empty list.
QList<QStringList> Connection::exec(const QString& statement, const QStringList& values,
                                    const QString& what) {
    int count = 0;
    const QByteArray text = numberedMarks(statement, &count).toUtf8();
    QByteArrayList storage;
    std::vector<const char*> pointers;
    // All values are converted before any pointer is taken, so the list no longer changes under
    // the pointers.
    for (const QString& v : values)
        storage.append(v.toUtf8());
    // A null QString is sent as SQL NULL, an empty one as an empty string; the rows below keep the
    // same distinction on the way back.
    for (qsizetype i = 0; i < values.size(); ++i)
        pointers.push_back(values[i].isNull() ? nullptr : storage[i].constData());
    // No parameter types are given, so the server infers them from the statement. The last 0 asks
    // for results as text.
    PGresult* result = PQexecParams(conn_, text.constData(), int(pointers.size()), nullptr, pointers.data(),
                                    nullptr, nullptr, 0);
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        // Both texts are copied out before PQclear frees the result they come from.
        const QString message = resultText(result, conn_);
        const QString state = sqlState(result);
        PQclear(result);
        throw Error(QStringLiteral("Ошибка базы данных на сервере: %1").arg(what),
                    state.isEmpty() ? message : QStringLiteral("%1 (SQLSTATE %2)").arg(message, state));
    }
    QList<QStringList> rows;
    for (int r = 0; r < PQntuples(result); ++r) {
        QStringList row;
        for (int c = 0; c < PQnfields(result); ++c)
            row << (PQgetisnull(result, r, c) ? QString() : QString::fromUtf8(PQgetvalue(result, r, c)));
        rows << row;
    }
    PQclear(result);
    return rows;
}

QString Connection::identifier(const QString& name) const {
    const QByteArray bytes = name.toUtf8();
    // Escaping depends on the connection's encoding, so it needs conn_. The outer quotes are part
    // of the result: my"db becomes "my""db". The buffer is libpq's and must go back through
    // PQfreemem.
    char* quoted = PQescapeIdentifier(conn_, bytes.constData(), size_t(bytes.size()));
    if (!quoted)
        throw Error(QStringLiteral("Недопустимое имя «%1»").arg(name), connectionText(conn_));
    const QString result = QString::fromUtf8(quoted);
    PQfreemem(quoted);
    return result;
}

// CREATE TABLE t (a INTEGER, b CHAR(3)) gets a rowid column in front, then a BIGINT and b CHAR(3)
// COLLATE "C". ALTER TABLE ... ADD has its one column mapped; any other statement passes
// unchanged.
QString serverStatement(const QString& statement) {
    static const QRegularExpression createTable(
        QStringLiteral(R"(^\s*CREATE\s+TABLE\s+(IF\s+NOT\s+EXISTS\s+)?[\w."]+\s*\()"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression addColumn(
        QStringLiteral(R"(^(\s*ALTER\s+TABLE\s+[\w."]+\s+ADD\s+(?:COLUMN\s+)?)(.*)$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch create = createTable.match(statement);
    if (create.hasMatch()) {
        // The pattern ends with the opening parenthesis, so this is its position. The last ")" of
        // the statement is taken as its partner, which requires that no other parenthesis follows
        // the list.
        const qsizetype open = create.capturedEnd() - 1;
        const qsizetype close = statement.lastIndexOf(QLatin1Char(')'));
        if (close <= open)
            return statement;
        const QStringList parts = topLevelParts(statement.mid(open + 1, close - open - 1));
        // Laid out as the first column is.
        QString lead;
        for (const QChar c : parts.value(0)) {
            if (!c.isSpace())
                break;
            lead += c;
        }
        // SQLite gives its tables a rowid by itself; here it has to be declared. BY DEFAULT still
        // lets an INSERT supply its own number, which ALWAYS would refuse.
        QStringList columns{lead +
                            QStringLiteral("rowid BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY")};
        // The parts are joined by a bare comma, so one without a leading blank gets a space.
        for (const QString& part : parts)
            columns << (part.isEmpty() || part.at(0).isSpace() ? QString() : QStringLiteral(" ")) +
                           mapColumn(part);
        return statement.left(open + 1) + columns.join(QLatin1Char(',')) + statement.mid(close);
    }
    const QRegularExpressionMatch add = addColumn.match(statement);
    if (add.hasMatch())
        return add.captured(1) + mapColumn(add.captured(2));
    return statement;
}

QString grantStatement() {
    // Each role is looked up first, so a server without it is no error, and the block may be run
    // again after every step. The default privileges cover tables that the same login creates
    // later in this schema. The REVOKE must follow the GRANT on all tables, which takes in
    // schema_version too: the bookkeeper role may read the version but not write it.
    return QStringLiteral(R"(DO $grant$
DECLARE
    s text := quote_ident(current_schema());
BEGIN
    IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'tarvena_reader') THEN
        EXECUTE 'GRANT SELECT ON ALL TABLES IN SCHEMA ' || s || ' TO tarvena_reader';
        EXECUTE 'ALTER DEFAULT PRIVILEGES IN SCHEMA ' || s || ' GRANT SELECT ON TABLES TO tarvena_reader';
    END IF;
    IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'tarvena_bookkeeper') THEN
        EXECUTE 'GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA ' || s || ' TO tarvena_bookkeeper';
        EXECUTE 'GRANT USAGE, SELECT ON ALL SEQUENCES IN SCHEMA ' || s || ' TO tarvena_bookkeeper';
        EXECUTE 'ALTER DEFAULT PRIVILEGES IN SCHEMA ' || s
            || ' GRANT SELECT, INSERT, UPDATE, DELETE ON TABLES TO tarvena_bookkeeper';
        EXECUTE 'ALTER DEFAULT PRIVILEGES IN SCHEMA ' || s
            || ' GRANT USAGE, SELECT ON SEQUENCES TO tarvena_bookkeeper';
        IF to_regclass('schema_version') IS NOT NULL THEN
            REVOKE INSERT, UPDATE, DELETE ON schema_version FROM tarvena_bookkeeper;
        END IF;
    END IF;
END
$grant$)");
}

QString writeVersion(QSqlDatabase& db, int version) {
    // Through libpq with the value bound, as the store's statements go; on
    // the connection as it is, inside the caller's transaction.
    PGconn* conn = handleOf(db);
    if (!conn || PQstatus(conn) != CONNECTION_OK)
        return conn ? QString::fromUtf8(PQerrorMessage(conn)) : QStringLiteral("нет соединения с сервером");
    const QByteArray value = QByteArray::number(version);
    const char* values[] = {value.constData()};
    const auto run = [&](const char* statement, qint64* rows) {
        PGresult* result = PQexecParams(conn, statement, 1, nullptr, values, nullptr, nullptr, 0);
        const bool done = PQresultStatus(result) == PGRES_COMMAND_OK;
        const QString failure = done ? QString() : resultText(result, conn);
        *rows = done ? std::strtoll(PQcmdTuples(result), nullptr, 10) : 0;
        PQclear(result);
        return failure;
    };
    qint64 rows = 0;
    if (const QString failure = run("UPDATE schema_version SET version = $1", &rows); !failure.isEmpty())
        return failure;
    if (rows > 0)
        return {};
    return run("INSERT INTO schema_version (version) VALUES ($1)", &rows);
}

} // namespace tarvena::pg

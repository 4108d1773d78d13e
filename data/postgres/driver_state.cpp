#include "data/postgres/driver_state.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include "data/postgres/libpq_on_demand.h"

namespace tarvena::pg {

namespace {

constexpr const char* kInTransaction = "tarvenaInTransaction";
constexpr const char* kListening = "tarvenaListening";
constexpr const char* kBeginPending = "tarvenaBeginPending";

} // namespace

QString connectionText(pg_conn* conn) {
    return QString::fromUtf8(PQerrorMessage(conn)).trimmed();
}

pg_conn* handleOf(const QSqlDatabase& db) {
    return handleOf(db.driver());
}

pg_conn* handleOf(const QSqlDriver* driver) {
    if (!driver)
        return nullptr;
    const QVariant handle = driver->handle();
    // The driver's type name is the struct's: pg_conn*.
    if (handle.isValid() &&
        (qstrcmp(handle.typeName(), "pg_conn*") == 0 || qstrcmp(handle.typeName(), "PGconn*") == 0))
        return *static_cast<PGconn* const*>(handle.constData());
    return nullptr;
}

QString numberedMarks(const QString& statement, int* count) {
    QString result;
    result.reserve(statement.size() + 16);
    int n = 0;
    QChar quote;
    for (qsizetype i = 0; i < statement.size(); ++i) {
        const QChar c = statement[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            result += c;
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('-') && i + 1 < statement.size() &&
                   statement[i + 1] == QLatin1Char('-')) {
            const qsizetype end = statement.indexOf(QLatin1Char('\n'), i);
            const qsizetype stop = end < 0 ? statement.size() : end;
            result += QStringView(statement).mid(i, stop - i);
            i = stop - 1;
            continue;
        } else if (c == QLatin1Char('?')) {
            result += QLatin1Char('$') + QString::number(++n);
            continue;
        }
        result += c;
    }
    if (count)
        *count = n;
    return result;
}

bool connectionLost(pg_conn* conn) {
    return !conn || PQstatus(conn) != CONNECTION_OK;
}

bool revive(QSqlDriver* driver) {
    PGconn* conn = handleOf(driver);
    if (!conn)
        return false;
    if (PQstatus(conn) == CONNECTION_OK)
        return true;
    if (driver->property(kInTransaction).toBool())
        return false; // the transaction is lost: its statements fail up to the rollback
    PQreset(conn);
    if (PQstatus(conn) != CONNECTION_OK)
        return false;
    // The store listening on this connection hears the others from now on.
    if (driver->property(kListening).toBool())
        PQclear(PQexec(conn, (QByteArray("LISTEN ") + kChannel).constData()));
    return true;
}

bool inTransaction(const QSqlDriver* driver) {
    return driver && driver->property(kInTransaction).toBool();
}

void setListening(QSqlDriver* driver) {
    if (driver)
        driver->setProperty(kListening, true);
}

void setInTransaction(QSqlDriver* driver, bool inside) {
    if (driver)
        driver->setProperty(kInTransaction, inside);
}

void setBeginPending(QSqlDriver* driver, bool pending) {
    if (driver)
        driver->setProperty(kBeginPending, pending);
}

bool beginPending(const QSqlDriver* driver) {
    return driver && driver->property(kBeginPending).toBool();
}

QString sqlState(const pg_result* result) {
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    return state ? QString::fromLatin1(state) : QString();
}

QString resultText(const pg_result* result, pg_conn* conn) {
    QString text = result ? QString::fromUtf8(PQresultErrorMessage(result)).trimmed() : QString();
    if (text.isEmpty() && conn)
        text = connectionText(conn);
    return text;
}

} // namespace tarvena::pg

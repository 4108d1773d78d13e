#include "data/postgres/postgres_engine.h"

#include "data/postgres/driver_state.h"

#include <QAbstractEventDispatcher>
#include <QPointer>
#include <QSocketNotifier>
#include <QSqlDriver>
#include <QThread>
#include <QTimer>

#include "data/postgres/libpq_on_demand.h"

#include <cstdlib>
#include <vector>

namespace tarvena::pg {

namespace {

// Inside a transaction of the store, begun on the server or about to be:
// a lost connection loses its writes.
bool writingOn(const QSqlDriver* driver) {
    return pg::inTransaction(driver) || pg::beginPending(driver);
}

// BEGIN and the prepared statement in one round trip (libpq's pipeline):
// the statement's result, or the BEGIN's failure, or nullptr when nothing
// came back (the connection's failure). *begun: the server began the
// transaction.
PGresult* beginAndRun(PGconn* conn, const char* name, int count, const char* const* values, bool* begun) {
    *begun = false;
    if (PQenterPipelineMode(conn) != 1) { // one after the other, as a connection without pipelines allows
        PGresult* begin = PQexec(conn, "BEGIN");
        if (PQresultStatus(begin) != PGRES_COMMAND_OK)
            return begin;
        PQclear(begin);
        *begun = true;
        return PQexecPrepared(conn, name, count, values, nullptr, nullptr, 0);
    }
    const bool sent = PQsendQueryParams(conn, "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 0) == 1 &&
                      PQsendQueryPrepared(conn, name, count, values, nullptr, nullptr, 0) == 1 &&
                      PQpipelineSync(conn) == 1;
    PGresult* failure = nullptr;
    PGresult* answer = nullptr;
    if (sent) {
        // The BEGIN's results up to its end, the statement's, then the sync's.
        while (PGresult* result = PQgetResult(conn)) {
            if (PQresultStatus(result) == PGRES_COMMAND_OK) {
                *begun = true;
            } else if (!failure) {
                failure = result;
                continue;
            }
            PQclear(result);
        }
        if (PQstatus(conn) == CONNECTION_OK)
            while (PGresult* result = PQgetResult(conn)) {
                if (!answer) {
                    answer = result;
                    continue;
                }
                PQclear(result);
            }
        if (PQstatus(conn) == CONNECTION_OK)
            if (PGresult* sync = PQgetResult(conn))
                PQclear(sync);
    }
    PQexitPipelineMode(conn);
    if (failure) {
        PQclear(answer);
        return failure;
    }
    return answer;
}

// Statements sent together and answered in one round trip (libpq's
// pipeline), each with its values bound, in order; after a failure the rest
// are not run. A failure throws EngineError naming what was being done, as a
// statement's does. Used for a save's last statements (its notifications
// and COMMIT).
struct ServerCall {
    QByteArray text;          // with $1, $2 ... marks
    QList<QByteArray> values; // as text
};

void sendTogether(QSqlDriver* driver, const QList<ServerCall>& given, const QString& what) {
    PGconn* conn = pg::handleOf(driver);
    const bool writing = writingOn(driver);
    // A transaction nothing was sent for yet begins with them.
    const bool begin = pg::beginPending(driver);
    QList<ServerCall> calls = given;
    if (begin)
        calls.prepend({QByteArrayLiteral("BEGIN"), {}});
    if (!conn || PQstatus(conn) != CONNECTION_OK)
        throw serverError(what, {}, conn ? QString::fromUtf8(PQerrorMessage(conn)) : QString(), true,
                          writing);
    const auto run = [&](const ServerCall& call) {
        std::vector<const char*> values;
        for (const QByteArray& v : call.values)
            values.push_back(v.constData());
        return std::make_pair(int(values.size()), values);
    };
    const bool pipeline = PQenterPipelineMode(conn) == 1;
    QString failedState;
    QString failedText;
    bool failed = false;
    const auto take = [&](PGresult* result) {
        const ExecStatusType status = PQresultStatus(result);
        if (!failed && status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK &&
            status != PGRES_PIPELINE_SYNC && status != PGRES_PIPELINE_ABORTED) {
            failed = true;
            failedState = pg::sqlState(result);
            failedText = pg::resultText(result, conn);
        }
        PQclear(result);
    };
    if (!pipeline) { // one after another, as a connection without pipelines allows
        for (const ServerCall& call : calls) {
            const auto [count, values] = run(call);
            take(PQexecParams(conn, call.text.constData(), count, nullptr, values.data(), nullptr, nullptr,
                              0));
            if (failed)
                break;
        }
    } else {
        bool sent = true;
        for (const ServerCall& call : calls) {
            const auto [count, values] = run(call);
            sent = sent && PQsendQueryParams(conn, call.text.constData(), count, nullptr, values.data(),
                                             nullptr, nullptr, 0) == 1;
        }
        sent = sent && PQpipelineSync(conn) == 1;
        if (!sent) {
            failed = true;
            failedText = QString::fromUtf8(PQerrorMessage(conn));
        } else {
            // Each call's results up to its end, then the sync's.
            for (qsizetype i = 0; i < calls.size() && PQstatus(conn) == CONNECTION_OK; ++i)
                while (PGresult* result = PQgetResult(conn))
                    take(result);
            if (PQstatus(conn) == CONNECTION_OK)
                if (PGresult* sync = PQgetResult(conn))
                    take(sync);
        }
        PQexitPipelineMode(conn);
    }
    if (failed)
        throw serverError(what, failedState, failedText, pg::connectionLost(conn), writing);
    if (begin) {
        pg::setBeginPending(driver, false);
        pg::setInTransaction(driver, true);
    }
}

class ServerStatement : public engine::Statement {
public:
    ServerStatement(QSqlDriver* driver, const QString& statement, const QString& what)
        : what_(what), server_(driver) {
        text_ = pg::numberedMarks(statement, &marks_).toUtf8();
        // Unique among the statements alive in the program, on any connection.
        name_ = "tarvena_s" + QByteArray::number(quintptr(this), 16);
        prepareOnServer();
    }
    ~ServerStatement() override {
        PQclear(result_);
        PGconn* conn = pg::handleOf(server_.data());
        // Freed on the server it was prepared on; a lost connection took it along.
        if (preparedOn_ && conn && PQstatus(conn) == CONNECTION_OK && PQbackendPID(conn) == preparedOn_ &&
            PQtransactionStatus(conn) == PQTRANS_IDLE)
            PQclear(PQexec(conn, ("DEALLOCATE " + name_).constData()));
    }
    ServerStatement(const ServerStatement&) = delete;
    ServerStatement& operator=(const ServerStatement&) = delete;

    void setWhat(const QString& what) override { what_ = what; }

    void bind(const QVariantList& values) override {
        values_.clear();
        nulls_.clear();
        for (const QVariant& v : values) {
            const engine::Bound kind = engine::boundAs(v);
            nulls_.append(kind == engine::Bound::Null);
            switch (kind) {
            case engine::Bound::Null:
                values_.append(QByteArray());
                break;
            case engine::Bound::Integer:
                values_.append(QByteArray::number(v.toLongLong()));
                break;
            case engine::Bound::Unsigned:
                values_.append(QByteArray::number(v.toULongLong()));
                break;
            case engine::Bound::Real:
                values_.append(QByteArray::number(v.toDouble(), 'g', 17));
                break;
            case engine::Bound::Bytes:
                values_.append(v.toByteArray());
                break;
            case engine::Bound::Text:
                values_.append(v.toString().toUtf8());
                break;
            }
        }
    }

    void reset() override {
        PQclear(result_);
        result_ = nullptr;
        row_ = -1;
        ran_ = false;
        values_.clear();
        nulls_.clear();
    }

    bool step() override {
        if (!ran_)
            runOnServer();
        ++row_;
        return row_ < PQntuples(result_);
    }

    int columnCount() const override {
        if (result_)
            return PQnfields(result_);
        PGconn* conn = pg::handleOf(server_.data());
        PGresult* description = conn ? PQdescribePrepared(conn, name_.constData()) : nullptr;
        const int n = PQresultStatus(description) == PGRES_COMMAND_OK ? PQnfields(description) : 0;
        PQclear(description);
        return n;
    }

    qint64 int64(int column) const override {
        if (!result_ || row_ < 0 || row_ >= PQntuples(result_) || PQgetisnull(result_, row_, column))
            return 0;
        return std::strtoll(PQgetvalue(result_, row_, column), nullptr, 10);
    }

    QVariant value(int column) const override {
        if (!result_ || row_ < 0 || row_ >= PQntuples(result_) || PQgetisnull(result_, row_, column))
            return engine::nullValue();
        const char* text = PQgetvalue(result_, row_, column);
        // The types by their fixed numbers in the server's catalogue.
        switch (PQftype(result_, column)) {
        case 20: // int8
        case 21: // int2
        case 23: // int4
        case 26: // oid
            return QVariant::fromValue<qint64>(std::strtoll(text, nullptr, 10));
        case 16: // bool
            return QVariant::fromValue<qint64>(text[0] == 't' ? 1 : 0);
        case 700:  // float4
        case 701:  // float8
        case 1700: // numeric
            return std::strtod(text, nullptr);
        case 1042: { // char(n): without the blanks the server pads it with, as stored (trimmed)
            int length = PQgetlength(result_, row_, column);
            while (length > 0 && text[length - 1] == ' ')
                --length;
            return QString::fromUtf8(text, length);
        }
        default:
            return QString::fromUtf8(text, PQgetlength(result_, row_, column));
        }
    }

    qint64 affected() const override { return result_ ? std::strtoll(PQcmdTuples(result_), nullptr, 10) : 0; }
    // The first column of the INSERT's row (RETURNING rowid).
    qint64 lastInsertId() const override {
        if (!result_ || PQntuples(result_) < 1 || PQnfields(result_) < 1 || PQgetisnull(result_, 0, 0))
            return 0;
        return std::strtoll(PQgetvalue(result_, 0, 0), nullptr, 10);
    }

private:
    void prepareOnServer();
    void runOnServer();
    [[noreturn]] void failOnServer(pg_result* result);

    QString what_;
    QPointer<QSqlDriver> server_;
    QByteArray text_;    // with $n marks
    QByteArray name_;    // of the prepared statement
    int marks_ = 0;      // parameters it takes
    int preparedOn_ = 0; // the backend it was prepared on; 0 = not prepared
    QByteArrayList values_;
    QList<bool> nulls_;
    pg_result* result_ = nullptr;
    int row_ = -1;
    bool ran_ = false;
};

void ServerStatement::failOnServer(pg_result* result) {
    PGconn* conn = pg::handleOf(server_.data());
    const QString state = pg::sqlState(result);
    const QString text = pg::resultText(result, conn);
    if (result == result_)
        result_ = nullptr;
    PQclear(result);
    throw serverError(what_, state, text, pg::connectionLost(conn), writingOn(server_.data()));
}

void ServerStatement::prepareOnServer() {
    PGconn* conn = pg::handleOf(server_.data());
    if (!conn || !pg::revive(server_.data()))
        throw serverError(what_, {}, conn ? QString::fromUtf8(PQerrorMessage(conn)) : QString(), true,
                          writingOn(server_.data()));
    const int backend = PQbackendPID(conn);
    if (preparedOn_ == backend)
        return;
    PGresult* result = PQprepare(conn, name_.constData(), text_.constData(), marks_, nullptr);
    if (PQresultStatus(result) != PGRES_COMMAND_OK && pg::connectionLost(conn) &&
        pg::revive(server_.data())) {
        // Lost while nothing was under way: once more on the new connection.
        PQclear(result);
        result = PQprepare(conn, name_.constData(), text_.constData(), marks_, nullptr);
    }
    if (PQresultStatus(result) != PGRES_COMMAND_OK && pg::sqlState(result) == QLatin1String("42P05")) {
        // Left by a statement of the same name that could not free it.
        PQclear(result);
        PQclear(PQexec(conn, ("DEALLOCATE " + name_).constData()));
        result = PQprepare(conn, name_.constData(), text_.constData(), marks_, nullptr);
    }
    if (PQresultStatus(result) != PGRES_COMMAND_OK)
        failOnServer(result);
    PQclear(result);
    preparedOn_ = backend;
}

void ServerStatement::runOnServer() {
    for (int attempt = 0;; ++attempt) {
        prepareOnServer();
        std::vector<const char*> values(size_t(marks_), nullptr);
        for (int i = 0; i < marks_ && i < int(values_.size()); ++i)
            if (!nulls_[i])
                values[size_t(i)] = values_[i].constData();
        PGconn* conn = pg::handleOf(server_.data());
        PQclear(result_);
        // The first statement of a transaction of the store takes its BEGIN along.
        bool begun = false;
        if (pg::beginPending(server_.data())) {
            result_ = beginAndRun(conn, name_.constData(), marks_, values.data(), &begun);
            if (begun) {
                pg::setBeginPending(server_.data(), false);
                pg::setInTransaction(server_.data(), true);
            }
        } else {
            result_ = PQexecPrepared(conn, name_.constData(), marks_, values.data(), nullptr, nullptr, 0);
        }
        const ExecStatusType status = PQresultStatus(result_);
        if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK)
            break;
        if (attempt == 0 && pg::sqlState(result_) == QLatin1String("26000")) {
            preparedOn_ = 0; // the server no longer has it: prepared again
            if (begun) {     // the transaction just begun failed with it: begun again with the next try
                PQclear(PQexec(conn, "ROLLBACK"));
                pg::setInTransaction(server_.data(), false);
                pg::setBeginPending(server_.data(), true);
            }
            continue;
        }
        // A read outside a transaction, the connection lost before it: once
        // more on a new connection (revive refuses inside a transaction).
        if (attempt == 0 && pg::connectionLost(conn) && pg::revive(server_.data()))
            continue;
        failOnServer(result_);
    }
    ran_ = true;
    row_ = -1;
}

class ServerConnection : public engine::Connection {
public:
    explicit ServerConnection(QSqlDriver* driver) : driver_(driver) {}

    std::unique_ptr<engine::Statement> prepare(const QString& statement, const QString& what) override {
        return std::make_unique<ServerStatement>(driver_.data(), statement, what);
    }

    // The transaction reads what others committed up to each statement. Its
    // BEGIN goes with its first statement, in the same round trip; nothing
    // is sent for it before.
    void begin(const QString& /*what*/) override { pg::setBeginPending(driver_.data(), true); }

    // The COMMIT, the save's notifications sent in the same round trip before
    // it (their texts bound). Nothing when the transaction sent no statement
    // (it never began on the server).
    void commit(const QStringList& notes, const QString& what) override {
        if (!pg::beginPending(driver_.data())) {
            QList<ServerCall> calls;
            for (const QString& note : notes)
                calls.append({QByteArrayLiteral("SELECT pg_notify('tarvena', $1)"), {note.toUtf8()}});
            calls.append({QByteArrayLiteral("COMMIT"), {}});
            sendTogether(driver_.data(), calls, what);
        }
        ended();
    }

    // A lost connection took the transaction along.
    void rollback() noexcept override {
        PGconn* c = pg::handleOf(driver_.data());
        if (c && PQstatus(c) == CONNECTION_OK && PQtransactionStatus(c) != PQTRANS_IDLE)
            PQclear(PQexec(c, "ROLLBACK"));
        ended();
    }

    bool sharedWriters() const override { return true; }

    // The rowid is the system's column there, not the records'.
    QString columnsStatement() const override {
        return QStringLiteral("SELECT lower(table_name), lower(column_name), data_type, "
                              "coalesce(character_maximum_length, 0) FROM information_schema.columns "
                              "WHERE table_schema = current_schema() AND table_name <> 'schema_version' AND "
                              "lower(column_name) <> 'rowid' "
                              "ORDER BY table_name, ordinal_position");
    }
    int width(const QString& type, int length) const override {
        return type.contains(QLatin1String("char"), Qt::CaseInsensitive) ? length : 0;
    }
    // The server keeps dates as dates: an empty one is NULL there.
    QString noDate(const QString& column, QVariantList* /*bound*/) const override {
        return QStringLiteral("%1 IS NULL").arg(column);
    }
    QString lockRows(bool skipLocked) const override {
        return skipLocked ? QStringLiteral(" FOR UPDATE SKIP LOCKED") : QStringLiteral(" FOR UPDATE");
    }
    QString returningRowid() const override { return QStringLiteral(" RETURNING rowid"); }
    // The rowid's identity sequence set to the largest rowid (the first
    // value still to come when the table is empty).
    QString rowidsContinued(const QString& table, QVariantList* bound) const override {
        bound->append(table);
        return QStringLiteral("SELECT setval(pg_get_serial_sequence(?, 'rowid'), coalesce(max(rowid), 1), "
                              "max(rowid) IS NOT NULL) FROM %1")
            .arg(table);
    }
    // ROW EXCLUSIVE does not hold back other writers.
    QString lockTables(const QStringList& tables, bool referred) const override {
        return QStringLiteral("LOCK TABLE %1 IN %2 MODE")
            .arg(tables.join(QStringLiteral(", ")),
                 referred ? QStringLiteral("SHARE ROW EXCLUSIVE") : QStringLiteral("ROW EXCLUSIVE"));
    }

    void listen(QObject* context, std::function<void()> heard, std::function<void()> anew) override {
        context_ = context;
        heard_ = std::move(heard);
        anew_ = std::move(anew);
        backend_ = PQbackendPID(conn());
        listenHere();
    }

    void revive() override {
        PGconn* c = conn();
        if (!c || !context_)
            return;
        if (PQstatus(c) != CONNECTION_OK) {
            listener_.reset();
            if (!pg::revive(driver_.data()))
                return;
        }
        adopt();
        watch();
    }

    QStringList notes() override {
        PGconn* c = conn();
        if (!c || !context_)
            return {};
        adopt();
        if (PQstatus(c) != CONNECTION_OK || !PQconsumeInput(c)) {
            if (listener_)
                listener_->setEnabled(false); // the next call connects again and listens anew
            return {};
        }
        QStringList texts;
        const int own = PQbackendPID(c);
        while (PGnotify* note = PQnotifies(c)) {
            if (note->be_pid != own)
                texts << QString::fromUtf8(note->extra);
            PQfreemem(note);
        }
        return texts;
    }

    // The next call adopts the connection on the new thread without a reread.
    void handOff() override {
        listener_.reset();
        poll_.reset();
        backend_ = 0;
    }

private:
    PGconn* conn() const { return pg::handleOf(driver_.data()); }

    // After a reconnection (the store's own, or a read's): the prepared
    // statements were the old connection's, the LISTEN too, and the others'
    // notifications of the time between are lost.
    void adopt() {
        PGconn* c = conn();
        if (!c || PQstatus(c) != CONNECTION_OK || PQbackendPID(c) == backend_)
            return;
        const bool again = backend_ != 0;
        backend_ = PQbackendPID(c);
        listenHere();
        if (again && anew_)
            anew_();
    }

    // LISTEN on the connection; the socket tells when a notification arrives.
    void listenHere() {
        PGconn* c = conn();
        listener_.reset();
        if (!c)
            return;
        PQclear(PQexec(c, (QByteArray("LISTEN ") + pg::kChannel).constData()));
        pg::setListening(driver_.data());
        watch();
    }

    // The socket's notifier and a look now and then (notifications read
    // along with the answers to the store's own calls wait in the
    // connection), made on the context's thread once it has an event loop:
    // a store opened on a plain thread and handed on gets them there.
    void watch() {
        PGconn* c = conn();
        if (!c || !context_ || QThread::currentThread() != context_->thread() ||
            !QAbstractEventDispatcher::instance())
            return;
        if (!listener_ && PQstatus(c) == CONNECTION_OK && PQsocket(c) >= 0) {
            listener_ = std::make_unique<QSocketNotifier>(PQsocket(c), QSocketNotifier::Read);
            QObject::connect(listener_.get(), &QSocketNotifier::activated, context_.data(),
                             [this] { heard_(); });
        }
        if (!poll_) {
            poll_ = std::make_unique<QTimer>();
            poll_->setInterval(1000);
            QObject::connect(poll_.get(), &QTimer::timeout, context_.data(), [this] { heard_(); });
            poll_->start();
        }
    }

    void ended() {
        pg::setBeginPending(driver_.data(), false);
        pg::setInTransaction(driver_.data(), false);
    }

    QPointer<QSqlDriver> driver_;
    // The listening: the backend serving the connection now (another one
    // after a reconnection, when the LISTEN is made again), the socket's
    // notifier and the look now and then.
    QPointer<QObject> context_;
    std::function<void()> heard_;
    std::function<void()> anew_;
    int backend_ = 0;
    std::unique_ptr<QSocketNotifier> listener_;
    std::unique_ptr<QTimer> poll_;
};

} // namespace

std::unique_ptr<engine::Connection> serverConnection(QSqlDriver* driver) {
    return std::make_unique<ServerConnection>(driver);
}

} // namespace tarvena::pg

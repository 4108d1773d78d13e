// The measures on a PostgreSQL server. The program's side is its store opened
// on the shared database (Store::openServer) with the journal window's
// cursor, as on the embedded file; the limit is libpq on a connection of its
// own to the same database, each statement prepared once (PQprepare) and run
// with bound values (PQexecPrepared), its results read as text as the
// program reads them.

#include "bench/server_measures.h"

#include "bench/journal_work.h"
#include "core/error.h"
#include "core/journal_filter.h"
#include "data/record_errors.h"
#include "data/server_address.h"
#include "data/server_setup.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSqlDriver>
#include <QTemporaryFile>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tarvena::bench {

namespace {

// A result of libpq, cleared when it goes.
using PgResult = std::unique_ptr<PGresult, decltype(&PQclear)>;

// The limit's side: libpq on its own connection.
class Pg {
public:
    explicit Pg(const QString& conninfo) : conn_(PQconnectdb(conninfo.toUtf8().constData())) {
        if (PQstatus(conn_) != CONNECTION_OK)
            die(QStringLiteral("libpq: %1").arg(QString::fromUtf8(PQerrorMessage(conn_)).trimmed()));
    }
    ~Pg() { PQfinish(conn_); }
    Pg(const Pg&) = delete;
    Pg& operator=(const Pg&) = delete;
    PGconn* get() const { return conn_; }

    // A statement run once, without values (set-up and the checks around a measure).
    void exec(const std::string& sql) const { check(PQexec(conn_, sql.c_str()), sql); }
    // A statement run once with bound values; nullptr is NULL.
    PgResult run(const std::string& sql, const std::vector<const char*>& values = {}) const {
        return check(
            PQexecParams(conn_, sql.c_str(), int(values.size()), nullptr, values.data(), nullptr, nullptr, 0),
            sql);
    }
    long long scalar(const std::string& sql, const std::vector<const char*>& values = {}) const {
        const PgResult r = run(sql, values);
        return PQntuples(r.get()) > 0 && !PQgetisnull(r.get(), 0, 0) ? std::atoll(PQgetvalue(r.get(), 0, 0))
                                                                     : 0;
    }
    // An identifier of our own schema, quoted for the statement's text.
    std::string identifier(const std::string& name) const {
        char* quoted = PQescapeIdentifier(conn_, name.data(), name.size());
        if (!quoted)
            die(QStringLiteral("libpq: %1").arg(QString::fromUtf8(PQerrorMessage(conn_))));
        std::string result = quoted;
        PQfreemem(quoted);
        return result;
    }

    PgResult check(PGresult* r, const std::string& sql) const {
        PgResult result(r, &PQclear);
        const ExecStatusType status = PQresultStatus(r);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_COPY_IN)
            die(QStringLiteral("%1: %2").arg(QString::fromStdString(sql),
                                             QString::fromUtf8(PQerrorMessage(conn_)).trimmed()));
        return result;
    }

private:
    PGconn* conn_;
};

// A statement of the limit's side, prepared once on the server and run again
// and again with its values bound.
class PgPrepared {
public:
    PgPrepared(const Pg& pg, const std::string& name, const std::string& sql)
        : pg_(pg), name_(name), sql_(sql) {
        pg.check(PQprepare(pg.get(), name.c_str(), sql.c_str(), 0, nullptr), sql);
    }
    PgResult run(const std::vector<const char*>& values = {}) const {
        return pg_.check(
            PQexecPrepared(pg_.get(), name_.c_str(), int(values.size()), values.data(), nullptr, nullptr, 0),
            sql_);
    }
    long long scalar(const std::vector<const char*>& values = {}) const {
        const PgResult r = run(values);
        return PQntuples(r.get()) > 0 ? std::atoll(PQgetvalue(r.get(), 0, 0)) : 0;
    }

private:
    const Pg& pg_;
    std::string name_;
    std::string sql_;
};

// Reads every value of a result as text; returns the bytes read.
size_t readRows(const PGresult* r) {
    size_t bytes = 0;
    const int rows = PQntuples(r);
    const int columns = PQnfields(r);
    for (int row = 0; row < rows; ++row)
        for (int c = 0; c < columns; ++c)
            bytes += size_t(PQgetlength(r, row, c)) + (PQgetvalue(r, row, c)[0] != 0);
    return bytes;
}

// The program's address of the same database, from the connection string.
ServerAddress addressOf(const QString& conninfo) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.toUtf8().constData(), &error);
    if (!options) {
        const QString text = error ? QString::fromUtf8(error) : QStringLiteral("out of memory");
        PQfreemem(error);
        die(QStringLiteral("connection string: %1").arg(text));
    }
    ServerAddress address;
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        if (!o->val)
            continue;
        const QString key = QString::fromUtf8(o->keyword);
        const QString value = QString::fromUtf8(o->val);
        if (key == QLatin1String("host"))
            address.host = value;
        else if (key == QLatin1String("port"))
            address.port = value.toInt();
        else if (key == QLatin1String("dbname"))
            address.database = value;
        else if (key == QLatin1String("user"))
            address.user = value;
        else if (key == QLatin1String("sslmode"))
            address.sslMode = value;
    }
    PQconninfoFree(options);
    return address;
}

// The libpq connection under the program's store (the Qt driver's own).
PGconn* storeConnection(const Store& store) {
    const QVariant v = store.database().driver()->handle();
    // Qt names the type by libpq's struct: "pg_conn*".
    if (!v.isValid() || (qstrcmp(v.typeName(), "pg_conn*") != 0 && qstrcmp(v.typeName(), "PGconn*") != 0))
        die(QStringLiteral("the store's driver gave no PGconn handle"));
    return *static_cast<PGconn* const*>(v.data());
}

std::unique_ptr<Store> openServerStore(const QString& conninfo) {
    QString error;
    std::unique_ptr<Store> store = Store::openServer(addressOf(conninfo), &error);
    if (!store)
        die(error);
    return store;
}

long long journalCount(const Pg& pg) {
    return pg.scalar("SELECT count(*) FROM journal_platej");
}

// One value of a row read from SQLite, in COPY's text form.
void appendCopyValue(std::string& out, sqlite3_stmt* q, int column) {
    switch (sqlite3_column_type(q, column)) {
    case SQLITE_NULL:
        out += "\\N";
        return;
    case SQLITE_INTEGER:
        out += std::to_string(sqlite3_column_int64(q, column));
        return;
    default:
        break;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(q, column));
    const int bytes = sqlite3_column_bytes(q, column);
    for (int i = 0; i < bytes; ++i) {
        const char c = text[i];
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
}

// The column names of a server table, in order.
std::vector<std::string> serverColumns(const Pg& pg, const std::string& table) {
    const PgResult r = pg.run("SELECT column_name FROM information_schema.columns WHERE table_schema = "
                              "current_schema() AND table_name = $1 ORDER BY ordinal_position",
                              {table.c_str()});
    std::vector<std::string> names;
    for (int i = 0; i < PQntuples(r.get()); ++i)
        names.emplace_back(PQgetvalue(r.get(), i, 0));
    return names;
}

double secondsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The limit of saving a new order: BEGIN, the year's counter advanced by an
// UPDATE that returns the number, the journal INSERT with it, COMMIT; four
// statements prepared once, four round trips.
class LimitAdd {
public:
    LimitAdd(const Pg& pg, const QDate& today)
        : year_(std::to_string(today.year())), today_(today.toString(Qt::ISODate).toStdString()),
          purpose_(kAddedPurpose.toStdString()), begin_(pg, "begin", "BEGIN"),
          commit_(pg, "commit", "COMMIT"), counter_(pg, "counter",
                                                    "UPDATE amount_plat SET id_journal = id_journal + 1 "
                                                    "WHERE ID_YEAR = $1 RETURNING id_journal - 1"),
          insert_(pg, "insert",
                  std::string("INSERT INTO journal_platej (") + kJournalInsertColumns +
                      ") VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16, "
                      "$17, $18, $19, $20, $21)") {
        // The order's values in the INSERT's order; the first, its number, set for each order.
        values_ = {nullptr, today_.c_str()};
        for (const char* text : {"1234567", "1", "7", "1", "1", "1", "5", "1", "01", "",
                                 "18210102010011000110", "45286575000", "ТП", "МС.03.2025", "0"})
            values_.push_back(text);
        values_.insert(values_.end(), {nullptr, "НС", purpose_.c_str(), nullptr});
    }
    void run() {
        begin_.run();
        const PgResult issued = counter_.run({year_.c_str()});
        if (PQntuples(issued.get()) != 1)
            die(QStringLiteral("no counter row for %1").arg(QString::fromStdString(year_)));
        values_[0] = PQgetvalue(issued.get(), 0, 0);
        insert_.run(values_);
        commit_.run();
        ++added_;
    }
    int added() const { return added_; }

private:
    std::string year_;
    std::string today_;
    std::string purpose_;
    PgPrepared begin_;
    PgPrepared commit_;
    PgPrepared counter_;
    PgPrepared insert_;
    std::vector<const char*> values_;
    int added_ = 0;
};

} // namespace

// The database made by the program's own set-up, then every table of the
// generated file copied into it with COPY in one transaction: its rows
// emptied first (the supplied counters are the file's too), the indexes that
// back no constraint dropped for the load and made again from their own
// definitions, each identity set past the largest rowid. VACUUM ANALYZE last,
// as a server's administrator would after a load.
int cmdServerLoad(const QString& sqlitePath, const QString& conninfo) {
    const auto started = std::chrono::steady_clock::now();
    const ServerAddress address = addressOf(conninfo);
    try {
        createServerDatabase(address);
    } catch (const Error& e) {
        die(e.text());
    }
    const double created = secondsSince(started);

    sqlite3* lite = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(sqlitePath).constData(), &lite, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK)
        die(QStringLiteral("sqlite3_open %1: %2").arg(sqlitePath, QString::fromUtf8(sqlite3_errmsg(lite))));
    const auto liteStatement = [&](const std::string& sql) {
        sqlite3_stmt* q = nullptr;
        if (sqlite3_prepare_v2(lite, sql.c_str(), -1, &q, nullptr) != SQLITE_OK)
            die(QStringLiteral("prepare %1: %2")
                    .arg(QString::fromStdString(sql), QString::fromUtf8(sqlite3_errmsg(lite))));
        return std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>(q, &sqlite3_finalize);
    };
    std::vector<std::string> tables;
    {
        auto q = liteStatement("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                               "'sqlite%' ORDER BY name");
        while (sqlite3_step(q.get()) == SQLITE_ROW)
            tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(q.get(), 0)));
    }

    const Pg pg(conninfo);
    pg.exec("SET maintenance_work_mem = '512MB'");
    pg.exec("BEGIN");
    long long orders = 0;
    for (const std::string& table : tables) {
        const std::vector<std::string> onServer = serverColumns(pg, table);
        if (onServer.empty()) {
            std::fprintf(stderr, "tarvena_bench pgload: %s is not on the server; left out\n", table.c_str());
            continue;
        }
        const auto has = [&](const std::string& name) {
            return std::find(onServer.begin(), onServer.end(), name) != onServer.end();
        };
        // The file's columns the server's table has too (names folded as the server folds them).
        std::vector<std::string> columns;
        {
            auto q = liteStatement("SELECT name FROM pragma_table_info(?) ORDER BY cid");
            sqlite3_bind_text(q.get(), 1, table.c_str(), -1, SQLITE_STATIC);
            while (sqlite3_step(q.get()) == SQLITE_ROW) {
                std::string name = reinterpret_cast<const char*>(sqlite3_column_text(q.get(), 0));
                for (char& c : name)
                    c = char(std::tolower(static_cast<unsigned char>(c)));
                if (has(name))
                    columns.push_back(name);
            }
        }
        const bool rowid = has("rowid");
        const std::string quoted = pg.identifier(table);
        pg.exec("TRUNCATE " + quoted);

        std::vector<std::pair<std::string, std::string>> indexes; // name, definition
        {
            const PgResult r =
                pg.run("SELECT c.relname, pg_get_indexdef(x.indexrelid) FROM pg_index x JOIN pg_class c ON "
                       "c.oid = x.indexrelid WHERE x.indrelid = $1::regclass AND NOT EXISTS (SELECT 1 FROM "
                       "pg_constraint k WHERE k.conindid = x.indexrelid)",
                       {quoted.c_str()});
            for (int i = 0; i < PQntuples(r.get()); ++i)
                indexes.emplace_back(PQgetvalue(r.get(), i, 0), PQgetvalue(r.get(), i, 1));
        }
        for (const auto& [name, definition] : indexes)
            pg.exec("DROP INDEX " + pg.identifier(name));

        std::string select = rowid ? "SELECT rowid" : "SELECT NULL";
        std::string target = "COPY " + quoted + " (";
        bool first = true;
        if (rowid) {
            target += "rowid";
            first = false;
        }
        for (const std::string& c : columns) {
            select += ", \"" + c + "\"";
            target += (first ? "" : ", ") + pg.identifier(c);
            first = false;
        }
        select += " FROM \"" + table + "\" ORDER BY rowid";
        target += ") FROM STDIN";
        pg.exec(target);
        auto q = liteStatement(select);
        std::string buffer;
        long long rows = 0;
        long long maxRowid = 0;
        const auto flush = [&] {
            if (!buffer.empty() && PQputCopyData(pg.get(), buffer.data(), int(buffer.size())) != 1)
                die(QStringLiteral("COPY %1: %2")
                        .arg(QString::fromStdString(table), QString::fromUtf8(PQerrorMessage(pg.get()))));
            buffer.clear();
        };
        const int count = sqlite3_column_count(q.get());
        while (sqlite3_step(q.get()) == SQLITE_ROW) {
            ++rows;
            maxRowid = sqlite3_column_int64(q.get(), 0);
            for (int c = rowid ? 0 : 1; c < count; ++c) {
                if (c > (rowid ? 0 : 1))
                    buffer += '\t';
                appendCopyValue(buffer, q.get(), c);
            }
            buffer += '\n';
            if (buffer.size() > (1 << 20))
                flush();
        }
        flush();
        if (PQputCopyEnd(pg.get(), nullptr) != 1)
            die(QStringLiteral("COPY %1: %2")
                    .arg(QString::fromStdString(table), QString::fromUtf8(PQerrorMessage(pg.get()))));
        pg.check(PQgetResult(pg.get()), target);
        while (PGresult* rest = PQgetResult(pg.get()))
            pg.check(rest, target);

        for (const auto& [name, definition] : indexes)
            pg.exec(definition);
        if (rowid) {
            const std::string next = std::to_string(rows ? maxRowid : 1);
            pg.run("SELECT setval(pg_get_serial_sequence($1, 'rowid'), $2, $3)",
                   {quoted.c_str(), next.c_str(), rows ? "true" : "false"});
        }
        if (table == kJournal.toStdString())
            orders = rows;
    }
    pg.exec("COMMIT");
    sqlite3_close(lite);
    const double copied = secondsSince(started);
    pg.exec("VACUUM (ANALYZE)");
    std::fprintf(stderr,
                 "tarvena_bench pgload: %s: %lld orders in %.1f s (database made %.1f s, copied %.1f s, "
                 "vacuum and analyze %.1f s)\n",
                 qPrintable(address.database), orders, secondsSince(started), created, copied - created,
                 secondsSince(started) - copied);
    return 0;
}

// The program's database made on the server by its own set-up and nothing
// else; the group roles made with it when the server has none.
int cmdServerSetup(const QString& conninfo) {
    try {
        createServerDatabase(addressOf(conninfo));
    } catch (const Error& e) {
        die(e.text());
    }
    return 0;
}

// Opening the journal window: the session's journal cursor opened with the
// window's columns and its first screen read, against the count of the
// journal and its first screen through libpq.
int cmdServerOpen(const QString& conninfo) {
    const Pg pg(conninfo);
    const long long n = journalCount(pg);
    std::unique_ptr<Store> store = openServerStore(conninfo);
    BrowseCursor cursor(*store, BrowseCursor::Source::Table, kJournal);
    cursor.setColumns(journalColumns());
    Side program{[&] {
                     cursor.open();
                     keep(size_t(readScreen(cursor)));
                 },
                 [&] { cursor.close(); }};
    const PgPrepared count(pg, "count", "SELECT count(*) FROM journal_platej");
    const PgPrepared screen(pg, "screen",
                            "SELECT A.rowid, A.* FROM journal_platej A ORDER BY A.rowid LIMIT 20");
    long long counted = 0;
    Side limit{[&] {
                   counted = count.scalar();
                   keep(readRows(screen.run().get()));
               },
               {}};
    Plan plan;
    plan.budgetMs = 4000;
    const Pair p = measurePair(program, limit, plan);
    if (counted != cursor.count())
        die(QStringLiteral("the cursor counted %1 orders, libpq %2").arg(cursor.count()).arg(counted));
    report("server_open", n, p);
    return 0;
}

// The selection of one month and one taxpayer on the open journal, against
// the same condition's count and first screen through libpq.
int cmdServerSelect(const QString& conninfo) {
    const Pg pg(conninfo);
    const long long n = journalCount(pg);
    std::unique_ptr<Store> store = openServerStore(conninfo);
    BrowseCursors cursors(*store);
    BrowseCursor& journal = openJournal(cursors);

    JournalFilter filter;
    filter.add(FilterClause::dateRange(kSelectionFrom, kSelectionTo));
    filter.add(FilterClause::taxpayer(kSelectionTaxpayer));
    const std::string where = "((A.data_plat >= $1 AND A.data_plat <= $2) AND (A.id_taxpayer = $3))";
    const PgPrepared count(pg, "count", "SELECT count(*) FROM journal_platej A WHERE " + where);
    const PgPrepared screen(pg, "screen",
                            "SELECT A.rowid, A.* FROM journal_platej A WHERE " + where +
                                " ORDER BY A.rowid LIMIT 20");
    const std::string from = kSelectionFrom.toString(Qt::ISODate).toStdString();
    const std::string to = kSelectionTo.toString(Qt::ISODate).toStdString();
    const std::string taxpayer = std::to_string(kSelectionTaxpayer);
    const std::vector<const char*> values{from.c_str(), to.c_str(), taxpayer.c_str()};

    int matched = 0;
    Side program{[&] {
                     journal.setFilter(filter);
                     matched = journal.count();
                     keep(size_t(readScreen(journal)));
                 },
                 {}};
    long long limitMatched = 0;
    Side limit{[&] {
                   limitMatched = count.scalar(values);
                   keep(readRows(screen.run(values).get()));
               },
               {}};
    const Pair p = measurePair(program, limit, Plan{});
    if (matched != limitMatched)
        die(QStringLiteral("the selection found %1 orders, libpq %2").arg(matched).arg(limitMatched));
    std::fprintf(stderr, "server select: %d orders match\n", matched);
    report("server_select", n, p);
    return 0;
}

// Adding an order with the journal window open, committed, as saving a new
// order does on a shared database: its number issued by the server in the
// transaction that writes it (Store::insertJournalNext). The limit issues it
// so too: BEGIN, the year's counter advanced by an UPDATE that returns the
// number (its row lock makes two savers wait for each other), the journal
// INSERT with that number, COMMIT. The orders added go again afterwards and
// the counter is put back, so that the database kept between runs stays as
// loaded.
int cmdServerAdd(const QString& conninfo) {
    const Pg pg(conninfo);
    const long long n = journalCount(pg);
    std::unique_ptr<Store> store = openServerStore(conninfo);
    BrowseCursors cursors(*store);
    BrowseCursor& journal = openJournal(cursors);

    const QDate today = QDate::currentDate();
    const QString year = QString::number(today.year());
    const int counterBefore = store->yearCounter(year);
    // Numbers start at 1: a year with no order yet is given its first number so on both sides.
    const int counterStart = std::max(1, counterBefore);
    if (counterStart != counterBefore)
        store->setYearCounter(year, counterStart);
    const Values values = addedOrder(today);
    const int shownBefore = journal.count();
    const long long maxBefore = pg.scalar("SELECT coalesce(max(rowid), 0) FROM journal_platej");
    const std::string yearText = year.toStdString();
    int added = 0;
    int lastIssued = -1;

    Side program{[&] {
                     lastIssued = store->insertJournalNext(year, values).number;
                     ++added;
                 },
                 {}};
    LimitAdd limitAdd(pg, today);
    Side limit{[&] { limitAdd.run(); }, {}};
    Plan plan;
    plan.minSamples = 9;
    plan.maxSamples = 41;
    const Pair p = measurePair(program, limit, plan);
    // For information: the same with commits not waiting for the disk, on
    // both connections (synchronous_commit off for the session), which shows
    // the work of each side beyond the write of the log.
    for (PGconn* conn : {storeConnection(*store), pg.get()})
        pg.check(PQexec(conn, "SET synchronous_commit = off"), "SET synchronous_commit = off");
    const Pair nowait = measurePair(program, limit, plan);
    for (PGconn* conn : {storeConnection(*store), pg.get()})
        pg.check(PQexec(conn, "RESET synchronous_commit"), "RESET synchronous_commit");
    QString failed;
    const int counterAfter = store->yearCounter(year);
    if (journal.count() != shownBefore + added)
        failed = QStringLiteral("the journal window shows %1 orders, expected %2")
                     .arg(journal.count())
                     .arg(shownBefore + added);
    else if (counterAfter != counterStart + added + limitAdd.added() || lastIssued < counterStart)
        failed = QStringLiteral("the counter of %1 went from %2 to %3 for %4 orders")
                     .arg(year)
                     .arg(counterStart)
                     .arg(counterAfter)
                     .arg(added + limitAdd.added());
    // Put back first, whatever the checks found.
    const std::string max = std::to_string(maxBefore);
    const std::string counter = std::to_string(counterBefore);
    pg.run("DELETE FROM journal_platej WHERE rowid > $1", {max.c_str()});
    pg.run("UPDATE amount_plat SET id_journal = $1 WHERE ID_YEAR = $2", {counter.c_str(), yearText.c_str()});
    pg.exec("VACUUM journal_platej");
    if (!failed.isEmpty())
        die(failed);
    report("server_add", n, p);
    report("server_add_nowait", n, nowait);
    return 0;
}

namespace {

// What one call of the program sends to the server: libpq's trace of the
// store's connection during the call, summed up as the messages sent by kind,
// the round trips (each ReadyForQuery the server answers is the end of one)
// and the text of each statement sent, on standard error.
void traceCall(PGconn* conn, const char* what, const std::function<void()>& call) {
    QTemporaryFile file;
    if (!file.open())
        die(QStringLiteral("no temporary file for the trace"));
    FILE* out = std::fopen(QFile::encodeName(file.fileName()).constData(), "w");
    if (!out)
        die(QStringLiteral("cannot write %1").arg(file.fileName()));
    PQtrace(conn, out);
    PQsetTraceFlags(conn, PQTRACE_SUPPRESS_TIMESTAMPS);
    const double t0 = nowMs();
    call();
    const double ms = nowMs() - t0;
    PQuntrace(conn);
    std::fclose(out);
    QMap<QString, int> sent;
    int roundTrips = 0;
    QStringList statements;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> f = line.split('\t');
        if (f.size() < 3)
            continue;
        const QString kind = QString::fromUtf8(f[2]);
        if (f[0] == "F") {
            ++sent[kind];
            if (kind == QLatin1String("Query") || kind == QLatin1String("Parse"))
                statements << QString::fromUtf8(line.mid(line.indexOf(f[2]) + f[2].size())).trimmed();
        } else if (f[0] == "B" && kind == QLatin1String("ReadyForQuery")) {
            ++roundTrips;
        }
    }
    QStringList kinds;
    for (auto it = sent.cbegin(); it != sent.cend(); ++it)
        kinds << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
    std::fprintf(stderr, "%s: %.2f ms, %d round trips; sent: %s\n", what, ms, roundTrips,
                 qPrintable(kinds.join(QStringLiteral(", "))));
    for (const QString& s : statements)
        std::fprintf(stderr, "    %s\n", qPrintable(s.left(300)));
}

} // namespace

// Diagnosis: the statements and round trips of the program's open, selection
// and saving of a new order, each traced once after a first untraced call.
int cmdServerCalls(const QString& conninfo) {
    const Pg pg(conninfo);
    std::unique_ptr<Store> store = openServerStore(conninfo);
    {
        BrowseCursor cursor(*store, BrowseCursor::Source::Table, kJournal);
        cursor.setColumns(journalColumns());
        const auto open = [&] {
            cursor.open();
            keep(size_t(readScreen(cursor)));
        };
        open();
        cursor.close();
        traceCall(storeConnection(*store), "open the journal, first screen", open);
    }
    BrowseCursors cursors(*store);
    BrowseCursor& journal = openJournal(cursors);
    JournalFilter filter;
    filter.add(FilterClause::dateRange(kSelectionFrom, kSelectionTo));
    filter.add(FilterClause::taxpayer(kSelectionTaxpayer));
    const auto select = [&] {
        journal.setFilter(filter);
        keep(size_t(journal.count() + readScreen(journal)));
    };
    select();
    traceCall(storeConnection(*store), "selection, count and first screen", select);
    journal.setFilter(JournalFilter());

    const QDate today = QDate::currentDate();
    const QString year = QString::number(today.year());
    const int counterBefore = store->yearCounter(year);
    const long long maxBefore = pg.scalar("SELECT coalesce(max(rowid), 0) FROM journal_platej");
    const Values values = addedOrder(today);
    store->insertJournalNext(year, values);
    traceCall(storeConnection(*store), "saving a new order", [&] { store->insertJournalNext(year, values); });
    LimitAdd limitAdd(pg, today);
    limitAdd.run();
    traceCall(pg.get(), "the limit of saving (libpq)", [&] { limitAdd.run(); });
    // The statements the store's connection holds prepared, by name, for the trace's EXECUTEs.
    {
        const PgResult r(PQexec(storeConnection(*store),
                                "SELECT name, statement FROM pg_prepared_statements ORDER BY prepare_time"),
                         &PQclear);
        std::fprintf(stderr, "prepared on the store's connection:\n");
        for (int i = 0; i < PQntuples(r.get()); ++i)
            std::fprintf(
                stderr, "    %s: %s\n", PQgetvalue(r.get(), i, 0),
                QString::fromUtf8(PQgetvalue(r.get(), i, 1)).simplified().left(300).toUtf8().constData());
    }
    const std::string max = std::to_string(maxBefore);
    const std::string counter = std::to_string(counterBefore);
    const std::string yearText = year.toStdString();
    pg.run("DELETE FROM journal_platej WHERE rowid > $1", {max.c_str()});
    pg.run("UPDATE amount_plat SET id_journal = $1 WHERE ID_YEAR = $2", {counter.c_str(), yearText.c_str()});
    return 0;
}

// Fifty bookkeepers at once -------------------------------------------------
//
// The measure starts the clients as processes of this program (the
// pgload50client command), each with its own connection, and lets them all
// start at once. Each client keeps the books of one taxpayer of its own: it
// saves 200 new orders, edits 50 orders, each read a while before it is
// written (as the order dialog does), half of them its own and half its
// neighbour's, so that two clients edit the same order now and then, and
// mass prints its own unprinted orders after every 50 saves (claim and stamp,
// without the pages: mass print's own cost is measured on its own above, and
// 50 processes rendering pages would measure the processors, not the server).
// Every tenth order is of the year before, so two years' numbers are issued.

namespace {

constexpr int kLoadClients = 50;
constexpr int kLoadSaves = 200;
constexpr int kLoadEdits = 50; // one after every fourth save, written two saves later
constexpr int kLoadSeeds = 25; // the orders each taxpayer has at the start, which the edits change
constexpr int kLoadPrintEvery = 50;
constexpr qint64 kSeedKopecks = 100000;

QString loadYear(int save, const QDate& today) {
    return QString::number(save % 10 == 9 ? today.year() - 1 : today.year());
}

QDate loadDate(int save, const QDate& today) {
    return save % 10 == 9 ? today.addYears(-1) : today;
}

Values loadOrder(const QDate& date, int taxpayer) {
    Values values = addedOrder(date);
    for (auto& [name, value] : values)
        if (name == QLatin1String("id_taxpayer"))
            value = taxpayer;
    return values;
}

QString joined(const std::vector<qint64>& rows) {
    QStringList parts;
    for (const qint64 r : rows)
        parts << QString::number(r);
    return parts.join(QLatin1Char(','));
}

std::vector<qint64> split(const QString& text) {
    std::vector<qint64> rows;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        rows.push_back(part.toLongLong());
    return rows;
}

// What a client does, the same on both sides: the saves, and between them
// the edits (read, then written two saves later) and the mass prints. An
// edit's target: own orders at even steps, the neighbour's at odd ones.
struct LoadSide {
    std::function<void(int save)> save;     // one new order, timed by the caller
    std::function<void(qint64 rowid)> read; // the edit's read
    std::function<void()> write;            // the edit's write
    std::function<void()> print;            // claim and stamp the own unprinted orders
};

// Says it is ready, waits for the go on standard input (all clients start
// together), then does the client's work.
void runLoadClient(const LoadSide& side, const std::vector<qint64>& own, const std::vector<qint64>& next,
                   int pauseMs) {
    std::printf("ready\n");
    std::fflush(stdout);
    char line[16];
    if (!std::fgets(line, sizeof line, stdin))
        return;
    std::vector<double> latencies;
    latencies.reserve(kLoadSaves);
    const double started = nowMs();
    for (int i = 0; i < kLoadSaves; ++i) {
        const double t0 = nowMs();
        side.save(i);
        latencies.push_back(nowMs() - t0);
        const int edit = i / 4;
        if (i % 4 == 0 && edit < kLoadEdits) {
            const std::vector<qint64>& rows = edit % 2 ? next : own;
            side.read(rows[size_t(edit / 2) % rows.size()]);
        } else if (i % 4 == 2 && edit < kLoadEdits) {
            side.write();
        }
        if (i % kLoadPrintEvery == kLoadPrintEvery - 1)
            side.print();
        // The bookkeeper's time at the dialog, when the measure gives one.
        if (pauseMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
    const double ended = nowMs();
    std::string lat = "latency";
    for (const double ms : latencies) {
        lat += ' ';
        lat += std::to_string(ms);
    }
    std::printf("%s\nspan %.6f %.6f\n", lat.c_str(), started, ended);
}

// The program's client: its own store, as one bookkeeper's program.
void programLoadClient(const QString& conninfo, int taxpayer, const std::vector<qint64>& own,
                       const std::vector<qint64>& next, int pauseMs) {
    std::unique_ptr<Store> store = openServerStore(conninfo);
    const QDate today = QDate::currentDate();
    JournalFilter mine;
    mine.add(FilterClause::taxpayer(taxpayer));
    std::optional<Record> opened;
    const auto unexpected = [](const char* what, const Error& e) {
        std::printf("error %s: %s\n", what, qPrintable(e.text().simplified()));
    };
    LoadSide side;
    side.save = [&](int i) {
        try {
            const Store::IssuedOrder issued =
                store->insertJournalNext(loadYear(i, today), loadOrder(loadDate(i, today), taxpayer));
            std::printf("saved %lld %d\n", issued.rowid, issued.number);
        } catch (const Error& e) {
            unexpected("save", e);
        }
        // The program's window reads the other users' notifications between events.
        QCoreApplication::processEvents();
    };
    side.read = [&](qint64 rowid) {
        try {
            opened = store->findRow(kJournal, rowid);
        } catch (const Error& e) {
            unexpected("read", e);
        }
    };
    side.write = [&] {
        if (!opened)
            return;
        const Record order = *opened;
        opened.reset();
        try {
            store->update(kJournal, order.rowid(),
                          {{QStringLiteral("summa_plat"),
                            QVariant::fromValue<qint64>(order.kopecks(QStringLiteral("summa_plat")) + 1)},
                           {QStringLiteral("nazn_plat"), order.trimmed(QStringLiteral("nazn_plat"))}},
                          order.rowVersion());
            std::printf("applied %lld\n", order.rowid());
        } catch (const RecordChangedError&) {
            std::printf("conflict %lld\n", order.rowid());
        } catch (const Error& e) {
            unexpected("edit", e);
        }
    };
    side.print = [&] {
        try {
            int stamped = 0;
            store->claimUnprinted(mine, [&](const QVector<qint64>& rows) {
                for (const qint64 rowid : rows)
                    store->update(kJournal, rowid, {{QStringLiteral("data_print"), today}});
                stamped = int(rows.size());
            });
            std::printf("stamped %d\n", stamped);
        } catch (const Error& e) {
            unexpected("print", e);
        }
    };
    runLoadClient(side, own, next, pauseMs);
}

// The limit's client: libpq, every statement prepared once. A save is the
// limit of saving above (BEGIN, the counter's UPDATE … RETURNING, INSERT,
// COMMIT); an edit reads the row with its version and writes it with one
// UPDATE … WHERE rowid AND row_version; mass print claims with SELECT … FOR
// UPDATE SKIP LOCKED and stamps the claimed orders with one UPDATE.
void limitLoadClient(const QString& conninfo, int taxpayer, const std::vector<qint64>& own,
                     const std::vector<qint64>& next, int pauseMs) {
    const Pg pg(conninfo);
    const QDate today = QDate::currentDate();
    const std::string years[2] = {std::to_string(today.year()), std::to_string(today.year() - 1)};
    const std::string dates[2] = {today.toString(Qt::ISODate).toStdString(),
                                  today.addYears(-1).toString(Qt::ISODate).toStdString()};
    const std::string taxpayerText = std::to_string(taxpayer);
    const std::string purpose = kAddedPurpose.toStdString();
    const PgPrepared begin(pg, "begin", "BEGIN");
    const PgPrepared commit(pg, "commit", "COMMIT");
    const PgPrepared counter(pg, "counter",
                             "UPDATE amount_plat SET id_journal = id_journal + 1 WHERE ID_YEAR = $1 "
                             "RETURNING id_journal - 1");
    const PgPrepared insert(pg, "insert",
                            std::string("INSERT INTO journal_platej (") + kJournalInsertColumns +
                                ") VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, "
                                "$16, $17, $18, $19, $20, $21) RETURNING rowid");
    const PgPrepared read(pg, "read", "SELECT row_version, * FROM journal_platej WHERE rowid = $1");
    const PgPrepared write(pg, "write",
                           "UPDATE journal_platej SET summa_plat = $1, nazn_plat = $2, row_version = "
                           "row_version + 1 WHERE rowid = $3 AND row_version = $4");
    const PgPrepared claim(pg, "claim",
                           "SELECT rowid FROM journal_platej WHERE data_print IS NULL AND id_taxpayer = $1 "
                           "FOR UPDATE SKIP LOCKED");
    const PgPrepared stamp(pg, "stamp",
                           "UPDATE journal_platej SET data_print = $1, row_version = row_version + 1 WHERE "
                           "rowid = ANY ($2::bigint[])");
    std::vector<const char*> values{nullptr, nullptr};
    for (const char* text : {"1234567", "1", taxpayerText.c_str(), "1", "1", "1", "5", "1", "01", "",
                             "18210102010011000110", "45286575000", "ТП", "МС.03.2025", "0"})
        values.push_back(text);
    values.insert(values.end(), {nullptr, "НС", purpose.c_str(), nullptr});
    std::string readRowid, readVersion, readSumma, readPurpose;
    LoadSide side;
    side.save = [&](int i) {
        const int y = i % 10 == 9 ? 1 : 0;
        begin.run();
        const PgResult issued = counter.run({years[y].c_str()});
        values[0] = PQgetvalue(issued.get(), 0, 0);
        values[1] = dates[y].c_str();
        const PgResult row = insert.run(values);
        commit.run();
        std::printf("saved %s %s\n", PQgetvalue(row.get(), 0, 0), values[0]);
    };
    side.read = [&](qint64 rowid) {
        readRowid = std::to_string(rowid);
        const PgResult r = read.run({readRowid.c_str()});
        readVersion = PQgetvalue(r.get(), 0, 0);
        readSumma = std::to_string(std::atoll(PQgetvalue(r.get(), 0, PQfnumber(r.get(), "summa_plat"))) + 1);
        readPurpose = PQgetvalue(r.get(), 0, PQfnumber(r.get(), "nazn_plat"));
    };
    side.write = [&] {
        const PgResult r =
            write.run({readSumma.c_str(), readPurpose.c_str(), readRowid.c_str(), readVersion.c_str()});
        std::printf("%s %s\n", std::atoi(PQcmdTuples(r.get())) == 1 ? "applied" : "conflict",
                    readRowid.c_str());
    };
    side.print = [&] {
        begin.run();
        const PgResult rows = claim.run({taxpayerText.c_str()});
        std::string array = "{";
        for (int i = 0; i < PQntuples(rows.get()); ++i) {
            if (i)
                array += ',';
            array += PQgetvalue(rows.get(), i, 0);
        }
        array += "}";
        stamp.run({dates[0].c_str(), array.c_str()});
        commit.run();
        std::printf("stamped %d\n", PQntuples(rows.get()));
    };
    runLoadClient(side, own, next, pauseMs);
}

double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t at = std::min(v.size() - 1, size_t(std::ceil(p * double(v.size()))) - 1);
    return v[at];
}

struct LoadRound {
    double p50 = 0, p99 = 0, max = 0;
    double seconds = 0;
    int saved = 0, applied = 0, conflicts = 0, stamped = 0;
};

// One round of one side: the seeds written through the program's store, the
// clients started, let go at once, waited for; then every check.
LoadRound loadRound(const QString& conninfo, const Pg& pg, Store& store, bool program, int round,
                    int pauseMs) {
    const QDate today = QDate::currentDate();
    const QString years[2] = {QString::number(today.year()), QString::number(today.year() - 1)};
    const int firstTaxpayer = 1000 + round * kLoadClients;
    const long long maxBefore = pg.scalar("SELECT coalesce(max(rowid), 0) FROM journal_platej");
    std::vector<std::vector<qint64>> seeds(kLoadClients);
    for (int k = 0; k < kLoadClients; ++k)
        for (int s = 0; s < kLoadSeeds; ++s)
            seeds[size_t(k)].push_back(
                store.insertJournalNext(years[0], loadOrder(today, firstTaxpayer + k)).rowid);
    std::map<qint64, qint64> seedKopecks;
    for (const auto& rows : seeds)
        for (const qint64 rowid : rows) {
            store.update(kJournal, rowid,
                         {{QStringLiteral("summa_plat"), QVariant::fromValue(kSeedKopecks)}});
            seedKopecks[rowid] = kSeedKopecks;
        }
    int countersBefore[2];
    for (int y = 0; y < 2; ++y)
        countersBefore[y] = store.yearCounter(years[y]);

    std::vector<std::unique_ptr<QProcess>> clients;
    for (int k = 0; k < kLoadClients; ++k) {
        auto client = std::make_unique<QProcess>();
        client->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        client->start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("pgload50client"),
                       program ? QStringLiteral("program") : QStringLiteral("limit"), conninfo,
                       QString::number(firstTaxpayer + k), joined(seeds[size_t(k)]),
                       joined(seeds[size_t((k + 1) % kLoadClients)]), QString::number(pauseMs)});
        clients.push_back(std::move(client));
    }
    std::vector<QByteArray> out(clients.size());
    for (size_t k = 0; k < clients.size(); ++k) {
        while (!out[k].contains("ready\n")) {
            if (!clients[k]->waitForReadyRead(60000))
                die(QStringLiteral("pgload50: client %1 did not start").arg(k));
            out[k] += clients[k]->readAllStandardOutput();
        }
    }
    // Let go all at once: each line written out before the next (a QProcess writes only when asked to wait).
    for (const auto& client : clients) {
        client->write("go\n");
        client->waitForBytesWritten(10000);
    }
    for (size_t k = 0; k < clients.size(); ++k) {
        if (!clients[k]->waitForFinished(600000))
            die(QStringLiteral("pgload50: client %1 did not finish").arg(k));
        out[k] += clients[k]->readAllStandardOutput();
        if (clients[k]->exitStatus() != QProcess::NormalExit || clients[k]->exitCode() != 0)
            die(QStringLiteral("pgload50: client %1 failed (exit code %2)")
                    .arg(k)
                    .arg(clients[k]->exitCode()));
    }

    LoadRound result;
    std::vector<double> latencies;
    std::map<qint64, int> told; // rowid → number the client was told
    std::map<qint64, int> appliedOn;
    QStringList errors;
    double first = 0, last = 0;
    for (const QByteArray& text : out)
        for (const QByteArray& line : text.split('\n')) {
            const QList<QByteArray> f = line.split(' ');
            if (f[0] == "saved") {
                told[f.value(1).toLongLong()] = f.value(2).toInt();
                ++result.saved;
            } else if (f[0] == "applied") {
                ++appliedOn[f.value(1).toLongLong()];
                ++result.applied;
            } else if (f[0] == "conflict") {
                ++result.conflicts;
            } else if (f[0] == "stamped") {
                result.stamped += f.value(1).toInt();
            } else if (f[0] == "latency") {
                for (int i = 1; i < f.size(); ++i)
                    latencies.push_back(f[i].toDouble());
            } else if (f[0] == "span") {
                const double a = f.value(1).toDouble(), b = f.value(2).toDouble();
                first = first == 0 ? a : std::min(first, a);
                last = std::max(last, b);
            } else if (f[0] == "error") {
                errors << QString::fromUtf8(line);
            }
        }
    result.seconds = (last - first) / 1000;
    result.p50 = percentile(latencies, 0.50);
    result.p99 = percentile(latencies, 0.99);
    result.max = percentile(latencies, 1.0);

    // The checks.
    QStringList failed = errors;
    const int orders = kLoadClients * kLoadSaves;
    const int seedCount = kLoadClients * kLoadSeeds;
    if (result.saved != orders)
        failed << QStringLiteral("%1 orders saved, %2 expected").arg(result.saved).arg(orders);
    if (result.applied + result.conflicts != kLoadClients * kLoadEdits)
        failed << QStringLiteral("%1 edits applied and %2 told as conflicts, %3 made")
                      .arg(result.applied)
                      .arg(result.conflicts)
                      .arg(kLoadClients * kLoadEdits);
    if (result.stamped != orders + seedCount)
        failed
            << QStringLiteral("%1 orders stamped, %2 expected").arg(result.stamped).arg(orders + seedCount);
    const std::string after = std::to_string(maxBefore);
    {
        // Each year's numbers of the round: distinct, without a gap, and the counter just past them.
        const PgResult r =
            pg.run("SELECT substr(data_plat::text, 1, 4), count(*), count(DISTINCT id_journal), "
                   "min(id_journal), max(id_journal) FROM journal_platej WHERE rowid > $1 "
                   "GROUP BY 1 ORDER BY 1",
                   {after.c_str()});
        int total = 0;
        for (int i = 0; i < PQntuples(r.get()); ++i) {
            const QString year = QString::fromUtf8(PQgetvalue(r.get(), i, 0));
            const long long n = std::atoll(PQgetvalue(r.get(), i, 1));
            const long long distinct = std::atoll(PQgetvalue(r.get(), i, 2));
            const long long lo = std::atoll(PQgetvalue(r.get(), i, 3));
            const long long hi = std::atoll(PQgetvalue(r.get(), i, 4));
            const int y = year == years[0] ? 0 : year == years[1] ? 1 : -1;
            total += int(n);
            // The seeds (this year's) were numbered before the counters were read.
            const long long seeded = y == 0 ? seedCount : 0;
            const long long firstOfRound = y < 0 ? lo : countersBefore[y] - seeded;
            const int counterNow = y < 0 ? 0 : store.yearCounter(years[y]);
            if (y < 0 || distinct != n || lo != firstOfRound || hi != lo + n - 1 || counterNow != hi + 1)
                failed << QStringLiteral("year %1: %2 orders, %3 distinct numbers %4–%5, counter %6 (was %7)")
                              .arg(year)
                              .arg(n)
                              .arg(distinct)
                              .arg(lo)
                              .arg(hi)
                              .arg(counterNow)
                              .arg(y < 0 ? 0 : countersBefore[y]);
        }
        if (total != orders + seedCount)
            failed
                << QStringLiteral("%1 orders in the journal, %2 expected").arg(total).arg(orders + seedCount);
        if (pg.scalar(
                "SELECT count(*) FROM (SELECT substr(data_plat::text, 1, 4), id_journal FROM journal_platej "
                "GROUP BY 1, 2 HAVING count(*) > 1) AS twice") != 0)
            failed << QStringLiteral("a number is held by two orders of one year");
    }
    {
        // The number each client was told is the one stored.
        const PgResult r = pg.run(
            "SELECT rowid, id_journal, summa_plat, data_print IS NULL FROM journal_platej WHERE rowid > $1",
            {after.c_str()});
        int wrongNumbers = 0, lostEdits = 0, unstamped = 0;
        for (int i = 0; i < PQntuples(r.get()); ++i) {
            const qint64 rowid = std::atoll(PQgetvalue(r.get(), i, 0));
            const int number = std::atoi(PQgetvalue(r.get(), i, 1));
            const qint64 kopecks = std::atoll(PQgetvalue(r.get(), i, 2));
            if (const auto it = told.find(rowid); it != told.end() && it->second != number)
                ++wrongNumbers;
            // Each applied edit added one kopeck: an edit lost under another shows here.
            if (const auto it = seedKopecks.find(rowid);
                it != seedKopecks.end() && kopecks != it->second + appliedOn[rowid])
                ++lostEdits;
            if (std::string(PQgetvalue(r.get(), i, 3)) == "t")
                ++unstamped;
        }
        if (wrongNumbers)
            failed
                << QStringLiteral("%1 orders stored with another number than the one told").arg(wrongNumbers);
        if (lostEdits)
            failed << QStringLiteral("%1 orders whose amount lost an applied edit").arg(lostEdits);
        if (unstamped)
            failed << QStringLiteral("%1 orders without a print date").arg(unstamped);
    }
    std::fprintf(stderr,
                 "pgload50 round %d, %s: %d orders in %.2f s (%.0f a second), save p50 %.2f ms, p99 %.2f ms, "
                 "max %.2f ms; edits %d applied, %d told as conflicts; %d orders stamped%s\n",
                 round, program ? "program" : "limit", result.saved, result.seconds,
                 result.saved / result.seconds, result.p50, result.p99, result.max, result.applied,
                 result.conflicts, result.stamped, failed.isEmpty() ? "; checks passed" : "");
    if (!failed.isEmpty())
        die(QStringLiteral("pgload50, %1: %2")
                .arg(program ? QStringLiteral("program") : QStringLiteral("limit"),
                     failed.mid(0, 20).join(QStringLiteral("\n    "))));
    return result;
}

} // namespace

int cmdServerLoadClient(const QString& side, const QString& conninfo, int taxpayer, const QString& own,
                        const QString& next, int pauseMs) {
    if (side == QLatin1String("program"))
        programLoadClient(conninfo, taxpayer, split(own), split(next), pauseMs);
    else
        limitLoadClient(conninfo, taxpayer, split(own), split(next), pauseMs);
    std::fflush(stdout);
    return 0;
}

// The database made by the program's own set-up, then rounds of each side in
// turn (program, limit, limit, program, ...). Writes the save's p99 of each
// side and the orders saved a second, each the median of its rounds, and the
// conflicts told. With pauseMs each client waits that long after each save
// (a bookkeeper at the dialog): the line is server_load50_paced, its N the pause.
int cmdServerLoad50(const QString& conninfo, int rounds, int pauseMs) {
    try {
        createServerDatabase(addressOf(conninfo));
    } catch (const Error& e) {
        die(e.text());
    }
    const Pg pg(conninfo);
    std::unique_ptr<Store> store = openServerStore(conninfo);
    const QDate today = QDate::currentDate();
    for (const int year : {today.year(), today.year() - 1}) {
        const QString y = QString::number(year);
        if (store->yearCounter(y) < 1)
            store->setYearCounter(y, 1);
    }
    std::vector<double> p99[2], rate[2], conflicts[2];
    for (int r = 0; r < 2 * rounds; ++r) {
        const bool program = r % 4 == 0 || r % 4 == 3;
        const LoadRound round = loadRound(conninfo, pg, *store, program, r, pauseMs);
        p99[program ? 0 : 1].push_back(round.p99);
        rate[program ? 0 : 1].push_back(round.saved / round.seconds);
        conflicts[program ? 0 : 1].push_back(round.conflicts);
    }
    const char* name = pauseMs > 0 ? "server_load50_paced" : "server_load50";
    const int n = pauseMs > 0 ? pauseMs : kLoadClients * kLoadSaves;
    std::printf("%s_p99\t%d\t%.6f\t%.6f\t%d\n", name, n, median(p99[0]), median(p99[1]), rounds);
    std::printf("%s_rate\t%d\t%.6f\t%.6f\t%d\n", name, n, median(rate[0]), median(rate[1]), rounds);
    std::printf("%s_conflicts\t%d\t%.0f\t%.0f\t%d\n", name, n, median(conflicts[0]), median(conflicts[1]),
                rounds);
    std::fflush(stdout);
    return 0;
}

} // namespace tarvena::bench

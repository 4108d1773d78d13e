#include "data/store.h"

#include "core/error.h"
#include "data/backup.h"
#include "data/record_errors.h"
#include "data/schema_names.h"
#include "data/schema_upgrades.h"
#include "data/server_engine.h"
#include "data/sql_support.h"
#include "platform/log.h"

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>
#include <QSet>
#include <QSocketNotifier>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include "data/libpq_on_demand.h"

#include <algorithm>
#include <limits>
#include <tuple>

namespace tarvena {

namespace {

// The program's tables; a database lacking any of them is not the program's.
const QStringList& programTables() {
    static const QStringList tables = [] {
        QStringList names;
        for (const db::Table& table : db::tables)
            names << table;
        return names;
    }();
    return tables;
}

// The width n of a column declared CHAR(n) (or VARCHAR(n)); 0 for any other type.
int charWidth(const QString& type) {
    for (qsizetype at = type.indexOf(QLatin1String("char"), 0, Qt::CaseInsensitive); at >= 0;
         at = type.indexOf(QLatin1String("char"), at + 1, Qt::CaseInsensitive)) {
        qsizetype i = at + 4;
        const auto skipSpaces = [&] {
            while (i < type.size() && type.at(i).isSpace())
                ++i;
        };
        skipSpaces();
        if (i >= type.size() || type.at(i) != QLatin1Char('('))
            continue;
        ++i;
        skipSpaces();
        const qsizetype digits = i;
        while (i < type.size() && type.at(i).isDigit())
            ++i;
        const QStringView number = QStringView(type).mid(digits, i - digits);
        skipSpaces();
        if (!number.isEmpty() && i < type.size() && type.at(i) == QLatin1Char(')'))
            return number.toInt();
    }
    return 0;
}

struct ColumnInfo {
    QString name; // lower case
    int width = 0;
};

struct TableInfo {
    QString name; // lower case
    QList<ColumnInfo> columns;
    QHash<QString, int> index; // lower-case name -> position in columns
    bool versioned = false;    // the table has the system column row_version
};

// One run of a statement of the store with its values bound: on the file
// through the Qt driver's query, on a server through libpq, the statement
// prepared there once per connection and the values sent as its parameters.
// Finished when it goes, so that no read stays open between calls.
class Run {
public:
    // On the file: the query, run already.
    Run(QSqlQuery& query, const QString& what) : query_(&query), what_(what) {}
    Run(QSqlQuery&& query, const QString& what) : owned_(std::move(query)), what_(what) { query_ = &*owned_; }
    // On a server: the statement, its values bound; run here.
    explicit Run(std::shared_ptr<sql::Statement> statement) : statement_(std::move(statement)) {
        first_ = statement_->step();
    }
    ~Run() {
        if (statement_)
            statement_->reset();
        else
            query_->finish();
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // Moves to the next row: true on a row, false at the end.
    bool next() {
        if (!statement_)
            return sql::next(*query_, what_);
        if (started_)
            return statement_->step();
        started_ = true;
        return first_;
    }
    QVariant value(int column) const {
        return statement_ ? statement_->value(column) : query_->value(column);
    }
    qint64 integer(int column) const {
        return statement_ ? statement_->int64(column) : query_->value(column).toLongLong();
    }
    // The rows the run wrote.
    qint64 affected() const { return statement_ ? statement_->affected() : query_->numRowsAffected(); }
    // The rowid an INSERT made, on the file.
    qint64 lastInsertId() const { return query_ ? query_->lastInsertId().toLongLong() : 0; }

private:
    QSqlQuery* query_ = nullptr;
    std::optional<QSqlQuery> owned_;
    std::shared_ptr<sql::Statement> statement_;
    QString what_;
    bool first_ = false;   // the server's run found a first row
    bool started_ = false; // next() has given it
};

} // namespace

struct Store::Impl {
    Store* q = nullptr;
    QString path;
    QString connection;
    QSqlDatabase db;
    // A shared database on a server (path empty): its address, the backend
    // serving the connection now (another one after a reconnection, when the
    // prepared statements and the LISTEN are made again), and the listener of
    // the others' notifications.
    bool server = false;
    ServerAddress address;
    mutable int backend = 0;
    mutable std::unique_ptr<QSocketNotifier> listener;
    mutable QTimer* poll = nullptr;
    QHash<QString, TableInfo> tables;
    int transactionDepth = 0;
    QString readOnlyReason; // empty while the database can be written
    // Why the file is read as it is, past the engine's log and locks: its
    // folder cannot hold them (empty when it is read as usual).
    QString readAsItIs;
    sql::FileIdentity file; // the file opened
    QSet<qint64> claimed;   // the orders a running claimUnprinted holds

    // Refuses a write when the path no longer names the file opened: it would
    // go to a file that was moved away or deleted, and be lost.
    void checkFileInPlace() const {
        const QString cause = sql::replacedFileCause(path, file);
        if (!cause.isEmpty())
            throw Error(QStringLiteral("Запись не сохранена: %1 (%2), пока программа работала с ним.\n"
                                       "Что делать: закройте программу, верните файл базы данных на место и "
                                       "запустите программу снова.")
                            .arg(cause, QDir::toNativeSeparators(path)));
    }
    // What the user asked for, while a write made of several steps runs: a
    // failure of any step is told as a failure of it.
    QString operation;

    QString what(const QString& step) const { return operation.isEmpty() ? step : operation; }

    // Names the operation for the writes inside body.
    void as(const QString& name, const std::function<void()>& body) {
        if (!operation.isEmpty()) {
            body();
            return;
        }
        operation = name;
        try {
            body();
        } catch (...) {
            operation.clear();
            throw;
        }
        operation.clear();
    }
    int version = 0;
    bool opened = false;        // open succeeded: the close folds the log in
    bool writeAheadLog = false; // the database keeps a write-ahead log
    // Prepared statements of the frequent calls, kept for reuse; each is finished after use.
    mutable QHash<QString, std::shared_ptr<QSqlQuery>> statements;
    // On a server the same through libpq, by statement text.
    mutable QHash<QString, std::shared_ptr<sql::Statement>> onServer;
    // The same for the searches asked many times in a row (is a record still
    // used?), read through the engine's own interface: Qt SQL's cost per call
    // is several times the search's own.
    mutable QHash<QString, std::shared_ptr<sql::Statement>> searches;
    QList<std::tuple<QString, Change, qint64>> pending; // changes made inside the open transaction

    const TableInfo& table(const QString& name) const {
        const auto it = tables.constFind(name.trimmed().toLower());
        if (it == tables.constEnd())
            throw Error(QStringLiteral("В базе данных нет таблицы %1.").arg(name));
        return it.value();
    }

    const ColumnInfo& column(const TableInfo& info, const QString& name) const {
        const auto it = info.index.constFind(name.trimmed().toLower());
        if (it == info.index.constEnd())
            throw Error(QStringLiteral("В таблице %1 нет поля %2.").arg(info.name, name));
        return info.columns[it.value()];
    }

    QVariant stored(const TableInfo& info, const ColumnInfo& col, const QVariant& value) const {
        return sql::toStorage(info.name, col.name, col.width, value);
    }

    // The stored form of a value written to the column; a text longer than
    // the column is refused, never cut.
    QVariant written(const TableInfo& info, const ColumnInfo& col, const QVariant& value) const {
        QVariant result = stored(info, col, value);
        sql::checkWidth(info.name, col.name, col.width, result);
        return result;
    }

    // "rowid, row_version, c1, c2, ..." in table order (row_version where
    // the table has it); read() expects this shape.
    static QString selectList(const TableInfo& info) {
        QStringList names{QStringLiteral("rowid")};
        if (info.versioned)
            names << QString(db::row_version);
        for (const ColumnInfo& c : info.columns)
            names << sql::quoted(c.name);
        return names.join(QStringLiteral(", "));
    }

    Record read(const Run& query, const TableInfo& info) const {
        Record record;
        record.setRowid(query.integer(0));
        const int first = info.versioned ? 2 : 1;
        if (info.versioned)
            record.setRowVersion(query.integer(1));
        for (qsizetype i = 0; i < info.columns.size(); ++i) {
            const QVariant value = query.value(int(i + first));
            record.set(info.columns[i].name, server ? asStored(value, info.columns[i].width) : value,
                       info.columns[i].width);
        }
        return record;
    }

    // A value the server's driver read, in the form the embedded file keeps:
    // a date as ISO text, an integer as qint64, NULL as a null text, a
    // CHAR(n) text without the blanks the server pads it with (every text is
    // stored trimmed).
    static QVariant asStored(const QVariant& value, int width) {
        if (value.isNull()) // NULL as the file's driver gives it: a null text, whatever the column
            return QVariant(QMetaType::fromType<QString>());
        switch (value.metaType().id()) {
        case QMetaType::QDate:
            return value.toDate().toString(Qt::ISODate);
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::ULongLong: // the driver's form of a BIGINT that is not negative
            return QVariant::fromValue<qint64>(value.toLongLong());
        default:
            break;
        }
        if (width > 0 && value.metaType().id() == QMetaType::QString) {
            QString text = value.toString();
            qsizetype end = text.size();
            while (end > 0 && text.at(end - 1) == QLatin1Char(' '))
                --end;
            text.truncate(end);
            return text;
        }
        return value;
    }

    pg_conn* conn() const { return server ? pg::handleOf(db) : nullptr; }

    // Before a call on the server outside a transaction: connects again when
    // the connection was lost, and after a reconnection prepares anew and
    // listens again.
    void live() const {
        if (!server || transactionDepth > 0)
            return;
        PGconn* c = conn();
        if (!c)
            return;
        if (PQstatus(c) != CONNECTION_OK) {
            statements.clear();
            listener.reset();
            if (!pg::revive(db.driver()))
                return; // the call fails with the lost connection's message
        }
        adopt();
        watch();
    }

    // After a reconnection (the store's own, or a read's): the prepared
    // statements were the old connection's, the LISTEN too, and the others'
    // notifications of the time between are lost: every window reads again.
    void adopt() const {
        PGconn* c = conn();
        if (!c || PQstatus(c) != CONNECTION_OK || PQbackendPID(c) == backend)
            return;
        const bool again = backend != 0;
        statements.clear();
        backend = PQbackendPID(c);
        listen();
        if (again)
            QTimer::singleShot(0, q, [store = q] { store->refresh(); });
    }

    QSqlQuery query() const {
        live();
        return QSqlQuery(db);
    }

    // LISTEN on the store's own connection; the socket tells when a
    // notification arrives.
    void listen() const {
        PGconn* c = conn();
        listener.reset();
        if (!c)
            return;
        PQclear(PQexec(c, (QByteArray("LISTEN ") + pg::kChannel).constData()));
        pg::setListening(db.driver());
        watch();
    }

    // The socket's notifier and a look now and then (notifications read
    // along with the answers to the store's own calls wait in the
    // connection), made on the thread the store serves once it has an event
    // loop: a store opened on a plain thread and handed on gets them there.
    void watch() const {
        PGconn* c = conn();
        if (!c || QThread::currentThread() != q->thread() || !QAbstractEventDispatcher::instance())
            return;
        if (!listener && PQstatus(c) == CONNECTION_OK && PQsocket(c) >= 0) {
            listener = std::make_unique<QSocketNotifier>(PQsocket(c), QSocketNotifier::Read);
            QObject::connect(listener.get(), &QSocketNotifier::activated, q, [this] { drain(); });
        }
        if (!poll) {
            poll = new QTimer(q);
            poll->setInterval(1000);
            QObject::connect(poll, &QTimer::timeout, q, [this] { drain(); });
            poll->start();
        }
    }

    // The others' notifications that arrived: changed() for each, then
    // changedElsewhere() for each table. None inside a transaction: they wait
    // for its end. The store's own are skipped (it told its windows itself).
    void drain() const {
        PGconn* c = conn();
        if (!c || transactionDepth > 0)
            return;
        adopt();
        if (PQstatus(c) != CONNECTION_OK || !PQconsumeInput(c)) {
            if (listener)
                listener->setEnabled(false); // the next call connects again and listens anew
            return;
        }
        QList<std::tuple<QString, Change, qint64>> arrived;
        const int own = PQbackendPID(c);
        while (PGnotify* note = PQnotifies(c)) {
            // A line a change: "<table> <inserted|updated|deleted> <rowid>";
            // rowid 0 for a table told as a whole: "updated 0" when its rows
            // stayed the same, "reread 0" when rows may have come and gone.
            const QStringList lines =
                note->be_pid != own ? QString::fromUtf8(note->extra).split(QLatin1Char('\n')) : QStringList();
            for (const QString& line : lines) {
                const QStringList parts = line.split(QLatin1Char(' '));
                bool number = false;
                const qint64 rowid = parts.size() == 3 ? parts[2].toLongLong(&number) : 0;
                const QString table = parts.value(0).toLower();
                if (number && tables.contains(table)) {
                    const QString kind = parts[1];
                    const Change change = kind == QLatin1String("inserted")  ? Change::Inserted
                                          : kind == QLatin1String("deleted") ? Change::Deleted
                                          : kind == QLatin1String("reread")  ? Change::Reread
                                                                             : Change::Updated;
                    arrived.append({table, change, rowid});
                }
            }
            PQfreemem(note);
        }
        QStringList elsewhere;
        for (const auto& [table, kind, rowid] : arrived) {
            Q_EMIT q->changed(table, kind, rowid);
            if (!elsewhere.contains(table))
                elsewhere << table;
        }
        for (const QString& table : elsewhere)
            Q_EMIT q->changedElsewhere(table);
    }

    // The texts of the NOTIFY of the transaction's changes, a line a change;
    // a table with many changes is told once as changed as a whole.
    QStringList notesOf(const QList<std::tuple<QString, Change, qint64>>& changes) const {
        if (!server || changes.isEmpty())
            return {};
        QHash<QString, int> perTable;
        QSet<QString> rowsComeAndGone;
        for (const auto& [table, kind, rowid] : changes) {
            ++perTable[table];
            if (kind != Change::Updated)
                rowsComeAndGone.insert(table);
        }
        QStringList payloads;
        QStringList whole;
        for (const auto& [table, kind, rowid] : changes) {
            if (perTable.value(table) > 64 || rowid == 0) {
                if (!whole.contains(table))
                    whole << table;
                continue;
            }
            const char* name = kind == Change::Inserted  ? "inserted"
                               : kind == Change::Deleted ? "deleted"
                                                         : "updated";
            payloads << QStringLiteral("%1 %2 %3").arg(table, QLatin1String(name)).arg(rowid);
        }
        for (const QString& table : whole)
            payloads << table + (rowsComeAndGone.contains(table) ? QStringLiteral(" reread 0")
                                                                 : QStringLiteral(" updated 0"));
        // One notification a line a change, as few as the server's payload
        // limit (8000 bytes) allows: each is a round trip of the save.
        QStringList notes{QString()};
        for (const QString& payload : payloads) {
            QString& last = notes.last();
            if (!last.isEmpty() && last.size() + payload.size() + 1 > 7000)
                notes << payload;
            else
                last += (last.isEmpty() ? QString() : QStringLiteral("\n")) + payload;
        }
        return notes;
    }

    // A server's COMMIT, the save's notifications sent in the same round trip
    // before it (their texts bound): the others hear of the changes when, and
    // only if, the commit succeeds. Nothing when the transaction sent no
    // statement (it never began on the server).
    void commitOnServer() {
        if (pg::beginPending(db.driver()))
            return;
        QList<sql::ServerCall> calls;
        for (const QString& note : notesOf(pending))
            calls.append({QByteArrayLiteral("SELECT pg_notify('tarvena', $1)"), {note.toUtf8()}});
        calls.append({QByteArrayLiteral("COMMIT"), {}});
        sql::sendTogether(db, calls, what(QStringLiteral("сохранение изменений")));
    }

    void loadSchema() {
        // Every table's columns in one statement: the table-valued form of
        // table_info joined to the schema.
        const QString what = QStringLiteral("чтение описания таблиц");
        QSqlQuery query(db);
        query.setForwardOnly(true);
        // On a server the rowid is the system's column, not the records'; the
        // row version is told apart below on both engines.
        sql::execDirect(
            query,
            server ? QStringLiteral(
                         "SELECT lower(table_name), lower(column_name), data_type, "
                         "coalesce(character_maximum_length, 0) FROM information_schema.columns "
                         "WHERE table_schema = current_schema() AND table_name <> 'schema_version' AND "
                         "lower(column_name) <> 'rowid' "
                         "ORDER BY table_name, ordinal_position")
                   : QStringLiteral("SELECT lower(m.name), lower(c.name), c.type FROM sqlite_master AS m "
                                    "JOIN pragma_table_info(m.name) AS c WHERE m.type = 'table' "
                                    "ORDER BY m.name, c.cid"),
            what);
        QHash<QString, TableInfo> found;
        while (sql::next(query, what)) {
            TableInfo& info = found[query.value(0).toString()];
            ColumnInfo col;
            col.name = query.value(1).toString();
            // A system column, read beside the record as rowid is, never among its columns.
            if (col.name == db::row_version) {
                info.versioned = true;
                continue;
            }
            col.width = server
                            ? (query.value(2).toString().contains(QLatin1String("char"), Qt::CaseInsensitive)
                                   ? query.value(3).toInt()
                                   : 0)
                            : charWidth(query.value(2).toString());
            info.index.insert(col.name, int(info.columns.size()));
            info.columns.append(col);
        }
        query.finish();
        for (const QString& name : programTables()) {
            auto it = found.find(name);
            if (it == found.end() || it->columns.isEmpty())
                throw Error(QStringLiteral("это не база данных программы: в ней нет таблицы %1").arg(name));
            it->name = name;
            tables.insert(name, *it);
        }
        // The tables later schema versions added.
        for (auto it = found.begin(); it != found.end(); ++it)
            if (!tables.contains(it.key()) && !it->columns.isEmpty()) {
                it->name = it.key();
                tables.insert(it.key(), *it);
            }
        // The probe proper: a row read from the counter table.
        QSqlQuery probe(db);
        sql::execDirect(probe, QStringLiteral("SELECT count(*) FROM amount"),
                        QStringLiteral("проверка базы данных"));
        sql::next(probe, QStringLiteral("проверка базы данных"));
        probe.finish();
    }

    // A commit appends to the write-ahead log and waits for that one file to
    // reach the disk: one sync a commit instead of the rollback journal's
    // several, and a committed write (a new order, a print stamp) survives a
    // power cut too. Where the log cannot be used (a file system without shared
    // memory) the database keeps its rollback journal.
    void useWriteAheadLog() {
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("PRAGMA journal_mode = WAL")) || !query.next() ||
            query.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
            return;
        query.finish();
        query.exec(QStringLiteral("PRAGMA synchronous = FULL"));
        writeAheadLog = true;
    }

    // Copies every committed page of the write-ahead log into the database
    // file and empties the log, so that the file alone holds every row (a
    // copy of it made by hand then misses nothing). At open this recovers
    // what a crash left in the log; at close it is what a clean exit does.
    void foldWriteAheadLog(const char* when) {
        if (!writeAheadLog)
            return;
        const QString shown = QDir::toNativeSeparators(path);
        const qint64 logBytes = QFileInfo(path + QStringLiteral("-wal")).size();
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")) || !query.next()) {
            qCWarning(lcDatabase).noquote()
                << when << "журнал" << shown << "не перенесён в файл:" << query.lastError().text();
            return;
        }
        const bool busy = query.value(0).toInt() != 0;
        query.finish();
        if (busy)
            qCWarning(lcDatabase).noquote()
                << when << "журнал" << shown << "перенесён в файл не весь: база данных занята";
        else if (logBytes > 0)
            qCInfo(lcDatabase).noquote()
                << when << "журнал" << shown << "перенесён в файл:" << logBytes << "байт";
    }

    // The schema's version: a newer one than the program's is refused before
    // anything is written, an older one upgraded; then the tables are read.
    void prepareSchema(const OpenOptions& options, OpenReport* report, bool readOnlyRequested) {
        version = storedSchemaVersion(db);
        if (report)
            report->version = version;
        const int current = currentSchemaVersion();
        if (version > current) {
            if (!hasProgramTable(db, programTables()))
                loadSchema(); // not the program's database at all: says which table is missing
            throw SchemaError(
                server
                    ? QStringLiteral("это база данных версии %1, а эта программа знает версии не новее "
                                     "%2.\nБаза данных на сервере не изменена: работайте с ней той версией "
                                     "программы, которая её обновила, или более новой")
                          .arg(version)
                          .arg(current)
                    : QStringLiteral("это база данных версии %1, а эта программа знает версии "
                                     "не новее %2.\nФайл базы данных не изменён: откройте его той "
                                     "версией программы, которая его обновила, или более новой")
                          .arg(version)
                          .arg(current));
        }
        if (version < current && options.refuseOlder) {
            if (!hasProgramTable(db, programTables()))
                loadSchema(); // not the program's database at all: says which table is missing
            throw SchemaError(QStringLiteral("это база данных версии %1, а эта программа работает с версией "
                                             "%2; база данных не изменена")
                                  .arg(version)
                                  .arg(current));
        }
        loadSchema();
        if (version == current)
            return;
        if (server) {
            // The steps change the tables: only their owner may (the
            // bookkeepers' and readers' logins may not).
            const QString what = QStringLiteral("проверка права на обновление");
            QSqlQuery owner(db);
            sql::execDirect(owner,
                            QStringLiteral("SELECT current_user, tableowner, pg_has_role(current_user, "
                                           "tableowner, 'USAGE') FROM pg_tables WHERE schemaname = "
                                           "current_schema() AND tablename = 'journal_platej'"),
                            what);
            if (sql::next(owner, what) && !owner.value(2).toBool())
                throw SchemaError(
                    QStringLiteral("базу данных версии %1 нужно обновить до версии %2, а обновить "
                                   "её может только владелец «%3» (администратор базы данных); вы "
                                   "вошли как «%4».\nБаза данных на сервере не изменена: попросите "
                                   "администратора запустить эту версию программы под его входом")
                        .arg(version)
                        .arg(current)
                        .arg(owner.value(1).toString(), owner.value(0).toString()));
            owner.finish();
            statements.clear();
            onServer.clear();
            const SchemaUpgrade upgrade =
                upgradeSchema(db, QString(), version, QDateTime(), options.insideUpgradeStep);
            version = upgrade.to;
            tables.clear();
            loadSchema();
            if (report)
                report->upgraded = upgrade;
            return;
        }
        const QString cannotWrite =
            readAsItIs.isEmpty() ? sql::readOnlyCause(db, path, readOnlyRequested) : readAsItIs;
        if (!cannotWrite.isEmpty())
            throw SchemaError(
                QStringLiteral("базу данных версии %1 нужно обновить до версии %2, но в неё нельзя "
                               "записывать: %3.\nФайл базы данных не изменён: сделайте его "
                               "доступным для записи и запустите программу снова")
                    .arg(version)
                    .arg(current)
                    .arg(cannotWrite));
        statements.clear();
        const SchemaUpgrade upgrade = upgradeSchema(
            db, path, version, options.now.isValid() ? options.now : QDateTime::currentDateTime(),
            options.insideUpgradeStep);
        version = upgrade.to;
        tables.clear();
        loadSchema();
        if (report)
            report->upgraded = upgrade;
    }

    // Why the login may not write on the server (it has no right to add
    // orders); empty when it may.
    QString serverReadOnlyCause() const {
        const QString what = QStringLiteral("проверка права на запись");
        QSqlQuery check(db);
        sql::execDirect(check,
                        QStringLiteral("SELECT current_user, has_table_privilege(current_user, "
                                       "'journal_platej', 'INSERT')"),
                        what);
        if (!sql::next(check, what) || check.value(1).toBool())
            return {};
        return QStringLiteral("вы вошли на сервер как «%1» с правом только на чтение")
            .arg(check.value(0).toString());
    }

    QVector<qint64> unprinted(const JournalFilter& selection, bool claim) const;

    // The first row whose column equals value, locked on a server until the
    // transaction ends (the counters: whoever reads one next waits for this
    // transaction's number). The embedded file's writer holds the whole file.
    std::optional<Record> locked(const QString& tableName, const QString& column,
                                 const QVariant& value) const {
        if (!server)
            return q->find(tableName, column, value);
        const TableInfo& info = table(tableName);
        QVariant bound;
        const QString condition = where(info, column, value, &bound);
        const QString what = this->what(QStringLiteral("поиск записи (%1)").arg(sql::tableTitle(info.name)));
        Run query = run(QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY rowid LIMIT 1 FOR UPDATE")
                            .arg(selectList(info), sql::quoted(info.name), condition),
                        what, bound.isNull() ? QVariantList() : QVariantList{bound});
        std::optional<Record> result;
        if (query.next())
            result = read(query, info);
        return result;
    }

    // On a server: the year's next order number (at least 1), the counter
    // moved past it and the row's version counted up, in one statement that
    // locks the row until the transaction ends. The counter row's rowid and
    // the number; nullopt when the year has no row.
    std::optional<std::pair<qint64, qint64>> takeNumber(const QString& year) {
        const TableInfo& info = table(db::amount_plat::table);
        const ColumnInfo& key = column(info, db::amount_plat::id_year);
        const QString counter = sql::quoted(column(info, db::amount_plat::id_journal).name);
        const QString version =
            info.versioned ? QStringLiteral(", %1 = %1 + 1").arg(QString(db::row_version)) : QString();
        const QString what =
            this->what(QStringLiteral("изменение записи (%1)").arg(sql::tableTitle(info.name)));
        Run query = run(QStringLiteral("UPDATE %1 SET %2 = GREATEST(%2, 1) + 1%3 WHERE %4 = ? "
                                       "RETURNING rowid, %2 - 1")
                            .arg(sql::quoted(info.name), counter, version, sql::quoted(key.name)),
                        what, {written(info, key, year)});
        std::optional<std::pair<qint64, qint64>> taken;
        if (query.next())
            taken = std::pair{query.integer(0), query.integer(1)};
        return taken;
    }

    // The year's counter row on a server, made with 0 when missing; two
    // users making it at once make one. Inside a transaction.
    void ensureYear(const QString& year) {
        const TableInfo& info = table(db::amount_plat::table);
        const ColumnInfo& col = column(info, db::amount_plat::id_year);
        const QString what =
            this->what(QStringLiteral("добавление записи (%1)").arg(sql::tableTitle(info.name)));
        Run query =
            run(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, 0) ON CONFLICT DO NOTHING RETURNING rowid")
                    .arg(sql::quoted(info.name), sql::quoted(col.name),
                         sql::quoted(column(info, db::amount_plat::id_journal).name)),
                what, {written(info, col, year)});
        const bool made = query.next();
        const qint64 rowid = made ? query.integer(0) : 0;
        if (made)
            notify(info.name, Change::Inserted, rowid);
    }

    QSqlQuery& prepared(const QString& statement, const QString& what, const QVariantList& values) const {
        live();
        auto it = statements.find(statement);
        if (it == statements.end()) {
            auto query = std::make_shared<QSqlQuery>(db);
            sql::prepare(*query, statement, what);
            if (statements.size() >= 64)
                statements.clear();
            it = statements.insert(statement, query);
        }
        QSqlQuery& query = *it.value();
        for (qsizetype i = 0; i < values.size(); ++i)
            query.bindValue(int(i), values[i]);
        return query;
    }

    // Runs a statement with its values bound, "?" marking each. On the file
    // through a query kept prepared for reuse (kept) or made for this run
    // alone; on a server always through the statement prepared there once per
    // connection (again after a reconnection), the values as its parameters.
    Run run(const QString& statement, const QString& what, const QVariantList& values,
            bool kept = true) const {
        if (!server) {
            if (kept) {
                QSqlQuery& query = prepared(statement, what, values);
                sql::exec(query, what);
                return Run(query, what);
            }
            QSqlQuery query = this->query();
            if (values.isEmpty()) {
                sql::execDirect(query, statement, what);
            } else {
                sql::prepare(query, statement, what);
                for (const QVariant& value : values)
                    query.addBindValue(value);
                sql::exec(query, what);
            }
            return Run(std::move(query), what);
        }
        live();
        auto it = onServer.find(statement);
        if (it == onServer.end()) {
            // Freed outside a transaction only: there the server frees them too.
            if (onServer.size() >= 64 && transactionDepth == 0)
                onServer.clear();
            it = onServer.insert(statement, std::make_shared<sql::Statement>(db, statement, what));
        }
        std::shared_ptr<sql::Statement> prepared = it.value();
        prepared->reset();
        prepared->setWhat(what);
        prepared->bind(values);
        return Run(std::move(prepared));
    }

    // The search of a column, by table and column name: the statement and its
    // description are made only the first time. Shared, so that a search in
    // use outlives the kept ones being cleared by the next.
    std::shared_ptr<sql::Statement> search(const TableInfo& info, const ColumnInfo& col, bool isNull) const {
        QString key = info.name;
        key += QLatin1Char('.');
        key += col.name;
        if (isNull)
            key += QLatin1Char('0');
        auto it = searches.find(key);
        if (it == searches.end()) {
            const QString condition =
                sql::quoted(col.name) + (isNull ? QStringLiteral(" IS NULL") : QStringLiteral(" = ?"));
            const QString statement =
                QStringLiteral("SELECT 1 FROM %1 WHERE %2 LIMIT 1").arg(sql::quoted(info.name), condition);
            const QString what = QStringLiteral("поиск записи (%1)").arg(sql::tableTitle(info.name));
            if (searches.size() >= 64)
                searches.clear();
            it = searches.insert(key, std::make_shared<sql::Statement>(db, statement, what));
        }
        return it.value();
    }

    void notify(const QString& tableName, Change kind, qint64 rowid) {
        if (transactionDepth > 0)
            pending.append({tableName, kind, rowid});
        else
            Q_EMIT q->changed(tableName, kind, rowid);
    }

    // WHERE "column" = ? for a checked column, with the value in its stored form.
    QString where(const TableInfo& info, const QString& column, const QVariant& value,
                  QVariant* bound) const {
        const ColumnInfo& col = this->column(info, column);
        *bound = stored(info, col, value);
        if (bound->isNull())
            return sql::quoted(col.name) + QStringLiteral(" IS NULL");
        return sql::quoted(col.name) + QStringLiteral(" = ?");
    }

    // The one UPDATE of a row: its version counted up, and with expected
    // the version it must still have.
    void updateRow(const QString& table, qint64 rowid, const Values& values, std::optional<qint64> expected) {
        if (transactionDepth == 0)
            checkFileInPlace();
        const TableInfo& info = this->table(table);
        QVariantList bound;
        QString set = assignments(info, values, &bound);
        if (set.isEmpty())
            return;
        if (info.versioned)
            set += QStringLiteral(", %1 = %1 + 1").arg(db::row_version);
        QString condition = QStringLiteral("rowid = ?");
        bound.append(rowid);
        if (expected && info.versioned) {
            condition += QStringLiteral(" AND %1 = ?").arg(db::row_version);
            bound.append(*expected);
        }
        const QString title = sql::tableTitle(info.name);
        const QString what = this->what(QStringLiteral("изменение записи (%1)").arg(title));
        const qint64 affected =
            run(QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(sql::quoted(info.name), set, condition), what,
                bound)
                .affected();
        if (affected != 1) {
            // Told apart after the refusal: the row as it is now, or none.
            const std::optional<Record> now = expected ? q->findRow(info.name, rowid) : std::nullopt;
            if (now)
                throw RecordChangedError(
                    QStringLiteral("Запись не сохранена: пока она была открыта, её изменил другой "
                                   "пользователь (%1).")
                        .arg(title),
                    info.name, *now);
            throw RecordGoneError(
                QStringLiteral("Запись не сохранена: изменяемой записи больше нет (%1).").arg(title),
                info.name, rowid);
        }
        notify(info.name, Change::Updated, rowid);
    }

    // INSERT INTO "table" (...) VALUES (?, ...): the system columns given
    // first (rowid, row_version, their values bound as they are), then the
    // values converted, in the order given.
    QString insertInto(const TableInfo& info, const QList<QPair<QString, qint64>>& system,
                       const Values& values, QVariantList* bound) const {
        QStringList names;
        QStringList marks;
        for (const auto& [name, value] : system) {
            names << name;
            marks << QStringLiteral("?");
            bound->append(value);
        }
        for (const auto& [name, value] : values) {
            const ColumnInfo& col = column(info, name);
            names << sql::quoted(col.name);
            marks << QStringLiteral("?");
            bound->append(written(info, col, value));
        }
        if (names.isEmpty())
            return QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(sql::quoted(info.name));
        return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(sql::quoted(info.name), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    }

    // SET "c1" = ?, "c2" = ? ... with the values converted, in the order given.
    QString assignments(const TableInfo& info, const Values& values, QVariantList* bound) const {
        QStringList parts;
        for (const auto& [name, value] : values) {
            const ColumnInfo& col = column(info, name);
            parts << sql::quoted(col.name) + QStringLiteral(" = ?");
            bound->append(written(info, col, value));
        }
        return parts.join(QStringLiteral(", "));
    }
};

Store::Store() : d(std::make_unique<Impl>()) {
    d->q = this;
}

Store::~Store() {
    d->statements.clear();
    d->onServer.clear();
    d->searches.clear();
    d->listener.reset();
    if (d->opened) {
        d->foldWriteAheadLog("при закрытии");
        qCInfo(lcDatabase).noquote() << "база данных закрыта:" << place();
    }
    if (d->db.isValid())
        d->db.close();
    d->db = QSqlDatabase();
    if (!d->connection.isEmpty())
        QSqlDatabase::removeDatabase(d->connection);
}

std::unique_ptr<Store> Store::open(const QString& path, QString* error, Access access) {
    return open(path, error, nullptr, {}, access);
}

std::unique_ptr<Store> Store::open(const QString& path, QString* error, OpenReport* report,
                                   const OpenOptions& options, Access access) {
    std::unique_ptr<Store> store(new Store);
    Impl& d = *store->d;
    d.path = path;
    const auto failed = [&](const QString& reason, const QString& detail = QString()) {
        if (error)
            *error = Error(QStringLiteral("Не удалось открыть базу данных %1.\nПричина: %2.")
                               .arg(QDir::toNativeSeparators(path), reason),
                           detail)
                         .text();
        return nullptr;
    };
    const QString unusable = sql::unusableFileCause(path);
    if (!unusable.isEmpty())
        return failed(unusable);
    const QFileInfo file(path);

    d.connection = QStringLiteral("tarvena-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    d.db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), d.connection);
    if (!d.db.isValid())
        return failed(QStringLiteral("драйвер базы данных SQLite не установлен"));
    // mode=rw: an existing file only; SQLite never creates one under this URI.
    d.db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
    const QString uri = QUrl::fromLocalFile(file.absoluteFilePath()).toString(QUrl::FullyEncoded);
    d.db.setDatabaseName(
        uri + (access == Access::ReadOnly ? QStringLiteral("?mode=ro") : QStringLiteral("?mode=rw")));
    if (!d.db.open()) {
        const QSqlError e = d.db.lastError();
        return failed(sql::engineCause(e.nativeErrorCode().toInt()), e.databaseText());
    }
    const QString shown = QDir::toNativeSeparators(file.absoluteFilePath());
    for (;;) {
        try {
            d.prepareSchema(options, report, access == Access::ReadOnly || !d.readAsItIs.isEmpty());
            break;
        } catch (const SchemaError& e) {
            if (report)
                report->schemaRefused = true;
            return failed(e.summary(), e.detail());
        } catch (const sql::EngineError& e) {
            // The engine makes its log and shared index beside the file, and
            // cannot where the folder may not be written. Without a log
            // there, the file alone holds every saved change: it is read as
            // it is (immutable: no log, no locks; nothing can be written),
            // while the program's own lock on the file keeps its other
            // copies from writing meanwhile. A log with changes is not
            // passed over: they would be missing from what is shown.
            const sql::UnmadeLogFiles unmade =
                d.readAsItIs.isEmpty() ? sql::unmadeLogFiles(path, e.code()) : sql::UnmadeLogFiles::Other;
            if (unmade == sql::UnmadeLogFiles::ChangesInLog)
                return failed(
                    QStringLiteral(
                        "рядом с файлом лежит журнал %1-wal с сохранёнными изменениями, которых ещё нет "
                        "в самом файле; прочесть их можно только через служебный файл %1-shm, а его в "
                        "этой папке создать нельзя (нет права на запись в папку, или диск доступен "
                        "только для чтения).\nСкопируйте файл вместе с журналом в папку, куда можно "
                        "записывать, и откройте его там: программа перенесёт изменения из журнала в файл")
                        .arg(shown),
                    e.detail());
            if (unmade != sql::UnmadeLogFiles::FileAlone)
                return failed(sql::engineCause(e.code()), e.detail());
            qCInfo(lcDatabase).noquote() << "база данных" << shown
                                         << "открыта только для чтения, как есть: в её папке нельзя "
                                            "создать служебные файлы ("
                                         << e.detail() << ")";
            d.readAsItIs = QStringLiteral("в папке базы данных нельзя создать её служебные файлы: нет права "
                                          "на запись в папку, или диск доступен только для чтения");
            d.statements.clear();
            d.searches.clear();
            d.tables.clear();
            d.db.close();
            d.db.setDatabaseName(uri + QStringLiteral("?mode=ro&immutable=1"));
            if (!d.db.open()) {
                const QSqlError failure = d.db.lastError();
                return failed(sql::engineCause(failure.nativeErrorCode().toInt()), failure.databaseText());
            }
        } catch (const Error& e) {
            return failed(e.summary(), e.detail());
        }
    }
    d.readOnlyReason =
        d.readAsItIs.isEmpty() ? sql::readOnlyCause(d.db, path, access == Access::ReadOnly) : d.readAsItIs;
    d.file = sql::fileIdentity(path);
    // Read as it is, the file has no log to keep; a connection asked to read
    // only may not write, so it leaves the log to the writers (it reads the
    // changes in it all the same).
    if (d.readAsItIs.isEmpty() && access != Access::ReadOnly) {
        d.useWriteAheadLog();
        d.foldWriteAheadLog("после сбоя");
    }
    d.opened = true;
    qCInfo(lcDatabase).noquote() << "база данных открыта:" << QDir::toNativeSeparators(path) << "версия схемы"
                                 << d.version;
    return store;
}

QString Store::path() const {
    return d->path;
}

std::unique_ptr<Store> Store::openServer(const ServerAddress& address, QString* error, OpenReport* report,
                                         const OpenOptions& options) {
    std::unique_ptr<Store> store(new Store);
    Impl& d = *store->d;
    d.server = true;
    d.address = address;
    const auto failed = [&](const QString& reason, const QString& detail = QString()) {
        if (error)
            *error = Error(QStringLiteral("Не удалось открыть %1.\nПричина: %2.")
                               .arg(address.shownAsObject(), reason),
                           detail)
                         .text();
        return nullptr;
    };
    if (address.database.trimmed().isEmpty())
        return failed(QStringLiteral("в источнике данных не указано имя базы данных (Database)"));
    d.connection = QStringLiteral("tarvena-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    d.db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), d.connection);
    if (!d.db.isValid())
        return failed(QStringLiteral("драйвер PostgreSQL для Qt не установлен (пакет libqt6sql6-psql)"));
    if (!address.host.isEmpty())
        d.db.setHostName(address.host);
    d.db.setPort(address.port > 0 ? address.port : 5432);
    d.db.setDatabaseName(address.database);
    if (!address.user.isEmpty())
        d.db.setUserName(address.user);
    if (!address.password.isEmpty())
        d.db.setPassword(address.password);
    d.db.setConnectOptions(pg::driverOptions(address));
    if (!d.db.open()) {
        const pg::ConnectFailure failure = pg::diagnoseConnection(address, d.db.lastError().databaseText());
        if (report)
            report->passwordNeeded = failure.passwordNeeded;
        return failed(failure.cause, failure.detail);
    }
    try {
        d.prepareSchema(options, report, false);
        d.readOnlyReason = d.serverReadOnlyCause();
    } catch (const SchemaError& e) {
        if (report)
            report->schemaRefused = true;
        return failed(e.summary(), e.detail());
    } catch (const sql::EngineError& e) {
        return failed(sql::serverCause(e.sqlState(), e.connectionLost()), e.detail());
    } catch (const Error& e) {
        return failed(e.summary(), e.detail());
    }
    d.backend = PQbackendPID(d.conn());
    d.listen();
    d.opened = true;
    qCInfo(lcDatabase).noquote() << "база данных открыта:" << address.shown() << "версия схемы" << d.version;
    return store;
}

Store::Engine Store::engine() const {
    return d->server ? Engine::PostgreSQL : Engine::SQLite;
}

QString Store::place() const {
    return d->server ? d->address.shown() : QDir::toNativeSeparators(d->path);
}

QString Store::readOnlyReason() const {
    return d->readOnlyReason;
}

QSqlDatabase Store::database() const {
    return d->db;
}

int Store::schemaVersion() const {
    return d->version;
}

void Store::backup(const QString& target) const {
    if (d->server)
        throw Error(QStringLiteral("Резервную копию базы данных на сервере делает администратор сервера "
                                   "(%1).")
                        .arg(place()));
    backupDatabase(d->db, target);
    qCInfo(lcDatabase).noquote() << "резервная копия базы данных:" << QDir::toNativeSeparators(target);
}

void Store::handTo(QThread* target) {
    if (!target || target == thread())
        return;
    if (QSqlDriver* driver = d->db.driver())
        driver->moveToThread(target);
    // The listener belongs to the thread that reads the socket: made anew there.
    d->listener.reset();
    d->backend = 0;
    moveToThread(target);
}

int Store::width(const QString& table, const QString& column) const {
    return d->column(d->table(table), column).width;
}

QString Store::blank(const QString& table, const QString& column) const {
    const TableInfo& info = d->table(table);
    const int w = d->column(info, column).width;
    const QString what = QStringLiteral("чтение данных (%1)").arg(sql::tableTitle(info.name));
    const bool hasRow =
        d->run(QStringLiteral("SELECT rowid FROM %1 LIMIT 1").arg(sql::quoted(info.name)), what, {}, false)
            .next();
    return hasRow ? QString(w, QLatin1Char(' ')) : QString();
}

QStringList Store::columns(const QString& table) const {
    QStringList names;
    for (const ColumnInfo& c : d->table(table).columns)
        names << c.name;
    return names;
}

std::optional<Record> Store::find(const QString& table, const QString& column, const QVariant& value) const {
    const TableInfo& info = d->table(table);
    QVariant bound;
    const QString condition = d->where(info, column, value, &bound);
    const QString what = QStringLiteral("поиск записи (%1)").arg(sql::tableTitle(info.name));
    // The first row only: a server sends the whole result at once.
    Run query = d->run(QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY rowid LIMIT 1")
                           .arg(Impl::selectList(info), sql::quoted(info.name), condition),
                       what, bound.isNull() ? QVariantList() : QVariantList{bound});
    std::optional<Record> result;
    if (query.next())
        result = d->read(query, info);
    return result;
}

std::optional<Record> Store::findRow(const QString& table, qint64 rowid) const {
    const TableInfo& info = d->table(table);
    const QString what = QStringLiteral("чтение данных (%1)").arg(sql::tableTitle(info.name));
    Run query = d->run(QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?")
                           .arg(Impl::selectList(info), sql::quoted(info.name)),
                       what, {rowid});
    std::optional<Record> result;
    if (query.next())
        result = d->read(query, info);
    return result;
}

QList<Record> Store::walk(const QString& table) const {
    const TableInfo& info = d->table(table);
    const QString what = QStringLiteral("чтение данных (%1)").arg(sql::tableTitle(info.name));
    Run query = d->run(QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid")
                           .arg(Impl::selectList(info), sql::quoted(info.name)),
                       what, {}, false);
    QList<Record> records;
    while (query.next())
        records.append(d->read(query, info));
    return records;
}

QList<Record> Store::walk(const QString& table, const QString& column, const QVariant& value) const {
    const TableInfo& info = d->table(table);
    QVariant bound;
    const QString condition = d->where(info, column, value, &bound);
    const QString what = QStringLiteral("чтение данных (%1)").arg(sql::tableTitle(info.name));
    Run query = d->run(QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY rowid")
                           .arg(Impl::selectList(info), sql::quoted(info.name), condition),
                       what, bound.isNull() ? QVariantList() : QVariantList{bound}, false);
    QList<Record> records;
    while (query.next())
        records.append(d->read(query, info));
    return records;
}

bool Store::exists(const QString& table, const QString& column, const QVariant& value) const {
    const TableInfo& info = d->table(table);
    const ColumnInfo& col = d->column(info, column);
    const QVariant bound = d->stored(info, col, value);
    const std::shared_ptr<sql::Statement> kept = d->search(info, col, bound.isNull());
    sql::Statement& search = *kept;
    // Reset on every way out, so that no read stays open between calls.
    const auto finish = qScopeGuard([&search] { search.reset(); });
    if (!bound.isNull())
        search.bind({bound});
    return search.step();
}

QList<bool> Store::existsIn(const QList<db::Column>& columns, const QVariant& value) const {
    // Held here, so that the kept searches being cleared by one of this call's
    // leaves none of its own searches behind.
    QList<std::shared_ptr<sql::Statement>> open;
    // Each search is reset only after the last one: until then they share
    // one read of the database.
    const auto finish = qScopeGuard([&open] {
        for (const std::shared_ptr<sql::Statement>& search : open)
            search->reset();
    });
    QList<bool> found;
    found.reserve(columns.size());
    for (const db::Column& column : columns) {
        const TableInfo& info = d->table(column.table);
        const ColumnInfo& col = d->column(info, column);
        const QVariant bound = d->stored(info, col, value);
        const std::shared_ptr<sql::Statement> kept = d->search(info, col, bound.isNull());
        sql::Statement& search = *kept;
        if (open.contains(kept))
            search.reset();
        else
            open.append(kept);
        if (!bound.isNull())
            search.bind({bound});
        found.append(search.step());
    }
    return found;
}

int Store::count(const QString& table) const {
    const TableInfo& info = d->table(table);
    const QString what = QStringLiteral("подсчёт записей (%1)").arg(sql::tableTitle(info.name));
    Run query =
        d->run(QStringLiteral("SELECT count(*) FROM %1").arg(sql::quoted(info.name)), what, {}, false);
    query.next();
    return query.value(0).toInt();
}

std::optional<qint64> Store::maxValue(const QString& table, const QString& column) const {
    const TableInfo& info = d->table(table);
    const ColumnInfo& col = d->column(info, column);
    const QString what = QStringLiteral("чтение данных (%1)").arg(sql::tableTitle(info.name));
    Run query =
        d->run(QStringLiteral("SELECT max(%1) FROM %2").arg(sql::quoted(col.name), sql::quoted(info.name)),
               what, {}, false);
    query.next();
    std::optional<qint64> result;
    if (!query.value(0).isNull())
        result = query.value(0).toLongLong();
    return result;
}

QVector<qint64> Store::unprintedJournalRows(const JournalFilter& selection) const {
    return d->unprinted(selection, false);
}

// claim: on a server each row found is locked for the transaction, and rows
// another transaction holds are passed over.
QVector<qint64> Store::Impl::unprinted(const JournalFilter& selection, bool claim) const {
    const Impl* d = this;
    const TableInfo& info = d->table(db::journal_platej::table);
    const QString printed = sql::quoted(d->column(info, db::journal_platej::data_print).name);
    // Blank text sorts below "!": the condition is two ranges of the index. A
    // server keeps dates as dates: an empty one is NULL there.
    QString condition = d->server ? QStringLiteral("%1 IS NULL").arg(printed)
                                  : QStringLiteral("(%1 IS NULL OR %1 < ?)").arg(printed);
    QVariantList bound;
    if (!d->server)
        bound << QStringLiteral("!");
    // The selection as the journal window applies it, its values bound.
    const QString chosen = sql::selectionCondition(
        selection,
        [&](const FilterComparison& c) {
            const ColumnInfo& col = d->column(info, sql::selectionColumn(c.column));
            return sql::SelectionTerm{sql::quoted(col.name), d->stored(info, col, c.value)};
        },
        &bound);
    if (!chosen.isEmpty())
        condition += QStringLiteral(" AND (") + chosen + QLatin1Char(')');
    const QString what = QStringLiteral("поиск записи (%1)").arg(sql::tableTitle(info.name));
    // Without ORDER BY: asked for rowid order the engine would read the whole
    // table in that order rather than the index; the few rows found are sorted here.
    QString statement =
        QStringLiteral("SELECT rowid FROM %1 WHERE %2").arg(sql::quoted(info.name), condition);
    if (claim && d->server)
        statement += QStringLiteral(" FOR UPDATE SKIP LOCKED");
    Run query = d->run(statement, what, bound);
    QVector<qint64> rows;
    while (query.next())
        rows.append(query.integer(0));
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

qint64 Store::insert(const QString& table, const Values& values) {
    if (d->server && d->transactionDepth == 0) { // with its notification, in one transaction
        qint64 rowid = 0;
        transaction([&] { rowid = insert(table, values); });
        return rowid;
    }
    if (d->transactionDepth == 0)
        d->checkFileInPlace();
    const TableInfo& info = d->table(table);
    QVariantList bound;
    const QString statement = d->insertInto(info, {}, values, &bound);
    const QString what = d->what(QStringLiteral("добавление записи (%1)").arg(sql::tableTitle(info.name)));
    qint64 rowid = 0;
    if (d->server) {
        Run query = d->run(statement + QStringLiteral(" RETURNING rowid"), what, bound);
        rowid = query.next() ? query.integer(0) : 0;
    } else {
        rowid = d->run(statement, what, bound).lastInsertId();
    }
    d->notify(info.name, Change::Inserted, rowid);
    return rowid;
}

QStringList Store::tables() const {
    QStringList names;
    for (auto it = d->tables.cbegin(); it != d->tables.cend(); ++it)
        if (!it.key().startsWith(QLatin1String("sqlite_")))
            names << it.key();
    names.sort();
    return names;
}

void Store::insertRow(const QString& table, qint64 rowid, qint64 rowVersion, const Values& values) {
    if (d->server && d->transactionDepth == 0)
        return transaction([&] { insertRow(table, rowid, rowVersion, values); });
    if (d->transactionDepth == 0)
        d->checkFileInPlace();
    const TableInfo& info = d->table(table);
    QList<QPair<QString, qint64>> system{{QStringLiteral("rowid"), rowid}};
    if (info.versioned && rowVersion >= 0)
        system.append({QString(db::row_version), rowVersion});
    QVariantList bound;
    const QString statement = d->insertInto(info, system, values, &bound);
    d->run(statement, d->what(QStringLiteral("добавление записи (%1)").arg(sql::tableTitle(info.name))),
           bound);
    d->notify(info.name, Change::Inserted, rowid);
}

void Store::continueRowids(const QString& table) {
    const TableInfo& info = d->table(table);
    if (!d->server)
        return;
    d->run(QStringLiteral("SELECT setval(pg_get_serial_sequence(?, 'rowid'), coalesce(max(rowid), 1), "
                          "max(rowid) IS NOT NULL) FROM %1")
               .arg(sql::quoted(info.name)),
           d->what(QStringLiteral("счётчик строк (%1)").arg(sql::tableTitle(info.name))),
           {sql::quoted(info.name)}, false)
        .next();
}

void Store::update(const QString& table, qint64 rowid, const Values& values) {
    if (d->server && d->transactionDepth == 0) // with its notification, in one transaction
        return transaction([&] { update(table, rowid, values); });
    d->updateRow(table, rowid, values, std::nullopt);
}

void Store::update(const QString& table, qint64 rowid, const Values& values, qint64 expectedVersion) {
    if (expectedVersion < 0)
        throw Error(QStringLiteral("Запись не сохранена: версия изменяемой записи не прочитана (%1).")
                        .arg(sql::tableTitle(table)));
    if (d->server && d->transactionDepth == 0)
        return transaction([&] { update(table, rowid, values, expectedVersion); });
    d->updateRow(table, rowid, values, expectedVersion);
}

void Store::updateWhere(const QString& table, const QString& column, const QVariant& value,
                        const Values& values) {
    if (d->server && d->transactionDepth == 0)
        return transaction([&] { updateWhere(table, column, value, values); });
    if (d->transactionDepth == 0)
        d->checkFileInPlace();
    const TableInfo& info = d->table(table);
    QVariantList bound;
    QString set = d->assignments(info, values, &bound);
    if (set.isEmpty())
        return;
    if (info.versioned)
        set += QStringLiteral(", %1 = %1 + 1").arg(db::row_version);
    // Only the rows where some value differs (NULL-safe): the others are not written.
    QStringList differs;
    const QVariantList assigned = bound;
    for (qsizetype i = 0; i < values.size(); ++i)
        differs << sql::quoted(d->column(info, values[i].first).name) + QStringLiteral(" IS DISTINCT FROM ?");
    QString statement = QStringLiteral("UPDATE %1 SET %2 WHERE (%3)")
                            .arg(sql::quoted(info.name), set, differs.join(QStringLiteral(" OR ")));
    bound.append(assigned);
    if (!column.trimmed().isEmpty()) {
        QVariant key;
        statement += QStringLiteral(" AND ") + d->where(info, column, value, &key);
        if (!key.isNull())
            bound.append(key);
    }
    const QString what = d->what(QStringLiteral("изменение записей (%1)").arg(sql::tableTitle(info.name)));
    // Kept for reuse: on a server a statement freed inside a transaction the
    // failure ended could not be freed, and would stay there.
    d->run(statement, what, bound);
    d->notify(info.name, Change::Updated, 0);
}

void Store::remove(const QString& table, qint64 rowid) {
    if (d->server && d->transactionDepth == 0)
        return transaction([&] { remove(table, rowid); });
    if (d->transactionDepth == 0)
        d->checkFileInPlace();
    const TableInfo& info = d->table(table);
    const QString what = d->what(QStringLiteral("удаление записи (%1)").arg(sql::tableTitle(info.name)));
    const qint64 affected =
        d->run(QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(sql::quoted(info.name)), what, {rowid})
            .affected();
    if (affected != 1)
        throw RecordGoneError(QStringLiteral("Запись не удалена: удаляемой записи больше нет (%1).")
                                  .arg(sql::tableTitle(info.name)),
                              info.name, rowid);
    d->notify(info.name, Change::Deleted, rowid);
}

bool Store::hasCounter(const QString& token) const {
    return exists(db::amount::table, db::amount::table_name, token);
}

int Store::insertWithNewKey(const QString& token, const QString& table, const QString& keyColumn,
                            const Values& values) {
    // Checked before anything is written, so a wrong name never reaches the transaction.
    const TableInfo& info = d->table(table);
    const QString key = d->column(info, keyColumn).name;
    int newKey = 0;
    d->as(QStringLiteral("добавление записи (%1)").arg(sql::tableTitle(info.name)), [&] {
        transaction([&] {
            const std::optional<Record> counter = d->locked(db::amount::table, db::amount::table_name, token);
            if (!counter)
                throw Error(QStringLiteral("Нет счетчика ключей %1 в таблице amount.").arg(token));
            // The next key past both the counter and the largest key in the table:
            // a row put in by other means, with the counter left behind, would
            // otherwise block every later Add of the book.
            qint64 last = counter->integer(db::amount::id);
            if (const std::optional<qint64> largest = maxValue(info.name, key))
                last = std::max(last, *largest);
            if (last >= std::numeric_limits<int>::max())
                throw Error(QStringLiteral("Запись не добавлена: ключи исчерпаны (%1).")
                                .arg(sql::tableTitle(info.name)));
            newKey = int(last + 1);
            update(db::amount::table, counter->rowid(), {{db::amount::id, newKey}});
            Values row{{key, newKey}};
            for (const auto& pair : values)
                if (pair.first.trimmed().toLower() != key)
                    row.append(pair);
            insert(info.name, row);
        });
    });
    return newKey;
}

int Store::yearCounter(const QString& year) {
    const std::optional<Record> row = find(db::amount_plat::table, db::amount_plat::id_year, year);
    if (row)
        return row->integer(db::amount_plat::id_journal);
    if (d->server) {
        int counter = 0;
        transaction([&] {
            d->ensureYear(year);
            const std::optional<Record> made = find(db::amount_plat::table, db::amount_plat::id_year, year);
            counter = made ? made->integer(db::amount_plat::id_journal) : 0;
        });
        return counter;
    }
    insert(db::amount_plat::table, {{db::amount_plat::id_year, year}, {db::amount_plat::id_journal, 0}});
    return 0;
}

void Store::setYearCounter(const QString& year, int value) {
    transaction([&] {
        std::optional<Record> row = find(db::amount_plat::table, db::amount_plat::id_year, year);
        if (!row && d->server) { // made once, however many make it at once
            d->ensureYear(year);
            row = find(db::amount_plat::table, db::amount_plat::id_year, year);
        }
        if (row)
            update(db::amount_plat::table, row->rowid(), {{db::amount_plat::id_journal, value}});
        else
            insert(db::amount_plat::table,
                   {{db::amount_plat::id_year, year}, {db::amount_plat::id_journal, value}});
    });
}

qint64 Store::insertJournal(const QString& year, int number, const Values& values) {
    if (number == std::numeric_limits<int>::max())
        throw Error(QStringLiteral("Счетчик номеров платежных поручений %1 года исчерпан.").arg(year));
    qint64 rowid = 0;
    d->as(QStringLiteral("добавление платежного поручения (журнал платежных поручений)"), [&] {
        transaction([&] {
            setYearCounter(year, number + 1);
            Values row{{db::journal_platej::id_journal, number}};
            for (const auto& pair : values)
                if (pair.first.trimmed().toLower() != db::journal_platej::id_journal.view())
                    row.append(pair);
            rowid = insert(db::journal_platej::table, row);
        });
    });
    return rowid;
}

Store::IssuedOrder Store::insertJournalNext(const QString& year, const Values& values) {
    IssuedOrder issued;
    if (!d->server) {
        transaction([&] {
            issued.number = std::max(1, yearCounter(year));
            issued.rowid = insertJournal(year, issued.number, values);
        });
        return issued;
    }
    d->as(QStringLiteral("добавление платежного поручения (журнал платежных поручений)"), [&] {
        transaction([&] {
            // The number taken and the counter moved past it in one statement,
            // the year's row locked by it: whoever saves next waits for this
            // save's commit, then takes the next number.
            std::optional<std::pair<qint64, qint64>> taken = d->takeNumber(year);
            if (!taken) {
                d->ensureYear(year);
                taken = d->takeNumber(year);
            }
            if (!taken || taken->second >= std::numeric_limits<int>::max())
                throw Error(
                    QStringLiteral("Счетчик номеров платежных поручений %1 года исчерпан.").arg(year));
            d->notify(QString(db::amount_plat::table), Change::Updated, taken->first);
            issued.number = int(taken->second);
            Values row{{db::journal_platej::id_journal, issued.number}};
            for (const auto& pair : values)
                if (pair.first.trimmed().toLower() != db::journal_platej::id_journal.view())
                    row.append(pair);
            issued.rowid = insert(db::journal_platej::table, row);
        });
    });
    return issued;
}

void Store::claimUnprinted(const JournalFilter& selection,
                           const std::function<void(const QVector<qint64>& rows)>& body) {
    transaction([&] {
        // The orders a claim of this store still holds are not claimed twice,
        // whatever the engine's locks allow the transaction that holds them.
        QVector<qint64> rows = d->unprinted(selection, true);
        rows.removeIf([this](qint64 rowid) { return d->claimed.contains(rowid); });
        for (const qint64 rowid : rows)
            d->claimed.insert(rowid);
        const auto release = qScopeGuard([&] {
            for (const qint64 rowid : rows)
                d->claimed.remove(rowid);
        });
        body(rows);
    });
}

void Store::refresh() {
    d->drain();
    for (auto it = d->tables.cbegin(); it != d->tables.cend(); ++it)
        Q_EMIT changed(it.key(), Change::Reread, 0);
}

void Store::lockTables(const QStringList& tables, TableLock lock) {
    if (d->transactionDepth == 0)
        throw Error(QStringLiteral("Таблицы блокируются только внутри сохранения (транзакции)."));
    // Checked names, in the schema's order.
    QStringList ordered;
    for (const QString& name : programTables())
        for (const QString& table : tables)
            if (d->table(table).name == name && !ordered.contains(name))
                ordered << name;
    for (const QString& table : tables)
        if (const QString name = d->table(table).name; !ordered.contains(name))
            ordered << name;
    if (ordered.isEmpty() || engine() != Engine::PostgreSQL)
        return; // the file's BEGIN IMMEDIATE holds every other writer off already
    QStringList names;
    for (const QString& name : ordered)
        names << sql::quoted(name);
    const QString mode =
        lock == TableLock::Referred ? QStringLiteral("SHARE ROW EXCLUSIVE") : QStringLiteral("ROW EXCLUSIVE");
    d->run(QStringLiteral("LOCK TABLE %1 IN %2 MODE").arg(names.join(QStringLiteral(", ")), mode),
           d->what(QStringLiteral("блокировка таблиц для проверки ссылок")), {});
}

void Store::transaction(const std::function<void()>& body) {
    if (d->transactionDepth > 0) { // already inside one: part of it
        body();
        return;
    }
    std::optional<QSqlQuery> query; // on the file
    if (!d->server)
        query = d->query();
    d->checkFileInPlace();
    // The server's transaction reads what others committed up to each
    // statement; the counters are locked by row where a number is issued. Its
    // BEGIN goes with its first statement, in the same round trip; a
    // connection found lost then is made again and both are sent once more,
    // nothing having been done on it.
    if (d->server) {
        d->live();
        pg::setBeginPending(d->db.driver(), true);
    } else {
        sql::execDirect(*query, QStringLiteral("BEGIN IMMEDIATE"),
                        d->what(QStringLiteral("начало сохранения")));
    }
    d->transactionDepth = 1;
    try {
        body();
        if (d->server)
            d->commitOnServer();
        else
            sql::execDirect(*query, QStringLiteral("COMMIT"),
                            d->what(QStringLiteral("сохранение изменений")));
    } catch (...) {
        d->transactionDepth = 0;
        d->pending.clear();
        // The original error is the one to report. A lost connection took
        // the transaction along on the server.
        if (!d->server) {
            QSqlQuery rollback(d->db);
            rollback.exec(QStringLiteral("ROLLBACK"));
        } else {
            PGconn* c = d->conn();
            if (c && PQstatus(c) == CONNECTION_OK && PQtransactionStatus(c) != PQTRANS_IDLE)
                PQclear(PQexec(c, "ROLLBACK"));
            pg::setBeginPending(d->db.driver(), false);
            pg::setInTransaction(d->db.driver(), false);
        }
        throw;
    }
    d->transactionDepth = 0;
    if (d->server) {
        pg::setBeginPending(d->db.driver(), false);
        pg::setInTransaction(d->db.driver(), false);
    }
    const auto changes = std::exchange(d->pending, {});
    for (const auto& [table, kind, rowid] : changes)
        Q_EMIT changed(table, kind, rowid);
    d->drain();
}

} // namespace tarvena

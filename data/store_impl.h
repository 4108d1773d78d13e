#pragma once

// The store's inside, shared by its parts: store.cpp (what the program asks),
// store_open.cpp (opening, the schema, closing). Internal to the store.

#include "core/error.h"
#include "data/engine.h"
#include "data/record_errors.h"
#include "data/sql_support.h"
#include "data/store.h"

#include <QDir>
#include <QHash>
#include <QSet>
#include <QSqlDatabase>

#include <functional>
#include <memory>
#include <tuple>

namespace tarvena {

namespace store_detail {

// The program's tables; a database lacking any of them is not the program's.
inline const QStringList& programTables() {
    static const QStringList tables = [] {
        QStringList names;
        for (const db::Table& table : db::tables)
            names << table;
        return names;
    }();
    return tables;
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

// One run of a statement of the store with its values bound, through the
// engine. Reset when it goes, so that no read stays open between calls.
class Run {
public:
    // The statement, its values bound; run here.
    explicit Run(std::shared_ptr<sql::Statement> statement) : statement_(std::move(statement)) {
        first_ = statement_->step();
    }
    ~Run() { statement_->reset(); }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // Moves to the next row: true on a row, false at the end.
    bool next() {
        if (started_)
            return statement_->step();
        started_ = true;
        return first_;
    }
    QVariant value(int column) const { return statement_->value(column); }
    qint64 integer(int column) const { return statement_->int64(column); }
    // The rows the run wrote.
    qint64 affected() const { return statement_->affected(); }
    // The rowid an INSERT made, on the file.
    qint64 lastInsertId() const { return statement_->lastInsertId(); }

private:
    std::shared_ptr<sql::Statement> statement_;
    bool first_ = false;   // the run found a first row
    bool started_ = false; // next() has given it
};

} // namespace store_detail

using store_detail::ColumnInfo;
using store_detail::programTables;
using store_detail::Run;
using store_detail::TableInfo;

struct Store::Impl {
    Store* q = nullptr;
    QString path;
    QString connection;
    QSqlDatabase db;
    // The engine on the connection: every statement of the store goes through it.
    std::unique_ptr<engine::Connection> engine;
    Engine kind = Engine::SQLite;
    QString place; // for messages: the file's path, or the server's database
    // A checked copy of the whole database in the file target.
    std::function<void(const QString& target)> backup;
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
    // Prepared statements of the frequent calls, by statement text, kept for
    // reuse (on a server prepared there once per connection); each is reset
    // after use.
    mutable QHash<QString, std::shared_ptr<sql::Statement>> statements;
    // The same for the searches asked many times in a row (is a record still
    // used?), by table and column.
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
            record.set(info.columns[i].name, value, info.columns[i].width);
        }
        return record;
    }

    // Before a call outside a transaction: the engine connects again when
    // the connection was lost.
    void live() const {
        if (opened && transactionDepth == 0)
            engine->revive();
    }

    // The others' notifications that arrived: changed() for each, then
    // changedElsewhere() for each table. None inside a transaction: they wait
    // for its end. The store's own are skipped (it told its windows itself).
    void drain() const {
        if (transactionDepth > 0)
            return;
        QList<std::tuple<QString, Change, qint64>> arrived;
        for (const QString& note : engine->notes()) {
            // A line a change: "<table> <inserted|updated|deleted> <rowid>";
            // rowid 0 for a table told as a whole: "updated 0" when its rows
            // stayed the same, "reread 0" when rows may have come and gone.
            for (const QString& line : note.split(QLatin1Char('\n'))) {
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
        if (changes.isEmpty())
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

    // Reading the schema and the open's checks (store_open.cpp).
    void loadSchema();
    // A commit appends to the write-ahead log and waits for that one file to
    // reach the disk; where the log cannot be used the rollback journal stays.
    void useWriteAheadLog();
    // Copies every committed page of the write-ahead log into the file.
    void foldWriteAheadLog(const char* when);
    void prepareSchema(const OpenOptions& options, OpenReport* report, const QString& unchanged,
                       const std::function<void(int version, int current)>& mayUpgrade);
    void mayUpgradeFile(int from, int current, bool readOnlyRequested) const;
    void mayUpgradeOnServer(int from, int current) const;
    QString serverReadOnlyCause() const;

    QVector<qint64> unprinted(const JournalFilter& selection, bool claim) const;

    // The first row whose column equals value, locked until the transaction
    // ends where the engine locks rows (the counters: whoever reads one next
    // waits for this transaction's number).
    std::optional<Record> locked(const QString& tableName, const QString& column,
                                 const QVariant& value) const {
        const TableInfo& info = table(tableName);
        QVariant bound;
        const QString condition = where(info, column, value, &bound);
        const QString what = this->what(QStringLiteral("поиск записи (%1)").arg(sql::tableTitle(info.name)));
        Run query =
            run(QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY rowid LIMIT 1%4")
                    .arg(selectList(info), sql::quoted(info.name), condition, engine->lockRows(false)),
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

    // Runs a statement with its values bound, "?" marking each, through a
    // statement kept prepared for reuse, or one made for this run alone (the
    // store's own statements at open and close, never inside a transaction:
    // on a server one freed there could not be freed).
    Run run(const QString& statement, const QString& what, const QVariantList& values,
            bool kept = true) const {
        live();
        std::shared_ptr<sql::Statement> prepared;
        if (kept) {
            auto it = statements.find(statement);
            if (it == statements.end()) {
                // Freed outside a transaction only: on a server one freed inside
                // a transaction a failure ended could not be freed there.
                if (statements.size() >= 64 && transactionDepth == 0)
                    statements.clear();
                it = statements.insert(statement, std::make_shared<sql::Statement>(*engine, statement, what));
            }
            prepared = it.value();
            prepared->reset();
            prepared->setWhat(what);
        } else {
            prepared = std::make_shared<sql::Statement>(*engine, statement, what);
        }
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
            it = searches.insert(key, std::make_shared<sql::Statement>(*engine, statement, what));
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

} // namespace tarvena

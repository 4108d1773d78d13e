#include "data/store_impl.h"

#include "core/error.h"
#include "data/record_errors.h"
#include "data/schema_names.h"
#include "data/sql_support.h"
#include "platform/log.h"

#include <QDir>
#include <QHash>
#include <QScopeGuard>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <tuple>

namespace tarvena {

int Store::width(const QString& table, const QString& column) const {
    return d->column(d->table(table), column).width;
}

QString Store::blank(const QString& table, const QString& column) const {
    const TableInfo& info = d->table(table);
    const int w = d->column(info, column).width;
    const QString what = QStringLiteral("чтение данных (%1)").arg(sql::tableTitle(info.name));
    const bool hasRow =
        d->run(QStringLiteral("SELECT rowid FROM %1 LIMIT 1").arg(sql::quoted(info.name)), what, {}).next();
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
                       what, {});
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
                       what, bound.isNull() ? QVariantList() : QVariantList{bound});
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
    Run query = d->run(QStringLiteral("SELECT count(*) FROM %1").arg(sql::quoted(info.name)), what, {});
    query.next();
    return query.value(0).toInt();
}

std::optional<qint64> Store::maxValue(const QString& table, const QString& column) const {
    const TableInfo& info = d->table(table);
    const ColumnInfo& col = d->column(info, column);
    const QString what = QStringLiteral("чтение данных (%1)").arg(sql::tableTitle(info.name));
    Run query =
        d->run(QStringLiteral("SELECT max(%1) FROM %2").arg(sql::quoted(col.name), sql::quoted(info.name)),
               what, {});
    query.next();
    std::optional<qint64> result;
    if (!query.value(0).isNull())
        result = query.value(0).toLongLong();
    return result;
}

QVector<qint64> Store::unprintedJournalRows(const JournalFilter& selection) const {
    return d->unprinted(selection, false);
}

// claim: where the engine locks rows, each row found is locked for the
// transaction, and rows another transaction holds are passed over.
QVector<qint64> Store::Impl::unprinted(const JournalFilter& selection, bool claim) const {
    const Impl* d = this;
    const TableInfo& info = d->table(db::journal_platej::table);
    const QString printed = sql::quoted(d->column(info, db::journal_platej::data_print).name);
    QVariantList bound;
    QString condition = d->engine->noDate(printed, &bound);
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
    if (claim)
        statement += d->engine->lockRows(true);
    Run query = d->run(statement, what, bound);
    QVector<qint64> rows;
    while (query.next())
        rows.append(query.integer(0));
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

qint64 Store::insert(const QString& table, const Values& values) {
    if (d->engine->sharedWriters() && d->transactionDepth == 0) { // with its notification, in one transaction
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
    const qint64 rowid = d->run(statement + d->engine->returningRowid(), what, bound).lastInsertId();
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
    if (d->engine->sharedWriters() && d->transactionDepth == 0) // with its notification, in one transaction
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
    QVariantList bound;
    const QString statement = d->engine->rowidsContinued(sql::quoted(info.name), &bound);
    if (statement.isEmpty())
        return;
    d->run(statement, d->what(QStringLiteral("счётчик строк (%1)").arg(sql::tableTitle(info.name))), bound)
        .next();
}

void Store::update(const QString& table, qint64 rowid, const Values& values) {
    if (d->engine->sharedWriters() && d->transactionDepth == 0) // with its notification, in one transaction
        return transaction([&] { update(table, rowid, values); });
    d->updateRow(table, rowid, values, std::nullopt);
}

void Store::update(const QString& table, qint64 rowid, const Values& values, qint64 expectedVersion) {
    if (expectedVersion < 0)
        throw Error(QStringLiteral("Запись не сохранена: версия изменяемой записи не прочитана (%1).")
                        .arg(sql::tableTitle(table)));
    if (d->engine->sharedWriters() && d->transactionDepth == 0)
        return transaction([&] { update(table, rowid, values, expectedVersion); });
    d->updateRow(table, rowid, values, expectedVersion);
}

void Store::updateWhere(const QString& table, const QString& column, const QVariant& value,
                        const Values& values) {
    if (d->engine->sharedWriters() && d->transactionDepth == 0)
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
    if (d->engine->sharedWriters() && d->transactionDepth == 0)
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
    if (d->engine->sharedWriters()) { // made once, however many make it at once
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
        if (!row && d->engine->sharedWriters()) { // made once, however many make it at once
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
    if (!d->engine->sharedWriters()) { // the file's writer holds the counter with the whole file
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
    QStringList names;
    for (const QString& name : ordered)
        names << sql::quoted(name);
    // Empty where the transaction's writer holds every other writer off already (the file).
    const QString statement = d->engine->lockTables(names, lock == TableLock::Referred);
    if (!names.isEmpty() && !statement.isEmpty())
        d->run(statement, d->what(QStringLiteral("блокировка таблиц для проверки ссылок")), {});
}

void Store::transaction(const std::function<void()>& body) {
    if (d->transactionDepth > 0) { // already inside one: part of it
        body();
        return;
    }
    d->checkFileInPlace();
    // A connection found lost is made again first, nothing having been done on it.
    d->live();
    d->engine->begin(d->what(QStringLiteral("начало сохранения")));
    d->transactionDepth = 1;
    try {
        body();
        d->engine->commit(d->notesOf(d->pending), d->what(QStringLiteral("сохранение изменений")));
    } catch (...) {
        d->transactionDepth = 0;
        d->pending.clear();
        // The original error is the one to report.
        d->engine->rollback();
        throw;
    }
    d->transactionDepth = 0;
    const auto changes = std::exchange(d->pending, {});
    for (const auto& [table, kind, rowid] : changes)
        Q_EMIT changed(table, kind, rowid);
    d->drain();
}

} // namespace tarvena

#pragma once

// The browse cursor's inside, shared by its parts: browse_cursor.cpp (the
// cursor and its rows), browse_cursor_keys.cpp (its queries and the key
// pass). Internal to the cursor.

#include "data/browse_cursor.h"

#include "core/error.h"
#include "data/books.h"
#include "data/key_set.h"
#include "data/schema_names.h"
#include "data/sql_support.h"
#include "data/store_engine.h"

#include <QElapsedTimer>
#include <QHash>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace tarvena {

namespace browse_detail {

// Rows are read in pages of kPage consecutive row numbers, about a screen, so
// a window opens, jumps or scrolls after reading only what it shows. At most
// kCacheLimit rows are kept.
constexpr int kPage = 20;
constexpr int kCacheLimit = 2048;
// The key pass of a large table runs on the GUI thread in slices of at most
// this many milliseconds, so the window keeps answering meanwhile.
constexpr qint64 kSliceMs = 20;

// One column of the data: the alias of its table in the query, the table and the column.
struct QueryColumn {
    QString alias;
    QString table;
    QString column; // lower case
    int width = 0;
    QString sql() const { return alias + QLatin1Char('.') + sql::quoted(column); }
};

// " JOIN "table" alias ON A."column" = alias."column"": the joined table's row
// whose column equals the base row's column of the same name.
inline QString join(const db::Column& joined, const QString& alias) {
    return QStringLiteral(" JOIN %1 %2 ON A.%3 = %2.%3")
        .arg(sql::quoted(joined.table), alias, sql::quoted(joined));
}

} // namespace browse_detail

using browse_detail::join;
using browse_detail::kCacheLimit;
using browse_detail::kPage;
using browse_detail::kSliceMs;
using browse_detail::QueryColumn;

// The cursor knows the number of rows it shows and, once its key pass is done,
// the set of their keys (KeySet: the key of any row number and the row number
// of any key, in a few bytes per 65 536 keys). Nothing holds a list of every key.
//
// A table shown whole is opened by counting its rows through the engine's
// smallest index; when its keys run without a gap from the first to the last
// (a journal nobody deleted from), that count and the two ends are the key set.
// Otherwise the keys are read in one pass over the smallest index, in slices
// between the window's events; until it is done, the rows near the start and
// the end, and the pages next to those read, are read by key from their
// neighbours. A selection and a join read their keys at once: their count needs
// the same pass.
struct BrowseCursor::Impl {
    BrowseCursor* q = nullptr;
    Store& store;
    Source source;
    QString table;        // the base table, alias A
    QStringList involved; // every table the data is drawn from
    QString from;         // FROM ... JOIN ...
    bool distinct = false;
    QList<QueryColumn> select;
    QHash<QString, int> selectIndex; // lower-case column -> position in select
    RecordLayout layout;             // the columns of select, shared by every record read
    QString selectSql;               // "A.rowid, A.c1, ..." for the pages

    QList<Column> columns;
    QStringList fieldKeys; // the grid columns' fields in lower case
    QList<bool> amounts;   // which of them is the amount
    bool opened = false;
    int total = 0; // rows shown
    KeySet keys;   // their keys, once keysReady
    bool keysReady = false;
    QHash<int, qint64> early; // before keysReady: the keys of the rows read, by row number
    int current = -1;
    JournalFilter filter;
    // The filter's condition and its bound values, made once when it is set.
    QString filterText;
    QVariantList filterBound;
    mutable QHash<qint64, Record> cache;
    // The grid's records: only the columns it shows.
    mutable QHash<qint64, Record> gridCache;
    // The text of a page read as a rowid range (the grid's, the whole record's)
    // and the filter's values bound after the two keys: made once per filter.
    mutable QString rangeSql[2];
    mutable QVariantList rangeBound;
    // The text of a sparse page read by its keys, by their number (the grid's, the whole record's).
    mutable QHash<int, QString> sparseSql[2];
    // The row the grid asked for last: it asks once per column.
    mutable int memoRow = -1;
    mutable Record memo;
    RecordLayout gridLayout;
    QString gridSelectSql;
    // A row appended inside a transaction shows only after the commit: it
    // becomes current then.
    qint64 appended = 0;

    // Prepared statements by text, reused.
    mutable QHash<QString, std::shared_ptr<sql::Statement>> statements;
    // The key pass in progress (its statement, one of those prepared, left
    // open between slices).
    std::shared_ptr<sql::Statement> pass;
    KeySet passKeys;
    // The keys read since they last went into passKeys (they come in the
    // order of the index the engine chose).
    KeyBatch passBatch;
    QTimer passTimer;
    bool waited = false; // the grid asked for rows the pass has still to place

    Impl(Store& s, Source src, const QString& t) : store(s), source(src), table(t.trimmed().toLower()) {}

    void addColumns(const QString& alias, const QString& tableName, const QStringList& names);

    void build();

    const QueryColumn& queryColumn(const QString& name) const;

    // The filter as a condition on the base table, its values bound; empty when there is none.
    QString filterSql(const JournalFilter& f, QVariantList* bound) const;

    // The conditions and the filter's (filterText); bound gets leading, then the filter's values.
    QString whereClause(QStringList conditions, QVariantList* bound, const QVariantList& leading) const;

    QString what() const { return QStringLiteral("чтение таблицы %1").arg(table); }

    // The reads go through the SQLite C API on the store's own connection, each
    // statement prepared once: Qt SQL's cost per row and a new preparation per
    // page would be most of the time of a screen.
    class Use {
    public:
        explicit Use(std::shared_ptr<sql::Statement> s) : s_(std::move(s)) {}
        ~Use() {
            if (s_)
                s_->reset();
        }
        Use(Use&&) = default;
        Use& operator=(Use&&) = delete;
        sql::Statement* operator->() const { return s_.get(); }
        sql::Statement& operator*() const { return *s_; }

    private:
        std::shared_ptr<sql::Statement> s_;
    };

    Use statement(const QString& text, const QVariantList& bound) const;

    // The whole table, no filter: counted and opened without reading its keys.
    bool plainTable() const { return source == Source::Table && filter.isEmpty(); }

    qint64 scalar(const QString& text) const {
        Use s = statement(text, {});
        return s->step() ? s->int64(0) : 0;
    }

    void endPass() {
        if (pass)
            pass->reset();
        pass.reset();
    }

    void stopPass() {
        passTimer.stop();
        endPass();
        passKeys.clear();
        passBatch.clear();
    }

    // Runs the key pass on for at most sliceMs (all of it when negative);
    // true when it is done and its keys are the cursor's.
    bool runPass(qint64 sliceMs);

    // The next slice of the pass, from the event loop.
    void passSlice();

    void ensureKeys();

    // Counts the rows and finds their keys (see the head of the class): total,
    // keys/keysReady; a pass is left running in slices where it is needed.
    void load();

    qint64 keyAt(int row) {
        if (row < 0 || row >= total)
            return 0;
        if (!keysReady) {
            const auto it = early.constFind(row);
            if (it != early.constEnd())
                return it.value();
            ensureKeys();
        }
        return keys.at(row);
    }

    // The row number of a key shown, or -1.
    int rowOf(qint64 rowid) {
        if (!keysReady) {
            for (auto it = early.constBegin(); it != early.constEnd(); ++it)
                if (it.value() == rowid)
                    return it.key();
            ensureKeys();
        }
        return keys.contains(rowid) ? int(keys.rank(rowid)) : -1;
    }

    // Whether the row with this rowid is one the data shows (its references
    // resolve and it meets the filter).
    bool shows(qint64 rowid) const {
        QVariantList bound;
        const QString where = whereClause({QStringLiteral("A.rowid = ?")}, &bound, {rowid});
        Use query = statement(QStringLiteral("SELECT A.rowid FROM %1%2").arg(from, where), bound);
        return query->step();
    }

    Record readRow(const sql::Statement& query, bool grid = false) const {
        const RecordLayout& of = grid ? gridLayout : layout;
        const int columnCount = of.size();
        QList<QVariant> values;
        values.reserve(columnCount);
        for (int i = 0; i < columnCount; ++i)
            values.append(query.value(i + 1));
        const qint64 rowid = query.int64(0);
        return Record(of, std::move(values), rowid);
    }

    void makeRoom() const {
        memoRow = -1;
        if (cache.size() + kPage > kCacheLimit)
            cache.clear();
        if (gridCache.size() + kPage > kCacheLimit)
            gridCache.clear();
    }

    void forget(qint64 rowid) const {
        memoRow = -1;
        cache.remove(rowid);
        gridCache.remove(rowid);
    }

    void forgetAll() const {
        memoRow = -1;
        cache.clear();
        gridCache.clear();
    }

    // The grid reads only its own columns: a screen costs a third of its records.
    void setGridColumns() {
        gridLayout = RecordLayout();
        QStringList names{QStringLiteral("A.rowid")};
        for (const QString& field : fieldKeys) {
            const auto it = selectIndex.constFind(field);
            if (it == selectIndex.constEnd() || gridLayout.indexOf(field) >= 0)
                continue;
            const QueryColumn& c = select[it.value()];
            gridLayout.add(c.column, c.width);
            names << c.sql();
        }
        gridSelectSql = names.join(QStringLiteral(", "));
        rangeSql[0].clear();
        rangeSql[1].clear();
        sparseSql[0].clear();
        sparseSql[1].clear();
        gridCache.clear();
        memoRow = -1;
    }

    // Reads a page of rows into the cache, by the keys of the set: from row
    // on, or up to it when the grid is moving up (the row after it is read).
    void fetch(int row, bool grid = false) {
        QHash<qint64, Record>& into = grid ? gridCache : cache;
        int first = row;
        if (row + 1 < total && into.contains(keys.at(row + 1)))
            first = row - kPage + 1;
        first = std::clamp(first, 0, std::max(0, total - kPage));
        const std::vector<qint64> page = keys.keysFrom(first, kPage);
        if (page.empty())
            return;
        const qint64 firstKey = page.front();
        const qint64 lastKey = page.back();
        // Rows stored together are read as one rowid range; a sparse page (a
        // selection of a few rows spread over the table) by its keys, so that
        // the engine does not read every row in between.
        QVariantList bound;
        QString where;
        const int n = int(page.size());
        QString text;
        if (lastKey - firstKey < 2 * qint64(n)) {
            QString& range = rangeSql[grid ? 1 : 0];
            if (range.isEmpty()) {
                QVariantList filterValues;
                where = whereClause({QStringLiteral("A.rowid >= ?"), QStringLiteral("A.rowid <= ?")},
                                    &filterValues, {});
                rangeBound = filterValues;
                range = QStringLiteral("SELECT %1%2 FROM %3%4 ORDER BY A.rowid")
                            .arg(distinct ? QStringLiteral("DISTINCT ") : QString(),
                                 grid ? gridSelectSql : selectSql, from, where);
            }
            text = range;
            bound.reserve(rangeBound.size() + 2);
            bound << firstKey << lastKey << rangeBound;
        } else {
            bound.reserve(n);
            for (qint64 key : page)
                bound.append(key);
            QString& sparse = sparseSql[grid ? 1 : 0][n];
            if (sparse.isEmpty()) {
                QString marks = QStringLiteral("?");
                for (int i = 1; i < n; ++i)
                    marks += QStringLiteral(", ?");
                // The keys are the selection already: the filter is not tested again,
                // which would lead the engine to its index instead of the keys.
                where = QStringLiteral(" WHERE A.rowid IN (%1)").arg(marks);
                sparse = QStringLiteral("SELECT %1%2 FROM %3%4 ORDER BY A.rowid")
                             .arg(distinct ? QStringLiteral("DISTINCT ") : QString(),
                                  grid ? gridSelectSql : selectSql, from, where);
            }
            text = sparse;
        }
        Use query = statement(text, bound);
        makeRoom();
        while (query->step())
            into.insert(query->int64(0), readRow(*query, grid));
        // Rows gone meanwhile read as empty records, not as a query per paint.
        for (qint64 key : page)
            if (!into.contains(key))
                into.insert(key, Record());
    }

    // Before the key pass is done (a table shown whole, with gaps in its keys):
    // the page of row read by key from the start, the end or a neighbour read
    // before. False when none of them is known yet.
    bool fetchEarly(int row) {
        const int first = row / kPage * kPage;
        const int last = std::min(first + kPage, total) - 1;
        const int n = last - first + 1;
        const QString t = sql::quoted(table);
        const QString head = QStringLiteral("SELECT %1 FROM %2 A").arg(selectSql, t);
        const auto read = [&](const QString& text, const QVariantList& bound, bool backwards) {
            Use query = statement(text, bound);
            makeRoom();
            int r = backwards ? last : first;
            while (query->step() && r >= first && r <= last) {
                const qint64 rowid = query->int64(0);
                early.insert(r, rowid);
                cache.insert(rowid, readRow(*query));
                r += backwards ? -1 : 1;
            }
        };
        const QString limit = QStringLiteral(" LIMIT %1").arg(n);
        if (first == 0)
            read(head + QStringLiteral(" ORDER BY A.rowid") + limit, {}, false);
        else if (early.contains(first - 1))
            read(head + QStringLiteral(" WHERE A.rowid > ? ORDER BY A.rowid") + limit,
                 {early.value(first - 1)}, false);
        else if (last == total - 1)
            read(head + QStringLiteral(" ORDER BY A.rowid DESC") + limit, {}, true);
        else if (early.contains(last + 1))
            read(head + QStringLiteral(" WHERE A.rowid < ? ORDER BY A.rowid DESC") + limit,
                 {early.value(last + 1)}, true);
        else
            return false;
        return true;
    }

    // The record at row; the grid (wait) takes an empty one where the key pass
    // has still to place the row, everything else waits for the pass.
    Record recordAt(int row, bool gridPaint = false) {
        if (row < 0 || row >= total)
            return {};
        if (!keysReady) {
            auto known = early.constFind(row);
            if (known == early.constEnd()) {
                if (!fetchEarly(row)) {
                    if (gridPaint) {
                        waited = true;
                        return {};
                    }
                    ensureKeys();
                    return recordAt(row);
                }
                known = early.constFind(row);
                if (known == early.constEnd())
                    return {};
            }
            const auto it = cache.constFind(known.value());
            if (it != cache.constEnd())
                return it.value();
            early.remove(row);
            return recordAt(row, gridPaint);
        }
        if (gridPaint && memoRow == row)
            return memo;
        const qint64 rowid = keys.at(row);
        auto it = cache.constFind(rowid);
        if (it != cache.constEnd())
            return it.value();
        if (gridPaint && gridLayout.size() > 0) {
            it = gridCache.constFind(rowid);
            if (it == gridCache.constEnd()) {
                fetch(row, true);
                it = gridCache.constFind(rowid);
            }
            memo = it == gridCache.constEnd() ? Record() : it.value();
            memoRow = row;
            return memo;
        }
        fetch(row);
        it = cache.constFind(rowid);
        return it == cache.constEnd() ? Record() : it.value();
    }

    void setCurrent(int row) {
        const int previous = current;
        current = total == 0 ? -1 : std::clamp(row, 0, total - 1);
        if (current != previous)
            Q_EMIT q->currentRowChanged(current);
    }

    // Reads the data again. keepRowid: the record to stay on when it is still
    // shown; otherwise the row number is kept as far as there are rows.
    void reload(qint64 keepRowid, int fallbackRow) {
        q->beginResetModel();
        try {
            load();
        } catch (...) {
            total = 0;
            current = -1;
            q->endResetModel();
            throw;
        }
        if (appended)
            keepRowid = appended;
        appended = 0;
        const int found = keepRowid ? rowOf(keepRowid) : -1;
        current = total == 0 ? -1 : std::clamp(found >= 0 ? found : fallbackRow, 0, total - 1);
        q->endResetModel();
        // After a reset the view has lost its current index: tell it again.
        Q_EMIT q->currentRowChanged(current);
    }

    void insertKey(qint64 rowid) {
        if (keys.contains(rowid))
            return;
        memoRow = -1;
        const int pos = int(keys.rank(rowid));
        q->beginInsertRows({}, pos, pos);
        keys.insert(rowid);
        ++total;
        q->endInsertRows();
        if (rowid == appended) {
            appended = 0;
            current = -2; // so that the signal goes out even when the row number is the same
            setCurrent(pos);
        } else if (current < 0) {
            setCurrent(pos);
        } else if (current >= pos) {
            ++current; // stays on its record
            Q_EMIT q->currentRowChanged(current);
        }
    }

    void removeKey(qint64 rowid) {
        if (!keys.contains(rowid))
            return;
        memoRow = -1;
        const int pos = int(keys.rank(rowid));
        const bool wasCurrent = pos == current;
        q->beginRemoveRows({}, pos, pos);
        keys.remove(rowid);
        --total;
        q->endRemoveRows();
        if (wasCurrent) { // the next row takes its place, or the last one
            current = total == 0 ? -1 : std::min(pos, total - 1);
            Q_EMIT q->currentRowChanged(current);
        } else if (current > pos) {
            --current; // stays on its record
            Q_EMIT q->currentRowChanged(current);
        }
    }

    void rowChanged(int row) {
        if (row >= 0 && !columns.isEmpty())
            Q_EMIT q->dataChanged(q->index(row, 0), q->index(row, int(columns.size()) - 1));
    }

    void follow(const QString& changedTable, Store::Change kind, qint64 rowid) {
        if (!opened || !involved.contains(changedTable))
            return;
        if (source != Source::Table || rowid == 0) {
            // A join, or several rows at once: read the data again.
            if (source == Source::Table && kind == Store::Change::Updated && filter.isEmpty()) {
                forgetAll();
                if (total > 0 && !columns.isEmpty())
                    Q_EMIT q->dataChanged(q->index(0, 0), q->index(total - 1, int(columns.size()) - 1));
                return;
            }
            reload(keyAt(current), current);
            return;
        }
        if (!keysReady) {
            // The pass may or may not have seen the row: it starts again, all at once.
            if (kind == Store::Change::Updated) {
                forget(rowid);
                for (auto it = early.constBegin(); it != early.constEnd(); ++it)
                    if (it.value() == rowid) {
                        rowChanged(it.key());
                        break;
                    }
                return;
            }
            const qint64 keep = current >= 0 ? keyAt(current) : 0;
            reload(keep, current);
            return;
        }
        switch (kind) {
        case Store::Change::Inserted:
            if (filter.isEmpty() || shows(rowid))
                insertKey(rowid);
            if (rowid == appended)
                appended = 0; // not shown: nothing to make current
            break;
        case Store::Change::Deleted:
            forget(rowid);
            removeKey(rowid);
            break;
        case Store::Change::Reread: // never with a row's own rowid; read as a change of it
        case Store::Change::Updated: {
            forget(rowid);
            const bool shown = keys.contains(rowid);
            if (!filter.isEmpty()) {
                const bool show = shows(rowid);
                if (shown && !show) {
                    removeKey(rowid);
                    return;
                }
                if (!shown && show) {
                    insertKey(rowid);
                    return;
                }
            }
            if (shown)
                rowChanged(int(keys.rank(rowid)));
            break;
        }
        }
    }

    qint64 currentRowid() {
        if (current < 0)
            throw Error(QStringLiteral("В таблице %1 нет текущей записи.").arg(table));
        return keyAt(current);
    }
};

} // namespace tarvena

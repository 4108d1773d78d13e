#include "data/browse_cursor.h"

#include "core/error.h"
#include "data/books.h"
#include "data/schema_names.h"
#include "data/sql_support.h"
#include "data/store.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QHash>

#include <algorithm>

namespace tarvena {

namespace {

// Rows are fetched in pages: the first one about a screen, so a window opens
// after reading only what it shows, the others of kPage rows (rows kFirstPage +
// k * kPage on). At most kCacheLimit rows are kept.
constexpr int kFirstPage = 20;
constexpr int kPage = 128;
constexpr int kCacheLimit = 4096;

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
QString join(const db::Column& joined, const QString& alias) {
    return QStringLiteral(" JOIN %1 %2 ON A.%3 = %2.%3")
        .arg(sql::quoted(joined.table), alias, sql::quoted(joined));
}

} // namespace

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
    bool opened = false;
    QVector<qint64> keys; // rowids of the rows shown, ascending
    int current = -1;
    JournalFilter filter;
    mutable QHash<qint64, Record> cache;
    // A row appended inside a transaction shows only after the commit: it
    // becomes current then.
    qint64 appended = 0;

    Impl(Store& s, Source src, const QString& t) : store(s), source(src), table(t.trimmed().toLower()) {}

    void addColumns(const QString& alias, const QString& tableName, const QStringList& names) {
        for (const QString& name : names) {
            const QueryColumn c{alias, tableName, name.toLower(), store.width(tableName, name)};
            if (selectIndex.contains(c.column))
                continue;
            selectIndex.insert(c.column, int(select.size()));
            select.append(c);
            layout.add(c.column, c.width);
        }
    }

    void build() {
        const QString a = sql::quoted(table) + QStringLiteral(" A");
        const auto expect = [&](const db::Table& base) {
            if (table != base.view())
                throw Error(
                    QStringLiteral("Запрос строится по таблице %1, а не %2.").arg(base.view(), table));
        };
        addColumns(QStringLiteral("A"), table, store.columns(table));
        involved << table;
        switch (source) {
        case Source::Table:
            from = a;
            break;
        case Source::NalogPoluch:
            expect(db::nalog::table);
            from = a + join(db::taxpayer::id_taxpayer, QStringLiteral("C"));
            addColumns(QStringLiteral("C"), db::taxpayer::table, {db::taxpayer::inn, db::taxpayer::name});
            involved << db::taxpayer::table;
            break;
        case Source::PoluchBank:
            expect(db::poluch::table);
            from = a + join(db::bank_poluch::id_bank, QStringLiteral("B"));
            addColumns(QStringLiteral("B"), db::bank_poluch::table,
                       {db::bank_poluch::name_bank, db::bank_poluch::inn_bank, db::bank_poluch::kpp_bank});
            involved << db::bank_poluch::table;
            break;
        case Source::RasschetBank:
            expect(db::rasschet::table);
            distinct = true;
            from = a + join(db::bank::id_bank, QStringLiteral("B")) +
                   join(db::taxpayer::id_taxpayer, QStringLiteral("C"));
            addColumns(QStringLiteral("B"), db::bank::table,
                       {db::bank::name_bank, db::bank::inn_bank, db::bank::kpp_bank});
            addColumns(QStringLiteral("C"), db::taxpayer::table, {db::taxpayer::inn, db::taxpayer::name});
            involved << db::bank::table << db::taxpayer::table;
            break;
        }
        QStringList names{QStringLiteral("A.rowid")};
        for (const QueryColumn& c : select)
            names << c.sql();
        selectSql = names.join(QStringLiteral(", "));
    }

    const QueryColumn& queryColumn(const QString& name) const {
        const auto it = selectIndex.constFind(name.trimmed().toLower());
        if (it == selectIndex.constEnd())
            throw Error(QStringLiteral("В данных таблицы %1 нет поля %2.").arg(table, name));
        return select[it.value()];
    }

    // The filter as a condition on the base table, its values bound; empty when there is none.
    QString filterSql(const JournalFilter& f, QVariantList* bound) const {
        return sql::selectionCondition(
            f,
            [this](const FilterComparison& c) {
                const QueryColumn& col = queryColumn(sql::selectionColumn(c.column));
                return sql::SelectionTerm{col.sql(),
                                          sql::toStorage(col.table, col.column, col.width, c.value)};
            },
            bound);
    }

    QString whereClause(QStringList conditions, QVariantList* bound, const QVariantList& leading) const {
        QVariantList all = leading;
        const QString f = filterSql(filter, &all);
        if (!f.isEmpty())
            conditions << QLatin1Char('(') + f + QLatin1Char(')');
        *bound = all;
        return conditions.isEmpty() ? QString()
                                    : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    }

    QString what() const { return QStringLiteral("чтение таблицы %1").arg(table); }

    // The reads of many rows go through the SQLite C API on the store's own
    // connection: Qt SQL's cost per row would be most of a large journal's opening.
    QVector<qint64> loadKeys() const {
        QVariantList bound;
        const QString where = whereClause({}, &bound, {});
        sql::Statement query(store.database(),
                             QStringLiteral("SELECT %1A.rowid FROM %2%3 ORDER BY A.rowid")
                                 .arg(distinct ? QStringLiteral("DISTINCT ") : QString(), from, where),
                             what());
        query.bind(bound);
        QVector<qint64> result;
        while (query.step())
            result.append(query.int64(0));
        return result;
    }

    // Whether the row with this rowid is one the data shows (its references
    // resolve and it meets the filter).
    bool shows(qint64 rowid) const {
        QVariantList bound;
        const QString where = whereClause({QStringLiteral("A.rowid = ?")}, &bound, {rowid});
        sql::Statement query(store.database(), QStringLiteral("SELECT A.rowid FROM %1%2").arg(from, where),
                             what());
        query.bind(bound);
        return query.step();
    }

    int indexOf(qint64 rowid) const {
        const auto it = std::lower_bound(keys.begin(), keys.end(), rowid);
        return it != keys.end() && *it == rowid ? int(it - keys.begin()) : -1;
    }

    qint64 rowidAt(int row) const { return row >= 0 && row < keys.size() ? keys[row] : 0; }

    // Reads the page of rows around row into the cache.
    void fetch(int row) const {
        const int first = row < kFirstPage ? 0 : kFirstPage + (row - kFirstPage) / kPage * kPage;
        const int last = std::min<int>(first + (first == 0 ? kFirstPage : kPage), int(keys.size())) - 1;
        // Rows stored together are read as one rowid range; a sparse page (a
        // selection of a few rows spread over the table) by its keys, so that
        // the engine does not read every row in between.
        QVariantList bound;
        QString where;
        const int n = last - first + 1;
        if (keys[last] - keys[first] < 2 * qint64(n)) {
            where = whereClause({QStringLiteral("A.rowid >= ?"), QStringLiteral("A.rowid <= ?")}, &bound,
                                {keys[first], keys[last]});
        } else {
            QVariantList pageKeys;
            pageKeys.reserve(n);
            for (int i = first; i <= last; ++i)
                pageKeys.append(keys[i]);
            QString marks = QStringLiteral("?");
            for (int i = 1; i < n; ++i)
                marks += QStringLiteral(", ?");
            // The keys are the selection already: the filter is not tested again,
            // which would lead the engine to its index instead of the keys.
            where = QStringLiteral(" WHERE A.rowid IN (%1)").arg(marks);
            bound = pageKeys;
        }
        sql::Statement query(
            store.database(),
            QStringLiteral("SELECT %1%2 FROM %3%4 ORDER BY A.rowid")
                .arg(distinct ? QStringLiteral("DISTINCT ") : QString(), selectSql, from, where),
            what());
        query.bind(bound);
        if (cache.size() + kPage > kCacheLimit)
            cache.clear();
        const int columnCount = int(select.size());
        while (query.step()) {
            QList<QVariant> values;
            values.reserve(columnCount);
            for (int i = 0; i < columnCount; ++i)
                values.append(query.value(i + 1));
            const qint64 rowid = query.int64(0);
            cache.insert(rowid, Record(layout, std::move(values), rowid));
        }
        // Rows gone meanwhile read as empty records, not as a query per paint.
        for (int i = first; i <= last; ++i)
            if (!cache.contains(keys[i]))
                cache.insert(keys[i], Record());
    }

    Record recordAt(int row) const {
        if (row < 0 || row >= keys.size())
            return {};
        const qint64 rowid = keys[row];
        auto it = cache.constFind(rowid);
        if (it == cache.constEnd()) {
            fetch(row);
            it = cache.constFind(rowid);
        }
        return it == cache.constEnd() ? Record() : it.value();
    }

    void setCurrent(int row) {
        const int previous = current;
        current = keys.isEmpty() ? -1 : std::clamp(row, 0, int(keys.size()) - 1);
        if (current != previous)
            Q_EMIT q->currentRowChanged(current);
    }

    // Loads the keys again. keepRowid: the record to stay on when it is still
    // shown; otherwise the row number is kept as far as there are rows.
    void reload(qint64 keepRowid, int fallbackRow) {
        QVector<qint64> fresh = loadKeys();
        q->beginResetModel();
        keys = std::move(fresh);
        cache.clear();
        if (appended && indexOf(appended) >= 0)
            keepRowid = appended;
        appended = 0;
        const int found = keepRowid ? indexOf(keepRowid) : -1;
        current = keys.isEmpty() ? -1 : std::clamp(found >= 0 ? found : fallbackRow, 0, int(keys.size()) - 1);
        q->endResetModel();
        // After a reset the view has lost its current index: tell it again.
        Q_EMIT q->currentRowChanged(current);
    }

    void insertKey(qint64 rowid) {
        const auto it = std::lower_bound(keys.begin(), keys.end(), rowid);
        if (it != keys.end() && *it == rowid)
            return;
        const int pos = int(it - keys.begin());
        q->beginInsertRows({}, pos, pos);
        keys.insert(pos, rowid);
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
        const int pos = indexOf(rowid);
        if (pos < 0)
            return;
        const bool wasCurrent = pos == current;
        q->beginRemoveRows({}, pos, pos);
        keys.remove(pos);
        q->endRemoveRows();
        if (wasCurrent) { // the next row takes its place, or the last one
            current = keys.isEmpty() ? -1 : std::min(pos, int(keys.size()) - 1);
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
            // A join, or several rows at once: run the key query again.
            if (source == Source::Table && kind == Store::Change::Updated && filter.isEmpty()) {
                cache.clear();
                if (!keys.isEmpty() && !columns.isEmpty())
                    Q_EMIT q->dataChanged(q->index(0, 0),
                                          q->index(int(keys.size()) - 1, int(columns.size()) - 1));
                return;
            }
            reload(rowidAt(current), current);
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
            cache.remove(rowid);
            removeKey(rowid);
            break;
        case Store::Change::Updated: {
            cache.remove(rowid);
            const int row = indexOf(rowid);
            if (!filter.isEmpty()) {
                const bool show = shows(rowid);
                if (row >= 0 && !show) {
                    removeKey(rowid);
                    return;
                }
                if (row < 0 && show) {
                    insertKey(rowid);
                    return;
                }
            }
            rowChanged(row);
            break;
        }
        }
    }

    qint64 currentRowid() const {
        if (current < 0)
            throw Error(QStringLiteral("В таблице %1 нет текущей записи.").arg(table));
        return keys[current];
    }
};

BrowseCursor::BrowseCursor(Store& store, Source source, const QString& table, QObject* parent)
    : QAbstractTableModel(parent), d(std::make_unique<Impl>(store, source, table)) {
    d->q = this;
    d->build();
    connect(&store, &Store::changed, this, [this](const QString& t, Store::Change kind, qint64 rowid) {
        // No exception may leave a slot: a cursor that cannot follow shows nothing
        // until it is opened again.
        try {
            d->follow(t, kind, rowid);
        } catch (const Error&) {
            close();
        }
    });
}

BrowseCursor::~BrowseCursor() = default;

BrowseCursor::Source BrowseCursor::source() const {
    return d->source;
}

QString BrowseCursor::table() const {
    return d->table;
}

void BrowseCursor::setColumns(const QList<Column>& columns) {
    beginResetModel();
    d->columns = columns;
    d->fieldKeys.clear();
    for (const Column& c : columns)
        d->fieldKeys << c.field.toLower();
    endResetModel();
}

const QList<BrowseCursor::Column>& BrowseCursor::gridColumns() const {
    return d->columns;
}

void BrowseCursor::open() {
    if (d->opened)
        return;
    QVector<qint64> keys = d->loadKeys();
    beginResetModel();
    d->keys = std::move(keys);
    d->cache.clear();
    d->opened = true;
    d->current = d->keys.isEmpty() ? -1 : 0;
    endResetModel();
    Q_EMIT currentRowChanged(d->current);
}

void BrowseCursor::close() {
    if (!d->opened)
        return;
    beginResetModel();
    d->keys.clear();
    d->cache.clear();
    d->opened = false;
    d->current = -1;
    endResetModel();
    Q_EMIT currentRowChanged(-1);
}

bool BrowseCursor::isOpen() const {
    return d->opened;
}

void BrowseCursor::requery() {
    if (!d->opened) {
        open();
        return;
    }
    d->reload(d->rowidAt(d->current), d->current);
}

int BrowseCursor::count() const {
    return int(d->keys.size());
}

int BrowseCursor::currentRow() const {
    return d->current;
}

void BrowseCursor::setCurrentRow(int row) {
    d->setCurrent(row);
}

std::optional<Record> BrowseCursor::current() const {
    if (d->current < 0)
        return std::nullopt;
    return d->recordAt(d->current);
}

Record BrowseCursor::recordAt(int row) const {
    return d->recordAt(row);
}

bool BrowseCursor::locate(const QString& column, const QVariant& value) {
    if (!d->opened)
        return false;
    const QueryColumn& col = d->queryColumn(column);
    const QVariant key = sql::toStorage(col.table, col.column, col.width, value);
    QVariantList bound;
    const QString where = d->whereClause(
        {key.isNull() ? col.sql() + QStringLiteral(" IS NULL") : col.sql() + QStringLiteral(" = ?")}, &bound,
        key.isNull() ? QVariantList() : QVariantList{key});
    sql::Statement query(d->store.database(),
                         QStringLiteral("SELECT min(A.rowid) FROM %1%2").arg(d->from, where), d->what());
    query.bind(bound);
    if (!query.step())
        return false;
    const QVariant found = query.value(0);
    return !found.isNull() && locateRowid(found.toLongLong());
}

bool BrowseCursor::locateRowid(qint64 rowid) {
    const int row = d->indexOf(rowid);
    if (row < 0)
        return false;
    d->setCurrent(row);
    return true;
}

void BrowseCursor::editCurrent(const Values& values) {
    d->store.update(d->table, d->currentRowid(), values);
}

void BrowseCursor::deleteCurrent() {
    d->store.remove(d->table, d->currentRowid());
}

qint64 BrowseCursor::append(const Values& values) {
    const qint64 rowid = d->store.insert(d->table, values);
    if (d->opened && !locateRowid(rowid))
        d->appended = rowid;
    return rowid;
}

void BrowseCursor::setFilter(const JournalFilter& filter) {
    QVariantList unused;
    d->filterSql(filter, &unused); // throws for a column the data lacks, before anything changes
    d->filter = filter;
    if (d->opened)
        d->reload(0, 0);
}

void BrowseCursor::clearFilter() {
    if (d->filter.isEmpty())
        return;
    d->filter = JournalFilter();
    if (d->opened)
        d->reload(0, 0);
}

const JournalFilter& BrowseCursor::filter() const {
    return d->filter;
}

bool BrowseCursor::filtered() const {
    return !d->filter.isEmpty();
}

int BrowseCursor::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(d->keys.size());
}

int BrowseCursor::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(d->columns.size());
}

namespace {

bool isAmountColumn(const BrowseCursor::Column& column) {
    return sql::kindOf(column.field, 0) == sql::Kind::Amount;
}

// The Russian bookkeeping form, as a bookkeeper reads amounts in every
// statement: the roubles in groups of three parted by a no-break space (the
// amount never breaks), a comma before the two kopeck digits: "1 234 567,89".
QString amountDisplayText(qint64 kopecks) {
    const bool negative = kopecks < 0;
    quint64 rest = negative ? quint64(-(kopecks + 1)) + 1 : quint64(kopecks);
    QChar text[32]; // 19 digits, 6 group blanks, the comma and the sign at most
    int at = 32;
    const int cents = int(rest % 100);
    rest /= 100;
    text[--at] = QLatin1Char(char('0' + cents % 10));
    text[--at] = QLatin1Char(char('0' + cents / 10));
    text[--at] = QLatin1Char(',');
    int digits = 0;
    do {
        if (digits > 0 && digits % 3 == 0)
            text[--at] = QChar(0x00A0);
        text[--at] = QLatin1Char(char('0' + rest % 10));
        rest /= 10;
        ++digits;
    } while (rest > 0);
    if (negative)
        text[--at] = QLatin1Char('-');
    return QString(text + at, 32 - at);
}

} // namespace

QVariant BrowseCursor::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= d->keys.size() || index.column() >= d->columns.size())
        return {};
    const Column& column = d->columns[index.column()];
    switch (role) {
    case Qt::DisplayRole: {
        try {
            const Record record = d->recordAt(index.row());
            const QString& field = d->fieldKeys[index.column()];
            if (!record.has(field))
                return QString();
            // The grid shows amounts as a bookkeeper reads them: grouped, two decimals.
            if (isAmountColumn(column))
                return amountDisplayText(record.kopecks(field));
            return record.trimmed(field);
        } catch (const Error&) {
            return QString(); // painting never throws; the next command reports the fault
        }
    }
    case Qt::TextAlignmentRole:
        if (isAmountColumn(column))
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case Qt::ForegroundRole:
        if (column.mark)
            return QBrush(QColor(0, 128, 0));
        return {};
    case Qt::FontRole:
        if (column.mark) {
            QFont font;
            font.setPointSize(18);
            return font;
        }
        return {};
    case Qt::UserRole:
        return d->keys[index.row()];
    default:
        return {};
    }
}

QVariant BrowseCursor::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= d->columns.size())
        return {};
    if (role == Qt::DisplayRole)
        return d->columns[section].title;
    if (role == Qt::UserRole + 1)
        return d->columns[section].width;
    return {};
}

// --- BrowseCursors ---

struct BrowseCursors::Impl {
    QHash<QString, BrowseCursor*> byToken;
    std::vector<std::unique_ptr<BrowseCursor>> cursors;
};

BrowseCursors::BrowseCursors(Store& store) : d(std::make_unique<Impl>()) {
    for (const Book& book : books()) {
        auto cursor = std::make_unique<BrowseCursor>(store, book.source, book.table);
        d->byToken.insert(book.token, cursor.get());
        d->cursors.push_back(std::move(cursor));
    }
}

BrowseCursors::~BrowseCursors() = default;

BrowseCursor* BrowseCursors::byToken(const QString& token) const {
    return d->byToken.value(token.trimmed(), nullptr);
}

BrowseCursor& BrowseCursors::journal() const {
    return *d->byToken.value(book(BookId::Journal).token);
}

const QStringList& BrowseCursors::tokens() {
    static const QStringList list = [] {
        QStringList tokens;
        for (const Book& book : books())
            tokens << book.token;
        return tokens;
    }();
    return list;
}

} // namespace tarvena

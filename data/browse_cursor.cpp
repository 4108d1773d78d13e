#include "data/browse_cursor_impl.h"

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

BrowseCursor::BrowseCursor(Store& store, Source source, const QString& table, QObject* parent)
    : QAbstractTableModel(parent), d(std::make_unique<Impl>(store, source, table)) {
    d->q = this;
    d->build();
    d->passTimer.setSingleShot(true);
    d->passTimer.setInterval(0);
    connect(&d->passTimer, &QTimer::timeout, this, [this] { d->passSlice(); });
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

BrowseCursor::~BrowseCursor() {
    d->stopPass();
}

BrowseCursor::Source BrowseCursor::source() const {
    return d->source;
}

QString BrowseCursor::table() const {
    return d->table;
}

void BrowseCursor::setColumns(const QList<Column>& columns) {
    // The same columns under other headings: the rows and the grid's
    // columns (their widths and order) stay, only the headings are told.
    const auto sameBut = [](const Column& a, const Column& b) {
        return a.field.compare(b.field, Qt::CaseInsensitive) == 0 && a.width == b.width && a.mark == b.mark;
    };
    if (!columns.isEmpty() && columns.size() == d->columns.size() &&
        std::equal(columns.cbegin(), columns.cend(), d->columns.cbegin(), sameBut)) {
        int first = -1;
        int last = -1;
        for (int i = 0; i < columns.size(); ++i)
            if (columns[i].title != d->columns[i].title) {
                d->columns[i].title = columns[i].title;
                first = first < 0 ? i : first;
                last = i;
            }
        if (first >= 0)
            Q_EMIT headerDataChanged(Qt::Horizontal, first, last);
        return;
    }
    beginResetModel();
    d->columns = columns;
    d->fieldKeys.clear();
    d->amounts.clear();
    for (const Column& c : columns) {
        d->fieldKeys << c.field.toLower();
        d->amounts << (sql::kindOf(c.field, 0) == sql::Kind::Amount);
    }
    d->setGridColumns();
    endResetModel();
}

const QList<BrowseCursor::Column>& BrowseCursor::gridColumns() const {
    return d->columns;
}

void BrowseCursor::open() {
    if (d->opened)
        return;
    beginResetModel();
    try {
        d->load();
    } catch (...) {
        d->total = 0;
        endResetModel();
        throw;
    }
    d->opened = true;
    d->current = d->total == 0 ? -1 : 0;
    endResetModel();
    Q_EMIT currentRowChanged(d->current);
}

void BrowseCursor::close() {
    if (!d->opened)
        return;
    beginResetModel();
    d->stopPass();
    d->keys.clear();
    d->keysReady = false;
    d->early.clear();
    d->total = 0;
    d->forgetAll();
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
    d->reload(d->keyAt(d->current), d->current);
}

int BrowseCursor::count() const {
    return d->total;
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
    QVariant found;
    {
        Impl::Use query =
            d->statement(QStringLiteral("SELECT min(A.rowid) FROM %1%2").arg(d->from, where), bound);
        if (!query->step())
            return false;
        found = query->value(0);
    }
    return !found.isNull() && locateRowid(found.toLongLong());
}

bool BrowseCursor::locateRowid(qint64 rowid) {
    if (!d->opened)
        return false;
    const int row = d->rowOf(rowid);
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
    // Throws for a column the data lacks, before anything changes; kept for every query after.
    QVariantList bound;
    QString text = d->filterSql(filter, &bound);
    d->filter = filter;
    d->filterText = std::move(text);
    d->filterBound = std::move(bound);
    if (d->opened)
        d->reload(0, 0);
}

void BrowseCursor::clearFilter() {
    if (d->filter.isEmpty())
        return;
    d->filter = JournalFilter();
    d->filterText.clear();
    d->filterBound.clear();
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
    return parent.isValid() ? 0 : d->total;
}

int BrowseCursor::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(d->columns.size());
}

namespace {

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
    if (!index.isValid() || index.row() >= d->total || index.column() >= d->columns.size())
        return {};
    switch (role) {
    case Qt::DisplayRole: {
        try {
            const Record record = d->recordAt(index.row(), true);
            const QString& field = d->fieldKeys[index.column()];
            const int at = record.indexOf(field); // once: the grid asks for every cell on each paint
            if (at < 0)
                return QString();
            // The grid shows amounts as a bookkeeper reads them: grouped, two decimals.
            if (d->amounts[index.column()])
                return amountDisplayText(record.kopecksAt(at));
            return record.trimmedAt(at);
        } catch (const Error&) {
            return QString(); // painting never throws; the next command reports the fault
        }
    }
    case Qt::TextAlignmentRole:
        if (d->amounts[index.column()])
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case Qt::UserRole:
        try {
            return d->keyAt(index.row());
        } catch (const Error&) {
            return {};
        }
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

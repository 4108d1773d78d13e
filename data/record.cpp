#include "data/record.h"

#include "core/error.h"
#include "core/formats.h"
#include "data/sql_support.h"

namespace tarvena {

// --- RecordLayout ---

struct RecordLayout::Data : QSharedData {
    struct Column {
        QString name; // lower case
        int width = 0;
        sql::Kind kind = sql::Kind::Other;
    };
    QList<Column> columns;
    QHash<QString, int> index; // lower-case name -> position
};

RecordLayout::RecordLayout() = default; // no columns, nothing allocated
RecordLayout::RecordLayout(const RecordLayout&) = default;
RecordLayout& RecordLayout::operator=(const RecordLayout&) = default;
RecordLayout::~RecordLayout() = default;

int RecordLayout::add(const QString& column, int width) {
    const QString name = column.toLower();
    const sql::Kind kind = sql::kindOf(name, width);
    if (!d)
        d = new Data;
    const int at = indexOf(name);
    if (at >= 0) {
        const Data::Column& c = std::as_const(d)->columns[at];
        if (c.width != width || c.kind != kind) {
            d->columns[at].width = width;
            d->columns[at].kind = kind;
        }
        return at;
    }
    const int position = int(d->columns.size());
    d->columns.append({name, width, kind});
    d->index.insert(name, position);
    return position;
}

int RecordLayout::size() const {
    return d ? int(d->columns.size()) : 0;
}

int RecordLayout::indexOf(const QString& column) const {
    if (!d)
        return -1;
    // Names usually come in lower case already: look them up without a copy first.
    auto it = d->index.constFind(column);
    if (it == d->index.constEnd()) {
        const QString lower = column.toLower();
        if (lower == column)
            return -1;
        it = d->index.constFind(lower);
        if (it == d->index.constEnd())
            return -1;
    }
    return it.value();
}

// --- Record ---

namespace {

// "yyyy-MM-dd" as "dd.MM.yyyy"; a stored text of another shape goes through the
// date conversions (and reads as empty text when it is no date).
QString isoToDateText(const QString& iso) {
    const auto digits = [&](qsizetype from, qsizetype n) {
        for (qsizetype i = from; i < from + n; ++i)
            if (!iso[i].isDigit() || iso[i].unicode() > '9')
                return false;
        return true;
    };
    if (iso.size() == 10 && iso[4] == QLatin1Char('-') && iso[7] == QLatin1Char('-') && digits(0, 4) &&
        digits(5, 2) && digits(8, 2)) {
        const int year = QStringView(iso).first(4).toInt();
        const int month = QStringView(iso).sliced(5, 2).toInt();
        const int day = QStringView(iso).sliced(8, 2).toInt();
        if (QDate(year, month, day).isValid()) {
            QString text(10, Qt::Uninitialized);
            QChar* out = text.data();
            const QChar* in = iso.constData();
            const int order[10] = {8, 9, -1, 5, 6, -1, 0, 1, 2, 3};
            for (int i = 0; i < 10; ++i)
                out[i] = order[i] < 0 ? QLatin1Char('.') : in[order[i]];
            return text;
        }
    }
    return dateText(dateFromIso(iso));
}

} // namespace

Record::Record(const RecordLayout& layout, QList<QVariant> values, qint64 rowid)
    : layout_(layout), values_(std::move(values)), rowid_(rowid) {
    values_.resize(layout_.size());
}

int Record::position(const QString& column) const {
    // A valid record asked for a column it lacks is a fault of the caller: say so
    // rather than read an empty value. An empty record reads as empty values.
    if (values_.isEmpty())
        return -1;
    const int at = layout_.indexOf(column);
    if (at < 0)
        throw Error(QStringLiteral("В записи нет поля %1.").arg(column));
    return at;
}

bool Record::has(const QString& column) const {
    return indexOf(column) >= 0;
}

int Record::indexOf(const QString& column) const {
    return values_.isEmpty() ? -1 : layout_.indexOf(column);
}

QVariant Record::value(const QString& column) const {
    const int at = position(column);
    return at >= 0 ? values_[at] : QVariant();
}

QString Record::text(const QString& column) const {
    return textAt(position(column));
}

QString Record::textAt(int at) const {
    if (at < 0 || values_[at].isNull())
        return {};
    const QVariant& value = values_[at];
    const RecordLayout::Data::Column& c = layout_.d->columns[at];
    switch (c.kind) {
    case sql::Kind::Date:
        return isoToDateText(value.toString());
    case sql::Kind::Amount:
        return kopecksToText(value.toLongLong());
    case sql::Kind::Text:
        return value.toString().leftJustified(c.width, QLatin1Char(' '));
    case sql::Kind::Other:
        break;
    }
    return value.toString();
}

QString Record::trimmed(const QString& column) const {
    return trimmedAt(position(column));
}

QString Record::trimmedAt(int at) const {
    if (at < 0 || values_[at].isNull())
        return {};
    // Text is stored trimmed: no need to pad it first (the grid asks for this on every paint).
    if (layout_.d->columns[at].kind == sql::Kind::Text)
        return values_[at].toString().trimmed();
    return textAt(at).trimmed();
}

int Record::integer(const QString& column) const {
    const int at = position(column);
    return at >= 0 ? values_[at].toInt() : 0;
}

qint64 Record::kopecks(const QString& column) const {
    return kopecksAt(position(column));
}

qint64 Record::kopecksAt(int at) const {
    return at >= 0 ? values_[at].toLongLong() : 0;
}

QDate Record::date(const QString& column) const {
    const int at = position(column);
    return at >= 0 && !values_[at].isNull() ? dateFromIso(values_[at].toString()) : QDate();
}

void Record::set(const QString& column, const QVariant& value, int width) {
    const int at = layout_.add(column, width);
    if (at >= values_.size())
        values_.resize(at + 1);
    values_[at] = value;
}

} // namespace tarvena

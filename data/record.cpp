#include "data/record.h"

#include "core/error.h"
#include "core/formats.h"
#include "data/sql_support.h"

namespace tarvena {

namespace {

// A valid record asked for a column it lacks is a fault of the caller: say so
// rather than read an empty value. An empty record reads as empty values.
template <typename Fields>
const typename Fields::mapped_type* field(const Fields& values, const QString& column) {
    if (values.isEmpty())
        return nullptr;
    const auto it = values.constFind(column.toLower());
    if (it == values.constEnd())
        throw Error(QStringLiteral("В записи нет поля %1.").arg(column));
    return &it.value();
}

} // namespace

bool Record::has(const QString& column) const {
    return values_.contains(column.toLower());
}

QVariant Record::value(const QString& column) const {
    const Field* f = field(values_, column);
    return f ? f->value : QVariant();
}

QString Record::text(const QString& column) const {
    const Field* f = field(values_, column);
    if (!f || f->value.isNull())
        return {};
    switch (sql::kindOf(column, f->width)) {
    case sql::Kind::Date:
        return dateText(dateFromIso(f->value.toString()));
    case sql::Kind::Amount:
        return kopecksToText(f->value.toLongLong());
    case sql::Kind::Text:
        return f->value.toString().leftJustified(f->width, QLatin1Char(' '));
    case sql::Kind::Other:
        break;
    }
    return f->value.toString();
}

int Record::integer(const QString& column) const {
    const Field* f = field(values_, column);
    return f ? f->value.toInt() : 0;
}

qint64 Record::kopecks(const QString& column) const {
    const Field* f = field(values_, column);
    return f ? f->value.toLongLong() : 0;
}

QDate Record::date(const QString& column) const {
    const Field* f = field(values_, column);
    return f && !f->value.isNull() ? dateFromIso(f->value.toString()) : QDate();
}

void Record::set(const QString& column, const QVariant& value, int width) {
    values_.insert(column.toLower(), Field{value, width});
}

} // namespace tarvena

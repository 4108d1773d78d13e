#include "core/journal_filter.h"

#include "core/formats.h"

namespace tarvena {

using Column = FilterComparison::Column;
using Op = FilterComparison::Op;

FilterClause FilterClause::numberRange(int from, int to) {
    return {{{Column::IdJournal, Op::GreaterOrEqual, from}, {Column::IdJournal, Op::LessOrEqual, to}},
            QStringLiteral("id_journal >= %1 AND id_journal <= %2").arg(from).arg(to),
            false};
}

FilterClause FilterClause::dateRange(const QDate& from, const QDate& to) {
    return {{{Column::DataPlat, Op::GreaterOrEqual, from}, {Column::DataPlat, Op::LessOrEqual, to}},
            QStringLiteral("Data_plat >= %1 AND Data_plat <= %2").arg(dateText(from), dateText(to)),
            false};
}

FilterClause FilterClause::debitRange(const QDate& from, const QDate& to) {
    return {{{Column::DataSpis, Op::GreaterOrEqual, from}, {Column::DataSpis, Op::LessOrEqual, to}},
            QStringLiteral("Data_spis >= %1 AND Data_spis <= %2").arg(dateText(from), dateText(to)),
            false};
}

FilterClause FilterClause::amount(Op op, qint64 kopecks, const QString& opText, const QString& amountText) {
    return {{{Column::SummaPlat, op, QVariant::fromValue<qint64>(kopecks)}},
            QStringLiteral("Summa_plat ") + opText + amountText,
            false};
}

FilterClause FilterClause::taxpayer(int id) {
    return {{{Column::IdTaxpayer, Op::Equal, id}}, QStringLiteral(" id_Taxpayer =%1").arg(id), false};
}

FilterClause FilterClause::rasschet(int id) {
    return {{{Column::IdRasschet, Op::Equal, id}}, QStringLiteral(" Id_Rasschet= %1").arg(id), false};
}

FilterClause FilterClause::noRasschet() {
    return {{{Column::IdRasschet, Op::Equal, 0}}, QStringLiteral("Id_rasschet =0"), true};
}

FilterClause FilterClause::poluch(int id, const QString& idText) {
    return {{{Column::IdPoluch, Op::Equal, id}}, QStringLiteral(" id_poluch =") + idText, false};
}

QString JournalFilter::text() const {
    QString result;
    for (qsizetype i = 0; i < clauses_.size(); ++i) {
        const FilterClause& clause = clauses_[i];
        if (clause.bracketBefore)
            result = QLatin1Char('(') + result + QLatin1Char(')');
        if (i > 0)
            result += QStringLiteral(" AND ");
        result += clause.text;
    }
    return result;
}

QString filterOpText(Op op) {
    switch (op) {
    case Op::Equal:
        return QStringLiteral("=");
    case Op::Less:
        return QStringLiteral("<");
    case Op::Greater:
        return QStringLiteral(">");
    case Op::LessOrEqual:
        return QStringLiteral("<=");
    case Op::GreaterOrEqual:
        return QStringLiteral(">=");
    }
    return {};
}

bool filterOpFromText(const QString& text, Op* op) {
    const QString t = text.trimmed();
    if (t == QLatin1String("="))
        *op = Op::Equal;
    else if (t == QLatin1String("<"))
        *op = Op::Less;
    else if (t == QLatin1String(">"))
        *op = Op::Greater;
    else
        return false;
    return true;
}

} // namespace tarvena

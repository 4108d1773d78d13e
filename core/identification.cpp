#include "core/identification.h"

#include <array>

namespace tarvena {

namespace {

QString blanks(int count) {
    return QString(count, QLatin1Char(' '));
}

// "|" between two runs of blanks, as the identification line separates its values.
QString bar(int before, int after) {
    return blanks(before) + QLatin1Char('|') + blanks(after);
}

// The line from its eight values and the six separators between them.
QString line(const IdentificationValues& v, const std::array<QString, 6>& separators) {
    return blanks(8) + v.kbk + separators[0] + v.okato + separators[1] + v.osnPlat + separators[2] +
           v.nalPeriod + separators[3] + v.nDocument + separators[4] + v.dataDocument + separators[5] +
           v.vidPlat + blanks(2);
}

} // namespace

QString paymentTypeGroup(const QString& vidPlat) {
    const QString code = vidPlat.trimmed();
    for (const char* type : {"НС", "АВ", "ПЛ", "ВЗ", "ГП"})
        if (code == QString::fromUtf8(type))
            return QStringLiteral("1");
    for (const char* type : {"ПЕ", "ПЦ"})
        if (code == QString::fromUtf8(type))
            return QStringLiteral("2");
    for (const char* type : {"СА", "АШ", "ИШ"})
        if (code == QString::fromUtf8(type))
            return QStringLiteral("3");
    return {};
}

QString kbkForPaymentType(const QString& kbk, const QString& vidPlat) {
    const QString group = paymentTypeGroup(vidPlat);
    if (group.isEmpty() || kbk.size() < 14)
        return kbk;
    QString result = kbk;
    result[13] = group.at(0);
    return result;
}

QString identificationLine(const IdentificationValues& v) {
    return line(v, {bar(8, 8), bar(8, 7), bar(8, 8), bar(8, 8), bar(8, 8), bar(7, 7)});
}

QString identificationLineForAdd(const IdentificationValues& v) {
    return line(v, {bar(8, 8), bar(8, 8), bar(8, 8), bar(8, 8), bar(8, 8), bar(7, 7)});
}

QString identificationLineForEdit(const IdentificationValues& v) {
    return line(v, {bar(8, 8), bar(8, 7), bar(8, 8), bar(8, 8), bar(8, 8), bar(8, 8)});
}

QString statusCode(const QString& statusText) {
    return statusText.left(2);
}

QString statusAddition(const QString& statusText) {
    const qsizetype open = statusText.indexOf(QLatin1Char('('));
    const qsizetype close = statusText.indexOf(QLatin1Char(')'));
    // A ")" standing before the first "(" closes no bracketed part either.
    if (open < 0 || close < open)
        return blanks(20);
    return statusText.mid(open, close - open + 1);
}

} // namespace tarvena

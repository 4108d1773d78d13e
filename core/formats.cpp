#include "core/formats.h"

namespace tarvena {

QString dateText(const QDate& date) {
    return date.isValid() ? date.toString(QString::fromLatin1(kDateFormat)) : QString();
}

QDate dateFromText(const QString& text) {
    return QDate::fromString(text.trimmed(), QString::fromLatin1(kDateFormat));
}

QString dateToIso(const QDate& date) {
    return date.isValid() ? date.toString(Qt::ISODate) : QString();
}

QDate dateFromIso(const QString& iso) {
    return QDate::fromString(iso.trimmed(), Qt::ISODate);
}

QString kopecksToText(qint64 kopecks) {
    const bool negative = kopecks < 0;
    const quint64 abs = negative ? quint64(-(kopecks + 1)) + 1 : quint64(kopecks);
    QString text = QString::number(abs / 100);
    const int cents = int(abs % 100);
    if (cents != 0) {
        text += QLatin1Char('.');
        text += QLatin1Char(char('0' + cents / 10));
        if (cents % 10 != 0)
            text += QLatin1Char(char('0' + cents % 10));
    }
    return negative ? QLatin1Char('-') + text : text;
}

std::optional<qint64> kopecksFromText(const QString& text) {
    QString s = text;
    s.remove(QLatin1Char(' '));
    if (s.isEmpty())
        return std::nullopt;
    bool negative = false;
    if (s.startsWith(QLatin1Char('-'))) {
        negative = true;
        s.remove(0, 1);
    }
    const qsizetype dot = s.indexOf(QLatin1Char('.'));
    const QString whole = dot < 0 ? s : s.left(dot);
    const QString frac = dot < 0 ? QString() : s.mid(dot + 1);
    if ((whole.isEmpty() && frac.isEmpty()) || frac.size() > 2 || whole.size() > 15)
        return std::nullopt;
    for (QChar c : whole + frac)
        if (!c.isDigit() || c.unicode() > '9')
            return std::nullopt;
    qint64 value = whole.isEmpty() ? 0 : whole.toLongLong();
    qint64 cents = frac.isEmpty() ? 0 : frac.leftJustified(2, QLatin1Char('0')).toLongLong();
    const qint64 result = value * 100 + cents;
    return negative ? -result : result;
}

std::optional<QString> priorityDigit(const QString& code) {
    QString digits = code.trimmed();
    while (digits.size() > 1 && digits.front() == u'0')
        digits.remove(0, 1);
    if (digits.size() != 1 || digits.front() < u'1' || digits.front() > u'5')
        return std::nullopt;
    return digits;
}

} // namespace tarvena

#pragma once

#include <QDate>
#include <QString>

#include <optional>

namespace tarvena {

// The program-wide formats: dates as "dd.MM.yyyy", "." as the decimal separator.
inline constexpr const char* kDateFormat = "dd.MM.yyyy";

// Date to its display text "dd.MM.yyyy"; an invalid date gives empty text.
QString dateText(const QDate& date);
// Display text "dd.MM.yyyy" to a date; anything else gives an invalid date.
QDate dateFromText(const QString& text);

// Storage form of dates: ISO "yyyy-MM-dd", empty = NULL.
QString dateToIso(const QDate& date);
QDate dateFromIso(const QString& iso);

// Amounts are kept as whole kopecks. Their text form is the shortest general
// form with "." (1500, 1234.5, 0.05, 999999999999.99), as the amount
// conversions expect.
QString kopecksToText(qint64 kopecks);
// Parses "1234", "1234.5", "1234.50", " 1234.50 " (blanks around and inside are
// ignored); at most two decimals; nullopt for anything else.
std::optional<qint64> kopecksFromText(const QString& text);

// The payment priority of field 21 as the form and the exchange file take it:
// one digit from 1 to 5. The priority book's code is read without blanks
// around it and without leading zeros ("05" gives "5"); nullopt when what is
// left is anything else ("6", "15", "5А", "0", an empty code).
std::optional<QString> priorityDigit(const QString& code);

} // namespace tarvena

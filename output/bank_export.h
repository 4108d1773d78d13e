#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTime>

#include <functional>

namespace tarvena {

class Record;
class Store;
struct CommandContext;

// One line "key=value" of the exchange file, in the order written.
using ExchangeFields = QList<QPair<QString, QString>>;

// The name the save dialog proposes for the exchange file.
inline constexpr char kBankExchangeFileName[] = "kl_to_1c.txt";

// The city of a bank for the exchange file's "Банк2" keys, as "г. <city>":
// the words after "г." (or "г", "город") up to the next comma, semicolon,
// slash or bracket, taken from the bank's address when that names a city,
// else from its full name and location (the name printed on the order).
// "по г. ..." ("УФК по г. Москве") names an office, not a city, and is passed
// over. Empty when neither names one.
QString bankCity(const QString& address, const QString& fullName);

// The payment kind of the exchange file from the name in the book of kinds of
// payment: one of the format's four words (Почтой, Телеграфом, Электронно,
// Срочно) when the name is one of them in any letters (or begins as one);
// empty otherwise, which the bank reads as its usual way of paying.
QString exchangePaymentKind(const QString& bookName);

// The fields of one order's section, from the values of its printed form
// (with the same "0" substitutions): each value trimmed, a line break inside
// it made a blank, the amount with "." and two decimals.
ExchangeFields bankExchangeFields(const Record& order, const Store& store);

// The exchange file of the orders (format 1.03): the header, one section per
// order and the end line, in Windows-1251 with CR LF line ends. When a value
// holds a character that Windows-1251 lacks, content is empty and refusals
// holds one line per such order, naming it, the field and the character.
struct BankExchange {
    QByteArray content;
    QStringList refusals;
};
BankExchange buildBankExchange(const QList<Record>& orders, const Store& store, QDate created,
                               QTime createdAt);

// acExportExecute: writes the orders of the journal browse cursor (all, or
// those of the active selection) to the file chosen in the save dialog. The
// file is written whole or not at all; the journal is not changed. The
// creation date comes from ctx.clock, the time from timeOfDay.
void exportToBank(CommandContext& ctx, const std::function<QTime()>& timeOfDay = &QTime::currentTime);

} // namespace tarvena

#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTime>

#include <functional>
#include <memory>

class QIODevice;
class QTemporaryFile;

namespace tarvena {

class Record;
class Store;
struct CommandContext;

// One line "key=value" of the exchange file, in the order written.
using ExchangeFields = QList<QPair<QString, QString>>;

// The name the save dialog proposes for the exchange file.
inline constexpr char kBankExchangeFileName[] = "kl_to_1c.txt";

// The place of a bank for the exchange file's "Банк2" keys: the settlement
// with its kind, as "г. Москва", "г.о. Подольск", "пгт Новый", "с. Ивановское",
// "п. Развилка". Named with its kind ("г. Москва", "г Москва", "город ...")
// in the bank's address, else in its full name and location (the name printed
// on the order; "по г. ..." as in "УФК по г. Москве" names an office and is
// passed over); else the address's first part after the postal index, the
// country and the region when it is a name alone ("Москва, ул. Неглинная",
// "109012, Москва г, ул. Ильинка"), taken as a city. Empty when none is found.
QString bankCity(const QString& address, const QString& fullName);

// The banks of the orders (the payers' and the recipients', each once) whose
// city bankCity does not find: one line each, naming the bank by its full name
// and БИК. A strict importer refuses a section with an empty city.
QStringList banksWithoutCity(const QList<Record>& orders, const Store& store);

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
// When a bank's city is not found, content is empty and banksWithoutCity
// holds the banks' lines.
struct BankExchange {
    QByteArray content;
    QStringList refusals;
    QStringList banksWithoutCity;
};
BankExchange buildBankExchange(const QList<Record>& orders, const Store& store, QDate created,
                               QTime createdAt);

// The exchange file written as the orders come, one section at a time, so
// that memory stays the same whatever their number: each section goes encoded
// to `sections` (a temporary file; the header, which names the period and the
// accounts of all the orders, is known only at the end), and finish writes
// the header, the sections and the end line. The books an order refers to are
// read once per export. After the first order that cannot be written nothing
// more goes to `sections`, and the later orders are only checked, so that the
// refusal names them all; the caller then removes what was written.
class BankExchangeWriter {
public:
    BankExchangeWriter(const Store& store, QIODevice& sections);
    ~BankExchangeWriter();
    BankExchangeWriter(const BankExchangeWriter&) = delete;
    BankExchangeWriter& operator=(const BankExchangeWriter&) = delete;

    // Adds the order. Throws tarvena::Error when its form cannot be filled
    // (a priority that is not one digit) or when `sections` cannot be written.
    void add(const Record& order);
    // The banks without a city (as banksWithoutCity), the orders refused for
    // their characters (as BankExchange::refusals, with the count of those
    // not named); either non-empty: the file must not be written.
    QStringList banksWithoutCity() const;
    QStringList refusals() const;
    bool refused() const;
    int written() const; // the orders whose sections are written
    // Writes the header, the sections and the end line to out. keepGoing is
    // asked between pieces of about a megabyte; false (stopped) or a failed
    // write returns false.
    bool finish(QIODevice& out, QDate created, QTime createdAt, const std::function<bool()>& keepGoing = {});

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The temporary file for the sections of an export to target, open: beside
// it (on the same disk), named "<target>.<random>.sections", removed when it
// goes. Throws tarvena::Error when it cannot be made.
std::unique_ptr<QTemporaryFile> exchangeSectionsFile(const QString& target);

// acExportExecute: writes the orders of the journal browse cursor (all, or
// those of the active selection) to the file chosen in the save dialog,
// streamed under a progress dialog with a stop button. The file is written
// whole or not at all: a refusal found on the way, a stop or a failure
// removes what was written, and an earlier file stays as it was. The journal
// is not changed. The creation date comes from ctx.clock, the time from
// timeOfDay.
void exportToBank(CommandContext& ctx, const std::function<QTime()>& timeOfDay = &QTime::currentTime);

} // namespace tarvena

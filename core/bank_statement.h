#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace tarvena {

// The bank's statement in the exchange format 1CClientBankExchange (the
// format the export to the bank writes): the header, one section a settlement
// account (СекцияРасчСчет ... КонецРасчСчет) with its period and totals, and
// the documents (СекцияДокумент=<kind> ... КонецДокумента), each a list of
// "key=value" lines. Read in Windows-1251 or DOS (cp866), as the header's
// Кодировка says; CR LF or LF line ends.

// The lines "key=value" of a section, in file order; a key may repeat.
using StatementFields = QList<QPair<QString, QString>>;

// The keys the exchange format knows in a document's section, both those our
// export writes and those a bank's statement adds (ДатаСписано, ДатаПоступило,
// the receipt's keys): any other key is kept and told, never fatal.
bool isKnownDocumentKey(const QString& key);

// An amount of the format ("1500.00", "1500", "0.5"; a comma is taken as the
// point) in kopecks; nullopt when it is not one.
std::optional<qint64> statementAmount(const QString& text);
// A date of the format, dd.MM.yyyy; invalid when it is not one.
QDate statementDate(const QString& text);

struct StatementDocument {
    QString kind; // the value of СекцияДокумент, e.g. «Платежное поручение»
    StatementFields fields; // every line of the section, unknown keys too
    int line = 0;           // the line of its СекцияДокумент, from 1

    // The value of the key's first line, trimmed; empty when it has none.
    QString value(const QString& key) const;
};

struct StatementAccount {
    QString account; // РасчСчет
    QDate from, to;  // ДатаНачала, ДатаКонца
    // НачальныйОстаток, ВсегоПоступило, ВсегоСписано, КонечныйОстаток; nullopt when missing.
    std::optional<qint64> opening, received, debited, closing;
    int line = 0;
};

struct BankStatement {
    QString encoding;       // as the header says: "Windows" or "DOS"
    StatementFields header; // the lines before the first section
    QList<StatementAccount> accounts;
    QList<StatementDocument> documents; // the complete ones, in file order
    // One line per damaged place, naming its line: a section without its end,
    // a value that is not an amount or a date. A damaged document is not among
    // documents; the rest of the file is read on.
    QStringList damaged;
    QStringList unknownKeys; // each key no document of the format has, once, in file order
};

// Reads a statement file's bytes. nullopt with *error (in Russian) when the
// file is not an exchange file or names an encoding it has no reading for.
std::optional<BankStatement> readBankStatement(const QByteArray& bytes, QString* error);

} // namespace tarvena

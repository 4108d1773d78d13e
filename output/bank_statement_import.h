#pragma once

#include "core/bank_statement.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace tarvena {

class Store;
struct CommandContext;

// The name of the document kind the journal's orders are, in the exchange format.
inline constexpr char kStatementOrderKind[] = "Платежное поручение";

// What a statement tells of the journal, matched before anything is written.
//
// A document of kind «Платежное поручение» debited from the statement's
// account matches an order when all four keys agree: the payer's account
// (ПлательщикСчет against the order's account), the number, the date and the
// amount. An order that agrees on three of them, or on the number and the
// account, is a near match: it is told with what differs and gets no date. A matched order takes the
// document's ДатаСписано; one whose debit date is set already keeps it (the
// same date: nothing to do; another date: told, not overwritten).
struct StatementMatch {
    enum class Outcome {
        Set,       // the date is written now
        Same,      // the order has this date already
        Different, // the order has another date, kept
        NoDate,    // the document has no ДатаСписано: nothing written
        Twice,     // a second document of the same order: ignored
    };
    Outcome outcome = Outcome::Set;
    qint64 rowid = 0;
    qint64 rowVersion = -1;
    int number = 0;
    QDate orderDate;
    qint64 kopecks = 0;
    QString account;
    QDate debited; // the document's ДатаСписано
    QDate stored;  // the order's debit date before the loading
};

struct StatementNearMatch {
    int number = 0;       // the order's
    QDate orderDate;      // the order's
    QString documentText; // the document as the list names it
    QStringList differs;  // "сумма: в выписке 1500.00, в журнале 1600.00", ...
};

struct StatementImport {
    // Non-empty: the statement is refused as a whole and nothing is written.
    QString refusal;
    QList<StatementMatch> matched;
    QList<StatementNearMatch> near;
    QStringList unmatchedDocuments; // our account's orders of the statement with no order in the journal
    QStringList otherDocuments;     // receipts and documents of other kinds: not the journal's
    QStringList ordersWithoutDebit; // the period's orders of the account still without a debit date
    QStringList totals;             // per account: ВсегоСписано against the matched orders
    QStringList damaged;            // BankStatement::damaged
    QStringList unknownKeys;        // BankStatement::unknownKeys

    int written() const;
};

// Matches the statement with the journal and, unless refused, writes the
// debit dates of the orders it matched (Outcome::Set), in one transaction:
// the debit date and the row's version only, each write naming the version it
// read. A statement with no account section, or of an account that is none
// of the taxpayers' accounts, is refused with its account named.
StatementImport importBankStatement(Store& store, const BankStatement& statement);

// The report the bookkeeper reads at the end, in Russian.
QString statementReport(const StatementImport& result);

// «Загрузить выписку банка…»: asks for the file, reads it, matches it with
// the journal, writes the debit dates and shows the report.
void loadBankStatement(CommandContext& ctx);

} // namespace tarvena

#pragma once

#include "data/books.h"
#include "data/browse_cursor.h"
#include "output/payment_document.h"
#include "tests/fixtures/fixed_clock.h"
#include "tests/fixtures/scripted_port.h"
#include "tests/fixtures/test_database.h"
#include "tests/refbooks/fill_controls.h"
#include "ui/command_context.h"

#include <QDialog>

namespace tarvena::test {

// One of each book: two taxpayers (the legal entity marked, with an account;
// the natural person with a tax), a bank of each kind, a recipient, a kind of
// operation, a priority and a kind of payment.
inline void fillBooks(TestDatabase& db) {
    const int legal = db.addTaxpayer(QStringLiteral("ООО Ромашка"), QStringLiteral("7707083893"), 0,
                                     QStringLiteral("*"), QStringLiteral("ООО Ромашка, Москва"));
    const int person = db.addTaxpayer(QStringLiteral("Иванов"), QStringLiteral("770123456789"), 1);
    const int bank = db.addBank(QStringLiteral("Банк"));
    const int bankPoluch = db.addBankPoluch(QStringLiteral("Банк получателя"));
    db.addNalog(person);
    db.addPoluch(QStringLiteral("УФК"), bankPoluch);
    db.addRasschet(legal, bank);
    db.addVidOper();
    db.addOcher();
    db.addVidPlat();
}

// A fresh database, the browse cursors over it, the scripted port, and the
// context a record command gets from the main window, counting the calls of
// the two action-state functions.
struct CommandSession {
    TestDatabase db;
    BrowseCursors cursors{db.store()};
    ScriptedPort port;
    FixedClock clock;
    PrintableCharacters printable = formCharacters(); // as the main window hands it down
    int updateRecordActionsCalls = 0;
    int setEmptyTableActionsCalls = 0;

    Store& store() { return db.store(); }

    CommandContext context(const QString& token) {
        return CommandContext{db.store(),
                              cursors,
                              port,
                              clock,
                              clock.today(),
                              token,
                              nullptr,
                              [this] { ++updateRecordActionsCalls; },
                              [this] { ++setEmptyTableActionsCalls; },
                              &printable};
    }

    // The browse window of the book is open.
    BrowseCursor& open(const QString& token) {
        BrowseCursor* cursor = cursors.byToken(token);
        cursor->open();
        return *cursor;
    }

    int counter(const QString& token) {
        return store()
            .find(QStringLiteral("amount"), QStringLiteral("table_name"), token)
            ->integer(QStringLiteral("id"));
    }

    // Queues a dialog script: fills the controls and presses OK.
    void fillAndAccept(const QStringList& fields) {
        port.onDialog([fields](QDialog& dialog) {
            fillControls(dialog, fields);
            dialog.accept();
        });
    }
    void cancelDialog() {
        port.onDialog([](QDialog& dialog) { dialog.reject(); });
    }
};

// A control's value as the user sees it: trimmed digits and texts, "1"/"0"
// for check and radio boxes, the item index of a pick list.
inline QString controlValue(QDialog& dialog, const QString& name) {
    QWidget* w = dialog.findChild<QWidget*>(name);
    if (auto* masked = qobject_cast<MaskedEdit*>(w))
        return masked->maskedText().trimmed();
    if (auto* line = qobject_cast<QLineEdit*>(w))
        return line->text();
    if (auto* memo = qobject_cast<QPlainTextEdit*>(w))
        return memo->toPlainText();
    if (auto* radio = qobject_cast<QRadioButton*>(w))
        return radio->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    if (auto* check = qobject_cast<QCheckBox*>(w))
        return check->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return QString::number(combo->currentIndex());
    return QStringLiteral("<no control %1>").arg(name);
}

// The form name of the record dialog the commands open for the book.
inline QString dialogFormOf(BookId id) {
    switch (id) {
    case BookId::Journal:
        return QStringLiteral("TfrmPlatej");
    case BookId::Taxpayer:
        return QStringLiteral("TfrmTaxPayer");
    case BookId::Nalog:
        return QStringLiteral("TfrmNalog");
    case BookId::BankPoluch:
        return QStringLiteral("TfrmBankPoluch");
    case BookId::Bank:
        return QStringLiteral("TfrmBank");
    case BookId::Poluch:
        return QStringLiteral("TfrmPoluch");
    case BookId::Rasschet:
        return QStringLiteral("TfrmRasschet");
    case BookId::VidOper:
        return QStringLiteral("TfrmVid_Oper");
    case BookId::OcherPl:
        return QStringLiteral("TfrmOcher_Pl");
    case BookId::VidPlat:
        return QStringLiteral("TfrmVidPlat");
    }
    return QString();
}

// Every row of a table, all columns trimmed, for before/after comparisons.
inline QStringList tableSnapshot(Store& store, const QString& table) {
    QStringList rows;
    for (const Record& r : store.walk(table)) {
        QStringList values;
        for (const QString& column : store.columns(table))
            values << r.trimmed(column);
        rows << values.join(QLatin1Char('|'));
    }
    return rows;
}

} // namespace tarvena::test

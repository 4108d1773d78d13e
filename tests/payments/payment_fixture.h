#pragma once

#include "data/browse_cursor.h"
#include "output/payment_document.h"
#include "payments/payment_state.h"
#include "tests/fixtures/fixed_clock.h"
#include "tests/fixtures/scripted_port.h"
#include "tests/fixtures/test_database.h"
#include "ui/command_context.h"
#include "ui/masked_edit.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QTest>

namespace tarvena::test {

inline QString blanks(int n) {
    return QString(n, QLatin1Char(' '));
}

// "|" between runs of blanks, as the identification line separates its values.
inline QString bar(int before, int after) {
    return blanks(before) + QLatin1Char('|') + blanks(after);
}

template <class T> T* child(QObject& parent, const char* name) {
    T* w = parent.findChild<T*>(QString::fromLatin1(name));
    if (!w)
        qFatal("no control %s", name);
    return w;
}

inline void click(QObject& dialog, const char* name) {
    child<QAbstractButton>(dialog, name)->click();
}

// A choice in a pick list as the user makes it: the item, then activated().
inline void choose(QObject& dialog, const char* name, int index) {
    QComboBox* list = child<QComboBox>(dialog, name);
    list->setCurrentIndex(index);
    Q_EMIT list->activated(index);
}

inline void chooseText(QObject& dialog, const char* name, const QString& text) {
    choose(dialog, name, child<QComboBox>(dialog, name)->findText(text));
}

inline void setAmount(QObject& dialog, const QString& masked) {
    child<MaskedEdit>(dialog, "edtSumma")->setMaskedText(masked);
}

// A session's part for the journal commands over a fresh database holding one
// row in each of the nine books the order dialog needs (one legal-entity
// taxpayer with one account and one tax), the journal window's cursor open.
// The clock and the working date lie in different years, so that a year
// taken from the wrong one shows.
struct PaymentFixture {
    TestDatabase db;
    BrowseCursors cursors{db.store()};
    ScriptedPort port;
    FixedClock clock{QDate(2026, 3, 15)};
    PaymentOrderState state;
    PrintableCharacters printable = formCharacters(); // as the main window hands it down
    int updateCalls = 0;
    int emptyCalls = 0;
    CommandContext ctx{db.store(),
                       cursors,
                       port,
                       clock,
                       QDate(2025, 12, 30), // the working date lies in another year than the clock
                       QStringLiteral("JOURNAL"),
                       nullptr,
                       [this] { ++updateCalls; },
                       [this] { ++emptyCalls; },
                       &printable};

    int payer = 0, bank = 0, account = 0, bankPoluch = 0, poluch = 0, vidOper = 0, ocher = 0, vidPlat = 0,
        nalog = 0;

    static inline const QString kKbk = QStringLiteral("18210102010019000110"); // digit 14 is 9
    static inline const QString kOkato = QStringLiteral("45286575000");
    static inline const QString kKpp = QStringLiteral("770101001");

    explicit PaymentFixture(bool seed = true) {
        if (seed)
            seedAll();
        cursors.journal().open();
    }

    void seedAll() {
        payer = db.addTaxpayer(QStringLiteral("ООО Ромашка"), QStringLiteral("7707083893"), 0);
        bank = db.addBank(QStringLiteral("Банк плательщика"));
        account = db.addRasschet(payer, bank, QStringLiteral("40702810200000000001"));
        bankPoluch = db.addBankPoluch(QStringLiteral("ГУ Банка России"));
        poluch = db.addPoluch(QStringLiteral("УФК по г. Москве"), bankPoluch);
        vidOper = db.addVidOper();
        ocher = db.addOcher();
        vidPlat = db.addVidPlat();
        nalog = db.addNalog(payer, kKbk, QStringLiteral("НДФЛ"), kOkato, kKpp);
    }

    Record journalRow(int index = 0) const {
        const QList<Record> rows = db.store().walk(QStringLiteral("journal_platej"));
        if (index >= rows.size())
            qFatal("no journal row %d", index);
        return rows.at(index);
    }
};

// In the identification dialog: tick a payment type and confirm.
inline void confirmIdentification(QDialog& dialog, const char* typeBox = "chboxNS") {
    click(dialog, typeBox);
    click(dialog, "BitBtn1");
}

} // namespace tarvena::test

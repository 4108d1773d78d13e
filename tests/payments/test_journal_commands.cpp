#include "core/error.h"
#include "payments/payment_commands.h"
#include "tests/payments/payment_fixture.h"
#include "ui/date_edit.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTest>

using namespace tarvena;
using namespace tarvena::test;

namespace {

// The confirmation check's line for a character the form cannot print.
QString unprintable(const QString& caption, const QString& shown) {
    return QStringLiteral("- [%1] СОДЕРЖИТ ЗНАК %2, КОТОРОГО НЕТ В ШРИФТЕ БЛАНКА: НА БУМАГЕ ОН НЕ ПОЯВИТСЯ;")
        .arg(caption, shown);
}

// The order dialog of an Add: the amount, "...", then "Сохранить".
ScriptedPort::DialogScript orderWithIdentification(const QString& amount,
                                                   std::function<void(QDialog&)> more = {}) {
    // The amount and the extra step are captured by value, because the script runs later, when a
    // command opens the dialog, and the arguments of this function are gone by then.
    return [amount, more](QDialog& d) {
        setAmount(d, amount);
        // The extra step runs before the identification is opened, so it sees the dialog as first
        // shown, with only the amount filled in.
        if (more)
            more(d);
        // This click opens the identification dialog and returns when that one is closed, so a
        // second script must already be queued.
        click(d, "btnNaznPlat");
        click(d, "BitBtn1");
    };
}

// Adds one order from start to finish. The amount is text for the masked field: twelve places for
// roubles, the point and two for kopecks, so the default "1500", eight blanks, "." and two blanks
// is stored as 150000 kopecks.
void addOrder(PaymentFixture& f, const QString& amount = QStringLiteral("1500        .  "),
              const char* typeBox = "chboxNS") {
    // The order dialog's script goes in first although it ends last: it is still running when its
    // click on "..." calls for the next script in the queue.
    f.port.onDialog(orderWithIdentification(amount));
    f.port.onDialog([typeBox](QDialog& d) { confirmIdentification(d, typeBox); });
    addPaymentOrder(f.ctx, f.state);
}

} // namespace

class JournalCommandsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void unprintableIdentificationIsRefused_data();
    void unprintableIdentificationIsRefused();
    void unprintableStatusIsRefused();
    void wrongRequisitesAreAskedAboutOnce();
    void numbersOfANewYearStartAtOne();
    void storedOrderNumberedZeroKeepsItsNumber();
    void numberYearIsTheClocksNotTheWorkingDates();
    void taxpayerChangeDropsTheRestoredTax();
    void orderWithAnotherTaxpayersTaxIsRefused();
    void commandRefusesAnotherTaxpayersTax();
    void documentNumberOfBlanksIsStoredAsZero();
    void editClearsDocumentDateWhenNotShown();
    void storedTaxWithOtherDigit14IsPreselected();
    void cancelKeepsTheNumber();
    void emptyBooksAreListedInTheirOrder();
    void storedColumnsAndStatus_data();
    void storedColumnsAndStatus();
    void paymentTypeSetsKbkDigit14_data();
    void paymentTypeSetsKbkDigit14();
    void amountSurvivesToTheKopeck_data();
    void amountSurvivesToTheKopeck();
    void addShowsTheBlankIdentification();
    void editWithoutIdentificationKeepsStoredValues();
    void editAfterTaxpayerChangeNeedsIdentification();
    void editOfUnknownStatusAndOfAPerson();
    void editOpensStoredDateBasis();
    void storedYearOutsideTheListsIsKept();
    void reopenedWithAbsentDocumentDateShowsTheWorkingDate();
    void typingAfterTheStoredPurposeJoinsIt();
    void cancelRestoresIdentification();
    void handlersKeepBrowsePositions();
    void invalidStoredPeriodStopsTheIdentification();
    void deletedReferenceRowsCrashNothing();
    void deleteTheOnlyOrder();
    void copyIsANewOrderWithTheNextNumber();
    void debitDateIsShownAndKeptNeverCopied();
    void numberIsIssuedWhenSaved_data();
    void numberIsIssuedWhenSaved();
    void copyCancelledStoresNothing();
    void copyOpensTheIdentificationOnTheNextPeriod_data();
    void copyOpensTheIdentificationOnTheNextPeriod();
    void nextTaxPeriod_data();
    void nextTaxPeriod();
    void failedAddKeepsTheOrderInItsDialog();
    void failedEditKeepsTheChangesInTheDialog();
    void identificationTextsTakeTheirColumnsWidth();
};

// Collects the number shown by three Adds in a row. The cancelled one shows 1 and gives it back,
// so the next shows 1 again and the last shows 2.
void JournalCommandsTest::numbersOfANewYearStartAtOne() {
    PaymentFixture f;
    QStringList shown;
    // The first attempt is cancelled: it leaves the year's counter row behind.
    f.port.onDialog([&shown](QDialog& d) {
        // The masked field pads the number with blanks, hence the trimming before it is compared.
        shown.append(child<MaskedEdit>(d, "edtNumber")->maskedText().trimmed());
        click(d, "BitBtn2");
    });
    addPaymentOrder(f.ctx, f.state);
    for (int i = 0; i < 2; ++i) {
        f.port.onDialog([&shown](QDialog& d) {
            shown.append(child<MaskedEdit>(d, "edtNumber")->maskedText().trimmed());
            setAmount(d, QStringLiteral("10          .  "));
            click(d, "btnNaznPlat");
            click(d, "BitBtn1");
        });
        f.port.onDialog([](QDialog& d) { confirmIdentification(d); });
        addPaymentOrder(f.ctx, f.state);
    }
    QCOMPARE(shown, QStringList({"1", "1", "2"}));
    QCOMPARE(f.journalRow(0).integer("id_journal"), 1);
    QCOMPARE(f.journalRow(1).integer("id_journal"), 2);
    // The counter holds the next number to issue, not the last one issued: after orders 1 and 2 it
    // stands at 3.
    QCOMPARE(f.db.store().yearCounter("2026"), 3);
    // Two calls for three commands: the cancelled Add does not report a change of the journal.
    QCOMPARE(f.updateCalls, 2);
    // After a save the journal cursor stands on the new order, here the second row.
    QCOMPARE(f.cursors.journal().current()->rowid(), f.journalRow(1).rowid());
    QVERIFY(f.port.messages.isEmpty());
}

// A complete order whose requisites a bank refuses: one warning lists every
// one of them, the payer's before the recipient's; No keeps the order open at
// the first choice named, Yes then saves it as it is.
void JournalCommandsTest::wrongRequisitesAreAskedAboutOnce() {
    // The fixture's own rows are spoiled one by one, so that three different checks fail in the
    // same order and their sequence in the warning can be compared.
    PaymentFixture f;
    Store& store = f.db.store();
    // The last digit of a ten-digit ИНН is a check digit. The weights 2, 4, 10, 3, 5, 9, 4, 6, 8
    // over 770708389 give 267, which leaves 3 when divided by 11, so an ending of 4 is wrong.
    store.updateWhere("taxpayer", "id_taxpayer", f.payer, {{"inn", "7707083894"}});
    // The key of a correspondent account is checked together with digits 5 and 6 of the БИК, under
    // the repeating weights 7, 1, 3. With "025" in front, the last digits of the products add up
    // to 41 here; a valid account gives a multiple of 10.
    store.updateWhere("bank", "id_bank", f.bank, {{"korschet", "30101810400000000226"}});
    store.updateWhere("poluch", "id_poluch", f.poluch, {{"schet_poluch", "40101810800000010042"}});
    QString focusAfterNo;
    bool openAfterNo = false;
    f.port.onDialog([&](QDialog& d) {
        // The dialog is shown for real because the script reads isVisible() and the focus after a
        // click; a window that was not shown would report itself as not visible whatever the click
        // did.
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        setAmount(d, QStringLiteral("1500        .  "));
        click(d, "btnNaznPlat");
        // The answer is queued before the click, since the question is asked and answered while
        // click() is still running.
        f.port.answer(MsgButton::No);
        click(d, "BitBtn1");
        // Still visible means that No did not close the dialog, so the second click works on the
        // same window with the same input.
        openAfterNo = d.isVisible();
        focusAfterNo = d.focusWidget() ? d.focusWidget()->objectName() : QString();
        f.port.answer(MsgButton::Yes);
        click(d, "BitBtn1");
    });
    f.port.onDialog([](QDialog& d) { confirmIdentification(d); });
    addPaymentOrder(f.ctx, f.state);

    const QString warning = QString::fromUtf8(
        "БАНК МОЖЕТ НЕ ПРИНЯТЬ ПЛАТЕЖ С ЭТИМИ РЕКВИЗИТАМИ:\n\n"
        "- ИНН ПЛАТЕЛЬЩИКА 7707083894: НЕВЕРНОЕ КОНТРОЛЬНОЕ ЧИСЛО\n"
        "- К/С БАНКА ПЛАТЕЛЬЩИКА 30101810400000000226: НЕВЕРНЫЙ КОНТРОЛЬНЫЙ КЛЮЧ ПРИ БИК 044525225\n"
        "- СЧЕТ ПОЛУЧАТЕЛЯ 40101810800000010042: НЕВЕРНЫЙ КОНТРОЛЬНЫЙ КЛЮЧ ПРИ БИК 044583001\n"
        "\nСОХРАНИТЬ ВСЕ РАВНО?");
    // The same text comes twice, once for each click on "Сохранить": answering No does not silence
    // the warning for the next attempt.
    QCOMPARE(f.port.messageTexts(), QStringList({warning, warning}));
    QCOMPARE(f.port.messages.at(0).buttons, MsgButton::Yes | MsgButton::No);
    QVERIFY(openAfterNo);
    // The payer's ИНН heads the warning, so the focus goes to the list in which the payer is
    // chosen.
    QCOMPARE(focusAfterNo, QStringLiteral("cmbTaxPayer"));
    QCOMPARE(f.db.store().count("journal_platej"), 1);
    QVERIFY(f.port.dialogsLeftOpen.isEmpty());
}

// An order numbered 0 by an earlier version keeps its number when it is edited.
void JournalCommandsTest::storedOrderNumberedZeroKeepsItsNumber() {
    // Zero is a valid stored number here, not a sign that a number has yet to be issued, and
    // editing must not replace it.
    PaymentFixture f;
    QCOMPARE(f.db.addJournal(), 0);
    // The row was written past the cursor, so the journal is read again before Edit works on its
    // current order.
    f.cursors.journal().requery();
    f.port.onDialog([](QDialog& d) { click(d, "BitBtn1"); });
    editPaymentOrder(f.ctx, f.state);
    QVERIFY(f.port.messages.isEmpty());
    QCOMPARE(f.journalRow().integer("id_journal"), 0);
    // Still 1: the edit took no number from the counter, so the order added next gets 1.
    QCOMPARE(f.db.store().yearCounter("2026"), 1);
    addOrder(f);
    QCOMPARE(f.journalRow(1).integer("id_journal"), 1);
}

// The number comes from the counter of the computer clock's year; the order
// is dated with the working date, which may lie in another year.
void JournalCommandsTest::numberYearIsTheClocksNotTheWorkingDates() {
    PaymentFixture f;
    // A check of the setup: if both dates lay in one year, the test would pass whichever of them
    // chose the counter.
    QVERIFY(f.clock.today().year() != f.ctx.workDate.year());
    // The two counters stand far apart, so a number drawn from the wrong year would show at once
    // as 40 instead of 7.
    f.db.store().setYearCounter("2026", 7);
    f.db.store().setYearCounter("2025", 40);
    QString shown;
    f.port.onDialog(orderWithIdentification("100         .  ", [&shown](QDialog& d) {
        shown = child<MaskedEdit>(d, "edtNumber")->maskedText().trimmed();
    }));
    f.port.onDialog([](QDialog& d) { confirmIdentification(d); });
    addPaymentOrder(f.ctx, f.state);
    QCOMPARE(shown, "7");
    QCOMPARE(f.journalRow().integer("id_journal"), 7);
    // The row keeps the working date although its number belongs to the clock's year, so number
    // and date may disagree about the year.
    QCOMPARE(f.journalRow().date("data_plat"), f.ctx.workDate);
    QCOMPARE(f.db.store().yearCounter("2026"), 8);
    QCOMPARE(f.db.store().yearCounter("2025"), 40);
}

namespace {

// A second legal entity with its own account and tax, beside the fixture's.
struct SecondPayer {
    // The row ids, which are known only after the inserts. Tests compare them with the ids in a
    // saved order to tell this payer's rows from the fixture's.
    int payer = 0, account = 0, nalog = 0;
    static inline const QString kKbk = QStringLiteral("18210301000011000110");
    static inline const QString kOkato = QStringLiteral("46000000000");
    static inline const QString kKpp = QStringLiteral("500101001");
    // The taxpayer is inserted first because the account and the tax are stored with its id. The
    // account is opened at the fixture's bank, so the two payers differ by account and not by
    // bank.
    explicit SecondPayer(PaymentFixture& f) {
        payer = f.db.addTaxpayer("ООО Лютик", "5001234561", 0);
        account = f.db.addRasschet(payer, f.bank, "40702810500000000002");
        nalog = f.db.addNalog(payer, kKbk, "НДС", kOkato, kKpp);
    }
};

} // namespace

// Confirmed for the first taxpayer, switched to the second, "..." and
// Отказаться, "..." and Сохранить: the order carries the second taxpayer's
// own tax, КБК, ОКАТО and КПП.
void JournalCommandsTest::taxpayerChangeDropsTheRestoredTax() {
    // The order dialog presses "..." three times, and the three identification scripts below
    // answer in turn: confirm for the first payer, cancel for the second, confirm for the second.
    PaymentFixture f;
    const SecondPayer b(f);
    // Starting from "x" proves that the field was read: an empty КПП is the expected result and
    // could otherwise be mistaken for the variable's initial value.
    QString kppAfterCancel = "x", kppSaved;
    f.port.onDialog([&](QDialog& d) {
        setAmount(d, "1500        .  ");
        click(d, "btnNaznPlat");
        // Entry 1 of the list is the second payer. Choosing it discards the identification
        // confirmed a step earlier for the first one.
        chooseText(d, "cmbTaxPayer", child<QComboBox>(d, "cmbTaxPayer")->itemText(1));
        click(d, "btnNaznPlat");
        // Cancelling puts back what was there before the dialog opened. After the change of payer
        // that is no tax at all, so the КПП stays empty instead of returning to the first payer's.
        kppAfterCancel = child<QLineEdit>(d, "edtKpp")->text();
        click(d, "btnNaznPlat");
        kppSaved = child<QLineEdit>(d, "edtKpp")->text();
        click(d, "BitBtn1");
    });
    f.port.onDialog([](QDialog& d) { confirmIdentification(d); });
    f.port.onDialog([](QDialog& d) { click(d, "BitBtn2"); });
    f.port.onDialog([](QDialog& d) { confirmIdentification(d); });
    addPaymentOrder(f.ctx, f.state);
    QVERIFY(f.port.messages.isEmpty());
    QCOMPARE(kppAfterCancel, QString());
    QCOMPARE(kppSaved, SecondPayer::kKpp);
    const Record row = f.journalRow();
    QCOMPARE(row.integer("id_taxpayer"), b.payer);
    QCOMPARE(row.integer("id_rasschet"), b.account);
    QCOMPARE(row.integer("id_nalog"), b.nalog);
    // Payment type НС puts 1 into digit 14 of the КБК, and this tax already has a 1 there, so the
    // stored code equals the tax's own.
    QCOMPARE(row.trimmed("kbk"), SecondPayer::kKbk);
    QCOMPARE(row.trimmed("okato"), SecondPayer::kOkato);
}

// A stored order of one taxpayer with another's tax is not saved again so:
// the close check names the identification and puts the focus on "...";
// confirming the identification then takes the taxpayer's own tax shown.
void JournalCommandsTest::orderWithAnotherTaxpayersTaxIsRefused() {
    // The row is stored directly in the conflicting state, payer and account of one taxpayer with
    // the tax of another, because the dialogs would not let it be saved that way.
    PaymentFixture f;
    const SecondPayer b(f);
    JournalRow stored;
    stored.idTaxpayer = b.payer;
    stored.idRasschet = b.account;
    stored.idNalog = f.nalog; // the first taxpayer's
    f.db.addJournal(stored);
    f.cursors.journal().requery();
    QString focused;
    f.port.onDialog([&](QDialog& d) {
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        click(d, "BitBtn1"); // refused
        // Read between the refusal and the next click, while the focus is still where the close
        // check left it.
        focused = d.focusWidget() ? d.focusWidget()->objectName() : QString();
        click(d, "btnNaznPlat");
        click(d, "BitBtn1");
    });
    QString shownTax;
    f.port.onDialog([&](QDialog& d) {
        // The list offers the chosen payer's taxes, so the stored foreign tax cannot be selected
        // and the payer's own one is what the dialog confirms.
        shownTax = child<QComboBox>(d, "cmbNalog")->currentText();
        click(d, "BitBtn1"); // the stored type НС stays checked
    });
    editPaymentOrder(f.ctx, f.state);
    // One message for two clicks on "Сохранить": the second click passes the check because the
    // identification has replaced the tax.
    QCOMPARE(f.port.messageTexts(),
             QStringList({"СОХРАНИТЬ ПЛАТЕЖНОЕ ПОРУЧЕНИЕ НЕВОЗМОЖНО, ТАК КАК:\n"
                          "- НАЛОГ НЕ ОТНОСИТСЯ К ВЫБРАННОМУ НАЛОГОПЛАТЕЛЬЩИКУ: ВЫБЕРИТЕ НАЛОГ В "
                          "ИНФОРМАЦИИ, ИДЕНТИФИЦИРУЮЩЕЙ ПЛАТЕЖ\n"}));
    QCOMPARE(focused, "btnNaznPlat");
    QVERIFY(shownTax.startsWith(SecondPayer::kKbk));
    QVERIFY(f.port.dialogsLeftOpen.isEmpty());
    const Record row = f.journalRow();
    QCOMPARE(row.integer("id_nalog"), b.nalog);
    QCOMPARE(row.trimmed("kbk"), SecondPayer::kKbk);
    QCOMPARE(row.trimmed("okato"), SecondPayer::kOkato);
}

// Past the dialog's own check (closed without it), the command still writes
// nothing: it says why and shows the dialog again, where the order can be put right.
void JournalCommandsTest::commandRefusesAnotherTaxpayersTax() {
    // The same conflict as in the test above, but met after the dialog has closed. The command
    // repeats the check before it writes, for an edited and for a new order.
    PaymentFixture f;
    const SecondPayer b(f);
    JournalRow stored;
    stored.idTaxpayer = b.payer;
    stored.idRasschet = b.account;
    stored.idNalog = f.nalog;
    stored.kopecks = 150000;
    f.db.addJournal(stored);
    f.cursors.journal().requery();
    // The qualified call to QDialog::done is not virtual, so it skips an override in the order
    // dialog and closes it as accepted without its checks. The amount is changed first, so that a
    // write would leave a trace.
    const auto closeUnchecked = [](QDialog& d) {
        setAmount(d, "2000        .  ");
        d.QDialog::done(QDialog::Accepted);
    };
    const auto cancel = [](QDialog& d) { click(d, "BitBtn2"); };
    // Expects one round of refusal: dialog, message, dialog again. It clears the log at the end so
    // that the Add below can be judged by the same counts. A failed QCOMPARE in a lambda leaves
    // just the lambda, and the test goes on.
    const auto refusedOnce = [&] {
        QCOMPARE(f.port.dialogs, (QStringList{"TfrmPlatej", "TfrmPlatej"}));
        QCOMPARE(f.port.messages.size(), 1);
        QVERIFY2(f.port.messages[0].text.contains("НАЛОГ НЕ ОТНОСИТСЯ К ВЫБРАННОМУ НАЛОГОПЛАТЕЛЬЩИКУ"),
                 qPrintable(f.port.messages[0].text));
        f.port.clearLog();
    };
    // The first script closes the dialog unchecked, the second answers its reopening. Without the
    // second the reopened dialog would have no script.
    f.port.onDialog(closeUnchecked);
    f.port.onDialog(cancel);
    editPaymentOrder(f.ctx, f.state);
    refusedOnce();
    // Still the stored 1500.00, so the 2000 typed before closing did not reach the row.
    QCOMPARE(f.journalRow().kopecks("summa_plat"), qint64(150000));

    // The state is set by hand while the dialog is open, as if an identification had been
    // confirmed, but with a tax that does not belong to the payer preset for a new order.
    f.port.onDialog([&](QDialog& d) {
        f.state.NaznPlatEntered = true;
        f.state.CurIdNalog = b.nalog; // not the preset taxpayer's
        closeUnchecked(d);
    });
    f.port.onDialog(cancel);
    addPaymentOrder(f.ctx, f.state);
    refusedOnce();
    // The one row is the order stored at the start, and the counter still at 1 shows that the
    // refused Add used up no number.
    QCOMPARE(f.db.store().count("journal_platej"), 1);
    QCOMPARE(f.db.store().yearCounter("2026"), 1);
}

// A БФ document index typed as blanks is empty: stored as "0", as is a
// number stored as blanks when its order is saved again.
void JournalCommandsTest::documentNumberOfBlanksIsStoredAsZero() {
    // Covers two ways to a blank number: typed in the identification dialog, and already in the
    // table when an order is edited without opening that dialog.
    PaymentFixture f;
    f.port.onDialog(orderWithIdentification("100         .  "));
    f.port.onDialog([](QDialog& d) {
        click(d, "rbtnBF");
        // The basis is chosen first and the number typed after it, so the blanks are what the
        // field holds when the dialog is confirmed.
        child<QLineEdit>(d, "edtNumberDocument")->setText("   ");
        confirmIdentification(d);
    });
    addPaymentOrder(f.ctx, f.state);
    QCOMPARE(f.journalRow().trimmed("osnplat"), "БФ");
    QCOMPARE(f.journalRow().trimmed("ndocument"), "0");

    JournalRow stored;
    stored.ndocument = "   ";
    qint64 rowid = 0;
    f.db.addJournal(stored, &rowid);
    f.cursors.journal().requery();
    // The journal now has two orders, so the cursor is placed on the one with the blank number by
    // its rowid.
    QVERIFY(f.cursors.journal().locateRowid(rowid));
    // Checks the starting point: the stored number really is blank, so the "0" found later was
    // written by the edit.
    QCOMPARE(f.cursors.journal().current()->trimmed("ndocument"), QString());
    // Saved without opening the identification: the blank number is turned into "0" on this path
    // too.
    f.port.onDialog([](QDialog& d) { click(d, "BitBtn1"); });
    editPaymentOrder(f.ctx, f.state);
    QCOMPARE(f.journalRow(1).trimmed("ndocument"), "0");
}

// "Не показ." ticked on an order with a stored document date: the date is cleared.
void JournalCommandsTest::editClearsDocumentDateWhenNotShown() {
    // The stored date makes the dialog open with "Не показ." unticked, so one click ticks it.
    PaymentFixture f;
    JournalRow stored;
    stored.datadocument = QDate(2026, 2, 20);
    f.db.addJournal(stored);
    f.cursors.journal().requery();
    f.port.onDialog([](QDialog& d) {
        click(d, "btnNaznPlat");
        click(d, "BitBtn1");
    });
    f.port.onDialog([](QDialog& d) {
        click(d, "ChboxShow");
        click(d, "BitBtn1");
    });
    editPaymentOrder(f.ctx, f.state);
    QVERIFY(f.port.messages.isEmpty());
    // The column becomes NULL, which is how an absent document date is stored, and not a
    // placeholder date or the working date.
    QVERIFY(f.journalRow().value("datadocument").isNull());
}

// The stored order's КБК carries the payment type's digit 14 (ПЕ: 2), its
// tax's КБК another (9): the stored tax, not the first, is preselected.
void JournalCommandsTest::storedTaxWithOtherDigit14IsPreselected() {
    // The КБК of the order and of its tax differ in digit 14 alone, 2 against 9, so a plain
    // comparison of the two codes would find no match and leave the list on the first tax.
    PaymentFixture f;
    const int second = f.db.addNalog(f.payer, "18210301000019000110", "НДС", "22222222222", "770199999");
    JournalRow stored;
    stored.idNalog = second;
    stored.kbk = "18210301000012000110";
    stored.okato = "22222222222";
    stored.osnplat = "ТР";
    stored.nalperiod = "15.03.2005";
    stored.ndocument = "12";
    stored.vidplat = "ПЕ";
    f.db.addJournal(stored);
    f.cursors.journal().requery();
    // Starts at -1 so that neither a list left on its first entry nor a script that did not run
    // can pass for the expected 1.
    int shown = -1;
    f.port.onDialog([](QDialog& d) {
        click(d, "btnNaznPlat");
        click(d, "BitBtn1");
    });
    f.port.onDialog([&](QDialog& d) {
        shown = child<QComboBox>(d, "cmbNalog")->currentIndex();
        click(d, "BitBtn1");
    });
    editPaymentOrder(f.ctx, f.state);
    QCOMPARE(shown, 1);
    QCOMPARE(f.journalRow().integer("id_nalog"), second);
    // The stored code keeps the 2 of type ПЕ; the 9 in the tax's own КБК does not get into the
    // order.
    QCOMPARE(f.journalRow().trimmed("kbk"), "18210301000012000110");
}

// The counter moves when an order is saved, not when its number is shown. A cancelled Add leaves
// 57 in place, and the next saved order receives it without a gap.
void JournalCommandsTest::cancelKeepsTheNumber() {
    PaymentFixture f;
    f.db.store().setYearCounter("2026", 57);
    f.port.onDialog([](QDialog& d) { click(d, "BitBtn2"); });
    addPaymentOrder(f.ctx, f.state);
    QCOMPARE(f.db.store().count("journal_platej"), 0);
    QCOMPARE(f.db.store().yearCounter("2026"), 57);
    addOrder(f);
    QCOMPARE(f.journalRow().integer("id_journal"), 57);
    QCOMPARE(f.db.store().yearCounter("2026"), 58);
}

void JournalCommandsTest::emptyBooksAreListedInTheirOrder() {
    // Passing false gives a fixture without its usual reference rows; the test then fills the
    // books by hand, all but the two that the message must name.
    PaymentFixture f(false);
    const int payer = f.db.addTaxpayer("ООО Ромашка");
    const int bankPoluch = f.db.addBankPoluch("ГУ");
    // The account refers to bank 7, which does not exist. The book of accounts is thus filled
    // while the book of banks stays empty, and the two checks can be told apart.
    f.db.addRasschet(payer, 7);
    f.db.addPoluch("УФК", bankPoluch);
    f.db.addOcher();
    f.db.addVidPlat();
    f.db.addNalog(payer);
    // No script is queued, since the command must stop at the message before it opens a dialog.
    addPaymentOrder(f.ctx, f.state);
    QCOMPARE(f.port.messageTexts(), QStringList({"ДОБАВИТЬ ПЛАТЕЖНОЕ ПОРУЧЕНИЕ НЕВОЗМОЖНО, ТАК КАК:\n"
                                                 "- НЕ ЗАПОЛНЕН СПРАВОЧНИК ВИДЫ ОПЕРАЦИЙ\n"
                                                 "- НЕ ЗАПОЛНЕН СПРАВОЧНИК БАНКИ НАЛОГОПЛАТЕЛЬЩИКА\n"}));
    QCOMPARE(f.port.messages.first().icon, MsgIcon::Warning);
    // A single button: the message informs and leaves nothing to decide.
    QCOMPARE(f.port.messages.first().buttons, MsgButtons(MsgButton::Yes));
    QVERIFY(f.port.dialogs.isEmpty());
    QCOMPARE(f.db.store().count("journal_platej"), 0);
}

// An item of 0 or more is a position in the status list, and -1 means that the text is typed
// instead. Positions do not follow the codes throughout: 0 gives 01 and 8 gives 09, but 10 gives
// 12.
void JournalCommandsTest::storedColumnsAndStatus_data() {
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("dopNazv");
    QTest::newRow("01 taxpayer") << 0 << QString() << "01" << blanks(20);
    QTest::newRow("09 entrepreneur") << 8 << QString() << "09"
                                     << "(ИП)";
    QTest::newRow("12 farm head") << 10 << QString() << "12"
                                  << "(КВХ)";
    // The column is two characters wide, so a single typed digit is read back with a blank after
    // it. No addition to the name belongs to this status, which leaves twenty blanks.
    QTest::newRow("typed one digit") << -1 << "5"
                                     << "5 " << blanks(20);
}

// One Add is checked column by column, so a value written to the wrong column shows up here. The
// status is set before the identification is opened, and the amount "1234        .5 " stands for
// 1234.50.
void JournalCommandsTest::storedColumnsAndStatus() {
    QFETCH(int, item);
    QFETCH(QString, typed);
    QFETCH(QString, status);
    QFETCH(QString, dopNazv);
    PaymentFixture f;
    f.port.onDialog(orderWithIdentification("1234        .5 ", [&](QDialog& d) {
        auto* list = child<QComboBox>(d, "cmbstatus");
        if (item >= 0)
            list->setCurrentIndex(item);
        else
            list->setEditText(typed);
    }));
    f.port.onDialog([](QDialog& d) { confirmIdentification(d); });
    addPaymentOrder(f.ctx, f.state);

    const Record row = f.journalRow();
    // Compared without trimming, so the padding of the column is part of the check.
    QCOMPARE(row.text("status"), status);
    QCOMPARE(row.text("dop_nazv"), dopNazv.leftJustified(20)); // read back padded to its width
    QCOMPARE(row.integer("id_taxpayer"), f.payer);
    QCOMPARE(row.integer("id_rasschet"), f.account);
    QCOMPARE(row.integer("id_poluch"), f.poluch);
    QCOMPARE(row.integer("id_vid"), f.vidOper);
    QCOMPARE(row.integer("id_ocher"), f.ocher);
    QCOMPARE(row.integer("id_vidplat"), f.vidPlat);
    QCOMPARE(row.integer("id_nalog"), f.nalog);
    QCOMPARE(row.date("data_plat"), f.ctx.workDate);
    // The single digit after the point counts as tens of kopecks: ".5 " is 50, which makes 123450
    // in all and not 123405.
    QCOMPARE(row.kopecks("summa_plat"), qint64(123450));
    QCOMPARE(row.trimmed("kbk"), "18210102010011000110");
    QCOMPARE(row.trimmed("okato"), PaymentFixture::kOkato);
    QCOMPARE(row.trimmed("osnplat"), "ТП");
    QCOMPARE(row.trimmed("nalperiod"), "МС.03.2026");
    // The untouched document number is stored as "0", not as blanks.
    QCOMPARE(row.trimmed("ndocument"), "0");
    QCOMPARE(row.date("datadocument"), f.ctx.workDate);
    QCOMPARE(row.trimmed("vidplat"), "НС");
    // A new order has not been printed, so its print date is NULL.
    QVERIFY(row.value("data_print").isNull());
}

// The expected codes differ from each other in digit 14 alone: 2 for ПЕ, 3 for СА and 1 for НС.
void JournalCommandsTest::paymentTypeSetsKbkDigit14_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("kbk");
    QTest::newRow("ПЕ") << "chboxPE"
                        << "18210102010012000110";
    QTest::newRow("СА") << "chboxSA"
                        << "18210102010013000110";
    QTest::newRow("НС") << "chboxNS"
                        << "18210102010011000110";
}

void JournalCommandsTest::paymentTypeSetsKbkDigit14() {
    QFETCH(QString, box);
    QFETCH(QString, kbk);
    PaymentFixture f;
    f.port.onDialog(orderWithIdentification("100         .  "));
    f.port.onDialog([&](QDialog& d) {
        // The basis has to be changed before the type box is clicked in confirmIdentification(),
        // or the dialog would still be on ТП at that moment.
        if (box != "chboxNS")
            click(d, "rbtnTR"); // penalties and sanctions need a basis other than ТП
        child<QLineEdit>(d, "edtNumberDocument")->setText("17");
        // The pointer from qPrintable() belongs to a temporary that lives until the end of this
        // statement, which is long enough for the call.
        confirmIdentification(d, qPrintable(box));
    });
    addPaymentOrder(f.ctx, f.state);
    QCOMPARE(f.journalRow().trimmed("kbk"), kbk);
}

// The ends of the range. The largest amount fills all twelve rouble places and makes
// 99999999999999 kopecks, far beyond a 32-bit integer; the smallest has no rouble digit at all.
// Typed text is aligned to the left, while a stored amount is shown aligned to the right with a
// leading 0.
void JournalCommandsTest::amountSurvivesToTheKopeck_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<qint64>("kopecks");
    QTest::addColumn<QString>("shown");
    QTest::newRow("largest") << "999999999999.99" << qint64(99999999999999) << "999999999999.99";
    QTest::newRow("one kopeck") << "            .01" << qint64(1) << "           0.01";
}

// Goes round the whole path: text to kopecks on Add, kopecks to text when Edit opens, and back to
// kopecks on saving. A rounding error in any of these steps would change the last comparison.
void JournalCommandsTest::amountSurvivesToTheKopeck() {
    QFETCH(QString, typed);
    QFETCH(qint64, kopecks);
    QFETCH(QString, shown);
    PaymentFixture f;
    addOrder(f, typed);
    QCOMPARE(f.journalRow().kopecks("summa_plat"), kopecks);
    QString reread;
    f.port.onDialog([&](QDialog& d) {
        reread = child<MaskedEdit>(d, "edtSumma")->maskedText();
        // Saved without touching the amount, so the value written is parsed from the text the
        // dialog itself produced.
        click(d, "BitBtn1");
    });
    editPaymentOrder(f.ctx, f.state);
    QCOMPARE(reread, shown);
    QCOMPARE(f.journalRow().kopecks("summa_plat"), kopecks);
}

void JournalCommandsTest::addShowsTheBlankIdentification() {
    PaymentFixture f;
    f.db.addJournal(); // a row, so the journal's blank values have their widths
    QString line;
    f.port.onDialog([&](QDialog& d) {
        line = child<QLineEdit>(d, "EdtNazn_plat")->text();
        click(d, "BitBtn2");
    });
    addPaymentOrder(f.ctx, f.state);
    // An empty field takes the width of its column: 20 for the КБК, 11 for the ОКАТО, 2 for the
    // basis, 10 for the period and 15 for the document number. This keeps the separators in place
    // when there is nothing to show.
    const QString expected = blanks(8) + blanks(20) + bar(8, 8) + blanks(11) + bar(8, 8) + blanks(2) +
                             bar(8, 8) + blanks(10) + bar(8, 8) + blanks(15) + bar(8, 8) + bar(7, 7) +
                             blanks(2) + blanks(2);
    QCOMPARE(line, expected);
    // The blank purpose is held at its full width, not as an empty string; 210 is the width of the
    // purpose column.
    QCOMPARE(f.state.CurNaznPlat, blanks(5 + 210));
    QVERIFY(!f.state.NaznPlatEntered);
}

// The line in the order dialog and the stored columns may differ: the line shows the tax's current
// ОКАТО, but saving without a new identification leaves the stored 11111111111 alone.
void JournalCommandsTest::editWithoutIdentificationKeepsStoredValues() {
    PaymentFixture f;
    JournalRow stored;
    stored.idNalog = f.nalog;
    stored.kbk = "18210102010012000110";
    stored.okato = "11111111111";
    stored.osnplat = "ТР";
    stored.nalperiod = "15.03.2005";
    stored.ndocument = "77";
    stored.vidplat = "ПЕ";
    stored.status = "09";
    f.db.addJournal(stored);
    f.cursors.journal().requery();
    QString line;
    QString status;
    f.port.onDialog([&](QDialog& d) {
        line = child<QLineEdit>(d, "EdtNazn_plat")->text();
        status = child<QComboBox>(d, "cmbstatus")->currentText();
        click(d, "BitBtn1");
    });
    editPaymentOrder(f.ctx, f.state);
    QVERIFY(f.port.messages.isEmpty());
    // Shown with the tax's КБК (digit 14 from the type) and ОКАТО, and "0" for the absent document date.
    QCOMPARE(line, blanks(8) + "18210102010012000110" + bar(8, 8) + PaymentFixture::kOkato + bar(8, 7) +
                       "ТР" + bar(8, 8) + "15.03.2005" + bar(8, 8) + "77" + blanks(13) + bar(8, 8) + "0" +
                       bar(8, 8) + "ПЕ" + blanks(2));
    QVERIFY(status.startsWith("09 - "));
    const Record row = f.journalRow();
    QCOMPARE(row.trimmed("okato"), "11111111111");
    QCOMPARE(row.trimmed("osnplat"), "ТР");
    QCOMPARE(row.trimmed("nalperiod"), "15.03.2005");
    QCOMPARE(row.trimmed("ndocument"), "77");
    QCOMPARE(row.trimmed("vidplat"), "ПЕ");
    QVERIFY(row.value("datadocument").isNull());
    // The addition to the name follows from status 09 when the order is saved.
    QCOMPARE(row.trimmed("dop_nazv"), "(ИП)");
    QCOMPARE(row.integer("id_journal"), 0);
    // Editing does not trigger the callback that a saved new order does.
    QCOMPARE(f.updateCalls, 0);
}

// An identification belongs to a taxpayer. Choosing another empties the line, and the order cannot
// be saved until "..." has been confirmed again.
void JournalCommandsTest::editAfterTaxpayerChangeNeedsIdentification() {
    PaymentFixture f;
    const int second = f.db.addTaxpayer("ИП Сидоров", "500100732259", 1);
    f.db.addRasschet(second, f.bank, "40802810500000000009");
    f.db.addNalog(second, "18210102020011000110", "НДФЛ ИП", "46000000000", "");
    f.db.addJournal();
    f.cursors.journal().requery();
    QString lineAfterChange;
    f.port.onDialog([&](QDialog& d) {
        choose(d, "cmbTaxPayer", 1);
        lineAfterChange = child<QLineEdit>(d, "EdtNazn_plat")->text();
        // This click produces the one expected message and leaves the dialog open for the steps
        // that follow.
        click(d, "BitBtn1"); // refused
        click(d, "btnNaznPlat");
        click(d, "BitBtn1");
    });
    f.port.onDialog([](QDialog& d) { confirmIdentification(d); });
    editPaymentOrder(f.ctx, f.state);
    QCOMPARE(lineAfterChange, QString());
    QCOMPARE(f.port.messageTexts(),
             QStringList({"СОХРАНИТЬ ПЛАТЕЖНОЕ ПОРУЧЕНИЕ НЕВОЗМОЖНО, ТАК КАК:\n"
                          "- НЕОБХОДИМО ЗАПОЛНИТЬ ИНФОРМАЦИЮ, ИДЕНТИФИЦИРУЮЩУЮ ПЛАТЕЖ\n"}));
    QVERIFY(f.port.dialogsLeftOpen.isEmpty());
    const Record row = f.journalRow();
    QCOMPARE(row.integer("id_taxpayer"), second);
    // Both codes come from the second taxpayer's tax row, so nothing of the stored identification
    // survived the change.
    QCOMPARE(row.trimmed("kbk"), "18210102020011000110");
    QCOMPARE(row.trimmed("okato"), "46000000000");
}

// Opens and saves an order with a status that the list does not contain, for a payer who is a
// person. The tax row has a КПП on purpose, to show that it is not used for a person.
void JournalCommandsTest::editOfUnknownStatusAndOfAPerson() {
    PaymentFixture f;
    const int person = f.db.addTaxpayer("ИП Сидоров", "500100732259", 1);
    const int personAccount = f.db.addRasschet(person, f.bank, "40802810500000000009");
    const int personTax =
        f.db.addNalog(person, "18210102020011000110", "НДФЛ ИП", "46000000000", "770155555");
    JournalRow stored;
    stored.idTaxpayer = person;
    stored.idRasschet = personAccount;
    stored.idNalog = personTax;
    stored.status = "99";
    f.db.addJournal(stored);
    f.cursors.journal().requery();
    f.state.TaxPayerIsPerson = false; // as left by an order of a legal entity
    // Both start as "x" because empty text is the expected reading.
    QString status = "x", kpp = "x";
    f.port.onDialog([&](QDialog& d) {
        status = child<QComboBox>(d, "cmbstatus")->currentText();
        kpp = child<QLineEdit>(d, "edtKpp")->text();
        click(d, "BitBtn1");
    });
    editPaymentOrder(f.ctx, f.state);
    QCOMPARE(status, QString());
    QCOMPARE(kpp, QString());
    // The flag was wrong when the command began, so opening the order must have set it anew from
    // the order's own taxpayer.
    QVERIFY(f.state.TaxPayerIsPerson);
    // An unknown code is shown as empty text, and saving writes what is shown: 99 is replaced by
    // blanks.
    QCOMPARE(f.journalRow().trimmed("status"), QString());
}

// Both dialogs are cancelled: the test is about what the identification shows when it opens on a
// stored date basis.
void JournalCommandsTest::editOpensStoredDateBasis() {
    PaymentFixture f;
    JournalRow stored;
    stored.osnplat = "ТР";
    stored.nalperiod = "15.03.2005";
    stored.ndocument = "12";
    stored.datadocument = QDate(2005, 2, 1);
    f.db.addJournal(stored);
    f.cursors.journal().requery();
    bool onTR = false;
    QDate period, document;
    QString numberLabel, dateLabel;
    QList<QDate> others;
    bool pickerShown = false;
    f.port.onDialog([](QDialog& d) {
        click(d, "btnNaznPlat");
        click(d, "BitBtn2");
    });
    f.port.onDialog([&](QDialog& d) {
        onTR = child<QRadioButton>(d, "rbtnTR")->isChecked();
        period = child<DateEdit>(d, "DateTR")->date();
        // isHidden() tells whether the picker itself was hidden and does not depend on its window
        // being on the screen, unlike isVisible().
        pickerShown = !child<DateEdit>(d, "DateTR")->isHidden();
        document = child<DateEdit>(d, "DatDocument")->date();
        numberLabel = child<QLabel>(d, "lblNumberDocument")->text();
        dateLabel = child<QLabel>(d, "lblDataDocument")->text();
        // These pickers belong to bases the order does not have, so the stored date must not turn
        // up in them.
        for (const char* name : {"DateRS", "DateOT", "DateRT", "DateVU", "DatePR"})
            others.append(child<DateEdit>(d, name)->date());
        click(d, "BitBtn2");
    });
    editPaymentOrder(f.ctx, f.state);
    // The pickers of the other bases show the working date.
    QCOMPARE(others, QList<QDate>(5, f.ctx.workDate));
    QVERIFY(onTR);
    QVERIFY(pickerShown);
    QCOMPARE(period, QDate(2005, 3, 15));
    QCOMPARE(document, QDate(2005, 2, 1));
    QCOMPARE(numberLabel, "N треб.об упл.нал.");
    QCOMPARE(dateLabel, "Дата треб.об уплате");
}

// A ТП order of 1998 opens on its year, listed before the usual first year,
// and keeps it when the identification is confirmed.
void JournalCommandsTest::storedYearOutsideTheListsIsKept() {
    // The period is split over three lists: "КВ.02.1998" becomes the kind КВ, the number 02 and
    // the year 1998. If the year were not added to its list, confirming would store another one.
    PaymentFixture f;
    JournalRow stored;
    stored.nalperiod = "КВ.02.1998";
    f.db.addJournal(stored);
    f.cursors.journal().requery();
    QString kind, month, year, firstYear, lastYear;
    f.port.onDialog([](QDialog& d) {
        click(d, "btnNaznPlat");
        click(d, "BitBtn1");
    });
    f.port.onDialog([&](QDialog& d) {
        kind = child<QComboBox>(d, "cmbNalPerTP")->currentText();
        month = child<QComboBox>(d, "cmbMonth")->currentText();
        auto* years = child<QComboBox>(d, "cmbYear");
        year = years->currentText();
        // The first and the last entry together show that the stored year was put in front while
        // the list still runs up to 2029.
        firstYear = years->itemText(0);
        lastYear = years->itemText(years->count() - 1);
        click(d, "BitBtn1");
    });
    editPaymentOrder(f.ctx, f.state);
    QCOMPARE(kind, "КВ");
    QCOMPARE(month, "02");
    QCOMPARE(year, "1998");
    QCOMPARE(firstYear, "1998");
    QCOMPARE(lastYear, "2029");
    QVERIFY(f.port.messages.isEmpty());
    QCOMPARE(f.journalRow().trimmed("nalperiod"), "КВ.02.1998");
}

// The first identification is confirmed without a document date, and the second opens on that
// result. The absent date must not reach the picker as an invalid one.
void JournalCommandsTest::reopenedWithAbsentDocumentDateShowsTheWorkingDate() {
    PaymentFixture f;
    QDate document, tr;
    f.port.onDialog([](QDialog& d) {
        setAmount(d, QStringLiteral("100         .  "));
        click(d, "btnNaznPlat");
        click(d, "btnNaznPlat"); // again, on the identification just confirmed
        click(d, "BitBtn2");
    });
    f.port.onDialog([](QDialog& d) {
        click(d, "ChboxShow"); // the document date is absent
        confirmIdentification(d);
    });
    f.port.onDialog([&](QDialog& d) {
        document = child<DateEdit>(d, "DatDocument")->date();
        tr = child<DateEdit>(d, "DateTR")->date();
        click(d, "BitBtn2");
    });
    addPaymentOrder(f.ctx, f.state);
    // In the state an absent date is a 0 padded to ten characters, the width of a date written
    // ДД.ММ.ГГГГ. It cannot be read as a date, so the picker falls back to the working date.
    QCOMPARE(f.state.CurDataDocument, QStringLiteral("    0     "));
    QCOMPARE(document, f.ctx.workDate);
    QCOMPARE(tr, f.ctx.workDate);
}

// The purpose is read from a column 210 characters wide, padded with blanks. The dialog has to
// drop the padding: with it the field would already be full, and text added at the end would find
// no room.
void JournalCommandsTest::typingAfterTheStoredPurposeJoinsIt() {
    PaymentFixture f;
    f.db.addJournal(); // purpose "Налог на доходы физических лиц", read back padded to its width
    f.cursors.journal().requery();
    QString shown;
    f.port.onDialog([](QDialog& d) {
        click(d, "btnNaznPlat");
        click(d, "BitBtn1");
    });
    f.port.onDialog([&](QDialog& d) {
        auto* purpose = child<QLineEdit>(d, "edtPrimech");
        shown = purpose->text();
        // End puts the cursor behind the last character of the field, which is where padding left
        // in place would make itself felt.
        QTest::keyClick(purpose, Qt::Key_End);
        purpose->insert(QStringLiteral(" за март")); // typed at the cursor
        click(d, "BitBtn1");                         // the stored type НС stays checked
    });
    editPaymentOrder(f.ctx, f.state);
    QCOMPARE(shown, QStringLiteral("Налог на доходы физических лиц"));
    QCOMPARE(f.journalRow().trimmed("nazn_plat"), QStringLiteral("Налог на доходы физических лиц за март"));
}

// Compares the state and the visible fields before and after an identification that was changed
// and then cancelled.
void JournalCommandsTest::cancelRestoresIdentification() {
    PaymentFixture f;
    f.db.addNalog(f.payer, "18210301000011000110", "НДС", "22222222222", "770199999");
    JournalRow stored;
    stored.idNalog = f.nalog;
    f.db.addJournal(stored);
    f.cursors.journal().requery();

    PaymentOrderState before, after;
    QString lineBefore, lineAfter, kppBefore, kppAfter;
    f.port.onDialog([&](QDialog& d) {
        // A copy of the whole state, taken before the inner dialog can touch it; the second copy
        // below is taken as soon as that dialog has closed.
        before = f.state;
        lineBefore = child<QLineEdit>(d, "EdtNazn_plat")->text();
        kppBefore = child<QLineEdit>(d, "edtKpp")->text();
        click(d, "btnNaznPlat");
        after = f.state;
        lineAfter = child<QLineEdit>(d, "EdtNazn_plat")->text();
        kppAfter = child<QLineEdit>(d, "edtKpp")->text();
        click(d, "BitBtn2");
    });
    QString kbkInside;
    f.port.onDialog([&](QDialog& d) {
        click(d, "rbtnTR");
        choose(d, "cmbNalog", 1);
        // Choosing a tax writes into the shared state at once, not on confirming. Cancel therefore
        // has to restore the old values and cannot merely skip a final step.
        kbkInside = f.state.CurKbk;
        click(d, "BitBtn2");
    });
    editPaymentOrder(f.ctx, f.state);
    // Without this check the comparisons below would also pass if the inner dialog had changed
    // nothing.
    QCOMPARE(kbkInside, "18210301000011000110"); // the other tax was taken while the dialog was open
    QCOMPARE(kppBefore, PaymentFixture::kKpp);
    QCOMPARE(kppAfter, kppBefore);
    QCOMPARE(lineAfter, lineBefore);
    QCOMPARE(after.CurKbk, before.CurKbk);
    QCOMPARE(after.CurOkato, before.CurOkato);
    QCOMPARE(after.CurIdNalog, before.CurIdNalog);
    QCOMPARE(after.CurOsnPlat, before.CurOsnPlat);
    QCOMPARE(after.CurNalPeriod, before.CurNalPeriod);
    QCOMPARE(after.CurNDocument, before.CurNDocument);
    QCOMPARE(after.CurDataDocument, before.CurDataDocument);
    QCOMPARE(after.CurVidPlat, before.CurVidPlat);
}

// The cursors also serve the browse windows, so the dialogs' handlers must look up their rows
// without moving them.
void JournalCommandsTest::handlersKeepBrowsePositions() {
    PaymentFixture f;
    const int second = f.db.addTaxpayer("ИП Сидоров", "500100732259", 1);
    const int bank2 = f.db.addBank("Второй банк");
    f.db.addRasschet(second, bank2, "40802810500000000009", "*");
    f.db.addRasschet(second, f.bank, "40802810000000000010");
    f.db.addNalog(second, "18210102020011000110", "НДФЛ ИП", "46000000000", "");
    f.db.addPoluch("ИФНС", f.db.addBankPoluch("Второй ГУ"));
    QHash<QString, int> positions;
    for (const QString& token : BrowseCursors::tokens()) {
        BrowseCursor* cursor = f.cursors.byToken(token);
        // Each cursor is put on its last row, away from the place where a fresh search or a reread
        // would leave it. The position is then recorded as the cursor reports it, which also
        // covers an empty table.
        cursor->open();
        cursor->setCurrentRow(cursor->count() - 1);
        positions.insert(token, cursor->currentRow());
    }
    // Goes through the handlers for payer, account, recipient and tax, each of which has to find
    // reference rows, and then cancels so that nothing is saved.
    f.port.onDialog([](QDialog& d) {
        choose(d, "cmbTaxPayer", 1);
        choose(d, "cmbRasschet", 1);
        choose(d, "cmbPoluch", 1);
        setAmount(d, "5           .  ");
        click(d, "btnNaznPlat");
        click(d, "BitBtn2");
    });
    f.port.onDialog([](QDialog& d) {
        choose(d, "cmbNalog", 0);
        click(d, "BitBtn2");
    });
    addPaymentOrder(f.ctx, f.state);
    // Makes sure that the inner dialog did open; otherwise its handler would have gone untested
    // without notice.
    QVERIFY(f.port.dialogs.contains("TfrmNaznPlatej"));
    for (const QString& token : BrowseCursors::tokens())
        QCOMPARE(f.cursors.byToken(token)->currentRow(), positions.value(token));
}

// The 31st of February has the right pattern but is no date. The identification must refuse to
// open, so only the order dialog gets a script.
void JournalCommandsTest::invalidStoredPeriodStopsTheIdentification() {
    PaymentFixture f;
    JournalRow stored;
    stored.osnplat = "ТР";
    stored.nalperiod = "31.02.2005";
    f.db.addJournal(stored);
    f.cursors.journal().requery();
    f.port.onDialog([](QDialog& d) {
        click(d, "btnNaznPlat");
        click(d, "BitBtn2");
    });
    editPaymentOrder(f.ctx, f.state);
    // The order dialog alone was opened: the message appears in place of the identification, and
    // the order dialog remains usable.
    QCOMPARE(f.port.dialogs, QStringList({"TfrmPlatej"}));
    QCOMPARE(f.port.messages.size(), 1);
    QCOMPARE(f.port.messages.first().icon, MsgIcon::Critical);
    QVERIFY2(f.port.messages.first().text.contains("31.02.2005"), qPrintable(f.port.messages.first().text));
    QVERIFY(f.port.messages.first().text.contains("ДД.ММ.ГГГГ"));
}

// Reference rows vanish while the dialog is open and its lists are already filled, as can happen
// when someone else deletes them.
void JournalCommandsTest::deletedReferenceRowsCrashNothing() {
    PaymentFixture f;
    f.port.onDialog([&](QDialog& d) {
        Store& store = f.db.store();
        // The first row of each table is removed, and the same entries are then chosen again so
        // that the handlers look for rows that are gone.
        for (const char* table : {"rasschet", "bank", "poluch", "bank_poluch", "taxpayer", "nalog"})
            store.remove(table, store.walk(table).first().rowid());
        choose(d, "cmbRasschet", 0);
        choose(d, "cmbPoluch", 0);
        choose(d, "cmbTaxPayer", 0);
        setAmount(d, "5           .  ");
        click(d, "btnNaznPlat");
        click(d, "BitBtn2");
    });
    QString bik = "x";
    f.port.onDialog([&](QDialog& d) {
        // Despite its name the variable takes the text of the tax list, which is empty once the
        // tax row has been deleted.
        bik = child<QComboBox>(d, "cmbNalog")->currentText();
        click(d, "BitBtn1"); // refused: no tax
        click(d, "BitBtn2");
    });
    addPaymentOrder(f.ctx, f.state);
    QCOMPARE(bik, QString());
    QCOMPARE(f.port.messages.size(), 1);
    QVERIFY(f.port.messages.first().text.contains("- НЕ ВЫБРАН НАЛОГ\n"));
    QCOMPARE(f.db.store().count("journal_platej"), 0);
}

void JournalCommandsTest::deleteTheOnlyOrder() {
    PaymentFixture f;
    addOrder(f);
    deletePaymentOrder(f.ctx);
    QCOMPARE(f.db.store().count("journal_platej"), 0);
    // Deleting the last order reports an empty journal, once.
    QCOMPARE(f.emptyCalls, 1);
    addOrder(f);
    // The new order gets 2: deleting an order does not give its number back, so a number is not
    // issued twice.
    QCOMPARE(f.journalRow().integer("id_journal"), 2);
}

// The journal's current order as a new one: the next number of the clock's
// year, the working date, the period one month on; the rest as stored.
// The bank's debit date (set by a statement's loading) shows in the order's
// window, where it cannot be changed; an edit keeps it, a copy is not debited.
void JournalCommandsTest::debitDateIsShownAndKeptNeverCopied() {
    PaymentFixture f;
    qint64 original = 0;
    f.db.addJournal({}, &original);
    f.db.store().update("journal_platej", original, {{"data_spis", QDate(2026, 3, 16)}});
    f.cursors.journal().requery();
    QVERIFY(f.cursors.journal().locateRowid(original));
    QString shown, copied = "not shown";
    bool editable = true;
    f.port.onDialog([&](QDialog& d) {
        auto* field = child<QLineEdit>(d, "edtDataSpis");
        shown = field->text();
        editable = field->isEnabled() && !field->isReadOnly();
        child<QLineEdit>(d, "EdtNazn_plat")->setText("Исправлено");
        click(d, "BitBtn1");
    });
    editPaymentOrder(f.ctx, f.state);
    QVERIFY2(f.port.messages.isEmpty(), qPrintable(f.port.messageTexts().join('\n')));
    QCOMPARE(shown, "16.03.2026");
    QVERIFY(!editable);
    QCOMPARE(f.journalRow(0).date("data_spis"), QDate(2026, 3, 16));

    f.port.onDialog([&](QDialog& d) {
        copied = child<QLineEdit>(d, "edtDataSpis")->text();
        click(d, "BitBtn1");
    });
    copyPaymentOrder(f.ctx, f.state);
    QCOMPARE(copied, "");
    QCOMPARE(f.db.store().count("journal_platej"), 2);
    QVERIFY(f.journalRow(1).value("data_spis").isNull());
    QCOMPARE(f.journalRow(0).date("data_spis"), QDate(2026, 3, 16));
}

// The journal's current order as a new one: the next number of the clock's
// year, the working date, the period one month on; the rest as stored.
void JournalCommandsTest::copyIsANewOrderWithTheNextNumber() {
    // The stored order has a period at the end of a year, a print date and a status with an
    // addition to the name, so the columns that must change and those that must not can be told
    // apart.
    PaymentFixture f;
    f.db.addVidPlat("Почтой");
    JournalRow stored;
    stored.kopecks = 4567800;
    stored.status = "09";
    stored.dopNazv = "(ИП)";
    stored.nalperiod = "МС.12.2025";
    stored.datadocument = QDate(2025, 12, 5);
    stored.dataPrint = QDate(2025, 12, 6);
    stored.naznPlat = "НДФЛ за декабрь";
    qint64 original = 0;
    f.db.addJournal(stored, &original);
    f.db.store().setYearCounter("2026", 12);
    f.cursors.journal().requery();
    QVERIFY(f.cursors.journal().locateRowid(original));
    QString number, line, status;
    QDate date;
    f.port.onDialog([&](QDialog& d) {
        number = child<MaskedEdit>(d, "edtNumber")->maskedText().trimmed();
        date = child<DateEdit>(d, "edtDate")->date();
        line = child<QLineEdit>(d, "EdtNazn_plat")->text();
        status = child<QComboBox>(d, "cmbstatus")->currentText();
        // A copy brings its identification with it, so "Сохранить" is accepted without "..." being
        // pressed.
        click(d, "BitBtn1"); // saved as it stands, the identification not reopened
    });
    copyPaymentOrder(f.ctx, f.state);
    QVERIFY(f.port.messages.isEmpty());
    QCOMPARE(number, "12");
    QCOMPARE(date, f.ctx.workDate);
    // The period has already moved on in the dialog, before saving: December 2025 is followed by
    // 01.2026.
    QVERIFY2(line.contains("МС.01.2026"), qPrintable(line));
    QVERIFY(status.startsWith("09 - "));

    QCOMPARE(f.db.store().count("journal_platej"), 2);
    const Record before = f.journalRow(0), copy = f.journalRow(1);
    QCOMPARE(before.rowid(), original);
    QCOMPARE(before.trimmed("nalperiod"), "МС.12.2025"); // the original is untouched
    QCOMPARE(copy.integer("id_journal"), 12);
    QCOMPARE(copy.date("data_plat"), f.ctx.workDate);
    QCOMPARE(copy.trimmed("nalperiod"), "МС.01.2026");
    QVERIFY(copy.value("data_print").isNull());
    // The remaining columns are compared as raw values, padding included, and the name of the
    // column is printed if one differs. The number, the order date, the period and the print date
    // are left out because they are meant to change.
    for (const char* column : {"summa_plat", "id_taxpayer", "id_rasschet", "id_poluch", "id_vid", "id_ocher",
                               "id_vidplat", "id_nalog", "status", "dop_nazv", "kbk", "okato", "osnplat",
                               "ndocument", "datadocument", "vidplat", "nazn_plat"})
        QVERIFY2(copy.value(column) == before.value(column), column);
    QCOMPARE(f.db.store().yearCounter("2026"), 13);
    // A saved copy reports a change of the journal just as an Add does.
    QCOMPARE(f.updateCalls, 1);
    QCOMPARE(f.cursors.journal().current()->rowid(), copy.rowid());
}

// The dialog shows 7 in each case. When another order takes 7, the save issues 8; when the counter
// is set back to 3, it issues 3, and the message then gives a different reason.
void JournalCommandsTest::numberIsIssuedWhenSaved_data() {
    QTest::addColumn<bool>("copying");
    QTest::addColumn<bool>("counterSetBack"); // else another order is saved meanwhile
    QTest::addColumn<int>("issued");
    QTest::addColumn<QString>("message");
    QTest::newRow("add, another order saved meanwhile")
        << false << false << 8
        << "Платежному поручению присвоен номер 8: номер 7 тем временем получило другое платежное поручение.";
    QTest::newRow("copy, another order saved meanwhile")
        << true << false << 8
        << "Платежному поручению присвоен номер 8: номер 7 тем временем получило другое платежное поручение.";
    QTest::newRow("add, the counter set back meanwhile")
        << false << true << 3
        << "Платежному поручению присвоен номер 3, а не 7: счетчик номеров тем временем изменён.";
}

// The number the dialog shows is proposed; the save issues the year's next
// number as it is then. A different one is told after saving, with the
// journal standing on the order saved. Only a shared database's dialog says
// beforehand that the number is proposed.
void JournalCommandsTest::numberIsIssuedWhenSaved() {
    QFETCH(bool, copying);
    QFETCH(bool, counterSetBack);
    QFETCH(int, issued);
    QFETCH(QString, message);
    PaymentFixture f;
    Store& store = f.db.store();
    qint64 original = 0;
    if (copying) {
        JournalRow stored;
        stored.year = "2026";
        f.db.addJournal(stored, &original);
        f.cursors.journal().requery();
        QVERIFY(f.cursors.journal().locateRowid(original));
    }
    // Set after the original has been stored, so that adding and copying both start from 7
    // whatever that row did to the counter.
    store.setYearCounter("2026", 7);
    QString shown;
    bool proposedNote = false;
    qint64 meanwhile = 0;
    // Runs while the dialog is open: the number has been shown, but the order is not yet saved.
    // That is the moment at which a second user could interfere.
    const auto otherSave = [&](QDialog& d) {
        shown = child<MaskedEdit>(d, "edtNumber")->maskedText().trimmed();
        proposedNote = d.findChild<QLabel*>("lblNumberProposed") != nullptr;
        if (counterSetBack) {
            store.setYearCounter("2026", 3);
            return;
        }
        JournalRow other;
        other.year = "2026";
        // A row stored with a year takes its number from that year's counter, so this one gets the
        // 7 that the open dialog is still showing and leaves 8 behind.
        QCOMPARE(f.db.addJournal(other, &meanwhile), 7);
    };
    if (copying) {
        // Copying needs no identification script, because the copied identification is accepted as
        // it stands.
        f.port.onDialog([&](QDialog& d) {
            otherSave(d);
            click(d, "BitBtn1");
        });
        copyPaymentOrder(f.ctx, f.state);
    } else {
        f.port.onDialog(orderWithIdentification("1500        .  ", otherSave));
        f.port.onDialog([](QDialog& d) { confirmIdentification(d); });
        addPaymentOrder(f.ctx, f.state);
    }
    QCOMPARE(shown, "7");
    // The label is looked up by name and its mere presence counts: it exists on the shared
    // PostgreSQL database and not on the embedded one.
    QCOMPARE(proposedNote, store.engine() == Store::Engine::PostgreSQL);
    QCOMPARE(f.port.messageTexts(), QStringList{message});
    QCOMPARE(f.port.messages[0].icon, MsgIcon::Information);

    const std::optional<Record> saved = f.cursors.journal().current();
    QVERIFY(saved);
    // When nothing was copied, original stays 0, so the comparison then matters for the other
    // order alone.
    QVERIFY(saved->rowid() != original && saved->rowid() != meanwhile);
    QCOMPARE(saved->integer("id_journal"), issued);
    // A copy takes the 1000.00 of the stored row, while the Add has the 1500 typed in its script.
    QCOMPARE(saved->kopecks("summa_plat"), qint64(copying ? 100000 : 150000));
    QCOMPARE(store.yearCounter("2026"), issued + 1);
    // Counts the original and its copy, or the added order alone, plus the other order in the
    // cases where one was stored: a copy with another order saved meanwhile makes 3.
    QCOMPARE(store.count("journal_platej"), (copying ? 2 : 1) + (counterSetBack ? 0 : 1));
}

void JournalCommandsTest::copyCancelledStoresNothing() {
    PaymentFixture f;
    f.db.addJournal();
    f.cursors.journal().requery();
    f.port.onDialog([](QDialog& d) { click(d, "BitBtn2"); });
    copyPaymentOrder(f.ctx, f.state);
    QCOMPARE(f.db.store().count("journal_platej"), 1);
    // The counter still stands at 1: the number proposed to the cancelled copy was not used up.
    QCOMPARE(f.db.store().yearCounter("2026"), 1);
    QCOMPARE(f.updateCalls, 0);

    // With an empty journal there is nothing to copy.
    PaymentFixture empty;
    // No script is queued for this fixture, and the empty list of dialogs shows that the command
    // returned before opening one.
    copyPaymentOrder(empty.ctx, empty.state);
    QVERIFY(empty.port.dialogs.isEmpty());
}

// A ТП period moves on by its own unit, a quarter here, so the fourth quarter of 2025 becomes the
// first of 2026. A basis with a calendar date has no next period and keeps its date.
void JournalCommandsTest::copyOpensTheIdentificationOnTheNextPeriod_data() {
    QTest::addColumn<QString>("basis");
    QTest::addColumn<QString>("period");
    QTest::addColumn<QString>("stored");
    QTest::newRow("quarter into the next year") << "ТП"
                                                << "КВ.04.2025"
                                                << "КВ.01.2026";
    QTest::newRow("date basis keeps its date") << "ТР"
                                               << "15.03.2005"
                                               << "15.03.2005";
}

void JournalCommandsTest::copyOpensTheIdentificationOnTheNextPeriod() {
    QFETCH(QString, basis);
    QFETCH(QString, period);
    QFETCH(QString, stored);
    PaymentFixture f;
    JournalRow row;
    row.osnplat = basis;
    row.nalperiod = period;
    row.ndocument = "12";
    f.db.addJournal(row);
    f.cursors.journal().requery();
    QString shown;
    f.port.onDialog([](QDialog& d) {
        click(d, "btnNaznPlat");
        click(d, "BitBtn1");
    });
    f.port.onDialog([&](QDialog& d) {
        // The period is read from the controls that its basis uses, three lists for ТП and one
        // date picker for ТР, and put together in the form in which it is stored.
        if (basis == "ТП")
            shown = child<QComboBox>(d, "cmbNalPerTP")->currentText() + "." +
                    child<QComboBox>(d, "cmbMonth")->currentText() + "." +
                    child<QComboBox>(d, "cmbYear")->currentText();
        else
            shown = child<DateEdit>(d, "DateTR")->date().toString("dd.MM.yyyy");
        click(d, "BitBtn1");
    });
    copyPaymentOrder(f.ctx, f.state);
    QVERIFY(f.port.messages.isEmpty());
    QCOMPARE(shown, stored);
    QCOMPARE(f.journalRow(1).trimmed("nalperiod"), stored);
    QCOMPARE(f.journalRow(1).trimmed("osnplat"), basis);
}

// A period is its kind, a number and a year. The number grows by one and starts again at 01 in the
// next year after 12 months, 4 quarters or 2 half-years; a yearly period keeps 00 and changes the
// year. Text that is no valid period comes back unchanged.
void JournalCommandsTest::nextTaxPeriod_data() {
    QTest::addColumn<QString>("period");
    QTest::addColumn<QString>("next");
    QTest::newRow("month") << "МС.01.2026"
                           << "МС.02.2026";
    QTest::newRow("December") << "МС.12.2025"
                              << "МС.01.2026";
    QTest::newRow("quarter") << "КВ.02.2026"
                             << "КВ.03.2026";
    QTest::newRow("fourth quarter") << "КВ.04.2025"
                                    << "КВ.01.2026";
    QTest::newRow("second half-year") << "ПЛ.02.2025"
                                      << "ПЛ.01.2026";
    QTest::newRow("year") << "ГД.00.2025"
                          << "ГД.00.2026";
    QTest::newRow("month out of range") << "МС.13.2026"
                                        << "МС.13.2026";
    QTest::newRow("a date") << "15.03.2005"
                            << "15.03.2005";
    QTest::newRow("zero") << "0"
                          << "0";
}

void JournalCommandsTest::nextTaxPeriod() {
    QFETCH(QString, period);
    QFETCH(QString, next);
    // The qualification is needed: inside this slot the plain name would find the slot itself,
    // which takes no arguments, and hide the function under test.
    QCOMPARE(tarvena::nextTaxPeriod(period), next);
}

// A disk that fills up while an order is typed: "Сохранить" tells in Russian
// that nothing was saved and why, the dialog comes back holding the order as
// typed, identification included; once there is room again the same order is saved.
void JournalCommandsTest::failedAddKeepsTheOrderInItsDialog() {
    // Relies on SQLite's limit on the number of pages in a database file, so it runs on the
    // embedded database alone.
    TARVENA_EMBEDDED_ONLY(); // a file's size limit
    PaymentFixture f;
    addOrder(f); // number 1 of 2026
    f.port.clearLog();
    Store& store = f.db.store();
    QSqlQuery sql(store.database());
    QVERIFY(sql.exec(QStringLiteral("PRAGMA page_count")) && sql.next());
    const int pages = sql.value(0).toInt();
    // Finishing the query releases the statement, so that no open read stands in the way of the
    // next ones.
    sql.finish();
    // The limit is set to the present size, so the file cannot grow. SQLite keeps this limit for
    // the connection, and the order is saved through the same connection.
    QVERIFY(sql.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages)));
    sql.finish();
    const Record first = f.journalRow();
    const QStringList columns = store.columns(QStringLiteral("journal_platej"));
    // Pages already in the file may still have room, so rows are added until an insert fails.
    // Their numbers start at 1000 to stay clear of number 2, which the order under test will
    // receive.
    for (int number = 1000;; ++number) { // orders like the first until the file is full
        QStringList marks;
        for (qsizetype i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        sql.prepare(QStringLiteral("INSERT INTO journal_platej (%1) VALUES (%2)")
                        .arg(columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
        // Values are bound in the order of the column list; the number is the one column that
        // differs from the first order.
        for (const QString& column : columns)
            sql.addBindValue(column == QLatin1String("id_journal") ? QVariant(number) : first.value(column));
        if (!sql.exec())
            break;
        // Ends the test instead of looping for good if the limit has no effect.
        QVERIFY(number < 20000);
    }
    sql.finish();
    // Counted after the file is full, so the final check can ask for exactly one order more.
    const int orders = store.count(QStringLiteral("journal_platej"));

    QString amountAgain;
    QString lineAgain;
    QString numberAgain;
    f.port.onDialog(orderWithIdentification("2750        .25"));
    f.port.onDialog([&](QDialog& d) {
        child<QLineEdit>(d, "edtPrimech")->setText(QStringLiteral("Налог за март"));
        confirmIdentification(d);
    });
    // The third script answers the reopened dialog. It reads what is left of the input, makes room
    // and saves again without pressing "...", which succeeds only if the identification was kept
    // as well.
    f.port.onDialog([&](QDialog& d) {
        amountAgain = child<MaskedEdit>(d, "edtSumma")->maskedText();
        lineAgain = child<QLineEdit>(d, "EdtNazn_plat")->text();
        numberAgain = child<MaskedEdit>(d, "edtNumber")->maskedText().trimmed();
        QSqlQuery room(f.db.store().database());
        // Four times the old page count leaves ample room for one row and its counter.
        QVERIFY(room.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages * 4)));
        room.finish();
        click(d, "BitBtn1");
    });
    addPaymentOrder(f.ctx, f.state);
    QCOMPARE(f.port.dialogs, (QStringList{"TfrmPlatej", "TfrmNaznPlatej", "TfrmPlatej"}));
    QCOMPARE(f.port.messages.size(), 1);
    const QString message = f.port.messages[0].text;
    QVERIFY2(message.contains(QStringLiteral("нет свободного места")), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("журнал платежных поручений")), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("Всё введённое осталось в окне")), qPrintable(message));
    // The field pads the amount with blanks, so they are removed before comparing.
    QCOMPARE(amountAgain.remove(QLatin1Char(' ')), QStringLiteral("2750.25"));
    QCOMPARE(numberAgain, QStringLiteral("2"));
    QVERIFY2(lineAgain.contains(QStringLiteral("ТП")), qPrintable(lineAgain));

    QCOMPARE(store.count(QStringLiteral("journal_platej")), orders + 1);
    // The store is searched by number, as the filler rows make the position of the new order in
    // the journal uncertain.
    const Record saved = *store.find(QStringLiteral("journal_platej"), QStringLiteral("id_journal"), 2);
    QCOMPARE(saved.kopecks("summa_plat"), qint64(275025));
    QCOMPARE(saved.trimmed("nazn_plat"), QStringLiteral("Налог за март"));
    QCOMPARE(saved.trimmed("osnplat"), QStringLiteral("ТП"));
    // Number 1 went to the first order and 2 to this one. The failed attempt left no gap, so 3
    // comes next.
    QCOMPARE(store.yearCounter(QStringLiteral("2026")), 3);
}

// A database that can only be read: Edit's "Сохранить" says so, the dialog
// comes back with the changed amount, and Cancel leaves the order as it was.
void JournalCommandsTest::failedEditKeepsTheChangesInTheDialog() {
    // The order is added through the writable store and then edited through a second, read-only
    // one on the same database.
    PaymentFixture f;
    addOrder(f);
    f.port.clearLog();
    QString error;
    std::unique_ptr<Store> readOnly = f.db.openReadOnly(&error);
    QVERIFY2(readOnly, qPrintable(error));
    // The command takes its current order from the cursors in its context, so the read-only store
    // needs its own set, with the journal opened before Edit is called.
    BrowseCursors cursors(*readOnly);
    cursors.journal().open();
    CommandContext ctx = f.ctx;
    // Port, clock, dates and state are shared with the fixture, so scripts and messages work as
    // usual while reads and writes go to the read-only store.
    CommandContext readOnlyCtx{*readOnly, cursors, f.port, f.clock, ctx.workDate, ctx.token, nullptr, {}, {}};
    QString amountAgain;
    f.port.onDialog([](QDialog& d) {
        setAmount(d, QStringLiteral("99          .  "));
        click(d, "BitBtn1");
    });
    f.port.onDialog([&](QDialog& d) {
        amountAgain = child<MaskedEdit>(d, "edtSumma")->maskedText();
        click(d, "BitBtn2");
    });
    editPaymentOrder(readOnlyCtx, f.state);
    QCOMPARE(f.port.dialogs, (QStringList{"TfrmPlatej", "TfrmPlatej"}));
    QCOMPARE(f.port.messages.size(), 1);
    // On the server the login may only read: the server refuses the write.
    const QString cause = TestDatabase::onServer() ? QStringLiteral("права на это действие")
                                                   : QStringLiteral("только для чтения");
    QVERIFY2(f.port.messages[0].text.contains(cause), qPrintable(f.port.messages[0].text));
    QCOMPARE(amountAgain.remove(QLatin1Char(' ')), QStringLiteral("99.00"));
    // Read through the fixture's writable store: still the original 1500.00 and not the 99 typed
    // into the dialog.
    QCOMPARE(f.journalRow().kopecks("summa_plat"), qint64(150000));
}

// The document number and the purpose take no more than their columns hold.
void JournalCommandsTest::identificationTextsTakeTheirColumnsWidth() {
    PaymentFixture f;
    int number = -1;
    QString left;
    QString typed;
    f.port.onDialog(orderWithIdentification("1500        .  "));
    f.port.onDialog([&](QDialog& d) {
        number = child<QLineEdit>(d, "edtNumberDocument")->maxLength();
        auto* edit = child<QLineEdit>(d, "edtPrimech");
        edit->setFocus();
        QTest::keyClicks(edit, QString(250, QLatin1Char('x')));
        typed = edit->text();
        left = child<QLabel>(d, "lblPrimechLeft")->text();
        confirmIdentification(d);
    });
    addPaymentOrder(f.ctx, f.state);
    QCOMPARE(number, 15);
    QCOMPARE(left, QStringLiteral("Осталось 0 знаков"));
    QCOMPARE(typed.size(), 210);
    // Typed one by one past the end: told by the counter, not by a message each time.
    QVERIFY2(f.port.messages.isEmpty(), qPrintable(f.port.messageTexts().join(QLatin1Char('\n'))));
    QCOMPARE(f.journalRow().trimmed("nazn_plat"), QString(210, QLatin1Char('x')));
}

// What the order's form cannot print is refused where it was typed or
// pasted: the identification dialog stays open with the text as it was, the
// message names the character and the field. What the font has is saved.
void JournalCommandsTest::unprintableIdentificationIsRefused_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("pasted");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("refused"); // the line; empty: saved
    const QString purpose = QStringLiteral("НАЗНАЧЕНИЕ ПЛАТЕЖА");
    QTest::newRow("emoji pasted into the purpose")
        << "edtPrimech" << true << QStringLiteral("Налог \U0001F600 за март")
        << unprintable(purpose, QStringLiteral("«\U0001F600» (U+1F600)"));
    QTest::newRow("CJK typed in the purpose") << "edtPrimech" << false << QStringLiteral("Налог 中")
                                              << unprintable(purpose, QStringLiteral("«中» (U+4E2D)"));
    QTest::newRow("combining mark the font lacks in the purpose")
        << "edtPrimech" << false << QStringLiteral("Налог 1\u20DD")
        << unprintable(purpose, QStringLiteral("«\u25CC\u20DD» (U+20DD)"));
    QTest::newRow("emoji in the УИН")
        << "edtKod" << true << QStringLiteral("\U0001F600")
        << unprintable(QStringLiteral("КОД (УИН)"), QStringLiteral("«\U0001F600» (U+1F600)"));
    QTest::newRow("Latin letters pasted, saved")
        << "edtPrimech" << true << QStringLiteral("Tax for March, Qwerty") << QString();
    QTest::newRow("numero sign and quotes, saved")
        << "edtPrimech" << false << QStringLiteral("Требование № 5 «об уплате»") << QString();
}

void JournalCommandsTest::unprintableIdentificationIsRefused() {
    QFETCH(QString, field);
    QFETCH(bool, pasted);
    QFETCH(QString, value);
    QFETCH(QString, refused);
    PaymentFixture f;
    bool identified = false;
    QString kept;
    f.port.onDialog([&](QDialog& d) {
        setAmount(d, QStringLiteral("1500        .  "));
        click(d, "btnNaznPlat");
        click(d, identified ? "BitBtn1" : "BitBtn2");
    });
    f.port.onDialog([&](QDialog& d) {
        auto* edit = child<QLineEdit>(d, qPrintable(field));
        edit->clear();
        if (pasted) {
            QApplication::clipboard()->setText(value);
            edit->paste();
        } else {
            edit->insert(value);
        }
        confirmIdentification(d);
        identified = d.result() == QDialog::Accepted;
        kept = edit->text();
        if (!identified) {
            QCOMPARE(d.focusWidget(), edit);
            click(d, "BitBtn2");
        }
    });
    addPaymentOrder(f.ctx, f.state);
    QCOMPARE(kept, value); // nothing typed or pasted is dropped
    if (refused.isEmpty()) {
        QVERIFY(identified);
        QCOMPARE(f.port.messageTexts(), QStringList());
        QCOMPARE(f.db.store().count(QStringLiteral("journal_platej")), 1);
        QCOMPARE(f.journalRow().trimmed("nazn_plat"), value);
    } else {
        QVERIFY(!identified);
        QCOMPARE(f.port.messageTexts(),
                 QStringList{QStringLiteral("НЕВЕРНО ЗАПОЛНЕНА ИНФОРМАЦИЯ, ИДЕНТИФИЦИРУЮЩАЯ ПЛАТЕЖ:\n") +
                             refused + QLatin1Char('\n')});
        QCOMPARE(f.db.store().count(QStringLiteral("journal_platej")), 0);
    }
}

// The payer's status is typed in the order dialog itself: its check is the
// order's, on Сохранить.
void JournalCommandsTest::unprintableStatusIsRefused() {
    PaymentFixture f;
    f.port.onDialog(orderWithIdentification(QStringLiteral("1500        .  "), [&](QDialog& d) {
        child<QComboBox>(d, "cmbstatus")->setEditText(QStringLiteral("0\U0001F600"));
    }));
    f.port.onDialog([](QDialog& d) { confirmIdentification(d); });
    addPaymentOrder(f.ctx, f.state);
    QCOMPARE(f.port.dialogsLeftOpen, QStringList{"TfrmPlatej"});
    QCOMPARE(f.port.messageTexts(),
             QStringList{QStringLiteral("СОХРАНИТЬ ПЛАТЕЖНОЕ ПОРУЧЕНИЕ НЕВОЗМОЖНО, ТАК КАК:\n") +
                         unprintable(QStringLiteral("СТАТУС"), QStringLiteral("«\U0001F600» (U+1F600)")) +
                         QLatin1Char('\n')});
    QCOMPARE(f.db.store().count(QStringLiteral("journal_platej")), 0);
}

// Creates the QApplication that the dialogs need and runs the slots. The generated file is
// included below because a class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_MAIN(JournalCommandsTest)
#include "test_journal_commands.moc"

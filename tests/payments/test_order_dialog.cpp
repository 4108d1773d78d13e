/*
 * Drives the payment order form as a user would, through its child widgets, and checks what it
 * shows, what it stores and when it agrees to close. Each test builds its own fixture and form.
 * The form works on the fixture's state object, so a test can set that state, fire a handler or
 * key, and read the outcome from the widgets or from the same state. Warnings and requests for
 * other dialogs go to the fixture's port, which records them in place of a real message box. Slots
 * ending in _data supply the rows for the slot of the same name, and child widgets are looked up
 * by object name, so renaming one in the form breaks tests here.
 */
#include "payments/payment_order_dialog.h"
#include "tests/payments/payment_fixture.h"
#include "ui/date_edit.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace tarvena;
using namespace tarvena::test;

namespace {

// An empty amount is not an empty string. The field is 15 characters wide: 12 places before the
// point, the point itself and two for kopecks. Amounts written straight into the field below keep
// that width.
const QString kBareMask = blanks(12) + "." + blanks(2);

// Member order matters. The form is constructed from parts of f, so f has to be declared first;
// destruction runs in reverse, so the form goes before the state and port it was given.
struct OrderDialog {
    PaymentFixture f;
    TfrmPlatej dialog{f.db.store(), f.port, f.clock, f.ctx.workDate, f.state};
};

} // namespace

class OrderDialogTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void controls();
    void amountHandlers_data();
    void amountHandlers();
    void typedAmountKeepsWhatTheMaskAccepts_data();
    void typedAmountKeepsWhatTheMaskAccepts();
    void amountRetypedAfterTab_data();
    void amountRetypedAfterTab();
    void refreshNaznLine_data();
    void refreshNaznLine();
    void closeCheck_data();
    void closeCheck();
    void focusAfterCloseCheck_data();
    void focusAfterCloseCheck();
    void cancelIsNotChecked();
    void enterSavesEscapeCancels_data();
    void enterSavesEscapeCancels();
    void amountMissingRefusesIdentification_data();
    void amountMissingRefusesIdentification();
    void taxpayerChangeFillsAccountsAndClearsIdentification();
};

void OrderDialogTest::controls() {
    OrderDialog o;
    TfrmPlatej& d = o.dialog;
    QCOMPARE(d.objectName(), "TfrmPlatej");
    QCOMPARE(d.windowTitle(), "ПЛАТЕЖНОЕ ПОРУЧЕНИЕ");
    QCOMPARE(d.property("helpContext").toInt(), 200);
    QCOMPARE(child<MaskedEdit>(d, "edtSumma")->maskedText(), kBareMask);
    QVERIFY(!child<QWidget>(d, "edtNumber")->isEnabled());
    // These fields are filled by the form from the chosen taxpayer and recipient, so the user must
    // not be able to type in them.
    for (const char* name :
         {"edtInn", "edtKpp", "edtBikBank_plat", "edtSchet_Bank_plat", "edtNaimk_bank_plat", "edtInnPoluch",
          "edtKppPoluch", "edtName_Poluch_p", "edtSchet_Poluch", "edtBikBank_poluch", "edtSchet_Bank_p",
          "edtName_Bank_poluch"})
        QVERIFY2(!child<QWidget>(d, name)->isEnabled(), name);
    QVERIFY(child<QLineEdit>(d, "EdtNazn_plat")->isReadOnly());
    QCOMPARE(child<QPushButton>(d, "btnNaznPlat")->text(), "...");
    QCOMPARE(child<QPushButton>(d, "BitBtn1")->text(), "Сохранить");
    QCOMPARE(child<QPushButton>(d, "BitBtn2")->text(), "Отказаться");

    auto* status = child<QComboBox>(d, "cmbstatus");
    // The user may type a status as well as pick one. NoInsert stops Enter from adding the typed
    // text to the list, and the completer Qt gives an editable combo box has to be removed, or
    // typing would be completed to a listed item.
    QVERIFY(status->isEditable());
    QCOMPARE(status->insertPolicy(), QComboBox::NoInsert);
    QVERIFY(!status->completer());
    QCOMPARE(status->count(), 15);
    // Qt shows ten rows by default; 15 lets the whole list open without scrolling.
    QCOMPARE(status->maxVisibleItems(), 15);
    QCOMPARE(status->itemText(7), "08 - плательщик иных обязательных платежей ");
    // The list is not in numeric order: index 10 holds 12 and index 11 holds 11, while index 7
    // holds 08. A status code therefore can't be worked out from the index. The texts are compared
    // exactly, trailing and inner blanks included.
    QCOMPARE(status->itemText(10).left(2), "12");
    QCOMPARE(status->itemText(11), "11 - адвокат, учред. ад. кабинет" + blanks(40) + "(адвокат) ");
    QCOMPARE(status->itemText(14), "15 -  кредит. орг-ция , оформившая сводный расч. документ ФЛ");
}

// The amount as left in the field, then as the exit and the enter handlers show it.
void OrderDialogTest::amountHandlers_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("onExit");
    QTest::addColumn<QString>("onEnter");
    // The digits typed at the left are moved against the point and the kopecks filled: four digits
    // plus eight blanks become eight blanks plus 1234.00, still 15 characters.
    QTest::newRow("whole 1234") << "1234        .  " << blanks(8) + "1234.00" << blanks(8) + "1234.00";
    QTest::newRow("only 5 after the point")
        << "            .5 " << blanks(11) + "0.50" << blanks(11) + "0.50";
    QTest::newRow("12 and 5") << "12          .5 " << blanks(10) + "12.50" << blanks(10) + "12.50";
    QTest::newRow("7 before the point") << "7           .  " << blanks(11) + "7.00" << blanks(11) + "7.00";
    QTest::newRow("nothing typed") << kBareMask << kBareMask << kBareMask;
    // Zero counts as no amount, so the field goes back to the bare mask and does not show 0.00.
    QTest::newRow("zero") << "0           .00" << kBareMask << kBareMask;
    // Twelve digits fill every place before the point, leaving no padding, and must come through
    // without rounding.
    QTest::newRow("largest") << "999999999999.99"
                             << "999999999999.99"
                             << "999999999999.99";
    // The smallest amount that is not zero; it must not be wiped as the zero row is.
    QTest::newRow("one kopeck") << "            .01" << blanks(11) + "0.01" << blanks(11) + "0.01";
}

void OrderDialogTest::amountHandlers() {
    QFETCH(QString, typed);
    QFETCH(QString, onExit);
    QFETCH(QString, onEnter);
    OrderDialog o;
    auto* summa = child<MaskedEdit>(o.dialog, "edtSumma");
    summa->setMaskedText(typed);
    o.dialog.edtSummaExit();
    QCOMPARE(summa->maskedText(), onExit);
    // The exit handler has already rewritten the field, so the raw text is put back. Otherwise the
    // enter handler would be tested only on text that is already normalized.
    summa->setMaskedText(typed);
    o.dialog.edtSummaEnter();
    QCOMPARE(summa->maskedText(), onEnter);
}

void OrderDialogTest::typedAmountKeepsWhatTheMaskAccepts_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("normalized");
    // Rejected letters take up no position: 1a2b3 leaves 123, shown as 123.00.
    QTest::newRow("letters") << "1a2b3" << blanks(9) + "123.00";
    // A comma works as the decimal point and moves typing to the kopecks, so the 5 becomes 50
    // kopecks.
    QTest::newRow("comma to the kopecks") << "12,5" << blanks(10) + "12.50";
    // The second separator is dropped without moving the cursor: 2 and 3 land side by side in the
    // kopecks, giving 1.23.
    QTest::newRow("two separators") << "1.2.3" << blanks(11) + "1.23";
}

void OrderDialogTest::typedAmountKeepsWhatTheMaskAccepts() {
    QFETCH(QString, keys);
    QFETCH(QString, normalized);
    OrderDialog o;
    auto* summa = child<MaskedEdit>(o.dialog, "edtSumma");
    // Key presses go in at the cursor, so it is put on the first place before the point to make
    // the result independent of where the field leaves it.
    summa->setCursorPosition(0);
    QTest::keyClicks(summa, keys);
    o.dialog.edtSummaExit();
    QCOMPARE(summa->maskedText(), normalized);
}

// An order's amount reached by Tab from the date or Shift+Tab from the kind
// of payment is replaced by what is typed, as in any other field; typing must
// not be lost past the kopecks.
void OrderDialogTest::amountRetypedAfterTab_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("key");
    QTest::newRow("Tab from the date") << "edtDate" << int(Qt::Key_Tab);
    QTest::newRow("Shift+Tab from the kind of payment") << "cmbVidPlat" << int(Qt::Key_Backtab);
}

void OrderDialogTest::amountRetypedAfterTab() {
    QFETCH(QString, from);
    QFETCH(int, key);
    OrderDialog o;
    auto* summa = child<MaskedEdit>(o.dialog, "edtSumma");
    setAmount(o.dialog, "2500" + blanks(8) + ".  ");
    // Brings the amount to the right-aligned form it has once entered. Its digits then sit at the
    // end of the field, which is where retyping could go wrong.
    o.dialog.edtSummaExit();
    QCOMPARE(summa->maskedText(), blanks(8) + "2500.00");
    o.dialog.show();
    o.dialog.activateWindow();
    // Tab navigation and QApplication::focusWidget() depend on the window being active; being
    // merely visible is not enough.
    QVERIFY(QTest::qWaitForWindowActive(&o.dialog));
    QWidget* start = child<QWidget>(o.dialog, from.toLatin1().constData());
    start->setFocus(Qt::OtherFocusReason);
    // Backtab is what Qt reports for Shift+Tab, so the modifier is sent along with it to match a
    // real key press.
    QTest::keyClick(start, Qt::Key(key), key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
    QCOMPARE(QApplication::focusWidget(), summa);
    QTest::keyClicks(summa, QStringLiteral("3500"));
    // No handler is called directly here: leaving the field by Tab has to normalize 3500 by
    // itself. Digits left over from 2500 would show in the comparison below.
    QTest::keyClick(summa, Qt::Key_Tab);
    QCOMPARE(summa->maskedText(), blanks(8) + "3500.00");
}

void OrderDialogTest::refreshNaznLine_data() {
    QTest::addColumn<QString>("vidPlat");
    QTest::addColumn<QString>("nDocument");
    QTest::addColumn<QString>("kbk");
    QTest::addColumn<QString>("shownDocument");
    // The payment type decides the 14th digit of the 20-digit code. Starting from ...0019000110,
    // ПЕ turns the 9 into 2 and gives ...0012000110; ИШ gives 3, ГП and НС give 1. A blank or
    // unknown type leaves the 9.
    QTest::newRow("ПЕ sets 2") << "ПЕ"
                               << "12"
                               << "18210102010012000110"
                               << "12";
    QTest::newRow("ИШ sets 3") << "ИШ"
                               << "12"
                               << "18210102010013000110"
                               << "12";
    QTest::newRow("ГП sets 1") << "ГП"
                               << "12"
                               << "18210102010011000110"
                               << "12";
    QTest::newRow("blank type keeps") << "  "
                                      << "12"
                                      << "18210102010019000110"
                                      << "12";
    QTest::newRow("unknown type keeps") << "XX"
                                        << "12"
                                        << "18210102010019000110"
                                        << "12";
    // Covers two rules at once: НС sets the digit to 1, and an empty document number becomes 0.
    QTest::newRow("empty number is 0") << "НС"
                                       << ""
                                       << "18210102010011000110"
                                       << "0";
}

void OrderDialogTest::refreshNaznLine() {
    QFETCH(QString, vidPlat);
    QFETCH(QString, nDocument);
    QFETCH(QString, kbk);
    QFETCH(QString, shownDocument);
    OrderDialog o;
    PaymentOrderState& s = o.f.state;
    // The 14th digit starts as 9, a value none of the tested types sets, so a kept digit can't be
    // mistaken for a replaced one.
    s.CurKbk = "18210102010019000110";
    s.CurOkato = "45286575000";
    s.CurOsnPlat = "ТП";
    s.CurNalPeriod = "МС.03.2026";
    s.CurNDocument = nDocument;
    s.CurDataDocument = "    0     ";
    s.CurVidPlat = vidPlat;
    o.dialog.RefreshNaznLine();
    // The refresh writes back to the state as well as to the line, so both the changed code and
    // the 0 for an empty number are checked there.
    QCOMPARE(s.CurKbk, kbk);
    QCOMPARE(s.CurNDocument, shownDocument);
    // The spacing between the parts is not uniform: most separators are bar(8, 8), but the one
    // before ТП is bar(8, 7) and the one before the payment type is bar(7, 7). The comparison is
    // exact, so a single blank more or less fails it. The date is passed through with its own
    // blanks.
    const QString expected = blanks(8) + kbk + bar(8, 8) + "45286575000" + bar(8, 7) + "ТП" + bar(8, 8) +
                             "МС.03.2026" + bar(8, 8) + shownDocument + bar(8, 8) + "    0     " + bar(7, 7) +
                             vidPlat + blanks(2);
    QCOMPARE(child<QLineEdit>(o.dialog, "EdtNazn_plat")->text(), expected);
}

void OrderDialogTest::closeCheck_data() {
    QTest::addColumn<bool>("identified");
    QTest::addColumn<bool>("accounts");
    QTest::addColumn<bool>("recipients");
    QTest::addColumn<bool>("taxpayers");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QStringList>("lines");
    // Left as typed, not right-aligned, so the check has to accept an amount that has not been
    // normalized.
    const QString ok = "10          .  ";
    QTest::newRow("complete") << true << true << true << true << ok << QStringList();
    QTest::newRow("no identification")
        << false << true << true << true << ok
        << QStringList{"- НЕОБХОДИМО ЗАПОЛНИТЬ ИНФОРМАЦИЮ, ИДЕНТИФИЦИРУЮЩУЮ ПЛАТЕЖ"};
    QTest::newRow("no account") << true << false << true << true << ok
                                << QStringList{"- НЕ ВЫБРАН РАСЧЕТНЫЙ СЧЕТ НАЛОГОПЛАТЕЛЬЩИКА"};
    QTest::newRow("no recipient") << true << true << false << true << ok
                                  << QStringList{"- НЕ ВЫБРАН ПОЛУЧАТЕЛЬ П/П"};
    QTest::newRow("no taxpayer") << true << true << true << false << ok
                                 << QStringList{"- НЕ ВЫБРАН НАЛОГОПЛАТЕЛЬЩИК"};
    QTest::newRow("no amount") << true << true << true << true << kBareMask
                               << QStringList{"- НЕ ВВЕДЕНА СУММА ПО П/П"};
    // A typed zero is refused with the same line as an empty field.
    QTest::newRow("amount 0.00") << true << true << true << true << "0           .00"
                                 << QStringList{"- НЕ ВВЕДЕНА СУММА ПО П/П"};
    // Fixes the order of the lines when everything is missing; all the faults are reported in one
    // message, not one at a time.
    QTest::newRow("all five") << false << false << false << false << kBareMask
                              << QStringList{"- НЕОБХОДИМО ЗАПОЛНИТЬ ИНФОРМАЦИЮ, ИДЕНТИФИЦИРУЮЩУЮ ПЛАТЕЖ",
                                             "- НЕ ВЫБРАН РАСЧЕТНЫЙ СЧЕТ НАЛОГОПЛАТЕЛЬЩИКА",
                                             "- НЕ ВЫБРАН ПОЛУЧАТЕЛЬ П/П", "- НЕ ВЫБРАН НАЛОГОПЛАТЕЛЬЩИК",
                                             "- НЕ ВВЕДЕНА СУММА ПО П/П"};
}

void OrderDialogTest::closeCheck() {
    QFETCH(bool, identified);
    QFETCH(bool, accounts);
    QFETCH(bool, recipients);
    QFETCH(bool, taxpayers);
    QFETCH(QString, amount);
    QFETCH(QStringList, lines);
    OrderDialog o;
    o.f.state.NaznPlatEntered = identified;
    o.f.state.EditingPlatej = false;
    // Adding the first item to an empty combo box also selects it, so this one call stands for the
    // user having chosen an account. The recipient and taxpayer below work the same way.
    if (accounts)
        child<QComboBox>(o.dialog, "cmbRasschet")->addItem("40702810000000000001 | Банк");
    if (recipients)
        child<QComboBox>(o.dialog, "cmbPoluch")->addItem("УФК");
    if (taxpayers)
        child<QComboBox>(o.dialog, "cmbTaxPayer")->addItem("ООО | 7701234567");
    setAmount(o.dialog, amount);
    // A new QDialog has result 0, the same as Rejected. Setting -1, which is neither outcome,
    // shows whether the click closed the form.
    o.dialog.setResult(-1);
    click(o.dialog, "BitBtn1");
    if (lines.isEmpty()) {
        QVERIFY(o.f.port.messages.isEmpty());
        QCOMPARE(o.dialog.result(), int(QDialog::Accepted));
        return;
    }
    // The heading and every line end with a newline, the last one included.
    QString text = "СОХРАНИТЬ ПЛАТЕЖНОЕ ПОРУЧЕНИЕ НЕВОЗМОЖНО, ТАК КАК:\n";
    for (const QString& line : lines)
        text += line + "\n";
    QCOMPARE(o.f.port.messageTexts(), QStringList{text});
    QCOMPARE(o.f.port.messages.first().icon, MsgIcon::Warning);
    QCOMPARE(o.f.port.messages.first().buttons, MsgButtons(MsgButton::Yes));
    QCOMPARE(o.dialog.result(), -1); // still open
}

// After the warning the focus is in the control its first line names.
void OrderDialogTest::focusAfterCloseCheck_data() {
    // The recipient and taxpayer have no column, since the test fills both in each time.
    QTest::addColumn<bool>("identified");
    QTest::addColumn<bool>("accounts");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("focused");
    const QString ok = "10          .  ";
    // Identification, account and amount are all missing here, yet the focus must go to the first
    // of them. The next row lacks account and amount and expects the account.
    QTest::newRow("no identification") << false << false << kBareMask << "btnNaznPlat";
    QTest::newRow("no account") << true << false << kBareMask << "cmbRasschet";
    QTest::newRow("no amount") << true << true << kBareMask << "edtSumma";
}

void OrderDialogTest::focusAfterCloseCheck() {
    QFETCH(bool, identified);
    QFETCH(bool, accounts);
    QFETCH(QString, amount);
    QFETCH(QString, focused);
    OrderDialog o;
    o.f.state.NaznPlatEntered = identified;
    o.f.state.EditingPlatej = false;
    o.f.state.IdTaxPayerList = {o.f.payer};
    o.f.state.CurIdNalog = o.f.nalog;
    if (accounts)
        child<QComboBox>(o.dialog, "cmbRasschet")->addItem("40702810000000000001 | Банк");
    child<QComboBox>(o.dialog, "cmbPoluch")->addItem("УФК");
    child<QComboBox>(o.dialog, "cmbTaxPayer")->addItem("ООО | 7701234567");
    setAmount(o.dialog, amount);
    o.dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&o.dialog));
    auto* save = child<QPushButton>(o.dialog, "BitBtn1");
    // Focus starts on the save button, so finding it elsewhere afterwards proves that the check
    // moved it.
    save->setFocus();
    o.dialog.setResult(-1);
    QTest::keyClick(save, Qt::Key_Return);
    QCOMPARE(o.dialog.result(), -1);
    QCOMPARE(o.f.port.messages.size(), 1);
    // Asks the form, not the application, for its focus widget. That answer doesn't need an active
    // window, so waiting for exposure above is enough.
    QVERIFY(o.dialog.focusWidget());
    QCOMPARE(o.dialog.focusWidget()->objectName(), focused);
}

// The combo boxes are left empty, as in the refused rows of closeCheck, so saving would be stopped
// with a warning. Cancelling must close the form with no message.
void OrderDialogTest::cancelIsNotChecked() {
    OrderDialog o;
    o.dialog.setResult(-1);
    click(o.dialog, "BitBtn2");
    QVERIFY(o.f.port.messages.isEmpty());
    QCOMPARE(o.dialog.result(), int(QDialog::Rejected));
}

void OrderDialogTest::enterSavesEscapeCancels_data() {
    QTest::addColumn<bool>("identified");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("messages");
    QTest::newRow("Enter, complete: saved") << true << int(Qt::Key_Return) << int(QDialog::Accepted) << 0;
    // A result of -1 means the form stayed open, and the single message is the warning.
    QTest::newRow("Enter, not identified: the check refuses") << false << int(Qt::Key_Return) << -1 << 1;
    // Qt gives the keypad Enter its own key code, so it needs a row apart from Return.
    QTest::newRow("keypad Enter, complete: saved")
        << true << int(Qt::Key_Enter) << int(QDialog::Accepted) << 0;
    QTest::newRow("Escape: cancelled unchecked")
        << false << int(Qt::Key_Escape) << int(QDialog::Rejected) << 0;
}

void OrderDialogTest::enterSavesEscapeCancels() {
    QFETCH(bool, identified);
    QFETCH(int, key);
    QFETCH(int, result);
    QFETCH(int, messages);
    OrderDialog o;
    // Being the default button is what lets Enter pressed in another field reach this one; QDialog
    // passes the key on to its default button.
    QVERIFY(child<QPushButton>(o.dialog, "BitBtn1")->isDefault());
    o.f.state.NaznPlatEntered = identified;
    o.f.state.EditingPlatej = false;
    child<QComboBox>(o.dialog, "cmbRasschet")->addItem("40702810000000000001 | Банк");
    child<QComboBox>(o.dialog, "cmbPoluch")->addItem("УФК");
    child<QComboBox>(o.dialog, "cmbTaxPayer")->addItem("ООО | 7701234567");
    setAmount(o.dialog, "10          .  ");
    o.dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&o.dialog));
    o.dialog.setResult(-1);
    // Pressed in the amount field, as the user would after typing it.
    QTest::keyClick(child<QWidget>(o.dialog, "edtSumma"), Qt::Key(key));
    QCOMPARE(o.dialog.result(), result);
    QCOMPARE(o.f.port.messages.size(), messages);
}

void OrderDialogTest::amountMissingRefusesIdentification_data() {
    QTest::addColumn<QString>("amount");
    // Both forms of a missing amount must be refused, the untouched field and a typed zero.
    QTest::newRow("bare mask") << kBareMask;
    QTest::newRow("zero") << "0           .00";
}

void OrderDialogTest::amountMissingRefusesIdentification() {
    QFETCH(QString, amount);
    OrderDialog o;
    setAmount(o.dialog, amount);
    click(o.dialog, "btnNaznPlat");
    QCOMPARE(o.f.port.messageTexts(), QStringList{"ВОЙТИ В РЕЖИМ ВВОДА НАЗНАЧЕНИЯ ПЛАТЕЖА НЕВОЗМОЖНО:\n"
                                                  "- ВВЕДИТЕ [СУММУ] ПЛАТЕЖНОГО ПОРУЧЕНИЯ\n"});
    // The refusal has to come before the port is asked to open the identification dialog.
    QVERIFY(o.f.port.dialogs.isEmpty());
}

void OrderDialogTest::taxpayerChangeFillsAccountsAndClearsIdentification() {
    OrderDialog o;
    PaymentFixture& f = o.f;
    const int second = f.db.addTaxpayer("ИП Сидоров", "500100732259", 1);
    // Two accounts carry the mark and the third does not. That separates the last marked account,
    // index 1, from the first one and from the last in the list.
    f.db.addRasschet(second, f.bank, "40802810000000000008", "*");
    f.db.addRasschet(second, f.bank, "40802810500000000009", "*");
    f.db.addRasschet(second, f.bank, "40802810000000000010");
    const int tax = f.db.addNalog(second, "18210102020011000110", "НДФЛ ИП", "46000000000", "");
    // The ids run parallel to the combo box items: index 1 is the second taxpayer. The item texts
    // a and b carry no data, so the form has to find the taxpayer through this list.
    f.state.IdTaxPayerList = {f.payer, second};
    child<QComboBox>(o.dialog, "cmbTaxPayer")->addItems({"a", "b"});
    // Both flags start as true, so finding them false at the end proves that the change of
    // taxpayer cleared them.
    f.state.EditingPlatej = true;
    f.state.NaznPlatEntered = true;
    choose(o.dialog, "cmbTaxPayer", 1);
    auto* accounts = child<QComboBox>(o.dialog, "cmbRasschet");
    QCOMPARE(accounts->count(), 3);
    QCOMPARE(accounts->currentIndex(), 1); // the later of the two marked
    // The item is padded to fixed columns: the 20-digit account plus 10 blanks makes 30
    // characters, and the 16-character bank name plus 34 makes 50.
    QCOMPARE(accounts->itemText(0), "40802810000000000008" + blanks(10) + " | Банк плательщика" + blanks(34));
    QCOMPARE(child<QLineEdit>(o.dialog, "edtInn")->text(), "500100732259");
    QCOMPARE(child<MaskedEdit>(o.dialog, "edtBikBank_plat")->maskedText(), "044525225");
    QVERIFY(f.state.TaxPayerIsPerson);
    QVERIFY(!f.state.EditingPlatej);
    QVERIFY(!f.state.NaznPlatEntered);
    // Only the tax added for the second taxpayer may be listed; one belonging to the previous
    // taxpayer must not remain.
    QCOMPARE(f.state.IdNalogList, QList<int>{tax});
    // Cleared does not mean empty in the state: the code becomes 20 blanks, its full width, and
    // the document date a single blank. Only the displayed line is an empty string.
    QCOMPARE(f.state.CurKbk, blanks(20));
    QCOMPARE(f.state.CurDataDocument, " ");
    QCOMPARE(child<QLineEdit>(o.dialog, "EdtNazn_plat")->text(), QString());
}

// Supplies main with a QApplication, which widgets need. The class is declared in a .cpp file, so
// its moc output has to be included after it.
QTEST_MAIN(OrderDialogTest)
#include "test_order_dialog.moc"

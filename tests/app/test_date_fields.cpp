#include "app/system_date_dialog.h"
#include "output/filter_dialog.h"
#include "payments/identification_dialog.h"
#include "payments/payment_order_dialog.h"
#include "tests/payments/payment_fixture.h"
#include "ui/date_edit.h"

#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace tarvena;
using namespace tarvena::test;

namespace {

QString focusName() {
    const QWidget* focus = QApplication::focusWidget();
    return focus ? focus->objectName() : QStringLiteral("(none)");
}

bool shown(QDialog& dialog) {
    dialog.show();
    dialog.activateWindow();
    return QTest::qWaitForWindowActive(&dialog);
}

// Types the date into the field as a bookkeeper does after entering it, then
// presses Tab (or Shift+Tab).
void typeAndLeave(DateEdit* field, const QString& typed, bool back = false) {
    QTest::keyClicks(field, typed);
    QTest::keyClick(field, Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
}

} // namespace

// Every dialog with a date: one Tab leaves the field, with the date typed.
class TestDateFields : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void orderDialog();
    void orderDialogRefusesAnImpossibleDate();
    void identificationDialog();
    void filterDialog();
    void systemDateDialog();
};

// The order dialog opens in ДАТА; the date typed, one Tab goes to СУММА and
// the amount typed there leaves the date alone; Shift+Tab comes back.
void TestDateFields::orderDialog() {
    PaymentFixture f;
    TfrmPlatej dialog(f.db.store(), f.port, f.clock, f.ctx.workDate, f.state);
    auto* date = child<DateEdit>(dialog, "edtDate");
    date->setDate(QDate(2026, 12, 20));
    QVERIFY(shown(dialog));
    QCOMPARE(focusName(), QStringLiteral("edtDate"));
    QCOMPARE(date->displayText(), QStringLiteral("20.12.2026"));

    typeAndLeave(date, QStringLiteral("15012027"));
    QCOMPARE(focusName(), QStringLiteral("edtSumma"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1500"));
    QCOMPARE(date->date(), QDate(2027, 1, 15));
    QCOMPARE(child<MaskedEdit>(dialog, "edtSumma")->maskedText().left(4), QStringLiteral("1500"));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(focusName(), QStringLiteral("edtDate"));
    QTest::keyClick(date, Qt::Key_Tab, Qt::ShiftModifier);
    QVERIFY(focusName() != QStringLiteral("edtDate"));
    QCOMPARE(date->date(), QDate(2027, 1, 15));
}

// "Сохранить" with 31.02 typed: the dialog stays open with the focus in ДАТА.
void TestDateFields::orderDialogRefusesAnImpossibleDate() {
    PaymentFixture f;
    TfrmPlatej dialog(f.db.store(), f.port, f.clock, f.ctx.workDate, f.state);
    auto* date = child<DateEdit>(dialog, "edtDate");
    date->setDate(QDate(2026, 12, 20));
    QVERIFY(shown(dialog));
    QTest::keyClicks(date, QStringLiteral("31022026"));
    QTest::mouseClick(child<QPushButton>(dialog, "BitBtn1"), Qt::LeftButton);
    QVERIFY(dialog.isVisible());
    QCOMPARE(focusName(), QStringLiteral("edtDate"));
    QVERIFY(date->refusal().contains(QStringLiteral("ТАКОЙ ДАТЫ НЕТ")));
    QCOMPARE(date->date(), QDate(2026, 12, 20));
    QVERIFY(f.port.messages.isEmpty());
}

// The document's date and a basis's date each give the focus on with one Tab.
void TestDateFields::identificationDialog() {
    PaymentFixture f;
    f.state.IdNalogList = {f.nalog};
    TfrmNaznPlatej dialog(f.db.store(), f.port, f.clock, f.ctx.workDate, f.state, {});
    child<QComboBox>(dialog, "cmbNalog")->addItem(QStringLiteral("tax"));
    QVERIFY(shown(dialog));

    auto* document = child<DateEdit>(dialog, "DatDocument");
    document->setFocus(Qt::TabFocusReason);
    typeAndLeave(document, QStringLiteral("01.02.2026"));
    QCOMPARE(focusName(), QStringLiteral("ChboxShow"));
    QCOMPARE(document->date(), QDate(2026, 2, 1));

    child<QRadioButton>(dialog, "rbtnTR")->click();
    auto* basis = child<DateEdit>(dialog, "DateTR");
    QVERIFY(basis->isVisible() && basis->isEnabled());
    basis->setFocus(Qt::TabFocusReason);
    typeAndLeave(basis, QStringLiteral("15032026"));
    QVERIFY(focusName() != QStringLiteral("DateTR"));
    QCOMPARE(basis->date(), QDate(2026, 3, 15));
}

// ДАТА С and ПО: Tab from one to the other and on.
void TestDateFields::filterDialog() {
    PaymentFixture f;
    TfrmFilter dialog(f.db.store(), f.cursors, f.port);
    dialog.prepare(QDate(2026, 3, 10));
    QVERIFY(shown(dialog));
    auto* from = child<DateEdit>(dialog, "EdtDat1");
    auto* to = child<DateEdit>(dialog, "EdtDat2");
    from->setFocus(Qt::TabFocusReason);
    typeAndLeave(from, QStringLiteral("01032026"));
    QCOMPARE(focusName(), QStringLiteral("EdtDat2"));
    typeAndLeave(to, QStringLiteral("31.03.2026"));
    QVERIFY(focusName() != QStringLiteral("EdtDat2"));
    QCOMPARE(from->date(), QDate(2026, 3, 1));
    QCOMPARE(to->date(), QDate(2026, 3, 31));
}

// The working date: Tab goes to "Сохранить"; a refused date keeps the dialog open.
void TestDateFields::systemDateDialog() {
    TfrmUstDat dialog;
    dialog.setDate(QDate(2026, 3, 15));
    QVERIFY(shown(dialog));
    auto* date = child<DateEdit>(dialog, "DateTimePicker1");
    QCOMPARE(focusName(), QStringLiteral("DateTimePicker1"));
    typeAndLeave(date, QStringLiteral("16032026"));
    QCOMPARE(focusName(), QStringLiteral("btnSave"));
    QCOMPARE(dialog.date(), QDate(2026, 3, 16));

    date->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(date, QStringLiteral("30022026"));
    child<QPushButton>(dialog, "btnSave")->click();
    QVERIFY(dialog.isVisible());
    QCOMPARE(focusName(), QStringLiteral("DateTimePicker1"));
    QCOMPARE(dialog.date(), QDate(2026, 3, 16));
}

QTEST_MAIN(TestDateFields)
#include "test_date_fields.moc"

#include "core/error.h"
#include "payments/identification_dialog.h"
#include "tests/payments/payment_fixture.h"
#include "ui/date_edit.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace tarvena;
using namespace tarvena::test;

namespace {

// The identification dialog over the fixture's database, its taxes listed,
// with hooks that record what it does to the order dialog.
struct IdentificationDialog {
    // The order of the members matters: they are built from top to bottom, and the dialog takes
    // its store, port, clock and state from f, so f must come before it. The hooks write to kpps
    // and refreshes, which therefore also stand above the dialog and outlive it.
    PaymentFixture f;
    // One entry for each call of the КПП hook, in order. An extra call shows as an extra entry,
    // even with the same value.
    QStringList kpps;
    int refreshes = 0;
    TfrmNaznPlatej dialog{
        f.db.store(),   f.port,  f.clock,
        f.ctx.workDate, f.state, {[this](const QString& kpp) { kpps.append(kpp); }, [this] { ++refreshes; }}};

    // IdNalogList and the entries of cmbNalog run in parallel: entry 0 of the list on screen
    // stands for id 0 of the list in the state. Both are filled by hand here and must stay the
    // same length. The caption "tax" is arbitrary.
    IdentificationDialog() {
        f.state.IdNalogList = {f.nalog};
        child<QComboBox>(dialog, "cmbNalog")->addItem("tax");
    }
    // The codes come in the order of paymentTypeCodes(), not in the order of the clicks, and the
    // expected lists have to follow it.
    QStringList checkedTypes() const {
        QStringList codes;
        for (const QString& code : TfrmNaznPlatej::paymentTypeCodes())
            if (dialog.paymentTypeBox(code)->isChecked())
                codes.append(code);
        return codes;
    }
    // The period controls shown, by name.
    QStringList shownPeriodControls() {
        // isHidden reads the control's own flag, so it works for a dialog that has never been
        // shown, where isVisible would be false throughout. The result keeps the order of the
        // names in this loop; an expected list with the same names in another order fails.
        QStringList names;
        for (const char* name :
             {"cmbNalPerTP", "cmbNalPerZD", "cmbMonth", "cmbYear", "DateTR", "DateRS", "DateOT", "DateRT",
              "DateVU", "DatePR", "lblSrokTR", "lblSrokRS", "lblSrokOT", "lblSrokRT", "lblSrokVU",
              "lblSrokPR", "edtDateAP", "edtDateAR", "edtDateSU"})
            if (!child<QWidget>(dialog, name)->isHidden())
                names.append(QString::fromLatin1(name));
        return names;
    }
    // Looks only among the shown controls, so a hidden one is not reported even if it is enabled.
    // Labels count too, which is why a date basis expects its label in both lists.
    QStringList enabledPeriodControls() {
        QStringList names;
        for (const QString& name : shownPeriodControls())
            if (child<QWidget>(dialog, qPrintable(name))->isEnabled())
                names.append(name);
        return names;
    }
};

} // namespace

class IdentificationDialogTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void controls();
    void purposeCountsWhatIsLeft_data();
    void purposeCountsWhatIsLeft();
    void basisReaction_data();
    void basisReaction();
    void skipBasisClickIsConsumedByAClickOnly();
    void periodKindRule_data();
    void periodKindRule();
    void paymentTypesExcludeEachOther();
    void yearListsReachPastToday_data();
    void yearListsReachPastToday();
    void confirmationLines_data();
    void confirmationLines();
    void focusAfterConfirmationCheck_data();
    void focusAfterConfirmationCheck();
    void enterConfirms_data();
    void enterConfirms();
    void confirmationTakesTheShownTaxForAForeignOne();
    void conversion_data();
    void conversion();
    void taxChoice();
    void storedInvalidDocumentDateThrows();
};

// The state straight after construction, before any click: ТП is selected, so the ЗД list, the
// number and the date fields of other bases are disabled, and the label of the number is empty.
void IdentificationDialogTest::controls() {
    IdentificationDialog o;
    TfrmNaznPlatej& d = o.dialog;
    QCOMPARE(d.objectName(), "TfrmNaznPlatej");
    QCOMPARE(d.windowTitle(), "ИДЕНТИФИКАЦИЯ ПЛАТЕЖА");
    QCOMPARE(d.property("helpContext").toInt(), 200);
    QVERIFY(child<QRadioButton>(d, "rbtnTP")->isChecked());
    QVERIFY(!child<QWidget>(d, "cmbNalPerZD")->isEnabled());
    QVERIFY(!child<QWidget>(d, "edtNumberDocument")->isEnabled());
    QCOMPARE(child<QLabel>(d, "lblNumberDocument")->text(), QString());
    QCOMPARE(child<QLabel>(d, "lblDataDocument")->text(), "Дата подписи в нал.деклар.");
    QCOMPARE(child<QCheckBox>(d, "ChboxShow")->text(), "Не показ.");
    for (const char* name : {"DateTR", "DateRS", "DateOT", "DateRT", "DateVU", "DatePR"})
        QVERIFY(!child<QWidget>(d, name)->isEnabled());
    for (const char* name : {"edtDateAP", "edtDateAR", "edtDateSU"}) {
        QVERIFY(!child<QWidget>(d, name)->isEnabled());
        QCOMPARE(child<QLineEdit>(d, name)->text(), "0");
    }
    QStringList captions;
    for (const QString& code : TfrmNaznPlatej::basisCodes())
        captions.append(d.basisButton(code)->text());
    // Index 2 ties the test to the order of basisCodes() as well as to the caption. The space at
    // the end of the text is part of the comparison.
    QCOMPARE(captions.at(2), "БФ- тек. платежи физ.лиц - клиентов ");
    QCOMPARE(child<QLabel>(d, "lblSU2")->text(), "(не затронутых по вышеуказ.)");
    QCOMPARE(d.paymentTypeBox("ГП")->text(), "ГП -  уплата пошлины");
    QCOMPARE(d.paymentTypeBox("ИШ")->objectName(), "chboxISHTRAF");
    // No payment type is proposed, so a user who saves at once is told to choose one.
    QVERIFY(o.checkedTypes().isEmpty());
}

// Each basis chosen by the user after a basis of another family: the period
// controls, the document fields and labels, the payment types allowed.
void IdentificationDialogTest::basisReaction_data() {
    // "before" belongs to another family than "code", so the reaction has to take down one set of
    // controls and put up another. "number" is the text expected after the reaction, which
    // replaces the "55" typed by the test.
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("enabled");
    QTest::addColumn<bool>("numberEnabled");
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("dateEnabled");
    QTest::addColumn<QString>("numberLabel");
    QTest::addColumn<QString>("dateLabel");
    const QStringList tp{"cmbNalPerTP", "cmbMonth", "cmbYear"};
    const QStringList zd{"cmbNalPerZD", "cmbMonth", "cmbYear"};
    // Gives the pair for one date basis: "TR" becomes DateTR and lblSrokTR. The field precedes its
    // label, as in shownPeriodControls().
    auto date = [](const char* s) {
        return QStringList{QStringLiteral("Date") + s, QStringLiteral("lblSrok") + s};
    };
    // These bases show one field holding "0" that cannot be edited, so their rows expect it among
    // the shown controls and an empty list of enabled ones.
    auto zero = [](const char* s) { return QStringList{QStringLiteral("edtDate") + s}; };
    QTest::newRow("ТП") << "АП"
                        << "ТП" << tp << tp << false << "0" << true << ""
                        << "Дата подписи в нал.деклар.";
    QTest::newRow("ЗД") << "ТР"
                        << "ЗД" << zd << zd << false << "0" << false << ""
                        << "";
    // БФ shares the period lists of ЗД but not its document rules: the number starts as "0" in
    // both, yet here it can be edited, and so can the date.
    QTest::newRow("БФ") << "АР"
                        << "БФ" << zd << zd << true << "0" << true << "Индекс документа"
                        << "";
    QTest::newRow("ТР") << "ТП"
                        << "ТР" << date("TR") << date("TR") << true << "" << true << "N треб.об упл.нал."
                        << "Дата треб.об уплате";
    QTest::newRow("РС after АП") << "АП"
                                 << "РС" << date("RS") << date("RS") << true << "" << true
                                 << "N решения о рассрочке"
                                 << "Дата решения о рассрочке";
    QTest::newRow("ОТ") << "ЗД"
                        << "ОТ" << date("OT") << date("OT") << true << "" << true << "N решения об отсрочке"
                        << "Дата решения об отсрочке";
    QTest::newRow("РТ") << "СУ"
                        << "РТ" << date("RT") << date("RT") << true << "" << true << "N решения о реструкт."
                        << "Дата решения о реструкт.";
    QTest::newRow("ВУ") << "ТР"
                        << "ВУ" << date("VU") << date("VU") << true << "" << true << "N решения арб. суда"
                        << "Дата решения о приост.взыск.";
    QTest::newRow("ПР") << "БФ"
                        << "ПР" << date("PR") << date("PR") << true << "" << true
                        << "N решения о приостан. взыскания"
                        << "Дата решения о приост.взыскания";
    QTest::newRow("АП") << "ТП"
                        << "АП" << zero("AP") << QStringList() << true << "" << true << "N акта проверки"
                        << "Дата акта проверки";
    QTest::newRow("АР") << "РС"
                        << "АР" << zero("AR") << QStringList() << true << "" << true
                        << "N пост. об аресте имущества"
                        << "Дата вынесения постановления";
    QTest::newRow("СУ") << "АП"
                        << "СУ" << zero("SU") << QStringList() << true << "" << true << "N судебного решения"
                        << "Дата судебного решения";
}

void IdentificationDialogTest::basisReaction() {
    QFETCH(QString, before);
    QFETCH(QString, code);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, enabled);
    QFETCH(bool, numberEnabled);
    QFETCH(QString, number);
    QFETCH(bool, dateEnabled);
    QFETCH(QString, numberLabel);
    QFETCH(QString, dateLabel);
    IdentificationDialog o;
    TfrmNaznPlatej& d = o.dialog;
    d.basisButton(before)->click();
    // The dialog is made dirty before the click under test, so that leftovers show. setChecked
    // does not emit clicked, so the boxes do not exclude each other and all of them can be ticked
    // at once, which a user could not do.
    child<QLineEdit>(d, "edtNumberDocument")->setText("55");
    for (const QString& type : TfrmNaznPlatej::paymentTypeCodes())
        d.paymentTypeBox(type)->setChecked(true);
    d.basisButton(code)->click();

    QCOMPARE(o.f.state.CurOsnPlat, code);
    QCOMPARE(o.shownPeriodControls(), shown);
    QCOMPARE(o.enabledPeriodControls(), enabled);
    QCOMPARE(child<QWidget>(d, "edtNumberDocument")->isEnabled(), numberEnabled);
    QCOMPARE(child<QLineEdit>(d, "edtNumberDocument")->text(), number);
    QCOMPARE(child<QWidget>(d, "DatDocument")->isEnabled(), dateEnabled);
    QCOMPARE(child<QLabel>(d, "lblNumberDocument")->text(), numberLabel);
    QCOMPARE(child<QLabel>(d, "lblDataDocument")->text(), dateLabel);
    // ТП is the special case: АВ is allowed with it alone, and the five types in the next loop
    // with every other basis.
    const bool tp = code == "ТП";
    QCOMPARE(d.paymentTypeBox("АВ")->isEnabled(), tp);
    for (const char* type : {"ПЕ", "ПЦ", "СА", "АШ", "ИШ"})
        QCOMPARE(d.paymentTypeBox(type)->isEnabled(), !tp);
    for (const char* type : {"НС", "ПЛ", "ВЗ", "ГП"})
        QVERIFY(d.paymentTypeBox(type)->isEnabled());
    // НС and АВ lose their ticks even where they stay enabled, and so do the five types above. ПЛ,
    // ВЗ and ГП keep theirs, whatever the basis.
    QCOMPARE(o.checkedTypes(), QStringList({"ПЛ", "ВЗ", "ГП"}));
    if (shown.contains("cmbMonth")) {
        auto* kinds = child<QComboBox>(d, tp ? "cmbNalPerTP" : "cmbNalPerZD");
        QCOMPARE(kinds->currentText(), "МС"); // refilled after a basis that emptied it
        // Month and year are constants here, so a dialog that took them from the machine's clock
        // would fail in any other month.
        QCOMPARE(child<QComboBox>(d, "cmbMonth")->currentText(), "03");
        QCOMPARE(child<QComboBox>(d, "cmbYear")->currentText(), "2026");
        QCOMPARE(child<QComboBox>(d, "cmbYear")->itemText(0), "1990");
    } else {
        // For the remaining bases the four lists are emptied, not just hidden, so no old period
        // can be read from them.
        for (const char* name : {"cmbNalPerTP", "cmbNalPerZD", "cmbMonth", "cmbYear"})
            QCOMPARE(child<QComboBox>(d, name)->count(), 0);
    }
}

// The flag swallows exactly one click. setChecked emits no clicked signal and leaves it set; the
// first click on АП clears it and leaves CurOsnPlat at ТП; the second click reacts, although АП is
// already checked by then, because a radio button emits clicked all the same.
void IdentificationDialogTest::skipBasisClickIsConsumedByAClickOnly() {
    IdentificationDialog o;
    o.f.state.CurOsnPlat = "ТП";
    o.f.state.SkipBasisClick = true;
    o.dialog.basisButton("ТР")->setChecked(true);
    QVERIFY(o.f.state.SkipBasisClick);
    o.dialog.basisButton("АП")->click();
    QVERIFY(!o.f.state.SkipBasisClick);
    QCOMPARE(o.f.state.CurOsnPlat, "ТП"); // the reaction did not run
    o.dialog.basisButton("АП")->click();
    QCOMPARE(o.f.state.CurOsnPlat, "АП");
}

void IdentificationDialogTest::periodKindRule_data() {
    // "items" is the full content of cmbMonth after the choice, "selected" its current entry. Only
    // МС selects a later entry, 03; the other kinds start at their first. A year has the single
    // entry 00, which later fills the middle of a period such as ГД.00.2004.
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("selected");
    QStringList months;
    // The numbers are padded to two digits, 01 to 12, since the entries are compared as text.
    for (int m = 1; m <= 12; ++m)
        months.append(QString::number(m).rightJustified(2, '0'));
    QTest::newRow("month") << "cmbNalPerTP"
                           << "МС" << months << "03";
    QTest::newRow("quarter") << "cmbNalPerTP"
                             << "КВ" << QStringList{"01", "02", "03", "04"} << "01";
    QTest::newRow("half-year") << "cmbNalPerTP"
                               << "ПЛ" << QStringList{"01", "02"} << "01";
    QTest::newRow("year") << "cmbNalPerTP"
                          << "ГД" << QStringList{"00"} << "00";
    QTest::newRow("quarter for ЗД") << "cmbNalPerZD"
                                    << "КВ" << QStringList{"01", "02", "03", "04"} << "01";
}

void IdentificationDialogTest::periodKindRule() {
    QFETCH(QString, list);
    QFETCH(QString, kind);
    QFETCH(QStringList, items);
    QFETCH(QString, selected);
    IdentificationDialog o;
    TfrmNaznPlatej& d = o.dialog;
    // The click fills the list of kinds that belongs to the basis; findText below would find
    // nothing in an empty list.
    d.basisButton(list == "cmbNalPerTP" ? "ТП" : "ЗД")->click();
    auto* kinds = child<QComboBox>(d, qPrintable(list));
    auto* months = child<QComboBox>(d, "cmbMonth");
    // A programmatic selection does not run the rule.
    kinds->setCurrentIndex(kinds->findText("ГД"));
    // Still the twelve months, although ГД is now current. In the "year" row the same kind is then
    // chosen by the user, so the rule must run on the choice itself and not on a change of index.
    QCOMPARE(months->count(), 12);
    chooseText(d, qPrintable(list), kind);
    QStringList shown;
    for (int i = 0; i < months->count(); ++i)
        shown.append(months->itemText(i));
    QCOMPARE(shown, items);
    QCOMPARE(months->currentText(), selected);
}

void IdentificationDialogTest::paymentTypesExcludeEachOther() {
    IdentificationDialog o;
    TfrmNaznPlatej& d = o.dialog;
    // ТР is needed for two reasons: ПЦ is disabled under ТП, and this basis empties the document
    // number, which gives the second line of the warning below.
    d.basisButton("ТР")->click();
    click(d, "chboxNS");
    click(d, "chboxPL");
    QCOMPARE(o.checkedTypes(), QStringList{"ПЛ"});
    click(d, "chboxPROC");
    QCOMPARE(o.checkedTypes(), QStringList{"ПЦ"});
    // A second click unticks the box and nothing takes its place. Unlike radio buttons, the group
    // can be left without a choice, so the confirmation has to check for that.
    click(d, "chboxPROC");
    QVERIFY(o.checkedTypes().isEmpty());
    click(d, "BitBtn1");
    // Both faults come in one message, the type before the number.
    QCOMPARE(o.f.port.messageTexts(), QStringList{"НЕВЕРНО ЗАПОЛНЕНА ИНФОРМАЦИЯ, ИДЕНТИФИЦИРУЮЩАЯ ПЛАТЕЖ:\n"
                                                  "- УКАЖИТЕ [ТИП ПЛАТЕЖА]\n"
                                                  "- ВВЕДИТЕ [НОМЕР ДОКУМЕНТА]\n"});
}

// The rows fit a last year that is the later of 2029 and three years past today: 2020 gives 2029,
// because 2023 is earlier; 2027 gives 2030; 2035 gives 2038.
void IdentificationDialogTest::yearListsReachPastToday_data() {
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("today");
    QTest::addColumn<QString>("last");
    QTest::newRow("before 2026") << 1990 << 2020 << "2029";
    QTest::newRow("in 2027") << 2000 << 2027 << "2030";
    QTest::newRow("in 2035") << 1990 << 2035 << "2038";
}

void IdentificationDialogTest::yearListsReachPastToday() {
    QFETCH(int, first);
    QFETCH(int, today);
    QFETCH(QString, last);
    // Today's year is passed in, so the rows hold in whatever year the test is run. No dialog is
    // needed.
    const QStringList years = TfrmNaznPlatej::yearItems(first, today);
    QCOMPARE(years.first(), QString::number(first));
    QCOMPARE(years.last(), last);
    QVERIFY(years.contains(QString::number(today)));
}

void IdentificationDialogTest::confirmationLines_data() {
    // An empty "lines" means that the confirmation passes. The number adds at most one line in
    // these rows: either it is missing or it contains №.
    QTest::addColumn<bool>("tax");
    QTest::addColumn<QString>("basis");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("no tax") << false << "ТП"
                            << "НС"
                            << "0" << QStringList{"- НЕ ВЫБРАН НАЛОГ"};
    QTest::newRow("no type") << true << "ТП"
                             << ""
                             << "0" << QStringList{"- УКАЖИТЕ [ТИП ПЛАТЕЖА]"};
    // A number of blanks counts as missing, just like an empty one.
    QTest::newRow("date basis without number") << true << "ТР"
                                               << "НС"
                                               << "  " << QStringList{"- ВВЕДИТЕ [НОМЕР ДОКУМЕНТА]"};
    QTest::newRow("zero basis without number") << true << "АР"
                                               << "НС"
                                               << "" << QStringList{"- ВВЕДИТЕ [НОМЕР ДОКУМЕНТА]"};
    QTest::newRow("number with №") << true << "ТР"
                                   << "ПЕ"
                                   << "№ 12"
                                   << QStringList{"- В [НОМЕРЕ ДОКУМЕНТА] НЕ ДОЛЖЕН "
                                                  "СОДЕРЖАТЬСЯ СИМВОЛ: №"};
    // Under БФ the number can be edited but is not required, so the "0" put there by the reaction
    // may be erased.
    QTest::newRow("БФ with an empty number passes") << true << "БФ"
                                                    << "НС"
                                                    << "" << QStringList();
    QTest::newRow("all four") << false << "ТР"
                              << ""
                              << "№"
                              << QStringList{"- НЕ ВЫБРАН НАЛОГ", "- УКАЖИТЕ [ТИП ПЛАТЕЖА]",
                                             "- В [НОМЕРЕ ДОКУМЕНТА] НЕ ДОЛЖЕН "
                                             "СОДЕРЖАТЬСЯ СИМВОЛ: №"};
}

void IdentificationDialogTest::confirmationLines() {
    QFETCH(bool, tax);
    QFETCH(QString, basis);
    QFETCH(QString, type);
    QFETCH(QString, number);
    QFETCH(QStringList, lines);
    IdentificationDialog o;
    TfrmNaznPlatej& d = o.dialog;
    // Only the list on screen is emptied; IdNalogList keeps its id. The line about the tax
    // therefore follows from the list having no current entry.
    if (!tax)
        child<QComboBox>(d, "cmbNalog")->clear();
    // The basis goes before the number and the type: under ТР the reaction would erase a number
    // typed earlier, and it always unticks НС.
    d.basisButton(basis)->click();
    child<QLineEdit>(d, "edtNumberDocument")->setText(number);
    if (!type.isEmpty())
        d.paymentTypeBox(type)->click();
    // -1 is neither Accepted (1) nor Rejected (0). If it is still there after the click, the
    // dialog was not closed at all; a result of 0 would not tell that apart from a cancelled one.
    d.setResult(-1);
    click(d, "BitBtn1");
    if (lines.isEmpty()) {
        QVERIFY(o.f.port.messages.isEmpty());
        QVERIFY(o.f.state.NaznPlatEntered);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        return;
    }
    // The header and each line end with a line break, the last one included, so the text has to
    // match to its final character.
    QString text = "НЕВЕРНО ЗАПОЛНЕНА ИНФОРМАЦИЯ, ИДЕНТИФИЦИРУЮЩАЯ ПЛАТЕЖ:\n";
    for (const QString& line : lines)
        text += line + "\n";
    QCOMPARE(o.f.port.messageTexts(), QStringList{text});
    QCOMPARE(o.f.port.messages.first().icon, MsgIcon::Warning);
    QCOMPARE(d.result(), -1);
    // A refused confirmation must not mark the identification as entered, or the order could go on
    // with incomplete fields.
    QVERIFY(!o.f.state.NaznPlatEntered);
}

// After the warning the focus is in the control its first line names.
void IdentificationDialogTest::focusAfterConfirmationCheck_data() {
    // The "no tax" row breaks three checks at once, with no tax, type or number, and the focus
    // must go to the first of them. For a missing type it goes to the НС box.
    QTest::addColumn<bool>("tax");
    QTest::addColumn<QString>("basis");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("focused");
    QTest::newRow("no tax") << false << "ТР"
                            << ""
                            << "cmbNalog";
    QTest::newRow("no type, ТП") << true << "ТП"
                                 << ""
                                 << "chboxNS";
    QTest::newRow("no number") << true << "ТР"
                               << "ПЕ"
                               << "edtNumberDocument";
}

void IdentificationDialogTest::focusAfterConfirmationCheck() {
    QFETCH(bool, tax);
    QFETCH(QString, basis);
    QFETCH(QString, type);
    QFETCH(QString, focused);
    IdentificationDialog o;
    TfrmNaznPlatej& d = o.dialog;
    if (!tax)
        child<QComboBox>(d, "cmbNalog")->clear();
    // The window has to be really shown before the focus and key steps, so the test waits until it
    // is exposed.
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    d.basisButton(basis)->click();
    if (!type.isEmpty())
        d.paymentTypeBox(type)->click();
    auto* save = child<QPushButton>(d, "BitBtn1");
    // The focus starts on the button, so a dialog that does not move it after the warning fails
    // the last comparison.
    save->setFocus();
    QTest::keyClick(save, Qt::Key_Return);
    QCOMPARE(o.f.port.messages.size(), 1);
    QVERIFY(d.isVisible());
    // The pointer is checked before its name is read. focusWidget() is the dialog's own record of
    // the focus, so the result does not depend on which window the desktop has made active.
    QVERIFY(d.focusWidget());
    QCOMPARE(d.focusWidget()->objectName(), focused);
}

// "Сохранить" is the default button: Enter confirms through the checks from
// any field, the purpose included (a single line, which takes no line break).
void IdentificationDialogTest::enterConfirms_data() {
    // "typed" says whether a payment type is chosen, not whether text is entered. The expected -1
    // is the marker set before the key press: the dialog stayed open.
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("typed");
    QTest::addColumn<int>("result");
    QTest::newRow("purpose, complete") << "edtPrimech" << true << int(QDialog::Accepted);
    QTest::newRow("purpose, no type: refused") << "edtPrimech" << false << -1;
    QTest::newRow("tax list, complete") << "cmbNalog" << true << int(QDialog::Accepted);
    // Return on a check box must reach the default button. If it toggled the box instead, НС would
    // be unticked and the confirmation refused.
    QTest::newRow("payment type box, complete") << "chboxNS" << true << int(QDialog::Accepted);
}

void IdentificationDialogTest::enterConfirms() {
    QFETCH(QString, field);
    QFETCH(bool, typed);
    QFETCH(int, result);
    IdentificationDialog o;
    TfrmNaznPlatej& d = o.dialog;
    // A dialog can have one default button. Were it BitBtn2, Enter would cancel instead of
    // confirming.
    QVERIFY(child<QPushButton>(d, "BitBtn1")->isDefault());
    QVERIFY(!child<QPushButton>(d, "BitBtn2")->isDefault());
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    d.basisButton("ТП")->click();
    if (typed)
        click(d, "chboxNS");
    auto* purpose = child<QLineEdit>(d, "edtPrimech");
    purpose->setFocus();
    // insert() puts the text at the cursor and would leave any earlier text in place, so the
    // comparison with CurNaznPlat below also shows that the field was empty.
    purpose->insert("Налог за март"); // typed at the cursor
    QWidget* w = child<QWidget>(d, qPrintable(field));
    // The focus leaves the purpose for the field of the row, so the text has to be kept when
    // another field confirms.
    w->setFocus();
    d.setResult(-1);
    QTest::keyClick(w, Qt::Key_Return);
    QCOMPARE(d.result(), result);
    // A refusal gives one warning and a success none, so a dialog that warned and still closed
    // would fail.
    QCOMPARE(o.f.port.messages.size(), result == -1 ? 1 : 0);
    if (result == int(QDialog::Accepted)) {
        QCOMPARE(o.f.state.CurNaznPlat, "Налог за март");
        QVERIFY(o.f.state.NaznPlatEntered);
    }
}

// The current tax is another taxpayer's: confirming takes the tax the list shows.
void IdentificationDialogTest::confirmationTakesTheShownTaxForAForeignOne() {
    IdentificationDialog o;
    // The КПП hook is expected below, and it is not called for a natural person.
    o.f.state.TaxPayerIsPerson = false;
    o.f.state.CurIdNalog = 99; // not in the list
    // A КБК different from the fixture's, so that one left in place is noticed.
    o.f.state.CurKbk = "39210102010011000110";
    o.dialog.basisButton("ТП")->click();
    // Setting the index in code does not count as a user's choice, so the tax must be taken over
    // by the confirmation itself. The single entry in kpps shows that this happened once.
    child<QComboBox>(o.dialog, "cmbNalog")->setCurrentIndex(0);
    confirmIdentification(o.dialog);
    QCOMPARE(o.dialog.result(), int(QDialog::Accepted));
    QCOMPARE(o.f.state.CurIdNalog, o.f.nalog);
    QCOMPARE(o.f.state.CurKbk, PaymentFixture::kKbk);
    QCOMPARE(o.f.state.CurOkato, PaymentFixture::kOkato);
    QCOMPARE(o.kpps, QStringList{PaymentFixture::kKpp});
}

// What a confirmation writes into the current identification, for
// each family.
void IdentificationDialogTest::conversion_data() {
    // "second" is the entry chosen in cmbMonth and becomes the middle of the period: КВ, 03 and
    // 2005 give КВ.03.2005. The rows without a kind take the period from a date field or from the
    // fixed "0".
    QTest::addColumn<QString>("basis");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("year");
    QTest::addColumn<bool>("notShown");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("period");
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("date");
    QTest::newRow("ТП quarter") << "ТП"
                                << "КВ"
                                << "03"
                                << "2005" << false << "НС"
                                << "КВ.03.2005"
                                << "0"
                                << "01.02.2005";
    QTest::newRow("ТП year") << "ТП"
                             << "ГД"
                             << "00"
                             << "2004" << false << "АВ"
                             << "ГД.00.2004"
                             << "0"
                             << "01.02.2005";
    // Only the date gives way to the mark for "absent"; the period is still written. The mark is a
    // 0 within blanks, ten characters in all, as long as a date like 01.02.2005.
    QTest::newRow("ТП not shown") << "ТП"
                                  << "МС"
                                  << "05"
                                  << "2005" << true << "НС"
                                  << "МС.05.2005"
                                  << "0"
                                  << "    0     ";
    // Here nobody ticks ChboxShow: the date field is disabled under ЗД, so the date the test puts
    // into it is ignored and the same mark is stored.
    QTest::newRow("ЗД absent date") << "ЗД"
                                    << "ПЛ"
                                    << "02"
                                    << "2005" << false << "НС"
                                    << "ПЛ.02.2005"
                                    << "0"
                                    << "    0     ";
    QTest::newRow("ТР with a date") << "ТР"
                                    << ""
                                    << ""
                                    << "" << false << "ПЕ"
                                    << "15.03.2005"
                                    << "12"
                                    << "01.02.2005";
    QTest::newRow("АП zero") << "АП"
                             << ""
                             << ""
                             << "" << false << "СА"
                             << "0"
                             << "12"
                             << "01.02.2005";
}

void IdentificationDialogTest::conversion() {
    QFETCH(QString, basis);
    QFETCH(QString, kind);
    QFETCH(QString, second);
    QFETCH(QString, year);
    QFETCH(bool, notShown);
    QFETCH(QString, type);
    QFETCH(QString, period);
    QFETCH(QString, document);
    QFETCH(QString, date);
    IdentificationDialog o;
    TfrmNaznPlatej& d = o.dialog;
    d.basisButton(basis)->click();
    if (!kind.isEmpty()) {
        // The kind has to be chosen before the second part, because it refills cmbMonth. With 03
        // chosen first, КВ would put the list back to 01 and the period would become КВ.01.2005.
        chooseText(d, basis == "ТП" ? "cmbNalPerTP" : "cmbNalPerZD", kind);
        chooseText(d, "cmbMonth", second);
        chooseText(d, "cmbYear", year);
    }
    if (basis == "ТР")
        child<DateEdit>(d, "DateTR")->setDate(QDate(2005, 3, 15));
    // "0" is what the reaction to ТП and ЗД has already written, so those rows leave the field
    // alone and check that this text is stored.
    if (document != "0")
        child<QLineEdit>(d, "edtNumberDocument")->setText(document);
    child<DateEdit>(d, "DatDocument")->setDate(QDate(2005, 2, 1));
    child<QCheckBox>(d, "ChboxShow")->setChecked(notShown);
    child<QLineEdit>(d, "edtPrimech")->setText("Налог за март");
    // The type comes after the basis, which decides what may be clicked: ПЕ is disabled under ТП
    // and АВ under ТР. A click on a disabled box does nothing, and the confirmation would then be
    // refused.
    d.paymentTypeBox(type)->click();
    click(d, "BitBtn1");
    QVERIFY(o.f.port.messages.isEmpty());
    // A reference, so the checks read the same state object that the dialog has written to.
    const PaymentOrderState& s = o.f.state;
    QVERIFY(s.NaznPlatEntered);
    QCOMPARE(s.CurOsnPlat, basis);
    QCOMPARE(s.CurNalPeriod, period);
    QCOMPARE(s.CurNDocument, document);
    QCOMPARE(s.CurDataDocument, date);
    QCOMPARE(s.CurVidPlat, type);
    QCOMPARE(s.CurNaznPlat, "Налог за март");
}

void IdentificationDialogTest::taxChoice() {
    IdentificationDialog o;
    o.f.state.TaxPayerIsPerson = false;
    o.f.state.CurVidPlat = "ПЕ";
    // A choice made as the user makes it. The tax fields are in the state at once, without a
    // confirmation, and each hook has been called once.
    choose(o.dialog, "cmbNalog", 0);
    QCOMPARE(o.kpps, QStringList{PaymentFixture::kKpp});
    QCOMPARE(o.refreshes, 1);
    QCOMPARE(o.f.state.CurKbk,
             PaymentFixture::kKbk); // the hook, not the dialog,
                                    // sets digit 14
    QCOMPARE(o.f.state.CurOkato, PaymentFixture::kOkato);
    QCOMPARE(o.f.state.CurIdNalog, o.f.nalog);
    // The same entry is chosen again, so the only difference is the kind of payer: the list of КПП
    // must stay as long as it was.
    o.f.state.TaxPayerIsPerson = true;
    choose(o.dialog, "cmbNalog", 0);
    QCOMPARE(o.kpps.size(),
             1); // a natural person's КПП is not taken from the tax
}

// 31.02.2005 has the form of a date but does not exist. The basis and the period are valid, so the
// date alone causes the Error; presetStored() must not quietly show another day or none.
void IdentificationDialogTest::storedInvalidDocumentDateThrows() {
    IdentificationDialog o;
    o.f.state.CurOsnPlat = "ТП";
    o.f.state.CurNalPeriod = "МС.03.2005";
    o.f.state.CurDataDocument = "31.02.2005";
    QVERIFY_THROWS_EXCEPTION(Error, o.dialog.presetStored());
}

void IdentificationDialogTest::purposeCountsWhatIsLeft_data() {
    QTest::addColumn<int>("before"); // characters in the field
    QTest::addColumn<int>("typed");  // typed one by one
    QTest::addColumn<int>("pasted"); // then pasted at once
    QTest::addColumn<QString>("left");
    QTest::addColumn<int>("cut"); // characters of the paste told as left out
    QTest::newRow("empty") << 0 << 0 << 0 << "Осталось 210 знаков" << 0;
    QTest::newRow("one typed") << 0 << 1 << 0 << "Осталось 209 знаков" << 0;
    QTest::newRow("one left") << 209 << 0 << 0 << "Осталось 1 знак" << 0;
    QTest::newRow("three left") << 200 << 7 << 0 << "Осталось 3 знака" << 0;
    QTest::newRow("173 used") << 150 << 23 << 0 << "Осталось 37 знаков" << 0;
    QTest::newRow("typed past the end") << 209 << 3 << 0 << "Осталось 0 знаков" << 0;
    QTest::newRow("a paste that fits") << 100 << 0 << 110 << "Осталось 0 знаков" << 0;
    QTest::newRow("a paste cut short") << 150 << 0 << 100 << "Осталось 0 знаков" << 40;
}

// The purpose holds 210 characters: a line under it counts down as the
// bookkeeper types, and a paste cut short is told with what was left out.
void IdentificationDialogTest::purposeCountsWhatIsLeft() {
    QFETCH(int, before);
    QFETCH(int, typed);
    QFETCH(int, pasted);
    QFETCH(QString, left);
    QFETCH(int, cut);
    IdentificationDialog t;
    auto* edit = child<QLineEdit>(t.dialog, "edtPrimech");
    auto* label = child<QLabel>(t.dialog, "lblPrimechLeft");
    edit->setText(QString(before, QLatin1Char('a')));
    edit->setFocus();
    edit->end(false);
    QTest::keyClicks(edit, QString(typed, QLatin1Char('b')));
    QString paste;
    for (int i = 0; i < pasted; ++i)
        paste += QChar(u'0' + i % 10);
    if (pasted > 0) {
        QGuiApplication::clipboard()->setText(paste);
        edit->paste();
    }
    QCOMPARE(label->text(), left);
    QVERIFY(edit->text().size() <= 210);
    QCOMPARE(edit->text().size(), std::min(210, before + typed + pasted));
    if (cut == 0) {
        QVERIFY2(t.f.port.messages.isEmpty(), qPrintable(t.f.port.messageTexts().join(QLatin1Char('\n'))));
        return;
    }
    QCOMPARE(t.f.port.messages.size(), 1);
    const QString text = t.f.port.messages.at(0).text;
    QVERIFY2(text.contains(QStringLiteral("НЕ БОЛЕЕ 210 ЗНАКОВ")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("НЕ ВОШЛО (%1 ЗН.): «%2»").arg(cut).arg(paste.right(cut))),
             qPrintable(text));
    QCOMPARE(edit->text(), QString(before, QLatin1Char('a')) + paste.left(pasted - cut));
}

// QTEST_MAIN supplies the QApplication, which has to exist before the first widget is built.
QTEST_MAIN(IdentificationDialogTest)
#include "test_identification_dialog.moc"

// Orders made under today's rules of the tax fields through the order and
// identification dialogs: field 22 (the УИН, "0" proposed), the single tax
// payment with its Treasury recipient, and the program's own rules, under
// which neither shows.

#include "core/filling_rules.h"
#include "data/settings.h"
#include "payments/payment_commands.h"
#include "tests/payments/payment_fixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace tarvena;
using namespace tarvena::test;

namespace {

const QString kEnpKbk = QStringLiteral("18201061201010000510");
const QString kTreasuryInn = QStringLiteral("7727406020");
const QString kTreasuryAccount = QStringLiteral("03100643000000018500");

// Add: the amount, "...", the identification script, then "Сохранить".
void addWith(PaymentFixture& f, std::function<void(QDialog&)> identification) {
    // Both scripts are queued before addPaymentOrder starts, in the order the dialogs open. The
    // click on btnNaznPlat opens the identification dialog from inside the first script, so the
    // second one runs to its end before BitBtn1 saves the order. Swapping the two onDialog calls
    // would give each dialog the other's script.
    f.port.onDialog([](QDialog& d) {
        setAmount(d, QStringLiteral("1500        .  "));
        click(d, "btnNaznPlat");
        click(d, "BitBtn1");
    });
    f.port.onDialog(std::move(identification));
    addPaymentOrder(f.ctx, f.state);
}

// Counts rows where both the ИНН and the account match, after trimming. It returns a count rather
// than a flag so that a duplicate shows: 0 means never added, 1 added or found, 2 added although
// it was there.
int treasuryRecipients(const Store& store) {
    int n = 0;
    for (const Record& row : store.walk(QStringLiteral("poluch")))
        if (row.trimmed(QStringLiteral("inn_poluch")) == kTreasuryInn &&
            row.trimmed(QStringLiteral("schet_poluch")) == kTreasuryAccount)
            ++n;
    return n;
}

} // namespace

class CurrentRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void settingIsKeptInTheDatabase();
    void programRulesShowNoFieldTwentyTwo();
    void uinIsStored_data();
    void uinIsStored();
    void enpFillsTheFieldsAndAddsTheTreasuryOnConfirmation();
    void enpRecipientRefusedAddsNothing();
    void enpFindsTheTreasuryAgain();
    void editedEnpOrderKeepsItsKbk();
    void copyLeavesTheUinBehind_data();
    void copyLeavesTheUinBehind();
    void enpOrderShowsTheStoredOkato_data();
    void enpOrderShowsTheStoredOkato();
};

void CurrentRulesTest::settingIsKeptInTheDatabase() {
    PaymentFixture f;
    // A missing row is the program's own rules.
    QCOMPARE(f.db.store().count(QStringLiteral("settings")), 0);
    QCOMPARE(fillingRules(f.db.store()), FillingRules::Program);
    // The same value is written twice on purpose: the count must stay at 1, so a write replaces
    // the row instead of adding another. Going back to Program also keeps the row and does not
    // return to the missing-row state.
    setFillingRules(f.db.store(), FillingRules::Current);
    setFillingRules(f.db.store(), FillingRules::Current);
    QCOMPARE(f.db.store().count(QStringLiteral("settings")), 1);
    QCOMPARE(fillingRules(f.db.store()), FillingRules::Current);
    setFillingRules(f.db.store(), FillingRules::Program);
    QCOMPARE(fillingRules(f.db.store()), FillingRules::Program);
    QCOMPARE(f.db.store().count(QStringLiteral("settings")), 1);
}

void CurrentRulesTest::programRulesShowNoFieldTwentyTwo() {
    PaymentFixture f;
    // Starts as true, the value that fails, so that the test cannot pass if the script never runs.
    bool shown = true;
    addWith(f, [&](QDialog& d) {
        // isVisibleTo asks whether the panel would show once the dialog does, so the answer does
        // not depend on the dialog being on the screen.
        shown = child<QWidget>(d, "pnlRules")->isVisibleTo(&d);
        confirmIdentification(d);
    });
    QVERIFY(!shown);
    // Under the program's rules the column stays null; it is not filled with the "0" that today's
    // rules propose.
    QVERIFY(f.journalRow().value(QStringLiteral("kod")).isNull());
    QCOMPARE(f.journalRow().trimmed("vidplat"), QStringLiteral("НС"));
}

void CurrentRulesTest::uinIsStored_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("answer"); // to the control digit's warning; NoButton: none shown
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("stored");
    const int none = int(MsgButton::NoButton);
    QTest::newRow("0 as proposed") << QString() << none << true << "0";
    QTest::newRow("20 digits") << "18209965432109876544" << none << true << "18209965432109876544";
    QTest::newRow("20 digits with blanks around, stored without")
        << "  18209965432109876544 " << none << true << "18209965432109876544";
    QTest::newRow("25 digits") << "0320000000000000000000058" << none << true << "0320000000000000000000058";
    QTest::newRow("25 characters") << "0123456789ABCDEF012345678" << none << true
                                   << "0123456789ABCDEF012345678";
    QTest::newRow("control digit off, kept on the bookkeeper's word")
        << "18209965432109876541" << int(MsgButton::Yes) << true << "18209965432109876541";
    QTest::newRow("control digit off, back to the field")
        << "18209965432109876541" << int(MsgButton::No) << false << QString();
    QTest::newRow("19 digits refused") << "1820996543210987654" << none << false << QString();
    QTest::newRow("small letters refused") << "0123456789abcdef012345678" << none << false << QString();
}

void CurrentRulesTest::uinIsStored() {
    QFETCH(QString, typed);
    QFETCH(int, answer);
    QFETCH(bool, accepted);
    QFETCH(QString, stored);
    PaymentFixture f;
    setFillingRules(f.db.store(), FillingRules::Current);
    if (answer != int(MsgButton::NoButton))
        f.port.answer(MsgButton(answer));
    QString proposed;
    bool shown = false;
    QString focused; // the name of the field that has the focus: the dialog is gone afterwards
    addWith(f, [&](QDialog& d) {
        shown = child<QWidget>(d, "pnlRules")->isVisibleTo(&d);
        auto* kod = child<QLineEdit>(d, "edtKod");
        proposed = kod->text();
        if (!typed.isEmpty())
            kod->setText(typed);
        confirmIdentification(d);
        if (!accepted) {
            focused = d.focusWidget() ? d.focusWidget()->objectName() : QString();
            click(d, "BitBtn2");
        }
    });
    QVERIFY(shown);
    QCOMPARE(proposed, QStringLiteral("0"));
    const QString said = f.port.messageTexts().join(QLatin1Char('\n'));
    if (answer != int(MsgButton::NoButton)) {
        // Asked once; a refused identification then leaves the order incomplete.
        QCOMPARE(f.port.messages.size(), accepted ? 1 : 2);
        QCOMPARE(f.port.messages.at(0).defaultButton, MsgButton::No);
        QVERIFY2(said.contains(QStringLiteral("- УИН %1: НЕВЕРНЫЙ КОНТРОЛЬНЫЙ РАЗРЯД").arg(typed)),
                 qPrintable(said));
        QVERIFY(f.port.messages.at(0).text.endsWith(QStringLiteral("СОХРАНИТЬ ВСЕ РАВНО?")));
    }
    if (!accepted) {
        if (answer == int(MsgButton::NoButton))
            QVERIFY(said.contains(QStringLiteral("[КОД] (УИН)")));
        else
            QCOMPARE(focused, QStringLiteral("edtKod"));
        QCOMPARE(f.db.store().count(QStringLiteral("journal_platej")), 0);
        return;
    }
    if (answer == int(MsgButton::NoButton))
        QVERIFY2(f.port.messages.isEmpty(), qPrintable(said));
    QCOMPARE(f.journalRow().trimmed("kod"), stored);
    // Stored from its first character (a fixed-width column pads only after it).
    QCOMPARE(f.journalRow().text("kod").left(stored.size()), stored);
    // The payment type still sets digit 14 of the КБК.
    QCOMPARE(f.journalRow().trimmed("kbk"), QStringLiteral("18210102010011000110"));
}

void CurrentRulesTest::enpFillsTheFieldsAndAddsTheTreasuryOnConfirmation() {
    PaymentFixture f;
    setFillingRules(f.db.store(), FillingRules::Current);
    // The answer has to be ready before addWith, because the question comes up while the order is
    // being made.
    f.port.answer(MsgButton::Yes);
    addWith(f, [](QDialog& d) {
        click(d, "chboxENP");
        // Neither a payment type nor a document is asked.
        click(d, "BitBtn1");
    });
    // Exactly one message: the question about the recipient. It also shows that the confirmation
    // without a payment type raised no warning, which it would do with the box unticked.
    QCOMPARE(f.port.messages.size(), 1);
    QCOMPARE(f.port.messages.at(0).icon, MsgIcon::Question);
    QVERIFY(f.port.messages.at(0).text.contains(QStringLiteral("Казначейство России (ФНС России)")));
    QVERIFY(f.port.messages.at(0).text.contains(QStringLiteral("017003983")));

    const Record order = f.journalRow();
    QCOMPARE(order.trimmed("status"), QStringLiteral("01"));
    QCOMPARE(order.trimmed("kbk"), kEnpKbk);
    // These four columns hold the text "0", while the document date below is null. The two ways of
    // saying "nothing" are not interchangeable here.
    for (const char* column : {"okato", "osnplat", "nalperiod", "ndocument"})
        QCOMPARE(order.trimmed(QString::fromLatin1(column)), QStringLiteral("0"));
    QVERIFY(order.value(QStringLiteral("datadocument")).isNull());
    QCOMPARE(order.trimmed("kod"), QStringLiteral("0"));
    QCOMPARE(order.trimmed("id_nalog"), QString::number(f.nalog)); // its КПП is the payer's

    // The Treasury and its bank went into the books once, and the order pays it.
    QCOMPARE(treasuryRecipients(f.db.store()), 1);
    // The ids are followed from the order to the recipient and on to its bank, so the test proves
    // that the order is linked to the new rows and not merely that they exist.
    const std::optional<Record> recipient =
        f.db.store().find(QStringLiteral("poluch"), QStringLiteral("id_poluch"), order.integer("id_poluch"));
    QVERIFY(recipient);
    QCOMPARE(recipient->trimmed("inn_poluch"), kTreasuryInn);
    QCOMPARE(recipient->trimmed("kpp_poluch"), QStringLiteral("770801001"));
    const std::optional<Record> bank = f.db.store().find(
        QStringLiteral("bank_poluch"), QStringLiteral("id_bank"), recipient->integer("id_bank"));
    QVERIFY(bank);
    QCOMPARE(bank->trimmed("bik_bank"), QStringLiteral("017003983"));
    QCOMPARE(bank->trimmed("korschet"), QStringLiteral("40102810445370000059"));
    QCOMPARE(bank->trimmed("name_bank_p"),
             QStringLiteral("ОКЦ № 7 ГУ Банка России по ЦФО//УФК по Тульской области, г Тула"));
}

void CurrentRulesTest::enpRecipientRefusedAddsNothing() {
    PaymentFixture f;
    setFillingRules(f.db.store(), FillingRules::Current);
    // Counted beforehand, because the fixture may bring banks of its own; only the difference
    // matters.
    const int banks = f.db.store().count(QStringLiteral("bank_poluch"));
    f.port.answer(MsgButton::No);
    addWith(f, [](QDialog& d) {
        click(d, "chboxENP");
        click(d, "BitBtn1");
    });
    QCOMPARE(treasuryRecipients(f.db.store()), 0);
    QCOMPARE(f.db.store().count(QStringLiteral("bank_poluch")), banks);
    // The order is made all the same, to the recipient that was chosen.
    QCOMPARE(f.journalRow().trimmed("kbk"), kEnpKbk);
    // The answer decides the recipient alone: the КБК is already that of the ЕНП, while id_poluch
    // stays the fixture's.
    QCOMPARE(f.journalRow().integer("id_poluch"), f.poluch);
}

void CurrentRulesTest::enpFindsTheTreasuryAgain() {
    PaymentFixture f;
    setFillingRules(f.db.store(), FillingRules::Current);
    // The bank comes first because the recipient row needs its id. Both names are shorter than
    // those the program adds itself, so finding the row again cannot depend on the full names.
    const int bank = f.db.addBankPoluch(QStringLiteral("ОКЦ № 7"), {}, {}, QStringLiteral("017003983"),
                                        QStringLiteral("40102810445370000059"), {}, QStringLiteral("г Тула"));
    const int treasury = f.db.addPoluch(QStringLiteral("Казначейство"), bank, kTreasuryInn,
                                        QStringLiteral("770801001"), kTreasuryAccount, {}, QString());
    addWith(f, [](QDialog& d) {
        click(d, "chboxENP");
        click(d, "BitBtn1");
    });
    QCOMPARE(f.port.messages.size(), 0); // nothing asked
    QCOMPARE(treasuryRecipients(f.db.store()), 1);
    QCOMPARE(f.journalRow().integer("id_poluch"), treasury);
}

void CurrentRulesTest::editedEnpOrderKeepsItsKbk() {
    PaymentFixture f;
    setFillingRules(f.db.store(), FillingRules::Current);
    // The ЕНП paid with the payer's second tax, for its КПП.
    const int second =
        f.db.addNalog(f.payer, QStringLiteral("18210101011011000110"), QStringLiteral("Прибыль"),
                      QStringLiteral("45286575"), QStringLiteral("770101002"));
    f.port.answer(MsgButton::Yes);
    addWith(f, [](QDialog& d) {
        // The second entry of the tax list is chosen before the box is ticked, so the order must
        // keep the id of that tax even though its КБК gives way to the one of the ЕНП.
        choose(d, "cmbNalog", 1);
        click(d, "chboxENP");
        click(d, "BitBtn1");
    });
    QCOMPARE(f.journalRow().integer("id_nalog"), second);
    // Edited without the identification dialog, and with it: still the ЕНП.
    f.port.onDialog([](QDialog& d) { click(d, "BitBtn1"); });
    editPaymentOrder(f.ctx, f.state);
    QCOMPARE(f.journalRow().trimmed("kbk"), kEnpKbk);
    // Neither starting value can satisfy the checks below: false is not ticked and -1 is no list
    // entry. Both are overwritten only if the identification script runs.
    bool ticked = false;
    f.port.onDialog([](QDialog& d) {
        click(d, "btnNaznPlat");
        click(d, "BitBtn1");
    });
    int shownTax = -1;
    f.port.onDialog([&](QDialog& d) {
        // Read before the confirming click, so these are the values restored from the stored
        // order.
        ticked = child<QCheckBox>(d, "chboxENP")->isChecked();
        shownTax = child<QComboBox>(d, "cmbNalog")->currentIndex();
        click(d, "BitBtn1");
    });
    editPaymentOrder(f.ctx, f.state);
    QVERIFY(ticked);
    QCOMPARE(shownTax, 1);
    QCOMPARE(f.journalRow().integer("id_nalog"), second);
    QCOMPARE(f.journalRow().trimmed("kbk"), kEnpKbk);
    QCOMPARE(f.journalRow().trimmed("osnplat"), QStringLiteral("0"));
    // One order added and edited twice still leaves a single Treasury row, so an edit does not add
    // the recipient again.
    QCOMPARE(treasuryRecipients(f.db.store()), 1);
}

void CurrentRulesTest::copyLeavesTheUinBehind_data() {
    QTest::addColumn<bool>("current"); // today's rules, else the program's
    QTest::addColumn<QString>("original");
    QTest::addColumn<QString>("typed"); // in the copy's identification; empty: not opened
    QTest::addColumn<bool>("noted");
    QTest::addColumn<QString>("copied"); // field 22 of the copy; "NULL" for none
    const QString uin = QStringLiteral("18209965432109876544");
    const QString other = QStringLiteral("18209965432109870041");
    QTest::newRow("a УИН becomes 0") << true << uin << QString() << true << "0";
    QTest::newRow("a УИН typed again") << true << uin << other << false << other;
    QTest::newRow("0 stays 0, nothing said") << true << "0" << QString() << false << "0";
    QTest::newRow("program's rules: no field 22") << false << QString() << QString() << false << "NULL";
}

// Ctrl+F5 moves the period on; the УИН names one accrual and stays behind.
void CurrentRulesTest::copyLeavesTheUinBehind() {
    QFETCH(bool, current);
    QFETCH(QString, original);
    QFETCH(QString, typed);
    QFETCH(bool, noted);
    QFETCH(QString, copied);
    PaymentFixture f;
    if (current)
        setFillingRules(f.db.store(), FillingRules::Current);
    addWith(f, [&](QDialog& d) {
        if (current)
            child<QLineEdit>(d, "edtKod")->setText(original);
        confirmIdentification(d);
    });
    QCOMPARE(f.db.store().count(QStringLiteral("journal_platej")), 1);
    f.cursors.journal().requery();

    bool shown = false, shownAfter = true;
    QString note;
    f.port.onDialog([&](QDialog& d) {
        auto* label = child<QLabel>(d, "lblKodNotCopied");
        shown = label->isVisibleTo(&d);
        note = label->text();
        if (!typed.isEmpty())
            click(d, "btnNaznPlat");
        shownAfter = label->isVisibleTo(&d);
        click(d, "BitBtn1");
    });
    if (!typed.isEmpty())
        f.port.onDialog([&](QDialog& d) {
            child<QLineEdit>(d, "edtKod")->setText(typed);
            click(d, "BitBtn1");
        });
    copyPaymentOrder(f.ctx, f.state);
    QVERIFY2(f.port.messages.isEmpty(), qPrintable(f.port.messageTexts().join(QLatin1Char('\n'))));
    QCOMPARE(f.db.store().count(QStringLiteral("journal_platej")), 2);
    QCOMPARE(shown, noted || !typed.isEmpty());
    if (shown)
        QVERIFY2(note.contains(original) && note.contains(QStringLiteral("в поле 22 будет 0")),
                 qPrintable(note));
    if (!typed.isEmpty())
        QVERIFY(!shownAfter);
    const Record copy = f.journalRow(1);
    if (copied == QLatin1String("NULL"))
        QVERIFY(copy.value(QStringLiteral("kod")).isNull());
    else
        QCOMPARE(copy.trimmed("kod"), copied);
    // The original keeps its code.
    if (current)
        QCOMPARE(f.journalRow(0).trimmed("kod"), original);
}

void CurrentRulesTest::enpOrderShowsTheStoredOkato_data() {
    QTest::addColumn<bool>("copying");
    QTest::newRow("edit") << false;
    QTest::newRow("copy") << true;
}

// The single tax payment stores "0" for the ОКАТО whatever its tax's is, and
// its order dialog shows that "0", not the tax's ОКАТО.
void CurrentRulesTest::enpOrderShowsTheStoredOkato() {
    QFETCH(bool, copying);
    PaymentFixture f;
    setFillingRules(f.db.store(), FillingRules::Current);
    f.port.answer(MsgButton::Yes);
    addWith(f, [](QDialog& d) {
        click(d, "chboxENP");
        click(d, "BitBtn1");
    });
    QCOMPARE(f.journalRow().trimmed("okato"), QStringLiteral("0"));
    f.cursors.journal().requery();
    QString line;
    f.port.onDialog([&](QDialog& d) {
        line = child<QLineEdit>(d, "EdtNazn_plat")->text();
        click(d, "BitBtn1");
    });
    if (copying)
        copyPaymentOrder(f.ctx, f.state);
    else
        editPaymentOrder(f.ctx, f.state);
    QVERIFY2(!line.contains(PaymentFixture::kOkato), qPrintable(line));
    const QStringList parts = line.split(QLatin1Char('|'));
    QCOMPARE(parts.value(0).trimmed(), kEnpKbk);
    QCOMPARE(parts.value(1).trimmed(), QStringLiteral("0"));
    const Record saved = f.journalRow(copying ? 1 : 0);
    QCOMPARE(saved.trimmed("okato"), QStringLiteral("0"));
}

// The class is declared in this .cpp, so its generated moc code has to be included here, after the
// class; without it Q_OBJECT would not link.
QTEST_MAIN(CurrentRulesTest)
#include "test_current_rules.moc"

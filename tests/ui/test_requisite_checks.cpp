// The lines of the requisites warning, and the question it asks: the
// examples a bank accepts stay silent, each one it refuses gives its line,
// an empty value is left to the close check.

#include "tests/fixtures/scripted_port.h"
#include "ui/requisite_checks.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

using namespace tarvena;

namespace {

// What a row gives to the checks: "inn", "kpp", "bik", "kbk", "uin", "customer" or
// "bank" (an account of that kind with the БИК).
void give(RequisiteChecks& checks, const QString& kind, const QString& value, const QString& bik) {
    const QString name = kind == QLatin1String("customer") || kind == QLatin1String("bank")
                             ? QStringLiteral("СЧЕТ")
                             : kind.toUpper();
    if (kind == QLatin1String("inn"))
        checks.inn(nullptr, QStringLiteral("ИНН"), value);
    else if (kind == QLatin1String("kpp"))
        checks.kpp(nullptr, QStringLiteral("КПП"), value);
    else if (kind == QLatin1String("bik"))
        checks.bik(nullptr, QStringLiteral("БИК"), value);
    else if (kind == QLatin1String("kbk"))
        checks.kbk(nullptr, QStringLiteral("КБК"), value);
    else if (kind == QLatin1String("uin"))
        checks.uin(nullptr, QStringLiteral("УИН"), value);
    else
        checks.account(nullptr, name, value, bik,
                       kind == QLatin1String("bank") ? AccountKind::Bank : AccountKind::Customer);
}

} // namespace

class TestRequisiteChecks : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lines_data();
    void lines();
    void everyProblemInOneWarning();
    void yesSavesNoGoesToTheFirstField();
    void nothingWrongAsksNothing();
    void noIsTheDefault();
};

void TestRequisiteChecks::lines_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("bik");
    QTest::addColumn<QString>("line"); // empty: silent

    const auto row = [](const char* name, const char* kind, const char* value, const char* bik,
                        const char* line) {
        QTest::newRow(name) << QString::fromUtf8(kind) << QString::fromUtf8(value) << QString::fromUtf8(bik)
                            << QString::fromUtf8(line);
    };
    row("ИНН of a bank", "inn", "7707083893", "", "");
    row("ИНН of the Treasury", "inn", "7727406020", "", "");
    row("ИНН of a person", "inn", "500100732259", "", "");
    row("ИНН one off", "inn", "7707083894", "", "- ИНН 7707083894: НЕВЕРНОЕ КОНТРОЛЬНОЕ ЧИСЛО");
    row("ИНН of a person, second digit off", "inn", "500100732258", "",
        "- ИНН 500100732258: НЕВЕРНОЕ КОНТРОЛЬНОЕ ЧИСЛО");
    row("ИНН with a blank inside", "inn", "1234 67890", "",
        "- ИНН 1234 67890: ДОЛЖЕН СОСТОЯТЬ ИЗ 10 ИЛИ 12 ЦИФР");
    row("ИНН of 11 digits", "inn", "77070838931", "", "- ИНН 77070838931: ДОЛЖЕН СОСТОЯТЬ ИЗ 10 ИЛИ 12 ЦИФР");
    row("ИНН empty", "inn", "   ", "", "");
    row("КПП of digits", "kpp", "770801001", "", "");
    row("КПП with letters", "kpp", "7708AB001", "", "");
    row("КПП with a small letter", "kpp", "7708ab001", "",
        "- КПП 7708ab001: ДОЛЖЕН СОСТОЯТЬ ИЗ 4 ЦИФР, 2 ЦИФР ИЛИ ЗАГЛАВНЫХ ЛАТИНСКИХ БУКВ И 3 ЦИФР");
    row("КПП with a blank", "kpp", "7708 1001", "",
        "- КПП 7708 1001: ДОЛЖЕН СОСТОЯТЬ ИЗ 4 ЦИФР, 2 ЦИФР ИЛИ ЗАГЛАВНЫХ ЛАТИНСКИХ БУКВ И 3 ЦИФР");
    row("БИК", "bik", "044525225", "", "");
    row("БИК with a blank", "bik", "0445 5225", "", "- БИК 0445 5225: ДОЛЖЕН СОСТОЯТЬ ИЗ 9 ЦИФР");
    row("customer's account", "customer", "40702810300180001774", "044525311", "");
    row("customer's account one off", "customer", "40702810300180001775", "044525311",
        "- СЧЕТ 40702810300180001775: НЕВЕРНЫЙ КОНТРОЛЬНЫЙ КЛЮЧ ПРИ БИК 044525311");
    row("correspondent account", "bank", "30101810400000000225", "044525225", "");
    row("correspondent account one off", "bank", "30101810400000000226", "044525225",
        "- СЧЕТ 30101810400000000226: НЕВЕРНЫЙ КОНТРОЛЬНЫЙ КЛЮЧ ПРИ БИК 044525225");
    row("account of the Treasury's bank", "bank", "40102810445370000059", "017003983", "");
    row("Treasury account, not checked by the key", "customer", "03100643000000018500", "017003983", "");
    row("account of 19 digits", "customer", "4070281030018000177", "044525311",
        "- СЧЕТ 4070281030018000177: ДОЛЖЕН СОСТОЯТЬ ИЗ 20 ЦИФР");
    row("account without a БИК: only its digits", "customer", "40702810300180001775", "", "");
    row("account empty", "customer", "", "044525311", "");
    row("КБК", "kbk", "18201061201010000510", "", "");
    row("КБК with a blank", "kbk", "1820106120101000051 0", "",
        "- КБК 1820106120101000051 0: ДОЛЖЕН СОСТОЯТЬ ИЗ 20 ЦИФР");
    row("УИН", "uin", "18209965432109876544", "", "");
    row("УИН none", "uin", "0", "", "");
    row("УИН one off", "uin", "18209965432109876541", "",
        "- УИН 18209965432109876541: НЕВЕРНЫЙ КОНТРОЛЬНЫЙ РАЗРЯД");
    row("УИН of 25 digits one off", "uin", "0320000000000000000000002", "",
        "- УИН 0320000000000000000000002: НЕВЕРНЫЙ КОНТРОЛЬНЫЙ РАЗРЯД");
    row("УИН of 19 digits", "uin", "1820996543210987654", "",
        "- УИН 1820996543210987654: ДОЛЖЕН СОСТОЯТЬ ИЗ 20 ИЛИ 25 ЦИФР ИЛИ ЗАГЛАВНЫХ ЛАТИНСКИХ БУКВ");
}

void TestRequisiteChecks::lines() {
    QFETCH(QString, kind);
    QFETCH(QString, value);
    QFETCH(QString, bik);
    QFETCH(QString, line);
    RequisiteChecks checks;
    give(checks, kind, value, bik);
    QCOMPARE(checks.lines(), line.isEmpty() ? QStringList() : QStringList{line});
    QCOMPARE(checks.isEmpty(), line.isEmpty());
}

// Every problem of the record in the one message, in the order given, each
// line named as its caller names it.
void TestRequisiteChecks::everyProblemInOneWarning() {
    RequisiteChecks checks;
    checks.inn(nullptr, QStringLiteral("ИНН ПЛАТЕЛЬЩИКА"), QStringLiteral("7707083894"));
    checks.inn(nullptr, QStringLiteral("ИНН ПОЛУЧАТЕЛЯ"), QStringLiteral("7727406020"));
    checks.account(nullptr, QStringLiteral("СЧЕТ ПОЛУЧАТЕЛЯ"), QStringLiteral("40102810445370000058"),
                   QStringLiteral("017003983"), AccountKind::Bank);
    test::ScriptedPort port;
    port.answer(MsgButton::Yes);
    QVERIFY(confirmRequisites(port, nullptr, checks));
    QCOMPARE(port.messages.size(), 1);
    QCOMPARE(
        port.messages.at(0).text,
        QStringLiteral("БАНК МОЖЕТ НЕ ПРИНЯТЬ ПЛАТЕЖ С ЭТИМИ РЕКВИЗИТАМИ:\n\n"
                       "- ИНН ПЛАТЕЛЬЩИКА 7707083894: НЕВЕРНОЕ КОНТРОЛЬНОЕ ЧИСЛО\n"
                       "- СЧЕТ ПОЛУЧАТЕЛЯ 40102810445370000058: НЕВЕРНЫЙ КОНТРОЛЬНЫЙ КЛЮЧ ПРИ БИК 017003983\n"
                       "\nСОХРАНИТЬ ВСЕ РАВНО?"));
    QCOMPARE(port.messages.at(0).icon, MsgIcon::Warning);
    QCOMPARE(port.messages.at(0).buttons, MsgButton::Yes | MsgButton::No);
}

void TestRequisiteChecks::yesSavesNoGoesToTheFirstField() {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* first = new QLineEdit(&window);
    auto* second = new QLineEdit(&window);
    auto* other = new QLineEdit(&window);
    layout->addWidget(first);
    layout->addWidget(second);
    layout->addWidget(other);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    other->setFocus();

    RequisiteChecks checks;
    checks.inn(nullptr, QStringLiteral("ИНН"), QString()); // empty: no problem, no field
    checks.kpp(second, QStringLiteral("КПП"), QStringLiteral("77 801001"));
    checks.inn(first, QStringLiteral("ИНН"), QStringLiteral("7707083894"));
    test::ScriptedPort port;
    port.answer(MsgButton::Yes);
    QVERIFY(confirmRequisites(port, &window, checks));
    QTRY_COMPARE(QApplication::focusWidget(), other);

    port.answer(MsgButton::No);
    QVERIFY(!confirmRequisites(port, &window, checks));
    QTRY_COMPARE(QApplication::focusWidget(), second);
    QCOMPARE(port.messages.size(), 2);
}

void TestRequisiteChecks::nothingWrongAsksNothing() {
    RequisiteChecks checks;
    checks.inn(nullptr, QStringLiteral("ИНН"), QStringLiteral("7707083893"));
    checks.account(nullptr, QStringLiteral("СЧЕТ"), QStringLiteral("40702810300180001774"),
                   QStringLiteral("044525311"), AccountKind::Customer);
    test::ScriptedPort port;
    QVERIFY(confirmRequisites(port, nullptr, checks));
    QVERIFY(port.messages.isEmpty());
}

// The bookkeeper who presses Enter without reading goes back to the field:
// the warning's default button is No, and an unanswered warning saves nothing.
void TestRequisiteChecks::noIsTheDefault() {
    RequisiteChecks checks;
    checks.inn(nullptr, QStringLiteral("ИНН"), QStringLiteral("7707083894"));
    test::ScriptedPort port; // no answer queued: the default button is pressed
    QVERIFY(!confirmRequisites(port, nullptr, checks));
    QCOMPARE(port.messages.size(), 1);
    QCOMPARE(port.messages.at(0).defaultButton, MsgButton::No);
}

QTEST_MAIN(TestRequisiteChecks)
#include "test_requisite_checks.moc"

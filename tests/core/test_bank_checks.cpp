#include "core/bank_checks.h"

#include <QTest>

using namespace tarvena;

class TestBankChecks : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void inn_data();
    void inn();
    void kpp_data();
    void kpp();
    void account_data();
    void account();
    void codes_data();
    void codes();
    void uinControlDigit_data();
    void uinControlDigit();
};

void TestBankChecks::inn_data() {
    QTest::addColumn<QString>("inn");
    QTest::addColumn<bool>("valid");

    QTest::newRow("legal entity") << "7707083893" << true;
    QTest::newRow("the Treasury's") << "7727406020" << true;
    QTest::newRow("check digit off by one") << "7707083894" << false;
    QTest::newRow("a person's") << "500100732259" << true;
    QTest::newRow("a person's, first check digit wrong") << "500100732269" << false;
    QTest::newRow("a person's, second check digit wrong") << "500100732258" << false;
    QTest::newRow("blanks around") << " 7707083893 " << true;
    QTest::newRow("11 digits") << "77070838931" << false;
    QTest::newRow("a letter") << "770708389A" << false;
    QTest::newRow("empty") << "" << false;
    // A remainder of 10 gives the check digit 0.
    QTest::newRow("legal entity, check digit 0") << "7707083090" << true;
    QTest::newRow("legal entity, check digit 0, another") << "7730000060" << true;
    QTest::newRow("legal entity, check digit 0 made 1") << "7707083091" << false;
    QTest::newRow("legal entity, check digit 0, a digit before it off") << "7707083190" << false;
    QTest::newRow("a person's, first check digit 0") << "500100730004" << true;
    QTest::newRow("a person's, second check digit 0") << "500100730950" << true;
    QTest::newRow("a person's, both check digits 0") << "500100740500" << true;
    QTest::newRow("a person's, first check digit 0 made 1") << "500100730014" << false;
    QTest::newRow("a person's, second check digit 0 made 1") << "500100730951" << false;
    QTest::newRow("a person's, both 0, the first made 1") << "500100740510" << false;
    QTest::newRow("a person's, both 0, the second made 1") << "500100740501" << false;
}

void TestBankChecks::inn() {
    QFETCH(QString, inn);
    QFETCH(bool, valid);
    QCOMPARE(innValid(inn), valid);
}

void TestBankChecks::kpp_data() {
    QTest::addColumn<QString>("kpp");
    QTest::addColumn<bool>("valid");

    QTest::newRow("digits") << "770801001" << true;
    QTest::newRow("letters in the reason") << "7708AB001" << true;
    QTest::newRow("a small letter") << "7708ab001" << false;
    QTest::newRow("a Cyrillic letter") << "7708АБ001" << false;
    QTest::newRow("a letter in the office code") << "77A801001" << false;
    QTest::newRow("a letter in the number") << "77080100A" << false;
    QTest::newRow("8 characters") << "77080100" << false;
}

void TestBankChecks::kpp() {
    QFETCH(QString, kpp);
    QFETCH(bool, valid);
    QCOMPARE(kppValid(kpp), valid);
}

void TestBankChecks::account_data() {
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("bik");
    QTest::addColumn<AccountKind>("kind");
    QTest::addColumn<bool>("valid");

    const auto customer = AccountKind::Customer;
    const auto bank = AccountKind::Bank;
    QTest::newRow("customer's account") << "40702810300180001774"
                                        << "044525311" << customer << true;
    QTest::newRow("customer's account, one digit off") << "40702810300180001775"
                                                       << "044525311" << customer << false;
    QTest::newRow("customer's account with another bank's БИК") << "40702810300180001774"
                                                                << "044525225" << customer << false;
    QTest::newRow("correspondent account") << "30101810400000000225"
                                           << "044525225" << bank << true;
    QTest::newRow("correspondent account taken as a customer's") << "30101810400000000225"
                                                                 << "044525225" << customer << false;
    QTest::newRow("the Treasury's bank account") << "40102810445370000059"
                                                 << "017003983" << bank << true;
    QTest::newRow("Treasury account, not checked by key") << "03100643000000018500"
                                                          << "017003983" << customer << true;
    // Only accounts beginning with "03" are the Treasury's; any other first
    // two digits are checked by the key, "0" first or not.
    QTest::newRow("another Treasury account, its key not agreeing") << "03212643000000018500"
                                                                    << "017003983" << customer << true;
    QTest::newRow("02…, its key not agreeing") << "02100643000000018500"
                                               << "017003983" << customer << false;
    QTest::newRow("02…, its key agreeing") << "02100643700000018500"
                                           << "044525311" << customer << true;
    QTest::newRow("00…, its key not agreeing") << "00100643000000018500"
                                               << "017003983" << customer << false;
    QTest::newRow("04…, its key not agreeing") << "04100643000000018500"
                                               << "017003983" << customer << false;
    QTest::newRow("30…, its key not agreeing") << "30100643000000018500"
                                               << "017003983" << customer << false;
    QTest::newRow("19 digits") << "4070281030018000177"
                               << "044525311" << customer << false;
    QTest::newRow("a letter") << "4070281030018000177A"
                              << "044525311" << customer << false;
    QTest::newRow("БИК too short") << "40702810300180001774"
                                   << "04452531" << customer << false;
}

void TestBankChecks::account() {
    QFETCH(QString, account);
    QFETCH(QString, bik);
    QFETCH(AccountKind, kind);
    QFETCH(bool, valid);
    QCOMPARE(accountValid(account, bik, kind), valid);
}

void TestBankChecks::codes_data() {
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("valid");

    QTest::newRow("БИК") << "bik"
                         << "044525225" << true;
    QTest::newRow("БИК of 10 digits") << "bik"
                                      << "0445252250" << false;
    QTest::newRow("КБК") << "kbk"
                         << "18201061201010000510" << true;
    QTest::newRow("КБК of 19 digits") << "kbk"
                                      << "1820106120101000051" << false;
    QTest::newRow("ОКТМО of 8 digits") << "oktmo"
                                       << "45382000" << true;
    QTest::newRow("ОКТМО of 11 digits") << "oktmo"
                                        << "45382000001" << true;
    QTest::newRow("ОКТМО of 10 digits") << "oktmo"
                                        << "4538200000" << false;
    QTest::newRow("УИН none") << "uin"
                              << "0" << true;
    QTest::newRow("УИН of 20 digits") << "uin"
                                      << "18209965255000123457" << true;
    QTest::newRow("УИН of 25 characters") << "uin"
                                          << "0316373100000000000A12345" << true;
    QTest::newRow("УИН of zeros") << "uin"
                                  << "00000000000000000000" << false;
    QTest::newRow("УИН of 21 digits") << "uin"
                                      << "182099652550001234567" << false;
    QTest::newRow("УИН with a small letter") << "uin"
                                             << "1820996525500012345a" << false;
}

void TestBankChecks::codes() {
    QFETCH(QString, which);
    QFETCH(QString, value);
    QFETCH(bool, valid);
    const bool result = which == "bik"     ? bikValid(value)
                        : which == "kbk"   ? kbkValid(value)
                        : which == "oktmo" ? oktmoValid(value)
                                           : uinValid(value);
    QCOMPARE(result, valid);
}

void TestBankChecks::uinControlDigit_data() {
    QTest::addColumn<QString>("uin");
    QTest::addColumn<bool>("valid");

    // Codes whose control digit comes from the first weights, from the second
    // ones (the first remainder 10), and 0 (both remainders 10); each with
    // copies one digit off in the control digit and in the body.
    const auto rows = [](const char* kind, const QString& valid, int bodyDigit) {
        const QString name = QString::fromUtf8(kind);
        QTest::newRow(qPrintable(name)) << valid << true;
        QString last = valid;
        last.back() = QChar(u'0' + (last.back().unicode() - u'0' + 1) % 10);
        QTest::newRow(qPrintable(name + QStringLiteral(", control digit one off"))) << last << false;
        QString body = valid;
        body[bodyDigit] = QChar(u'0' + (body[bodyDigit].unicode() - u'0' + 1) % 10);
        QTest::newRow(qPrintable(name + QStringLiteral(", a digit of the body one off"))) << body << false;
    };
    rows("20 digits, first weights", QStringLiteral("18209965432109876544"), 7);
    rows("20 digits, weights from 3", QStringLiteral("18209965432109870041"), 12);
    rows("20 digits, both remainders 10", QStringLiteral("18209965432109870350"), 3);
    rows("20 digits, a fine", QStringLiteral("18810177000000000002"), 18);
    rows("25 digits, first weights", QStringLiteral("0320000000000000000000001"), 23);
    rows("25 digits, weights from 3", QStringLiteral("0320000000000000000000058"), 2);
    rows("25 digits, both remainders 10", QStringLiteral("0320000000000000000000420"), 22);
    // The codes the bookkeeper found passing: only ...44 is right.
    QTest::newRow("…40") << "18209965432109876540" << false;
    QTest::newRow("…41") << "18209965432109876541" << false;
    QTest::newRow("…49") << "18209965432109876549" << false;
    QTest::newRow("blanks around are not part of the code") << "  18209965432109876544 " << true;
    QTest::newRow("blanks around a wrong code") << " 18209965432109876549 " << false;
    QTest::newRow("none") << "0" << true;
    QTest::newRow("none with blanks") << " 0 " << true;
    QTest::newRow("Latin letters: the form alone") << "0316373100000000000A12345" << true;
}

void TestBankChecks::uinControlDigit() {
    QFETCH(QString, uin);
    QFETCH(bool, valid);
    QCOMPARE(uinValid(uin), valid);
    // The form is the control digit's precondition, never its result.
    QVERIFY(uinFormValid(uin));
}

QTEST_APPLESS_MAIN(TestBankChecks)
#include "test_bank_checks.moc"

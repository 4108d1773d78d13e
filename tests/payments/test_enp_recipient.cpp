// The single tax payment's recipient taken from the books: the Treasury is
// known by its ИНН and its account together, its bank by its БИК and its
// account. Books kept since before the single payment hold older rows with
// the same ИНН (the Treasury's former 40101… accounts) or the same БИК (the
// bank without its treasury account): they are never proposed.

#include "core/filling_rules.h"
#include "payments/enp_recipient.h"
#include "tests/fixtures/scripted_port.h"
#include "tests/fixtures/test_database.h"

#include <QTest>

using namespace tarvena;
using namespace tarvena::test;

namespace {

QString u(const char* text) {
    return QString::fromUtf8(text);
}

// A former account of the Treasury's recipient, and its bank as kept before it
// had a treasury account of its own.
const QString kOlderAccount = QStringLiteral("40101810700000010107");
const QString kOlderBankAccount;

} // namespace

class EnpRecipientTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void proposesTheTreasuryByItsInnAndAccount_data();
    void proposesTheTreasuryByItsInnAndAccount();
};

void EnpRecipientTest::proposesTheTreasuryByItsInnAndAccount_data() {
    // Rows kept before the call, each older row written before the current one.
    QTest::addColumn<bool>("olderRecipient"); // the Treasury's ИНН with a former 40101… account
    QTest::addColumn<bool>("recipientKept");  // the Treasury with its ИНН and today's account
    QTest::addColumn<bool>("olderBank");      // the Treasury bank's БИК without its account
    QTest::addColumn<bool>("bankKept");       // the bank with its БИК and account

    QTest::newRow("an older recipient before the Treasury: the Treasury") << true << true << true << true;
    QTest::newRow("only an older recipient: the Treasury added to its bank")
        << true << false << false << true;
    QTest::newRow("an older bank before the Treasury's: the Treasury added to the bank kept")
        << false << false << true << true;
    QTest::newRow("only an older bank: the Treasury and its bank added") << false << false << true << false;
    QTest::newRow("both older rows alone: the Treasury and its bank added") << true << false << true << false;
}

void EnpRecipientTest::proposesTheTreasuryByItsInnAndAccount() {
    QFETCH(bool, olderRecipient);
    QFETCH(bool, recipientKept);
    QFETCH(bool, olderBank);
    QFETCH(bool, bankKept);

    TestDatabase db;
    Store& store = db.store();
    const QString bik = u(enp::kBankBik);
    const QString inn = u(enp::kRecipientInn);
    const QString kpp = u(enp::kRecipientKpp);
    const int olderBankId =
        olderBank ? db.addBankPoluch(QStringLiteral("ГРКЦ ГУ Банка России по Тульской обл."), {}, {}, bik,
                                     kOlderBankAccount, {}, QStringLiteral("г Тула"))
                  : 0;
    const int treasuryBank = bankKept ? db.addBankPoluch(u(enp::kBankShortName), {}, {}, bik,
                                                         u(enp::kBankAccount), u(enp::kBankName), {})
                                      : 0;
    const int olderRecipientId =
        olderRecipient ? db.addPoluch(QStringLiteral("УФК по Тульской области (Межрайонная ИФНС № 10)"),
                                      olderBankId ? olderBankId : db.addBankPoluch(QStringLiteral("ГРКЦ")),
                                      inn, QStringLiteral("710501001"), kOlderAccount)
                       : 0;
    const int treasury = recipientKept ? db.addPoluch(u(enp::kRecipientName), treasuryBank, inn, kpp,
                                                      u(enp::kRecipientAccount))
                                       : 0;
    const int banks = store.count(QStringLiteral("bank_poluch"));
    const int recipients = store.count(QStringLiteral("poluch"));

    ScriptedPort port;
    port.answer(MsgButton::Yes);
    const std::optional<int> chosen = enpRecipient(store, port);
    QVERIFY(chosen);
    QVERIFY(*chosen != olderRecipientId);

    if (recipientKept) {
        // Found in the books: nothing asked, nothing written.
        QCOMPARE(*chosen, treasury);
        QCOMPARE(port.messages.size(), 0);
        QCOMPARE(store.count(QStringLiteral("poluch")), recipients);
        QCOMPARE(store.count(QStringLiteral("bank_poluch")), banks);
        return;
    }
    // Asked once; the bank named in the question only when it is to be added.
    QCOMPARE(port.messages.size(), 1);
    QCOMPARE(port.messages.at(0).text.contains(bik), !bankKept);
    QCOMPARE(store.count(QStringLiteral("poluch")), recipients + 1);
    QCOMPARE(store.count(QStringLiteral("bank_poluch")), banks + (bankKept ? 0 : 1));

    const std::optional<Record> recipient =
        store.find(QStringLiteral("poluch"), QStringLiteral("id_poluch"), *chosen);
    QVERIFY(recipient);
    QCOMPARE(recipient->trimmed("inn_poluch"), inn);
    QCOMPARE(recipient->trimmed("kpp_poluch"), kpp);
    QCOMPARE(recipient->trimmed("schet_poluch"), u(enp::kRecipientAccount));
    const int bankId = recipient->integer("id_bank");
    QVERIFY(bankId != olderBankId);
    if (bankKept)
        QCOMPARE(bankId, treasuryBank);
    const std::optional<Record> bank =
        store.find(QStringLiteral("bank_poluch"), QStringLiteral("id_bank"), bankId);
    QVERIFY(bank);
    QCOMPARE(bank->trimmed("bik_bank"), bik);
    QCOMPARE(bank->trimmed("korschet"), u(enp::kBankAccount));
}

QTEST_MAIN(EnpRecipientTest)
#include "test_enp_recipient.moc"

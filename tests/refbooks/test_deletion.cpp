#include "refbooks/reference_commands.h"
#include "tests/refbooks/command_session.h"

#include <QSqlQuery>
#include <QTest>

using namespace tarvena;
using namespace tarvena::test;

namespace {

QString used(int spaces, const char* where) {
    return QString(spaces, QLatin1Char(' ')) +
           QStringLiteral("УДАЛИТЬ ЗАПИСЬ НЕВОЗМОЖНО!\nЗАПИСЬ ИСПОЛЬЗУЕТСЯ В ") + QString::fromUtf8(where) +
           QLatin1Char('.');
}

QString usedIn(const QStringList& places) {
    QString text = QStringLiteral("УДАЛИТЬ ЗАПИСЬ НЕВОЗМОЖНО!\nЗАПИСЬ ИСПОЛЬЗУЕТСЯ В :\n");
    for (const QString& place : places)
        text += place + QLatin1Char('\n');
    return text;
}

const QString inJournal = QStringLiteral("- В ЖУРНАЛЕ ПЛАТЕЖНЫХ ДОКУМЕНТОВ");

// What refers to the record under test.
enum Reference {
    AccountOfBank,
    RecipientOfBank,
    OrderOfRecipient,
    TaxAndOrder,
    AccountOnly,
    AllThree,
    OrderOfTax,
    OrderOfAccount,
    OrderOfOperation,
    OrderOfPriority,
    OrderOfKind
};

const char* tableOf(const QString& token) {
    static const QHash<QString, const char*> tables = {
        {"TAXPAYER", "taxpayer"},       {"NALOG", "nalog"},       {"BANK", "bank"},
        {"BANK_POLUCH", "bank_poluch"}, {"POLUCH", "poluch"},     {"RASSCHET", "rasschet"},
        {"VID_OPER", "vid_oper"},       {"OCHER_PL", "ocher_pl"}, {"VIDPLAT", "vidplat"}};
    return tables.value(token);
}

} // namespace

class DeletionTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void confirmation_data() {
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<int>("asked");
        const int yes = int(MsgButton::Yes), no = int(MsgButton::No);
        QTest::newRow("yes, yes") << QList<int>{yes, yes} << true << 2;
        QTest::newRow("no") << QList<int>{no} << false << 1;
        QTest::newRow("yes, no") << QList<int>{yes, no} << false << 2;
    }
    void confirmation() {
        QFETCH(QList<int>, answers);
        QFETCH(bool, confirmed);
        QFETCH(int, asked);
        ScriptedPort port;
        for (int a : answers)
            port.answer(MsgButton(a));
        QCOMPARE(confirmDeletion(port), confirmed);
        const QStringList questions = {QStringLiteral("УДАЛИТЬ ЗАПИСЬ?"),
                                       QStringLiteral("ВЫ УВЕРЕНЫ. ПРОДОЛЖИТЬ?")};
        QCOMPARE(port.messageTexts(), questions.mid(0, asked));
        for (const auto& m : port.messages) {
            QCOMPARE(m.icon, MsgIcon::Warning);
            QCOMPARE(m.buttons, MsgButton::Yes | MsgButton::No);
        }
    }

    // A record still referred to is kept, and the user is told where it is used.
    void refusedWhileInUse_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<int>("reference");
        QTest::addColumn<QString>("message");
        QTest::newRow("bank of an account")
            << "BANK" << int(AccountOfBank) << used(33, "СПРАВОЧНИКЕ СЧЕТОВ НАЛОГОПЛАТЕЛЬЩИКА");
        QTest::newRow("bank of a recipient")
            << "BANK_POLUCH" << int(RecipientOfBank) << used(20, "СПРАВОЧНИКЕ ПОЛУЧАТЕЛЕЙ");
        QTest::newRow("recipient of an order")
            << "POLUCH" << int(OrderOfRecipient) << used(16, "ЖУРНАЛЕ ПЛАТЕЖНЫХ ДОКУМЕНТОВ");
        QTest::newRow("taxpayer with a tax and an order")
            << "TAXPAYER" << int(TaxAndOrder) << usedIn({QStringLiteral("- СПРАВОЧНИКЕ НАЛОГОВ"), inJournal});
        QTest::newRow("taxpayer with an account")
            << "TAXPAYER" << int(AccountOnly) << usedIn({QStringLiteral("- СПРАВОЧНИКЕ БАНКОВСКИХ СЧЕТОВ")});
        QTest::newRow("taxpayer used everywhere")
            << "TAXPAYER" << int(AllThree)
            << usedIn({QStringLiteral("- СПРАВОЧНИКЕ НАЛОГОВ"),
                       QStringLiteral("- СПРАВОЧНИКЕ БАНКОВСКИХ СЧЕТОВ"), inJournal});
        QTest::newRow("tax of an order") << "NALOG" << int(OrderOfTax) << usedIn({inJournal});
        QTest::newRow("account of an order") << "RASSCHET" << int(OrderOfAccount) << usedIn({inJournal});
        QTest::newRow("kind of operation of an order")
            << "VID_OPER" << int(OrderOfOperation) << usedIn({inJournal});
        QTest::newRow("priority of an order") << "OCHER_PL" << int(OrderOfPriority) << usedIn({inJournal});
        QTest::newRow("kind of payment of an order") << "VIDPLAT" << int(OrderOfKind) << usedIn({inJournal});
    }
    void refusedWhileInUse() {
        QFETCH(QString, token);
        QFETCH(int, reference);
        QFETCH(QString, message);
        CommandSession s;
        TestDatabase& db = s.db;
        // A second, unused record first, so that the one under test is not
        // the first row of its browse window.
        const int spare = db.addTaxpayer(QStringLiteral("Запасной"), QStringLiteral("7701999999"));
        const int payer = db.addTaxpayer(QStringLiteral("ООО Ромашка"));
        db.addBank(QStringLiteral("Запасной"));
        const int bank = db.addBank(QStringLiteral("Банк"));
        // Two spare banks of recipients, so that no key of a taxpayer's bank is
        // also a key of a recipient's bank: a search in the other table finds nothing.
        db.addBankPoluch(QStringLiteral("Запасной"));
        db.addBankPoluch(QStringLiteral("Второй запасной"));
        const int bankPoluch = db.addBankPoluch(QStringLiteral("Банк получателя"));
        QVERIFY(bankPoluch != bank);
        db.addNalog(spare);
        const int tax = db.addNalog(payer);
        db.addPoluch(QStringLiteral("Запасной"), bankPoluch);
        const int recipient = db.addPoluch(QStringLiteral("УФК"), bankPoluch);
        db.addRasschet(spare, bank);
        const int account = db.addRasschet(payer, bank);
        db.addVidOper(QStringLiteral("09"));
        const int operation = db.addVidOper();
        db.addOcher(QStringLiteral("09"));
        const int priority = db.addOcher();
        db.addVidPlat(QStringLiteral("Запасной"));
        const int kind = db.addVidPlat();

        JournalRow order;
        order.idTaxpayer = payer;
        order.idNalog = tax;
        order.idRasschet = account;
        order.idPoluch = recipient;
        order.idVid = operation;
        order.idOcher = priority;
        order.idVidplat = kind;
        int target = 0;
        switch (Reference(reference)) {
        case AccountOfBank:
            target = bank;
            break;
        case RecipientOfBank:
            target = bankPoluch;
            break;
        case OrderOfRecipient:
            target = recipient;
            db.addJournal(order);
            break;
        case TaxAndOrder:
        case AccountOnly:
        case AllThree: {
            target = db.addTaxpayer(QStringLiteral("ООО Лютик"), QStringLiteral("7701000002"));
            JournalRow own = order;
            own.idTaxpayer = target;
            if (reference != AccountOnly) {
                db.addNalog(target);
                db.addJournal(own);
            }
            if (reference != TaxAndOrder)
                db.addRasschet(target, bank);
            break;
        }
        case OrderOfTax:
            target = tax;
            break;
        case OrderOfAccount:
            target = account;
            break;
        case OrderOfOperation:
            target = operation;
            break;
        case OrderOfPriority:
            target = priority;
            break;
        case OrderOfKind:
            target = kind;
            break;
        }
        if (reference >= OrderOfTax) {
            // Only the record under test is used by the order.
            order.idTaxpayer = spare;
            order.idPoluch = 0;
            order.idNalog = reference == OrderOfTax ? tax : 0;
            order.idRasschet = reference == OrderOfAccount ? account : 0;
            order.idVid = reference == OrderOfOperation ? operation : 0;
            order.idOcher = reference == OrderOfPriority ? priority : 0;
            order.idVidplat = reference == OrderOfKind ? kind : 0;
            db.addJournal(order);
        }

        BrowseCursor& cursor = s.open(token);
        const QString table = QLatin1String(tableOf(token));
        const QString key = s.store().columns(table).first();
        QVERIFY(cursor.locate(key, target));
        QVERIFY(cursor.currentRow() > 0);
        const int rows = s.store().count(table);
        CommandContext ctx = s.context(token);
        deleteReferenceRecord(ctx);
        QCOMPARE(s.port.messageTexts(), QStringList{message});
        QCOMPARE(s.port.messages.at(0).icon, MsgIcon::Warning);
        QCOMPARE(s.port.messages.at(0).buttons, MsgButtons(MsgButton::Yes));
        QCOMPARE(s.store().count(table), rows);
        QVERIFY(s.store().exists(table, key, target));
        QCOMPARE(s.setEmptyTableActionsCalls, 0);
    }

    // Once the account is gone the bank can go; the last bank leaves only Add on.
    void allowedOnceTheReferenceIsGone() {
        CommandSession s;
        const int payer = s.db.addTaxpayer(QStringLiteral("ООО Ромашка"));
        const int bank = s.db.addBank(QStringLiteral("Банк"));
        s.db.addRasschet(payer, bank);
        BrowseCursor& banks = s.open(QStringLiteral("BANK"));
        BrowseCursor& accounts = s.open(QStringLiteral("RASSCHET"));
        CommandContext bankCtx = s.context(QStringLiteral("BANK"));
        CommandContext accountCtx = s.context(QStringLiteral("RASSCHET"));

        deleteReferenceRecord(bankCtx);
        QCOMPARE(s.port.messageTexts(), QStringList{used(33, "СПРАВОЧНИКЕ СЧЕТОВ НАЛОГОПЛАТЕЛЬЩИКА")});
        QCOMPARE(banks.count(), 1);

        deleteReferenceRecord(accountCtx);
        QCOMPARE(accounts.count(), 0);
        QCOMPARE(s.store().count(QStringLiteral("rasschet")), 0);
        QCOMPARE(s.setEmptyTableActionsCalls, 1);

        deleteReferenceRecord(bankCtx);
        QCOMPARE(s.port.messages.size(), 1);
        QCOMPARE(banks.count(), 0);
        QCOMPARE(s.setEmptyTableActionsCalls, 2);
        QCOMPARE(s.counter(QStringLiteral("BANK")), 1); // keys are not given back
    }

    // A tax may go while its taxpayer's orders pay other taxes; the record
    // deleted is the current one, and a book left with rows keeps its actions.
    void deletesTheCurrentRecordOnly() {
        CommandSession s;
        const int payer = s.db.addTaxpayer(QStringLiteral("ООО Ромашка"));
        const int paid = s.db.addNalog(payer, QStringLiteral("18210102010011000110"), QStringLiteral("НДФЛ"));
        const int unpaid =
            s.db.addNalog(payer, QStringLiteral("18210301000011000110"), QStringLiteral("НДС"));
        JournalRow order;
        order.idTaxpayer = payer;
        order.idNalog = paid;
        s.db.addJournal(order);
        BrowseCursor& taxes = s.open(QStringLiteral("NALOG"));
        QVERIFY(taxes.locate(QStringLiteral("id_nalog"), unpaid));
        CommandContext ctx = s.context(QStringLiteral("NALOG"));
        deleteReferenceRecord(ctx);
        QCOMPARE(s.port.messages.size(), 0);
        QVERIFY(!s.store().exists(QStringLiteral("nalog"), QStringLiteral("id_nalog"), unpaid));
        QVERIFY(s.store().exists(QStringLiteral("nalog"), QStringLiteral("id_nalog"), paid));
        QCOMPARE(taxes.count(), 1);
        QCOMPARE(s.setEmptyTableActionsCalls, 0);
    }

    // No browse window, an empty book, a query row whose record is gone:
    // nothing is deleted and nothing is said.
    void nothingToDelete_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("recordGoneOutside");
        QTest::newRow("no browse window") << QString() << false;
        QTest::newRow("empty book") << QStringLiteral("VIDPLAT") << false;
        QTest::newRow("journal is not a reference book") << QStringLiteral("JOURNAL") << false;
        QTest::newRow("recipient deleted outside the program") << QStringLiteral("POLUCH") << true;
    }
    void nothingToDelete() {
        QFETCH(QString, token);
        QFETCH(bool, recordGoneOutside);
        CommandSession s;
        const int bank = s.db.addBankPoluch(QStringLiteral("Банк"));
        s.db.addPoluch(QStringLiteral("УФК"), bank);
        s.db.addJournal();
        if (!token.isEmpty())
            s.open(token);
        if (recordGoneOutside) {
            QSqlQuery outside(s.store().database());
            QVERIFY(outside.exec(QStringLiteral("DELETE FROM poluch")));
        }
        const int bankRows = s.store().count(QStringLiteral("bank_poluch"));
        const int orders = s.store().count(QStringLiteral("journal_platej"));
        CommandContext ctx = s.context(token);
        deleteReferenceRecord(ctx);
        QCOMPARE(s.port.messages.size(), 0);
        QCOMPARE(s.store().count(QStringLiteral("bank_poluch")), bankRows);
        QCOMPARE(s.store().count(QStringLiteral("journal_platej")), orders);
        QCOMPARE(s.setEmptyTableActionsCalls, 0);
    }

    // Edit of a record deleted outside the program while its row was shown.
    void editOfRecordGoneOutside() {
        CommandSession s;
        const int bank = s.db.addBankPoluch(QStringLiteral("Банк"));
        s.db.addPoluch(QStringLiteral("УФК"), bank);
        s.open(QStringLiteral("POLUCH"));
        QSqlQuery outside(s.store().database());
        QVERIFY(outside.exec(QStringLiteral("DELETE FROM poluch")));
        s.fillAndAccept({"edtNaimk=УФК 2"});
        CommandContext ctx = s.context(QStringLiteral("POLUCH"));
        editReferenceRecord(ctx);
        QCOMPARE(s.store().count(QStringLiteral("poluch")), 0);
    }
};

QTEST_MAIN(DeletionTest)
#include "test_deletion.moc"

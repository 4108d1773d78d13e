// Loading the bank's statement into the journal: an order the statement's
// document matches on all four keys (the payer's account, the number, the
// date, the amount) takes its debit date and nothing else; a near match, a
// document without an order, an order without a debit, the totals; the same
// statement twice; a statement of another account refused.

#include "core/journal_filter.h"
#include "data/browse_cursor.h"
#include "data/store.h"
#include "output/bank_statement_import.h"
#include "tests/fixtures/fixed_clock.h"
#include "tests/fixtures/scripted_port.h"
#include "tests/output/output_fixture.h"
#include "ui/command_context.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

using namespace tarvena;
using namespace tarvena::test;

namespace {

const QString kJournal = QStringLiteral("journal_platej");
const QString kAccount = QStringLiteral("40702810938000012345");

// One document of the statement.
struct Doc {
    Doc(const QString& number, const QString& date, const QString& amount, const QString& debited,
        const QString& payer = kAccount, const QString& kind = QStringLiteral("Платежное поручение"),
        const QString& extra = {})
        : number(number), date(date), amount(amount), debited(debited), payer(payer), kind(kind),
          extra(extra) {}
    QString number;
    QString date;
    QString amount;
    QString debited; // ДатаСписано; empty: none
    QString payer;
    QString kind;
    QString extra; // more lines, each ending with \n
};

// A statement of the account over March 2026 with the documents, in Windows-1251, CR LF.
QByteArray statement(const QList<Doc>& docs, const QString& account = kAccount,
                     const QString& debitedTotal = QStringLiteral("1750.00")) {
    QString text = QStringLiteral("1CClientBankExchange\nВерсияФормата=1.03\nКодировка=Windows\n"
                                  "Отправитель=ПАО Сбербанк\nДатаНачала=01.03.2026\nДатаКонца=31.03.2026\n"
                                  "РасчСчет=%1\nСекцияРасчСчет\nДатаНачала=01.03.2026\nДатаКонца=31.03.2026\n"
                                  "РасчСчет=%1\nНачальныйОстаток=10000.00\nВсегоПоступило=0.00\n"
                                  "ВсегоСписано=%2\nКонечныйОстаток=8250.00\nКонецРасчСчет\n")
                       .arg(account, debitedTotal);
    for (const Doc& d : docs) {
        text += QStringLiteral("СекцияДокумент=%1\nНомер=%2\nДата=%3\nСумма=%4\nПлательщикСчет=%5\n")
                    .arg(d.kind, d.number, d.date, d.amount, d.payer);
        if (!d.debited.isEmpty())
            text += QStringLiteral("ДатаСписано=%1\n").arg(d.debited);
        text += d.extra + QStringLiteral("ПолучательСчет=03100643000000017300\nКонецДокумента\n");
    }
    text += QStringLiteral("КонецФайла\n");
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    QStringEncoder encoder("windows-1251");
    return encoder.encode(text);
}

BankStatement read(const QByteArray& bytes) {
    QString error;
    const std::optional<BankStatement> s = readBankStatement(bytes, &error);
    if (!s)
        qFatal("statement not read: %s", qPrintable(error));
    return *s;
}

// Three orders of the account in March: 125 of 1500.00 on the 15th, 126 of
// 250.00 on the 17th, 127 of 99.99 on the 20th; and one of another account.
struct StatementFixture {
    OrderBook book;
    BrowseCursors cursors{book.db.store()};
    ScriptedPort port;
    FixedClock clock{QDate(2026, 3, 31)};
    CommandContext ctx{book.db.store(),           cursors, port, clock, QDate(2026, 3, 31),
                       QStringLiteral("JOURNAL"), nullptr, {},   {}};
    qint64 first = 0, second = 0, third = 0, otherAccount = 0;

    StatementFixture() {
        JournalRow row = book.order();
        book.db.addJournal(row, &first); // 125
        row.dataPlat = QDate(2026, 3, 17);
        row.kopecks = 25000;
        book.db.addJournal(row, &second); // 126
        row.dataPlat = QDate(2026, 3, 20);
        row.kopecks = 9999;
        book.db.addJournal(row, &third); // 127
        row.idRasschet = book.db.addRasschet(book.payer, book.bank, QStringLiteral("40702810938000067890"));
        row.dataPlat = QDate(2026, 3, 15);
        row.kopecks = 150000;
        book.db.addJournal(row, &otherAccount); // 128, the same date and amount as 125
    }
    Store& store() { return book.db.store(); }
    Record order(qint64 rowid) { return *store().findRow(kJournal, rowid); }
    QDate debited(qint64 rowid) { return order(rowid).date(QStringLiteral("data_spis")); }
    StatementImport load(const QList<Doc>& docs) {
        return importBankStatement(store(), read(statement(docs)));
    }
};

// Every column's value but the debit date, and the row's version.
QVariantList valuesBesidesDebit(const Record& r, const Store& store) {
    QVariantList values;
    for (const QString& column : store.columns(kJournal))
        if (column != QLatin1String("data_spis"))
            values << r.value(column);
    return values;
}

const QList<Doc> kBothDebited = {{"125", "15.03.2026", "1500.00", "16.03.2026"},
                                 {"126", "17.03.2026", "250", "18.03.2026"}};

} // namespace

class TestBankStatementImport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void matchedOrdersTakeTheirDebitDateOnly() {
        StatementFixture f;
        const Record before = f.order(f.first);
        const QVariantList untouched = valuesBesidesDebit(before, f.store());
        const StatementImport r = f.load(kBothDebited);
        QVERIFY(r.refusal.isEmpty());
        QCOMPARE(r.written(), 2);
        QCOMPARE(f.debited(f.first), QDate(2026, 3, 16));
        QCOMPARE(f.debited(f.second), QDate(2026, 3, 18));
        QVERIFY(!f.debited(f.third).isValid());
        QVERIFY(!f.debited(f.otherAccount).isValid()); // same date and amount, another account
        const Record after = f.order(f.first);
        QCOMPARE(valuesBesidesDebit(after, f.store()), untouched);
        QCOMPARE(after.rowVersion(), before.rowVersion() + 1);
        // The grid reads it as a date, as the other dates of the journal.
        QCOMPARE(after.text(QStringLiteral("data_spis")), QStringLiteral("16.03.2026"));

        QCOMPARE(r.ordersWithoutDebit, QStringList{QStringLiteral(
                                           "N 127 от 20.03.2026 на сумму 99.99, счет 40702810938000012345")});
        QCOMPARE(r.totals, QStringList{QStringLiteral("Счет 40702810938000012345 за 01.03.2026 - 31.03.2026: "
                                                      "всего списано по выписке 1750.00, сопоставленные "
                                                      "поручения журнала на 1750.00, совпадает")});
        const QString report = statementReport(r);
        QVERIFY2(report.startsWith(
                     QStringLiteral("Выписка загружена. Отмечено списанными платежных поручений: 2.\n\n"
                                    "Сопоставлены и отмечены списанными:\n"
                                    "- N 125 от 15.03.2026 на сумму 1500.00: списано 16.03.2026\n"
                                    "- N 126 от 17.03.2026 на сумму 250.00: списано 18.03.2026\n")),
                 qPrintable(report));
        QVERIFY2(report.contains(QStringLiteral("Поручения периода выписки без даты списания:\n- N 127")),
                 qPrintable(report));
    }

    void theSameStatementTwiceChangesNothing() {
        StatementFixture f;
        QCOMPARE(f.load(kBothDebited).written(), 2);
        const qint64 version = f.order(f.first).rowVersion();
        const StatementImport again = f.load(kBothDebited);
        QCOMPARE(again.written(), 0);
        QCOMPARE(f.order(f.first).rowVersion(), version);
        QCOMPARE(f.debited(f.first), QDate(2026, 3, 16));
        QVERIFY2(statementReport(again).startsWith(
                     QStringLiteral("Эта выписка уже загружена: даты списания не изменены.\n\n"
                                    "Уже отмечены списанными этой датой:\n- N 125")),
                 qPrintable(statementReport(again)));
        // The totals still count the orders matched before.
        QVERIFY2(again.totals.constFirst().endsWith(QStringLiteral("на 1750.00, совпадает")),
                 qPrintable(again.totals.constFirst()));
    }

    // An order debited on another day keeps its date: told, never overwritten.
    void anotherDebitDateIsKept() {
        StatementFixture f;
        f.load({{"125", "15.03.2026", "1500.00", "16.03.2026"}});
        const StatementImport r = f.load({{"125", "15.03.2026", "1500.00", "19.03.2026"}});
        QCOMPARE(r.written(), 0);
        QCOMPARE(f.debited(f.first), QDate(2026, 3, 16));
        QVERIFY2(statementReport(r).contains(QStringLiteral(
                     "Уже отмечены списанными другой датой (не изменены):\n- N 125 от 15.03.2026 на "
                     "сумму 1500.00: в журнале списано 16.03.2026, в выписке 19.03.2026")),
                 qPrintable(statementReport(r)));
    }

    void nearMatchNamesWhatDiffers_data() {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("differs");
        QTest::newRow("the amount") << "125"
                                    << "15.03.2026"
                                    << "1600.00"
                                    << "сумма: в выписке 1600.00, в журнале 1500.00";
        QTest::newRow("the date") << "125"
                                  << "14.03.2026"
                                  << "1500.00"
                                  << "дата: в выписке 14.03.2026, в журнале 15.03.2026";
        QTest::newRow("the number") << "135"
                                    << "15.03.2026"
                                    << "1500.00"
                                    << "номер: в выписке 135, в журнале 125";
        QTest::newRow("the date and the amount") << "125"
                                                 << "14.03.2026"
                                                 << "1600.00"
                                                 << "дата: в выписке 14.03.2026, в журнале 15.03.2026; "
                                                    "сумма: в выписке 1600.00, в журнале 1500.00";
    }
    void nearMatchNamesWhatDiffers() {
        QFETCH(QString, number);
        QFETCH(QString, date);
        QFETCH(QString, amount);
        QFETCH(QString, differs);
        StatementFixture f;
        const StatementImport r = f.load({{number, date, amount, "16.03.2026"}});
        QCOMPARE(r.written(), 0);
        QVERIFY(r.matched.isEmpty());
        for (const qint64 row : {f.first, f.second, f.third, f.otherAccount})
            QVERIFY(!f.debited(row).isValid());
        QCOMPARE(r.near.size(), 1);
        QCOMPARE(r.near.constFirst().number, 125);
        QCOMPARE(r.near.constFirst().differs.join(QStringLiteral("; ")), differs);
        QVERIFY(r.unmatchedDocuments.isEmpty());
        QVERIFY2(statementReport(r).contains(QStringLiteral("Совпадают не все реквизиты (дата списания не "
                                                            "записана):\n- документ N %1 от %2 на сумму %3")
                                                 .arg(number, date, amount)),
                 qPrintable(statementReport(r)));
    }

    // Documents that are not the journal's orders: no order, a receipt, another kind; one without a debit
    // date.
    void whatIsNotMatchedIsListed() {
        StatementFixture f;
        const StatementImport r =
            f.load({{"400", "02.03.2026", "77.00", "02.03.2026"},
                    {"9", "05.03.2026", "300.00", "", "40702810100000000001"},
                    {"12", "06.03.2026", "15.00", "06.03.2026", kAccount, "Банковский ордер"},
                    {"127", "20.03.2026", "99.99", ""}});
        QCOMPARE(r.written(), 0);
        QCOMPARE(r.unmatchedDocuments,
                 QStringList{QStringLiteral("N 400 от 02.03.2026 на сумму 77.00 (строка 17)")});
        QCOMPARE(r.otherDocuments.size(), 2);
        QVERIFY2(
            r.otherDocuments.at(0).startsWith(QStringLiteral("поступление на счет 03100643000000017300 N 9")),
            qPrintable(r.otherDocuments.at(0)));
        QVERIFY2(r.otherDocuments.at(1).startsWith(QStringLiteral("«Банковский ордер» N 12")),
                 qPrintable(r.otherDocuments.at(1)));
        QCOMPARE(r.matched.size(), 1);
        QCOMPARE(r.matched.constFirst().outcome, StatementMatch::Outcome::NoDate);
        QVERIFY(!f.debited(f.third).isValid());
        QCOMPARE(r.ordersWithoutDebit.size(), 3); // 125, 126, and 127 that the bank has not debited
        QVERIFY2(r.totals.constFirst().endsWith(QStringLiteral("на 0.00, разница 1750.00")),
                 qPrintable(r.totals.constFirst()));
    }

    void anotherAccountIsRefused() {
        StatementFixture f;
        const QString foreign = QStringLiteral("40702810000000099999");
        const StatementImport r = importBankStatement(
            f.store(), read(statement({{"125", "15.03.2026", "1500.00", "16.03.2026", foreign}}, foreign)));
        QCOMPARE(r.refusal, QStringLiteral("ВЫПИСКА ПО СЧЕТУ 40702810000000099999, КОТОРОГО НЕТ СРЕДИ СЧЕТОВ "
                                           "НАЛОГОПЛАТЕЛЬЩИКОВ (СПРАВОЧНИК «БАНКОВСКИЕ СЧЕТА»). ВЫПИСКА НЕ "
                                           "ЗАГРУЖЕНА."));
        QVERIFY(r.matched.isEmpty());
        QVERIFY(!f.debited(f.first).isValid());
    }

    // Through the menu's command: the file chosen, a damaged document and an
    // unknown key told, the rest loaded; the journal's selection by debit date.
    void theCommandLoadsTheChosenFile() {
        StatementFixture f;
        QTemporaryDir dir;
        QByteArray bytes =
            statement({{"125", "15.03.2026", "1500.00", "16.03.2026", kAccount,
                        QStringLiteral("Платежное поручение"), QStringLiteral("КодОсобый=1\n")},
                       {"126", "17.03.2026", "2 50", "18.03.2026"}});
        const QString path = dir.filePath(QStringLiteral("kl_to_1c.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        f.port.onOpen(path);
        loadBankStatement(f.ctx);
        QCOMPARE(f.port.openRequests.size(), 1);
        QCOMPARE(f.port.messages.size(), 1);
        const QString report = f.port.messages.constFirst().text;
        QCOMPARE(f.port.messages.constFirst().icon, MsgIcon::Information);
        QVERIFY2(
            report.contains(QStringLiteral("Поврежденные места файла (пропущены):\n- строка 26: сумма «2 50» "
                                           "документа N 126 не является суммой")),
            qPrintable(report));
        QVERIFY2(report.endsWith(
                     QStringLiteral("Неизвестные ключи (прочитаны, на сопоставление не влияют): КодОсобый")),
                 qPrintable(report));
        QCOMPARE(f.debited(f.first), QDate(2026, 3, 16));
        QVERIFY(!f.debited(f.second).isValid());

        // The selection of the orders debited in those days.
        BrowseCursor& journal = f.cursors.journal();
        journal.open();
        JournalFilter filter;
        filter.add(FilterClause::debitRange(QDate(2026, 3, 16), QDate(2026, 3, 16)));
        journal.setFilter(filter);
        QCOMPARE(journal.count(), 1);
        QCOMPARE(journal.recordAt(0).text(QStringLiteral("data_spis")), QStringLiteral("16.03.2026"));
        filter = {};
        filter.add(FilterClause::debitRange(QDate(2026, 3, 17), QDate(2026, 3, 31)));
        journal.setFilter(filter);
        QCOMPARE(journal.count(), 0);
    }

    void aFileThatIsNoStatementIsTold() {
        StatementFixture f;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("note.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("hello\r\n");
        file.close();
        f.port.onOpen(path);
        loadBankStatement(f.ctx);
        QCOMPARE(f.port.messageTexts(),
                 QStringList{
                     QStringLiteral("ВЫПИСКА НЕ ЗАГРУЖЕНА: Это не файл обмена с банком: его первая строка не "
                                    "«1CClientBankExchange».\nФайл: ") +
                     path});
        // Cancelled: nothing asked further.
        f.port.clearLog();
        f.port.onOpen(std::nullopt);
        loadBankStatement(f.ctx);
        QVERIFY(f.port.messages.isEmpty());
    }
};

QTEST_MAIN(TestBankStatementImport)
#include "test_bank_statement_import.moc"

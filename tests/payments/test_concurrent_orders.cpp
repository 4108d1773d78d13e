/*
 * Plays two users against one database to show what saving an open order does when its record, or
 * one it refers to, was changed or deleted meanwhile. The second user's write is placed inside the
 * dialog handler, after the dialog has opened and before BitBtn1 saves; made earlier or later it
 * would not meet the save. The port then supplies the queued answer to a message and the queued
 * handlers for dialogs that open next or again. The tests check the dialogs shown, the message
 * texts and the rows left in the store.
 */
#include "data/schema_names.h"
#include "payments/payment_commands.h"
#include "tests/payments/payment_fixture.h"

#include <QLineEdit>
#include <QTest>

using namespace tarvena;
using namespace tarvena::test;

namespace {

namespace j = db::journal_platej;

// The order dialog of an Add: the amount, the identification ("..."), then
// between the identification and "Сохранить", meanwhile().
void addOrder(PaymentFixture& f, const QString& amount, const std::function<void()>& meanwhile = {}) {
    // The two handlers are queued in the order the dialogs open. Clicking btnNaznPlat opens the
    // identification dialog from inside the first handler, so the second handler runs during that
    // click and BitBtn1 is pressed after it is confirmed.
    f.port.onDialog([amount, meanwhile](QDialog& d) {
        setAmount(d, amount);
        click(d, "btnNaznPlat");
        // An empty std::function throws when called, hence the test.
        if (meanwhile)
            meanwhile();
        click(d, "BitBtn1");
    });
    f.port.onDialog([](QDialog& d) { confirmIdentification(d); });
    addPaymentOrder(f.ctx, f.state);
}

// Drops the mask's padding, so a reloaded 200000 kopecks can be compared as "2000.00".
QString amountShown(QDialog& d) {
    return child<MaskedEdit>(d, "edtSumma")->maskedText().remove(QLatin1Char(' '));
}

} // namespace

// Two bookkeepers on one database: the fixture's store is the first one's,
// openAnother() the second one's, whose writes come in while the first one's
// order dialog is open.
class ConcurrentOrdersTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The amount changed by another user while the order was open: told with
    // their amount, reloaded on Yes, and what is typed again saved over it.
    void orderChangedMeanwhileIsReloaded() {
        PaymentFixture f;
        addOrder(f, QStringLiteral("1500        .  "));
        // Forgets the dialogs of the Add, so the checks below count those of the edit alone.
        f.port.clearLog();
        std::unique_ptr<Store> other = f.db.openAnother();
        const Record read = f.journalRow();
        QString amountAgain;
        f.port.onDialog([&](QDialog& d) {
            // Written here because the dialog has already read the order: the save must find a row
            // newer than the one it shows.
            other->update(
                j::table, read.rowid(),
                {{j::summa_plat, qint64(200000)}, {j::nazn_plat, QStringLiteral("Налог за апрель")}});
            setAmount(d, QStringLiteral("99          .  "));
            click(d, "BitBtn1");
        });
        f.port.answer(MsgButton::Yes);
        // Serves the dialog that opens again after Yes. The amount is read before it is typed
        // over, to show that 2000.00 was reloaded and the first 99 dropped.
        f.port.onDialog([&](QDialog& d) {
            amountAgain = amountShown(d);
            setAmount(d, QStringLiteral("99          .  "));
            click(d, "BitBtn1");
        });
        editPaymentOrder(f.ctx, f.state);

        QCOMPARE(f.port.dialogs, (QStringList{"TfrmPlatej", "TfrmPlatej"}));
        QVERIFY(f.port.allAnswersUsed());
        QCOMPARE(f.port.messages.size(), 1);
        const QString message = f.port.messages[0].text;
        QVERIFY2(message.contains(QStringLiteral("её изменил и сохранил другой пользователь")),
                 qPrintable(message));
        // 200000 kopecks appear as roubles with a no-break space between the thousands and a comma
        // before the kopecks.
        QVERIFY2(message.contains(QStringLiteral("СУММА: «2") + QChar(0x00A0) + QStringLiteral("000,00»")),
                 qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("НАЗНАЧЕНИЕ ПЛАТЕЖА: «Налог за апрель»")),
                 qPrintable(message));
        QCOMPARE(amountAgain, QStringLiteral("2000.00"));
        const Record saved = f.journalRow();
        QCOMPARE(saved.kopecks(j::summa_plat), qint64(9900));
        // The purpose was not typed again, so the other user's text is carried through the reload
        // and the second save.
        QCOMPARE(saved.trimmed(j::nazn_plat), QStringLiteral("Налог за апрель"));
        QCOMPARE(f.db.store().count(j::table), 1);
    }

    // No closes the dialog and keeps the order as the other user stored it.
    void declinedReloadKeepsTheStoredOrder() {
        PaymentFixture f;
        addOrder(f, QStringLiteral("1500        .  "));
        f.port.clearLog();
        std::unique_ptr<Store> other = f.db.openAnother();
        const Record read = f.journalRow();
        f.port.onDialog([&](QDialog& d) {
            other->update(j::table, read.rowid(), {{j::data_plat, QDate(2026, 4, 1)}});
            setAmount(d, QStringLiteral("99          .  "));
            click(d, "BitBtn1");
        });
        f.port.answer(MsgButton::No);
        editPaymentOrder(f.ctx, f.state);
        QCOMPARE(f.port.dialogs, QStringList{"TfrmPlatej"});
        QCOMPARE(f.port.messages.size(), 1);
        QVERIFY2(f.port.messages[0].text.contains(QStringLiteral("ДАТА: «01.04.2026»")),
                 qPrintable(f.port.messages[0].text));
        const Record now = f.journalRow();
        // Still the 1500.00 first added: the 99 typed in the dialog did not reach the row.
        QCOMPARE(now.kopecks(j::summa_plat), qint64(150000));
        QCOMPARE(now.date(j::data_plat), QDate(2026, 4, 1));
        // One step up, from the other user's write; a save by this dialog would have raised it
        // again.
        QCOMPARE(now.rowVersion(), read.rowVersion() + 1);
        // The journal window's cursor shows the other user's date too, although nothing was saved
        // here.
        QCOMPARE(f.cursors.journal().current()->date(j::data_plat), QDate(2026, 4, 1));
    }

    // A print stamp another user's print put on the order is no conflict: the
    // edit writes no print date, so it saves at once and the stamp stays.
    void printStampMeanwhileIsKept() {
        PaymentFixture f;
        addOrder(f, QStringLiteral("1500        .  "));
        f.port.clearLog();
        std::unique_ptr<Store> other = f.db.openAnother();
        const Record read = f.journalRow();
        f.port.onDialog([&](QDialog& d) {
            other->update(j::table, read.rowid(), {{j::data_print, QDate(2026, 3, 16)}});
            setAmount(d, QStringLiteral("99          .  "));
            click(d, "BitBtn1");
        });
        editPaymentOrder(f.ctx, f.state);
        QCOMPARE(f.port.messageTexts(), QStringList());
        QCOMPARE(f.port.dialogs, QStringList{"TfrmPlatej"});
        // Both writes are in the row, the new amount of one user and the print date of the other,
        // so the save did not put back the date it had read.
        const Record saved = f.journalRow();
        QCOMPARE(saved.kopecks(j::summa_plat), qint64(9900));
        QCOMPARE(saved.date(j::data_print), QDate(2026, 3, 16));
    }

    // Deleted while open: told so, the dialog closes, the order is not made again.
    void orderDeletedMeanwhileIsNotMadeAgain() {
        PaymentFixture f;
        addOrder(f, QStringLiteral("1500        .  "));
        f.port.clearLog();
        std::unique_ptr<Store> other = f.db.openAnother();
        const Record read = f.journalRow();
        f.port.onDialog([&](QDialog& d) {
            other->remove(j::table, read.rowid());
            setAmount(d, QStringLiteral("99          .  "));
            click(d, "BitBtn1");
        });
        editPaymentOrder(f.ctx, f.state);
        QCOMPARE(f.port.dialogs, QStringList{"TfrmPlatej"});
        QCOMPARE(f.port.messages.size(), 1);
        QVERIFY2(f.port.messages[0].text.contains(QStringLiteral("запись удалена другим пользователем")),
                 qPrintable(f.port.messages[0].text));
        // Neither updated nor inserted again, and the cursor has lost the row as well.
        QCOMPARE(f.db.store().count(j::table), 0);
        QCOMPARE(f.cursors.journal().count(), 0);
    }

    // A record the order refers to, deleted by another user while the
    // dialog was open: the save is refused naming it, and no order refers to
    // it. (A tax deleted so is caught by the dialog's own check that the tax
    // is the taxpayer's, before the save.)
    void orderRefusedWhenAReferredRecordWasDeleted_data() {
        // A piece of the expected message, enough to name the chosen item, its field or its book.
        QTest::addColumn<bool>("editing");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("told");
        QTest::newRow("new order, taxpayer")
            << false << "taxpayer"
            << "Записи «ООО Ромашка | 7707083893», выбранной в поле "
               "«НАЛОГОПЛАТЕЛЬЩИК», больше нет (справочник налогоплательщиков)";
        QTest::newRow("new order, kind of payment")
            << false << "vidplat"
            << "Записи «ЭЛЕКТРОННО», выбранной в поле «ВИД ПЛАТЕЖА», больше нет (справочник видов платежа)";
        QTest::newRow("new order, account") << false << "rasschet"
                                            << "выбранной в поле «СЧЕТ №», больше нет (справочник "
                                               "банковских счетов)";
        QTest::newRow("new order, recipient") << false << "poluch"
                                              << "Записи «УФК по г. Москве | ГУ Банка России";
        QTest::newRow("order edited, account") << true << "rasschet"
                                               << "«40702810200000000001 | Банк плательщика";
        QTest::newRow("order edited, priority") << true << "ocher_pl"
                                                << "(справочник очередности платежей)";
    }
    void orderRefusedWhenAReferredRecordWasDeleted() {
        QFETCH(bool, editing);
        QFETCH(QString, table);
        QFETCH(QString, told);
        PaymentFixture f;
        // An edit needs an order to exist first; the dialogs that made it are cleared from the
        // log.
        if (editing) {
            addOrder(f, QStringLiteral("1500        .  "));
            f.port.clearLog();
        }
        std::unique_ptr<Store> other = f.db.openAnother();
        // The fixture seeds one row in each book, so the first row of the table is the one the
        // order refers to.
        const auto deleteIt = [&] { other->remove(table, other->walk(table).constFirst().rowid()); };
        const QList<Record> before = f.db.store().walk(j::table);
        if (editing) {
            f.port.onDialog([&](QDialog& d) {
                deleteIt();
                setAmount(d, QStringLiteral("99          .  "));
                click(d, "BitBtn1");
            });
            // The refused save brings the dialog back, and BitBtn2 leaves it.
            f.port.onDialog([](QDialog& d) { click(d, "BitBtn2"); });
            editPaymentOrder(f.ctx, f.state);
        } else {
            f.port.onDialog([&](QDialog& d) {
                setAmount(d, QStringLiteral("1500        .  "));
                click(d, "btnNaznPlat");
                // Deleted after the identification is confirmed, so that step still finds the
                // record and the save is the one to miss it.
                deleteIt();
                click(d, "BitBtn1");
            });
            f.port.onDialog([](QDialog& d) { confirmIdentification(d); });
            f.port.onDialog([](QDialog& d) { click(d, "BitBtn2"); }); // shown again: cancelled
            addPaymentOrder(f.ctx, f.state);
        }
        const QStringList dialogs = editing ? QStringList{"TfrmPlatej", "TfrmPlatej"}
                                            : QStringList{"TfrmPlatej", "TfrmNaznPlatej", "TfrmPlatej"};
        QCOMPARE(f.port.dialogs, dialogs);
        QCOMPARE(f.port.messages.size(), 1);
        const QString message = f.port.messages[0].text;
        QVERIFY2(message.contains(told), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("её удалил другой пользователь")), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("Всё введённое осталось в окне")), qPrintable(message));
        const QList<Record> after = f.db.store().walk(j::table);
        // For a new order both lists are empty. For an edited one the single row must keep its
        // version, so a write that changed nothing visible would be caught too.
        QCOMPARE(after.size(), before.size());
        for (qsizetype i = 0; i < after.size(); ++i)
            QCOMPARE(after[i].rowVersion(), before[i].rowVersion());
    }
};

QTEST_MAIN(ConcurrentOrdersTest)
#include "test_concurrent_orders.moc"

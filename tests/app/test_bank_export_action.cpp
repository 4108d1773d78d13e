// The main window's Выгрузка в банк: the action runs the export of the
// journal window's orders, and an error of the export ends only the action.

#include "app/main_window.h"
#include "app/session.h"
#include "data/store.h"
#include "tests/fixtures/fixed_clock.h"
#include "tests/fixtures/scripted_port.h"
#include "tests/fixtures/test_database.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace tarvena;

class TestBankExportAction : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void exportsTheJournalWindowsOrders_data();
    void exportsTheJournalWindowsOrders();
};

// Both rows run the same steps and differ only in whether the target path can be written.
void TestBankExportAction::exportsTheJournalWindowsOrders_data() {
    QTest::addColumn<bool>("directoryInTheWay");
    QTest::newRow("file written") << false;
    QTest::newRow("a directory where the file must be") << true;
}

void TestBankExportAction::exportsTheJournalWindowsOrders() {
    QFETCH(bool, directoryInTheWay);
    test::TestDatabase db;
    const int payer = db.addTaxpayer(QStringLiteral("ООО Ромашка"));
    // The banks' cities are in their addresses: the exchange file needs them.
    const int bank = db.addBank(QStringLiteral("Банк плательщика"), QStringLiteral("7702070139"),
                                QStringLiteral("770201001"), QStringLiteral("044525225"),
                                QStringLiteral("30101810400000000225"), {}, QStringLiteral("г. Москва"));
    db.addNalog(payer);
    db.addPoluch(QStringLiteral("УФК"),
                 db.addBankPoluch(QStringLiteral("Банк получателя"), QStringLiteral("7702235133"),
                                  QStringLiteral("770201002"), QStringLiteral("044583001"), {}, {},
                                  QStringLiteral("г. Тверь")));
    db.addRasschet(payer, bank);
    db.addVidOper();
    db.addOcher();
    db.addVidPlat();
    db.addJournal();

    test::ScriptedPort port;
    test::FixedClock clock;
    Session session{port, clock};
    session.workingFolder = db.dir();
    QString error;
    session.adoptStore(db.openAgain(&error), clock.today());
    QVERIFY2(session.connected(), qPrintable(error));
    session.StartFailed = false;
    auto window = std::make_unique<TfrmMain>(session);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    QVERIFY(!window->acExport->isEnabled());
    window->bookItem(QStringLiteral("JOURNAL"))->trigger();
    QVERIFY(window->acExport->isEnabled());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kl_to_1c.txt"));
    if (directoryInTheWay)
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("kl_to_1c.txt")));
    port.onSave(path);
    window->acExport->trigger();

    QCOMPARE(port.saveRequests.size(), 1);
    if (directoryInTheWay) {
        // Shown by the guard; the program goes on.
        QCOMPARE(port.messages.size(), 1);
        QCOMPARE(port.messages.at(0).icon, MsgIcon::Critical);
        QVERIFY2(port.messages.at(0).text.contains(path), qPrintable(port.messages.at(0).text));
        QVERIFY(window->acExport->isEnabled());
    } else {
        QCOMPARE(port.messageTexts(),
                 QStringList{QStringLiteral("Выгружено в банк платежных поручений: 1.\nФайл: %1").arg(path)});
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        QVERIFY(content.startsWith("1CClientBankExchange\r\n"));
        QVERIFY(content.endsWith(
            "\r\n\xca\xee\xed\xe5\xf6\xd4\xe0\xe9\xeb\xe0\r\n")); // КонецФайла in Windows-1251
    }
}

// The macro supplies main() with the application object that the window needs.
QTEST_MAIN(TestBankExportAction)
#include "test_bank_export_action.moc"

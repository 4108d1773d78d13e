// End to end: a payment order printed through the real program code (the
// print command, the engine, QPrinter) to a queue of the private CUPS server
// that the test command starts; the job arrives there as a one-page PDF.

#include "data/browse_cursor.h"
#include "data/store.h"
#include "output/output_state.h"
#include "output/print_commands.h"
#include "tests/fixtures/fixed_clock.h"
#include "tests/fixtures/scripted_port.h"
#include "tests/output/output_fixture.h"
#include "ui/command_context.h"

#include <QDir>
#include <QProcess>
#include <QtTest>

using namespace tarvena;
using namespace tarvena::test;

class TestPrintServer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void orderReachesTheQueue();
};

void TestPrintServer::orderReachesTheQueue() {
    const QString queue = qEnvironmentVariable("TARVENA_PRINT_QUEUE");
    const QString output = qEnvironmentVariable("TARVENA_PRINT_OUTPUT");
    if (qEnvironmentVariableIsEmpty("CUPS_SERVER") || queue.isEmpty() || output.isEmpty())
        QSKIP("no private print server: CUPS_SERVER, TARVENA_PRINT_QUEUE and TARVENA_PRINT_OUTPUT are set by "
              "scripts/test");

    OrderBook book;
    qint64 rowid = 0;
    book.db.addJournal(book.order(), &rowid);
    BrowseCursors cursors(book.db.store());
    cursors.journal().open();
    QVERIFY(cursors.journal().locateRowid(rowid));
    ScriptedPort port;
    FixedClock clock;
    OutputState state{false, QStringLiteral(TARVENA_DIST_DIR), nullptr};
    CommandContext ctx{book.db.store(),           cursors, port, clock, QDate(2026, 3, 10),
                       QStringLiteral("JOURNAL"), nullptr, {},   {}};

    const QDir folder(output);
    const QStringList before = folder.entryList({QStringLiteral("*.pdf")}, QDir::Files);
    PrintRequest request;
    request.printerName = queue;
    request.copies = 1;
    port.onPrint(request);

    printPaymentOrder(ctx, state);

    QCOMPARE(book.journalRecord(rowid).date(QStringLiteral("data_print")), QDate(2026, 3, 10));
    QStringList arrived;
    // The server hands the job to its backend on its own time.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            arrived.clear();
            for (const QString& name : folder.entryList({QStringLiteral("*.pdf")}, QDir::Files))
                if (!before.contains(name))
                    arrived << name;
            return !arrived.isEmpty();
        }(),
        60000);
    QCOMPARE(arrived.size(), 1);
    const QString pdf = folder.filePath(arrived.first());
    QCOMPARE(pdfPages(pdf), 1);
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(60000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    QVERIFY2(printed.contains(QStringLiteral("ПЛАТЕЖНОЕ ПОРУЧЕНИЕ")), qPrintable(printed));
    QVERIFY2(printed.contains(QStringLiteral("одна тысяча пятьсот рублей")), qPrintable(printed));
}

QTEST_MAIN(TestPrintServer)
#include "test_print_server.moc"

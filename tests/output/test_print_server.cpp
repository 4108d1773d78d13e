// End to end: payment orders printed through the real program code (the
// print commands, the engine, libcups) to the queues of the private CUPS
// server that the test command starts: one that prints (each job arrives as a
// PDF file, with what the server gave its backend for the job beside it),
// one that refuses every job and one that is stopped and holds what it
// accepts. An order gets its print date only when its job was accepted. Every
// PDF file that arrives passes the strict readers of tests/fixtures/pdf_gates.h.

#include "core/error.h"
#include "data/browse_cursor.h"
#include "data/store.h"
#include "output/document_printer.h"
#include "output/libcups_on_demand.h"
#include "output/output_state.h"
#include "output/payment_document.h"
#include "output/print_commands.h"
#include "tests/fixtures/fixed_clock.h"
#include "tests/fixtures/pdf_gates.h"
#include "tests/fixtures/scripted_port.h"
#include "tests/output/output_fixture.h"
#include "ui/command_context.h"

#include <QDir>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace tarvena;
using namespace tarvena::test;

namespace {

// An order counts as stamped when this journal field holds a valid date. An invalid date means
// that nothing was recorded as printed.
const QString kDataPrint = QStringLiteral("data_print");

struct ServerFixture {
    OrderBook book;
    BrowseCursors cursors{book.db.store()};
    ScriptedPort port;
    FixedClock clock;
    OutputState state{false, QStringLiteral(TARVENA_DIST_DIR), nullptr};
    CommandContext ctx{book.db.store(),           cursors, port, clock, QDate(2026, 3, 10),
                       QStringLiteral("JOURNAL"), nullptr, {},   {}};

    qint64 addOrder() {
        qint64 rowid = 0;
        book.db.addJournal(book.order(), &rowid);
        return rowid;
    }
    QDate printDate(qint64 rowid) const { return book.journalRecord(rowid).date(kDataPrint); }
    QString label(qint64 rowid) const {
        const Record order = book.journalRecord(rowid);
        return QStringLiteral("№ %1 от %2").arg(order.trimmed("id_journal"), order.trimmed("data_plat"));
    }
    void printTo(const QString& queue, int copies = 1) {
        PrintRequest request;
        request.printerName = queue;
        request.copies = copies;
        port.onPrint(request);
    }
    // The documents of the orders as the print template shows them.
    QList<Document> documents(const QList<qint64>& rows) const {
        QList<Document> pages;
        for (const qint64 rowid : rows)
            pages.append(makePaymentDocument(book.journalRecord(rowid), book.db.store(), state));
        return pages;
    }
};

QString run(const QString& program, const QStringList& args) {
    const CommandResult result = runCommand(program, args);
    return QString::fromUtf8(result.standardOutput + result.standardError);
}

// The ids of the jobs waiting in the queue (lpstat -o).
QStringList waitingJobs(const QString& queue) {
    QStringList ids;
    // Takes the job id from the start of each line: for a queue "office", a line starting
    // "office-12 " gives "office-12". The blank required after the digits keeps out jobs of a
    // queue called "office-2", whose ids look like "office-2-15". The name is escaped because it
    // may hold characters special to a pattern.
    const QRegularExpression line(QStringLiteral("^(%1-\\d+)\\s").arg(QRegularExpression::escape(queue)),
                                  QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(run(QStringLiteral("lpstat"), {QStringLiteral("-o"), queue}));
         it.hasNext();)
        ids << it.next().captured(1);
    return ids;
}

// The PDF file of the one job that arrived in the folder since `before` was
// listed; empty (and the test failed) when none or more came.
QString arrivedPdf(const QDir& folder, const QStringList& before) {
    QStringList arrived;
    // The server hands the job to its backend on its own time.
    const auto newFiles = [&] {
        arrived.clear();
        for (const QString& name : folder.entryList({QStringLiteral("*.pdf")}, QDir::Files))
            if (!before.contains(name))
                arrived << name;
        return !arrived.isEmpty();
    };
    [&] {
        QTRY_VERIFY_WITH_TIMEOUT(newFiles(), 60000);
        QCOMPARE(arrived.size(), 1);
    }();
    return arrived.size() == 1 ? folder.filePath(arrived.first()) : QString();
}

// What the server gave the backend for the job of the PDF file (its NAME.job
// beside it, written before the PDF file): job, user, title, copies, options.
QHash<QString, QString> jobArguments(const QString& pdf) {
    QFile file(pdf.chopped(4) + QStringLiteral(".job"));
    QHash<QString, QString> arguments;
    if (!file.open(QIODevice::ReadOnly))
        return arguments;
    for (const QString& line :
         QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0)
            arguments.insert(line.left(equals), line.mid(equals + 1));
    }
    return arguments;
}

} // namespace

class TestPrintServer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void orderReachesTheQueue();
    void massPrintIsOneJob();
    void refusedJobStampsNothing();
    void massPrintToARefusingQueue();
    void stoppedQueueHoldsTheJob();
    void unknownPrinter();
    void noPrintServer();
    void damagedOrderReachesNoQueue();

private:
    // Set once in initTestCase and only read afterwards. The first two come from the environment,
    // the other two from the output of the script.
    QString queue_, output_, rejecting_, stopped_;
};

void TestPrintServer::initTestCase() {
    queue_ = qEnvironmentVariable("TARVENA_PRINT_QUEUE");
    output_ = qEnvironmentVariable("TARVENA_PRINT_OUTPUT");
    if (qEnvironmentVariableIsEmpty("CUPS_SERVER") || queue_.isEmpty() || output_.isEmpty())
        QSKIP("no private print server: CUPS_SERVER, TARVENA_PRINT_QUEUE and TARVENA_PRINT_OUTPUT are set by "
              "scripts/test");
    // The refusing and the stopped queue are added to the running server.
    const CommandResult script = runCommand(
        QStringLiteral("bash"),
        {QStringLiteral(TARVENA_SOURCE_DIR "/scripts/print-server"), QStringLiteral("failing"), output_}, {},
        {}, 60000);
    QVERIFY2(script.ok(), qPrintable(script.failure));
    const QString exports = script.output();
    const auto valueOf = [&](const QString& name) {
        const QRegularExpression line(QStringLiteral("^export %1=(\\S+)$").arg(name),
                                      QRegularExpression::MultilineOption);
        return line.match(exports).captured(1);
    };
    rejecting_ = valueOf(QStringLiteral("TARVENA_PRINT_REJECTING"));
    stopped_ = valueOf(QStringLiteral("TARVENA_PRINT_STOPPED"));
    QVERIFY2(!rejecting_.isEmpty() && !stopped_.isEmpty(), qPrintable(exports));
}

void TestPrintServer::orderReachesTheQueue() {
    ServerFixture f;
    const qint64 rowid = f.addOrder();
    f.cursors.journal().open();
    QVERIFY(f.cursors.journal().locateRowid(rowid));

    const QDir folder(output_);
    const QStringList before = folder.entryList({QStringLiteral("*.pdf")}, QDir::Files);
    f.printTo(queue_, 2);

    printPaymentOrder(f.ctx, f.state);

    QCOMPARE(f.printDate(rowid), QDate(2026, 3, 10));
    QVERIFY(f.port.messages.isEmpty());
    const QString pdf = arrivedPdf(folder, before);
    QVERIFY(!pdf.isEmpty());
    QCOMPARE(pdfPages(pdf), 1);
    TARVENA_VERIFY_PDF(pdf, f.documents({rowid}));
    // The copies and the title asked for, as the server received them.
    const QHash<QString, QString> job = jobArguments(pdf);
    QCOMPARE(job.value(QStringLiteral("copies")), QStringLiteral("2"));
    QCOMPARE(job.value(QStringLiteral("title")), QStringLiteral("Платежное поручение ") + f.label(rowid));
    const QString printed = run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    QVERIFY2(printed.contains(QStringLiteral("ПЛАТЕЖНОЕ ПОРУЧЕНИЕ")), qPrintable(printed));
    QVERIFY2(printed.contains(QStringLiteral("одна тысяча пятьсот рублей")), qPrintable(printed));
}

// Mass print sends one job of a page an order; every order is stamped once
// the server has accepted it.
void TestPrintServer::massPrintIsOneJob() {
    ServerFixture f;
    const QList<qint64> rows{f.addOrder(), f.addOrder(), f.addOrder()};
    f.cursors.journal().open();
    const QDir folder(output_);
    const QStringList before = folder.entryList({QStringLiteral("*.pdf")}, QDir::Files);
    f.printTo(queue_, 3);

    printUnprintedOrders(f.ctx, f.state);

    for (const qint64 rowid : rows)
        QCOMPARE(f.printDate(rowid), QDate(2026, 3, 10));
    QCOMPARE(f.port.messages.last().text,
             QStringLiteral("Печать закончена.\nНапечатано платежных поручений: 3 из 3 на принтере «%1».")
                 .arg(queue_));
    const QString pdf = arrivedPdf(folder, before);
    QVERIFY(!pdf.isEmpty());
    QCOMPARE(pdfPages(pdf), 3);
    TARVENA_VERIFY_PDF(pdf, f.documents(rows));
    const QHash<QString, QString> job = jobArguments(pdf);
    QCOMPARE(job.value(QStringLiteral("copies")), QStringLiteral("3"));
    QCOMPARE(job.value(QStringLiteral("title")), QStringLiteral("Платежные поручения: 3"));
    for (int page = 1; page <= 3; ++page) {
        const QString text = run(QStringLiteral("pdftotext"),
                                 {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                  QString::number(page), pdf, QStringLiteral("-")});
        const QString number = f.book.journalRecord(rows[page - 1]).trimmed("id_journal");
        QVERIFY2(text.contains(QStringLiteral("ПЛАТЕЖНОЕ ПОРУЧЕНИЕ № ") + number), qPrintable(text));
    }
}

void TestPrintServer::refusedJobStampsNothing() {
    ServerFixture f;
    const qint64 rowid = f.addOrder();
    f.cursors.journal().open();
    QVERIFY(f.cursors.journal().locateRowid(rowid));
    f.printTo(rejecting_);
    try {
        printPaymentOrder(f.ctx, f.state);
        // Reached only when the command returns without throwing, which here means the refusal
        // went unnoticed.
        QFAIL("the refusal was not reported");
    } catch (const Error& e) {
        QCOMPARE(e.text(),
                 QStringLiteral("Принтер «%1» не принимает задания: прием заданий для него закрыт на "
                                "сервере печати.\nПлатежное поручение %2 не напечатано, дата печати не "
                                "поставлена.")
                     .arg(rejecting_, f.label(rowid)));
    }
    QVERIFY(!f.printDate(rowid).isValid());
    // The order must be unstamped and the queue empty as well, so that no job is left behind that
    // the journal doesn't know of.
    QCOMPARE(waitingJobs(rejecting_), QStringList());
}

void TestPrintServer::massPrintToARefusingQueue() {
    ServerFixture f;
    const QList<qint64> rows{f.addOrder(), f.addOrder()};
    f.cursors.journal().open();
    f.printTo(rejecting_);
    try {
        printUnprintedOrders(f.ctx, f.state);
        QFAIL("the refusal was not reported");
    } catch (const Error& e) {
        // Only the two ends of the message are compared: the closing list names both orders in the
        // order they were added, and the opening gives the printer.
        QVERIFY2(
            e.text().endsWith(QStringLiteral("\n\nНи одно платежное поручение не напечатано, даты печати не "
                                             "поставлены:\n%1\n%2")
                                  .arg(f.label(rows[0]), f.label(rows[1]))),
            qPrintable(e.text()));
        QVERIFY2(e.text().startsWith(QStringLiteral("Принтер «%1» не принимает задания").arg(rejecting_)),
                 qPrintable(e.text()));
    }
    for (const qint64 rowid : rows)
        QVERIFY(!f.printDate(rowid).isValid());
}

// A stopped queue accepts the job and keeps it until the printer is started:
// the order is recorded as printed (it will come out of that printer), and
// the user is told where it waits.
void TestPrintServer::stoppedQueueHoldsTheJob() {
    ServerFixture f;
    const qint64 rowid = f.addOrder();
    f.cursors.journal().open();
    QVERIFY(f.cursors.journal().locateRowid(rowid));
    // A stopped queue keeps its jobs, so those already waiting are noted and later taken away from
    // the list.
    const QStringList before = waitingJobs(stopped_);
    // Two copies are asked for, yet one new job is expected below: copies don't multiply jobs.
    f.printTo(stopped_, 2);

    printPaymentOrder(f.ctx, f.state);

    QCOMPARE(f.printDate(rowid), QDate(2026, 3, 10));
    QCOMPARE(f.port.messages.size(), 1);
    QCOMPARE(f.port.messages[0].icon, MsgIcon::Information);
    QVERIFY2(f.port.messages[0].text.startsWith(QStringLiteral("Принтер «%1» остановлен").arg(stopped_)),
             qPrintable(f.port.messages[0].text));
    QStringList added = waitingJobs(stopped_);
    for (const QString& id : before)
        added.removeAll(id);
    QCOMPARE(added.size(), 1);
    // The job would otherwise stay in the stopped queue after the test. It is cancelled after the
    // count, which needs it still waiting.
    run(QStringLiteral("cancel"), {added.first()});
}

// Calls the printing function directly, with no order or journal involved, so the error text is
// the bare printer message without the part about print dates.
void TestPrintServer::unknownPrinter() {
    const Document document = Document::fromTemplate(QStringLiteral(TARVENA_DIST_DIR "/Platej1.svg"), {});
    CupsDocumentPrinter printer;
    try {
        printDocument(printer, document, QStringLiteral("Нет такого принтера"), 1, QStringLiteral("проба"));
        QFAIL("no error");
    } catch (const Error& e) {
        QCOMPARE(e.text(), QStringLiteral("Принтер «Нет такого принтера» не найден."));
    }
}

// No print server to take the job: nothing is recorded as printed.
void TestPrintServer::noPrintServer() {
    QTemporaryDir dir;
    const QByteArray nowhere = QFile::encodeName(dir.filePath(QStringLiteral("none.sock")));
    tarvena::cupsSetServer(nowhere.constData());
    ServerFixture f;
    const QList<qint64> rows{f.addOrder(), f.addOrder()};
    f.cursors.journal().open();
    QVERIFY(f.cursors.journal().locateRowid(rows[0]));
    f.printTo(queue_);
    f.printTo(queue_);
    QString single, mass;
    try {
        printPaymentOrder(f.ctx, f.state);
    } catch (const Error& e) {
        single = e.text();
    }
    try {
        printUnprintedOrders(f.ctx, f.state);
    } catch (const Error& e) {
        mass = e.text();
    }
    tarvena::cupsSetServer(nullptr); // back to CUPS_SERVER
    QCOMPARE(single, QStringLiteral("Нет связи с сервером печати: задание для принтера «%1» не передано.\n"
                                    "Платежное поручение %2 не напечатано, дата печати не поставлена.")
                         .arg(queue_, f.label(rows[0])));
    QVERIFY2(mass.startsWith(QStringLiteral("Нет связи с сервером печати")), qPrintable(mass));
    for (const qint64 rowid : rows)
        QVERIFY(!f.printDate(rowid).isValid());
}

// An order whose stored purpose holds a character the form's font lacks
// (written by another program) is printed neither alone nor in a mass print
// with a sound one: nothing is stamped, and the server is given no job. The
// queue prints its jobs in turn, so the sound order printed afterwards is
// the first and only file to arrive.
void TestPrintServer::damagedOrderReachesNoQueue() {
    ServerFixture f;
    const qint64 sound = f.addOrder();
    const qint64 damaged = f.addOrder();
    QSqlQuery sql(f.book.db.store().database());
    QVERIFY(
        sql.prepare(QStringLiteral("UPDATE journal_platej SET nazn_plat = ? WHERE rowid = %1").arg(damaged)));
    sql.addBindValue(QStringLiteral("Налог \U0001F600"));
    QVERIFY(sql.exec());
    sql.finish();
    f.cursors.journal().open();
    QVERIFY(f.cursors.journal().locateRowid(damaged));
    const QDir folder(output_);
    const QStringList before = folder.entryList({QStringLiteral("*.pdf")}, QDir::Files);

    f.printTo(queue_);
    QVERIFY_THROWS_EXCEPTION(Error, printPaymentOrder(f.ctx, f.state));
    f.printTo(queue_);
    try {
        printUnprintedOrders(f.ctx, f.state);
        QFAIL("the damaged order was printed");
    } catch (const Error& e) {
        QVERIFY2(
            e.text().contains(QStringLiteral("Платежное поручение %1:\n- поле 24").arg(f.label(damaged))),
            qPrintable(e.text()));
        QVERIFY2(!e.text().contains(f.label(sound)), qPrintable(e.text()));
    }

    QVERIFY(!f.printDate(sound).isValid());
    QVERIFY(!f.printDate(damaged).isValid());

    QVERIFY(f.cursors.journal().locateRowid(sound));
    f.printTo(queue_);
    printPaymentOrder(f.ctx, f.state);
    QStringList arrived;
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
    const QString text =
        run(QStringLiteral("pdftotext"), {folder.filePath(arrived.first()), QStringLiteral("-")});
    const QString number = f.book.journalRecord(sound).trimmed("id_journal");
    QVERIFY2(text.contains(QStringLiteral("ПЛАТЕЖНОЕ ПОРУЧЕНИЕ № ") + number), qPrintable(text));
    QCOMPARE(pdfPages(folder.filePath(arrived.first())), 1);
    QVERIFY(!f.printDate(damaged).isValid());
}

QTEST_MAIN(TestPrintServer)
#include "test_print_server.moc"

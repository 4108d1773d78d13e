// Single print, mass print and preview over a database with payment orders,
// through the scripted port and a printer that records what it is given.

#include "core/error.h"
#include "core/journal_filter.h"
#include "data/browse_cursor.h"
#include "data/store.h"
#include "output/output_state.h"
#include "output/payment_document.h"
#include "output/preview_window.h"
#include "output/print_commands.h"
#include "tests/fixtures/fixed_clock.h"
#include "tests/fixtures/scripted_port.h"
#include "tests/output/output_fixture.h"
#include "ui/command_context.h"
#include "ui/guard.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace tarvena;
using namespace tarvena::test;

namespace {

// Table name for the tests that go to the store directly, past the commands, to find, change or
// remove an order.
const QString kJournal = QStringLiteral("journal_platej");

// Everything a print command needs, wired together. Members are initialised in the order they are
// declared, and cursors, state and ctx are built from members above them, so book, port, clock and
// printer have to stay ahead of their users.
struct PrintFixture {
    OrderBook book;
    BrowseCursors cursors{book.db.store()};
    ScriptedPort port;
    // The clock says 15 March while the context's working date is 10 March. The two differ on
    // purpose of the checks: a stamp taken from the wrong one shows at once.
    FixedClock clock{QDate(2026, 3, 15)};
    RecordingPrinter printer;
    // The templates come from the distribution folder, so the real Platej.svg and Platej1.svg are
    // used. The state holds only the address of the printer, which belongs to the fixture.
    OutputState state{false, QStringLiteral(TARVENA_DIST_DIR), &printer};
    CommandContext ctx{book.db.store(),           cursors, port, clock, QDate(2026, 3, 10),
                       QStringLiteral("JOURNAL"), nullptr, {},   {}};
    QTemporaryDir dir;

    // Adds an order of the book's taxpayer (or another), printed on the given day or not.
    qint64 addOrder(QDate printed = {}, int payer = 0) {
        // Repeated calls store copies of the same order that differ in number: the first gets 125,
        // the next 126 and so on, which the expected lists of massPrint() rely on. A null date
        // leaves the order unprinted, and payer 0 keeps the book's taxpayer.
        JournalRow row = book.order();
        row.dataPrint = printed;
        if (payer)
            row.idTaxpayer = payer;
        qint64 rowid = 0;
        book.db.addJournal(row, &rowid);
        return rowid;
    }
    // Makes the given order the current one, which is what single print and preview act on. A
    // failed QVERIFY in a helper leaves only the helper: the failure is recorded, but the test
    // itself runs on.
    void openJournal(qint64 currentRowid) {
        cursors.journal().open();
        QVERIFY(cursors.journal().locateRowid(currentRowid));
    }
    // Looks the order up by rowid, whatever the journal cursor stands on. An order without a stamp
    // gives an invalid date, which the tests check with isValid() or against QDate().
    QDate printDate(qint64 rowid) const {
        return book.journalRecord(rowid).date(QStringLiteral("data_print"));
    }
    QString number(qint64 rowid) const {
        return book.journalRecord(rowid).text(QStringLiteral("id_journal"));
    }
    // Runs through all jobs and their pages in the order they were recorded, so a test can compare
    // what was printed and in which order, and an order printed twice shows twice.
    QStringList printedNumbers() const {
        QStringList numbers;
        for (const auto& job : printer.jobs)
            for (const FieldValues& page : job.pageValues)
                numbers << fieldOf(page, QStringLiteral("N_plat"));
        return numbers;
    }
    // How messages name the order: "№ 126 от 15.03.2026".
    QString label(qint64 rowid) const {
        const Record order = book.journalRecord(rowid);
        return QStringLiteral("№ %1 от %2").arg(order.trimmed("id_journal"), order.trimmed("data_plat"));
    }
    // Runs a command later as the main window does: a context of its own, under the guard.
    PrintCommandRunner runner() {
        // The function keeps a pointer to the fixture, so the fixture has to outlive the preview
        // window holding it. It reads ctx when it is called, so a working date changed meanwhile
        // takes effect. An Error raised by the command ends as a message at the port instead of
        // leaving the button's click().
        return [this](const PrintCommand& command) { runGuarded(port, [&] { command(ctx, state); }); };
    }
};

// The answer a user gives in the print dialog. Tests that print to a file take it as a base and
// set toFile and fileName on top.
PrintRequest toPrinter(int copies) {
    PrintRequest request;
    request.printerName = QStringLiteral("Бухгалтерия");
    request.copies = copies;
    return request;
}

// A copy of the print template with one field renamed away.
void writeTemplateLacking(const QString& folder, const QString& field) {
    QFile source(QStringLiteral(TARVENA_DIST_DIR "/Platej1.svg"));
    QVERIFY(source.open(QIODevice::ReadOnly));
    QString svg = QString::fromUtf8(source.readAll());
    // The pattern includes both quotes, so only the exact id is hit and not a field whose name
    // merely starts the same way. The element stays in the drawing: the SVG remains valid and only
    // the lookup of the field fails.
    svg.replace(QStringLiteral("id=\"%1\"").arg(field), QStringLiteral("id=\"%1_gone\"").arg(field));
    QFile target(QDir(folder).filePath(QStringLiteral("Platej1.svg")));
    QVERIFY(target.open(QIODevice::WriteOnly));
    target.write(svg.toUtf8());
}

// A value written into the store by another program, past the dialogs' checks.
void writeStored(PrintFixture& f, const QString& sql, const QVariant& value) {
    QSqlQuery query(f.book.db.store().database());
    QVERIFY2(query.prepare(sql), qPrintable(sql));
    query.addBindValue(value);
    QVERIFY2(query.exec(), qPrintable(sql));
}

} // namespace

// How a print command is run: a single print (to the printer or to a file),
// or a preview; each gives up by throwing tarvena::Error.
enum class PrintWay { Printer, File, Preview };
Q_DECLARE_METATYPE(PrintWay)

using Setup = std::function<void(PrintFixture&, PrintRequest&)>;
// The macro specialises a Qt template and must stand at global scope, so the unnamed namespace is
// closed before it and opened again after it. Test columns of these types depend on it.
Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(JournalFilter)

namespace {

// Keeps every document it is asked to print.
class KeepingPrinter : public DocumentPrinter {
public:
    // A page is kept as soon as it is added, whether or not the job is submitted, and submit()
    // accepts with a default receipt. The list therefore shows what was laid out.
    class Keeping : public PrintJob {
    public:
        // The job writes straight into the printer's list through this reference, so it must not
        // outlive the printer that started it.
        explicit Keeping(QList<Document>& documents) : documents_(documents) {}
        void addPage(const Document& document) override { documents_.append(document); }
        JobReceipt submit() override { return {}; }

    private:
        QList<Document>& documents_;
    };
    // The arguments are ignored: the test using this printer compares documents, not printer names
    // or copies.
    std::unique_ptr<PrintJob> startJob(const QString&, int, const QString&) override {
        return std::make_unique<Keeping>(documents);
    }
    void savePdf(const Document& document, const QString&) override { documents.append(document); }
    // Whole Document objects are kept, not just their values, so that rectangles and fitted text
    // sizes can still be asked for after the print.
    QList<Document> documents;
};

} // namespace

class TestPrintCommands : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void singlePrint_data();
    void singlePrint();
    void singlePrintCancelled();
    void printToFile_data();
    void printToFile();
    void failureStampsNothing_data();
    void failureStampsNothing();
    void refusedReprintKeepsTheEarlierDate();
    void massPrint_data();
    void massPrint();
    void massPrintWithAllPrinted_data();
    void massPrintWithAllPrinted();
    void massPrintCancelled();
    void massPrintDeclined();
    void massPrintRefusedStampsNone();
    void massPrintRefusalListsTwentyOrders();
    void massPrintStopped_data();
    void massPrintStopped();
    void heldJobIsStampedAndSaid();
    void massPrintFollowsSelection_data();
    void massPrintFollowsSelection();
    void massPrintDocumentsAsSinglePrint();
    void massPrintClaimsTheOrdersItPrints_data();
    void massPrintClaimsTheOrdersItPrints();
    void massPrintTakesWhatOthersLeft_data();
    void massPrintTakesWhatOthersLeft();
    void massPrintSkipsWhatChangedAfterTheClaim_data();
    void massPrintSkipsWhatChangedAfterTheClaim();
    void readOnlyDatabasePrintsWithoutStamps();
    void preview();
    void previewPrintIsTheSinglePrint();
    void previewPrintThenMassPrint();
    void previewPrintOfADeletedOrder();
    void damagedOrderIsNotPrinted_data();
    void damagedOrderIsNotPrinted();
    void massPrintNamesEveryDamagedOrder();
};

// The last row moves the working date into another year, far from the clock's 15 March, to show
// that the stamp follows the working date.
void TestPrintCommands::singlePrint_data() {
    QTest::addColumn<QDate>("earlierStamp");
    QTest::addColumn<QDate>("workDate");
    QTest::addColumn<int>("copies");
    QTest::newRow("never printed") << QDate() << QDate(2026, 3, 10) << 1;
    QTest::newRow("printed before: the stamp is overwritten")
        << QDate(2026, 1, 20) << QDate(2026, 3, 10) << 3;
    QTest::newRow("working date other than today") << QDate() << QDate(2025, 12, 30) << 2;
}

void TestPrintCommands::singlePrint() {
    QFETCH(QDate, earlierStamp);
    QFETCH(QDate, workDate);
    QFETCH(int, copies);
    PrintFixture f;
    // An order ahead of the one to be printed: the current order is then number 126, and a command
    // that simply took the first of the journal would print 125.
    f.addOrder();
    const qint64 rowid = f.addOrder(earlierStamp);
    f.openJournal(rowid);
    f.ctx.workDate = workDate;
    // Left on as if a preview had come before. The print has to turn it off, otherwise it would
    // pick the preview template Platej.svg.
    f.state.PreviewMode = true;
    f.port.onPrint(toPrinter(copies));

    printPaymentOrder(f.ctx, f.state);

    QCOMPARE(f.port.printRequests.size(), 1);
    QVERIFY(f.port.printRequests[0].offerPrintToFile);
    // The dialog is opened with one copy. The number the user chooses there must reach the job,
    // which is checked further down.
    QCOMPARE(f.port.printRequests[0].copies, 1);
    // For the second order the proposed name reads "Платежное поручение 126 от 15.03.2026.pdf".
    QCOMPARE(f.port.printRequests[0].documentName,
             QStringLiteral("Платежное поручение %1 от 15.03.2026.pdf").arg(f.number(rowid)));
    QVERIFY(f.port.saveRequests.isEmpty());
    QVERIFY(!f.state.PreviewMode);
    QCOMPARE(f.printer.jobs.size(), 1);
    const RecordingPrinter::Job job = f.printer.jobs[0];
    QCOMPARE(job.kind, QStringLiteral("print"));
    QCOMPARE(job.printerName, QStringLiteral("Бухгалтерия"));
    QCOMPARE(job.copies, copies);
    QCOMPARE(job.pages, 1);
    QCOMPARE(job.title, QStringLiteral("Платежное поручение ") + f.label(rowid));
    QCOMPARE(QFileInfo(job.templatePath).fileName(), QStringLiteral("Platej1.svg"));
    QCOMPARE(fieldOf(job.values, "N_plat"), f.number(rowid));
    // The stamp is the working date, not the clock's today, and it replaces an earlier one: 20
    // January becomes 10 March in the second row.
    QCOMPARE(f.printDate(rowid), workDate);
    QVERIFY(f.port.messages.isEmpty());
}

void TestPrintCommands::singlePrintCancelled() {
    PrintFixture f;
    const qint64 rowid = f.addOrder();
    f.openJournal(rowid);
    // An empty answer stands for a cancelled dialog. Nothing may follow from it: no job, no
    // question for a file and no stamp.
    f.port.onPrint(std::nullopt);
    printPaymentOrder(f.ctx, f.state);
    QVERIFY(f.printer.jobs.isEmpty());
    QVERIFY(f.port.saveRequests.isEmpty());
    QVERIFY(!f.printDate(rowid).isValid());
}

void TestPrintCommands::printToFile_data() {
    QTest::addColumn<QString>("dialogFile"); // the file the print dialog gave; empty: none
    QTest::addColumn<QString>("saveAnswer"); // the save dialog's answer; "-": cancelled
    QTest::addColumn<QString>("expectedFile");
    QTest::addColumn<int>("saveRequests");
    // "order" becomes "order.pdf", while the next row checks that a typed extension is not added
    // twice.
    QTest::newRow("save dialog, no extension typed: pdf added") << ""
                                                                << "order"
                                                                << "order.pdf" << 1;
    QTest::newRow("save dialog, extension typed") << ""
                                                  << "order.pdf"
                                                  << "order.pdf" << 1;
    // The extension is added to a name from the print dialog too, and the save dialog is not
    // opened, hence the count of 0.
    QTest::newRow("the print dialog gave the file: no second question") << "from-dialog"
                                                                        << ""
                                                                        << "from-dialog.pdf" << 0;
    QTest::newRow("save dialog cancelled") << ""
                                           << "-"
                                           << "" << 1;
}

void TestPrintCommands::printToFile() {
    QFETCH(QString, dialogFile);
    QFETCH(QString, saveAnswer);
    QFETCH(QString, expectedFile);
    QFETCH(int, saveRequests);
    PrintFixture f;
    const qint64 rowid = f.addOrder();
    f.openJournal(rowid);
    // Two copies are asked for, yet the PDF is expected to have one page: the copies do not
    // multiply the pages of a file.
    PrintRequest request = toPrinter(2);
    request.toFile = true;
    if (!dialogFile.isEmpty())
        request.fileName = f.dir.filePath(dialogFile);
    f.port.onPrint(request);
    // An answer is prepared only where the save dialog is expected. The number of requests is
    // compared below, so a question asked without need would show.
    if (saveRequests)
        f.port.onSave(saveAnswer == "-" ? std::nullopt : std::optional<QString>(f.dir.filePath(saveAnswer)));

    printPaymentOrder(f.ctx, f.state);

    QCOMPARE(f.port.saveRequests.size(), saveRequests);
    if (saveRequests) {
        QCOMPARE(f.port.saveRequests[0].defaultSuffix, QStringLiteral("pdf"));
        QCOMPARE(f.port.saveRequests[0].filter, QStringLiteral("PDF (*.pdf)"));
        QCOMPARE(f.port.saveRequests[0].fileName,
                 QStringLiteral("Платежное поручение %1 от 15.03.2026.pdf").arg(f.number(rowid)));
    }
    for (const auto& job : f.printer.jobs)
        QCOMPARE(job.kind, QStringLiteral("pdf")); // nothing goes to a printer
    if (expectedFile.isEmpty()) {
        QVERIFY(f.printer.jobs.isEmpty());
        QVERIFY(!f.printDate(rowid).isValid());
        // After a cancelled save dialog the folder must still be empty, without even a file that
        // was begun.
        QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files), QStringList());
        return;
    }
    QCOMPARE(f.printer.jobs.size(), 1);
    QCOMPARE(f.printer.jobs[0].path, f.dir.filePath(expectedFile));
    QCOMPARE(pdfPages(f.dir.filePath(expectedFile)), 1);
    // A PDF written by the print command counts as a print and stamps the order, unlike a PDF
    // saved from the preview window.
    QCOMPARE(f.printDate(rowid), f.ctx.workDate);
}

// The failures come from different places: the template, the target file and the printer. Each
// setup function gets the fixture and the request by reference and can spoil either.
void TestPrintCommands::failureStampsNothing_data() {
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QString>("messagePart");
    QTest::addColumn<QString>("notDone");
    QTest::newRow("template lacks a field") << Setup([](PrintFixture& f, PrintRequest&) {
        f.state.templateFolder = f.dir.path();
        // The copy goes into the test's temporary folder, to which the state was pointed just
        // before, so the real templates are left alone.
        writeTemplateLacking(f.dir.path(), QStringLiteral("Nazn_plat"));
    }) << "нет поля «Nazn_plat»"
                                            << "не напечатано";
    // The temporary folder is empty, so pointing the state at it is enough to make the template
    // missing.
    QTest::newRow("template file missing")
        << Setup([](PrintFixture& f, PrintRequest&) { f.state.templateFolder = f.dir.path(); })
        << "Не найден шаблон документа"
        << "не напечатано";
    QTest::newRow("target file cannot be written") << Setup([](PrintFixture& f, PrintRequest& request) {
        // A directory already bearing the name of the target makes the write fail whatever rights
        // the user running the tests has.
        QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("order.pdf")));
        request.toFile = true;
        request.fileName = f.dir.filePath(QStringLiteral("order.pdf"));
    }) << "Не удалось записать файл"
                                                   << "не записано в файл";
    QTest::newRow("the print server refuses the job")
        << Setup([](PrintFixture& f, PrintRequest&) { f.printer.failAtPrint = 1; })
        << "Принтер «Бухгалтерия» не принимает задания."
        << "не напечатано";
}

void TestPrintCommands::failureStampsNothing() {
    QFETCH(Setup, setup);
    QFETCH(QString, messagePart);
    QFETCH(QString, notDone);
    PrintFixture f;
    const qint64 rowid = f.addOrder();
    f.openJournal(rowid);
    PrintRequest request = toPrinter(1);
    // Has to come before onPrint: a setup may turn the request into one to a file, and the port
    // must be given the finished request.
    setup(f, request);
    f.port.onPrint(request);
    try {
        // The command must throw. If it returns, QFAIL on the next line ends the test, so the
        // checks in the catch block cannot be skipped unnoticed.
        printPaymentOrder(f.ctx, f.state);
        QFAIL("no error");
    } catch (const Error& e) {
        // The error has two parts: the cause comes first, and the closing sentence names the order
        // and says that it was not printed, or not written to the file, and not stamped.
        QVERIFY2(e.text().contains(messagePart), qPrintable(e.text()));
        QVERIFY2(e.text().endsWith(QStringLiteral("Платежное поручение %1 %2, дата печати не поставлена.")
                                       .arg(f.label(rowid), notDone)),
                 qPrintable(e.text()));
    }
    QVERIFY(f.printer.jobs.isEmpty());
    QVERIFY(!f.printDate(rowid).isValid());
}

void TestPrintCommands::refusedReprintKeepsTheEarlierDate() {
    PrintFixture f;
    const qint64 rowid = f.addOrder(QDate(2026, 1, 20));
    f.openJournal(rowid);
    f.printer.failAtPrint = 1;
    f.port.onPrint(toPrinter(1));
    // The first refusal checks only the type of the error. The text is read from a second attempt,
    // for which failAtPrint is raised to 2 because the refused attempt counts as the first print.
    QVERIFY_THROWS_EXCEPTION(Error, printPaymentOrder(f.ctx, f.state));
    try {
        f.port.onPrint(toPrinter(1));
        f.printer.failAtPrint = 2;
        printPaymentOrder(f.ctx, f.state);
        QFAIL("no error");
    } catch (const Error& e) {
        // The wording differs from that for a new order: the date is "не изменена", not "не
        // поставлена", since the order already has one.
        QCOMPARE(e.text(),
                 QStringLiteral("Принтер «Бухгалтерия» не принимает задания.\nПлатежное поручение %1 не "
                                "напечатано, дата печати не изменена.")
                     .arg(f.label(rowid)));
    }
    QCOMPARE(f.printDate(rowid), QDate(2026, 1, 20));
}

void TestPrintCommands::massPrint_data() {
    QTest::addColumn<bool>("selection");
    QTest::addColumn<QStringList>("expected");
    // Of the five orders 125 to 129, 126 already has a print date and is left out. Order 128
    // belongs to another taxpayer and drops out as well under the selection.
    QTest::newRow("the whole journal") << false << QStringList{"125", "127", "128", "129"};
    QTest::newRow("within a selection of one taxpayer") << true << QStringList{"125", "127", "129"};
}

void TestPrintCommands::massPrint() {
    QFETCH(bool, selection);
    QFETCH(QStringList, expected);
    PrintFixture f;
    const int other = f.book.db.addTaxpayer(QStringLiteral("Лютик"), QStringLiteral("7709876543"));
    const QDate earlier(2026, 2, 1);
    const QList<qint64> rows{f.addOrder(), f.addOrder(earlier), f.addOrder(), f.addOrder({}, other),
                             f.addOrder()};
    if (selection) {
        JournalFilter filter;
        filter.add(FilterClause::taxpayer(f.book.payer));
        f.cursors.journal().setFilter(filter);
    }
    // The current order is in the middle of the journal, so a mass print that moved the cursor to
    // the first or last order and left it there would be caught below.
    f.openJournal(rows[2]);
    const int currentRow = f.cursors.journal().currentRow();
    f.port.onPrint(toPrinter(2));

    printUnprintedOrders(f.ctx, f.state);

    QCOMPARE(f.port.printRequests.size(), 1);
    // Mass print goes to a printer only, so the dialog must not offer a file.
    QVERIFY(!f.port.printRequests[0].offerPrintToFile);
    QCOMPARE(f.printedNumbers(), expected);
    // One job of a page an order.
    QCOMPARE(f.printer.jobs.size(), 1);
    const RecordingPrinter::Job& job = f.printer.jobs[0];
    QCOMPARE(job.kind, QStringLiteral("print"));
    QCOMPARE(job.printerName, QStringLiteral("Бухгалтерия"));
    QCOMPARE(job.copies, 2);
    QCOMPARE(job.pages, int(expected.size()));
    QCOMPARE(job.title, QStringLiteral("Платежные поручения: %1").arg(expected.size()));
    QCOMPARE(QFileInfo(job.templatePath).fileName(), QStringLiteral("Platej1.svg"));
    for (qint64 rowid : rows) {
        const QString number = f.number(rowid);
        // Three cases: order 126 keeps its earlier date, the printed ones get the working date,
        // and an order outside the selection stays without a date.
        const QDate want = rowid == rows[1] ? earlier : expected.contains(number) ? f.ctx.workDate : QDate();
        QCOMPARE(f.printDate(rowid), want);
    }
    // Both the row number and the record are compared, as the same row number could hold another
    // order if the journal had been reordered.
    QCOMPARE(f.cursors.journal().currentRow(), currentRow);
    QCOMPARE(f.cursors.journal().current()->rowid(), rows[2]);

    // First how many and where, then the progress, then how many were printed.
    QCOMPARE(f.port.messages.size(), 2);
    QCOMPARE(f.port.messages[0].icon, MsgIcon::Question);
    QCOMPARE(f.port.messages[0].buttons, MsgButton::Yes | MsgButton::No);
    // The second placeholder takes the number of orders. For the whole journal the text says 4,
    // and within the selection it adds " из выборки" and says 3.
    QCOMPARE(f.port.messages[0].text,
             QStringLiteral(
                 "Будут напечатаны платежные поручения без даты печати%1: %2.\nПринтер: «Бухгалтерия».\n"
                 "Копий каждого поручения: 2.\n\nНачать печать?")
                 .arg(selection ? QStringLiteral(" из выборки") : QString())
                 .arg(expected.size()));
    QCOMPARE(f.port.progresses.size(), 1);
    const ScriptedPort::ProgressLog& progress = f.port.progresses[0];
    QCOMPARE(progress.options.total, int(expected.size()));
    QCOMPARE(progress.options.stopCaption, QStringLiteral("Остановить"));
    QList<int> steps;
    // The progress starts at 0 and ends at the total, so four orders make five steps: 0, 1, 2, 3,
    // 4.
    for (int i = 0; i <= expected.size(); ++i)
        steps << i;
    QCOMPARE(progress.done, steps);
    // At step 0 no order is done yet, and the text already names the one being worked on, "1 из
    // 4".
    QVERIFY(progress.texts[0].contains(QStringLiteral("№ 125 от 15.03.2026 (1 из %1)").arg(expected.size())));
    QVERIFY(progress.closed);
    QCOMPARE(f.port.messages[1].icon, MsgIcon::Information);
    // The same count fills both places of %1, because arg() replaces each occurrence of the
    // placeholder.
    QCOMPARE(f.port.messages[1].text,
             QStringLiteral(
                 "Печать закончена.\nНапечатано платежных поручений: %1 из %1 на принтере «Бухгалтерия».")
                 .arg(expected.size()));
}

void TestPrintCommands::massPrintWithAllPrinted_data() {
    QTest::addColumn<bool>("selection");
    QTest::newRow("the whole journal") << false;
    QTest::newRow("a selection") << true;
}

// Nothing to print is said before any printer is asked for.
void TestPrintCommands::massPrintWithAllPrinted() {
    QFETCH(bool, selection);
    PrintFixture f;
    const QList<qint64> rows{f.addOrder(QDate(2026, 2, 1)), f.addOrder(QDate(2026, 2, 2))};
    if (selection) {
        JournalFilter filter;
        filter.add(FilterClause::taxpayer(f.book.payer));
        f.cursors.journal().setFilter(filter);
    }
    f.openJournal(rows[1]);
    printUnprintedOrders(f.ctx, f.state);
    QVERIFY(f.printer.jobs.isEmpty());
    QVERIFY(f.port.printRequests.isEmpty());
    QVERIFY(f.port.progresses.isEmpty());
    // The message names the range that was searched, "выборки" or "журнала", so the user can tell
    // that orders outside a selection may still be unprinted.
    QCOMPARE(
        f.port.messageTexts(),
        QStringList{QStringLiteral("Печатать нечего: у всех платежных поручений %1 уже есть дата печати.")
                        .arg(selection ? QStringLiteral("выборки") : QStringLiteral("журнала"))});
    QCOMPARE(f.port.messages[0].icon, MsgIcon::Information);
    QCOMPARE(f.cursors.journal().current()->rowid(), rows[1]);
    QCOMPARE(f.printDate(rows[0]), QDate(2026, 2, 1));
}

void TestPrintCommands::massPrintCancelled() {
    PrintFixture f;
    const qint64 rowid = f.addOrder();
    f.openJournal(rowid);
    f.port.onPrint(std::nullopt);
    printUnprintedOrders(f.ctx, f.state);
    QVERIFY(f.printer.jobs.isEmpty());
    // The printer is asked for before the question whether to start, so after a cancelled dialog
    // that question is not shown.
    QVERIFY(f.port.messages.isEmpty());
    QVERIFY(!f.printDate(rowid).isValid());
}

void TestPrintCommands::massPrintDeclined() {
    PrintFixture f;
    const qint64 rowid = f.addOrder();
    f.openJournal(rowid);
    f.port.onPrint(toPrinter(1));
    // The printer has been chosen and the question is answered with No: it stays the only message,
    // and the print ends before a progress window opens.
    f.port.answer(MsgButton::No);
    printUnprintedOrders(f.ctx, f.state);
    QCOMPARE(f.port.messages.size(), 1);
    QVERIFY(f.port.progresses.isEmpty());
    QVERIFY(f.printer.jobs.isEmpty());
    QVERIFY(!f.printDate(rowid).isValid());
}

// The orders go as one job: refused, it leaves every order unprinted, and the
// message names the printer and the orders.
void TestPrintCommands::massPrintRefusedStampsNone() {
    PrintFixture f;
    const QList<qint64> rows{f.addOrder(), f.addOrder(), f.addOrder()};
    f.openJournal(rows[0]);
    // A single refusal is enough for all three orders, since they are pages of one job. Were they
    // sent one by one, the second and third would get through.
    f.printer.failAtPrint = 1;
    f.port.onPrint(toPrinter(1));
    try {
        printUnprintedOrders(f.ctx, f.state);
        QFAIL("no error");
    } catch (const Error& e) {
        QCOMPARE(e.text(),
                 QStringLiteral("Принтер «Бухгалтерия» не принимает задания.\n\n"
                                "Ни одно платежное поручение не напечатано, даты печати не поставлены:\n"
                                "%1\n%2\n%3")
                     .arg(f.label(rows[0]), f.label(rows[1]), f.label(rows[2])));
    }
    QVERIFY(f.printer.jobs.isEmpty());
    for (const qint64 rowid : rows)
        QVERIFY(!f.printDate(rowid).isValid());
    QCOMPARE(f.port.progresses.size(), 1);
    QVERIFY(f.port.progresses[0].closed); // gone before the message is shown
}

// A message names twenty orders, then how many more.
void TestPrintCommands::massPrintRefusalListsTwentyOrders() {
    PrintFixture f;
    QList<qint64> rows;
    // Three more than a message lists, so that the remainder has to be counted.
    for (int i = 0; i < 23; ++i)
        rows << f.addOrder();
    f.openJournal(rows[0]);
    f.printer.failAtPrint = 1;
    f.port.onPrint(toPrinter(1));
    try {
        printUnprintedOrders(f.ctx, f.state);
        QFAIL("no error");
    } catch (const Error& e) {
        const QStringList lines = e.text().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 3 + 20 + 1);
        QCOMPARE(lines[3], f.label(rows[0]));
        QCOMPARE(lines[22], f.label(rows[19]));
        QCOMPARE(lines.last(), QStringLiteral("и еще 3"));
    }
}

void TestPrintCommands::massPrintStopped_data() {
    QTest::addColumn<int>("stopAt"); // the advance during which stop is pressed
    QTest::newRow("at once: nothing printed") << 1;
    // Stopping at the third advance leaves two of the four orders already laid out. They must be
    // dropped together with the job, not printed as a partial one.
    QTest::newRow("after two orders laid out") << 3;
}

// Stopped while the job is laid out: nothing reaches the printer, nothing is stamped.
void TestPrintCommands::massPrintStopped() {
    QFETCH(int, stopAt);
    PrintFixture f;
    const QList<qint64> rows{f.addOrder(), f.addOrder(), f.addOrder(), f.addOrder()};
    f.openJournal(rows[0]);
    f.port.onPrint(toPrinter(1));
    f.port.stopProgressAt(stopAt);

    printUnprintedOrders(f.ctx, f.state);

    QVERIFY(f.printer.jobs.isEmpty());
    // The list of jobs stays empty after a refusal too, so the printer's own count is checked as
    // well: it must not have been asked to print.
    QCOMPARE(f.printer.prints, 0);
    for (const qint64 rowid : rows)
        QVERIFY(!f.printDate(rowid).isValid());
    QVERIFY(f.port.progresses[0].stopped);
    QVERIFY(f.port.progresses[0].closed);
    QCOMPARE(f.port.messages.size(), 2);
    QCOMPARE(
        f.port.messages[1].text,
        QStringLiteral("Печать остановлена до передачи задания на принтер «Бухгалтерия».\nНи одно платежное "
                       "поручение не напечатано, даты печати не поставлены."));
    // Shows that the prepared stop was really used and the print did not end for another reason.
    QVERIFY(f.port.allAnswersUsed());
}

// A stopped printer keeps the job it accepted and prints it later: the order
// counts as printed, and the user is told where it waits.
void TestPrintCommands::heldJobIsStampedAndSaid() {
    PrintFixture f;
    f.printer.held = true;
    const QList<qint64> rows{f.addOrder(), f.addOrder()};
    f.openJournal(rows[0]);
    // One text for both commands: single print shows it as its only message, mass print adds it to
    // its closing report.
    const QString note =
        QStringLiteral("Принтер «Бухгалтерия» остановлен: сервер печати принял задание и "
                       "напечатает его, когда принтер снова запустят. Дата печати поставлена, "
                       "чтобы поручение не было напечатано второй раз.");

    f.port.onPrint(toPrinter(1));
    printPaymentOrder(f.ctx, f.state);
    QCOMPARE(f.printDate(rows[0]), f.ctx.workDate);
    QCOMPARE(f.port.messageTexts(), QStringList{note});

    f.port.clearLog();
    f.port.onPrint(toPrinter(1));
    // The first order was stamped although its job is still waiting, so only the second is left
    // for the mass print. Without that stamp the first would come out twice once the printer is
    // started again.
    printUnprintedOrders(f.ctx, f.state);
    QCOMPARE(f.printDate(rows[1]), f.ctx.workDate);
    QCOMPARE(f.port.messages.size(), 2);
    // The note follows the closing report after an empty line, within the same message.
    QVERIFY2(f.port.messages[1].text.endsWith(QStringLiteral("\n\n") + note),
             qPrintable(f.port.messages[1].text));
}

void TestPrintCommands::massPrintFollowsSelection_data() {
    QTest::addColumn<JournalFilter>("selection");
    // Builds a filter from clauses in the order they are given, so a row can combine several
    // conditions.
    const auto of = [](std::initializer_list<FilterClause> clauses) {
        JournalFilter filter;
        for (const FilterClause& c : clauses)
            filter.add(c);
        return filter;
    };
    QTest::newRow("no selection") << JournalFilter();
    QTest::newRow("numbers") << of({FilterClause::numberRange(126, 129)});
    QTest::newRow("one day") << of({FilterClause::dateRange(QDate(2026, 3, 16), QDate(2026, 3, 16))});
    // The filter compares kopecks, 200000 for 2000 rubles; the two texts after it carry the sign
    // and the figure as written. Of the test's orders without a date it leaves 126, 127, 130 and
    // 131.
    QTest::newRow("amount above") << of({FilterClause::amount(FilterComparison::Op::Greater, 200000,
                                                              QStringLiteral(">"), QStringLiteral("2000"))});
    // The ids are plain numbers in these rows because no book exists yet while they are being
    // built.
    QTest::newRow("taxpayer and period")
        << of({FilterClause::dateRange(QDate(2026, 3, 1), QDate(2026, 3, 16)), FilterClause::taxpayer(1)});
    QTest::newRow("no account, the condition before in brackets")
        << of({FilterClause::taxpayer(1), FilterClause::noRasschet()});
    QTest::newRow("recipient") << of({FilterClause::poluch(1, QStringLiteral("1"))});
    // Numbers beyond those in the test lead into the branch where there is nothing to print.
    QTest::newRow("nothing selected") << of({FilterClause::numberRange(900, 901)});
}

// Mass print prints exactly the orders the journal window shows under the
// selection that have no print date, in their order.
void TestPrintCommands::massPrintFollowsSelection() {
    QFETCH(JournalFilter, selection);
    PrintFixture f;
    const int other = f.book.db.addTaxpayer(QStringLiteral("Лютик"), QStringLiteral("7709876543"));
    struct Row {
        int day;
        qint64 kopecks;
        int payer; // 0: the book's
        bool account;
        bool printed;
    };
    // Seven orders, numbered from 125 on, that differ in day, amount, taxpayer, account and print
    // date, so that the selections cut the journal in different places. Numbers 126 to 129, for
    // instance, leave 126, 127 and 128, as 129 is already printed.
    const Row rows[] = {{15, 150000, 0, true, false},     {16, 250000, 0, true, false},
                        {16, 300000, other, true, false}, {17, 100000, 0, false, false},
                        {16, 400000, 0, true, true},      {14, 500000, 0, false, false},
                        {16, 250000, 0, false, false}};
    for (const Row& r : rows) {
        JournalRow row = f.book.order();
        row.dataPlat = QDate(2026, 3, r.day);
        row.kopecks = r.kopecks;
        if (r.payer)
            row.idTaxpayer = r.payer;
        // An id of 0 means that the order has no account, which is what noRasschet() selects.
        if (!r.account)
            row.idRasschet = 0;
        if (r.printed)
            row.dataPrint = QDate(2026, 2, 1);
        f.book.db.addJournal(row);
    }
    BrowseCursor& journal = f.cursors.journal();
    journal.open();
    if (!selection.isEmpty())
        journal.setFilter(selection);
    // The expected numbers are read from the journal as it is shown, not written down here. The
    // test thus holds for the filter and for the sorting alike, whatever they are.
    QStringList shown;
    for (int row = 0; row < journal.count(); ++row)
        if (journal.recordAt(row).trimmed(QStringLiteral("data_print")).isEmpty())
            shown << journal.recordAt(row).text(QStringLiteral("id_journal"));
    // Prepared for each row, though the empty selection ends before the printer is asked for. The
    // test therefore does not check that all answers were used.
    f.port.onPrint(toPrinter(1));

    printUnprintedOrders(f.ctx, f.state);

    QCOMPARE(f.printedNumbers(), shown);
    // An empty list ends with the message that there is nothing to print, any other with the
    // closing report and its count.
    if (shown.isEmpty())
        QVERIFY(f.port.messageTexts().first().startsWith(QStringLiteral("Печатать нечего")));
    else
        QVERIFY(f.port.messageTexts().last().contains(
            QStringLiteral("Напечатано платежных поручений: %1 из %1").arg(shown.size())));
}

// Each document of a mass print is the one a single print of its order makes:
// the same values in the same rectangles, drawn at the same sizes.
void TestPrintCommands::massPrintDocumentsAsSinglePrint() {
    PrintFixture f;
    KeepingPrinter keeping;
    // Replaces the recording printer for this test, since the comparison needs the documents
    // themselves. It must be done before the command runs, as the state is where the command finds
    // its printer.
    f.state.printer = &keeping;
    QList<qint64> rows;
    // A short purpose, none at all, and one that fills the column of 210 characters with a wide
    // letter. Between them they would reveal a text size or value carried over from one page to
    // the next.
    for (const QString& purpose : {QStringLiteral("Налог"), QString(), QString(210, QChar(0x041D))}) {
        JournalRow row = f.book.order();
        row.naznPlat = purpose;
        qint64 rowid = 0;
        f.book.db.addJournal(row, &rowid);
        rows << rowid;
    }
    // A purpose longer than its column, stored before the program refused such
    // texts (a file only: the server holds no text longer than its column).
    if (!TestDatabase::onServer()) {
        // Written with plain SQL, past the store and its checks on length, because a text of 400
        // characters in a column of 210 is just what they would turn away.
        QSqlQuery older(f.book.db.store().database());
        QVERIFY(older.prepare(QStringLiteral("UPDATE journal_platej SET nazn_plat = ? WHERE rowid = ?")));
        older.addBindValue(QString(400, QChar(0x041D)));
        older.addBindValue(rows[2]);
        QVERIFY(older.exec());
        older.finish();
    }
    f.openJournal(rows[0]);
    f.port.onPrint(toPrinter(1));

    printUnprintedOrders(f.ctx, f.state);

    QCOMPARE(keeping.documents.size(), rows.size());
    // A copy of the state serves for building the reference documents, so that f.state stays as
    // the mass print left it.
    OutputState single = f.state;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Document& printed = keeping.documents[i];
        const Document expected =
            makePaymentDocument(*f.book.db.store().findRow(kJournal, rows[i]), f.book.db.store(), single);
        QCOMPARE(printed.templatePath(), expected.templatePath());
        QCOMPARE(printed.values(), expected.values());
        // Equal values could still be drawn differently, so the place and the fitted size are
        // compared field by field.
        for (const auto& [name, value] : expected.values()) {
            QCOMPARE(printed.fieldRect(name), expected.fieldRect(name));
            QCOMPARE(printed.fittedPointSize(name), expected.fittedPointSize(name));
        }
    }
    if (!TestDatabase::onServer()) // the purpose longer than its column is made smaller to fit
        QVERIFY(keeping.documents[2].fittedPointSize(QStringLiteral("Nazn_plat")) <
                Document::kValuePointSize);
}

namespace {

// The preview window the command opened, if any.
PreviewWindow* shownPreview() {
    // The tests get no window back from the preview command, so it is looked for among the
    // application's top-level widgets. Only a visible one counts, and without one the result is
    // null, which the callers check.
    PreviewWindow* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<PreviewWindow*>(w); p && p->isVisible())
            window = p;
    return window;
}

void closePreview(QPointer<PreviewWindow>& window) {
    // Clicks the window's own close button. The window is then deleted by a deferred event, which
    // does not run by itself without an event loop, so it is sent by hand; the QPointer turning
    // null proves that the window is gone.
    window->findChild<QPushButton*>("btnClose")->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!window);
}

} // namespace

void TestPrintCommands::preview() {
    PrintFixture f;
    const qint64 rowid = f.addOrder();
    f.openJournal(rowid);

    // The command returns with the window still open, and the test works with its buttons from
    // outside. The runner is what the print button uses later.
    previewPaymentOrder(f.ctx, f.state, f.runner());

    QVERIFY(f.state.PreviewMode);
    QVERIFY(f.port.printRequests.isEmpty());
    QPointer<PreviewWindow> window = shownPreview();
    QVERIFY(window);
    QCOMPARE(window->objectName(), QStringLiteral("frmPreview"));
    // Preview draws on Platej.svg, the print on Platej1.svg. The file name tells which mode the
    // document was built in.
    QCOMPARE(QFileInfo(window->document().templatePath()).fileName(), QStringLiteral("Platej.svg"));
    QCOMPARE(fieldOf(window->document().values(), "N_plat"), f.number(rowid));

    // Saving the shown document as PDF records nothing; the dialog proposes
    // the order's number and date and offers PDF files.
    f.port.onSave(f.dir.filePath("preview"));
    // Buttons are found by object name, so renaming one in the window makes findChild return null
    // and the test crash here.
    window->findChild<QPushButton*>("btnSave")->click();
    QCOMPARE(f.printer.jobs.size(), 1);
    QCOMPARE(f.printer.jobs[0].path, f.dir.filePath("preview.pdf"));
    QCOMPARE(QFileInfo(f.printer.jobs[0].templatePath).fileName(), QStringLiteral("Platej.svg"));
    QCOMPARE(f.port.saveRequests[0].fileName,
             QStringLiteral("Платежное поручение %1 от 15.03.2026.pdf").arg(f.number(rowid)));
    QCOMPARE(f.port.saveRequests[0].filter, QStringLiteral("PDF (*.pdf)"));
    // Saving the shown document is not a print, so the order stays unstamped and mass print would
    // still take it.
    QVERIFY(!f.printDate(rowid).isValid());

    closePreview(window);
    QVERIFY(f.port.allAnswersUsed());
}

// The preview's print is the single print of its order: the same dialog, the
// same job, the print date, the same errors; the window stays open.
void TestPrintCommands::previewPrintIsTheSinglePrint() {
    PrintFixture f;
    const qint64 rowid = f.addOrder();
    f.openJournal(rowid);
    previewPaymentOrder(f.ctx, f.state, f.runner());
    QPointer<PreviewWindow> window = shownPreview();
    QVERIFY(window);

    // The refusal comes first, to show that the window survives an error and can print again
    // afterwards.
    f.printer.failAtPrint = 1;
    f.port.onPrint(toPrinter(2));
    window->findChild<QPushButton*>("btnPrint")->click();
    // The error does not leave click(): the guard around the runner turns it into a message at the
    // port, with the same text that a single print raises.
    QCOMPARE(
        f.port.messageTexts(),
        QStringList{QStringLiteral("Принтер «Бухгалтерия» не принимает задания.\nПлатежное поручение %1 не "
                                   "напечатано, дата печати не поставлена.")
                        .arg(f.label(rowid))});
    QCOMPARE(f.port.messages[0].icon, MsgIcon::Critical);
    QVERIFY(!f.printDate(rowid).isValid());
    QVERIFY(window->isVisible());

    f.port.clearLog();
    f.port.onPrint(toPrinter(2));
    // failAtPrint is still 1, but the refused attempt was the first print, so this second one gets
    // through.
    window->findChild<QPushButton*>("btnPrint")->click();
    QCOMPARE(f.port.printRequests.size(), 1);
    QVERIFY(f.port.printRequests[0].offerPrintToFile);
    QCOMPARE(f.port.printRequests[0].documentName,
             QStringLiteral("Платежное поручение %1 от 15.03.2026.pdf").arg(f.number(rowid)));
    QCOMPARE(f.printer.jobs.size(), 1);
    QCOMPARE(f.printer.jobs[0].copies, 2);
    // The window shows the preview template while the job carries the print template, so the
    // document is built anew for the print and not taken from the window.
    QCOMPARE(QFileInfo(f.printer.jobs[0].templatePath).fileName(), QStringLiteral("Platej1.svg"));
    QCOMPARE(fieldOf(f.printer.jobs[0].values, "N_plat"), f.number(rowid));
    QCOMPARE(f.printDate(rowid), f.ctx.workDate);
    QVERIFY(f.port.messages.isEmpty());
    QVERIFY(window->isVisible());

    // Printed to a file from the preview: stamped as well.
    f.ctx.workDate = QDate(2026, 3, 11);
    PrintRequest toFile = toPrinter(1);
    toFile.toFile = true;
    toFile.fileName = f.dir.filePath("from-preview.pdf");
    f.port.onPrint(toFile);
    window->findChild<QPushButton*>("btnPrint")->click();
    QCOMPARE(pdfPages(f.dir.filePath("from-preview.pdf")), 1);
    // The working date was moved on by a day first, so that this stamp can be told from the 10
    // March that the print on paper left.
    QCOMPARE(f.printDate(rowid), QDate(2026, 3, 11));

    closePreview(window);
    QVERIFY(f.port.allAnswersUsed());
}

// An order printed from the preview is not printed again by mass print.
void TestPrintCommands::previewPrintThenMassPrint() {
    PrintFixture f;
    const QList<qint64> rows{f.addOrder(), f.addOrder()};
    f.openJournal(rows[0]);
    previewPaymentOrder(f.ctx, f.state, f.runner());
    QPointer<PreviewWindow> window = shownPreview();
    QVERIFY(window);
    f.port.onPrint(toPrinter(1));
    window->findChild<QPushButton*>("btnPrint")->click();
    closePreview(window);

    f.port.onPrint(toPrinter(1));
    printUnprintedOrders(f.ctx, f.state);
    // The numbers of both jobs together: the first order from the preview, the second from the
    // mass print. Had the mass print taken the first order again, its number would stand here
    // twice.
    QCOMPARE(f.printedNumbers(), (QStringList{f.number(rows[0]), f.number(rows[1])}));
}

void TestPrintCommands::previewPrintOfADeletedOrder() {
    PrintFixture f;
    const qint64 rowid = f.addOrder();
    f.openJournal(rowid);
    previewPaymentOrder(f.ctx, f.state, f.runner());
    QPointer<PreviewWindow> window = shownPreview();
    QVERIFY(window);
    // Removes the order behind the open window, which still shows it. The print has to look the
    // order up again instead of relying on what is displayed.
    f.book.db.store().remove(kJournal, rowid);

    // No print dialog answer is prepared, because the command must notice the missing order before
    // it asks for a printer.
    window->findChild<QPushButton*>("btnPrint")->click();
    QCOMPARE(f.port.messageTexts(),
             QStringList{"Этого платежного поручения больше нет в журнале: оно удалено. Печатать нечего."});
    QVERIFY(f.port.printRequests.isEmpty());
    QVERIFY(f.printer.jobs.isEmpty());
    closePreview(window);
}

void TestPrintCommands::massPrintClaimsTheOrdersItPrints_data() {
    QTest::addColumn<QString>("end"); // how the print ends
    QTest::newRow("accepted") << "accepted";
    QTest::newRow("stopped") << "stopped";
    QTest::newRow("refused") << "refused";
}

// While a mass print runs its orders are claimed: another claim gets none of
// them. Accepted, they are stamped and nobody's mass print takes them again;
// stopped or refused, every one of them is free to print again.
void TestPrintCommands::massPrintClaimsTheOrdersItPrints() {
    QFETCH(QString, end);
    PrintFixture f;
    const QList<qint64> rows{f.addOrder(), f.addOrder(QDate(2026, 2, 1)), f.addOrder(), f.addOrder()};
    // Leaves out the second order, which already has a date and must not be claimed at any point.
    const QVector<qint64> unprinted{rows[0], rows[2], rows[3]};
    f.openJournal(rows[0]);
    Store& store = f.book.db.store();
    // One entry for each claim attempted during the print. An attempt that got nothing still
    // leaves an empty list, so it can be told from no attempt at all.
    QList<QVector<qint64>> seenMeanwhile;
    // Runs while the job is being laid out. Only the first page triggers the second claim, which
    // keeps it to one attempt in all three endings.
    f.printer.onPage = [&](int pages) {
        if (pages == 1) // the claim is held by now
            store.claimUnprinted({}, [&](const QVector<qint64>& claimed) { seenMeanwhile << claimed; });
    };
    if (end == "stopped")
        f.port.stopProgressAt(3);
    if (end == "refused")
        f.printer.failAtPrint = 1;
    f.port.onPrint(toPrinter(1));

    try {
        printUnprintedOrders(f.ctx, f.state);
        // Reaching this line means that no error was raised, which is right for an accepted and
        // for a stopped print but not for a refused one.
        QVERIFY(end != "refused");
    } catch (const Error& e) {
        QCOMPARE(end, "refused");
        QVERIFY2(e.text().contains("даты печати не поставлены"), qPrintable(e.text()));
    }

    // Exactly one attempt, and it got no orders.
    QCOMPARE(seenMeanwhile, (QList<QVector<qint64>>{{}}));
    QVector<qint64> claimedAfter;
    // A claim made after the command has ended shows whether the orders were released: all three
    // after a stop or a refusal, none once they are stamped.
    store.claimUnprinted({}, [&](const QVector<qint64>& claimed) { claimedAfter = claimed; });
    QCOMPARE(claimedAfter, end == "accepted" ? QVector<qint64>() : unprinted);
    for (const qint64 rowid : unprinted)
        QCOMPARE(f.printDate(rowid), end == "accepted" ? f.ctx.workDate : QDate());
    QCOMPARE(f.printDate(rows[1]), QDate(2026, 2, 1));
}

void TestPrintCommands::massPrintTakesWhatOthersLeft_data() {
    QTest::addColumn<int>("printedMeanwhile"); // of the three counted
    QTest::newRow("one printed by another user meanwhile") << 1;
    QTest::newRow("all printed by others meanwhile") << 3;
}

// The question counts the unprinted orders; while the bookkeeper answers it,
// another user prints some of them. The print takes the rest, and says so.
void TestPrintCommands::massPrintTakesWhatOthersLeft() {
    QFETCH(int, printedMeanwhile);
    PrintFixture f;
    const QList<qint64> rows{f.addOrder(), f.addOrder(), f.addOrder()};
    f.openJournal(rows[0]);
    Store& store = f.book.db.store();
    f.port.onPrint(toPrinter(1));
    // The callback runs while the port is being asked, that is after the orders were counted and
    // before they are claimed. It writes straight to the store, as another user's print would.
    f.port.whenAsked([&] {
        for (int i = 0; i < printedMeanwhile; ++i)
            store.update(kJournal, rows[i], {{"data_print", QDate(2026, 3, 9)}});
    });

    printUnprintedOrders(f.ctx, f.state);

    QVERIFY(f.port.allAnswersUsed());
    QVERIFY2(f.port.messages[0].text.contains("без даты печати: 3."), qPrintable(f.port.messages[0].text));
    // Orders printed by the others keep their 9 March; the mass print must not overwrite it with
    // its own working date.
    for (int i = 0; i < rows.size(); ++i)
        QCOMPARE(f.printDate(rows[i]), i < printedMeanwhile ? QDate(2026, 3, 9) : f.ctx.workDate);
    QStringList expected;
    for (int i = printedMeanwhile; i < rows.size(); ++i)
        expected << f.number(rows[i]);
    QCOMPARE(f.printedNumbers(), expected);
    QCOMPARE(f.port.messages.size(), 2);
    // With nothing left, the print ends without a progress window or a job and says why, instead
    // of reporting 0 printed orders.
    if (printedMeanwhile == rows.size()) {
        QVERIFY(f.printer.jobs.isEmpty());
        QVERIFY(f.port.progresses.isEmpty());
        QCOMPARE(f.port.messages[1].text, "Печатать нечего: платежные поручения без даты печати тем временем "
                                          "напечатали другие пользователи.");
        return;
    }
    // The total is what could be claimed, 3 - 1 = 2, not the 3 named in the question.
    QCOMPARE(f.port.progresses[0].options.total, 2);
    QCOMPARE(f.port.messages[1].text,
             "Печать закончена.\nНапечатано платежных поручений: 2 из 2 на принтере «Бухгалтерия».\n\n"
             "Из 3 поручений без даты печати к печати осталось 2: остальные тем временем напечатали или "
             "удалили другие пользователи.");
}

void TestPrintCommands::massPrintSkipsWhatChangedAfterTheClaim_data() {
    QTest::addColumn<bool>("deleted"); // the third order deleted, else printed
    QTest::newRow("printed elsewhere after the claim") << false;
    QTest::newRow("deleted after the claim") << true;
}

// The orders are claimed, then read one by one as the job is laid out. An
// order printed from another window of the program meanwhile (its stamp joins
// the claim's transaction) is read with its print date and skipped: it is not
// printed twice and keeps the date it was given. A deleted one is skipped too.
void TestPrintCommands::massPrintSkipsWhatChangedAfterTheClaim() {
    QFETCH(bool, deleted);
    PrintFixture f;
    const QList<qint64> rows{f.addOrder(), f.addOrder(), f.addOrder()};
    f.openJournal(rows[0]);
    Store& store = f.book.db.store();
    const QDate elsewhere(2026, 3, 9);
    f.printer.onPage = [&](int pages) {
        if (pages != 1) // the claim holds all three by now, the third not yet read
            return;
        if (deleted)
            store.remove(kJournal, rows[2]);
        else
            store.update(kJournal, rows[2], {{"data_print", elsewhere}});
    };
    f.port.onPrint(toPrinter(1));

    printUnprintedOrders(f.ctx, f.state);

    QVERIFY(f.port.allAnswersUsed());
    QCOMPARE(f.port.progresses[0].options.total, 3);
    QCOMPARE(f.printedNumbers(), (QStringList{f.number(rows[0]), f.number(rows[1])}));
    QCOMPARE(f.printDate(rows[0]), f.ctx.workDate);
    QCOMPARE(f.printDate(rows[1]), f.ctx.workDate);
    if (deleted)
        QVERIFY(!store.findRow(kJournal, rows[2]));
    else
        QCOMPARE(f.printDate(rows[2]), elsewhere);
    QCOMPARE(f.port.messages.size(), 2);
    QCOMPARE(f.port.messages[1].text,
             "Печать закончена.\nНапечатано платежных поручений: 2 из 3 на принтере «Бухгалтерия».");
}

// A database that cannot be written: a single order prints without its date,
// which is said the first time only; mass print, which would stamp, refuses
// before any printer is asked for.
void TestPrintCommands::readOnlyDatabasePrintsWithoutStamps() {
    PrintFixture f;
    const QList<qint64> rows{f.addOrder(), f.addOrder()};
    QString error;
    // On the server: a login of the reader role, which the reason names.
    const std::unique_ptr<Store> reader = f.book.db.openReadOnly(&error);
    QVERIFY2(reader, qPrintable(error));
    // On a file the reason is a fixed text. On a server it is taken from the store itself, so the
    // check after this one makes sure it says something of use.
    const QString reason = TestDatabase::onServer() ? reader->readOnlyReason()
                                                    : QStringLiteral("база данных открыта только для чтения");
    QVERIFY(reason.contains(QStringLiteral("только")));
    BrowseCursors cursors(*reader);
    cursors.journal().open();
    // A context of its own with the reading store and its cursors. The port, clock and working
    // date are the fixture's, so the messages arrive in the same log.
    CommandContext ctx{*reader, cursors, f.port, f.clock, f.ctx.workDate, f.ctx.token, nullptr, {}, {}};
    const QString told = "Дата печати не поставлена: " + reason +
                         ".\nВ эту базу данных нельзя записывать, поэтому платежные поручения печатаются "
                         "без даты печати. Это сообщение больше не появится.";

    // Both orders are printed with the same context and state. Two prints must leave two pages but
    // a single message.
    for (const qint64 rowid : rows) {
        QVERIFY(cursors.journal().locateRowid(rowid));
        f.port.onPrint(toPrinter(1));
        printPaymentOrder(ctx, f.state);
    }
    QCOMPARE(f.printedNumbers(), (QStringList{f.number(rows[0]), f.number(rows[1])}));
    QCOMPARE(f.port.messageTexts(), QStringList{told});
    for (const qint64 rowid : rows)
        QVERIFY(!f.printDate(rowid).isValid());

    f.port.clearLog();
    // No dialog answer is prepared: the refusal has to come before the printer is asked for, even
    // though both orders are still unprinted.
    printUnprintedOrders(ctx, f.state);
    QCOMPARE(f.port.messageTexts(),
             QStringList{"Массовая печать невозможна: " + reason +
                         ". Она ставит даты печати, а в эту базу данных нельзя записывать."});
    QVERIFY(f.port.printRequests.isEmpty());
    // Still the two jobs of the single prints; the mass print added none.
    QCOMPARE(f.printer.jobs.size(), 2);
}

// A value the form cannot show as stored (a character its font lacks, a text
// longer than its box) keeps the order off paper: the bookkeeper is told the
// order, the field and the character, nothing is sent, written or shown, and
// the order stays unprinted.
void TestPrintCommands::damagedOrderIsNotPrinted_data() {
    QTest::addColumn<PrintWay>("way");
    QTest::addColumn<QString>("sql"); // of the one bound value, on the fixture's order
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("said"); // the field and the fault, as the message says them
    const QString purpose = QStringLiteral("UPDATE journal_platej SET nazn_plat = ?");
    const QString recipient = QStringLiteral("UPDATE poluch SET name_p = ?");
    const QString emoji = QStringLiteral("Налог \U0001F600");
    const QString emojiSaid = QStringLiteral("поле 24 «Назначение платежа»: знак «\U0001F600» (U+1F600)");
    const QString cjk = QStringLiteral("УФК 中");
    const QString cjkSaid =
        QStringLiteral("поле 16 «Получатель» (справочник получателей): знак «中» (U+4E2D)");
    for (const auto& [way, name] : {std::pair{PrintWay::Printer, "print"}, std::pair{PrintWay::File, "pdf"},
                                    std::pair{PrintWay::Preview, "preview"}}) {
        QTest::addRow("%s: emoji in the purpose", name) << way << purpose << emoji << emojiSaid;
        QTest::addRow("%s: CJK in the recipient", name) << way << recipient << cjk << cjkSaid;
        // Longer than its column: only the file holds it, the server refuses it.
        if (!TestDatabase::onServer())
            QTest::addRow("%s: purpose of 10000 characters", name)
                << way << purpose << QString(10000, QChar(0x041D))
                << QStringLiteral("поле 24 «Назначение платежа»: текст длиннее, чем помещается в поле");
    }
}

void TestPrintCommands::damagedOrderIsNotPrinted() {
    QFETCH(PrintWay, way);
    QFETCH(QString, sql);
    QFETCH(QString, value);
    QFETCH(QString, said);
    PrintFixture f;
    const qint64 rowid = f.addOrder();
    writeStored(f, sql, value);
    f.openJournal(rowid);
    PrintRequest request = toPrinter(1);
    request.toFile = way == PrintWay::File;
    request.fileName = f.dir.filePath(QStringLiteral("order.pdf"));
    if (way != PrintWay::Preview)
        f.port.onPrint(request);
    try {
        if (way == PrintWay::Preview)
            previewPaymentOrder(f.ctx, f.state, f.runner());
        else
            printPaymentOrder(f.ctx, f.state);
        QFAIL("the damaged order was printed");
    } catch (const Error& e) {
        const QString notDone = way == PrintWay::Preview ? QStringLiteral("не показано")
                                : way == PrintWay::File  ? QStringLiteral("не записано в файл")
                                                         : QStringLiteral("не напечатано");
        QVERIFY2(
            e.text().startsWith(QStringLiteral("Платежное поручение %1 %2").arg(f.label(rowid), notDone)),
            qPrintable(e.text()));
        QVERIFY2(e.text().contains(QStringLiteral("\n- ") + said), qPrintable(e.text()));
        if (way != PrintWay::Preview)
            QVERIFY2(e.text().endsWith(QStringLiteral("дата печати не поставлена.")), qPrintable(e.text()));
    }
    QVERIFY(f.printer.jobs.isEmpty());
    QVERIFY(!shownPreview());
    QVERIFY(!QFileInfo::exists(request.fileName));
    QVERIFY(!f.printDate(rowid).isValid());
}

// A mass print with damaged orders among the unprinted ones sends nothing and
// stamps nothing: half a journal on paper with the rest stamped as printed
// would be worse than none. Every damaged order is named, the sound ones not.
void TestPrintCommands::massPrintNamesEveryDamagedOrder() {
    PrintFixture f;
    const QList<qint64> rows{f.addOrder(), f.addOrder(), f.addOrder(), f.addOrder()};
    const QString update = QStringLiteral("UPDATE journal_platej SET %1 = ? WHERE rowid = %2");
    writeStored(f, update.arg(QStringLiteral("nazn_plat")).arg(rows[1]), QStringLiteral("Налог \U0001F600"));
    writeStored(f, update.arg(QStringLiteral("dop_nazv")).arg(rows[3]), QStringLiteral("ИП 中"));
    f.openJournal(rows[0]);
    f.port.onPrint(toPrinter(1));
    try {
        printUnprintedOrders(f.ctx, f.state);
        QFAIL("the damaged orders were printed");
    } catch (const Error& e) {
        QCOMPARE(
            e.text(),
            QStringLiteral(
                "Массовая печать не начата: в платежных поручениях есть значения, которые нельзя "
                "напечатать.\n\nПлатежное поручение %1:\n- поле 24 «Назначение платежа»: знак «\U0001F600» "
                "(U+1F600), которого нет в шрифте бланка; на бумаге он не появился бы\n\n"
                "Платежное поручение %2:\n- поле 8 «Плательщик» (справочник налогоплательщиков и дополнение "
                "к "
                "названию в поручении): знак «中» (U+4E2D), которого нет в шрифте бланка; на бумаге он не "
                "появился бы\n\nТакие значения записала в базу данных другая программа, или запись "
                "повреждена. Исправьте поручение или запись справочника, из которой взято поле.\n\n"
                "Ни одно платежное поручение не напечатано, даты печати не поставлены.")
                .arg(f.label(rows[1]), f.label(rows[3])));
    }
    QVERIFY(f.printer.jobs.isEmpty());
    for (const qint64 rowid : rows)
        QVERIFY(!f.printDate(rowid).isValid());
}

// QTEST_MAIN creates the application object before the tests run, which the preview tests need
// because they open real windows.
QTEST_MAIN(TestPrintCommands)
#include "test_print_commands.moc"

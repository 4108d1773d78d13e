// The command line: the table's parser, --help, --version and the refused
// lines as the program answers them, and the journal's commands without a
// window (--print-pdf, --export-bank) on a journal with orders of every kind,
// against what the menu's commands make of the same orders.

#include "app/command_file.h"
#include "app/command_line.h"
#include "app/journal_output_command.h"
#include "core/error.h"
#include "data/browse_cursor.h"
#include "data/settings.h"
#include "data/store.h"
#include "output/bank_export.h"
#include "output/document_printer.h"
#include "output/output_state.h"
#include "output/payment_document.h"
#include "platform/data_source_registry.h"
#include "platform/single_copy_lock.h"
#include "tests/fixtures/external_command.h"
#include "tests/fixtures/file_contents.h"
#include "tests/fixtures/fixed_clock.h"
#include "tests/fixtures/pdf_gates.h"
#include "tests/fixtures/scripted_port.h"
#include "tests/output/output_fixture.h"
#include "ui/command_context.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

using namespace tarvena;
using namespace tarvena::test;

Q_DECLARE_METATYPE(tarvena::FillingRules)

namespace {

constexpr db::Table kJournal = db::journal_platej::table;

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Ran {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

// One page of a PDF as poppler paints it, in grey at a low resolution.
QByteArray pageRaster(const QString& path, int page) {
    const CommandResult r =
        runCommand(QStringLiteral("pdftoppm"),
                   {QStringLiteral("-gray"), QStringLiteral("-r"), QStringLiteral("40"), QStringLiteral("-f"),
                    QString::number(page), QStringLiteral("-l"), QString::number(page), path});
    return r.ok() ? r.standardOutput : QByteArray();
}

// A journal of orders of every kind over March 2026 and one of April, the
// templates in the working folder, the data source entry (on a server run:
// naming the fixture's database on the server) and the command's place.
struct CommandFixture {
    OrderBook book;
    QTemporaryDir config;
    IniDataSourceRegistry registry{config.filePath(QStringLiteral("odbc.ini"))};
    FixedClock clock{QDate(2026, 3, 20)};
    QString outText;
    QString errText;
    QTextStream out{&outText};
    QTextStream err{&errText};
    JournalCommandPlace place{
        registry, book.db.dir(), book.db.dir(), clock, [] { return QTime(10, 20, 30); }, {}, out, err};
    QList<qint64> rows; // as added
    // The orders' numbers, for the March range, the unprinted and all.
    QList<qint64> march, unprinted;

    explicit CommandFixture(FillingRules rules = FillingRules::Program) {
        // The printing template only: a page drawn from the preview's would fail.
        QFile::copy(QStringLiteral(TARVENA_DIST_DIR "/Platej1.svg"), file(QStringLiteral("Platej1.svg")));
        if (TestDatabase::onServer()) {
            const ServerAddress a = book.db.address();
            const QString entry = QStringLiteral("DSNTarvena");
            registry.createKey(entry);
            registry.writeString(entry, QStringLiteral("Engine"), QStringLiteral("PostgreSQL"));
            registry.writeString(entry, QStringLiteral("Host"), a.host);
            registry.writeString(entry, QStringLiteral("Port"), QString::number(a.port));
            registry.writeString(entry, QStringLiteral("Database"), a.database);
            registry.writeString(entry, QStringLiteral("User"), a.user);
        }
        setFillingRules(book.db.store(), rules);
        const bool current = rules == FillingRules::Current;

        JournalRow printed = book.order(); // 15.03, printed the next day, a УИН under today's rules
        printed.dataPrint = QDate(2026, 3, 16);
        if (current)
            printed.kod = QStringLiteral("18209965432109876543");
        add(printed, true, false);
        JournalRow status08 = book.order();
        status08.dataPlat = QDate(2026, 3, 2);
        status08.kopecks = 123456;
        status08.status = QStringLiteral("08");
        status08.naznPlat = QStringLiteral("Возврат излишне взысканного\r\nземельного налога");
        add(status08, true, true);
        JournalRow outside = book.order(); // April: outside the range; printed
        outside.dataPlat = QDate(2026, 4, 1);
        outside.dataPrint = QDate(2026, 4, 1);
        outside.naznPlat = QStringLiteral("Апрельский налог");
        add(outside, false, false);
        JournalRow longPurpose = book.order(); // the whole column, words and a number sign
        longPurpose.dataPlat = QDate(2026, 3, 31);
        longPurpose.kopecks = 5;
        longPurpose.datadocument = {};
        QString purpose = QStringLiteral("Длинное назначение платежа № 7: ");
        while (purpose.size() < 210)
            purpose += QStringLiteral("налог на доходы физических лиц за март ");
        longPurpose.naznPlat = purpose.left(210);
        add(longPurpose, true, true);
        add(book.enpOrder(), true, true);
    }

    void add(const JournalRow& row, bool inMarch, bool isUnprinted) {
        qint64 rowid = 0;
        book.db.addJournal(row, &rowid);
        rows << rowid;
        if (inMarch)
            march << rowid;
        if (isUnprinted)
            unprinted << rowid;
    }

    int run(const QStringList& args) {
        const CommandLineRequest request = parseCommandLine(args);
        return request.command == Command::PrintPdf ? printPdfCommand(place, request)
                                                    : exportBankCommand(place, request);
    }
    QString file(const QString& name) const { return QDir(book.db.dir()).filePath(name); }

    // Every order's print date and version: a write of any kind changes one.
    QList<QPair<QVariant, qint64>> stamps() const {
        QList<QPair<QVariant, qint64>> list;
        for (const Record& r : book.db.store().walk(kJournal.view()))
            list.append({r.value(QStringLiteral("data_print")), r.rowVersion()});
        return list;
    }

    // The file the menu's Выгрузка в банк writes of the journal window's
    // orders, with the same day and time.
    QByteArray menuExport(const JournalFilter& selection) {
        BrowseCursors cursors(book.db.store());
        ScriptedPort port;
        CommandContext ctx{book.db.store(),           cursors, port, clock, clock.today(),
                           QStringLiteral("JOURNAL"), nullptr, {},   {}};
        if (!selection.isEmpty())
            cursors.journal().setFilter(selection);
        cursors.journal().open();
        const QString path = config.filePath(QStringLiteral("menu.txt"));
        port.onSave(path);
        exportToBank(ctx, place.timeOfDay);
        return readAll(path);
    }

    // The page the menu's print of the order draws, saved as a PDF of its own.
    // The page the menu's print of the order draws.
    Document menuDocument(qint64 rowid) {
        OutputState state;
        state.templateFolder = book.db.dir();
        return makePaymentDocument(book.journalRecord(rowid), book.db.store(), state);
    }
    QList<Document> menuDocuments(const QList<qint64>& rowids) {
        QList<Document> documents;
        for (const qint64 rowid : rowids)
            documents.append(menuDocument(rowid));
        return documents;
    }
    QString menuPage(qint64 rowid) {
        const QString path = config.filePath(QStringLiteral("menu-%1.pdf").arg(rowid));
        CupsDocumentPrinter().savePdf(menuDocument(rowid), path);
        return path;
    }
};

// The lines of an exchange file but those of the day and time it was made.
QStringList withoutCreation(const QByteArray& bytes) {
    QStringDecoder decoder("windows-1251");
    QStringList lines = QString(decoder.decode(bytes)).split(QStringLiteral("\r\n"));
    lines.removeIf([](const QString& line) {
        return line.startsWith(QStringLiteral("ДатаСоздания=")) ||
               line.startsWith(QStringLiteral("ВремяСоздания="));
    });
    return lines;
}

// The files of a folder that are not the fixture's own: what a command left.
QStringList leftIn(const QString& folder) {
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    for (const char* own : {"DB", "Platej1.svg"})
        names.removeAll(QLatin1String(own));
    return names;
}

struct Program {
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    Program() {
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("QT_LOGGING_RULES"));
    }
    Ran run(const QStringList& args, const QString& folder) const {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(folder);
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(QStringLiteral(TARVENA_PROGRAM), args);
        Ran r;
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
            return r;
        }
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = p.readAllStandardOutput();
        r.err = p.readAllStandardError();
        return r;
    }
};

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parserReadsTheTable_data();
    void parserReadsTheTable();
    void programAnswersItsCommandLine_data();
    void programAnswersItsCommandLine();
    void helpListsEveryCommandAndOption();

    void printPdfWritesTheChosenOrders_data();
    void printPdfWritesTheChosenOrders();
    void exportBankIsTheMenusFile_data();
    void exportBankIsTheMenusFile();
    void refusedOrFailedWritesNothing_data();
    void refusedOrFailedWritesNothing();
    void olderDatabaseIsLeftAsItIs();
    void overwriteReplacesTheFile();
    void fileTakenMeanwhileIsNotReplaced();
    void commandsWorkWhileTheProgramRuns();
};

void TestCommandLine::parserReadsTheTable_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("operand");
    QTest::addColumn<QStringList>("values"); // name=value
    QTest::addColumn<QString>("error");      // part of the error; empty: none
    const auto c = [](Command command) { return int(command); };
    QTest::newRow("nothing: the window") << QStringList() << c(Command::Window) << "" << QStringList() << "";
    QTest::newRow("Qt's own option: the window")
        << QStringList{"-platform", "offscreen"} << c(Command::Window) << "" << QStringList() << "";
    QTest::newRow("print, all") << QStringList{"--print-pdf", "a.pdf"} << c(Command::PrintPdf) << "a.pdf"
                                << QStringList() << "";
    QTest::newRow("print, range as name=value")
        << QStringList{"--print-pdf", "a.pdf", "--from=01.03.2026", "--to", "31.03.2026"}
        << c(Command::PrintPdf) << "a.pdf" << QStringList{"--from=01.03.2026", "--to=31.03.2026"} << "";
    QTest::newRow("print, unprinted, overwrite")
        << QStringList{"--print-pdf", "a.pdf", "--unprinted", "--overwrite"} << c(Command::PrintPdf)
        << "a.pdf" << QStringList{"--overwrite=", "--unprinted="} << "";
    QTest::newRow("export with a range")
        << QStringList{"--export-bank", "kl.txt", "--to", "31.03.2026"} << c(Command::ExportBank) << "kl.txt"
        << QStringList{"--to=31.03.2026"} << "";
    QTest::newRow("help anywhere") << QStringList{"--print-pdf", "--help"} << c(Command::Help) << ""
                                   << QStringList() << "";
    QTest::newRow("copy's --from is a file")
        << QStringList{"--copy-to-server", "--from", "x.dbc", "--port", "5433"} << c(Command::CopyToServer)
        << "" << QStringList{"--from=x.dbc", "--port=5433"} << "";
    QTest::newRow("unknown command") << QStringList{"--print"} << c(Command::Window) << "" << QStringList()
                                     << "неизвестная команда --print";
    QTest::newRow("stray argument") << QStringList{"journal.pdf"} << c(Command::Window) << "" << QStringList()
                                    << "лишний аргумент «journal.pdf»";
    QTest::newRow("no file") << QStringList{"--print-pdf"} << c(Command::PrintPdf) << "" << QStringList()
                             << "после --print-pdf нужно значение ФАЙЛ";
    QTest::newRow("an option where the file goes")
        << QStringList{"--export-bank", "--from", "01.03.2026"} << c(Command::ExportBank) << ""
        << QStringList() << "после --export-bank нужно значение ФАЙЛ, а стоит --from";
    QTest::newRow("value missing at the end")
        << QStringList{"--print-pdf", "a.pdf", "--from"} << c(Command::PrintPdf) << "" << QStringList()
        << "после --from нужно значение ДД.ММ.ГГГГ";
    QTest::newRow("server option's value missing before another")
        << QStringList{"--create-database", "--database", "--host", "x"} << c(Command::CreateDatabase) << ""
        << QStringList() << "после --database нужно значение БАЗА, а стоит --host";
    QTest::newRow("another command's option")
        << QStringList{"--export-bank", "kl.txt", "--unprinted"} << c(Command::ExportBank) << ""
        << QStringList() << "неизвестный параметр --unprinted команды --export-bank";
    QTest::newRow("backup takes no option")
        << QStringList{"--backup", "c.dbc", "--overwrite"} << c(Command::Backup) << "" << QStringList()
        << "неизвестный параметр --overwrite команды --backup";
    QTest::newRow("unprinted after a range")
        << QStringList{"--print-pdf", "a.pdf", "--to", "31.03.2026", "--unprinted"} << c(Command::PrintPdf)
        << "" << QStringList() << "параметры --to и --unprinted нельзя указывать вместе";
    QTest::newRow("a range after unprinted")
        << QStringList{"--print-pdf", "a.pdf", "--unprinted", "--from", "01.03.2026"} << c(Command::PrintPdf)
        << "" << QStringList() << "параметры --unprinted и --from нельзя указывать вместе";
    QTest::newRow("twice") << QStringList{"--print-pdf", "a.pdf", "--to", "1.1.2026", "--to=2.1.2026"}
                           << c(Command::PrintPdf) << "" << QStringList() << "параметр --to указан дважды";
    QTest::newRow("empty value") << QStringList{"--print-pdf", "a.pdf", "--from="} << c(Command::PrintPdf)
                                 << "" << QStringList() << "значение --from пусто";
    QTest::newRow("a switch with a value")
        << QStringList{"--print-pdf", "a.pdf", "--unprinted=yes"} << c(Command::PrintPdf) << ""
        << QStringList() << "у параметра --unprinted не бывает значения";
}

void TestCommandLine::parserReadsTheTable() {
    QFETCH(QStringList, args);
    QFETCH(int, command);
    QFETCH(QString, operand);
    QFETCH(QStringList, values);
    QFETCH(QString, error);
    const CommandLineRequest request = parseCommandLine(args);
    QCOMPARE(int(request.command), command);
    if (!error.isEmpty()) {
        QVERIFY2(request.error.contains(error), qPrintable(request.error));
        return;
    }
    QVERIFY2(request.error.isEmpty(), qPrintable(request.error));
    QCOMPARE(request.operand, operand);
    QStringList got;
    for (auto it = request.values.cbegin(); it != request.values.cend(); ++it)
        got << it.key() + QLatin1Char('=') + it.value();
    QCOMPARE(got, values);
}

void TestCommandLine::programAnswersItsCommandLine_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("out"); // the start of the standard output; empty: nothing there
    QTest::addColumn<QString>("err"); // the start of the standard error; empty: nothing there
    const QString help = QStringLiteral("ТАРВЕНА: журнал налоговых платежных поручений");
    QTest::newRow("--help") << QStringList{"--help"} << 0 << help << "";
    QTest::newRow("-h") << QStringList{"-h"} << 0 << help << "";
    QTest::newRow("--version") << QStringList{"--version"} << 0
                               << QStringLiteral("tarvena " TARVENA_PROJECT_VERSION "\nСборка ") << "";
    QTest::newRow("unknown option") << QStringList{"--frobnicate"} << 2 << ""
                                    << "tarvena: неизвестная команда --frobnicate\n\n" + help;
    QTest::newRow("a value missing") << QStringList{"--create-database", "--database", "--host", "x"} << 2
                                     << ""
                                     << "tarvena: после --database нужно значение БАЗА, а стоит --host\n\n" +
                                            help;
    QTest::newRow("unknown option of a command")
        << QStringList{"--print-pdf", "a.pdf", "--all"} << 2 << ""
        << "tarvena: неизвестный параметр --all команды --print-pdf\n\n" + help;
    // Qt takes what it knows; what is left is refused before any window.
    QTest::newRow("left after Qt's options")
        << QStringList{"-platform", "offscreen", "-frobnicate"} << 2 << ""
        << "tarvena: неизвестный параметр -frobnicate\n\n" + help;
    QTest::newRow("not a date")
        << QStringList{"--print-pdf", "a.pdf", "--from", "32.03.2026"} << 2 << ""
        << "значение --from «32.03.2026» не является датой ДД.ММ.ГГГГ\nИспользование: "
           "tarvena --print-pdf ФАЙЛ";
    QTest::newRow("from after to") << QStringList{"--export-bank", "kl.txt", "--from",
                                                  "10.03.2026",    "--to",   "01.03.2026"}
                                   << 2 << ""
                                   << "начало периода 10.03.2026 (--from) позже его конца 01.03.2026 (--to)\n"
                                      "Использование: tarvena --export-bank ФАЙЛ";
}

void TestCommandLine::programAnswersItsCommandLine() {
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QTemporaryDir folder;
    const Ran ran = Program().run(args, folder.path());
    const QString gotOut = QString::fromUtf8(ran.out);
    const QString gotErr = QString::fromUtf8(ran.err);
    QVERIFY2(ran.code == code, qPrintable(QStringLiteral("код %1\n%2%3").arg(ran.code).arg(gotOut, gotErr)));
    QVERIFY2(out.isEmpty() ? gotOut.isEmpty() : gotOut.startsWith(out), qPrintable(gotOut));
    QVERIFY2(err.isEmpty() ? gotErr.isEmpty() : gotErr.startsWith(err), qPrintable(gotErr));
    // No command wrote anything: no file but the log.
    QStringList left = QDir(folder.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    left.removeAll(QStringLiteral("tarvena.log"));
    QCOMPARE(left, QStringList());
}

// Every command and option of the table is in the help, with its value.
void TestCommandLine::helpListsEveryCommandAndOption() {
    const QString help = commandLineHelp();
    for (const CommandForm& form : commandTable()) {
        if (form.name)
            QVERIFY2(help.contains(QStringLiteral("tarvena %1").arg(QString::fromUtf8(form.name))),
                     form.name);
        QVERIFY2(help.contains(QString::fromUtf8(form.help).left(30)), form.help);
        for (const CommandOption& option : form.options) {
            const QString head = option.value ? QStringLiteral("%1 %2").arg(QString::fromUtf8(option.name),
                                                                            QString::fromUtf8(option.value))
                                              : QString::fromUtf8(option.name);
            QVERIFY2(help.contains(QStringLiteral("      ") + head), qPrintable(head));
        }
    }
    for (const QString& line : help.split(QLatin1Char('\n')))
        QVERIFY2(line.size() <= 79, qPrintable(line));
}

void TestCommandLine::printPdfWritesTheChosenOrders_data() {
    QTest::addColumn<FillingRules>("rules");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("chosen"); // all, march, unprinted
    for (const auto& [rules, name] : {std::pair{FillingRules::Program, "the program's rules"},
                                      std::pair{FillingRules::Current, "today's rules"}}) {
        QTest::addRow("%s, every order", name) << rules << QStringList() << "all";
        QTest::addRow("%s, March", name)
            << rules << QStringList{"--from", "01.03.2026", "--to", "31.03.2026"} << "march";
        QTest::addRow("%s, unprinted", name) << rules << QStringList{"--unprinted"} << "unprinted";
    }
    QTest::addRow("from the first of March on")
        << FillingRules::Program << QStringList{"--from", "02.03.2026"} << "all";
    QTest::addRow("up to the end of March")
        << FillingRules::Program << QStringList{"--to", "31.03.2026"} << "march";
    QTest::addRow("dates without leading zeros")
        << FillingRules::Program << QStringList{"--from", "1.3.2026", "--to", "31.3.2026"} << "march";
}

// One page an order, each the page the menu's print of it draws; the file
// passes the strict reader; no order is stamped, nothing is written at all.
void TestCommandLine::printPdfWritesTheChosenOrders() {
    QFETCH(FillingRules, rules);
    QFETCH(QStringList, options);
    QFETCH(QString, chosen);
    CommandFixture f(rules);
    const QList<qint64> expected = chosen == QLatin1String("all")     ? f.rows
                                   : chosen == QLatin1String("march") ? f.march
                                                                      : f.unprinted;
    const auto before = f.stamps();
    const int code =
        f.run(QStringList{QStringLiteral("--print-pdf"), QStringLiteral("journal.pdf")} + options);
    QVERIFY2(code == 0, qPrintable(f.errText));
    QVERIFY2(f.errText.isEmpty(), qPrintable(f.errText));
    const QString pdf = f.file(QStringLiteral("journal.pdf"));
    QVERIFY(f.outText.contains(QStringLiteral("(%1) записаны в файл %2").arg(expected.size()).arg(pdf)));
    QCOMPARE(f.stamps(), before);
    TARVENA_VERIFY_PDF(pdf, f.menuDocuments(expected));
    for (int page = 1; page <= expected.size(); ++page) {
        const QByteArray menu = pageRaster(f.menuPage(expected[page - 1]), 1);
        QVERIFY(!menu.isEmpty());
        QVERIFY2(pageRaster(pdf, page) == menu, qPrintable(QStringLiteral("страница %1").arg(page)));
    }
    QCOMPARE(leftIn(f.book.db.dir()), QStringList{QStringLiteral("journal.pdf")});
}

void TestCommandLine::exportBankIsTheMenusFile_data() {
    QTest::addColumn<FillingRules>("rules");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QDate>("from"); // the selection of the menu's journal window; invalid: none
    QTest::addColumn<QDate>("to");
    for (const auto& [rules, name] : {std::pair{FillingRules::Program, "the program's rules"},
                                      std::pair{FillingRules::Current, "today's rules"}}) {
        QTest::addRow("%s, every order", name) << rules << QStringList() << QDate() << QDate();
        QTest::addRow("%s, March", name) << rules << QStringList{"--from", "01.03.2026", "--to", "31.03.2026"}
                                         << QDate(2026, 3, 1) << QDate(2026, 3, 31);
    }
    QTest::addRow("a range of one day")
        << FillingRules::Current << QStringList{"--from", "25.03.2026", "--to", "25.03.2026"}
        << QDate(2026, 3, 25) << QDate(2026, 3, 25);
}

// Byte for byte the file the menu writes of the same orders; nothing stamped.
void TestCommandLine::exportBankIsTheMenusFile() {
    QFETCH(FillingRules, rules);
    QFETCH(QStringList, options);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    CommandFixture f(rules);
    JournalFilter selection;
    if (from.isValid())
        selection.add(FilterClause::dateRange(from, to));
    const QByteArray menu = f.menuExport(selection);
    QVERIFY(menu.startsWith("1CClientBankExchange"));
    const auto before = f.stamps();
    const int code =
        f.run(QStringList{QStringLiteral("--export-bank"), QStringLiteral("kl_to_1c.txt")} + options);
    QVERIFY2(code == 0, qPrintable(f.errText));
    QCOMPARE(f.stamps(), before);
    QCOMPARE(readAll(f.file(QStringLiteral("kl_to_1c.txt"))), menu);
    QVERIFY2(f.outText.startsWith(QStringLiteral("Выгружено в банк платежных поручений")),
             qPrintable(f.outText));
    QCOMPARE(leftIn(f.book.db.dir()), QStringList{QStringLiteral("kl_to_1c.txt")});
}

void TestCommandLine::refusedOrFailedWritesNothing_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("prepare"); // what is in the way
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("error");
    const QStringList both{QStringLiteral("--print-pdf"), QStringLiteral("--export-bank")};
    for (const QString& command : both) {
        const QByteArray c = command.toLatin1();
        QTest::addRow("%s: no such folder", c.constData())
            << QStringList{command, "нет/файл"} << "" << 1 << "не записан: нет папки";
        QTest::addRow("%s: a file there", c.constData())
            << QStringList{command, "out"} << "file" << 1
            << "не записан: такой файл уже есть; чтобы заменить его, добавьте --overwrite";
        QTest::addRow("%s: a folder there, even with --overwrite", c.constData())
            << QStringList{command, "out", "--overwrite"} << "folder" << 1
            << "не записан: на этом месте папка";
        QTest::addRow("%s: the database itself, even with --overwrite", c.constData())
            << QStringList{command, "DB/db_plat.dbc", "--overwrite"} << "" << 1
            << "не записан: это файл самой базы данных";
        QTest::addRow("%s: no order in the range", c.constData())
            << QStringList{command, "out", "--from", "01.05.2026"} << "" << 3
            << "В журнале нет платежных поручений с датой не раньше 01.05.2026: файл";
        QTest::addRow("%s: no database", c.constData())
            << QStringList{command, "out"} << "no database" << 1 << "Не удалось открыть базу данных";
    }
    QTest::addRow("no template") << QStringList{"--print-pdf", "out"} << "no template" << 1 << "Platej1.svg";
    QTest::addRow("a character the exchange file cannot hold")
        << QStringList{"--export-bank", "out"} << "emoji" << 1
        << "Выгрузка в банк невозможна: в данных платежных поручений есть символы";
    QTest::addRow("a bank without a city") << QStringList{"--export-bank", "out"} << "no city" << 1
                                           << "Выгрузка в банк невозможна: не найден город банка";
    QTest::addRow("no unprinted order") << QStringList{"--print-pdf", "out", "--unprinted"} << "all printed"
                                        << 3 << "В журнале нет платежных поручений без даты печати: файл";
}

void TestCommandLine::refusedOrFailedWritesNothing() {
    QFETCH(QStringList, args);
    QFETCH(QString, prepare);
    QFETCH(int, code);
    QFETCH(QString, error);
    if (TestDatabase::onServer() && args.contains(QStringLiteral("DB/db_plat.dbc")))
        QSKIP("на сервере файла базы данных нет");
    CommandFixture f;
    const QString out = f.file(QStringLiteral("out"));
    QStringList expectedLeft;
    if (prepare == QLatin1String("file")) {
        writeFile(out, "прежний файл");
        expectedLeft << QStringLiteral("out");
    } else if (prepare == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(out + QStringLiteral("/inside")));
        expectedLeft << QStringLiteral("out");
    } else if (prepare == QLatin1String("no template")) {
        QVERIFY(QFile::remove(f.file(QStringLiteral("Platej1.svg"))));
    } else if (prepare == QLatin1String("no database")) {
        if (TestDatabase::onServer())
            f.registry.writeString(QStringLiteral("DSNTarvena"), QStringLiteral("Database"),
                                   QStringLiteral("tarvena_no_such_database"));
        else
            f.place.folder = f.config.path();
    } else if (prepare == QLatin1String("emoji")) {
        f.book.db.store().update(kJournal.view(), f.rows.last(),
                                 {{QStringLiteral("nazn_plat"), QStringLiteral("Налог \U0001F600")}});
    } else if (prepare == QLatin1String("no city")) {
        const int bank =
            f.book.db.addBankPoluch(QStringLiteral("Банк без города"), {}, {}, QStringLiteral("044525999"),
                                    {}, QStringLiteral("АО «Банк»"), QStringLiteral("ул. Ильинка, 9"));
        f.book.db.store().update(
            kJournal.view(), f.rows.last(),
            {{QStringLiteral("id_poluch"), f.book.db.addPoluch(QStringLiteral("Получатель"), bank)}});
    } else if (prepare == QLatin1String("all printed")) {
        for (const qint64 rowid : std::as_const(f.unprinted))
            f.book.db.store().update(kJournal.view(), rowid,
                                     {{QStringLiteral("data_print"), QDate(2026, 3, 20)}});
    }
    const QByteArray database = TestDatabase::onServer() ? QByteArray() : readAll(f.book.db.dbPath());
    const auto before = f.stamps();
    QCOMPARE(f.run(args), code);
    QVERIFY2(f.errText.contains(error), qPrintable(f.errText));
    QVERIFY(f.outText.isEmpty());
    QCOMPARE(f.stamps(), before);
    QCOMPARE(leftIn(f.book.db.dir()), expectedLeft);
    if (prepare == QLatin1String("file"))
        QCOMPARE(readAll(out), QByteArray("прежний файл"));
    if (!TestDatabase::onServer())
        QCOMPARE(readAll(f.book.db.dbPath()), database);
}

// A database of an older schema is neither upgraded nor written: the program does it at its start.
void TestCommandLine::olderDatabaseIsLeftAsItIs() {
    TARVENA_EMBEDDED_ONLY();
    CommandFixture f;
    const QString folder = f.config.filePath(QStringLiteral("older"));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/DB")));
    const QString older = folder + QStringLiteral("/DB/db_plat.dbc");
    QVERIFY(QFile::copy(QStringLiteral(TARVENA_VERSION1_DB), older));
    QVERIFY(QFile::setPermissions(older, QFile::ReadOwner | QFile::WriteOwner));
    f.place.folder = folder;
    QCOMPARE(f.run({QStringLiteral("--export-bank"), QStringLiteral("kl_to_1c.txt")}), 1);
    QVERIFY2(
        f.errText.contains(QStringLiteral("нужно обновить")) &&
            f.errText.contains(QStringLiteral("запустите программу (она обновит базу данных при запуске)")),
        qPrintable(f.errText));
    QCOMPARE(readAll(older), readAll(QStringLiteral(TARVENA_VERSION1_DB)));
    QCOMPARE(QDir(folder + QStringLiteral("/DB")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList{QStringLiteral("db_plat.dbc")});
    QCOMPARE(leftIn(f.book.db.dir()), QStringList());
}

// With --overwrite the earlier file gives way to the new one, whole.
void TestCommandLine::overwriteReplacesTheFile() {
    CommandFixture f;
    const QString out = f.file(QStringLiteral("kl_to_1c.txt"));
    writeFile(out, "прежний файл");
    QCOMPARE(f.run({QStringLiteral("--export-bank"), out, QStringLiteral("--overwrite")}), 0);
    QCOMPARE(readAll(out), f.menuExport({}));
    QCOMPARE(leftIn(f.book.db.dir()), QStringList{QStringLiteral("kl_to_1c.txt")});
}

// A file that appears under the name while the command writes is not
// replaced, and the command's own file goes.
void TestCommandLine::fileTakenMeanwhileIsNotReplaced() {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("journal.pdf"));
    {
        CommandFile file(target, false);
        file.check({});
        QVERIFY(file.open().write("%PDF-") == 5);
        writeFile(target, "чужой файл");
        QVERIFY_THROWS_EXCEPTION(Error, file.commit());
    }
    QCOMPARE(readAll(target), QByteArray("чужой файл"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("journal.pdf")});
    {
        CommandFile file(target, false);
        QVERIFY(file.open().write("дописать не успели") > 0);
    } // dropped before commit: nothing of it stays
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("journal.pdf")});
}

// The program run by a script beside a copy of the program working on the
// file (its lock held, its store open, a change of its under way): both
// commands read the file and write what was saved, without a display.
void TestCommandLine::commandsWorkWhileTheProgramRuns() {
    TARVENA_EMBEDDED_ONLY(); // the file's lock; on a server nothing holds one
    CommandFixture f;
    SingleCopyLock lock(f.book.db.dbPath());
    QCOMPARE(lock.tryLock(), SingleCopyLock::Outcome::Taken);
    const QByteArray menu = f.menuExport({});
    Program program;
    Ran pdf;
    Ran bank;
    f.book.db.store().transaction([&] {
        f.book.db.addJournal(f.book.order()); // not yet committed: in neither file
        pdf = program.run({QStringLiteral("--print-pdf"), QStringLiteral("journal.pdf")}, f.book.db.dir());
        bank =
            program.run({QStringLiteral("--export-bank"), QStringLiteral("kl_to_1c.txt")}, f.book.db.dir());
    });
    QVERIFY2(pdf.code == 0, pdf.err.constData());
    QVERIFY2(bank.code == 0, bank.err.constData());
    TARVENA_VERIFY_PDF(f.file(QStringLiteral("journal.pdf")), f.menuDocuments(f.rows));
    // The menu's file of the same orders, but for the day and time it was made.
    QCOMPARE(withoutCreation(readAll(f.file(QStringLiteral("kl_to_1c.txt")))), withoutCreation(menu));
    const QString log = QString::fromUtf8(readAll(f.file(QStringLiteral("tarvena.log"))));
    QVERIFY2(log.contains(QStringLiteral("tarvena.print: платежные поручения записаны в PDF")),
             qPrintable(log));
}

QTEST_MAIN(TestCommandLine)
#include "test_command_line.moc"

#include "app/backup_command.h"
#include "app/server_commands.h"
#include "core/error.h"
#include "data/bik_directory_store.h"
#include "data/schema_upgrades.h"
#include "data/server_setup.h"
#include "data/store.h"
#include "platform/data_source_registry.h"
#include "platform/single_copy_lock.h"
#include "tests/fixtures/test_database.h"
#include "tests/fixtures/test_server.h"

#include "tests/fixtures/file_contents.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

using namespace tarvena;
using tarvena::test::fileBytes;
using tarvena::test::ServerAdmin;
using tarvena::test::TestDatabase;
using tarvena::test::testServerAddress;
using tarvena::test::writeFile;

namespace {

// Every table of the program's database, as both engines hold it.
const QStringList kTables = {
    QStringLiteral("amount"),        QStringLiteral("amount_plat"), QStringLiteral("bank"),
    QStringLiteral("bik_directory"), QStringLiteral("bank_poluch"), QStringLiteral("journal_platej"),
    QStringLiteral("nal_period"),    QStringLiteral("nalog"),       QStringLiteral("ocher_pl"),
    QStringLiteral("poluch"),        QStringLiteral("rasschet"),    QStringLiteral("settings"),
    QStringLiteral("taxpayer"),      QStringLiteral("vid_oper"),    QStringLiteral("vidplat")};

// The program run as the administrator runs it: its own configuration
// folder (the data source entry) and working folder (the log).
struct Run {
    // Stays -1 when the program did not finish or crashed, so such a run matches none of the exit
    // codes 0, 1 and 2 that the tests expect.
    int code = -1;
    QString out;
    QString err;
};

// Members are initialised in the order they are declared, and the paths are built from root, so
// root has to stay first. The folder and all that the program wrote into it go when the object
// does.
struct Workplace {
    QTemporaryDir root;
    QString config = root.filePath(QStringLiteral("config"));
    QString work = root.filePath(QStringLiteral("work"));
    // Nothing is written here by Workplace itself. A test that needs an entry writes one; the
    // others leave the program with the values of the command line.
    QString ini = config + QStringLiteral("/tarvena/odbc.ini");
    // A copy of the test's own environment, so changes to it reach the child processes only. run()
    // reads it at each call, which lets a test add a variable between two runs.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

    Workplace() {
        // The working folder must exist before run(): a process cannot be started in a folder that
        // is not there.
        QDir().mkpath(work);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        // libpq takes these variables as defaults. A PGPASSWORD left over from the machine would
        // let the login test's first run connect where it has to be refused.
        for (const char* name : {"PGPASSWORD", "PGHOST", "PGPORT", "PGUSER", "PGDATABASE", "PGPASSFILE"})
            env.remove(QString::fromLatin1(name));
        // No ~/.pgpass of the machine's own.
        env.insert(QStringLiteral("PGPASSFILE"), root.filePath(QStringLiteral("no-pgpass")));
    }

    // Blocks until the program ends, for four minutes at the longest, and then reads both outputs
    // whole as UTF-8.
    Run run(const QStringList& args) const {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(work);
        p.setStandardInputFile(QProcess::nullDevice()); // no terminal to ask at
        p.start(QStringLiteral(TARVENA_PROGRAM), args);
        Run r;
        // Also false when the program could not be started at all. The caller then gets code -1
        // and empty texts, and QProcess kills a child that is still running as it is destroyed.
        if (!p.waitForFinished(240000))
            return r;
        // After a crash exitCode() means nothing, so it is replaced by -1.
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
};

// The address as separate name and value arguments. There is no password among them: the test that
// needs one hands it over in PGPASSWORD.
QStringList serverOptions(const ServerAddress& a) {
    return {QStringLiteral("--host"), a.host, QStringLiteral("--port"),     QString::number(a.port),
            QStringLiteral("--user"), a.user, QStringLiteral("--database"), a.database};
}

// 64 random bits as 16 hexadecimal digits padded with zeros, so 255 gives
// tarvena_cli_00000000000000ff. Runs that share a server do not meet in one database, and the 28
// characters stay under PostgreSQL's limit of 63 bytes for a name.
QString freshName() {
    return QStringLiteral("tarvena_cli_%1")
        .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
}

// A database of the program on the test server, made by the command itself,
// dropped when the test ends.
struct ServerDatabase {
    // Opened without the fresh name, because PostgreSQL does not drop the database a session is
    // itself connected to. Tests open a second ServerAdmin on the new database to read its rows.
    ServerAdmin admin;
    // Only the name is chosen here. The database comes into being when a test runs
    // --create-database or calls makeDatabase.
    ServerAddress address = testServerAddress(freshName());
    // Roles belong to the whole server, so dropping the database leaves them behind. A test that
    // creates one adds its name here.
    QStringList logins;
    // The database goes before the roles, as PostgreSQL refuses to drop a role that still owns
    // objects or holds rights in a database. IF EXISTS covers a test that ended before it had
    // created anything.
    ~ServerDatabase() {
        try {
            admin.runFormatted(QStringLiteral("'DROP DATABASE IF EXISTS %I WITH (FORCE)', ?::text"),
                               {address.database});
            for (const QString& login : std::as_const(logins))
                admin.runFormatted(QStringLiteral("'DROP ROLE IF EXISTS %I', ?::text"), {login});
        } catch (const Error& e) {
            // An exception that left a destructor would end the whole test program, so a failed
            // drop is only reported and the database may stay on the server.
            qWarning("%s", qPrintable(e.text()));
        }
    }
};

// A file with rows in every table: each book, orders printed and not, with
// and without their dates, a row deleted in the middle (its rowid is not
// reused), a setting, the counters as the program left them.
void fillEveryTable(TestDatabase& db) {
    const int payer =
        db.addTaxpayer(QStringLiteral("ООО «Ромашка»"), QStringLiteral("7701234567"), 1, QStringLiteral("*"),
                       QStringLiteral("Общество с ограниченной ответственностью"));
    const int gone = db.addTaxpayer(QStringLiteral("Удалённый"));
    db.addTaxpayer(QStringLiteral("ИП Петров"), QStringLiteral("770100000001"));
    Store& store = db.store();
    store.remove(QStringLiteral("taxpayer"),
                 store.find(QStringLiteral("taxpayer"), QStringLiteral("id_taxpayer"), gone)->rowid());
    const int nalog = db.addNalog(payer);
    const int bank = db.addBank(QStringLiteral("ПАО Сбербанк"));
    const int bankPoluch = db.addBankPoluch(QStringLiteral("ГУ Банка России"));
    const int poluch = db.addPoluch(QStringLiteral("УФК по г. Москве"), bankPoluch);
    const int account = db.addRasschet(payer, bank);
    const int vid = db.addVidOper();
    const int ocher = db.addOcher();
    const int vidplat = db.addVidPlat();
    replaceBikDirectory(store, [](const BikSink& sink) {
        BikEntry entry;
        entry.bik = QStringLiteral("044525225");
        entry.name = QStringLiteral("ПАО СБЕРБАНК");
        entry.placeType = QStringLiteral("г");
        entry.place = QStringLiteral("Москва");
        entry.dateIn = QDate(1991, 6, 20);
        entry.account = QStringLiteral("30101810400000000225");
        sink(entry);
        return BikDirectoryDate{QDate(2027, 1, 4), QDate(2027, 1, 5)};
    });
    TestDatabase::JournalRow printed;
    printed.idTaxpayer = payer;
    printed.idNalog = nalog;
    printed.idPoluch = poluch;
    printed.idRasschet = account;
    printed.idVid = vid;
    printed.idOcher = ocher;
    printed.idVidplat = vidplat;
    printed.kopecks = 123456789012;
    printed.datadocument = QDate(2026, 2, 28);
    printed.dataPrint = QDate(2026, 3, 16);
    printed.kod = QStringLiteral("0");
    db.addJournal(printed);
    TestDatabase::JournalRow plain = printed;
    plain.dataPrint = QDate();
    plain.datadocument = QDate();
    plain.kod.clear();
    plain.kopecks = 1;
    plain.naznPlat = QStringLiteral("Пени по НДФЛ; «кавычки» и 'апострофы'");
    db.addJournal(plain);
    plain.dataPlat = QDate(2025, 12, 31);
    db.addJournal(plain);
    store.insert(QStringLiteral("settings"), {{QStringLiteral("name"), QStringLiteral("filling_rules")},
                                              {QStringLiteral("value"), QStringLiteral("2")}});
}

// The program's database made on the test server; false (the test failed) when it could not be.
bool makeDatabase(const ServerAddress& address) {
    // QVERIFY cannot stand in a function that returns bool, because it expands to a bare return.
    // The failure is recorded through qFail, which does not stop the test, so the caller has to
    // return when it gets false.
    try {
        createServerDatabase(address);
        return true;
    } catch (const Error& e) {
        QTest::qFail(qPrintable(e.text()), __FILE__, __LINE__);
        return false;
    }
}

} // namespace

class TestServerCommands : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The copy's source is always an embedded file, made by TestDatabase; the
    // server is the test server either way, so the run on the server would
    // repeat the run on the file.
    void initTestCase() { TARVENA_EMBEDDED_ONLY(); }

    // Rows with an error are compared by the error text alone. Their other columns are there
    // because a data row has to fill every column.
    void optionsOverTheEntrysValues_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("withFrom");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("error"); // part of the error; empty: none
        const QString h = QStringLiteral("buh-server");
        const QString d = QStringLiteral("firm");
        const QString u = QStringLiteral("ivanova");
        QTest::newRow("nothing given: the entry's")
            << QStringList() << false << h << 5433 << d << u << QString() << QString();
        QTest::newRow("each given") << QStringList{"--host",     "db.local", "--port", "6000",
                                                   "--database", "other",    "--user", "admin"}
                                    << false << "db.local" << 6000 << "other"
                                    << "admin" << QString() << QString();
        QTest::newRow("name=value") << QStringList{"--database=Учёт", "--port=5434"} << false << h << 5434
                                    << QStringLiteral("Учёт") << u << QString() << QString();
        QTest::newRow("from for the copy") << QStringList{"--from", "/data/db_plat.dbc"} << true << h << 5433
                                           << d << u << "/data/db_plat.dbc" << QString();
        // The same option as in the row above, but with withFrom false: only the copy has a source
        // file, so the create must reject --from as unknown.
        QTest::newRow("from for the create") << QStringList{"--from", "x.dbc"} << false << h << 5433 << d << u
                                             << QString() << "неизвестный параметр --from";
        QTest::newRow("unknown option") << QStringList{"--drop-everything"} << false << h << 5433 << d << u
                                        << QString() << "неизвестный параметр";
        QTest::newRow("value missing")
            << QStringList{"--host"} << false << h << 5433 << d << u << QString() << "нужно значение";
        QTest::newRow("empty value") << QStringList{"--database="} << false << h << 5433 << d << u
                                     << QString() << "пусто";
        QTest::newRow("bad port") << QStringList{"--port", "http"} << false << h << 5433 << d << u
                                  << QString() << "порт «http»";
        // Unlike «http» this is a number, but it lies above 65535, the largest port, so reading it
        // as an integer is not check enough.
        QTest::newRow("port out of range")
            << QStringList{"--port", "99999"} << false << h << 5433 << d << u << QString() << "порт «99999»";
    }
    void optionsOverTheEntrysValues() {
        QFETCH(QStringList, options);
        QFETCH(bool, withFrom);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, database);
        QFETCH(QString, user);
        QFETCH(QString, from);
        QFETCH(QString, error);
        // These must stay equal to the values in the data function, which expects them wherever an
        // option is not given.
        ServerAddress entry;
        entry.host = QStringLiteral("buh-server");
        entry.port = 5433;
        entry.database = QStringLiteral("firm");
        entry.user = QStringLiteral("ivanova");
        const ServerCommandLine line = parseServerOptions(options, withFrom, entry);
        if (!error.isEmpty()) {
            QVERIFY2(line.error.contains(error), qPrintable(line.error));
            return;
        }
        QVERIFY2(line.error.isEmpty(), qPrintable(line.error));
        QCOMPARE(line.address.host, host);
        QCOMPARE(line.address.port, port);
        QCOMPARE(line.address.database, database);
        QCOMPARE(line.address.user, user);
        QCOMPARE(line.from, from);
    }

    // No database named anywhere: the usage, exit code 2, nothing tried.
    void noDatabaseNamedIsAUsageError() {
        // The registry's file does not exist, so no entry can supply the database name. A host
        // that begins with a slash is a socket folder to libpq, and the usage error has to come
        // before any attempt to connect to it.
        QTemporaryDir dir;
        IniDataSourceRegistry registry(dir.filePath(QStringLiteral("odbc.ini")));
        QString out;
        QString err;
        QTextStream o(&out);
        QTextStream e(&err);
        QCOMPARE(
            createDatabaseCommand(registry, {QStringLiteral("--host"), QStringLiteral("/nowhere")}, {}, o, e),
            2);
        QVERIFY2(err.contains(QStringLiteral("--database")) && err.contains(QStringLiteral("Использование")),
                 qPrintable(err));
        QVERIFY(out.isEmpty());
    }

    // A file the program works on is not copied: what it writes would never reach the server.
    void fileInUseIsNotCopied() {
        TestDatabase file;
        // Held by the test process until the end of the function, so it is still in force while
        // the child runs.
        SingleCopyLock held(file.dbPath());
        QCOMPARE(held.tryLock(), SingleCopyLock::Outcome::Taken);
        Workplace place;
        // The host is a folder that does not exist, so this test needs no server. A failed
        // connection could end with code 1 as well, which is why the message is checked for the
        // lock's own words and the file's path.
        const Run copied =
            place.run({QStringLiteral("--copy-to-server"), QStringLiteral("--from"), file.dbPath(),
                       QStringLiteral("--host"), place.root.filePath(QStringLiteral("no-server")),
                       QStringLiteral("--database"), QStringLiteral("firm")});
        QCOMPARE(copied.code, 1);
        QVERIFY2(copied.err.contains(QStringLiteral("сейчас работает программа")) &&
                     copied.err.contains(file.dbPath()),
                 qPrintable(copied.err));
    }

    // --backup on a server's entry: no file copy, the administrator's pg_dump named.
    void backupOfAServersDatabaseNamesPgDump() {
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("odbc.ini"));
        // The entry has a SourceDB as well as the server's values, so it could pass for a file's
        // entry if Engine were not heeded.
        writeFile(ini, "[DSNTarvena]\nSourceDB=" + dir.filePath(QStringLiteral("db_plat.dbc")).toUtf8() +
                           "\nEngine=PostgreSQL\nHost=buh-server\nDatabase=firm\n");
        IniDataSourceRegistry registry(ini);
        QString out;
        QString err;
        QTextStream o(&out);
        QTextStream e(&err);
        QCOMPARE(backupCommand(registry, dir.path(), QStringLiteral("copy.dbc"), o, e), 1);
        QVERIFY2(err.contains(QStringLiteral("pg_dump")) && err.contains(QStringLiteral("«firm»")) &&
                     err.contains(QStringLiteral("buh-server")),
                 qPrintable(err));
        QVERIFY(out.isEmpty());
        // dir is the folder given along with the relative name, so a copy would have landed here.
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("copy.dbc"))));
    }

    // The whole way of a firm's file to the server: the database made by the
    // command, the file with rows in every table copied and compared, and the
    // server's rows the file's, rowids and counters included.
    void createThenCopyEveryTable() {
        TARVENA_NEEDS_TEST_SERVER();
        ServerDatabase server;
        Workplace place;
        const Run made =
            place.run(QStringList{QStringLiteral("--create-database")} + serverOptions(server.address));
        QVERIFY2(made.code == 0, qPrintable(made.err + made.out));
        QVERIFY2(made.out.contains(QStringLiteral("«%1»").arg(server.address.database)),
                 qPrintable(made.out));
        QVERIFY2(made.out.contains(QStringLiteral("IN ROLE tarvena_bookkeeper")) &&
                     made.out.contains(QStringLiteral("tarvena_reader")) &&
                     made.out.contains(QStringLiteral("версия схемы %1").arg(currentSchemaVersion())),
                 qPrintable(made.out));

        TestDatabase file;
        fillEveryTable(file);
        const QString path = file.dbPath();
        QList<QList<QVariant>> journalInFile;
        for (const Record& r : file.store().walk(QStringLiteral("journal_platej")))
            journalInFile.append({r.rowid(), r.value(QStringLiteral("summa_plat")),
                                  r.value(QStringLiteral("data_plat")), r.value(QStringLiteral("data_print")),
                                  r.value(QStringLiteral("nazn_plat"))});
        QMap<QString, qint64> fileCounts;
        for (const QString& table : kTables)
            fileCounts[table] = file.store().count(table);
        QVERIFY(
            std::all_of(kTables.begin(), kTables.end(), [&](const QString& t) { return fileCounts[t] > 0; }));

        const Run copied =
            place.run(QStringList{QStringLiteral("--copy-to-server"), QStringLiteral("--from"), path} +
                      serverOptions(server.address));
        QVERIFY2(copied.code == 0, qPrintable(copied.err + copied.out));
        QVERIFY2(copied.out.contains(QStringLiteral("совпадают")), qPrintable(copied.out));
        // Each table by the name the program gives it elsewhere, with its count,
        // the journal and the books first; no table by its name in the database.
        const QList<QPair<QString, QString>> shown = {
            {QStringLiteral("journal_platej"), QStringLiteral("Журнал платежных документов")},
            {QStringLiteral("taxpayer"), QStringLiteral("Справочник «Налогоплательщик»")},
            {QStringLiteral("nalog"), QStringLiteral("Справочник «Налоги, уплачиваемые налогоплательщиком»")},
            {QStringLiteral("bank_poluch"), QStringLiteral("Справочник «Банки получателя»")},
            {QStringLiteral("bank"), QStringLiteral("Справочник «Банки налогоплательщика»")},
            {QStringLiteral("poluch"), QStringLiteral("Справочник «Получатели»")},
            {QStringLiteral("rasschet"), QStringLiteral("Справочник «Счета налогоплательщика»")},
            {QStringLiteral("vid_oper"), QStringLiteral("Справочник «Виды операций»")},
            {QStringLiteral("ocher_pl"), QStringLiteral("Справочник «Очередность платежей»")},
            {QStringLiteral("vidplat"), QStringLiteral("Справочник «Виды платежей»")},
            {QStringLiteral("amount"), QStringLiteral("Счетчики ключей справочников")},
            {QStringLiteral("amount_plat"), QStringLiteral("Счетчики номеров платежных поручений")},
            {QStringLiteral("bik_directory"), QStringLiteral("Справочник БИК Банка России")},
            {QStringLiteral("nal_period"), QStringLiteral("Таблица налоговых периодов")},
            {QStringLiteral("settings"), QStringLiteral("Таблица настроек базы данных")}};
        QCOMPARE(shown.size(), kTables.size());
        const QStringList lines = copied.out.split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2 + kTables.size() + 1); // heading, tables, total, the final newline
        for (qsizetype i = 0; i < shown.size(); ++i) {
            const auto& [table, name] = shown[i];
            const QRegularExpression line(
                QStringLiteral("^  %1: +%2$").arg(QRegularExpression::escape(name)).arg(fileCounts[table]));
            QVERIFY2(line.match(lines[1 + i]).hasMatch(), qPrintable(table + QLatin1Char('\n') + copied.out));
        }

        // Read back on the server apart from the command's own comparison.
        ServerAdmin admin(server.address.database);
        for (const QString& table : kTables)
            QCOMPARE(admin.count(table), fileCounts[table]);
        QSqlQuery q = admin.run(QStringLiteral(
            "SELECT rowid, summa_plat, data_plat, data_print, nazn_plat FROM journal_platej ORDER BY rowid"));
        for (const QList<QVariant>& row : std::as_const(journalInFile)) {
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toLongLong(), row[0].toLongLong());
            QCOMPARE(q.value(1).toLongLong(), row[1].toLongLong());
            QCOMPARE(q.value(2).toDate(), row[2].toDate());
            QCOMPARE(q.value(3).isNull(), row[3].isNull() || row[3].toString().trimmed().isEmpty());
            QCOMPARE(q.value(4).toString().trimmed(), row[4].toString().trimmed());
        }
        QVERIFY(!q.next());
        // The deleted taxpayer's rowid stays unused; the next row comes after the largest.
        q = admin.run(QStringLiteral("SELECT rowid FROM taxpayer ORDER BY rowid"));
        QList<qint64> rowids;
        while (q.next())
            rowids << q.value(0).toLongLong();
        QCOMPARE(rowids, (QList<qint64>{1, 3}));
        q = admin.run(QStringLiteral("INSERT INTO taxpayer (id_taxpayer) VALUES (99) RETURNING rowid"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toLongLong(), 4);
        // The counters are the file's: the next keys follow on.
        q = admin.run(QStringLiteral("SELECT id FROM amount WHERE table_name = ?"),
                      {QStringLiteral("TAXPAYER")});
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 3);
    }

    // What to do next names the copy's whole command, the login included,
    // each value one word for the shell however it is spelt; the log tells
    // the creation once.
    void createDatabaseTellsTheWholeCopyCommandAndLogsOnce() {
        TARVENA_NEEDS_TEST_SERVER();
        ServerDatabase server;
        server.address.database += QStringLiteral(" «Д'Артаньян»; DROP $1");
        Workplace place;
        place.env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tarvena.*.info=true"));
        const Run made =
            place.run(QStringList{QStringLiteral("--create-database")} + serverOptions(server.address));
        QVERIFY2(made.code == 0, qPrintable(made.err + made.out));
        QString command;
        for (const QString& line : made.out.split(QLatin1Char('\n')))
            if (line.trimmed().startsWith(QStringLiteral("tarvena --copy-to-server ")))
                command = line.trimmed();
        QVERIFY2(!command.isEmpty(), qPrintable(made.out));
        // The words the shell makes of it, one a line.
        QProcess shell;
        shell.start(QStringLiteral("bash"),
                    {QStringLiteral("-c"),
                     QStringLiteral("printf '%s\\n' ") + command.mid(QStringLiteral("tarvena ").size())});
        QVERIFY(shell.waitForFinished());
        QCOMPARE(
            QString::fromUtf8(shell.readAllStandardOutput()).split(QLatin1Char('\n')),
            (QStringList{QStringLiteral("--copy-to-server"), QStringLiteral("--from"),
                         QStringLiteral("ПУТЬ/db_plat.dbc"), QStringLiteral("--host"), server.address.host,
                         QStringLiteral("--port"), QString::number(server.address.port),
                         QStringLiteral("--database"), server.address.database, QStringLiteral("--user"),
                         server.address.user, QString()}));
        const QString logged = QString::fromUtf8(fileBytes(place.work + QStringLiteral("/tarvena.log")));
        QCOMPARE(logged.count(QStringLiteral("создана %1").arg(server.address.shown())), 1);
    }

    // A server's database that holds books or orders already is not copied
    // into: nothing there changes.
    void copyIntoADatabaseWithRowsIsRefused() {
        TARVENA_NEEDS_TEST_SERVER();
        ServerDatabase server;
        // makeDatabase has already recorded the failure, so a plain return is enough.
        if (!makeDatabase(server.address))
            return;
        ServerAdmin admin(server.address.database);
        admin.run(QStringLiteral("INSERT INTO poluch (id_poluch, name_poluch) VALUES (?, ?)"),
                  {7, QStringLiteral("Уже был")});
        // Compared with itself later and not with 0, because a new database may already have
        // counter rows before any copy.
        const qint64 counters = admin.count(QStringLiteral("amount"));
        TestDatabase file;
        fillEveryTable(file);
        Workplace place;
        const Run copied = place.run(
            QStringList{QStringLiteral("--copy-to-server"), QStringLiteral("--from"), file.dbPath()} +
            serverOptions(server.address));
        QCOMPARE(copied.code, 1);
        QVERIFY2(copied.err.contains(QStringLiteral("уже есть записи")) &&
                     copied.err.contains(QStringLiteral("poluch")),
                 qPrintable(copied.err));
        QVERIFY(copied.out.isEmpty());
        QCOMPARE(admin.count(QStringLiteral("poluch")), 1);
        // The file has two taxpayers, so 0 shows that the refusal covers the whole copy and not
        // just the book that had a row.
        QCOMPARE(admin.count(QStringLiteral("taxpayer")), 0);
        QCOMPARE(admin.count(QStringLiteral("amount")), counters);
    }

    // A value that cannot go to the server: the copy names the table, the row
    // and the value, and nothing of the copy stays, the tables copied before
    // it included.
    void aValueThatDoesNotFitRollsEverythingBack_data() {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value");
        QTest::newRow("not a date") << "data_print"
                                    << "31.02.2026";
        QTest::newRow("not a number") << "summa_plat"
                                      << "сто рублей";
        QTest::newRow("too long for its column") << "status"
                                                 << "0123";
    }
    void aValueThatDoesNotFitRollsEverythingBack() {
        QFETCH(QString, column);
        QFETCH(QString, value);
        TARVENA_NEEDS_TEST_SERVER();
        ServerDatabase server;
        if (!makeDatabase(server.address))
            return;
        ServerAdmin admin(server.address.database);
        // What the new database holds: the supplied rows only.
        QMap<QString, qint64> supplied;
        for (const QString& table : kTables)
            supplied[table] = admin.count(table);
        TestDatabase file;
        fillEveryTable(file);
        qint64 bad = 0;
        {
            // Written past the store's checks, as another program could have.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("spoiler"));
            db.setDatabaseName(file.dbPath());
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("SELECT max(rowid) FROM journal_platej")) && q.next());
            bad = q.value(0).toLongLong();
            QVERIFY(
                q.prepare(QStringLiteral("UPDATE journal_platej SET %1 = ? WHERE rowid = ?").arg(column)));
            q.addBindValue(value);
            q.addBindValue(bad);
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("spoiler"));
        Workplace place;
        const Run copied = place.run(
            QStringList{QStringLiteral("--copy-to-server"), QStringLiteral("--from"), file.dbPath()} +
            serverOptions(server.address));
        QCOMPARE(copied.code, 1);
        QVERIFY2(copied.err.contains(QStringLiteral("journal_platej")) &&
                     copied.err.contains(QStringLiteral("строка %1").arg(bad)) &&
                     copied.err.contains(QStringLiteral("«%1»").arg(value)) && copied.err.contains(column),
                 qPrintable(copied.err));
        for (const QString& table : kTables)
            QVERIFY2(admin.count(table) == supplied.value(table), qPrintable(table));
        QVERIFY(supplied.value(QStringLiteral("amount")) > 0);
        QCOMPARE(supplied.value(QStringLiteral("journal_platej")), 0);
    }

    // Names with quotes, semicolons and a parameter mark stay what they are,
    // byte for byte, and reach the server as bound values, never as part of
    // a statement's text: a trigger on the server records the text of each
    // statement that writes the taxpayers or the journal (current_query()).
    void valuesGoToTheServerBoundAndUnchanged() {
        TARVENA_NEEDS_TEST_SERVER();
        ServerDatabase server;
        if (!makeDatabase(server.address))
            return;
        ServerAdmin admin(server.address.database);
        // Apart from the program's schema, which the copy compares with the file's.
        admin.run(QStringLiteral("CREATE SCHEMA probe"));
        admin.run(QStringLiteral("CREATE TABLE probe.sent (statement text)"));
        admin.run(
            QStringLiteral("CREATE FUNCTION probe.record() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                           "INSERT INTO probe.sent VALUES (current_query()); RETURN NULL; END $$"));
        for (const char* table : {"taxpayer", "journal_platej"})
            admin.run(QStringLiteral("CREATE TRIGGER sent AFTER INSERT ON public.%1 FOR EACH ROW "
                                     "EXECUTE FUNCTION probe.record()")
                          .arg(QLatin1String(table)));
        const QString name = QStringLiteral("ООО «Д'Артаньян & Ко»; DROP TABLE bank; -- $1 ''\\");
        const QString purpose = QStringLiteral(
            "Пени'); DELETE FROM taxpayer; SELECT ('$1', $2, \"x\" -- «кавычки» и 'апострофы'");
        TestDatabase file;
        fillEveryTable(file);
        const int payer = file.addTaxpayer(name);
        TestDatabase::JournalRow row;
        row.idTaxpayer = payer;
        row.naznPlat = purpose;
        file.addJournal(row);
        Workplace place;
        const Run copied = place.run(
            QStringList{QStringLiteral("--copy-to-server"), QStringLiteral("--from"), file.dbPath()} +
            serverOptions(server.address));
        QVERIFY2(copied.code == 0, qPrintable(copied.err + copied.out));

        // Byte for byte (CHAR(n) as text: without the blanks it is padded with).
        QCOMPARE(admin
                     .value(QStringLiteral("SELECT convert_to(name::text, 'UTF8') FROM taxpayer "
                                           "WHERE id_taxpayer = ?"),
                            {payer})
                     .toByteArray(),
                 name.toUtf8());
        QCOMPARE(admin
                     .value(QStringLiteral("SELECT convert_to(nazn_plat::text, 'UTF8') FROM journal_platej "
                                           "WHERE id_taxpayer = ?"),
                            {payer})
                     .toByteArray(),
                 purpose.toUtf8());
        QSqlQuery sent = admin.run(QStringLiteral("SELECT statement FROM probe.sent"));
        int statements = 0;
        while (sent.next()) {
            const QString statement = sent.value(0).toString();
            ++statements;
            QVERIFY2(statement.contains(QStringLiteral("$1")), qPrintable(statement));
            for (const QString& part :
                 {QStringLiteral("Артаньян"), QStringLiteral("DROP"), QStringLiteral("Пени"),
                  QStringLiteral("Ромашка"), QStringLiteral("УФК")})
                QVERIFY2(!statement.contains(part), qPrintable(statement));
        }
        QCOMPARE(statements,
                 admin.count(QStringLiteral("taxpayer")) + admin.count(QStringLiteral("journal_platej")));
    }

    // A file of an older schema is not copied into a newer database: it is to
    // be opened by the program first, which upgrades it.
    void olderFileIsRefusedWithWhatToDo() {
        TARVENA_NEEDS_TEST_SERVER();
        ServerDatabase server;
        if (!makeDatabase(server.address))
            return;
        Workplace place;
        const QString old = place.root.filePath(QStringLiteral("old.dbc"));
        // The program is given a copy, so the run cannot change the fixture that is shared between
        // runs.
        QVERIFY(QFile::copy(QStringLiteral(TARVENA_VERSION1_DB), old));
        const Run copied =
            place.run(QStringList{QStringLiteral("--copy-to-server"), QStringLiteral("--from"), old} +
                      serverOptions(server.address));
        QCOMPARE(copied.code, 1);
        QVERIFY2(copied.err.contains(QStringLiteral("версии схемы 1")) &&
                     copied.err.contains(QStringLiteral("откройте файл программой")),
                 qPrintable(copied.err));
    }

    // A login with a password: without one at hand and no terminal the
    // command says so; with PGPASSWORD it goes. The server's values come from
    // the entry, and the password is in neither the entry nor the log.
    void loginWithAPasswordFromTheEntry() {
        TARVENA_NEEDS_TEST_SERVER();
        ServerDatabase server;
        if (!makeDatabase(server.address))
            return;
        // Roles are shared by the whole server, so the login is random too: 32 bits as eight
        // hexadecimal digits.
        const QString login =
            QStringLiteral("buh_%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        const QString password = QStringLiteral("Пароль-%1").arg(QRandomGenerator::global()->generate());
        // The administrator's own login, with a password as a remote server would want.
        server.admin.runFormatted(
            QStringLiteral("'CREATE ROLE %I LOGIN SUPERUSER PASSWORD %L', ?::text, ?::text"),
            {login, password});
        server.logins << login;
        TestDatabase file;
        fillEveryTable(file);
        Workplace place;
        const QByteArray entry = "[DSNTarvena]\nSourceDB=" + file.dbPath().toUtf8() +
                                 "\nEngine=PostgreSQL\nHost=" + server.address.host.toUtf8() +
                                 "\nPort=" + QByteArray::number(server.address.port) +
                                 "\nDatabase=" + server.address.database.toUtf8() +
                                 "\nUser=" + login.toUtf8() + "\n";
        // The exact bytes are kept so that the end of the test can show the program wrote nothing
        // into the entry, a password least of all.
        writeFile(place.ini, entry);

        // No options at all: the source file comes from SourceDB and the server from the entry's
        // other values. Standard input is the null device, so the program has nobody to ask.
        const Run refused = place.run({QStringLiteral("--copy-to-server")});
        QCOMPARE(refused.code, 1);
        QVERIFY2(refused.err.contains(QStringLiteral("просит пароль")) && refused.err.contains(login) &&
                     refused.err.contains(QStringLiteral("не с терминала")),
                 qPrintable(refused.err));
        ServerAdmin admin(server.address.database);
        // Makes sure the refused run left nothing behind, as the second run needs a database
        // without books or orders.
        QCOMPARE(admin.count(QStringLiteral("taxpayer")), 0);

        // Changes this workplace's environment only, so the first and the second run differ in
        // nothing but the password.
        place.env.insert(QStringLiteral("PGPASSWORD"), password);
        const Run copied = place.run({QStringLiteral("--copy-to-server")});
        QVERIFY2(copied.code == 0, qPrintable(copied.err + copied.out));
        QCOMPARE(admin.count(QStringLiteral("taxpayer")), file.store().count(QStringLiteral("taxpayer")));
        QCOMPARE(fileBytes(place.ini), entry);
        const QByteArray logged = fileBytes(place.work + QStringLiteral("/tarvena.log"));
        QVERIFY(!logged.contains(password.toUtf8()));
        // Covers the outputs of the successful run and the error text of the refused one, where a
        // message about the login might have quoted it.
        QVERIFY(!(copied.out + copied.err + refused.err).contains(password));
    }
};

QTEST_MAIN(TestServerCommands)
#include "test_server_commands.moc"

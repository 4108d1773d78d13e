/*
 * Exercises the program's start when its data source entry names a PostgreSQL server instead of a
 * database file. A test writes an odbc.ini into a temporary folder and runs checkStartup,
 * openServerConnection and finishStartup in that order, then inspects the StartupResult, the
 * messages and dialogs recorded by the scripted port, and the bytes left in the entry. Most of
 * these starts reach a fake opener that records each address it is given and opens a local copy of
 * the supplied database. The last two tests talk to a real test server, one of them through a
 * database and login made for that test alone. Dialog scripts must be queued before the start
 * runs, because the password dialog is answered while the start is in progress.
 */
#include "app/data_source_entry.h"
#include "app/main_window.h"
#include "app/password_dialog.h"
#include "app/program_start.h"
#include "app/session.h"
#include "app/settings_commands.h"
#include "app/startup.h"

#include "data/server_setup.h"
#include "data/store.h"
#include "platform/data_source_registry.h"
#include "platform/log.h"
#include "tests/fixtures/fixed_clock.h"
#include "tests/fixtures/scripted_port.h"
#include "tests/fixtures/test_server.h"

#include "tests/fixtures/file_contents.h"
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

using namespace tarvena;
using tarvena::test::fileBytes;
using tarvena::test::FixedClock;
using tarvena::test::FixedPrinters;
using tarvena::test::FolderDriver;
using tarvena::test::ScriptedPort;
using tarvena::test::testServerAddress;
using tarvena::test::writeFile;

namespace {

// Several tests cut or swap pieces of this text by exact match, and QByteArray::replace changes
// nothing when the piece is not found, so a reworded line here must be reworded there too. Host,
// Port and Database must stay adjacent and in this order for the "neither" row. The text is also
// compared byte for byte after a start, so it has to be in a form that the repair of the entry
// leaves unchanged.
const QByteArray kServerEntry = "[DSNTarvena]\nDeleted=YES\nDriver=/usr/lib/libqsqlite.so\n"
                                "SourceDB=/nowhere/db_plat.dbc\nEngine=PostgreSQL\nHost=buh-server\n"
                                "Port=5433\nDatabase=firm\nUser=ivanova\nSslMode=require\n";

// A server in place of the real one: it wants `password` (empty: none), and
// once given it opens a copy of the supplied database.
struct FakeServer {
    QString password;
    QString dbFile;
    // Holds one element for each call of the opener, refused calls included, so its size counts
    // the attempts and an empty list proves that no server was tried.
    QStringList passwordsSeen;
    QList<ServerAddress> addresses;

    // The returned function captures this object by pointer, so the FakeServer must stay in place
    // and outlive every use of the opener.
    ServerOpener opener() {
        return [this](const ServerAddress& address, QString* error, Store::OpenReport* report) {
            // Recorded before the password is judged, so that refused attempts show up in the
            // lists as well.
            passwordsSeen << address.password;
            addresses << address;
            if (!password.isEmpty() && address.password != password) {
                // A refusal consists of three parts: the flag in the report, the error text and a
                // null store. The flag tells a missing or wrong password from other failures and
                // is what leads to the dialog; without it the start would have no reason to ask.
                report->passwordNeeded = true;
                *error = QStringLiteral("Сервер просит пароль: %1.").arg(address.shown());
                return std::unique_ptr<Store>();
            }
            return Store::open(dbFile, error, report);
        };
    }
};

// One machine whose data source entry names a server.
struct Machine {
    // Members are initialised in the order they are declared: root must come first because the
    // paths are built from it, and driverFolder and ini must precede the driver and registry made
    // from them. Destruction runs the other way, so the folder is removed after everything that
    // uses it.
    QTemporaryDir root;
    QString work = root.filePath(QStringLiteral("Бухгалтерия"));
    QString ini = root.filePath(QStringLiteral("config/tarvena/odbc.ini"));
    QString driverFolder = root.filePath(QStringLiteral("plugins/sqldrivers"));
    QString dbFile = root.filePath(QStringLiteral("server-side/db_plat.dbc"));
    FixedPrinters printers;
    FolderDriver driver{driverFolder};
    IniDataSourceRegistry registry{ini};
    ScriptedPort port;
    FixedClock clock{QDate(2026, 3, 15)};
    FakeServer server;

    // Sets up a machine on which a server start succeeds without any dialog: the PostgreSQL
    // driver's file is present, the SQLite one is not, and the fake server wants no password.
    // Tests then change only what they are about, before calling start().
    Machine() {
        QDir().mkpath(work);
        // QFile::copy does not create folders, so the target's folder has to exist first.
        QDir().mkpath(QFileInfo(dbFile).path());
        QFile::copy(QStringLiteral(TARVENA_SUPPLIED_DB), dbFile);
        // QFile::copy carries the source's permissions over, so a read-only supplied database
        // would otherwise give a copy that cannot be written.
        QFile(dbFile).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        writeFile(driverFolder + QStringLiteral("/libqsqlpsql.so"), "driver");
        writeFile(ini, kServerEntry);
        server.dbFile = dbFile;
    }

    // The whole sequence with the fake server in place of openServer.
    StartupResult start() {
        StartupEnvironment env{printers, driver, registry, port, clock, work};
        StartupChecks checks = checkStartup(env);
        Connection connection;
        const ServerOpener opener = server.opener();
        // When the checks fail no server may be tried, so the connection stays
        // default-constructed. finishStartup is still called, since it turns failed checks into a
        // failed result as well.
        if (checks.passed)
            connection = openServerConnection(checks.server, QThread::currentThread(), opener);
        // checks is moved from here, so checks.server has to be read before this call, as the line
        // above does.
        return finishStartup(env, std::move(checks), std::move(connection), opener);
    }
};

// Types the password into the dialog and presses the button.
ScriptedPort::DialogScript typePassword(const QString& password, bool ok = true,
                                        QStringList* seen = nullptr) {
    // Everything is captured by value, including the pointer in seen, so the list it points to
    // must live until the dialog has been answered. The script runs later, when the start opens
    // the dialog.
    return [=](QDialog& dialog) {
        // Appends four strings per dialog, in a fixed order that tests index by position: server,
        // database, login, and the wrong-password line or an empty string when that line is
        // hidden. isVisibleTo asks whether the label would show along with the dialog, so the
        // answer does not depend on the dialog itself being on screen.
        if (seen) {
            *seen << dialog.findChild<QLabel*>(QStringLiteral("lblServerValue"))->text()
                  << dialog.findChild<QLabel*>(QStringLiteral("lblDatabaseValue"))->text()
                  << dialog.findChild<QLabel*>(QStringLiteral("lblLoginValue"))->text()
                  << (dialog.findChild<QLabel*>(QStringLiteral("lblWrong"))->isVisibleTo(&dialog)
                          ? dialog.findChild<QLabel*>(QStringLiteral("lblWrong"))->text()
                          : QString());
        }
        auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("EdtPassword"));
        QCOMPARE(field->echoMode(), QLineEdit::Password);
        // The field must start out empty on a repeated question too, so a refused password is not
        // offered again.
        QVERIFY(field->text().isEmpty());
        field->setText(password);
        dialog.findChild<QPushButton*>(ok ? QStringLiteral("btnOk") : QStringLiteral("btnCancel"))->click();
    };
}

// The program's database on the test server (scripts/pg-server), made for
// one test with a login of its own that must give its password, both dropped
// when it goes. Empty `error` when it is ready.
struct TestServer {
    ServerAddress admin;
    ServerAddress login;
    QString error;
    std::unique_ptr<tarvena::test::ServerAdmin> server; // the superuser's connection

    // Makes the database first and the login second. An Error thrown on the way ends up in the
    // error member instead of leaving the constructor, so a test has to check that error is empty
    // before using the rest.
    TestServer() {
        admin = testServerAddress();
        const quint64 tag = QRandomGenerator::global()->generate64();
        // The tag is written as 16 hexadecimal digits padded with zeros, so a tag of 255 gives
        // tarvena_start_00000000000000ff. A random 64-bit tag keeps runs that share one server
        // from meeting in the same names.
        admin.database = QStringLiteral("tarvena_start_%1").arg(tag, 16, 16, QLatin1Char('0'));
        // Copied after the database name is set, so that both addresses point at the new database
        // and differ only in user and password.
        login = admin;
        login.user = QStringLiteral("buh_%1").arg(tag, 16, 16, QLatin1Char('0'));
        // The tag appears in decimal here, and the Cyrillic prefix makes the test cover a password
        // outside ASCII on its way from the dialog to the server.
        login.password = QStringLiteral("Пароль-%1").arg(tag);
        try {
            createServerDatabase(admin);
            server = std::make_unique<tarvena::test::ServerAdmin>();
            server->runFormatted(
                QStringLiteral("'CREATE ROLE %I LOGIN PASSWORD %L IN ROLE %I', ?::text, ?::text, ?::text"),
                {login.user, login.password, QString::fromLatin1(kBookkeeperRole)});
        } catch (const Error& e) {
            error = e.text();
        }
    }
    // A null server means that setup ended before the administrator's connection was made, and
    // there is nothing to run the drops with. If only the login failed, the database is still
    // dropped, and IF EXISTS lets the second statement pass over the absent role.
    ~TestServer() {
        if (!server)
            return;
        try {
            // The database goes first because PostgreSQL refuses to drop a role that still owns
            // objects or holds privileges in a database. FORCE ends sessions that are still
            // connected, which would otherwise block the drop.
            server->runFormatted(QStringLiteral("'DROP DATABASE IF EXISTS %I WITH (FORCE)', ?::text"),
                                 {admin.database});
            server->runFormatted(QStringLiteral("'DROP ROLE IF EXISTS %I', ?::text"), {login.user});
        } catch (const Error& e) {
            // Only a warning, because an exception leaving a destructor would terminate the whole
            // test program.
            qWarning("%s", qPrintable(e.text()));
        }
    }
    QByteArray entry(const ServerAddress& a) const { return entryOf(a); }
    // Static, so that a test can write an entry for an address without creating a database on the
    // server. The password is left out on purpose: a start from this entry has to ask for it.
    static QByteArray entryOf(const ServerAddress& a) {
        return "[DSNTarvena]\nDeleted=YES\nSourceDB=/nowhere/db_plat.dbc\nEngine=PostgreSQL\nHost=" +
               a.host.toUtf8() + "\nPort=" + QByteArray::number(a.port) +
               "\nDatabase=" + a.database.toUtf8() + "\nUser=" + a.user.toUtf8() + "\n";
    }
};

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data. Each test builds its own Machine or temporary folder, so neither files nor recorded
// messages pass from one to the next.
class TestServerStart : public QObject {
    Q_OBJECT

private slots:
    // The engine value of the entry: absent, empty or SQLite is the file; the
    // server by its name in any case; anything else is refused by name.
    void engineOfTheEntry_data() {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<int>("engine"); // -1: refused
        QTest::newRow("no entry at all") << QByteArray() << int(Store::Engine::SQLite);
        QTest::newRow("no Engine value")
            << QByteArray("[DSNTarvena]\nSourceDB=/a.dbc\n") << int(Store::Engine::SQLite);
        QTest::newRow("Engine empty") << QByteArray("[DSNTarvena]\nEngine=\n") << int(Store::Engine::SQLite);
        QTest::newRow("SQLite") << QByteArray("[DSNTarvena]\nEngine=SQLite\n") << int(Store::Engine::SQLite);
        // Covers three things at once: section and key names in another case, blanks around the
        // equals sign, and a trailing blank after the value.
        QTest::newRow("sqlite in lower case")
            << QByteArray("[dsntarvena]\nengine = sqlite \n") << int(Store::Engine::SQLite);
        QTest::newRow("PostgreSQL") << QByteArray("[DSNTarvena]\nEngine=PostgreSQL\n")
                                    << int(Store::Engine::PostgreSQL);
        QTest::newRow("POSTGRESQL") << QByteArray("[DSNTarvena]\nEngine=POSTGRESQL\n")
                                    << int(Store::Engine::PostgreSQL);
        QTest::newRow("unknown engine") << QByteArray("[DSNTarvena]\nEngine=MySQL\n") << -1;
        // Guards against matching by prefix: Postgres is the beginning of PostgreSQL and must
        // still be refused.
        QTest::newRow("a near miss") << QByteArray("[DSNTarvena]\nEngine=Postgres\n") << -1;
    }
    void engineOfTheEntry() {
        QFETCH(QByteArray, entry);
        QFETCH(int, engine);
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("odbc.ini"));
        // For the row without an entry the file is not created at all, so the registry is read
        // from a path that does not exist.
        if (!entry.isEmpty())
            writeFile(ini, entry);
        IniDataSourceRegistry registry(ini);
        try {
            const Store::Engine read = entryEngine(registry);
            // Catches the opposite failure: a row marked -1 must throw, so arriving here with it
            // means that an unknown engine was accepted.
            QVERIFY2(engine >= 0, "an unknown engine was taken");
            QCOMPARE(int(read), engine);
        } catch (const EntryError& e) {
            QVERIFY2(engine < 0, qPrintable(e.text()));
            // Takes what follows the first equals sign, so "Engine=MySQL" gives MySQL and the
            // message must contain «MySQL». This works because Engine is the first key in the
            // refused rows; a new row with another key before it would yield the wrong value.
            const QString value = QString::fromUtf8(entry.mid(entry.indexOf('=') + 1).trimmed());
            QVERIFY2(e.text().contains(QStringLiteral("«%1»").arg(value)), qPrintable(e.text()));
            QVERIFY2(e.text().contains(ini) && e.text().contains(QStringLiteral("Engine")),
                     qPrintable(e.text()));
        }
    }

    void serverValuesOfTheEntry_data() {
        QTest::addColumn<QByteArray>("port");
        QTest::addColumn<int>("expected"); // 0: refused
        // A missing and an empty port both mean 5432, PostgreSQL's usual port. The refused rows
        // sit on either side of the valid range: 0 and -5432 below it, and 65536 just above the
        // largest port, 65535.
        QTest::newRow("port left out") << QByteArray() << 5432;
        QTest::newRow("port empty") << QByteArray("Port=\n") << 5432;
        QTest::newRow("port given") << QByteArray("Port=6543\n") << 6543;
        QTest::newRow("port with blanks") << QByteArray("Port= 5433 \n") << 5433;
        QTest::newRow("port not a number") << QByteArray("Port=пять\n") << 0;
        QTest::newRow("port zero") << QByteArray("Port=0\n") << 0;
        QTest::newRow("port too large") << QByteArray("Port=65536\n") << 0;
        QTest::newRow("port negative") << QByteArray("Port=-5432\n") << 0;
        QTest::newRow("port with a fraction") << QByteArray("Port=5432.5\n") << 0;
    }
    void serverValuesOfTheEntry() {
        QFETCH(QByteArray, port);
        QFETCH(int, expected);
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("odbc.ini"));
        // The port line is appended last, so an empty row simply leaves the entry without a Port
        // key.
        writeFile(ini, "[DSNTarvena]\nEngine=PostgreSQL\nHost=buh-server\nDatabase=firm\nUser=ivanova\n"
                       "SslMode=verify-full\n" +
                           port);
        IniDataSourceRegistry registry(ini);
        try {
            const ServerAddress address = entryServer(registry);
            QVERIFY2(expected > 0, "a wrong port was taken");
            QCOMPARE(address.port, expected);
            QCOMPARE(address.host, QStringLiteral("buh-server"));
            QCOMPARE(address.database, QStringLiteral("firm"));
            QCOMPARE(address.user, QStringLiteral("ivanova"));
            QCOMPARE(address.sslMode, QStringLiteral("verify-full"));
            // The entry has no password, so the address must come back with an empty one; that is
            // what makes the first attempt on a server go without a password.
            QVERIFY(address.password.isEmpty());
        } catch (const EntryError& e) {
            QVERIFY2(expected == 0, qPrintable(e.text()));
            QVERIFY2(e.text().contains(QStringLiteral("Port")) && e.text().contains(ini),
                     qPrintable(e.text()));
        }
    }

    // A server entry without host or database: the start stops with the
    // values named, where the entry is, and nothing is written beside it.
    void serverEntryWithoutHostOrDatabase_data() {
        QTest::addColumn<QByteArray>("removed");
        QTest::addColumn<QStringList>("named");
        QTest::newRow("no host") << QByteArray("Host=buh-server\n") << QStringList{QStringLiteral("Host")};
        QTest::newRow("no database") << QByteArray("Database=firm\n")
                                     << QStringList{QStringLiteral("Database")};
        QTest::newRow("neither") << QByteArray("Host=buh-server\nPort=5433\nDatabase=firm\n")
                                 << QStringList{QStringLiteral("Host"), QStringLiteral("Database")};
    }
    void serverEntryWithoutHostOrDatabase() {
        QFETCH(QByteArray, removed);
        QFETCH(QStringList, named);
        Machine m;
        QByteArray entry = kServerEntry;
        entry.replace(removed, QByteArray());
        writeFile(m.ini, entry);
        StartupResult r = m.start();
        QVERIFY(r.StartFailed);
        QVERIFY(!r.store);
        // The opener records every call, so an empty list shows that the start stopped before any
        // connection was attempted.
        QVERIFY(m.server.passwordsSeen.isEmpty());
        QCOMPARE(m.port.messages.size(), 1);
        const QString text = m.port.messages[0].text;
        QCOMPARE(m.port.messages[0].icon, MsgIcon::Critical);
        // The value's name must be followed by a blank and an opening bracket, which ties the
        // match to the list of missing values rather than to a chance mention of Host or Database
        // elsewhere in the text.
        for (const QString& value : named)
            QVERIFY2(text.contains(value + QStringLiteral(" (")), qPrintable(text));
        QVERIFY2(text.contains(m.ini) && text.contains(QStringLiteral("DSNTarvena")), qPrintable(text));
        QCOMPARE(fileBytes(m.ini), entry);
    }

    // An engine the program does not know: the start stops at the entry,
    // neither the file nor a server is tried, the entry stays as it was.
    void unknownEngineStopsTheStart() {
        Machine m;
        QByteArray entry = kServerEntry;
        entry.replace("Engine=PostgreSQL", "Engine=Oracle");
        writeFile(m.ini, entry);
        StartupResult r = m.start();
        QVERIFY(r.StartFailed);
        QVERIFY(m.server.addresses.isEmpty());
        QCOMPARE(m.port.messages.size(), 1);
        QCOMPARE(m.port.messages[0].icon, MsgIcon::Critical);
        QVERIFY2(m.port.messages[0].text.contains(QStringLiteral("«Oracle»")) &&
                     m.port.messages[0].text.contains(m.ini),
                 qPrintable(m.port.messages[0].text));
        QCOMPARE(fileBytes(m.ini), entry);
    }

    // A server entry needs Qt's PostgreSQL driver, not the SQLite driver's file.
    void serverEntryChecksItsOwnDriver_data() {
        QTest::addColumn<bool>("sqliteDriver");
        QTest::addColumn<bool>("serverDriver");
        QTest::addColumn<bool>("started");
        QTest::newRow("only the server's driver") << false << true << true;
        QTest::newRow("only the SQLite driver") << true << false << false;
        QTest::newRow("both") << true << true << true;
    }
    void serverEntryChecksItsOwnDriver() {
        QFETCH(bool, sqliteDriver);
        QFETCH(bool, serverDriver);
        QFETCH(bool, started);
        Machine m;
        if (sqliteDriver)
            writeFile(m.driverFolder + QStringLiteral("/libqsqlite.so"), "driver");
        // Machine always puts the server driver's file in place, so the row without it has to
        // remove the file; the SQLite file is the reverse and has to be added.
        if (!serverDriver)
            QVERIFY(QFile::remove(m.driverFolder + QStringLiteral("/libqsqlpsql.so")));
        StartupResult r = m.start();
        QCOMPARE(!r.StartFailed, started);
        if (started) {
            QVERIFY2(m.port.messages.isEmpty(), qPrintable(m.port.messageTexts().join(QLatin1Char('\n'))));
            // One attempt is enough here, because the fake server wants no password and takes the
            // first, empty one.
            QCOMPARE(m.server.addresses.size(), 1);
            const ServerAddress a = m.server.addresses[0];
            QCOMPARE(a.host, QStringLiteral("buh-server"));
            QCOMPARE(a.port, 5433);
            QCOMPARE(a.database, QStringLiteral("firm"));
            QCOMPARE(a.user, QStringLiteral("ivanova"));
            QCOMPARE(a.sslMode, QStringLiteral("require"));
            // No single-copy lock: the server serves many.
            QVERIFY(!r.lock);
            QVERIFY(!QFile::exists(m.dbFile + QStringLiteral(".lock")));
        } else {
            QCOMPARE(m.port.messages.size(), 1);
            const QString text = m.port.messages[0].text;
            QVERIFY2(text.contains(QStringLiteral("libqsqlpsql.so")) &&
                         text.contains(QStringLiteral("libqt6sql6-psql")),
                     qPrintable(text));
            QVERIFY(m.server.addresses.isEmpty());
        }
        // The entry is repaired as ever, its server values left as they were.
        QCOMPARE(fileBytes(m.ini), kServerEntry);
    }

    // The server wants a password: the dialog asks for it, says when the one
    // typed was not taken, and asks again; the one taken opens the database.
    void passwordAskedUntilTheServerTakesIt() {
        Machine m;
        m.server.password = QStringLiteral("Верный-пароль-1");
        QStringList first;
        QStringList second;
        m.port.onDialog(typePassword(QStringLiteral("неверный"), true, &first));
        m.port.onDialog(typePassword(m.server.password, true, &second));
        StartupResult r = m.start();
        QVERIFY2(!r.StartFailed, qPrintable(m.port.messageTexts().join(QLatin1Char('\n'))));
        QVERIFY(r.store);
        QVERIFY(m.port.messages.isEmpty());
        QCOMPARE(m.port.dialogs,
                 (QStringList{QStringLiteral("TfrmPassword"), QStringLiteral("TfrmPassword")}));
        // Three attempts for two dialogs: the first goes out with an empty password before
        // anything is asked, and only its refusal brings up the dialog.
        QCOMPARE(m.server.passwordsSeen,
                 (QStringList{QString(), QStringLiteral("неверный"), m.server.password}));
        // The server and the login are shown; the second time, that the password was not taken.
        QCOMPARE(first.size(), 4);
        QCOMPARE(first[0], QStringLiteral("buh-server:5433"));
        QCOMPARE(first[1], QStringLiteral("firm"));
        QCOMPARE(first[2], QStringLiteral("ivanova"));
        QVERIFY(first[3].isEmpty());
        // The second dialog counts itself as attempt 2 of 3, so this text depends on
        // kPasswordAttempts being 3 and must change along with it.
        QVERIFY2(second[3].contains(QStringLiteral("не принял пароль")) &&
                     second[3].contains(QStringLiteral("2 из 3")),
                 qPrintable(second[3]));
    }

    void passwordCancelledEndsTheStartQuietly() {
        Machine m;
        m.server.password = QStringLiteral("секрет");
        m.port.onDialog(typePassword(QStringLiteral("что-то"), false));
        StartupResult r = m.start();
        QVERIFY(r.StartFailed);
        QVERIFY(!r.store);
        QVERIFY(m.port.messages.isEmpty());
        // Only the first, silent attempt reached the server; the text typed before Cancel was
        // dropped.
        QCOMPARE(m.server.passwordsSeen, QStringList{QString()});
    }

    void threeWrongPasswordsEndTheStart() {
        Machine m;
        m.server.password = QStringLiteral("секрет");
        for (int i = 0; i < kPasswordAttempts; ++i)
            m.port.onDialog(typePassword(QStringLiteral("не тот %1").arg(i)));
        StartupResult r = m.start();
        QVERIFY(r.StartFailed);
        QVERIFY(!r.store);
        QVERIFY(m.port.allAnswersUsed());
        // The attempts are the silent one plus one per dialog, which makes 4 with the limit of 3.
        // allAnswersUsed above shows that each queued dialog really was opened.
        QCOMPARE(m.server.passwordsSeen.size(), 1 + kPasswordAttempts);
        QCOMPARE(m.port.messages.size(), 1);
        const QString text = m.port.messages[0].text;
        QVERIFY2(text.contains(QStringLiteral("buh-server")) && text.contains(QStringLiteral("«firm»")) &&
                     text.contains(QStringLiteral("«ivanova»")),
                 qPrintable(text));
        // The typed passwords all begin with these words, so this shows that none of them is
        // repeated in the closing message.
        QVERIFY2(!text.contains(QStringLiteral("не тот")), qPrintable(text));
    }

    // Neither the entry nor the log ever holds the password typed.
    void passwordNeverWrittenToTheEntryOrTheLog() {
        Machine m;
        const QString logPath = m.work + QStringLiteral("/tarvena.log");
        LogFile log(logPath);
        log.install();
        // The tests' environment turns the information lines off; here they are the point.
        const_cast<QLoggingCategory&>(lcStart()).setEnabled(QtInfoMsg, true);
        const QString secret = QStringLiteral("Пароль-Ивановой-42");
        m.server.password = secret;
        m.port.onDialog(typePassword(QStringLiteral("Ошибочный-пароль-7")));
        m.port.onDialog(typePassword(secret));
        {
            // The inner block destroys the result, and the store with it, before the log is
            // uninstalled, so anything logged while the database closes is searched as well.
            StartupResult r = m.start();
            QVERIFY(!r.StartFailed);
            // Logs the store's own description of its place, so that this text too is searched for
            // the password.
            qCInfo(lcStart).noquote() << "работа с" << r.store->place();
        }
        log.uninstall();
        const_cast<QLoggingCategory&>(lcStart()).setEnabled(QtInfoMsg, false);
        const QByteArray logged = fileBytes(logPath);
        // Shows first that the log did record the refused attempt. Without it, the checks for
        // absent passwords would also pass on an empty log.
        QVERIFY2(logged.contains("не принял пароль"), logged.constData());
        for (const QString& typed : {secret, QStringLiteral("Ошибочный-пароль-7")}) {
            QVERIFY2(!logged.contains(typed.toUtf8()), logged.constData());
            QVERIFY(!fileBytes(m.ini).contains(typed.toUtf8()));
        }
        QCOMPARE(fileBytes(m.ini), kServerEntry);
    }

    // A server that cannot be reached: the message names the server and the
    // database, and says what to check; the program ends.
    void unreachableServerIsToldByHostAndDatabase() {
        Machine m;
        QTemporaryDir nowhere; // a socket folder where no server listens
        QByteArray entry = kServerEntry;
        // PostgreSQL's client library takes a host that begins with a slash as the folder of a
        // Unix socket. An empty folder therefore fails at once and on any machine, with no name
        // lookup or network timeout.
        entry.replace("Host=buh-server", "Host=" + nowhere.path().toUtf8());
        entry.replace("SslMode=require\n", "");
        writeFile(m.ini, entry);
        StartupEnvironment env{m.printers, m.driver, m.registry, m.port, m.clock, m.work};
        StartupChecks checks = checkStartup(env);
        QVERIFY(checks.passed);
        // No opener is passed here or to finishStartup, so the program's default one runs instead
        // of the fake.
        Connection connection = openServerConnection(checks.server, QThread::currentThread());
        StartupResult r = finishStartup(env, std::move(checks), std::move(connection));
        QVERIFY(r.StartFailed);
        QVERIFY(!r.store);
        QCOMPARE(m.port.messages.size(), 1);
        const QString text = m.port.messages[0].text;
        QCOMPARE(m.port.messages[0].icon, MsgIcon::Critical);
        QVERIFY2(text.contains(nowhere.path()) && text.contains(QStringLiteral("«firm»")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Что делать")) && text.contains(m.ini), qPrintable(text));
    }

    // An upgrade on the server: said once, with no copy named (the server's
    // backups are its administrator's).
    void upgradeOnTheServerIsSaidWithoutACopy() {
        Machine m;
        const ServerOpener upgraded = [&m](const ServerAddress&, QString* error, Store::OpenReport* report) {
            // The report is filled by hand and the file is then opened without it, so the only
            // upgrade the start can learn of is this one, from version 3 to 4 with an empty path
            // for the copy.
            report->upgraded = SchemaUpgrade{3, 4, QString()};
            return Store::open(m.dbFile, error);
        };
        StartupEnvironment env{m.printers, m.driver, m.registry, m.port, m.clock, m.work};
        StartupChecks checks = checkStartup(env);
        QVERIFY(checks.passed);
        Connection connection = openServerConnection(checks.server, QThread::currentThread(), upgraded);
        StartupResult r = finishStartup(env, std::move(checks), std::move(connection), upgraded);
        QVERIFY(!r.StartFailed);
        // The upgrade is told through the result's notice and not through a message box, so the
        // port must have recorded nothing.
        QVERIFY(m.port.messages.isEmpty());
        QVERIFY2(r.notice.startsWith(QStringLiteral("Общая база данных")) &&
                     r.notice.contains(QStringLiteral("с версии 3 до версии 4")) &&
                     r.notice.contains(QStringLiteral("администратор")) &&
                     !r.notice.contains(QStringLiteral("файле")),
                 qPrintable(r.notice));
    }

    // A login that may only read: told at the start, by the server's database.
    void readOnlyLoginIsToldAtStart() {
        Machine m;
        const ServerOpener readOnly = [&m](const ServerAddress&, QString* error, Store::OpenReport*) {
            // Opening the local copy read-only stands for a login without write rights. The start
            // must still succeed and only inform the user, in contrast to the critical messages of
            // the failed starts.
            return Store::open(m.dbFile, error, Store::Access::ReadOnly);
        };
        StartupEnvironment env{m.printers, m.driver, m.registry, m.port, m.clock, m.work};
        StartupChecks checks = checkStartup(env);
        QVERIFY(checks.passed);
        Connection connection = openServerConnection(checks.server, QThread::currentThread(), readOnly);
        StartupResult r = finishStartup(env, std::move(checks), std::move(connection), readOnly);
        QVERIFY(!r.StartFailed);
        QCOMPARE(m.port.messages.size(), 1);
        QCOMPARE(m.port.messages[0].icon, MsgIcon::Information);
        QVERIFY2(m.port.messages[0].text.contains(QStringLiteral("только для чтения")) &&
                     m.port.messages[0].text.contains(QStringLiteral("tarvena_bookkeeper")),
                 qPrintable(m.port.messages[0].text));
    }

    // The program's own start on a real server, as the bookkeeper meets it:
    // the password asked (a wrong one first), the database opened, and the
    // main window's title and status bar naming the server's database.
    void programStartsOnTheServerAfterThePassword() {
        TARVENA_NEEDS_TEST_SERVER();
        // Declared before the session and window so that it is destroyed after them: the program's
        // connection is closed before its database and login are dropped.
        TestServer server;
        QVERIFY2(server.error.isEmpty(), qPrintable(server.error));
        Machine m;
        writeFile(m.ini, server.entry(server.login));
        QStringList seen;
        m.port.onDialog(typePassword(QStringLiteral("не тот"), true));
        m.port.onDialog(typePassword(server.login.password, true, &seen));
        ProgramStart start;
        start.applicationMade();
        StartupEnvironment env{m.printers, m.driver, m.registry, m.port, m.clock, m.work};
        Session session(m.port, m.clock);
        const std::unique_ptr<TfrmMain> window = start.startSession(env, session);
        QVERIFY2(!session.StartFailed, qPrintable(m.port.messageTexts().join(QLatin1Char('\n'))));
        QVERIFY(session.connected());
        QCOMPARE(session.store->engine(), Store::Engine::PostgreSQL);
        QVERIFY(m.port.messages.isEmpty());
        QCOMPARE(m.port.dialogs.size(), 2);
        // value(3) returns an empty string when the list is shorter, so a dialog that was never
        // answered fails this check instead of reading past the end. Only the second dialog fills
        // the list, so this is the line shown after the wrong password.
        QVERIFY2(seen.value(3).contains(QStringLiteral("не принял пароль")),
                 qPrintable(seen.join(QLatin1Char('|'))));
        QVERIFY2(window->windowTitle().contains(QStringLiteral("«%1»").arg(server.admin.database)),
                 qPrintable(window->windowTitle()));
        auto* where = window->findChild<QLabel*>(QStringLiteral("lblServerDatabase"));
        QVERIFY(where);
        QVERIFY2(where->text().contains(server.admin.host), qPrintable(where->text()));
        QVERIFY(!fileBytes(m.ini).contains(server.login.password.toUtf8()));

        // The menu's backup copy: the server's database is its administrator's to back up.
        backupDatabaseCopy(*session.store, m.port, m.clock.today());
        // No save dialog may be requested, as there is no file to copy. The message list was empty
        // before this call, so the single message now in it comes from the backup command.
        QVERIFY(m.port.saveRequests.isEmpty());
        QCOMPARE(m.port.messages.size(), 1);
        QVERIFY2(m.port.messages[0].text.contains(QStringLiteral("pg_dump")) &&
                     m.port.messages[0].text.contains(server.admin.database),
                 qPrintable(m.port.messages[0].text));
    }

    // A database that is not there: the message names it and its server, the program does not start.
    void missingDatabaseOnARealServerIsNamed() {
        TARVENA_NEEDS_TEST_SERVER();
        Machine m;
        const ServerAddress a = testServerAddress(QStringLiteral("no_such_database_here"));
        // Uses the static function because no TestServer is made: the database must not exist, and
        // nothing has to be dropped afterwards.
        writeFile(m.ini, TestServer::entryOf(a));
        StartupEnvironment env{m.printers, m.driver, m.registry, m.port, m.clock, m.work};
        // Goes through runStartup, which covers all the stages in one call with the program's own
        // opener.
        const StartupResult r = runStartup(env);
        QVERIFY(r.StartFailed);
        QCOMPARE(m.port.messages.size(), 1);
        const QString text = m.port.messages[0].text;
        QVERIFY2(text.contains(QStringLiteral("«no_such_database_here»")) && text.contains(a.host),
                 qPrintable(text));
    }
};

// The test class is declared in a source file, so the moc output for its Q_OBJECT has to be
// included here, after the class.
QTEST_MAIN(TestServerStart)
#include "test_server_start.moc"

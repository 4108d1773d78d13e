#include "app/main_window.h"
#include "app/program_start.h"
#include "app/session.h"
#include "app/startup.h"

#include "data/schema_upgrades.h"
#include "data/store.h"
#include "platform/data_source_registry.h"
#include "tests/fixtures/fixed_clock.h"
#include "tests/fixtures/scripted_port.h"

#include "tests/fixtures/file_contents.h"
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

#include <unistd.h>

using namespace tarvena;
using tarvena::test::fileBytes;
using tarvena::test::FixedClock;
using tarvena::test::FixedPrinters;
using tarvena::test::FolderDriver;
using tarvena::test::ScriptedPort;
using tarvena::test::writeFile;

namespace {

// The refusal, with the one step that gives the computer a printer.
const QString kPrinterMessage =
    QStringLiteral("ВХОД В СИСТЕМУ НЕВОЗМОЖЕН ! \nНЕ УСТАНОВЛЕН ПРИНТЕР\n\n"
                   "Установите принтер. Подойдет и PDF-принтер: он сохраняет напечатанные поручения файлами "
                   "PDF в папку PDF вашей домашней папки. Для него выполните в терминале команду\n\n"
                   "sudo apt install --reinstall printer-driver-cups-pdf\n\n"
                   "(где нет sudo: su -c \"apt install --reinstall printer-driver-cups-pdf\") "
                   "и запустите программу снова.");
const QString kRegistryMessage = QStringLiteral("Ошибка работы с реестром.");

// One machine: a working folder with a fresh copy of the supplied database,
// a driver folder holding the driver file, a registry file not yet written.
struct Machine {
    // Members are initialised in the order written, and the paths below are built from root and
    // from each other, so root has to stay first. It is also destroyed last, when the objects
    // using files in it are gone.
    QTemporaryDir root;
    QString work = root.filePath(QStringLiteral("Бухгалтерия"));
    QString db = work + QStringLiteral("/DB/db_plat.dbc");
    QString ini = root.filePath(QStringLiteral("config/tarvena/odbc.ini"));
    QString driverFolder = root.filePath(QStringLiteral("Qt/Plugins/SqlDrivers"));
    // As made by default the printers satisfy the start; a test that wants none assigns an empty
    // list.
    FixedPrinters printers;
    FolderDriver driver{driverFolder};
    IniDataSourceRegistry registry{ini};
    ScriptedPort port;
    FixedClock clock{QDate(2026, 3, 15)};

    // Brings the disk to the state before a first start. The folder must be made before the copy,
    // since QFile::copy does not create one, and the registry file is left out on purpose so that
    // the start has to write it.
    Machine() {
        QDir().mkpath(work + QStringLiteral("/DB"));
        QFile::copy(QStringLiteral(TARVENA_SUPPLIED_DB), db);
        // QFile::copy carries over the permissions of the source. If the supplied database is
        // read-only, the copy would be too, and the start would then warn that nothing can be
        // saved.
        QFile(db).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        writeFile(driverFolder + QStringLiteral("/libqsqlite.so"), "driver");
    }

    // Each call is one launch of the program on this machine. The registry file, the database and
    // the list of messages carry over from call to call, so tests clear the messages between
    // launches.
    StartupResult start(const QString& currentFolder = QString()) {
        StartupEnvironment env{printers, driver, registry,
                               port,     clock,  currentFolder.isEmpty() ? work : currentFolder};
        return runStartup(env);
    }

    // As the program starts: `meanwhile` records the messages shown by the
    // time it runs and the thread it runs on.
    StartupResult startAlongside(int* calls, qsizetype* messagesBefore) {
        StartupEnvironment env{printers, driver, registry, port, clock, work};
        // The lambda copies the two pointers, so the counts land in the caller's variables. The
        // message count is taken at the moment the work runs, which shows which messages came
        // before it and which after.
        return runStartupAlongside(env, [=, this] {
            ++*calls;
            *messagesBefore = port.messages.size();
        });
    }
};

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

private slots:
    // Machine ignores the outcome of its copy, so an absent supplied database is reported once
    // here instead of as a puzzling failure in every test.
    void initTestCase() { QVERIFY2(QFile::exists(QStringLiteral(TARVENA_SUPPLIED_DB)), TARVENA_SUPPLIED_DB); }
    // A locale with "," as decimal separator shows whether the formats were set.
    void init() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    // Runs after each test and each data row, so a locale set by one start cannot reach the next
    // one.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    // The printer is checked first. The absent registry file and the decimal comma still in force
    // show that the start stopped before it wrote the entry or set the formats.
    void noPrinterShowsOnlyThePrinterMessage() {
        Machine m;
        m.printers = FixedPrinters(QStringList());
        StartupResult r = m.start();
        QVERIFY(r.StartFailed);
        QVERIFY(!r.store);
        QCOMPARE(m.port.messageTexts(), QStringList{kPrinterMessage});
        QCOMPARE(m.port.messages[0].icon, MsgIcon::Question);
        QCOMPARE(m.port.messages[0].buttons, MsgButtons(MsgButton::Yes));
        QVERIFY(!QFileInfo::exists(m.ini));
        QCOMPARE(QLocale().decimalPoint(), QStringLiteral(","));
    }

    // The driver file is checked after the printer and before the registry, which is why no entry
    // has been written when the start stops here.
    void missingDriverNamesTheFolderInUpperCase() {
        Machine m;
        QVERIFY(QFile::remove(m.driverFolder + QStringLiteral("/libqsqlite.so")));
        StartupResult r = m.start();
        QVERIFY(r.StartFailed);
        QCOMPARE(m.port.messageTexts(), QStringList{QStringLiteral("НЕ НАЙДЕНА БИБЛИОТЕКА: libqsqlite.so \n"
                                                                   "В СИСТЕМНОМ КАТАЛОГЕ   : ") +
                                                    m.driverFolder.toUpper()});
        // Spells out the upper-case ending as fixed text, so this check does not depend on the
        // toUpper() used to build the expected message above.
        QVERIFY(m.port.messages[0].text.endsWith(QStringLiteral("/QT/PLUGINS/SQLDRIVERS")));
        QCOMPARE(m.port.messages[0].icon, MsgIcon::Question);
        QCOMPARE(m.port.messages[0].buttons, MsgButtons(MsgButton::Yes));
        QVERIFY(!QFileInfo::exists(m.ini));
        // The working date is filled in from the clock even though the start failed.
        QCOMPARE(r.WorkDate, m.clock.today());
    }

    void firstStartWritesTheEntryAndConnects() {
        Machine m;
        StartupResult r = m.start();
        QVERIFY(m.port.messages.isEmpty());
        QVERIFY(!r.StartFailed);
        QVERIFY(r.store);
        // The result carries the lock together with the store, and it has to stay held as long as
        // the program runs; otherwise a second copy could open the same database.
        QVERIFY(r.lock && r.lock->isLocked());
        QCOMPARE(r.WorkDate, QDate(2026, 3, 15));
        // The test began under a German locale with a comma, so the point can only come from the
        // start having set its own formats.
        QCOMPARE(QLocale().decimalPoint(), QStringLiteral("."));
        // Exactly the ten values, in their order; Description present and empty;
        // SourceDB from the current folder, not the program's.
        const QByteArray expected = "[DSNTarvena]\n"
                                    "BackgroundFetch=Yes\n"
                                    "Collate=RUSSIAN\n"
                                    "Deleted=YES\n"
                                    "Description=\n"
                                    "Driver=" +
                                    m.driverFolder.toUtf8() +
                                    "/libqsqlite.so\n"
                                    "Exclusive=No\n"
                                    "Null=Yes\n"
                                    "SetNoCountOn=No\n"
                                    "SourceDB=" +
                                    m.work.toUtf8() +
                                    "/DB/db_plat.dbc\n"
                                    "SourceType=DBC\n";
        // The comparison is byte by byte, so the order of the values, the line ends and the
        // unescaped UTF-8 paths are all part of what is expected.
        QCOMPARE(fileBytes(m.ini, "<missing>"), expected);
    }

    // Only YES in capitals counts as right, with blanks around it allowed. Any other spelling, or
    // no line at all, is put right.
    void existingEntryGetsDeletedRepaired_data() {
        QTest::addColumn<QByteArray>("stored"); // the Deleted line as the file holds it
        QTest::addColumn<bool>("rewritten");
        QTest::newRow("Yes is rewritten (case counts)") << QByteArray("Deleted=Yes\n") << true;
        QTest::newRow("no is rewritten") << QByteArray("Deleted=no\n") << true;
        QTest::newRow("missing value is written") << QByteArray() << true;
        QTest::newRow("YES is left alone") << QByteArray("Deleted=YES\n") << false;
        QTest::newRow("YES with blanks around is left alone") << QByteArray("Deleted=\" YES \"\n") << false;
    }
    void existingEntryGetsDeletedRepaired() {
        QFETCH(QByteArray, stored);
        QFETCH(bool, rewritten);
        Machine m;
        // The section name is in lower case on purpose: the entry must still be found as
        // DSNTarvena, and not be taken for absent and written anew.
        const QByteArray before =
            "[dsntarvena]\n" + stored + "Driver=/old/driver.so\nSourceDB=" + m.db.toUtf8() + "\n";
        writeFile(m.ini, before);
        StartupResult r = m.start();
        QVERIFY(m.port.messages.isEmpty());
        QVERIFY(!r.StartFailed);
        if (rewritten) {
            // A new registry object reads the file itself, so the check does not rest on anything
            // the start's own object may have kept in memory.
            IniDataSourceRegistry reg(m.ini);
            QCOMPARE(reg.readString(QStringLiteral("DSNTarvena"), QStringLiteral("Deleted")),
                     QStringLiteral("YES"));
            QCOMPARE(reg.readString(QStringLiteral("DSNTarvena"), QStringLiteral("Driver")),
                     QStringLiteral("/old/driver.so"));
            QCOMPARE(reg.readString(QStringLiteral("DSNTarvena"), QStringLiteral("SourceDB")), m.db);
            // Three keys are Deleted, Driver and SourceDB. The repair touches one value and does
            // not fill the entry up to the ten of a first start; where Deleted was absent, the two
            // present keys become three.
            QCOMPARE(QSettings(m.ini, QSettings::IniFormat).allKeys().size(), 3);
        } else {
            // When nothing needs repair the file must not even be written again, so its bytes are
            // compared and not just its values.
            QCOMPARE(fileBytes(m.ini, "<missing>"), before);
        }
    }

    void registryThatCannotBeWrittenStopsTheStart() {
        Machine m;
        // A folder is made where the registry file should be, so the file can be neither created
        // nor opened for writing. This works for every user, while taking away permissions would
        // not stop root.
        QVERIFY(QDir().mkpath(m.ini));
        StartupResult r = m.start();
        QVERIFY(r.StartFailed);
        QVERIFY(!r.store);
        QCOMPARE(m.port.messageTexts(), QStringList{kRegistryMessage});
        QCOMPARE(m.port.messages[0].icon, MsgIcon::Critical);
        QCOMPARE(m.port.messages[0].buttons, MsgButtons(MsgButton::Abort));
    }

    void startFromAnotherFolderKeepsTheOldDatabase() {
        Machine m;
        // The result is a temporary that ends with this statement, so the store is closed and the
        // lock given up before the folder is moved.
        QVERIFY(!m.start().StartFailed);
        const QByteArray entry = fileBytes(m.ini, "<missing>");
        // The working folder is moved; the program is started from its new place.
        const QString moved = m.root.filePath(QStringLiteral("moved"));
        QVERIFY(QDir().rename(m.work, moved));
        // The current folder supplies SourceDB only when the entry is first written. The entry
        // exists by now and still names the old place, so the start fails even though a good
        // database lies in the new one.
        StartupResult r = m.start(moved);
        QVERIFY(r.StartFailed);
        QVERIFY(!r.store);
        // The bookkeeper is told which file is missing and where its path is kept.
        QCOMPARE(m.port.messages.size(), 1);
        const QString text = m.port.messages[0].text;
        QCOMPARE(m.port.messages[0].icon, MsgIcon::Critical);
        QVERIFY2(text.contains(m.db) && text.contains(QStringLiteral("файла нет")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("SourceDB")) && text.contains(m.ini), qPrintable(text));
        // The failed start must not redirect the entry on its own; it stays byte for byte as the
        // first start wrote it.
        QCOMPARE(fileBytes(m.ini, "<missing>"), entry);
    }

    // An entry without a path names the entry and its file, not an empty path.
    void missingSourceDbNamesTheEntry_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("no SourceDB line") << QByteArray();
        QTest::newRow("SourceDB empty") << QByteArray("SourceDB=\n");
        QTest::newRow("SourceDB blank") << QByteArray("SourceDB=   \n");
    }
    void missingSourceDbNamesTheEntry() {
        QFETCH(QByteArray, line);
        Machine m;
        // Deleted already has the right value, so no repair takes place and SourceDB is the one
        // thing wrong with the entry.
        writeFile(m.ini, "[DSNTarvena]\nDeleted=YES\n" + line);
        StartupResult r = m.start();
        QVERIFY(r.StartFailed);
        QVERIFY(!r.store);
        QCOMPARE(m.port.messages.size(), 1);
        const QString text = m.port.messages[0].text;
        QCOMPARE(m.port.messages[0].icon, MsgIcon::Critical);
        QVERIFY2(text.contains(QStringLiteral("DSNTarvena")) && text.contains(QStringLiteral("SourceDB")) &&
                     text.contains(m.ini),
                 qPrintable(text));
        // An empty path must not fall through to the test for the file, which would report a file
        // that is not there without naming one.
        QVERIFY2(!text.contains(QStringLiteral("файла нет")), qPrintable(text));
    }

    // A database that opens but cannot be written: the start goes on, and the
    // bookkeeper is told at once that nothing will be saved, and why.
    void readOnlyDatabaseIsToldAtStart() {
        Machine m;
        // Goes through the steps of a start one by one, because the store has to be opened
        // read-only between the checks and the finish. The order is that of a real start: checks,
        // lock, open, finish.
        StartupEnvironment env{m.printers, m.driver, m.registry, m.port, m.clock, m.work};
        StartupChecks checks = checkStartup(env);
        QVERIFY(checks.passed);
        Connection connection;
        connection.lock = std::make_unique<SingleCopyLock>(checks.dbPath);
        QCOMPARE(connection.lock->tryLock(), SingleCopyLock::Outcome::Taken);
        QString error;
        connection.store = Store::open(checks.dbPath, &error, Store::Access::ReadOnly);
        QVERIFY2(connection.store, qPrintable(error));
        // The checks and the connection are moved in, so from here on the store and its lock
        // belong to the result.
        StartupResult r = finishStartup(env, std::move(checks), std::move(connection));
        QVERIFY(!r.StartFailed);
        QVERIFY(r.store);
        QCOMPARE(m.port.messages.size(), 1);
        const QString text = m.port.messages[0].text;
        QCOMPARE(m.port.messages[0].icon, MsgIcon::Warning);
        QVERIFY2(text.contains(m.db), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("открыта только для чтения")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("ничего не сохранится")), qPrintable(text));

        // A database that can be written says nothing.
        m.port.messages.clear();
        // Drops the first result, and with it the lock. Without this the next start would be
        // refused as a second copy.
        r = StartupResult();
        QVERIFY(!m.start().StartFailed);
        QVERIFY(m.port.messages.isEmpty());
    }

    // However the second copy names the file, it meets the first copy's lock.
    void secondCopyThroughAnotherNameIsRefused_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("symbolic link to the file") << "symlink";
        QTest::newRow("hard link") << "hardlink";
        QTest::newRow("symbolic link to the folder") << "folder link";
        QTest::newRow("path with .. in it") << "dots";
    }
    // The first start stays alive while the registry entry is pointed at another name for the same
    // file. The second start must then recognise the file itself, not its path, while its message
    // still shows the path from the entry.
    void secondCopyThroughAnotherNameIsRefused() {
        QFETCH(QString, name);
        Machine m;
        StartupResult first = m.start();
        QVERIFY(!first.StartFailed);
        QString other;
        if (name == QLatin1String("symlink")) {
            other = m.root.filePath(QStringLiteral("elsewhere.dbc"));
            QVERIFY(QFile::link(m.db, other));
        } else if (name == QLatin1String("hardlink")) {
            other = m.root.filePath(QStringLiteral("hard.dbc"));
            // A hard link has no target to resolve: both names are equal and lead to the same
            // inode. Making paths canonical would catch the other three rows but not this one.
            QCOMPARE(::link(QFile::encodeName(m.db).constData(), QFile::encodeName(other).constData()), 0);
        } else if (name == QLatin1String("folder link")) {
            QVERIFY(QFile::link(m.work + QStringLiteral("/DB"), m.root.filePath(QStringLiteral("DB2"))));
            other = m.root.filePath(QStringLiteral("DB2/db_plat.dbc"));
        } else {
            other = m.work + QStringLiteral("/DB/../DB/./db_plat.dbc");
        }
        IniDataSourceRegistry(m.ini).writeString(QStringLiteral("DSNTarvena"), QStringLiteral("SourceDB"),
                                                 other);
        StartupResult second = m.start();
        QVERIFY(second.StartFailed);
        QVERIFY(!second.store);
        QCOMPARE(m.port.messages.size(), 1);
        QVERIFY2(m.port.messages[0].text.contains(QStringLiteral("ВТОРАЯ КОПИЯ")),
                 qPrintable(m.port.messages[0].text));
        QVERIFY2(m.port.messages[0].text.contains(other), qPrintable(m.port.messages[0].text));
        // Nothing is left beside the database.
        QCOMPARE(QDir(m.work + QStringLiteral("/DB"))
                     .entryList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden)
                     .filter(QStringLiteral(".lock")),
                 QStringList());
        // Once the first copy has ended, the second starts under its name.
        first = StartupResult();
        m.port.messages.clear();
        StartupResult third = m.start();
        QVERIFY(!third.StartFailed);
        QVERIFY(m.port.messages.isEmpty());
    }

    // A working folder whose path holds the characters an INI file treats
    // specially: the entry is written, read back and used as it is.
    void workingFolderWithSpecialCharacters_data() {
        // A comma separates list items, a semicolon begins a comment and a quote encloses a value
        // in an INI file. The last row also begins and ends with a quote, so the path looks as if
        // it were an enclosed value.
        QTest::addColumn<QString>("folder");
        QTest::newRow("comma") << QStringLiteral("Бухгалтерия, 2026");
        QTest::newRow("semicolon") << QStringLiteral("Бухгалтерия; архив");
        QTest::newRow("double quote") << QStringLiteral("ООО \"Ромашка\"");
        QTest::newRow("all of them and a backslash") << QStringLiteral("\"А, Б; В\\Г\"");
    }
    void workingFolderWithSpecialCharacters() {
        QFETCH(QString, folder);
        Machine m;
        const QString work = m.root.filePath(folder);
        // The folder built by Machine is renamed, so m.work and m.db no longer exist from here on;
        // the local path is used in their place.
        QVERIFY(QDir().rename(m.work, work));
        StartupResult r = m.start(work);
        QVERIFY2(m.port.messages.isEmpty(), qPrintable(m.port.messageTexts().join(QLatin1Char('\n'))));
        QVERIFY(!r.StartFailed);
        QCOMPARE(r.store->path(), work + QStringLiteral("/DB/db_plat.dbc"));
        // Read back from the file, by a later start.
        r = StartupResult();
        // Started from a folder without a DB folder of its own, so the right path can only have
        // come from the entry in the file.
        StartupResult again = m.start(m.root.path());
        QVERIFY(!again.StartFailed);
        QCOMPARE(again.store->path(), work + QStringLiteral("/DB/db_plat.dbc"));
        // The line stays readable by hand: the path as it is.
        QVERIFY(fileBytes(m.ini, "<missing>").contains("SourceDB=" + work.toUtf8() + "/DB/db_plat.dbc\n"));
    }

    // The start fails, and a message box tells the path and the cause.
    void unusableDatabaseIsToldAndStaysAsItWas_data() {
        // The kind chooses how the file is spoiled and the cause is the phrase its message must
        // contain. An empty file and a database without tables share a cause: SQLite opens both
        // without complaint, so only a look at the contents can refuse them.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("cause");
        QTest::newRow("missing file") << QStringLiteral("missing") << QStringLiteral("файла нет");
        QTest::newRow("not a database")
            << QStringLiteral("foreign") << QStringLiteral("не является базой данных");
        QTest::newRow("empty file") << QStringLiteral("empty")
                                    << QStringLiteral("это не база данных программы");
        QTest::newRow("database without tables")
            << QStringLiteral("tableless") << QStringLiteral("это не база данных программы");
        QTest::newRow("directory in place of the file")
            << QStringLiteral("directory") << QStringLiteral("на месте файла стоит папка");
    }
    void unusableDatabaseIsToldAndStaysAsItWas() {
        QFETCH(QString, kind);
        QFETCH(QString, cause);
        Machine m;
        // The supplied copy goes first in every row; for the missing file nothing more is done.
        QVERIFY(QFile::remove(m.db));
        if (kind == QLatin1String("foreign")) {
            writeFile(m.db, "Платежные поручения за март\n1;2;3\n");
        } else if (kind == QLatin1String("empty")) {
            writeFile(m.db, QByteArray());
        } else if (kind == QLatin1String("tableless")) {
            {
                // The inner block ends the life of the handle before removeDatabase is called,
                // because Qt expects no QSqlDatabase object to use a connection that is being
                // removed.
                QSqlDatabase db =
                    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("maker"));
                db.setDatabaseName(m.db);
                QVERIFY(db.open());
                // Setting user_version makes SQLite write its header, so the file becomes a real
                // database that holds no tables, unlike the empty file of the row before.
                QVERIFY(QSqlQuery(db).exec(QStringLiteral("PRAGMA user_version = 7")));
                db.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("maker"));
        } else if (kind == QLatin1String("directory")) {
            QVERIFY(QDir().mkpath(m.db));
        }
        // The listing takes in folders as well as files, so a backup folder or a journal file left
        // by the failed start would show up in the comparison at the end.
        const QStringList filesBefore =
            QDir(m.work + QStringLiteral("/DB")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        const QByteArray before = fileBytes(m.db, "<missing>");
        StartupResult r = m.start();
        QVERIFY(r.StartFailed);
        QVERIFY(!r.store);
        QCOMPARE(m.port.messages.size(), 1);
        const QString text = m.port.messages[0].text;
        QCOMPARE(m.port.messages[0].icon, MsgIcon::Critical);
        QVERIFY2(text.contains(m.db) && text.contains(cause), qPrintable(text));
        // Takes the part of the message before the heading of the technical details. The English
        // wording of the database driver may appear only after that heading, not in the text meant
        // for the bookkeeper.
        QVERIFY2(
            !text.section(QStringLiteral("Технические сведения"), 0, 0).contains(QStringLiteral("database")),
            qPrintable(text));
        QCOMPARE(fileBytes(m.db, "<missing>"), before);
        QCOMPARE(QDir(m.work + QStringLiteral("/DB")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 filesBefore);
    }

    // A database made before schema versions: upgraded at the start, with its
    // copy in DB/backup/, and said once.
    void olderDatabaseIsUpgradedAndSaidOnce() {
        Machine m;
        // QFile::copy does not overwrite, so the current database must be removed before the old
        // one can take its place.
        QVERIFY(QFile::remove(m.db));
        QVERIFY(QFile::copy(QStringLiteral(TARVENA_VERSION1_DB), m.db));
        QFile(m.db).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        {
            // The inner block closes the upgraded database and frees its lock, so that the later
            // start on the same file is not taken for a second copy.
            StartupResult r = m.start();
            QVERIFY(!r.StartFailed);
            QVERIFY(r.store);
            QCOMPARE(r.store->schemaVersion(), currentSchemaVersion());
        }
        const QStringList copies =
            QDir(m.work + QStringLiteral("/DB/backup")).entryList(QDir::Files, QDir::Name);
        QCOMPARE(copies.size(), 1);
        // The name holds the original name, date, time and the version before the upgrade, as in
        // db_plat-2026-03-15-101530-v1.dbc. The pattern is anchored at both ends, so nothing may
        // be added around it.
        QVERIFY2(QRegularExpression(QStringLiteral("^db_plat-\\d{4}-\\d{2}-\\d{2}-\\d{6}-v1\\.dbc$"))
                     .match(copies[0])
                     .hasMatch(),
                 qPrintable(copies[0]));
        QCOMPARE(m.port.messageTexts(),
                 QStringList{QStringLiteral("База данных обновлена с версии 1 до версии %1.\n"
                                            "Копия базы данных до обновления сохранена в файле:\n")
                                 .arg(currentSchemaVersion()) +
                             QDir::toNativeSeparators(m.work + QStringLiteral("/DB/backup/") + copies[0])});
        QCOMPARE(m.port.messages[0].icon, MsgIcon::Information);
        QCOMPARE(m.port.messages[0].buttons, MsgButtons(MsgButton::Ok));

        m.port.messages.clear();
        // The file now carries the current version, so this start finds nothing to upgrade and
        // stays silent.
        StartupResult again = m.start();
        QVERIFY(!again.StartFailed);
        QVERIFY(m.port.messages.isEmpty());
    }

    // As the program starts: the upgrade is said once the session holds the
    // start's outcome, so the window's activation after the message leaves
    // the program running (no exit question, no close).
    void upgradeSaidAtTheProgramsStartKeepsItRunning() {
        Machine m;
        QVERIFY(QFile::remove(m.db));
        QVERIFY(QFile::copy(QStringLiteral(TARVENA_VERSION1_DB), m.db));
        QFile(m.db).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // The order matters here: applicationMade comes first, then the session, then the window.
        // As the session is declared before the window, it is also destroyed after it.
        ProgramStart start;
        start.applicationMade();
        StartupEnvironment env{m.printers, m.driver, m.registry, m.port, m.clock, m.work};
        Session session(m.port, m.clock);
        const std::unique_ptr<TfrmMain> window = start.startSession(env, session);
        QVERIFY(!session.StartFailed);
        QCOMPARE(m.port.messages.size(), 1);
        QVERIFY(m.port.messages[0].text.startsWith(QStringLiteral("База данных обновлена с версии 1")));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Showing the window queues its activation. Both rounds of events let that be handled
        // before the test looks for an unwanted exit question, a closed window or a lost
        // connection.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(m.port.messages.size(), 1);
        QVERIFY(window->isVisible());
        QVERIFY(session.connected());
        window->close(); // the exit question, answered Yes
        QCOMPARE(m.port.messages.size(), 2);
    }

    // The refusal must come before anything is written: the bytes stay the same and no backup
    // folder appears. The message names the file's version and the highest one this program can
    // use.
    void newerDatabaseIsRefusedWithBothVersions() {
        Machine m;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("maker"));
            db.setDatabaseName(m.db);
            QVERIFY(db.open());
            // 9 has to stay above currentSchemaVersion(). Once the schema reaches that number,
            // this value and the text checked below must be raised together.
            QVERIFY(QSqlQuery(db).exec(QStringLiteral("PRAGMA user_version = 9")));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("maker"));
        const QByteArray before = fileBytes(m.db, "<missing>");
        StartupResult r = m.start();
        QVERIFY(r.StartFailed);
        QVERIFY(!r.store);
        QCOMPARE(m.port.messages.size(), 1);
        const QString text = m.port.messages[0].text;
        QVERIFY2(text.contains(QDir::toNativeSeparators(m.db)), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("версии 9")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("не новее %1").arg(currentSchemaVersion())), qPrintable(text));
        QCOMPARE(m.port.messages[0].icon, MsgIcon::Critical);
        QCOMPARE(fileBytes(m.db, "<missing>"), before);
        QVERIFY(!QFileInfo::exists(m.work + QStringLiteral("/DB/backup")));
    }

    // Both starts use the same path from the same entry. The refused one must leave the first
    // copy's lock held, and the lock must become free as soon as the first result is dropped.
    void secondCopyOnTheSameDatabaseIsRefused() {
        Machine m;
        StartupResult first = m.start();
        QVERIFY(!first.StartFailed);
        StartupResult second = m.start();
        QVERIFY(second.StartFailed);
        QVERIFY(!second.store);
        QCOMPARE(m.port.messages.size(), 1);
        QCOMPARE(m.port.messages[0].icon, MsgIcon::Critical);
        QVERIFY2(m.port.messages[0].text.contains(m.db), qUtf8Printable(m.port.messages[0].text));
        QVERIFY(first.lock->isLocked());
        // Once the first copy has ended, the program starts again.
        first = StartupResult();
        m.port.messages.clear();
        StartupResult third = m.start();
        QVERIFY(!third.StartFailed);
        QVERIFY(m.port.messages.isEmpty());
    }

    // The program's own sequence: the window is built once whatever happens,
    // the connection made alongside is the GUI thread's to use, and a second
    // copy's message comes after the window was built.
    void alongsideTheMainWindow_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<bool>("started");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("messagesBeforeWindow");
        QTest::newRow("a normal start") << "normal" << true << QStringList() << 0;
        QTest::newRow("no printer") << "no printer" << false << QStringList{kPrinterMessage} << 1;
        QTest::newRow("a second copy")
            << "second copy" << false << QStringList{QStringLiteral("second")} << 0;
        QTest::newRow("a database that is not one")
            << "not a database" << false << QStringList{QStringLiteral("not a database")} << 0;
    }
    void alongsideTheMainWindow() {
        QFETCH(QString, situation);
        QFETCH(bool, started);
        QFETCH(QStringList, messages);
        QFETCH(int, messagesBeforeWindow);
        Machine m;
        StartupResult first;
        if (situation == QLatin1String("no printer"))
            m.printers = FixedPrinters(QStringList());
        if (situation == QLatin1String("second copy"))
            first = m.start();
        if (situation == QLatin1String("not a database"))
            writeFile(m.db, QByteArray("This is not a database.\n").repeated(100));

        int calls = 0;
        qsizetype before = -1;
        StartupResult r = m.startAlongside(&calls, &before);
        QCOMPARE(calls, 1);
        QCOMPARE(before, qsizetype(messagesBeforeWindow));
        QCOMPARE(!r.StartFailed, started);
        QCOMPARE(bool(r.store), started);
        QCOMPARE(m.port.messages.size(), messages.size());
        if (situation == QLatin1String("second copy"))
            QVERIFY(m.port.messages[0].text.contains(QStringLiteral("ВТОРАЯ КОПИЯ")));
        else if (situation == QLatin1String("not a database"))
            QVERIFY(m.port.messages[0].text.contains(QStringLiteral("не является базой данных")));
        else
            QCOMPARE(m.port.messageTexts(), messages);
        if (started) {
            QCOMPARE(r.store->thread(), QThread::currentThread());
            // After the two kinds of payment the supplied database proposes.
            QCOMPARE(r.store->insertWithNewKey(QStringLiteral("VIDPLAT"), QStringLiteral("vidplat"),
                                               QStringLiteral("id_vidplat"),
                                               {{QStringLiteral("name_vidplat"), QStringLiteral("Почтой")}}),
                     3);
            QVERIFY(r.lock && r.lock->isLocked());
        } else if (situation != QLatin1String("second copy")) {
            QVERIFY(!QFile::exists(m.db + QStringLiteral(".lock")));
        }
    }

    void lockLeftByADeadProcessIsTakenOver() {
        Machine m;
        QProcess gone;
        gone.start(QStringLiteral("true"), QStringList());
        QVERIFY(gone.waitForStarted());
        // Read before waitForFinished, since QProcess reports 0 once the process is no longer
        // running.
        const qint64 pid = gone.processId();
        QVERIFY(gone.waitForFinished());
        // Leaves a lock file naming a process that has ended, with a program name and this
        // machine's name. The machine has to match, because a process number can only be checked
        // on the machine it belongs to. The start must go through without a message.
        writeFile(m.db + QStringLiteral(".lock"),
                  QByteArray::number(pid) + "\ntarvena\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        StartupResult r = m.start();
        QVERIFY(m.port.messages.isEmpty());
        QVERIFY(!r.StartFailed);
    }
};

// Supplies main with a QApplication, needed because some tests show the real main window.
QTEST_MAIN(TestStartup)
#include "test_startup.moc"

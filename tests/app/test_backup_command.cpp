#include "app/backup_command.h"
#include "app/settings_commands.h"
#include "core/error.h"
#include "data/store.h"
#include "platform/data_source_registry.h"
#include "tests/fixtures/scripted_port.h"
#include "tests/fixtures/test_database.h"
#include "ui/guard.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

#include <optional>
#include <sys/stat.h>

using namespace tarvena;
using tarvena::test::ScriptedPort;
using tarvena::test::TestDatabase;

namespace {

// Returns -1 when the file cannot be opened or has no readable taxpayer table, which keeps a
// broken copy apart from a sound but empty one, which gives 0.
int taxpayersIn(const QString& path) {
    int count = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(path);
        // Read-only keeps SQLite from creating a missing file, so an absent copy gives -1 and
        // leaves nothing behind. The option counts only if set before open().
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("SELECT count(*) FROM taxpayer")) && query.next())
                count = query.value(0).toInt();
        }
        db.close();
    }
    // The connection may be removed only after db and the query are gone, hence the inner block;
    // otherwise Qt warns that it is still in use. Removing it also frees the name "check" for the
    // next call.
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return count;
}

} // namespace

class TestBackupCommand : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A copy of the file: the server's backups are its administrator's.
    void initTestCase() { TARVENA_EMBEDDED_ONLY(); }

    // Установки → Резервная копия базы данных…
    void menuCopyAsksForTheFileAndSaysWhereItIs() {
        TestDatabase db;
        db.addTaxpayer(QStringLiteral("ООО Ромашка"));
        ScriptedPort port;
        QTemporaryDir out;
        const QString target = out.filePath(QStringLiteral("на флешке/копия.dbc"));
        QVERIFY(QDir().mkpath(out.filePath(QStringLiteral("на флешке"))));
        port.onSave(target);
        backupDatabaseCopy(db.store(), port, QDate(2026, 3, 15));

        QCOMPARE(port.saveRequests.size(), 1);
        const SaveDialogOptions asked = port.saveRequests[0];
        QCOMPARE(asked.caption, QStringLiteral("Резервная копия базы данных"));
        QCOMPARE(asked.defaultSuffix, QStringLiteral("dbc"));
        QCOMPARE(asked.fileName, db.dir() + QStringLiteral("/DB/backup/db_plat-2026-03-15.dbc"));
        QCOMPARE(port.messageTexts(),
                 QStringList{QStringLiteral("Резервная копия базы данных записана в файл:\n") +
                             QDir::toNativeSeparators(target)});
        QCOMPARE(port.messages[0].icon, MsgIcon::Information);
        QCOMPARE(taxpayersIn(target), 1);
    }

    void menuCopyCancelledWritesNothing() {
        TestDatabase db;
        ScriptedPort port;
        port.onSave(std::nullopt);
        backupDatabaseCopy(db.store(), port, QDate(2026, 3, 15));
        QVERIFY(port.messages.isEmpty());
        // isEmpty() is also true for a directory that does not exist, so this holds whether or not
        // the backup folder was made.
        QVERIFY(QDir(db.dir() + QStringLiteral("/DB/backup")).isEmpty());
    }

    void menuCopyOverTheDatabaseIsRefused_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("said");
        QTest::newRow("the database") << QString() << QStringLiteral("это сам файл базы данных");
        QTest::newRow("its write-ahead log")
            << QStringLiteral("-wal") << QStringLiteral("служебный файл базы данных");
        QTest::newRow("a stick not plugged in")
            << QStringLiteral("<out>/media/флешка/копия.dbc")
            << QStringLiteral("папки <out>/media/флешка нет.\nЧто делать: если копия пишется на флешку");
    }
    void menuCopyOverTheDatabaseIsRefused() {
        QFETCH(QString, target);
        QFETCH(QString, said);
        TestDatabase db;
        db.addTaxpayer(QStringLiteral("ООО Ромашка"));
        ScriptedPort port;
        QTemporaryDir out;
        target.replace(QLatin1String("<out>"), out.path());
        said.replace(QLatin1String("<out>"), out.path());
        port.onSave(target.startsWith(QLatin1Char('/')) ? target : db.dbPath() + target);
        runGuarded(port, [&] { backupDatabaseCopy(db.store(), port, QDate(2026, 3, 15)); });
        QCOMPARE(port.messages.size(), 1);
        QCOMPARE(port.messages[0].icon, MsgIcon::Critical);
        QVERIFY2(port.messages[0].text.contains(said), qPrintable(port.messages[0].text));
        QCOMPARE(db.store().count(QStringLiteral("taxpayer")), 1);
        QVERIFY(!QFileInfo::exists(out.filePath(QStringLiteral("media"))));
    }

    // tarvena --backup FILE: the database the data source entry names, else the folder's own.
    void commandLineFindsTheProgramsDatabase_data() {
        QTest::addColumn<bool>("entry");
        QTest::newRow("the data source entry's SourceDB") << true;
        QTest::newRow("no entry yet: the folder's database") << false;
    }
    void commandLineFindsTheProgramsDatabase() {
        QFETCH(bool, entry);
        TestDatabase db; // its store stays open, as the running program's
        db.addTaxpayer(QStringLiteral("ООО Ромашка"));
        QTemporaryDir other;
        IniDataSourceRegistry registry(other.filePath(QStringLiteral("odbc.ini")));
        // With an entry the folder is one without a database, so the copy can only come from
        // SourceDB. Without an entry the folder is the database's own and the registry has nothing
        // to offer.
        const QString folder = entry ? other.path() : db.dir();
        if (entry) {
            registry.createKey(QStringLiteral("DSNTarvena"));
            registry.writeString(QStringLiteral("DSNTarvena"), QStringLiteral("SourceDB"), db.dbPath());
        }
        QString outText;
        QString errText;
        QTextStream out(&outText);
        QTextStream err(&errText);
        QCOMPARE(backupCommand(registry, folder, QStringLiteral("копия.dbc"), out, err), 0);
        // The relative name is taken from the folder passed in, not from the test's current
        // directory.
        const QString target = QDir(folder).filePath(QStringLiteral("копия.dbc"));
        QCOMPARE(taxpayersIn(target), 1);
        QVERIFY(errText.isEmpty());
        QCOMPARE(outText, QStringLiteral("Резервная копия базы данных %1 записана в файл %2\n")
                              .arg(QDir::toNativeSeparators(db.dbPath()), QDir::toNativeSeparators(target)));
        // Looking up a missing entry must not create the ini file. The case with an entry is
        // exempt, since the test itself wrote to the registry there.
        QVERIFY(entry || !QFile::exists(other.filePath(QStringLiteral("odbc.ini"))));
    }

    // Every failure of the command says what failed and what to do.
    void commandLineWithoutADatabaseFails_data() {
        QTest::addColumn<QByteArray>("entry"); // the data source file; empty: none
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("said");
        QTest::newRow("no database in the folder")
            << QByteArray() << QStringLiteral("копия.dbc")
            << QStringLiteral("Нет файла базы данных <folder>/DB/db_plat.dbc.\nЧто делать: проверьте");
        QTest::newRow("an entry naming no database")
            << QByteArray("[DSNTarvena]\nDeleted=YES\nSourceDB=\n") << QStringLiteral("копия.dbc")
            << QStringLiteral("В записи источника данных DSNTarvena (файл <folder>/odbc.ini) не указан файл "
                              "базы данных: значение SourceDB пусто.\nЧто делать: впишите");
        QTest::newRow("a pipe in place of the data source file")
            << QByteArray("<fifo>") << QStringLiteral("копия.dbc")
            << QStringLiteral("на месте файла стоит не обычный файл, а канал, устройство или сокет");
        QTest::newRow("onto the database's write-ahead log")
            << QByteArray("<db>") << QStringLiteral("DB/db_plat.dbc-wal")
            << QStringLiteral("служебный файл базы данных (журнал упреждающей записи, «-wal»)");
    }
    void commandLineWithoutADatabaseFails() {
        QFETCH(QByteArray, entry);
        QFETCH(QString, target);
        QFETCH(QString, said);
        QTemporaryDir folder;
        std::optional<TestDatabase> db;
        const QString ini = folder.filePath(QStringLiteral("odbc.ini"));
        if (entry == "<fifo>") {
            QCOMPARE(::mkfifo(QFile::encodeName(ini).constData(), 0644), 0);
        } else if (entry == "<db>") {
            db.emplace();
            db->addTaxpayer(QStringLiteral("ООО Ромашка"));
            entry = "[DSNTarvena]\nSourceDB=" + QFile::encodeName(db->dbPath()) + "\n";
        }
        if (!entry.isEmpty() && entry != "<fifo>") {
            QFile file(ini);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(entry);
        }
        IniDataSourceRegistry registry(ini);
        const QString current = db ? db->dir() : folder.path();
        const QByteArray walBefore =
            db ? [&] {
                QFile wal(db->dbPath() + QStringLiteral("-wal"));
                return wal.open(QIODevice::ReadOnly) ? wal.readAll() : QByteArray("none");
            }()
               : QByteArray();
        QString outText;
        QString errText;
        QTextStream out(&outText);
        QTextStream err(&errText);
        QCOMPARE(backupCommand(registry, current, target, out, err), 1);
        QVERIFY(outText.isEmpty());
        said.replace(QLatin1String("<folder>"), folder.path());
        QVERIFY2(errText.contains(said), qPrintable(errText));
        QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("копия.dbc"))));
        if (db) {
            QFile wal(db->dbPath() + QStringLiteral("-wal"));
            QVERIFY(wal.open(QIODevice::ReadOnly));
            QCOMPARE(wal.readAll(), walBefore);
            QCOMPARE(db->store().count(QStringLiteral("taxpayer")), 1);
        }
    }

    // The program itself, as a script runs it: no display, a copy, a line of the log.
    void programRunsTheBackupFromTheCommandLine() {
        TestDatabase db;
        db.addTaxpayer(QStringLiteral("ООО Ромашка"));
        QTemporaryDir home;
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // An empty configuration folder keeps the settings of whoever runs the tests out of the
        // result.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        // Inherited logging rules could silence the category whose line is looked for in the log
        // below.
        env.remove(QStringLiteral("QT_LOGGING_RULES"));
        program.setProcessEnvironment(env);
        // Both the relative copy.dbc and tarvena.log are expected in this directory.
        program.setWorkingDirectory(db.dir());
        program.start(QStringLiteral(TARVENA_PROGRAM),
                      {QStringLiteral("--backup"), QStringLiteral("copy.dbc")});
        // False after 60 seconds, and also when the program could not be started at all.
        QVERIFY(program.waitForFinished(60000));
        // Checked before the exit code, which means something only after a normal exit.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY2(program.exitCode() == 0, program.readAllStandardError().constData());
        QCOMPARE(taxpayersIn(db.dir() + QStringLiteral("/copy.dbc")), 1);
        QFile log(db.dir() + QStringLiteral("/tarvena.log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString logged = QString::fromUtf8(log.readAll());
        QVERIFY2(logged.contains(QStringLiteral("tarvena.database: резервная копия базы данных")),
                 qPrintable(logged));
    }
};

QTEST_MAIN(TestBackupCommand)
#include "test_backup_command.moc"

/*
 * Checks backup copies of the embedded SQLite database, made through an open store with
 * Store::backup or straight from a path with backupDatabaseFile. A finished copy is read back by
 * valueIn over a separate read-only connection, so the file on disk is tested and not the state of
 * the store. Refusals arrive as Error; their text is checked, and so is what they leave behind,
 * since neither the database nor an older copy at the target may change.
 */
#include "core/error.h"
#include "data/backup.h"
#include "data/schema_upgrades.h"
#include "data/store.h"
#include "tests/fixtures/test_database.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using namespace tarvena;
using tarvena::test::TestDatabase;

namespace {

// One value read from a database file through a connection of the test's own.
QVariant valueIn(const QString& path, const QString& statement) {
    // A name of its own for each call, because addDatabase replaces a connection that already has
    // the name.
    const QString name = QUuid::createUuid().toString();
    // Stays invalid when the file does not open or the statement gives no row; toInt() then gives
    // 0 and a comparison with 1 fails.
    QVariant value;
    {
        // The block ends the lives of db and query before removeDatabase, which must not run while
        // either still uses the connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(statement) && query.next())
                value = query.value(0);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return value;
}

// A file that cannot be read gives the same empty bytes as an empty file.
QByteArray bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& data) {
    QFile file(path);
    // A failed QVERIFY leaves this helper only; the test that called it goes on.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

} // namespace

class TestBackup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A copy of the file: the server's backups are its administrator's.
    void initTestCase() { TARVENA_EMBEDDED_ONLY(); }

    void copyHoldsWhatIsStillInTheLog() {
        TestDatabase db;
        db.addTaxpayer(QStringLiteral("ООО Ромашка"));
        db.addJournal();
        // The new rows must still sit in the write-ahead log, or a plain copy of the main file
        // would pass this test too.
        QVERIFY(QFileInfo(db.dbPath() + QStringLiteral("-wal")).size() > 0);
        QTemporaryDir out;
        // The folder in this path does not exist yet, so backup has to make it.
        const QString target = out.filePath(QStringLiteral("Копии/db_plat-2026-12-20.dbc"));
        db.store().backup(target);
        QCOMPARE(valueIn(target, QStringLiteral("SELECT count(*) FROM taxpayer")).toInt(), 1);
        QCOMPARE(valueIn(target, QStringLiteral("SELECT count(*) FROM journal_platej")).toInt(), 1);
        // The schema version is kept in the file header and not in a table, so the row counts
        // would not show its loss.
        QCOMPARE(valueIn(target, QStringLiteral("PRAGMA user_version")).toInt(), currentSchemaVersion());
        // One file on its own: no log beside it, nothing half-made left.
        QCOMPARE(valueIn(target, QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("delete"));
        QCOMPARE(QDir(out.filePath(QStringLiteral("Копии"))).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("db_plat-2026-12-20.dbc")});
        // The store goes on as before.
        QCOMPARE(db.addTaxpayer(QStringLiteral("ИП Иванов")), 2);
    }

    void refusedTargets_data() {
        QTest::addColumn<QString>("target"); // "<db>" = the database itself
        QTest::addColumn<QString>("reason");
        // The rows are built before there is a database, so refusedTargets replaces a target in
        // angle brackets with the real path.
        QTest::newRow("the database itself")
            << QStringLiteral("<db>") << QStringLiteral("это сам файл базы данных");
        // The path through .. names the same file in other words; comparing the two strings would
        // miss it.
        QTest::newRow("the database under another path")
            << QStringLiteral("<db via ..>") << QStringLiteral("это сам файл базы данных");
        QTest::newRow("a folder") << QStringLiteral("<folder>") << QStringLiteral("это не имя файла");
        QTest::newRow("no name") << QString() << QStringLiteral("это не имя файла");
    }
    void refusedTargets() {
        QFETCH(QString, target);
        QFETCH(QString, reason);
        TestDatabase db;
        db.addTaxpayer(QStringLiteral("ООО Ромашка"));
        if (target == QLatin1String("<db>"))
            target = db.dbPath();
        else if (target == QLatin1String("<db via ..>"))
            target = db.dir() + QStringLiteral("/DB/../DB/db_plat.dbc");
        else if (target == QLatin1String("<folder>"))
            target = db.dir();
        // Taken after the taxpayer was added. The bytes cover the main file, and the count at the
        // end goes through the store, which sees the log as well.
        const QByteArray before = bytes(db.dbPath());
        try {
            db.store().backup(target);
            // Does not throw an Error, so the catch below cannot take a written copy for a
            // refusal.
            QFAIL("the copy was written");
        } catch (const Error& e) {
            QVERIFY2(e.text().contains(reason), qPrintable(e.text()));
            QVERIFY2(e.text().startsWith(QStringLiteral("Не удалось сделать резервную копию")),
                     qPrintable(e.text()));
        }
        QCOMPARE(bytes(db.dbPath()), before);
        QCOMPARE(db.store().count(QStringLiteral("taxpayer")), 1);
    }

    void existingTargetReplacedOnlyByAGoodCopy() {
        TestDatabase db;
        db.addTaxpayer(QStringLiteral("ООО Ромашка"));
        QTemporaryDir out;
        const QString target = out.filePath(QStringLiteral("copy.dbc"));
        writeFile(target, "last week's copy");
        // A folder in the way of the temporary copy: the copy fails, the old one stays.
        QVERIFY(QDir().mkpath(target + QStringLiteral(".part")));
        // The copy is first written beside the target under the name with .part, so this failure
        // comes before the old copy is touched.
        QVERIFY_THROWS_EXCEPTION(Error, db.store().backup(target));
        QCOMPARE(bytes(target), QByteArray("last week's copy"));

        QVERIFY(QDir(target + QStringLiteral(".part")).removeRecursively());
        db.store().backup(target);
        QCOMPARE(valueIn(target, QStringLiteral("SELECT count(*) FROM taxpayer")).toInt(), 1);
    }

    void fromTheFileWhileTheProgramRuns() {
        TestDatabase db; // its store stays open, as the running program's
        db.addTaxpayer(QStringLiteral("ООО Ромашка"));
        QTemporaryDir out;
        const QString target = out.filePath(QStringLiteral("copy.dbc"));
        // Only paths are passed; the copy is made while another connection holds the database
        // open.
        backupDatabaseFile(db.dbPath(), target);
        QCOMPARE(valueIn(target, QStringLiteral("SELECT count(*) FROM taxpayer")).toInt(), 1);
        QCOMPARE(db.addTaxpayer(QStringLiteral("ИП Иванов")), 2);
    }

    void fromAMissingFile() {
        QTemporaryDir out;
        try {
            backupDatabaseFile(out.filePath(QStringLiteral("DB/db_plat.dbc")),
                               out.filePath(QStringLiteral("copy.dbc")));
            QFAIL("a copy of nothing");
        } catch (const Error& e) {
            QVERIFY2(e.text().contains(QStringLiteral("Нет файла базы данных")), qPrintable(e.text()));
        }
        QVERIFY(!QFile::exists(out.filePath(QStringLiteral("copy.dbc"))));
        // SQLite by default creates a file that is not there when it opens it, so the source is
        // looked for as well as the target.
        QVERIFY(!QFile::exists(out.filePath(QStringLiteral("DB/db_plat.dbc"))));
    }
};

QTEST_GUILESS_MAIN(TestBackup)
#include "test_backup.moc"

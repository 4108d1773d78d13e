#include "core/error.h"
#include "data/backup.h"
#include "data/schema_upgrades.h"
#include "data/store.h"
#include "tests/fixtures/failing_disk.h"
#include "tests/fixtures/test_database.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <functional>

#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace tarvena;
using tarvena::test::FailingDisk;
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

struct stat statOf(const QString& path) {
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

// The names in a folder, whatever kind of file.
QStringList namesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                  QDir::Name);
}

// What a killed copy leaves: a database under the copy's temporary name.
void writeStaleCopy(const QString& part) {
    QFile::remove(part);
    QVERIFY(QFile::copy(QStringLiteral(TARVENA_SUPPLIED_DB), part));
    QVERIFY(QFile::setPermissions(part, QFile::ReadOwner | QFile::WriteOwner));
}

// The message of the copy's failure; empty when the copy was made.
QString failureOf(const std::function<void()>& copy) {
    try {
        copy();
    } catch (const Error& e) {
        return e.text();
    }
    return {};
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
        QVERIFY(QFileInfo(db.dbPath() + QStringLiteral("-wal")).size() > 0);
        QTemporaryDir out;
        const QString target = out.filePath(QStringLiteral("Копии/db_plat-2026-12-20.dbc"));
        QVERIFY(QDir().mkpath(out.filePath(QStringLiteral("Копии"))));
        db.store().backup(target);
        QCOMPARE(valueIn(target, QStringLiteral("SELECT count(*) FROM taxpayer")).toInt(), 1);
        QCOMPARE(valueIn(target, QStringLiteral("SELECT count(*) FROM journal_platej")).toInt(), 1);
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

    // Whatever name reaches the database's own files, and whatever is no
    // regular file, is never renamed over; a new name in an existing folder
    // and an older copy are the copy's.
    void targets_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("said"); // empty: the copy is made
        const QString own = QStringLiteral("служебный файл базы данных");
        QTest::newRow("the -wal by name") << "<db>-wal" << own;
        QTest::newRow("the -wal through a symbolic link") << "<symlink to <db>-wal>" << own;
        QTest::newRow("the -wal through a hard link") << "<hard link to <db>-wal>" << own;
        QTest::newRow("the -wal by a relative path") << "<relative DB/db_plat.dbc-wal>" << own;
        QTest::newRow("the -wal through a linked folder") << "<linked folder>/db_plat.dbc-wal" << own;
        QTest::newRow("the -shm") << "<db>-shm" << own;
        QTest::newRow("the -journal, not there just now") << "<db>-journal" << own;
        QTest::newRow("the database through a hard link")
            << "<hard link to <db>>" << QStringLiteral("это сам файл базы данных");
        QTest::newRow("a device like /dev/null") << "<device>" << QStringLiteral("не обычный файл");
        QTest::newRow("a pipe") << "<fifo>" << QStringLiteral("не обычный файл");
        QTest::newRow("a folder") << "<out>" << QStringLiteral("это не имя файла, а папка");
        QTest::newRow("a missing folder")
            << "<out>/флешка/копия.dbc" << QStringLiteral("папки <out>/флешка нет");
        QTest::newRow("a link to nothing")
            << "<dangling link>" << QStringLiteral("ссылка на файл, которого нет");
        QTest::newRow("a new name in an existing folder") << "<out>/копия.dbc" << QString();
        QTest::newRow("an older copy") << "<older copy>" << QString();
        QTest::newRow("a link to an older copy") << "<link to an older copy>" << QString();
    }
    void targets() {
        QFETCH(QString, target);
        QFETCH(QString, said);
        TestDatabase db; // its store stays open, as the running program's
        db.addTaxpayer(QStringLiteral("ООО Ромашка"));
        db.addJournal();
        const QString wal = db.dbPath() + QStringLiteral("-wal");
        QVERIFY(QFileInfo(wal).size() > 0);
        QTemporaryDir out;
        const QString older = out.filePath(QStringLiteral("older.dbc"));
        writeFile(older, "last week's copy");
        const QString link = out.filePath(QStringLiteral("link.dbc"));
        const QString oldCwd = QDir::currentPath();
        if (target == QLatin1String("<symlink to <db>-wal>"))
            QVERIFY(QFile::link(wal, link));
        else if (target == QLatin1String("<hard link to <db>-wal>") ||
                 target == QLatin1String("<hard link to <db>>"))
            QCOMPARE(
                ::link(
                    QFile::encodeName(target.contains(QLatin1String("-wal")) ? wal : db.dbPath()).constData(),
                    QFile::encodeName(db.dir() + QStringLiteral("/hard.dbc")).constData()),
                0);
        else if (target == QLatin1String("<fifo>"))
            QCOMPARE(::mkfifo(QFile::encodeName(out.filePath(QStringLiteral("pipe"))).constData(), 0644), 0);
        // A node of its own, not the system's /dev/null: a copy made over it
        // by a fault would take no device of the machine along.
        else if (target == QLatin1String("<device>") &&
                 ::mknod(QFile::encodeName(out.filePath(QStringLiteral("null"))).constData(), S_IFCHR | 0666,
                         makedev(1, 3)) != 0)
            QSKIP("no device node can be made here");
        else if (target == QLatin1String("<dangling link>"))
            QVERIFY(QFile::link(out.filePath(QStringLiteral("gone.dbc")), link));
        else if (target == QLatin1String("<link to an older copy>"))
            QVERIFY(QFile::link(older, link));
        else if (target.startsWith(QLatin1String("<linked folder>")))
            QVERIFY(QFile::link(db.dir() + QStringLiteral("/DB"), out.filePath(QStringLiteral("DBlink"))));
        else if (target.startsWith(QLatin1String("<relative")))
            QVERIFY(QDir::setCurrent(db.dir()));
        const QString path =
            target.startsWith(QLatin1String("<db>")) ? db.dbPath() + target.mid(4)
            : target.contains(QLatin1String("link")) && !target.startsWith(QLatin1String("<linked"))
                ? (target.startsWith(QLatin1String("<hard")) ? db.dir() + QStringLiteral("/hard.dbc") : link)
            : target.startsWith(QLatin1String("<linked folder>"))
                ? out.filePath(QStringLiteral("DBlink")) + target.mid(15)
            : target.startsWith(QLatin1String("<relative")) ? QStringLiteral("DB/db_plat.dbc-wal")
            : target == QLatin1String("<fifo>")             ? out.filePath(QStringLiteral("pipe"))
            : target == QLatin1String("<device>")           ? out.filePath(QStringLiteral("null"))
            : target == QLatin1String("<older copy>")
                ? older
                : QString(target).replace(QLatin1String("<out>"), out.path());
        said.replace(QLatin1String("<out>"), out.path());
        const QByteArray dbBefore = bytes(db.dbPath());
        const QByteArray walBefore = bytes(wal);
        const QString absolute = QFileInfo(path).absoluteFilePath();
        const struct stat targetBefore = statOf(absolute);
        const QStringList outBefore = namesIn(out.path());
        const QStringList dbFolderBefore = namesIn(db.dir() + QStringLiteral("/DB"));

        const QString failure = failureOf([&] { db.store().backup(path); });
        QDir::setCurrent(oldCwd);

        QCOMPARE(bytes(db.dbPath()), dbBefore);
        QCOMPARE(bytes(wal), walBefore);
        QCOMPARE(db.store().count(QStringLiteral("taxpayer")), 1);
        QCOMPARE(namesIn(db.dir() + QStringLiteral("/DB")), dbFolderBefore);
        if (!said.isEmpty()) {
            QVERIFY2(failure.contains(said), qPrintable(failure));
            QVERIFY2(failure.contains(QStringLiteral("Что делать: ")), qPrintable(failure));
            QCOMPARE(namesIn(out.path()), outBefore); // nothing made, nothing left
            const struct stat targetAfter = statOf(absolute);
            QCOMPARE(targetAfter.st_mode, targetBefore.st_mode);
            QCOMPARE(targetAfter.st_ino, targetBefore.st_ino);
            QCOMPARE(bytes(older), QByteArray("last week's copy"));
            return;
        }
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const QString copy = QFileInfo(path).canonicalFilePath();
        QCOMPARE(valueIn(copy, QStringLiteral("SELECT count(*) FROM taxpayer")).toInt(), 1);
        QCOMPARE(valueIn(copy, QStringLiteral("PRAGMA quick_check")).toString(), QStringLiteral("ok"));
        // A link stays a link: the copy is the file it names.
        QCOMPARE(QFileInfo(path).isSymLink(), target == QLatin1String("<link to an older copy>"));
        QVERIFY(!namesIn(out.path()).join(QLatin1Char(' ')).contains(QLatin1String(".part")));
    }

    // The engine's failures on the copy's disk in the user's words, the
    // engine's own kept as the detail; the older copy stays.
    void diskFailures_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("said");
        QTest::newRow("full") << SQLITE_FULL
                              << QStringLiteral(
                                     "на диске, куда пишется копия, нет свободного места.\nЧто делать: "
                                     "освободите место");
        QTest::newRow("broken") << SQLITE_IOERR_WRITE
                                << QStringLiteral("ошибка чтения или записи диска (носитель отключён или "
                                                  "неисправен).\nЧто делать: проверьте");
    }
    void diskFailures() {
        QFETCH(int, code);
        QFETCH(QString, said);
        TestDatabase db;
        db.addTaxpayer(QStringLiteral("ООО Ромашка"));
        QTemporaryDir out;
        const QString target = out.filePath(QStringLiteral("copy.dbc"));
        writeFile(target, "last week's copy");
        QString summary;
        QString detail;
        {
            FailingDisk disk(out.path(), code);
            try {
                db.store().backup(target);
                QFAIL("the copy was written");
            } catch (const Error& e) {
                summary = e.summary();
                detail = e.detail();
            }
        }
        QVERIFY2(summary.contains(said), qPrintable(summary));
        QVERIFY2(summary.contains(QDir::toNativeSeparators(target)), qPrintable(summary));
        QVERIFY2(!summary.contains(QLatin1String("disk")) && !summary.contains(QLatin1String("I/O")),
                 qPrintable(summary));
        QVERIFY2(detail.contains(QStringLiteral("(код %1)").arg(code)), qPrintable(detail));
        QCOMPARE(bytes(target), QByteArray("last week's copy"));
        QCOMPARE(namesIn(out.path()), QStringList{QStringLiteral("copy.dbc")});
    }

    // What a killed copy left under the target's temporary name is taken
    // over; a file of the user's under that name, or one another copy is
    // writing, is not touched.
    void temporaryNameOfTheCopy_data() {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("said"); // empty: the copy is made
        QTest::newRow("a killed copy's database and journal") << QStringLiteral("stale") << QString();
        QTest::newRow("an empty file") << QStringLiteral("empty") << QString();
        QTest::newRow("a file of the user's")
            << QStringLiteral("user") << QStringLiteral("сделанный не программой");
        QTest::newRow("a link") << QStringLiteral("link") << QStringLiteral("сделанный не программой");
        QTest::newRow("a folder") << QStringLiteral("folder") << QStringLiteral("сделанный не программой");
        QTest::newRow("a copy being written")
            << QStringLiteral("held") << QStringLiteral("сейчас пишется другая резервная копия");
    }
    void temporaryNameOfTheCopy() {
        QFETCH(QString, left);
        QFETCH(QString, said);
        TestDatabase db;
        db.addTaxpayer(QStringLiteral("ООО Ромашка"));
        QTemporaryDir out;
        const QString target = out.filePath(QStringLiteral("copy.dbc"));
        const QString part = target + QStringLiteral(".part");
        int held = -1;
        if (left == QLatin1String("stale") || left == QLatin1String("held")) {
            writeStaleCopy(part);
            writeFile(part + QStringLiteral("-journal"), "half a journal");
        } else if (left == QLatin1String("empty")) {
            writeFile(part, {});
        } else if (left == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(part));
        } else if (left == QLatin1String("user")) {
            writeFile(part, "a download of the user's");
        } else {
            writeFile(out.filePath(QStringLiteral("elsewhere")), "the user's");
            QVERIFY(QFile::link(out.filePath(QStringLiteral("elsewhere")), part));
        }
        if (left == QLatin1String("held")) {
            held = ::open(QFile::encodeName(part).constData(), O_RDONLY);
            QVERIFY(held >= 0 && ::flock(held, LOCK_EX | LOCK_NB) == 0);
        }
        const QByteArray partBefore = bytes(part);
        const QStringList before = namesIn(out.path());
        const QString failure = failureOf([&] { db.store().backup(target); });
        if (held >= 0)
            ::close(held);
        if (said.isEmpty()) {
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            QCOMPARE(valueIn(target, QStringLiteral("SELECT count(*) FROM taxpayer")).toInt(), 1);
            QCOMPARE(namesIn(out.path()), QStringList{QStringLiteral("copy.dbc")});
            return;
        }
        QVERIFY2(failure.contains(said), qPrintable(failure));
        QCOMPARE(namesIn(out.path()), before);
        QCOMPARE(bytes(part), partBefore);
    }

    // Every copy into the database's own folder for copies removes what
    // killed copies left there, and nothing else.
    void staleCopiesInTheDatabasesFolderRemoved() {
        TestDatabase db;
        db.addTaxpayer(QStringLiteral("ООО Ромашка"));
        const QString folder = db.dir() + QStringLiteral("/DB/backup");
        QVERIFY(QDir().mkpath(folder));
        const auto in = [&](const char* name) { return folder + QLatin1Char('/') + QLatin1String(name); };
        writeStaleCopy(in("db_plat-2026-03-01-101010-v1.dbc.part"));               // a killed upgrade
        writeFile(in("db_plat-2026-03-01-101010-v1.dbc.part-journal"), "journal"); // with its journal
        writeStaleCopy(in("db_plat-2026-02-27.dbc.part"));                         // a killed menu copy
        writeFile(in("db_plat-2026-02-26.dbc.part"), {});                          // an empty one
        writeFile(in("gone.dbc.part-wal"), "a log without its copy");
        writeFile(in("film.mkv.part"), "a download of the user's");
        writeFile(in("notes.txt"), "the user's");
        writeStaleCopy(in("being-written.dbc.part"));
        const int held = ::open(QFile::encodeName(in("being-written.dbc.part")).constData(), O_RDONLY);
        QVERIFY(held >= 0 && ::flock(held, LOCK_EX | LOCK_NB) == 0);

        db.store().backup(in("db_plat-2026-03-15.dbc"));
        ::close(held);
        QCOMPARE(
            namesIn(folder),
            (QStringList{QStringLiteral("being-written.dbc.part"), QStringLiteral("db_plat-2026-03-15.dbc"),
                         QStringLiteral("film.mkv.part"), QStringLiteral("notes.txt")}));
        QCOMPARE(bytes(in("film.mkv.part")), QByteArray("a download of the user's"));

        // The copy before an upgrade makes the folder when it is missing.
        QVERIFY(QDir(folder).removeRecursively());
        backupBeforeUpgrade(db.store().database(),
                            upgradeBackupPath(db.dbPath(), QDateTime::currentDateTime(), 1));
        QCOMPARE(namesIn(folder).size(), 1);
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

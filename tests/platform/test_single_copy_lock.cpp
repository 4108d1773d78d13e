/*
 * Checks SingleCopyLock, which lets one holder at a time have a given file. tryLock() answers
 * Taken, HeldElsewhere or Failed; a refused object can try again later, and after Failed
 * errorString() gives the cause. The rivals are other lock objects in the same process, under the
 * same or another name of the file, and a separate process started through the shell. Each test
 * works in its own temporary folder.
 */
#include "platform/single_copy_lock.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace tarvena;

namespace {

// Returns the path even when the file could not be created, so a failure here shows up later as a
// lock that fails. The text "database" is what the first test compares to see that locking left
// the contents alone.
QString makeFile(const QTemporaryDir& dir, const QString& name) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write("database");
    return path;
}

} // namespace

class TestSingleCopyLock : public QObject {
    Q_OBJECT

private slots:
    // The lock is held on the file itself: nothing is written into it or beside it.
    void oneHolderAtATimeAndNothingLeftBehind() {
        QTemporaryDir dir;
        const QString path = makeFile(dir, QStringLiteral("db.dbc"));
        SingleCopyLock first(path);
        QCOMPARE(first.tryLock(), SingleCopyLock::Outcome::Taken);
        QVERIFY(first.isLocked());

        // Two objects in one process must exclude each other. A lock owned by the process, such as
        // a POSIX fcntl record lock, would let the second one in.
        SingleCopyLock second(path);
        QCOMPARE(second.tryLock(), SingleCopyLock::Outcome::HeldElsewhere);
        QVERIFY(!second.isLocked());

        first.unlock();
        QVERIFY(!first.isLocked());
        QCOMPARE(second.tryLock(), SingleCopyLock::Outcome::Taken);
        second.unlock();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("database"));
        // Hidden entries are listed too, so a lock file with a leading dot would be noticed.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QStringLiteral("db.dbc")});
    }

    // Every name of one file meets the same lock.
    void everyNameOfTheFileMeetsTheLock_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("symbolic link") << "symlink";
        QTest::newRow("link to a link") << "chain";
        QTest::newRow("hard link") << "hardlink";
        QTest::newRow("linked folder") << "folder";
        QTest::newRow("relative path") << "relative";
    }
    void everyNameOfTheFileMeetsTheLock() {
        QFETCH(QString, name);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("DB")));
        const QString path = makeFile(dir, QStringLiteral("DB/db.dbc"));
        QString other;
        if (name == QLatin1String("symlink")) {
            other = dir.filePath(QStringLiteral("link.dbc"));
            QVERIFY(QFile::link(path, other));
        } else if (name == QLatin1String("chain")) {
            QVERIFY(QFile::link(path, dir.filePath(QStringLiteral("one.dbc"))));
            other = dir.filePath(QStringLiteral("two.dbc"));
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("one.dbc")), other));
        } else if (name == QLatin1String("hardlink")) {
            other = dir.filePath(QStringLiteral("hard.dbc"));
            // QFile::link() makes symbolic links, so a hard link needs the system call. The two
            // names then have different paths with no link to resolve, and only the identity of
            // the file shows that they are one.
            QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
        } else if (name == QLatin1String("folder")) {
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("DB")), dir.filePath(QStringLiteral("Base"))));
            other = dir.filePath(QStringLiteral("Base/db.dbc"));
        } else {
            other = QDir::current().relativeFilePath(path);
            QVERIFY(!other.startsWith(QLatin1Char('/')));
        }
        SingleCopyLock first(path);
        QCOMPARE(first.tryLock(), SingleCopyLock::Outcome::Taken);
        SingleCopyLock second(other);
        QCOMPARE(second.tryLock(), SingleCopyLock::Outcome::HeldElsewhere);
        first.unlock();
        QCOMPARE(second.tryLock(), SingleCopyLock::Outcome::Taken);
        // The lock is now held through the other name, so this tries the opposite direction, by
        // the original path.
        SingleCopyLock third(path);
        QCOMPARE(third.tryLock(), SingleCopyLock::Outcome::HeldElsewhere);
    }

    // Another process holding the file keeps it; once that process is gone,
    // however it ended, the lock is free.
    void anotherProcessHoldsItUntilItEnds() {
        const QString flockTool = QStandardPaths::findExecutable(QStringLiteral("flock"));
        if (flockTool.isEmpty())
            QSKIP("the flock tool (util-linux) is not installed");
        QTemporaryDir dir;
        const QString path = makeFile(dir, QStringLiteral("db.dbc"));
        QProcess holder; // one process: its shell takes the lock on a descriptor, then waits as cat
        // The shell gets the path as $0 and the flock tool as $1, so neither is parsed as script
        // text. Descriptor 9 stays open across exec, so the lock outlives the flock tool and is
        // held by cat, which waits on its standard input.
        holder.start(QStringLiteral("sh"),
                     {QStringLiteral("-c"),
                      QStringLiteral("exec 9<\"$0\"; \"$1\" -x 9 && echo held && exec cat"), path,
                      flockTool});
        // The word "held" is printed only after the lock is taken; trying sooner could find the
        // file still free.
        QVERIFY(holder.waitForReadyRead(10000));
        SingleCopyLock lock(path);
        QCOMPARE(lock.tryLock(), SingleCopyLock::Outcome::HeldElsewhere);

        // kill() gives the process no chance to release anything itself; the system drops the lock
        // when the descriptor closes. The end has to be awaited before trying again.
        holder.kill();
        QVERIFY(holder.waitForFinished(10000));
        QCOMPARE(lock.tryLock(), SingleCopyLock::Outcome::Taken);
    }

    // A file that is not there, or a folder in its place, cannot be locked, and says why.
    void whatCannotBeLockedSaysWhy_data() {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QString>("cause");
        QTest::newRow("no file") << "missing" << QStringLiteral("файла нет");
        QTest::newRow("link to nothing") << "dangling" << QStringLiteral("файла нет");
        QTest::newRow("folder in its place") << "folder" << QStringLiteral("на месте файла стоит папка");
        QTest::newRow("a file where a folder is named")
            << "file as folder" << QStringLiteral("часть пути к файлу не является папкой");
    }
    void whatCannotBeLockedSaysWhy() {
        QFETCH(QString, shape);
        QFETCH(QString, cause);
        QTemporaryDir dir;
        // For "missing" this path is used as it is, with nothing created there. For "file as
        // folder" DB is a plain file, and the path goes through it as DB/db.dbc.
        QString path = dir.filePath(QStringLiteral("db.dbc"));
        if (shape == QLatin1String("dangling"))
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone.dbc")), path));
        else if (shape == QLatin1String("folder"))
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("db.dbc")));
        else if (shape == QLatin1String("file as folder"))
            path = makeFile(dir, QStringLiteral("DB")) + QStringLiteral("/db.dbc");
        SingleCopyLock lock(path);
        QCOMPARE(lock.tryLock(), SingleCopyLock::Outcome::Failed);
        QVERIFY(!lock.isLocked());
        QCOMPARE(lock.errorString(), cause);
    }
};

QTEST_MAIN(TestSingleCopyLock)
#include "test_single_copy_lock.moc"

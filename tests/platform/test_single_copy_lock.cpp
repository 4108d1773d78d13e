#include "platform/single_copy_lock.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace tarvena;

class TestSingleCopyLock : public QObject {
    Q_OBJECT

private slots:
    void oneHolderAtATimeAndTheFileGoesWithIt() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("db.dbc.lock"));
        SingleCopyLock first(path);
        QCOMPARE(first.tryLock(), SingleCopyLock::Outcome::Taken);
        QVERIFY(first.isLocked());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray::number(qint64(getpid())) + '\n');

        SingleCopyLock second(path);
        QCOMPARE(second.tryLock(), SingleCopyLock::Outcome::HeldElsewhere);
        QVERIFY(!second.isLocked());

        first.unlock();
        QVERIFY(!first.isLocked());
        QVERIFY(!QFile::exists(path));
        QCOMPARE(second.tryLock(), SingleCopyLock::Outcome::Taken);
    }

    // Another process holding the file keeps it; once that process is gone,
    // whatever it left in the file, the lock is free.
    void anotherProcessHoldsItUntilItEnds() {
        const QString flockTool = QStandardPaths::findExecutable(QStringLiteral("flock"));
        if (flockTool.isEmpty())
            QSKIP("the flock tool (util-linux) is not installed");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("db.dbc.lock"));
        QProcess holder; // one process: its shell takes the lock on a descriptor, then waits as cat
        holder.start(QStringLiteral("sh"),
                     {QStringLiteral("-c"),
                      QStringLiteral("exec 9>\"$0\"; \"$1\" -x 9 && echo held && exec cat"), path,
                      flockTool});
        QVERIFY(holder.waitForReadyRead(10000));
        SingleCopyLock lock(path);
        QCOMPARE(lock.tryLock(), SingleCopyLock::Outcome::HeldElsewhere);

        holder.kill();
        QVERIFY(holder.waitForFinished(10000));
        QVERIFY(QFile::exists(path)); // left behind by the process that died
        QCOMPARE(lock.tryLock(), SingleCopyLock::Outcome::Taken);
    }

    void aFolderThatCannotHoldTheFileFails() {
        QTemporaryDir dir;
        SingleCopyLock lock(dir.filePath(QStringLiteral("no-such-folder/db.dbc.lock")));
        QCOMPARE(lock.tryLock(), SingleCopyLock::Outcome::Failed);
        QVERIFY(!lock.isLocked());
        QVERIFY(!lock.errorString().isEmpty());
    }
};

QTEST_MAIN(TestSingleCopyLock)
#include "test_single_copy_lock.moc"

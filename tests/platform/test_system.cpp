/*
 * Runs QtSqliteDriverCheck against the installed Qt and against entries made in a temporary
 * folder, checking the driver's file name, the folder it belongs in and the test for its presence.
 */
#include "platform/system.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tarvena;

class TestSystem : public QObject {
    Q_OBJECT

private slots:
    // The program needs Qt's SQLite driver; on a machine set up by the
    // project's scripts it is installed.
    void findsTheInstalledSqliteDriver() {
        QtSqliteDriverCheck check;
        QCOMPARE(check.driverFileName(), QStringLiteral("libqsqlite.so"));
        QVERIFY(check.systemFolder().endsWith(QStringLiteral("/sqldrivers")));
        QVERIFY(check.fileExists(check.systemFolder() + QLatin1Char('/') + check.driverFileName()));
    }

    void fileTestNeedsAFile() {
        QTemporaryDir dir;
        QtSqliteDriverCheck check;
        QVERIFY(!check.fileExists(dir.filePath(QStringLiteral("libqsqlite.so"))));
        // A folder that bears the driver's name must not count as the driver; fileExists() has to
        // look at the kind of entry, not just the name.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("libqsqlite.so")));
        QVERIFY(!check.fileExists(dir.filePath(QStringLiteral("libqsqlite.so"))));
        QFile f(dir.filePath(QStringLiteral("real.so")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QVERIFY(check.fileExists(f.fileName()));
    }
};

QTEST_GUILESS_MAIN(TestSystem)
#include "test_system.moc"

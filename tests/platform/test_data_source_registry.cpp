#include "platform/data_source_registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace tarvena;

namespace {

QString readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

void writeAll(const QString& path, const QByteArray& data) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

} // namespace

class TestDataSourceRegistry : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QString ini() const { return dir_.filePath(QStringLiteral("cfg/odbc.ini")); }

private slots:
    void init() {
        QVERIFY(dir_.isValid());
        QDir(dir_.path()).removeRecursively();
        QVERIFY(QDir().mkpath(dir_.path()));
    }

    void writesAndReadsBackCreatingTheFolder() {
        IniDataSourceRegistry reg(ini());
        QVERIFY(!reg.keyExists(QStringLiteral("DSNTarvena")));
        reg.createKey(QStringLiteral("DSNTarvena"));
        const QString path = QStringLiteral("/дом/бухгалтер/Мои данные/DB/db_plat.dbc");
        reg.writeString(QStringLiteral("DSNTarvena"), QStringLiteral("SourceDB"), path);
        reg.writeString(QStringLiteral("DSNTarvena"), QStringLiteral("Description"), QString());
        QVERIFY(reg.keyExists(QStringLiteral("DSNTarvena")));
        QCOMPARE(reg.readString(QStringLiteral("DSNTarvena"), QStringLiteral("SourceDB")), path);
        QCOMPARE(reg.readString(QStringLiteral("DSNTarvena"), QStringLiteral("Description")), QString());
        // A missing value reads as empty text.
        QCOMPARE(reg.readString(QStringLiteral("DSNTarvena"), QStringLiteral("Deleted")), QString());
        // The file stays readable by hand: UTF-8, the path as written.
        QVERIFY(readAll(ini()).contains(QStringLiteral("SourceDB=/дом/бухгалтер/Мои данные/DB/db_plat.dbc")));
    }

    void findsEntryAndValueWithoutRegardToCase() {
        QVERIFY(QDir().mkpath(QFileInfo(ini()).path()));
        writeAll(ini(), "[dsntarvena]\ndeleted=Yes\nSourceDB=/old/DB/db_plat.dbc\n");
        IniDataSourceRegistry reg(ini());
        QVERIFY(reg.keyExists(QStringLiteral("DSNTarvena")));
        QVERIFY(reg.keyExists(QStringLiteral("DSNTARVENA")));
        QVERIFY(!reg.keyExists(QStringLiteral("DSNOther")));
        QCOMPARE(reg.readString(QStringLiteral("DSNTarvena"), QStringLiteral("Deleted")),
                 QStringLiteral("Yes"));
        reg.writeString(QStringLiteral("DSNTarvena"), QStringLiteral("Deleted"), QStringLiteral("YES"));
        // The same section and the same value are rewritten; nothing is doubled.
        QCOMPARE(readAll(ini()), QStringLiteral("[dsntarvena]\nSourceDB=/old/DB/db_plat.dbc\ndeleted=YES\n"));
    }

    void everyOperationFails_data() {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<int>("operation");
        const char* shapes[] = {"directory in place of the file", "file in place of the folder"};
        const char* ops[] = {"keyExists", "createKey", "readString", "writeString"};
        for (const char* shape : shapes)
            for (int op = 0; op < 4; ++op) {
                // A file in place of the folder leaves nothing to read: reading
                // an absent file is no failure, only writing is.
                if (QByteArray(shape).startsWith("file") && (op == 0 || op == 2))
                    continue;
                QTest::newRow(QByteArray(ops[op]).append(": ").append(shape).constData())
                    << QString::fromLatin1(shape) << op;
            }
    }
    void everyOperationFails() {
        QFETCH(QString, shape);
        QFETCH(int, operation);
        if (shape.startsWith(QLatin1String("directory"))) {
            QVERIFY(QDir().mkpath(ini()));
        } else {
            writeAll(QFileInfo(ini()).path(), "not a folder");
        }
        IniDataSourceRegistry reg(ini());
        const std::function<void()> ops[] = {
            [&] { reg.keyExists(QStringLiteral("DSNTarvena")); },
            [&] { reg.createKey(QStringLiteral("DSNTarvena")); },
            [&] { reg.readString(QStringLiteral("DSNTarvena"), QStringLiteral("Deleted")); },
            [&] {
                reg.writeString(QStringLiteral("DSNTarvena"), QStringLiteral("Deleted"),
                                QStringLiteral("YES"));
            },
        };
        QVERIFY_THROWS_EXCEPTION(RegistryError, ops[operation]());
    }

    void readingAMissingEntryFails() {
        IniDataSourceRegistry reg(ini());
        QVERIFY_THROWS_EXCEPTION(RegistryError,
                                 reg.readString(QStringLiteral("DSNTarvena"), QStringLiteral("Deleted")));
    }

    void defaultPathIsInTheUsersConfigFolder() {
        QVERIFY(IniDataSourceRegistry::defaultPath().endsWith(QStringLiteral("/.config/tarvena/odbc.ini")));
    }
};

QTEST_GUILESS_MAIN(TestDataSourceRegistry)
#include "test_data_source_registry.moc"

/*
 * Checks IniDataSourceRegistry against a real INI file in a temporary folder: an entry is a
 * section, and its strings are the "name=value" lines in it. Some tests write through the registry
 * and look at the text of the file, others put a hand-made file in place first and read it through
 * the registry. Failures are expected as RegistryError. The temporary folder is shared by the test
 * functions and emptied by init(), so none depends on what another left there.
 */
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

// The folder must exist already, since opening for writing creates only the file. QVERIFY returns
// from this helper alone: a failed open is recorded as a failure, but the calling test goes on.
// The data is flushed when f closes on leaving, before the caller reads the file.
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
    // The file lies one folder deeper than dir_, and init() does not create "cfg". That lets one
    // test see the registry make the folder itself, and another put a plain file in its place.
    QString ini() const { return dir_.filePath(QStringLiteral("cfg/odbc.ini")); }

private slots:
    // Qt Test runs this before each test function and each data row. The removal takes the
    // temporary folder itself as well, so mkpath has to put it back. Without it, the directory
    // that everyOperationFails() leaves at ini() would break the rows after it.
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
        // The caller's spelling "Deleted" differs from the file's "deleted". The lookup ignores
        // case and the line keeps the file's spelling, so only Yes becomes YES.
        reg.writeString(QStringLiteral("DSNTarvena"), QStringLiteral("Deleted"), QStringLiteral("YES"));
        // The same value of the same section is rewritten in its line; nothing is doubled or moved.
        QCOMPARE(readAll(ini()), QStringLiteral("[dsntarvena]\ndeleted=YES\nSourceDB=/old/DB/db_plat.dbc\n"));
    }

    // A value edited by hand is the text of its line after "=", whatever the
    // path holds (an INI reader would take a comma for a list, a semicolon
    // for a comment, quotes and backslashes for escapes).
    void handEditedValueIsTheLinesText_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("value");
        QTest::newRow("comma") << QByteArray("SourceDB=/home/buh/Отчёты, 2026/DB/db_plat.dbc")
                               << QStringLiteral("/home/buh/Отчёты, 2026/DB/db_plat.dbc");
        QTest::newRow("semicolon") << QByteArray("SourceDB=/home/buh/А;Б/DB/db_plat.dbc")
                                   << QStringLiteral("/home/buh/А;Б/DB/db_plat.dbc");
        QTest::newRow("double quote") << QByteArray("SourceDB=/home/buh/ООО \"Ромашка\"/DB/db_plat.dbc")
                                      << QStringLiteral("/home/buh/ООО \"Ромашка\"/DB/db_plat.dbc");
        // The C++ literal puts two characters in the file, a backslash and a t. A reader that
        // decodes escapes would turn them into a tab.
        QTest::newRow("backslash") << QByteArray("SourceDB=/home/buh/a\\tb/DB/db_plat.dbc")
                                   << QStringLiteral("/home/buh/a\\tb/DB/db_plat.dbc");
        // The test adds a line feed after this line, so the trailing \r makes a Windows line end.
        // It is dropped together with the blanks around the value.
        QTest::newRow("blanks around and a Windows line end")
            << QByteArray("SourceDB =  /home/buh/DB/db_plat.dbc  \r")
            << QStringLiteral("/home/buh/DB/db_plat.dbc");
        // One pair of quotes around the whole value is taken off, whereas the quotes inside the
        // value in the "double quote" row stay.
        QTest::newRow("the whole value in quotes") << QByteArray("SourceDB=\"/home/buh/a,b/DB/db_plat.dbc\"")
                                                   << QStringLiteral("/home/buh/a,b/DB/db_plat.dbc");
    }
    void handEditedValueIsTheLinesText() {
        QFETCH(QByteArray, line);
        QFETCH(QString, value);
        QVERIFY(QDir().mkpath(QFileInfo(ini()).path()));
        writeAll(ini(), "; made by hand\n[DSNTarvena]\nDeleted=YES\n" + line + "\nSourceType=DBC\n");
        IniDataSourceRegistry reg(ini());
        QCOMPARE(reg.readString(QStringLiteral("DSNTarvena"), QStringLiteral("SourceDB")), value);
        QCOMPARE(reg.readString(QStringLiteral("DSNTarvena"), QStringLiteral("SourceType")),
                 QStringLiteral("DBC"));
        // Writing another value leaves the hand-made line and the comment as they were.
        reg.writeString(QStringLiteral("DSNTarvena"), QStringLiteral("Deleted"), QStringLiteral("NO"));
        QVERIFY(readAll(ini()).startsWith(QStringLiteral("; made by hand\n")));
        QCOMPARE(reg.readString(QStringLiteral("DSNTarvena"), QStringLiteral("SourceDB")), value);
    }

    // What is written reads back as it was, whatever it holds.
    void writtenValueReadsBack_data() {
        QTest::addColumn<QString>("value");
        QTest::newRow("comma, semicolon, quote") << QStringLiteral("/дом/\"А, Б; В\"/DB/db_plat.dbc");
        QTest::newRow("equals sign") << QStringLiteral("/дом/a=b/DB/db_plat.dbc");
        QTest::newRow("blanks around") << QStringLiteral("  /дом/DB/db_plat.dbc ");
        // Reading takes off one pair of enclosing quotes, as the hand-edited row shows. Written
        // bare, this value would come back without its own quotes, so the line in the file has to
        // differ from the bare text.
        QTest::newRow("in quotes of its own") << QStringLiteral("\"/дом/DB/db_plat.dbc\"");
        QTest::newRow("empty") << QString();
    }
    void writtenValueReadsBack() {
        QFETCH(QString, value);
        IniDataSourceRegistry reg(ini());
        reg.createKey(QStringLiteral("DSNTarvena"));
        reg.writeString(QStringLiteral("DSNTarvena"), QStringLiteral("SourceDB"), value);
        reg.writeString(QStringLiteral("DSNTarvena"), QStringLiteral("SourceType"), QStringLiteral("DBC"));
        // A second registry object over the same path does the reading, so the value has to come
        // from the file and not from anything reg may hold in memory.
        QCOMPARE(
            IniDataSourceRegistry(ini()).readString(QStringLiteral("DSNTarvena"), QStringLiteral("SourceDB")),
            value);
    }

    // A value takes one line. Written as it is, this one would end after /a, and its second line
    // would open a section named Other. So writeString must throw, and the check afterwards shows
    // that no such section appeared.
    void valueOfSeveralLinesIsRefused() {
        IniDataSourceRegistry reg(ini());
        reg.createKey(QStringLiteral("DSNTarvena"));
        QVERIFY_THROWS_EXCEPTION(RegistryError,
                                 reg.writeString(QStringLiteral("DSNTarvena"), QStringLiteral("SourceDB"),
                                                 QStringLiteral("/a\n[Other]")));
        QVERIFY(!reg.keyExists(QStringLiteral("Other")));
    }

    // Values of one entry stay in its section, with other sections around it.
    void sectionsKeepTheirValues() {
        QVERIFY(QDir().mkpath(QFileInfo(ini()).path()));
        writeAll(ini(), "[Other]\nSourceDB=/other.dbc\n\n[DSNTarvena]\nDeleted=YES\n\n[Third]\nX=1\n");
        IniDataSourceRegistry reg(ini());
        reg.writeString(QStringLiteral("DSNTarvena"), QStringLiteral("SourceDB"),
                        QStringLiteral("/mine.dbc"));
        // The new line goes right after the last value of its own section, ahead of the blank line
        // before [Third]. Appended at the end of the file, it would belong to Third instead.
        QCOMPARE(readAll(ini()), QStringLiteral("[Other]\nSourceDB=/other.dbc\n\n[DSNTarvena]\nDeleted=YES\n"
                                                "SourceDB=/mine.dbc\n\n[Third]\nX=1\n"));
        QCOMPARE(reg.readString(QStringLiteral("Other"), QStringLiteral("SourceDB")),
                 QStringLiteral("/other.dbc"));
        QCOMPARE(reg.readString(QStringLiteral("DSNTarvena"), QStringLiteral("SourceDB")),
                 QStringLiteral("/mine.dbc"));
        QCOMPARE(reg.readString(QStringLiteral("Third"), QStringLiteral("SourceDB")), QString());
    }

    // Pairs two broken layouts with four operations: 2 x 4 = 8, less the two skipped reads, leaves
    // 6 rows. The operation travels as an index, so the order of names here must match the order
    // of calls in everyOperationFails().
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
        // The first shape makes a directory named odbc.ini, which cannot be opened as a file. The
        // other makes "cfg" a plain file, so the folder for odbc.ini cannot be created.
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

    // An entry that does not exist is an error, unlike a missing value of an existing entry, which
    // reads as empty text.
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

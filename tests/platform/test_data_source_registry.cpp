#include "platform/data_source_registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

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

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct stat statOf(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st;
}

// The message of what the operation threw; empty when it threw nothing.
QString failureOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const RegistryError& e) {
        return e.text();
    }
    return {};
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

    // Every byte but the value written stays: comments in another encoding,
    // line ends, the byte order mark, blanks around "=", the missing end of
    // the last line.
    void bytesOutsideTheValueKept_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("a Windows-1251 comment")
            << QByteArray("; \xcf\xf3\xf2\xfc \xea \xe1\xe0\xe7\xe5\n[DSNTarvena]\nDeleted=NO\n")
            << QStringLiteral("Deleted")
            << QByteArray("; \xcf\xf3\xf2\xfc \xea \xe1\xe0\xe7\xe5\n[DSNTarvena]\nDeleted=YES\n");
        QTest::newRow("Windows-1251 in another value and another section")
            << QByteArray("[Old]\nSourceDB=C:\\\xc4\xe0\xed\xed\xfb\xe5\\db.dbc\n[DSNTarvena]\nDeleted=NO\n")
            << QStringLiteral("Deleted")
            << QByteArray(
                   "[Old]\nSourceDB=C:\\\xc4\xe0\xed\xed\xfb\xe5\\db.dbc\n[DSNTarvena]\nDeleted=YES\n");
        QTest::newRow("Windows line ends, the value changed")
            << QByteArray("[DSNTarvena]\r\nDeleted = NO \r\nSourceType=DBC\r\n") << QStringLiteral("Deleted")
            << QByteArray("[DSNTarvena]\r\nDeleted = YES \r\nSourceType=DBC\r\n");
        QTest::newRow("Windows line ends, a new value")
            << QByteArray("[DSNTarvena]\r\nSourceType=DBC\r\n\r\n[Other]\r\nX=1\r\n")
            << QStringLiteral("Deleted")
            << QByteArray("[DSNTarvena]\r\nSourceType=DBC\r\nDeleted=YES\r\n\r\n[Other]\r\nX=1\r\n");
        QTest::newRow("byte order mark")
            << QByteArray("\xef\xbb\xbf[DSNTarvena]\nDeleted=\n") << QStringLiteral("Deleted")
            << QByteArray("\xef\xbb\xbf[DSNTarvena]\nDeleted=YES\n");
        QTest::newRow("last line without its end")
            << QByteArray("[DSNTarvena]\r\nSourceType=DBC") << QStringLiteral("Deleted")
            << QByteArray("[DSNTarvena]\r\nSourceType=DBC\r\nDeleted=YES");
        QTest::newRow("a new section after a last line without its end")
            << QByteArray("[Other]\r\nX=\xff") << QStringLiteral("Deleted")
            << QByteArray("[Other]\r\nX=\xff\r\n[DSNTarvena]\r\nDeleted=YES\r\n");
    }
    void bytesOutsideTheValueKept() {
        QFETCH(QByteArray, before);
        QFETCH(QString, name);
        QFETCH(QByteArray, after);
        QVERIFY(QDir().mkpath(QFileInfo(ini()).path()));
        writeAll(ini(), before);
        IniDataSourceRegistry reg(ini());
        reg.writeString(QStringLiteral("DSNTarvena"), name, QStringLiteral("YES"));
        QCOMPARE(bytesOf(ini()), after);
        QCOMPARE(IniDataSourceRegistry(ini()).readString(QStringLiteral("DSNTarvena"), name),
                 QStringLiteral("YES"));
    }

    // The same value again writes nothing; a new one comes as a whole new
    // file under the old name, with the old one's mode.
    void writtenOnlyWhenAValueChanges() {
        QVERIFY(QDir().mkpath(QFileInfo(ini()).path()));
        writeAll(ini(), "[DSNTarvena]\nDeleted=YES\nSourceDB=/a.dbc\n");
        QVERIFY(::chmod(QFile::encodeName(ini()).constData(), 0640) == 0);
        const struct stat before = statOf(ini());
        IniDataSourceRegistry reg(ini());
        reg.createKey(QStringLiteral("dsntarvena"));
        reg.writeString(QStringLiteral("DSNTarvena"), QStringLiteral("Deleted"), QStringLiteral("YES"));
        reg.writeString(QStringLiteral("DSNTarvena"), QStringLiteral("SourceDB"), QStringLiteral("/a.dbc"));
        QCOMPARE(statOf(ini()).st_ino, before.st_ino);
        QCOMPARE(statOf(ini()).st_mtim.tv_nsec, before.st_mtim.tv_nsec);

        reg.writeString(QStringLiteral("DSNTarvena"), QStringLiteral("SourceDB"), QStringLiteral("/b.dbc"));
        const struct stat after = statOf(ini());
        QVERIFY(after.st_ino != before.st_ino);
        QCOMPARE(after.st_mode & 07777, mode_t(0640));
        QCOMPARE(bytesOf(ini()), QByteArray("[DSNTarvena]\nDeleted=YES\nSourceDB=/b.dbc\n"));
        QCOMPARE(QDir(QFileInfo(ini()).path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("odbc.ini")});
    }

    // A section lacking the value never takes another section's; the rules
    // of the file as they stand.
    void valueOfItsOwnSectionOnly_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("value");
        QTest::newRow("the next section has it")
            << QByteArray("[DSNTarvena]\nDeleted=YES\n[Other]\nSourceDB=/other.dbc\n") << QString();
        QTest::newRow("the next section, its header among blanks")
            << QByteArray("[DSNTarvena]\nDeleted=YES\n  [ Other ]  \r\nSourceDB=/other.dbc\n") << QString();
        QTest::newRow("a later section of the same name has it")
            << QByteArray("[DSNTarvena]\nDeleted=YES\n[Other]\n[DSNTarvena]\nSourceDB=/second.dbc\n")
            << QString();
        QTest::newRow("before the first section")
            << QByteArray("SourceDB=/nowhere.dbc\n[DSNTarvena]\nDeleted=YES\n") << QString();
        QTest::newRow("in a comment with ;")
            << QByteArray("[DSNTarvena]\n; SourceDB=/commented.dbc\n[Other]\nSourceDB=/other.dbc\n")
            << QString();
        QTest::newRow("in a comment with #")
            << QByteArray("[DSNTarvena]\n  #SourceDB=/commented.dbc\n") << QString();
        QTest::newRow("a broken header is no section's end")
            << QByteArray("[DSNTarvena]\n[broken\nSourceDB=/mine.dbc\n") << QStringLiteral("/mine.dbc");
        QTest::newRow("its own, in another case") << QByteArray("[dsnTARVENA]\nSOURCEDB=/mine.dbc\n[Other]\n"
                                                                "SourceDB=/other.dbc\n")
                                                  << QStringLiteral("/mine.dbc");
        QTest::newRow("the first of two in the section")
            << QByteArray("[DSNTarvena]\nSourceDB=/first.dbc\nSourceDB=/second.dbc\n")
            << QStringLiteral("/first.dbc");
    }
    void valueOfItsOwnSectionOnly() {
        QFETCH(QByteArray, file);
        QFETCH(QString, value);
        QVERIFY(QDir().mkpath(QFileInfo(ini()).path()));
        writeAll(ini(), file);
        IniDataSourceRegistry reg(ini());
        QCOMPARE(reg.readString(QStringLiteral("DSNTarvena"), QStringLiteral("SourceDB")), value);
        // Written where it was read: the other sections stay as they were.
        reg.writeString(QStringLiteral("DSNTarvena"), QStringLiteral("SourceDB"), QStringLiteral("/new.dbc"));
        QCOMPARE(
            IniDataSourceRegistry(ini()).readString(QStringLiteral("DSNTarvena"), QStringLiteral("SourceDB")),
            QStringLiteral("/new.dbc"));
        if (file.contains("SourceDB=/other.dbc"))
            QCOMPARE(
                IniDataSourceRegistry(ini()).readString(QStringLiteral("Other"), QStringLiteral("SourceDB")),
                QStringLiteral("/other.dbc"));
        QCOMPARE(bytesOf(ini()).count("/new.dbc"), 1);
    }

    // The file is read once for every value of a start, and read again
    // only when it changed meanwhile.
    void readOnceForManyValues() {
        QVERIFY(QDir().mkpath(QFileInfo(ini()).path()));
        QByteArray file;
        for (int i = 0; i < 3000; ++i)
            file += "[Entry" + QByteArray::number(i) + "]\nSourceDB=/e" + QByteArray::number(i) + ".dbc\n";
        file += "[DSNTarvena]\nDeleted=NO\nSourceDB=/mine.dbc\n";
        writeAll(ini(), file);
        IniDataSourceRegistry reg(ini());
        for (int i = 0; i < 3000; i += 100)
            QCOMPARE(reg.readString(QStringLiteral("Entry%1").arg(i), QStringLiteral("SourceDB")),
                     QStringLiteral("/e%1.dbc").arg(i));
        QVERIFY(reg.keyExists(QStringLiteral("DSNTarvena")));
        reg.writeString(QStringLiteral("DSNTarvena"), QStringLiteral("Deleted"), QStringLiteral("YES"));
        QCOMPARE(reg.readString(QStringLiteral("DSNTarvena"), QStringLiteral("SourceDB")),
                 QStringLiteral("/mine.dbc"));
        QCOMPARE(reg.fileReads(), 1);
        // Changed by another program: read again.
        writeAll(ini(), "[DSNTarvena]\nSourceDB=/moved/mine.dbc\n");
        QCOMPARE(reg.readString(QStringLiteral("DSNTarvena"), QStringLiteral("SourceDB")),
                 QStringLiteral("/moved/mine.dbc"));
        QCOMPARE(reg.fileReads(), 2);
    }

    // What stands in the file's place is named, and nothing is written over it.
    void refusedFiles_data() {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QString>("said");
        QTest::newRow("a pipe") << QStringLiteral("fifo") << QStringLiteral("не обычный файл");
        QTest::newRow("a folder") << QStringLiteral("folder") << QStringLiteral("стоит папка");
        QTest::newRow("larger than 1 MiB") << QStringLiteral("big") << QStringLiteral("1048577 байт");
    }
    void refusedFiles() {
        QFETCH(QString, shape);
        QFETCH(QString, said);
        QVERIFY(QDir().mkpath(QFileInfo(ini()).path()));
        const QByteArray big = "[DSNTarvena]\nDeleted=NO\n; " + QByteArray(1024 * 1024 - 26, 'x') + "\n";
        if (shape == QLatin1String("fifo"))
            QVERIFY(::mkfifo(QFile::encodeName(ini()).constData(), 0644) == 0);
        else if (shape == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(ini()));
        else
            writeAll(ini(), big);
        QCOMPARE(QFileInfo(ini()).size() > 1024 * 1024, shape == QLatin1String("big"));
        IniDataSourceRegistry reg(ini());
        for (const std::function<void()>& operation : std::initializer_list<std::function<void()>>{
                 [&] { reg.keyExists(QStringLiteral("DSNTarvena")); },
                 [&] {
                     reg.writeString(QStringLiteral("DSNTarvena"), QStringLiteral("Deleted"),
                                     QStringLiteral("YES"));
                 }}) {
            const QString text = failureOf(operation);
            QVERIFY2(text.contains(said), qPrintable(text));
            QVERIFY2(text.contains(ini()), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("переименуйте или удалите")), qPrintable(text));
        }
        if (shape == QLatin1String("big"))
            QCOMPARE(bytesOf(ini()), big);
        QCOMPARE(QDir(QFileInfo(ini()).path())
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
                 QStringList{QStringLiteral("odbc.ini")});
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

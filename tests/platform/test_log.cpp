/*
 * Checks the masking of quoted values in a text, and LogFile, which takes Qt's logging output
 * between install() and uninstall() or gets lines directly through write(). Each LogFile test
 * works in its own temporary folder and judges by what it finds there. For the whole run a
 * category filter keeps the program's info lines on, and the previous filter is put back at the
 * end.
 */
#include "platform/log.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tarvena;

namespace {

QStringList linesOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The test runs with the program's info lines off (QT_LOGGING_RULES); this
// test is about them, so it turns them on again.
QLoggingCategory::CategoryFilter defaultFilter = nullptr;
// Runs the earlier filter first, then switches info on for categories that begin with "tarvena."
// (8 characters); in the other order the earlier rules could switch it off again. installFilter()
// calls this for the known categories before it returns, while defaultFilter is still null, hence
// the check.
void infoLinesToo(QLoggingCategory* category) {
    if (defaultFilter)
        defaultFilter(category);
    if (qstrncmp(category->categoryName(), "tarvena.", 8) == 0)
        category->setEnabled(QtInfoMsg, true);
}

} // namespace

class TestLog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { defaultFilter = QLoggingCategory::installFilter(infoLinesToo); }
    void cleanupTestCase() { QLoggingCategory::installFilter(defaultFilter); }

    void quotedValuesAreMasked_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("logged");
        QTest::newRow("nothing quoted") << QStringLiteral("Ошибка базы данных: чтение таблицы amount.")
                                        << QStringLiteral("Ошибка базы данных: чтение таблицы amount.");
        QTest::newRow("single quotes")
            << QStringLiteral("'1500,5,5' не является суммой (journal_platej, summa_plat).")
            << QStringLiteral("'…' не является суммой (journal_platej, summa_plat).");
        QTest::newRow("guillemets and double quotes")
            << QStringLiteral("Принтер «Бухгалтерия 2» не найден; файл \"/home/a/б.pdf\".")
            << QStringLiteral("Принтер «…» не найден; файл \"…\".");
        // Each pair of quotes is masked by itself; masking from the first quote to the last would
        // swallow the text between the two values.
        QTest::newRow("two values") << QStringLiteral("'a' и 'b'") << QStringLiteral("'…' и '…'");
    }
    void quotedValuesAreMasked() {
        QFETCH(QString, text);
        QFETCH(QString, logged);
        QCOMPARE(withoutQuotedValues(text), logged);
    }

    void linesCarryLevelAndCategory() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tarvena.log"));
        {
            LogFile log(path);
            log.install();
            qCInfo(lcStart) << "запуск";
            qCWarning(lcDatabase) << "не открыта";
            // After uninstall() the next message must not reach the file, which is why two lines
            // are expected from three messages.
            log.uninstall();
            qCInfo(lcStart) << "после";
        }
        const QStringList lines = linesOf(path);
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].endsWith(QStringLiteral(" info tarvena.start: запуск")), qPrintable(lines[0]));
        QVERIFY2(lines[1].endsWith(QStringLiteral(" warning tarvena.database: не открыта")),
                 qPrintable(lines[1]));
        QVERIFY(QDateTime::fromString(lines[0].section(QLatin1Char(' '), 0, 0), Qt::ISODateWithMs).isValid());
    }

    void rotatedBySizeAndKeptToAFew() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tarvena.log"));
        // At most 300 bytes a file and two older files beside the current one. The numbers are
        // padded to two digits, 7 as "07", so the last two characters of a line give its number.
        LogFile log(path, 300, 2);
        for (int i = 0; i < 40; ++i)
            log.write(QtInfoMsg, "tarvena.start",
                      QStringLiteral("строка %1").arg(i, 2, 10, QLatin1Char('0')));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name),
                 (QStringList{QStringLiteral("tarvena.log"), QStringLiteral("tarvena.log.1"),
                              QStringLiteral("tarvena.log.2")}));
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files))
            QVERIFY(QFileInfo(dir.filePath(name)).size() <= 300);
        // The newest line is in the file itself, the ones before it in .1, in order.
        QVERIFY(linesOf(path).constLast().endsWith(QStringLiteral("строка 39")));
        const QStringList older = linesOf(path + QStringLiteral(".1"));
        const QStringList newest = linesOf(path);
        const int last = older.constLast().right(2).toInt();
        QCOMPARE(newest.constFirst().right(2).toInt(), last + 1);
    }

    void unwritableFolderLosesLinesQuietly() {
        QTemporaryDir dir;
        // A folder where the log file must be.
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("tarvena.log"))));
        LogFile log(dir.filePath(QStringLiteral("tarvena.log")));
        // The line has nowhere to go. write() must return without throwing and must not put a file
        // in place of the folder.
        log.write(QtWarningMsg, "tarvena.error", QStringLiteral("ничего"));
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("tarvena.log"))).isDir());
    }
};

QTEST_GUILESS_MAIN(TestLog)
#include "test_log.moc"

#include "core/bik_directory.h"
#include "core/error.h"
#include "tests/fixtures/ed807_files.h"

#include <QBuffer>
#include <QTest>

using namespace tarvena;

namespace {

struct Read {
    BikDirectoryDate date;
    QList<BikEntry> entries;
};

Read readBytes(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    Read read;
    read.date = readBikDirectory(buffer, [&](const BikEntry& e) { read.entries.append(e); });
    return read;
}

const BikEntry* entryOf(const Read& read, const QString& bik) {
    for (const BikEntry& e : read.entries)
        if (e.bik == bik)
            return &e;
    return nullptr;
}

} // namespace

class TestBikDirectory : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The directory as published (windows-1251) and as UTF-8 reads the
    // same: each participant with its names, place and dates, and the
    // account an order names for it.
    void readsEveryKindOfParticipant_data() {
        QTest::addColumn<QString>("encoding");
        QTest::newRow("windows-1251, as published") << QStringLiteral("windows-1251");
        QTest::newRow("UTF-8") << QStringLiteral("UTF-8");
    }
    void readsEveryKindOfParticipant() {
        QFETCH(QString, encoding);
        const QByteArray bytes = test::ed807Bytes(encoding);
        if (encoding != QLatin1String("UTF-8"))
            QVERIFY(bytes != test::ed807Bytes(QStringLiteral("UTF-8")).replace("UTF-8", "windows-1251"));
        const Read read = readBytes(bytes);
        QCOMPARE(read.date.edDate, QDate(2027, 1, 4));
        QCOMPARE(read.date.businessDay, QDate(2027, 1, 5));
        QCOMPARE(read.date.inForce(), QDate(2027, 1, 5));
        QStringList biks;
        for (const BikEntry& e : read.entries)
            biks << e.bik;
        QCOMPARE(biks, (QStringList{"044525225", "044525000", "004525988", "044525999", "044525593"}));

        const BikEntry* bank = entryOf(read, QStringLiteral("044525225"));
        QCOMPARE(bank->name, QStringLiteral("ПАО СБЕРБАНК"));
        QCOMPARE(bank->city(), QStringLiteral("г. Москва"));
        QCOMPARE(bank->fullName(), QStringLiteral("ПАО СБЕРБАНК г. Москва"));
        QCOMPARE(bank->postIndex, QStringLiteral("117997"));
        QCOMPARE(bank->address, QStringLiteral("ул Вавилова, 19"));
        QCOMPARE(bank->region, QStringLiteral("45"));
        QCOMPARE(bank->participantType, QStringLiteral("20"));
        QCOMPARE(bank->dateIn, QDate(1991, 6, 20));
        QCOMPARE(bank->account, QStringLiteral("30101810400000000225"));
        QVERIFY(!bank->closed());

        const BikEntry* bankOfRussia = entryOf(read, QStringLiteral("044525000"));
        QCOMPARE(bankOfRussia->name, QStringLiteral("ГУ БАНКА РОССИИ ПО ЦФО"));
        QCOMPARE(bankOfRussia->participantType, QStringLiteral("00"));
        QCOMPARE(bankOfRussia->account, QString());
        QVERIFY(!bankOfRussia->closed());

        const BikEntry* treasury = entryOf(read, QStringLiteral("004525988"));
        QCOMPARE(treasury->name, QStringLiteral("ГУ БАНКА РОССИИ ПО ЦФО//УФК ПО Г. МОСКВЕ"));
        QCOMPARE(treasury->account, QStringLiteral("40102810545370000003"));
        QVERIFY(!treasury->closed());

        const BikEntry* closed = entryOf(read, QStringLiteral("044525999"));
        QCOMPARE(closed->name, QStringLiteral("АО «ЗАКРЫТЫЙ БАНК»"));
        QCOMPARE(closed->dateOut, QDate(2026, 10, 1));
        QCOMPARE(closed->status, QStringLiteral("PSDL"));
        QVERIFY(closed->closed());
        QCOMPARE(closed->account, QString()); // its account is closed too

        // The closed account before the one in force is passed over.
        QCOMPARE(entryOf(read, QStringLiteral("044525593"))->account, QStringLiteral("30101810200000000593"));
    }

    // A participant is closed by its exclusion date or by its status alone.
    void closedByDateOrStatus_data() {
        QTest::addColumn<QString>("attributes");
        QTest::addColumn<bool>("closed");
        QTest::newRow("in force") << R"(ParticipantStatus="PSAC")" << false;
        QTest::newRow("no status") << QString() << false;
        QTest::newRow("being excluded") << R"(ParticipantStatus="PSDL")" << true;
        QTest::newRow("excluded on a day") << R"(DateOut="2026-12-31" ParticipantStatus="PSAC")" << true;
    }
    void closedByDateOrStatus() {
        QFETCH(QString, attributes);
        QFETCH(bool, closed);
        const QString xml = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<ED807 xmlns="urn:cbr-ru:ed:v2.0" EDDate="2027-01-04"><BICDirectoryEntry BIC="044525777">
<ParticipantInfo NameP="БАНК" %1/></BICDirectoryEntry></ED807>)")
                                .arg(attributes);
        const Read read = readBytes(xml.toUtf8());
        QCOMPARE(read.entries.size(), 1);
        QCOMPARE(read.entries[0].closed(), closed);
        // Without BusinessDay the directory is of its EDDate.
        QCOMPARE(read.date.inForce(), QDate(2027, 1, 4));
    }

    // A file that is not a sound directory is refused, with the cause and
    // the line, never read in part as if it were whole.
    void damagedFilesAreRefused_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("cause");
        const QByteArray whole = test::ed807Bytes(QStringLiteral("UTF-8"));
        QTest::newRow("cut short") << whole.left(whole.size() / 2) << QStringLiteral("файл оборван");
        QTest::newRow("broken markup") << QByteArray(whole).replace("<Accounts Account", "<Accounts <Account")
                                       << QStringLiteral("нарушена разметка XML");
        QTest::newRow("another message")
            << QByteArray(whole).replace("ED807", "ED101") << QStringLiteral("корневой элемент не ED807");
        QTest::newRow("another namespace") << QByteArray(whole).replace("urn:cbr-ru:ed:v2.0", "urn:other")
                                           << QStringLiteral("корневой элемент не ED807");
        QTest::newRow("a БИК of 8 digits")
            << QByteArray(whole).replace("BIC=\"044525593\"", "BIC=\"04452559\"")
            << QStringLiteral("БИК «04452559» не из 9 цифр");
        QTest::newRow("a date that is none")
            << QByteArray(whole).replace("DateOut=\"2026-10-01\"", "DateOut=\"01.10.2026\"")
            << QStringLiteral("DateOut «01.10.2026» не является датой");
        QTest::newRow("no name") << QByteArray(whole).replace("NameP=\"ПАО СБЕРБАНК\"", "")
                                 << QStringLiteral("у БИК 044525225 нет наименования");
        QTest::newRow("no entry") << QByteArray(R"(<?xml version="1.0"?><ED807 xmlns="urn:cbr-ru:ed:v2.0"/>)")
                                  << QStringLiteral("в справочнике нет ни одного БИК");
        QTest::newRow("empty file") << QByteArray() << QStringLiteral("в файле нет элемента ED807");
        QTest::newRow("a zip read as XML")
            << QByteArray("PK\x03\x04\x14\x00\x00\x00", 8) << QStringLiteral("нарушена разметка XML");
    }
    void damagedFilesAreRefused() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, cause);
        try {
            readBytes(bytes);
            QFAIL("the file was read");
        } catch (const Error& e) {
            QVERIFY2(
                e.summary().startsWith(QStringLiteral("Файл не является справочником БИК или поврежден: ")),
                qPrintable(e.text()));
            QVERIFY2(e.summary().contains(cause), qPrintable(e.text()));
            QVERIFY2(e.summary().contains(QStringLiteral("(строка ")), qPrintable(e.text()));
        }
    }
};

QTEST_GUILESS_MAIN(TestBikDirectory)
#include "test_bik_directory.moc"

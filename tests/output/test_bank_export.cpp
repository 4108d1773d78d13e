// Export of the journal's payment orders to the bank exchange file: the file
// byte for byte against a reviewed copy, the values of one order's section,
// the selection, the refused characters, and the cases that write nothing.

#include "core/error.h"
#include "core/journal_filter.h"
#include "data/browse_cursor.h"
#include "data/settings.h"
#include "data/store.h"
#include "output/bank_export.h"
#include "tests/fixtures/fixed_clock.h"
#include "tests/fixtures/scripted_port.h"
#include "tests/output/output_fixture.h"
#include "ui/command_context.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QtTest>

using namespace tarvena;
using namespace tarvena::test;

// Checks the bank export at two levels. Whole files go through exportToBank, with a scripted port
// that answers the save dialog and a fixed date and time, so the bytes written can be compared
// with a stored copy. Single orders and texts go straight to bankExchangeFields,
// buildBankExchange, bankCity and exchangePaymentKind, where a wrong value is easier to place.
// Tests that need a database build their own OrderBook, whose counter starts at 125, and the order
// numbers they expect follow from that. The metatype declared here lets a QTest data column carry
// FillingRules.
Q_DECLARE_METATYPE(tarvena::FillingRules)

namespace {

const QString kJournal = QStringLiteral("journal_platej");
// The macro is a string literal joined to the rest at compile time, so the stored copies are read
// from the source tree whatever the working directory is.
const QString kGoldenFolder = QStringLiteral(TARVENA_SOURCE_DIR "/tests/output/golden/");

// Members are initialised in the order of declaration: book must stand before cursors, and
// cursors, port and clock before ctx, because the later initialisers use the earlier members.
struct ExportFixture {
    OrderBook book;
    BrowseCursors cursors{book.db.store()};
    ScriptedPort port;
    // The clock says 20 March while ctx below is given 10 March, and the sample order is dated 15
    // March, so the three dates can be told apart in a result.
    FixedClock clock{QDate(2026, 3, 20)};
    CommandContext ctx{book.db.store(),           cursors, port, clock, QDate(2026, 3, 10),
                       QStringLiteral("JOURNAL"), nullptr, {},   {}};
    QTemporaryDir dir;

    // The order takes its number from the year's counter, so successive calls on a new fixture
    // give 125, 126, 127 and so on; the tests rely on the order of their add calls.
    int add(const JournalRow& row) { return book.db.addJournal(row); }
    // Paths lie inside the temporary directory, which is deleted with the fixture; whatever must
    // outlive the test has to be copied elsewhere.
    QString path(const QString& name = QStringLiteral("kl_to_1c.txt")) const { return dir.filePath(name); }
    // Opens the journal cursor and exports to path through the save dialog.
    void exportTo(const QString& target) {
        // May run on a journal that is already open: selectionLimitsTheOrders sets a filter and a
        // current row first and expects both to be there afterwards.
        cursors.journal().open();
        // The answer has to be scripted before the call, since the dialog is asked for while
        // exportToBank runs.
        port.onSave(target);
        // A constant time of day keeps the output the same from run to run.
        exportToBank(ctx, [] { return QTime(10, 20, 30); });
    }
};

// A file that cannot be opened reads as empty bytes, without an error of its own.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Undoes the encoding of the file, windows-1251 with CRLF line ends. Text that ends with CRLF
// gives one more, empty, string at the end of the list.
QStringList decodedLines(const QByteArray& bytes) {
    QStringDecoder decoder("windows-1251");
    return QString(decoder.decode(bytes)).split(QStringLiteral("\r\n"));
}

// The values of the lines with the key, in file order.
QStringList valuesOf(const QStringList& lines, const QString& key) {
    // The match is anchored at the start of the line and includes the equals sign, so РасчСчет
    // does not pick up ПлательщикРасчСчет, nor Плательщик the line of Плательщик1. For "Номер=126"
    // the key has 5 characters and the value starts at index 6.
    QStringList values;
    for (const QString& line : lines)
        if (line.startsWith(key + QLatin1Char('=')))
            values << line.mid(key.size() + 1);
    return values;
}

// A missing key gives a marker instead of an empty string, so a test that expects an empty value,
// such as "ПолучательКПП=", still fails when the key is not there at all.
QString valueOf(const ExchangeFields& fields, const QString& key) {
    for (const auto& [k, v] : fields)
        if (k == key)
            return v;
    return QStringLiteral("<no %1>").arg(key);
}

} // namespace

class TestBankExport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fileMatchesTheReviewedCopy_data();
    void fileMatchesTheReviewedCopy();
    void sectionValues_data();
    void sectionValues();
    void bankCity_data();
    void bankCity();
    void paymentKind_data();
    void paymentKind();
    void bankCityFromTheAddressFirst();
    void selectionLimitsTheOrders();
    void unencodableCharacterWritesNothing_data();
    void unencodableCharacterWritesNothing();
    void manyRefusedOrdersAreCounted();
    void failedWriteKeepsTheEarlierFile();
    void nothingToDo();
    void bankWithoutCityWritesNoFile();
    void stoppedExportLeavesNothing();
    void priorityIsOneDigit_data();
    void priorityIsOneDigit();
};

// Each row pairs a set of rules with its own stored copy, so a change in one set's output leaves
// the other's copy valid.
void TestBankExport::fileMatchesTheReviewedCopy_data() {
    QTest::addColumn<FillingRules>("rules");
    QTest::addColumn<QString>("golden");
    QTest::newRow("the program's rules") << FillingRules::Program << QStringLiteral("kl_to_1c.txt");
    QTest::newRow("today's rules") << FillingRules::Current << QStringLiteral("kl_to_1c_current.txt");
}

// Three orders of two accounts over March: an ordinary one, one of status 08
// with a tax and a recipient without KPP and a purpose on two lines, and one
// of a few kopecks without a document date. Under today's rules the first
// has a УИН, the others none, and a fourth is a single tax payment.
void TestBankExport::fileMatchesTheReviewedCopy() {
    QFETCH(FillingRules, rules);
    QFETCH(QString, golden);
    const QString kGolden = kGoldenFolder + golden;
    ExportFixture f;
    QVERIFY(f.dir.isValid());
    setFillingRules(f.book.db.store(), rules);
    const bool current = rules == FillingRules::Current;
    OrderBook& b = f.book;
    const int account2 = b.db.addRasschet(b.payer, b.bank, QStringLiteral("40702810938000067890"));
    const int nalogNoKpp =
        b.db.addNalog(b.payer, QStringLiteral("18210606031031000110"), QStringLiteral("Земельный налог"),
                      QStringLiteral("45286575000"), {});
    const int bankP = b.db.addBankPoluch(QStringLiteral("Тверь"), QStringLiteral("6901000001"), {},
                                         QStringLiteral("042809001"), QStringLiteral("40102810545370000029"),
                                         QStringLiteral("Отделение Тверь г. Тверь"));
    const int poluchNoKpp =
        b.db.addPoluch(QStringLiteral("УФК Тверь"), bankP, QStringLiteral("6950000001"), {},
                       QStringLiteral("03100643000000013600"), {}, QStringLiteral("УФК по Тверской области"));

    JournalRow first = b.order();
    if (current)
        first.kod = QStringLiteral("18209965432109876543");
    f.add(first); // 125
    JournalRow second = b.order();
    second.dataPlat = QDate(2026, 3, 2);
    second.kopecks = 123456;
    second.idRasschet = account2;
    second.idNalog = nalogNoKpp;
    second.idPoluch = poluchNoKpp;
    second.status = QStringLiteral("08");
    second.dopNazv = {};
    second.kbk = QStringLiteral("18210606031031000110");
    second.naznPlat = QStringLiteral("Возврат излишне взысканного\r\nземельного налога");
    f.add(second); // 126
    JournalRow third = b.order();
    third.dataPlat = QDate(2026, 3, 31);
    third.kopecks = 5;
    third.status = QStringLiteral("02");
    third.datadocument = {};
    third.naznPlat = QStringLiteral("Пени по НДФЛ");
    f.add(third); // 127
    if (current) {
        f.add(b.enpOrder()); // 128
    }

    QSignalSpy writes(&b.db.store(), &Store::changed);
    f.exportTo(f.path());

    // Ends with how many orders went to which file.
    QCOMPARE(f.port.messageTexts(),
             QStringList{QStringLiteral("Выгружено в банк платежных поручений: %1.\nФайл: %2")
                             .arg(current ? 4 : 3)
                             .arg(f.path())});
    QCOMPARE(f.port.messages.at(0).icon, MsgIcon::Information);
    QCOMPARE(f.port.saveRequests.size(), 1);
    QCOMPARE(f.port.saveRequests.at(0).fileName, QStringLiteral("kl_to_1c.txt"));
    QCOMPARE(f.port.saveRequests.at(0).defaultSuffix, QStringLiteral("txt"));
    // The journal is only read: no print stamp, no write at all.
    QCOMPARE(writes.count(), 0);
    for (const Record& order : b.db.store().walk(kJournal))
        QVERIFY(order.value(QStringLiteral("data_print")).isNull());

    const QByteArray actual = readAll(f.path());
    const QByteArray expected = readAll(kGolden);
    if (actual != expected) {
        const QString copy = QDir::current().filePath(golden + QStringLiteral(".actual"));
        QFile out(copy);
        if (out.open(QIODevice::WriteOnly))
            out.write(actual);
        QFAIL(qPrintable(QStringLiteral("%1 differs from %2 (or is missing); the file written is kept at %3")
                             .arg(f.path(), kGolden, copy)));
    }
}

void TestBankExport::sectionValues_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<QDate>("datadocument");
    QTest::addColumn<QString>("nalogKpp");
    QTest::addColumn<QString>("poluchKpp");
    QTest::addColumn<QString>("dopNazv");
    QTest::addColumn<QString>("naznPlat");
    QTest::addColumn<qint64>("kopecks");
    QTest::addColumn<QStringList>("expected"); // key=value

    const QDate doc(2026, 3, 1);
    const QString purpose = QStringLiteral("Налог за март");
    const auto lines = [](const char* text) { return QString::fromUtf8(text).split(QLatin1Char('|')); };
    QTest::newRow("ordinary order as printed, trimmed")
        << "01" << doc << "770101001"
        << "770701001"
        << "(ИП)" << purpose << qint64(150000)
        << lines("Номер=125|Дата=15.03.2026|Сумма=1500.00|ПлательщикСчет=40702810938000012345|"
                 "ПлательщикИНН=7701234567|ПлательщикКПП=770101001|Плательщик=ООО «Ромашка», г. Москва (ИП)|"
                 "Плательщик1=ООО «Ромашка», г. Москва (ИП)|ПлательщикРасчСчет=40702810938000012345|"
                 "ПлательщикБанк1=ПАО Сбербанк г. Москва|ПлательщикБанк2=г. Москва|ПлательщикБИК=044525225|"
                 "ПлательщикКорсчет=30101810400000000225|ПолучательСчет=03100643000000017300|"
                 "ПолучательИНН=7707329152|ПолучательКПП=770701001|"
                 "Получатель=УФК по г. Москве (ИФНС России № 7)|"
                 "Получатель1=УФК по г. Москве (ИФНС России № 7)|ПолучательРасчСчет=03100643000000017300|"
                 "ПолучательБанк1=ГУ Банка России по ЦФО|ПолучательБанк2=г. Москва|"
                 "ПолучательБИК=044583001|ПолучательКорсчет=40102810545370000003|ВидПлатежа=Электронно|"
                 "ВидОплаты=01|Очередность=5|СтатусСоставителя=01|ПоказательКБК=18210102010011000110|"
                 "ОКАТО=45286575000|ПоказательОснования=ТП|ПоказательПериода=МС.03.2026|"
                 "ПоказательНомера=15|ПоказательДаты=01.03.2026|ПоказательТипа=НС|"
                 "НазначениеПлатежа=Налог за март");
    QTest::newRow("status 08 zeroes the basis, period, number, date and type")
        << "08" << doc << "770101001"
        << "770701001"
        << "(ИП)" << purpose << qint64(150000)
        << lines("СтатусСоставителя=08|ПоказательКБК=18210102010011000110|ОКАТО=45286575000|"
                 "ПоказательОснования=0|ПоказательПериода=0|ПоказательНомера=0|ПоказательДаты=0|"
                 "ПоказательТипа=0");
    QTest::newRow("no document date gives 0")
        << "01" << QDate() << "770101001"
        << "770701001"
        << "" << purpose << qint64(150000) << lines("ПоказательНомера=15|ПоказательДаты=0");
    QTest::newRow("tax without KPP gives the payer 0, recipient without KPP stays empty")
        << "01" << doc << ""
        << ""
        << "" << purpose << qint64(150000) << lines("ПлательщикКПП=0|ПолучательКПП=");
    QTest::newRow("no status abbreviation leaves no trailing blank")
        << "01" << doc << "770101001"
        << "770701001"
        << "" << purpose << qint64(150000) << lines("Плательщик1=ООО «Ромашка», г. Москва");
    QTest::newRow("line breaks inside the purpose become blanks")
        << "01" << doc << "770101001"
        << "770701001"
        << ""
        << "Налог\r\nза март\nи\rапрель" << qint64(150000)
        << lines("НазначениеПлатежа=Налог за март и апрель");
    QTest::newRow("tab, SOH and BEL inside the purpose become blanks")
        << "01" << doc << "770101001"
        << "770701001"
        << "" << QStringLiteral("Налог\tза\x01март\x07и\x7f\u0085апрель\t") << qint64(150000)
        << lines("НазначениеПлатежа=Налог за март и  апрель");
    QTest::newRow("kopecks") << "01" << doc << "770101001"
                             << "770701001"
                             << "" << purpose << qint64(123456) << lines("Сумма=1234.56");
    QTest::newRow("below one rouble") << "01" << doc << "770101001"
                                      << "770701001"
                                      << "" << purpose << qint64(5) << lines("Сумма=0.05");
}

void TestBankExport::sectionValues() {
    QFETCH(QString, status);
    QFETCH(QDate, datadocument);
    QFETCH(QString, nalogKpp);
    QFETCH(QString, poluchKpp);
    QFETCH(QString, dopNazv);
    QFETCH(QString, naznPlat);
    QFETCH(qint64, kopecks);
    QFETCH(QStringList, expected);

    OrderBook b;
    JournalRow row = b.order();
    row.status = status;
    row.datadocument = datadocument;
    row.dopNazv = dopNazv;
    row.naznPlat = naznPlat;
    row.kopecks = kopecks;
    row.idNalog = b.db.addNalog(b.payer, QStringLiteral("18210102010011000110"), QStringLiteral("НДФЛ"),
                                QStringLiteral("45286575000"), nalogKpp);
    row.idPoluch = b.db.addPoluch(QStringLiteral("УФК"), b.bankPoluch, QStringLiteral("7707329152"),
                                  poluchKpp, QStringLiteral("03100643000000017300"), {},
                                  QStringLiteral("УФК по г. Москве (ИФНС России № 7)"));
    qint64 rowid = 0;
    b.db.addJournal(row, &rowid);

    const Record order = b.journalRecord(rowid);
    const ExchangeFields fields = bankExchangeFields(order, b.db.store());
    QCOMPARE(fields.size(), 35);
    // The file's section, which the writer makes its own way, holds the same lines.
    QString section = QStringLiteral("\r\nСекцияДокумент=Платежное поручение\r\n");
    for (const auto& [key, value] : fields)
        section += key + QLatin1Char('=') + value + QStringLiteral("\r\n");
    section += QStringLiteral("КонецДокумента\r\nКонецФайла\r\n");
    const BankExchange file = buildBankExchange({order}, b.db.store(), QDate(2026, 3, 31), QTime(10, 0));
    QVERIFY(file.refusals.isEmpty());
    QVERIFY(file.banksWithoutCity.isEmpty());
    const QString text = QStringDecoder("windows-1251").decode(file.content);
    QVERIFY2(text.endsWith(section), qPrintable(text));
    for (const QString& line : expected) {
        const QString key = line.section(QLatin1Char('='), 0, 0);
        QCOMPARE(key + QLatin1Char('=') + valueOf(fields, key), line);
    }
    if (expected.size() == 35) { // the full section: also the order of the keys
        QStringList keys;
        for (const auto& [key, value] : fields)
            keys << key + QLatin1Char('=') + value;
        QCOMPARE(keys, expected);
    }
}

// The city of the "Банк2" keys: after "г." (or "г", "город"), up to a comma,
// semicolon, slash or bracket; the address before the full name.
void TestBankExport::bankCity_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("fullName");
    QTest::addColumn<QString>("city");
    const auto row = [](const char* name, const char* address, const char* full, const char* city) {
        QTest::newRow(name) << QString::fromUtf8(address) << QString::fromUtf8(full)
                            << QString::fromUtf8(city);
    };
    row("name with the city at its end", "", "ПАО Сбербанк г. Москва", "г. Москва");
    row("Treasury's bank, \"г\" without a point", "",
        "ОКЦ № 7 ГУ Банка России по ЦФО//УФК по Тульской области, г Тула", "г. Тула");
    row("address before the name", "300041, Тульская обл., г.Тула, ул. Ленина, 2", "ПАО Сбербанк г. Москва",
        "г. Тула");
    row("address with a settlement before the name", "Московская обл., пос. Развилка", "Банк г. Москва",
        "п. Развилка");
    row("address without a city: the name", "Московская обл., ул. Ленина, 2", "Банк г. Москва", "г. Москва");
    row("the Treasury's form: the city after the office", "",
        "ГУ Банка России по ЦФО//УФК по г. Москве г. Москва", "г. Москва");
    row("city first, then the street", "Москва, ул. Неглинная, д. 12", "ЦБ РФ", "г. Москва");
    row("city of two parts first", "Санкт-Петербург, Невский пр., 1", "Банк", "г. Санкт-Петербург");
    row("postal index, then the city with \"г\" after it", "109012, Москва г, ул. Ильинка", "УФК",
        "г. Москва");
    row("postal index, country and region first", "142100, Россия, Московская обл., Подольск, ул. Кирова, 1",
        "", "г. Подольск");
    row("\"г Москва\" in the address", "г Москва, ул. Ильинка, 9", "", "г. Москва");
    row("\"г.Москва\" without a blank", "", "Банк г.Москва", "г. Москва");
    row("the city with the street after it, no comma", "", "Банк г. Москва ул. Ильинка 9", "г. Москва");
    row("urban district", "г.о. Подольск, ул. Кирова, 1", "", "г.о. Подольск");
    row("urban district with a blank", "", "Банк, г. о. Подольск", "г.о. Подольск");
    row("urban settlement", "пгт Новый Свет", "", "пгт Новый Свет");
    row("village", "", "Отделение, с. Ивановское", "с. Ивановское");
    row("settlement", "", "Отделение, п. Развилка", "п. Развилка");
    row("a street first is no city", "ул. Ильинка, 9", "", "");
    row("a region alone is no city", "Московская обл.", "", "");
    row("\"город\" and a name of two words", "", "Банк, город Нижний Новгород", "г. Нижний Новгород");
    row("capital letters and a line break", "", "ПАО БАНК\nГ. САНКТ-ПЕТЕРБУРГ", "г. САНКТ-ПЕТЕРБУРГ");
    row("city in brackets", "", "АО Банк (г. Казань)", "г. Казань");
    row("\"г\" inside a word is no city", "", "ГУ Банка России по ЦФО", "");
    row("\"по г.\" names an office, not the bank's city", "", "ГУ Банка России по ЦФО//УФК по г. Москве", "");
    row("the city after an office's name", "", "Отделение Тула//УФК по г. Москве, г. Тула", "г. Тула");
    row("nothing", "", "", "");
}

void TestBankExport::bankCity() {
    QFETCH(QString, address);
    QFETCH(QString, fullName);
    QFETCH(QString, city);
    // The namespace is needed: inside this class the plain name bankCity means the test slot,
    // which takes no arguments.
    QCOMPARE(tarvena::bankCity(address, fullName), city);
}

void TestBankExport::paymentKind_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    // The name under test also serves as the label of the row.
    const auto row = [](const char* name, const char* kind) {
        QTest::newRow(name) << QString::fromUtf8(name) << QString::fromUtf8(kind);
    };
    row("ЭЛЕКТРОННО", "Электронно");
    // Blanks around the name and the case of its letters do not matter.
    row("  электронно ", "Электронно");
    row("ЭЛЕКТРОННЫЙ", "Электронно");
    row("ПОЧТОЙ", "Почтой");
    row("Телеграфом", "Телеграфом");
    row("СРОЧНО", "Срочно");
    // A name outside the known kinds gives an empty value; it is not passed on as it stands.
    row("ЧЕРЕЗ КАССУ", "");
    row("", "");
}

void TestBankExport::paymentKind() {
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QCOMPARE(exchangePaymentKind(name), kind);
}

// The city comes from the bank's address when that names one; each bank of
// the order gives its own.
void TestBankExport::bankCityFromTheAddressFirst() {
    OrderBook b;
    const int bank = b.db.addBank(QStringLiteral("Банк"), QStringLiteral("7707083893"), {},
                                  QStringLiteral("044525225"), {}, QStringLiteral("ПАО Сбербанк г. Москва"),
                                  QStringLiteral("420111, г. Казань, ул. Баумана, 1"));
    JournalRow row = b.order();
    row.idRasschet = b.db.addRasschet(b.payer, bank, QStringLiteral("40702810300180001774"));
    qint64 rowid = 0;
    b.db.addJournal(row, &rowid);
    const ExchangeFields fields = bankExchangeFields(b.journalRecord(rowid), b.db.store());
    QCOMPARE(valueOf(fields, QStringLiteral("ПлательщикБанк2")), QStringLiteral("г. Казань"));
    QCOMPARE(valueOf(fields, QStringLiteral("ПолучательБанк2")), QStringLiteral("г. Москва"));
    QCOMPARE(valueOf(fields, QStringLiteral("ПлательщикРасчСчет")), QStringLiteral("40702810300180001774"));
}

void TestBankExport::selectionLimitsTheOrders() {
    ExportFixture f;
    QVERIFY(f.dir.isValid());
    OrderBook& b = f.book;
    const int account2 = b.db.addRasschet(b.payer, b.bank, QStringLiteral("40702810938000067890"));
    const QDate days[] = {QDate(2026, 3, 1), QDate(2026, 3, 5), QDate(2026, 3, 9), QDate(2026, 3, 12)};
    for (int i = 0; i < 4; ++i) {
        JournalRow row = b.order();
        row.dataPlat = days[i];
        // The third order, number 127, goes to the second account, so the selected pair covers
        // both accounts.
        row.idRasschet = i == 2 ? account2 : b.account;
        f.add(row); // 125 ... 128
    }
    f.cursors.journal().open();
    JournalFilter filter;
    // Numbers 126 and 127 are the orders of 5 and 9 March; those of 1 and 12 March stay out on
    // either side.
    filter.add(FilterClause::numberRange(126, 127));
    f.cursors.journal().setFilter(filter);
    // Row 1 is not the first row, so an export that walked the journal and left it at the start
    // would be noticed below.
    f.cursors.journal().setCurrentRow(1);

    f.exportTo(f.path());
    QCOMPARE(f.port.messageTexts(),
             QStringList{QStringLiteral("Выгружено в банк платежных поручений: 2.\nФайл: %1").arg(f.path())});
    const QStringList lines = decodedLines(readAll(f.path()));
    QCOMPARE(valuesOf(lines, QStringLiteral("Номер")), (QStringList{"126", "127"}));
    // The period comes from the selected orders: over all four it would run from 1 to 12 March.
    QCOMPARE(valuesOf(lines, QStringLiteral("ДатаНачала")), QStringList{"05.03.2026"});
    QCOMPARE(valuesOf(lines, QStringLiteral("ДатаКонца")), QStringList{"09.03.2026"});
    QCOMPARE(valuesOf(lines, QStringLiteral("РасчСчет")),
             (QStringList{"40702810938000012345", "40702810938000067890"}));
    QCOMPARE(f.cursors.journal().currentRow(), 1); // the journal stays where it stood
    QVERIFY(f.cursors.journal().filtered());
}

void TestBankExport::unencodableCharacterWritesNothing_data() {
    QTest::addColumn<QString>("purpose");
    // An empty name keeps the usual recipient; a filled one replaces it.
    QTest::addColumn<QString>("recipientName");
    QTest::addColumn<bool>("earlierFile");
    QTest::addColumn<QString>("named"); // what the message must name
    QTest::newRow("in the purpose, new file") << QStringLiteral("Налог ✓ за март") << QString() << false
                                              << QStringLiteral("НазначениеПлатежа СИМВОЛ \"✓\" (U+2713)");
    // This letter is Latin, yet windows-1251 has no place for it, so it is refused like a symbol
    // would be.
    QTest::newRow("in the purpose, earlier file kept")
        << QStringLiteral("Café") << QString() << true << QStringLiteral("НазначениеПлатежа СИМВОЛ \"é\"");
    // This character takes two UTF-16 units in a QString. The message must show it whole, with the
    // code point U+1F600, not its halves.
    QTest::newRow("in the recipient's name, beyond the basic plane")
        << QStringLiteral("Налог") << QStringLiteral("УФК 😀") << false
        << QStringLiteral("ПОЛЕ Получатель СИМВОЛ \"😀\" (U+1F600)");
}

void TestBankExport::unencodableCharacterWritesNothing() {
    QFETCH(QString, purpose);
    QFETCH(QString, recipientName);
    QFETCH(bool, earlierFile);
    QFETCH(QString, named);

    ExportFixture f;
    QVERIFY(f.dir.isValid());
    OrderBook& b = f.book;
    // One clean order stands before the bad one: the whole export is refused, yet the message must
    // not blame number 125.
    f.add(b.order()); // 125, clean
    JournalRow bad = b.order();
    bad.naznPlat = purpose;
    if (!recipientName.isEmpty())
        bad.idPoluch = b.db.addPoluch(QStringLiteral("УФК"), b.bankPoluch, QStringLiteral("7707329152"),
                                      QStringLiteral("770701001"), QStringLiteral("03100643000000017300"), {},
                                      recipientName);
    f.add(bad); // 126
    const QByteArray before("earlier export\r\n");
    if (earlierFile) {
        // The file closes at the end of this block, so its content is on disk before the export
        // starts.
        QFile file(f.path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before);
    }

    f.exportTo(f.path());
    QCOMPARE(f.port.messages.size(), 1);
    const auto& message = f.port.messages.at(0);
    QCOMPARE(message.icon, MsgIcon::Warning);
    QVERIFY2(message.text.contains(QStringLiteral("N 126 ОТ 15.03.2026")), qPrintable(message.text));
    QVERIFY2(!message.text.contains(QStringLiteral("N 125")), qPrintable(message.text));
    QVERIFY2(message.text.contains(named), qPrintable(message.text));
    QVERIFY2(message.text.contains(QStringLiteral("ФАЙЛ НЕ ЗАПИСАН")), qPrintable(message.text));
    // Nothing new in the folder: no file, no temporary left behind.
    const QStringList files = QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden);
    // Hidden files are listed as well, so a temporary file with a leading dot would also fail the
    // test.
    QCOMPARE(files, earlierFile ? QStringList{"kl_to_1c.txt"} : QStringList());
    if (earlierFile)
        QCOMPARE(readAll(f.path()), before);
}

// A long list names the first twenty orders and counts the rest.
void TestBankExport::manyRefusedOrdersAreCounted() {
    // Calls buildBankExchange directly, so neither the dialog nor a file is involved.
    OrderBook b;
    JournalRow bad = b.order();
    bad.naznPlat = QStringLiteral("Налог ✓");
    QList<Record> orders;
    // The orders get numbers 125 to 147.
    for (int i = 0; i < 23; ++i) {
        qint64 rowid = 0;
        b.db.addJournal(bad, &rowid);
        orders << b.journalRecord(rowid);
    }
    const BankExchange exchange =
        buildBankExchange(orders, b.db.store(), QDate(2026, 3, 20), QTime(10, 20, 30));
    QVERIFY(exchange.content.isEmpty());
    // Twenty lines for orders and one for the rest, 23 - 20 = 3.
    QCOMPARE(exchange.refusals.size(), 21);
    // Index 19 is the twentieth order: 125 + 19 = 144.
    QVERIFY2(exchange.refusals.at(19).contains(QStringLiteral("N 144 ")),
             qPrintable(exchange.refusals.at(19)));
    QCOMPARE(exchange.refusals.at(20), QStringLiteral("- И ЕЩЕ 3"));
}

// A directory standing where the file must be: the error names the file and
// nothing else is left in the folder.
void TestBankExport::failedWriteKeepsTheEarlierFile() {
    ExportFixture f;
    QVERIFY(f.dir.isValid());
    f.add(f.book.order());
    // A directory with the target's name makes the write fail without relying on file permissions.
    QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("kl_to_1c.txt")));
    try {
        // A failed write leaves exportToBank as an Error, unlike refused characters, which are
        // reported in a message; reaching the next line means nothing was thrown.
        f.exportTo(f.path());
        QFAIL("the write did not fail");
    } catch (const Error& error) {
        QVERIFY2(error.text().contains(f.path()), qPrintable(error.text()));
    }
    // QDir::Files leaves directories out, so the one made above is not listed and an empty list
    // means no leftover file.
    QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    QVERIFY(QFileInfo(f.path()).isDir());
}

// A bank whose city is not found stops the export, found as the orders are
// written: the bank and what to mend named, each bank once, and no file (nor
// a temporary one) appears.
void TestBankExport::bankWithoutCityWritesNoFile() {
    ExportFixture f;
    const int bank =
        f.book.db.addBankPoluch(QStringLiteral("Банк без города"), {}, {}, QStringLiteral("044525999"), {},
                                QStringLiteral("АО «Банк»"), QStringLiteral("ул. Ильинка, 9"));
    const int recipient = f.book.db.addPoluch(QStringLiteral("Получатель"), bank);
    JournalRow row = f.book.order();
    row.idPoluch = recipient;
    f.add(row);
    f.add(row);
    f.add(f.book.order());
    f.exportTo(f.path());
    QCOMPARE(f.port.messages.size(), 1);
    const QString text = f.port.messages.at(0).text;
    QVERIFY2(text.contains(QStringLiteral("НЕ НАЙДЕН ГОРОД БАНКА")), qPrintable(text));
    QCOMPARE(text.count(QStringLiteral(
                 "- БАНК ПОЛУЧАТЕЛЯ «АО «Банк»», БИК 044525999 (СПРАВОЧНИК «БАНКИ ПОЛУЧАТЕЛЯ»)")),
             1);
    QVERIFY2(text.contains(QStringLiteral("УКАЖИТЕ ГОРОД В АДРЕСЕ БАНКА")), qPrintable(text));
    QVERIFY2(text.endsWith(QStringLiteral("ФАЙЛ НЕ ЗАПИСАН.")), qPrintable(text));
    QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    // The file's builder refuses the same orders on its own.
    QList<Record> orders;
    for (const Record& order : f.book.db.store().walk(kJournal))
        orders << order;
    const BankExchange exchange = buildBankExchange(orders, f.book.db.store(), QDate(2026, 3, 20), QTime());
    QVERIFY(exchange.content.isEmpty());
    QCOMPARE(exchange.banksWithoutCity.size(), 1);
}

// The stop button of the progress dialog: the earlier file as it was and
// nothing new in the folder, and the user told that nothing was written.
void TestBankExport::stoppedExportLeavesNothing() {
    ExportFixture f;
    QVERIFY(f.dir.isValid());
    for (int i = 0; i < 3; ++i)
        f.add(f.book.order());
    const QByteArray before("earlier export\r\n");
    {
        QFile file(f.path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before);
    }
    f.port.stopProgressAt(1);
    f.exportTo(f.path());
    QCOMPARE(f.port.progresses.size(), 1);
    QCOMPARE(f.port.progresses.at(0).options.stopCaption, QStringLiteral("Остановить"));
    QCOMPARE(f.port.progresses.at(0).options.total, 3);
    QVERIFY(f.port.progresses.at(0).closed);
    QCOMPARE(f.port.messageTexts(),
             QStringList{QStringLiteral("Выгрузка в банк остановлена. Файл не записан.")});
    QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"kl_to_1c.txt"});
    QCOMPARE(readAll(f.path()), before);
}

void TestBankExport::priorityIsOneDigit_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("written"); // empty: refused
    QTest::newRow("05 as the book keeps it") << "05"
                                             << "5";
    QTest::newRow("1") << "1"
                       << "1";
    QTest::newRow("06 is no priority") << "06"
                                       << "";
    QTest::newRow("00") << "00"
                        << "";
}

// Field 21 and the exchange file hold one digit from 1 to 5; a book entry
// that is not one stops the export with its order and code named.
void TestBankExport::priorityIsOneDigit() {
    QFETCH(QString, code);
    QFETCH(QString, written);
    ExportFixture f;
    QVERIFY(f.dir.isValid());
    JournalRow row = f.book.order();
    row.idOcher = f.book.db.addOcher(code, QStringLiteral("Очередь"));
    f.add(row);
    if (!written.isEmpty()) {
        f.exportTo(f.path());
        QCOMPARE(valuesOf(decodedLines(readAll(f.path())), QStringLiteral("Очередность")),
                 QStringList{written});
        return;
    }
    try {
        f.exportTo(f.path());
        QFAIL("exported");
    } catch (const Error& error) {
        QVERIFY2(error.text().contains(QStringLiteral("N 125 от 15.03.2026")), qPrintable(error.text()));
        QVERIFY2(error.text().contains(QStringLiteral("«%1»").arg(code)), qPrintable(error.text()));
        QVERIFY2(error.text().contains(QStringLiteral("справочнике очередности платежей")),
                 qPrintable(error.text()));
    }
    QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files), QStringList());
}

void TestBankExport::nothingToDo() {
    {
        // The user cancels the save dialog.
        ExportFixture f;
        f.add(f.book.order());
        f.cursors.journal().open();
        // An empty optional stands for a cancelled dialog. The export is called directly here
        // because exportTo scripts a path as the answer.
        f.port.onSave(std::nullopt);
        exportToBank(f.ctx, [] { return QTime(10, 20, 30); });
        QVERIFY(f.port.messages.isEmpty());
        QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
    {
        // A selection that shows no order: said so, no dialog.
        ExportFixture f;
        f.add(f.book.order());
        f.cursors.journal().open();
        JournalFilter filter;
        // The only order has number 125, so the range leaves nothing to export.
        filter.add(FilterClause::numberRange(500, 600));
        f.cursors.journal().setFilter(filter);
        exportToBank(f.ctx, [] { return QTime(10, 20, 30); });
        QCOMPARE(f.port.messageTexts(),
                 QStringList{QStringLiteral("НЕТ ПЛАТЕЖНЫХ ПОРУЧЕНИЙ ДЛЯ ВЫГРУЗКИ В БАНК")});
        // The check for an empty selection comes before the dialog, so the user is not asked for a
        // file that would not be written.
        QVERIFY(f.port.saveRequests.isEmpty());
    }
}

// Supplies main for this test program. The .moc file is included below because the class with
// Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestBankExport)
#include "test_bank_export.moc"

// The field values of a payment order: the thirty fields in order, with the
// padded texts of the columns, the two amount texts and the substitutions.

#include "data/settings.h"
#include "data/store.h"
#include "output/output_state.h"
#include "output/payment_document.h"

#include "core/error.h"
#include "tests/output/output_fixture.h"

#include <QDir>
#include <QtTest>

#include <functional>

using namespace tarvena;
using namespace tarvena::test;

class TestPaymentDocument : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fieldsInOrder();
    void fieldValue_data();
    void fieldValue();
    void substitutions_data();
    void substitutions();
    void currentRules_data();
    void currentRules();
    void templateByMode_data();
    void templateByMode();
    void oneFillerForManyOrders();
    void priorityNotOneDigitPrintsNothing();
};

// Compares the whole list of names with formFieldNames(), so a missing, additional or swapped
// field fails here even when the single values are right.
void TestPaymentDocument::fieldsInOrder() {
    OrderBook book;
    qint64 rowid = 0;
    book.db.addJournal(book.order(), &rowid);
    QStringList names;
    for (const auto& [name, value] : FillPaymentDocument(book.journalRecord(rowid), book.db.store()))
        names << name;
    QCOMPARE(names, formFieldNames());
}

void TestPaymentDocument::fieldValue_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");
    const auto row = [](const char* field, const QString& expected) {
        QTest::newRow(field) << QString::fromLatin1(field) << expected;
    };
    row("N_plat", "125");
    row("Data_plat", "15.03.2026");
    row("Vidpl", pad("ЭЛЕКТРОННО", 50));
    row("Summa", "1500=");
    row("Payer_inn", pad("7701234567", 12));
    row("Payer_kpp", "770101001");
    row("Payer_name", pad("ООО «Ромашка», г. Москва", 160) + " " + pad("(ИП)", 20));
    row("N_schet", pad("40702810938000012345", 30));
    row("Payer_bank", pad("ПАО Сбербанк г. Москва", 160));
    row("Bik_bank", "044525225");
    row("Korschet", pad("30101810400000000225", 30));
    row("Poluch_inn", "7707329152");
    row("Poluch_kpp", "770701001");
    row("Poluch_name", pad("УФК по г. Москве (ИФНС России № 7)", 160));
    row("Schet_poluch", pad("03100643000000017300", 30));
    row("Poluch_bank", pad("ГУ Банка России по ЦФО", 160));
    row("Poluch_bik", "044583001");
    row("Poluch_Korschet", pad("40102810545370000003", 30));
    row("Vid_oper", "01");
    row("Nazn_plat", pad("Налог на доходы физических лиц за март 2026 года", 210));
    row("Sum_prop", " одна тысяча пятьсот рублей");
    row("Name_ocher", "5"); // "05" in the book: field 21 holds one digit
    row("Status", "01");
    row("KBK", "18210102010011000110");
    row("OKATO", "45286575000");
    row("OsnPlat", "ТП");
    row("NalPeriod", "МС.03.2026");
    row("Ndocument", pad("15", 15));
    row("DataDocument", "01.03.2026");
    row("VidPlat", "НС");
}

// Builds the book anew for each row and compares only the one field, so a wrong value does not
// hide the result of the fields after it.
void TestPaymentDocument::fieldValue() {
    QFETCH(QString, field);
    QFETCH(QString, expected);
    OrderBook book;
    qint64 rowid = 0;
    book.db.addJournal(book.order(), &rowid);
    QCOMPARE(fieldOf(FillPaymentDocument(book.journalRecord(rowid), book.db.store()), field), expected);
}

using Change = std::function<void(OrderBook&, JournalRow&)>;
using Expected = QList<QPair<QString, QString>>;

// A row holds a function that alters the order, or adds records to the book, before the order is
// stored, and the fields to check afterwards. Fields not listed in a row are not compared.
void TestPaymentDocument::substitutions_data() {
    QTest::addColumn<Change>("change");
    QTest::addColumn<Expected>("expected");

    // KBK and OKATO are listed because they must keep their values; the zeroed five are OsnPlat,
    // NalPeriod, Ndocument, DataDocument and VidPlat. Ndocument becomes a bare "0", not one padded
    // to 15 characters.
    QTest::newRow("status 08 zeroes the five basis fields")
        << Change([](OrderBook&, JournalRow& r) { r.status = QStringLiteral("08"); })
        << Expected{{"Status", "08"},         {"KBK", "18210102010011000110"},
                    {"OKATO", "45286575000"}, {"OsnPlat", "0"},
                    {"NalPeriod", "0"},       {"Ndocument", "0"},
                    {"DataDocument", "0"},    {"VidPlat", "0"}};
    QTest::newRow("another status keeps them, no document date gives 0")
        << Change([](OrderBook&, JournalRow& r) {
               // Two changes in one row: status 09 shows that the zeroing is not tied to just any
               // status other than 01, and the null date shows that DataDocument turns to "0" on
               // its own while its neighbours stay.
               r.status = QStringLiteral("09");
               r.datadocument = QDate();
           })
        << Expected{{"Status", "09"},
                    {"OsnPlat", "ТП"},
                    {"NalPeriod", "МС.03.2026"},
                    {"Ndocument", pad("15", 15)},
                    {"DataDocument", "0"},
                    {"VidPlat", "НС"}};
    QTest::newRow("tax without KPP gives the payer KPP of zero") << Change([](OrderBook& b, JournalRow& r) {
        // The payer's KPP is taken from the tax record, so the order is pointed at a new tax whose
        // KPP is null. The substitute is three blanks, a zero and four blanks, eight characters in
        // all.
        r.idNalog = b.db.addNalog(b.payer, QStringLiteral("18210102010011000110"), QStringLiteral("НДФЛ"),
                                  QStringLiteral("45286575000"), QString());
    }) << Expected{{"Payer_kpp", "   0    "}};
    // The joining blank and the 20 blanks of the abbreviation stay, so Payer_name keeps its length
    // of 181 characters.
    QTest::newRow("no status abbreviation leaves its blanks")
        << Change([](OrderBook&, JournalRow& r) { r.dopNazv.clear(); })
        << Expected{{"Payer_name", pad("ООО «Ромашка», г. Москва", 160) + " " + QString(20, ' ')}};
    QTest::newRow("kopecks in figures and words") << Change([](OrderBook&, JournalRow& r) {
        // 123405 kopecks are 1234 rubles and 5 kopecks: the figures put a dash before the kopecks,
        // and both texts write them with two digits, "05".
        r.kopecks = 123405;
    }) << Expected{{"Summa", "1234-05"}, {"Sum_prop", " одна тысяча двести тридцать четыре рубля 05 копеек"}};
    // A key that finds no record gives empty fields, never those of another record.
    QTest::newRow("no priority chosen")
        << Change([](OrderBook&, JournalRow& r) { r.idOcher = 0; }) << Expected{{"Name_ocher", ""}};
    // The payer's bank is reached through the account, so one dangling key empties four fields.
    // The row holds only while no account in the book has the id 99.
    QTest::newRow("account gone: account and payer bank empty")
        << Change([](OrderBook&, JournalRow& r) { r.idRasschet = 99; })
        << Expected{{"N_schet", ""}, {"Payer_bank", ""}, {"Bik_bank", ""}, {"Korschet", ""}};
    // The recipient's bank hangs on the recipient in the same way, so seven fields go empty
    // together. They come out truly empty, not as blanks padded to the column width.
    QTest::newRow("recipient gone: recipient and its bank empty")
        << Change([](OrderBook&, JournalRow& r) { r.idPoluch = 99; })
        << Expected{{"Poluch_inn", ""},  {"Poluch_kpp", ""}, {"Poluch_name", ""},    {"Schet_poluch", ""},
                    {"Poluch_bank", ""}, {"Poluch_bik", ""}, {"Poluch_Korschet", ""}};
    // Without the taxpayer the 160 characters of the name vanish altogether, while the joining
    // blank and the abbreviation remain, 21 characters. Without the tax the KPP falls back to the
    // same zero text as for a tax that has no KPP.
    QTest::newRow("taxpayer and tax gone") << Change([](OrderBook&, JournalRow& r) {
        r.idTaxpayer = 99;
        r.idNalog = 99;
    }) << Expected{{"Payer_inn", ""}, {"Payer_kpp", "   0    "}, {"Payer_name", " " + pad("(ИП)", 20)}};
    QTest::newRow("kinds of payment and operation gone") << Change([](OrderBook&, JournalRow& r) {
        r.idVidplat = 99;
        r.idVid = 99;
    }) << Expected{{"Vidpl", ""}, {"Vid_oper", ""}};
}

void TestPaymentDocument::substitutions() {
    QFETCH(Change, change);
    QFETCH(Expected, expected);
    OrderBook book;
    // A second record in every book, so a lookup that fell on the wrong record would show.
    book.db.addOcher(QStringLiteral("03"));
    book.db.addVidOper(QStringLiteral("02"));
    book.db.addVidPlat(QStringLiteral("ПОЧТОЙ"));
    JournalRow row = book.order();
    // The change has to run before addJournal: it edits the row still in memory, and it may add a
    // record whose new id the row must carry when it is stored.
    change(book, row);
    qint64 rowid = 0;
    book.db.addJournal(row, &rowid);
    const FieldValues values = FillPaymentDocument(book.journalRecord(rowid), book.db.store());
    // Only the listed fields are looked up, by name, so the order of the pairs in a row does not
    // matter.
    for (const auto& [field, value] : expected)
        QCOMPARE(fieldOf(values, field), value);
}

// Each row gives the kod stored with the order, its status, and the text expected in Kod.
void TestPaymentDocument::currentRules_data() {
    QTest::addColumn<QString>("kod");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("printedKod");
    QTest::newRow("a УИН") << "18209965432109876543"
                           << "01"
                           << "18209965432109876543";
    // A null kod stands for an order that has no value there; it prints the same "0" as an order
    // whose kod is "0".
    QTest::newRow("an order stored without field 22 prints 0") << QString() << "01"
                                                               << "0";
    // By the program's own rules status 08 prints "0" in VidPlat. This row shows that the current
    // rules leave the field empty for that status too.
    QTest::newRow("status 08 keeps field 110 empty") << "0"
                                                     << "08"
                                                     << "0";
}

// Today's rules: box 22 after the thirty fields, field 110 empty, the words
// capitalised; the program's own rules give the thirty fields as ever.
void TestPaymentDocument::currentRules() {
    QFETCH(QString, kod);
    QFETCH(QString, status);
    QFETCH(QString, printedKod);
    OrderBook book;
    JournalRow row = book.order();
    row.kod = kod;
    row.status = status;
    qint64 rowid = 0;
    book.db.addJournal(row, &rowid);

    // Filled before the rules are switched: this result is the yardstick both for the fields that
    // must not change and for the return to the old rules at the end.
    const FieldValues before = FillPaymentDocument(book.journalRecord(rowid), book.db.store());
    QCOMPARE(fieldOf(before, "Sum_prop"), QStringLiteral(" одна тысяча пятьсот рублей"));
    QCOMPARE(fieldOf(before, "VidPlat"), status == "08" ? QStringLiteral("0") : QStringLiteral("НС"));

    // The rules are set on the store, not passed to the fill. The same call with the same record
    // therefore gives another result from here on.
    setFillingRules(book.db.store(), FillingRules::Current);
    const FieldValues values = FillPaymentDocument(book.journalRecord(rowid), book.db.store());
    QStringList names;
    for (const auto& [name, value] : values)
        names << name;
    // Kod has to be the thirty-first and last: the thirty names before it keep their order.
    QCOMPARE(names, formFieldNames() + QStringList{"Kod"});
    QCOMPARE(fieldOf(values, "Kod"), printedKod);
    QCOMPARE(fieldOf(values, "VidPlat"), QString());
    // Only the first letter after the leading blank changes; the blank itself stays.
    QCOMPARE(fieldOf(values, "Sum_prop"), QStringLiteral(" Одна тысяча пятьсот рублей"));
    // Everything else as the program's own rules print it.
    for (const auto& [name, value] : before)
        if (name != "VidPlat" && name != "Sum_prop")
            QCOMPARE(fieldOf(values, name), value);

    // Switching back must restore the earlier result in full. The whole list is compared, so a Kod
    // left over at the end would fail as well.
    setFillingRules(book.db.store(), FillingRules::Program);
    QCOMPARE(FillPaymentDocument(book.journalRecord(rowid), book.db.store()), before);
}

// Preview takes Platej.svg and print takes Platej1.svg, both from the template folder of the
// state.
void TestPaymentDocument::templateByMode_data() {
    QTest::addColumn<bool>("preview");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("expected");
    QTest::newRow("preview") << true << "/work/w"
                             << "/work/w/Platej.svg";
    QTest::newRow("print") << false << "/work/w"
                           << "/work/w/Platej1.svg";
    // An empty folder falls back to the working directory of the process. The expected path is
    // worked out when the rows are built, so the working directory must not change before the test
    // runs.
    QTest::newRow("no folder: the current one") << false << "" << QDir::current().filePath("Platej1.svg");
}

void TestPaymentDocument::templateByMode() {
    QFETCH(bool, preview);
    QFETCH(QString, folder);
    QFETCH(QString, expected);
    OutputState state;
    state.PreviewMode = preview;
    state.templateFolder = folder;
    QCOMPARE(paymentTemplatePath(state), expected);
}

// Printing, preview and export all fill through here: an order whose priority
// book entry is not one digit from 1 to 5 is refused, named with its code.
void TestPaymentDocument::priorityNotOneDigitPrintsNothing() {
    OrderBook book;
    JournalRow row = book.order();
    row.idOcher = book.db.addOcher(QStringLiteral("6"), QStringLiteral("Шестая"));
    qint64 rowid = 0;
    book.db.addJournal(row, &rowid);
    try {
        FillPaymentDocument(book.journalRecord(rowid), book.db.store());
        QFAIL("filled");
    } catch (const Error& error) {
        QVERIFY2(error.text().contains(QStringLiteral("очередность платежа «6» (Шестая)")),
                 qPrintable(error.text()));
        QVERIFY2(error.text().contains(QStringLiteral("от 15.03.2026")), qPrintable(error.text()));
    }
}

// The moc file has to be included here because a Q_OBJECT class declared in a .cpp file is
// otherwise not compiled with its meta-object code.
QTEST_MAIN(TestPaymentDocument)
#include "test_payment_document.moc"

// A mass print fills every order with one filler, which reads each record the
// orders refer to once: each order still gets its own records' texts.
void TestPaymentDocument::oneFillerForManyOrders() {
    OrderBook book;
    const int otherPayer = book.db.addTaxpayer(QStringLiteral("Лютик"), QStringLiteral("7709876543"), 0, {},
                                               QStringLiteral("АО «Лютик», г. Тверь"));
    const int otherBank =
        book.db.addBank(QStringLiteral("ВТБ"), QStringLiteral("7702070139"), QStringLiteral("770943002"),
                        QStringLiteral("044525187"), QStringLiteral("30101810700000000187"),
                        QStringLiteral("Банк ВТБ (ПАО)"));
    const int otherAccount = book.db.addRasschet(otherPayer, otherBank,
                                                 QStringLiteral("40702810500000000777"), QStringLiteral("*"));
    const int otherNalog =
        book.db.addNalog(otherPayer, QStringLiteral("18210301000011000110"), QStringLiteral("НДС"),
                         QStringLiteral("28701000"), QStringLiteral("695001001"));
    const int otherOcher = book.db.addOcher(QStringLiteral("03"));
    QList<qint64> rowids;
    for (int i = 0; i < 4; ++i) {
        JournalRow row = book.order();
        if (i % 2 == 1) {
            row.idTaxpayer = otherPayer;
            row.idRasschet = otherAccount;
            row.idNalog = otherNalog;
            row.idOcher = otherOcher;
        }
        qint64 rowid = 0;
        book.db.addJournal(row, &rowid);
        rowids.append(rowid);
    }
    PaymentDocumentFiller filler(book.db.store());
    for (const qint64 rowid : rowids) {
        const Record order = book.journalRecord(rowid);
        QCOMPARE(filler.fill(order), FillPaymentDocument(order, book.db.store()));
    }
    const FieldValues second = filler.fill(book.journalRecord(rowids[1]));
    QCOMPARE(fieldOf(second, "Payer_bank"), pad("Банк ВТБ (ПАО)", 160));
    QCOMPARE(fieldOf(second, "Name_ocher"), QStringLiteral("3"));
    QCOMPARE(fieldOf(filler.fill(book.journalRecord(rowids[2])), "Payer_bank"),
             pad("ПАО Сбербанк г. Москва", 160));
}

#include "core/formats.h"

#include <QTest>

#include <optional>

using namespace tarvena;

Q_DECLARE_METATYPE(std::optional<qint64>)

class TestFormats : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void amountRoundTrip_data();
    void amountRoundTrip();
    void amountFromText_data();
    void amountFromText();
    void priority_data();
    void priority();
    void dates_data();
    void dates();
};

void TestFormats::amountRoundTrip_data() {
    QTest::addColumn<qint64>("kopecks");
    QTest::addColumn<QString>("text");

    QTest::newRow("0.01") << qint64(1) << "0.01";
    QTest::newRow("0.05") << qint64(5) << "0.05";
    QTest::newRow("0.1") << qint64(10) << "0.1";
    QTest::newRow("0.29") << qint64(29) << "0.29";
    QTest::newRow("1234.5") << qint64(123450) << "1234.5";
    QTest::newRow("1234.56") << qint64(123456) << "1234.56";
    QTest::newRow("1500") << qint64(150000) << "1500";
    QTest::newRow("zero") << qint64(0) << "0";
    QTest::newRow("999999999999.99") << qint64(99999999999999) << "999999999999.99";
}

// The shortest text form, and back to the same kopecks.
void TestFormats::amountRoundTrip() {
    QFETCH(qint64, kopecks);
    QFETCH(QString, text);
    QCOMPARE(kopecksToText(kopecks), text);
    QCOMPARE(kopecksFromText(text), std::optional<qint64>(kopecks));
}

void TestFormats::amountFromText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<qint64>>("kopecks");

    const std::optional<qint64> none;
    QTest::newRow("two decimals") << "1234.50" << std::optional<qint64>(123450);
    QTest::newRow("blanks around") << " 1234.50 " << std::optional<qint64>(123450);
    QTest::newRow("normalised field text") << "        1234.50" << std::optional<qint64>(123450);
    QTest::newRow("blanks inside") << "12 34.5" << std::optional<qint64>(123450);
    QTest::newRow("nothing before the point") << ".5" << std::optional<qint64>(50);
    QTest::newRow("nothing after the point") << "5." << std::optional<qint64>(500);
    QTest::newRow("empty") << "" << none;
    QTest::newRow("blanks only") << "   " << none;
    QTest::newRow("point only") << "." << none;
    QTest::newRow("bare mask") << "            .  " << none;
    QTest::newRow("letters") << "12a" << none;
    QTest::newRow("three decimals") << "1.234" << none;
    QTest::newRow("comma") << "1,5" << none;
    QTest::newRow("two points") << "1.2.3" << none;
    QTest::newRow("plus sign") << "+5" << none;
    QTest::newRow("sixteen integer digits") << "1234567890123456" << none;
    QTest::newRow("non-latin digits") << QString::fromUtf8("١٢") << none;
}

void TestFormats::amountFromText() {
    QFETCH(QString, text);
    QFETCH(std::optional<qint64>, kopecks);
    QCOMPARE(kopecksFromText(text), kopecks);
}

void TestFormats::priority_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("digit"); // empty: refused
    QTest::newRow("one digit") << "5"
                               << "5";
    QTest::newRow("two positions, as the book keeps them") << "05"
                                                           << "5";
    QTest::newRow("blanks around") << " 03 "
                                   << "3";
    QTest::newRow("first") << "01"
                           << "1";
    QTest::newRow("more zeros") << "004"
                                << "4";
    QTest::newRow("six is no priority") << "06"
                                        << "";
    QTest::newRow("zero") << "00"
                          << "";
    QTest::newRow("two digits") << "15"
                                << "";
    QTest::newRow("a letter") << "5А"
                              << "";
    QTest::newRow("a blank inside") << "0 5"
                                    << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestFormats::priority() {
    QFETCH(QString, code);
    QFETCH(QString, digit);
    QCOMPARE(priorityDigit(code).value_or(QString()), digit);
}

void TestFormats::dates_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("iso");

    QTest::newRow("ordinary") << "15.03.2005" << QDate(2005, 3, 15) << "2005-03-15";
    QTest::newRow("leap day") << "29.02.2004" << QDate(2004, 2, 29) << "2004-02-29";
    QTest::newRow("invalid day") << "31.02.2005" << QDate() << "";
    QTest::newRow("absent document date") << "    0     " << QDate() << "";
    QTest::newRow("empty") << "" << QDate() << "";
}

void TestFormats::dates() {
    QFETCH(QString, text);
    QFETCH(QDate, date);
    QFETCH(QString, iso);
    QCOMPARE(dateFromText(text), date);
    QCOMPARE(dateToIso(date), iso);
    QCOMPARE(dateFromIso(iso), date);
    if (date.isValid())
        QCOMPARE(dateText(date), text);
    else
        QCOMPARE(dateText(date), QString());
}

QTEST_MAIN(TestFormats)
#include "test_formats.moc"

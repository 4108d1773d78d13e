#include "core/amount_text.h"
#include "core/formats.h"

#include <QTest>

using namespace tarvena;

namespace {
QString blanks(int count) {
    return QString(count, QLatin1Char(' '));
}
} // namespace

class TestAmountText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void normalizeSumma_data();
    void normalizeSumma();
    void wordsAndFigures_data();
    void wordsAndFigures();
    void figuresOfText_data();
    void figuresOfText();
};

// The amount field's text: twelve positions, the literal ".", two positions,
// a blank wherever nothing was typed.
void TestAmountText::normalizeSumma_data() {
    QTest::addColumn<QString>("masked");
    QTest::addColumn<QString>("expected");

    QTest::newRow("nothing typed") << blanks(12) + "." + blanks(2) << "0.00";
    QTest::newRow("empty text") << ""
                                << "0.00";
    QTest::newRow("1234 typed at the left") << "1234" + blanks(8) + "." + blanks(2) << blanks(8) + "1234.00";
    QTest::newRow("1234 typed at the right") << blanks(8) + "1234." + blanks(2) << blanks(8) + "1234.00";
    QTest::newRow("only 5 after the point") << blanks(12) + ".5 " << blanks(11) + "0.50";
    QTest::newRow("12 and 5") << "12" + blanks(10) + ".5 " << blanks(10) + "12.50";
    QTest::newRow("7 before the point") << "7" + blanks(11) + "." + blanks(2) << blanks(11) + "7.00";
    QTest::newRow("blank between digits") << "12 34" + blanks(7) + "." + blanks(2) << blanks(8) + "1234.00";
    QTest::newRow("second kopeck digit only") << "1" + blanks(11) + ". 5" << blanks(11) + "1.50";
    QTest::newRow("already normalised") << blanks(8) + "1234.50" << blanks(8) + "1234.50";
    QTest::newRow("zero typed") << "0" + blanks(11) + ".00" << blanks(11) + "0.00";
    QTest::newRow("largest amount") << "999999999999.99"
                                    << "999999999999.99";
    QTest::newRow("whole amount without point") << "1500" << blanks(8) + "1500.00";
}

void TestAmountText::normalizeSumma() {
    QFETCH(QString, masked);
    QFETCH(QString, expected);
    QCOMPARE(NormalizeSumma(masked), expected);
}

// Words as the document receives them: a leading space, or "Ноль" first below
// one rouble. Figures are those of the amount's stored text form.
void TestAmountText::wordsAndFigures_data() {
    QTest::addColumn<qint64>("kopecks");
    QTest::addColumn<QString>("words");
    QTest::addColumn<QString>("figures");

    auto row = [](const char* name, qint64 kopecks, const char* words, const char* figures) {
        QTest::newRow(name) << kopecks << QString::fromUtf8(words) << QString::fromUtf8(figures);
    };
    row("1234.56", 123456, " одна тысяча двести тридцать четыре рубля 56 копеек", "1234-56");
    row("21.01", 2101, " двадцать один рубль 01 копейка", "21-01");
    row("2002341.22", 200234122, " два миллиона две тысячи триста сорок один рубль 22 копейки", "2002341-22");
    row("5000000", 500000000, " пять миллионов рублей", "5000000=");
    row("112", 11200, " сто двенадцать рублей", "112=");
    row("3.03", 303, " три рубля 03 копейки", "3-03");
    row("11.12", 1112, " одиннадцать рублей 12 копеек", "11-12");
    row("12.5", 1250, " двенадцать рублей 50 копеек", "12-50");
    row("0.5", 50, "Ноль рублей 50 копеек", "0-50");
    row("1", 100, " один рубль", "1=");
    row("12", 1200, " двенадцать рублей", "12=");
    row("1000", 100000, " одна тысяча рублей", "1000=");
    row("1500", 150000, " одна тысяча пятьсот рублей", "1500=");
    row("2000", 200000, " две тысячи рублей", "2000=");
    row("11000", 1100000, " одиннадцать тысяч рублей", "11000=");
    row("21000", 2100000, " двадцать одна тысяча рублей", "21000=");
    row("1001", 100100, " одна тысяча один рубль", "1001=");
    row("101", 10100, " сто один рубль", "101=");
    row("111", 11100, " сто одиннадцать рублей", "111=");
    row("104", 10400, " сто четыре рубля", "104=");
    row("100000", 10000000, " сто тысяч рублей", "100000=");
    row("1000000", 100000000, " один миллион рублей", "1000000=");
    row("2000000", 200000000, " два миллиона рублей", "2000000=");
    row("21 billion", 2100000000000, " двадцать один миллиард рублей", "21000000000=");
    row("101 billion", 10100000000000, " сто один миллиард рублей", "101000000000=");
    row("1 billion 1 thousand", 100000100000, " один миллиард одна тысяча рублей", "1000001000=");
    row("3 trillion 4", 300000000000400, " три триллиона четыре рубля", "3000000000004=");
    row("11 trillion", 1100000000000000, " одиннадцать триллионов рублей", "11000000000000=");
    row("999999999999.99", 99999999999999,
        " девятьсот девяносто девять миллиардов девятьсот девяносто девять миллионов девятьсот девяносто"
        " девять тысяч девятьсот девяносто девять рублей 99 копеек",
        "999999999999-99");
    row("21.58", 2158, " двадцать один рубль 58 копеек", "21-58");
    row("0.29", 29, "Ноль рублей 29 копеек", "0-29");
    row("1.15", 115, " один рубль 15 копеек", "1-15");
    row("0.01", 1, "Ноль рублей 01 копейка", "0-01");
    row("0.05", 5, "Ноль рублей 05 копеек", "0-05");
    row("0.10", 10, "Ноль рублей 10 копеек", "0-10");
    row("0.14", 14, "Ноль рублей 14 копеек", "0-14");
    row("0.21", 21, "Ноль рублей 21 копейка", "0-21");
    row("0.22", 22, "Ноль рублей 22 копейки", "0-22");
    row("0", 0, "Ноль рублей", "0=");
    row("negative written by its size", -150, " один рубль 50 копеек", "-1-50");
    row("beyond trillions has no words", 100000000000000000, "", "1000000000000000=");
}

void TestAmountText::wordsAndFigures() {
    QFETCH(qint64, kopecks);
    QFETCH(QString, words);
    QFETCH(QString, figures);
    QCOMPARE(AmountInWords(kopecks), words);
    QCOMPARE(AmountInFigures(kopecksToText(kopecks)), figures);
}

void TestAmountText::figuresOfText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("figures");

    QTest::newRow("empty amount") << ""
                                  << "=";
    QTest::newRow("one kopeck digit") << "1234.5"
                                      << "1234-50";
    QTest::newRow("two kopeck digits") << "1234.56"
                                       << "1234-56";
    QTest::newRow("further digits dropped") << "1234.567"
                                            << "1234-56";
    QTest::newRow("whole amount") << "1234"
                                  << "1234=";
    QTest::newRow("padded normalised text") << blanks(8) + "1234.50"
                                            << "1234-50";
}

void TestAmountText::figuresOfText() {
    QFETCH(QString, text);
    QFETCH(QString, figures);
    QCOMPARE(AmountInFigures(text), figures);
}

QTEST_MAIN(TestAmountText)
#include "test_amount_text.moc"

#include "core/identification.h"

#include <QTest>

using namespace tarvena;

namespace {
QString blanks(int count) {
    return QString(count, QLatin1Char(' '));
}
// "|" with the given number of blanks before and after it.
QString bar(int before, int after) {
    return blanks(before) + "|" + blanks(after);
}
QString u(const char* text) {
    return QString::fromUtf8(text);
}
} // namespace

Q_DECLARE_METATYPE(tarvena::IdentificationValues)

class TestIdentification : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void paymentType_data();
    void paymentType();
    void lines_data();
    void lines();
    void status_data();
    void status();
};

// A КБК whose 14th character is 0, so the group digit written there shows.
static const char* const kKbk = "18210102010010000110";

void TestIdentification::paymentType_data() {
    QTest::addColumn<QString>("vidPlat");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("kbk");
    QTest::addColumn<QString>("expectedKbk");

    const QString kbk = u(kKbk);
    const QString group1 = u("18210102010011000110");
    const QString group2 = u("18210102010012000110");
    const QString group3 = u("18210102010013000110");
    for (const char* type : {"НС", "АВ", "ПЛ", "ВЗ", "ГП"})
        QTest::newRow(type) << u(type) << "1" << kbk << group1;
    for (const char* type : {"ПЕ", "ПЦ"})
        QTest::newRow(type) << u(type) << "2" << kbk << group2;
    for (const char* type : {"СА", "АШ", "ИШ"})
        QTest::newRow(type) << u(type) << "3" << kbk << group3;
    QTest::newRow("type held with blanks") << u(" ПЕ ") << "2" << kbk << group2;
    QTest::newRow("blank type keeps the КБК") << blanks(2) << "" << kbk << kbk;
    QTest::newRow("empty type keeps the КБК") << ""
                                              << "" << kbk << kbk;
    QTest::newRow("unknown type keeps the КБК") << u("ТП") << "" << kbk << kbk;
    QTest::newRow("digit 14 already set is replaced") << u("СА") << "3" << group1 << group3;
    QTest::newRow("short КБК unchanged") << u("НС") << "1" << u("1821010201001") << u("1821010201001");
    QTest::newRow("exactly 14 characters") << u("ПЦ") << "2" << u("18210102010010") << u("18210102010012");
}

void TestIdentification::paymentType() {
    QFETCH(QString, vidPlat);
    QFETCH(QString, group);
    QFETCH(QString, kbk);
    QFETCH(QString, expectedKbk);
    QCOMPARE(paymentTypeGroup(vidPlat), group);
    QCOMPARE(kbkForPaymentType(kbk, vidPlat), expectedKbk);
}

void TestIdentification::lines_data() {
    QTest::addColumn<QString>("variant");
    QTest::addColumn<IdentificationValues>("values");
    QTest::addColumn<QString>("expected");

    const IdentificationValues v{
        u("18210102010011000110"), u("45286596000"), u("ТП"), u("МС.03.2005"), u("0"),
        u("    0     "),           u("НС")};
    QTest::newRow("standard") << "standard" << v
                              << blanks(8) + v.kbk + bar(8, 8) + v.okato + bar(8, 7) + v.osnPlat + bar(8, 8) +
                                     v.nalPeriod + bar(8, 8) + v.nDocument + bar(8, 8) + v.dataDocument +
                                     bar(7, 7) + v.vidPlat + blanks(2);
    QTest::newRow("add") << "add" << v
                         << blanks(8) + v.kbk + bar(8, 8) + v.okato + bar(8, 8) + v.osnPlat + bar(8, 8) +
                                v.nalPeriod + bar(8, 8) + v.nDocument + bar(8, 8) + v.dataDocument +
                                bar(7, 7) + v.vidPlat + blanks(2);
    QTest::newRow("edit") << "edit" << v
                          << blanks(8) + v.kbk + bar(8, 8) + v.okato + bar(8, 7) + v.osnPlat + bar(8, 8) +
                                 v.nalPeriod + bar(8, 8) + v.nDocument + bar(8, 8) + v.dataDocument +
                                 bar(8, 8) + v.vidPlat + blanks(2);

    // A new order: blank values as wide as their columns, the document date empty.
    const IdentificationValues blank{blanks(20), blanks(11), blanks(2), blanks(10),
                                     blanks(15), "",         blanks(2)};
    QTest::newRow("add with blank values")
        << "add" << blank
        << blanks(8) + blanks(20) + bar(8, 8) + blanks(11) + bar(8, 8) + blanks(2) + bar(8, 8) + blanks(10) +
               bar(8, 8) + blanks(15) + bar(8, 8) + bar(7, 7) + blanks(2) + blanks(2);

    // Values keep their own blanks.
    const IdentificationValues padded{u("18210102010011000110"),
                                      u("45286596000 "),
                                      u("ТР"),
                                      u("15.03.2005"),
                                      u("12  "),
                                      u("15.03.2005"),
                                      u("ПЕ")};
    QTest::newRow("standard keeps the values' blanks")
        << "standard" << padded
        << blanks(8) + u("18210102010011000110") + bar(8, 8) + u("45286596000 ") + bar(8, 7) + u("ТР") +
               bar(8, 8) + u("15.03.2005") + bar(8, 8) + u("12  ") + bar(8, 8) + u("15.03.2005") + bar(7, 7) +
               u("ПЕ") + blanks(2);
}

void TestIdentification::lines() {
    QFETCH(QString, variant);
    QFETCH(IdentificationValues, values);
    QFETCH(QString, expected);
    if (variant == QLatin1String("add"))
        QCOMPARE(identificationLineForAdd(values), expected);
    else if (variant == QLatin1String("edit"))
        QCOMPARE(identificationLineForEdit(values), expected);
    else
        QCOMPARE(identificationLine(values), expected);
}

void TestIdentification::status_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("addition");

    QTest::newRow("01 without brackets") << u("01 - налогоплательщик") << "01" << blanks(20);
    QTest::newRow("08 with trailing blank")
        << u("08 - плательщик иных обязательных платежей ") << "08" << blanks(20);
    QTest::newRow("09 entrepreneur") << u("09 - индивид.  предприниматель") + blanks(39) + u("(ИП)") << "09"
                                     << u("(ИП)");
    QTest::newRow("10 notary") << u("10 - частный нотариус") + blanks(56) + u("(нотариус)") << "10"
                               << u("(нотариус)");
    QTest::newRow("12 farm head") << u("12 - глава крестьянского хоз-ва") + blanks(39) + u("(КВХ)") << "12"
                                  << u("(КВХ)");
    QTest::newRow("11 lawyer, blank after bracket")
        << u("11 - адвокат, учред. ад. кабинет") + blanks(40) + u("(адвокат) ") << "11" << u("(адвокат)");
    QTest::newRow("typed single digit") << "5"
                                        << "5" << blanks(20);
    QTest::newRow("empty text") << ""
                                << "" << blanks(20);
    QTest::newRow("opening bracket only") << u("09 - (ИП") << "09" << blanks(20);
    QTest::newRow("closing bracket only") << u("09 - ИП)") << "09" << blanks(20);
    QTest::newRow("closing before opening") << u("07 ) x (") << "07" << blanks(20);
    QTest::newRow("first pair of several") << u("01 (a) (b)") << "01" << u("(a)");
}

void TestIdentification::status() {
    QFETCH(QString, text);
    QFETCH(QString, code);
    QFETCH(QString, addition);
    QCOMPARE(statusCode(text), code);
    QCOMPARE(statusAddition(text), addition);
}

QTEST_MAIN(TestIdentification)
#include "test_identification.moc"

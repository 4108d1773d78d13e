/*
 * Checks two routines that take text apart at a separator: PosOfNth finds where the n-th
 * occurrence starts, and ExtractPart returns what lies between two occurrences given by number.
 * One table drives both; its routine column decides the call, and a position is turned into text
 * so that a single expected column serves. Positions count from 1 with -1 for not found, while
 * ExtractPart answers a request it cannot meet with empty text.
 */
#include "core/text_parts.h"

#include <QTest>

using namespace tarvena;

class TestTextParts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parts_data();
    void parts();
};

// One table for both routines: a PosOfNth row gives n in `first` and the
// expected position as text; an ExtractPart row gives from and to.
void TestTextParts::parts_data() {
    QTest::addColumn<QString>("routine");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<QString>("expected");

    const QString pos = QStringLiteral("PosOfNth");
    const QString part = QStringLiteral("ExtractPart");
    const QString dot = QStringLiteral(".");

    QTest::newRow("pos: first point") << pos << "1234.56" << dot << 1 << 0 << "5";
    QTest::newRow("pos: second point") << pos << "01.03.2005" << dot << 2 << 0 << "6";
    QTest::newRow("pos: fewer occurrences than n") << pos << "01.03.2005" << dot << 3 << 0 << "-1";
    // Occurrences are counted from 1, so 0 and negative numbers find nothing.
    QTest::newRow("pos: n is 0") << pos << "01.03.2005" << dot << 0 << 0 << "-1";
    QTest::newRow("pos: n is negative") << pos << "01.03.2005" << dot << -2 << 0 << "-1";
    QTest::newRow("pos: no separator") << pos << "1234" << dot << 1 << 0 << "-1";
    QTest::newRow("pos: empty text") << pos << "" << dot << 1 << 0 << "-1";
    // Separators with nothing between them count separately: in 1.. the second point is character
    // 3.
    QTest::newRow("pos: adjacent separators") << pos << "1.." << dot << 2 << 0 << "3";
    QTest::newRow("pos: separator at the start") << pos << ".56" << dot << 1 << 0 << "1";
    // The position is that of the separator's first character: the second <> in a<>b<>c starts at
    // 5.
    QTest::newRow("pos: two-character separator") << pos << "a<>b<>c"
                                                  << "<>" << 2 << 0 << "5";
    // The search goes on one character after the last find, not after its end, so aa is found in
    // aaa at 1 and at 2.
    QTest::newRow("pos: overlapping occurrences count") << pos << "aaa"
                                                        << "aa" << 2 << 0 << "2";

    // A from of 0 stands for the start of the text.
    QTest::newRow("part: before the first point") << part << "1234.56" << dot << 0 << 1 << "1234";
    // A to of 0 stands for the end of the text.
    QTest::newRow("part: after the first point") << part << "1234.56" << dot << 1 << 0 << "56";
    QTest::newRow("part: between the first and second") << part << "01.03.2005" << dot << 1 << 2 << "03";
    // Separators inside the part are kept.
    QTest::newRow("part: before the second point") << part << "01.03.2005" << dot << 0 << 2 << "01.03";
    QTest::newRow("part: after the second point") << part << "01.03.2005" << dot << 2 << 0 << "2005";
    QTest::newRow("part: before a point the text lacks") << part << "1234" << dot << 0 << 1 << "";
    QTest::newRow("part: after a point the text lacks") << part << "1234" << dot << 1 << 0 << "";
    QTest::newRow("part: second separator missing") << part << "01.03" << dot << 1 << 2 << "";
    // With both ends open the answer is empty, not the whole text.
    QTest::newRow("part: both counts zero") << part << "01.03.2005" << dot << 0 << 0 << "";
    QTest::newRow("part: nothing after a trailing point") << part << "1234." << dot << 1 << 0 << "";
    QTest::newRow("part: nothing before a leading point") << part << ".56" << dot << 0 << 1 << "";
    QTest::newRow("part: same separator twice") << part << "01.03.2005" << dot << 1 << 1 << "";
    QTest::newRow("part: to before from") << part << "01.03.2005" << dot << 2 << 1 << "";
    QTest::newRow("part: negative count") << part << "01.03.2005" << dot << -1 << 0 << "";
    // The part begins after the full length of the separator, so no > is left before b.
    QTest::newRow("part: after a two-character separator") << part << "a<>b<>c"
                                                           << "<>" << 1 << 2 << "b";
}

void TestTextParts::parts() {
    QFETCH(QString, routine);
    QFETCH(QString, text);
    QFETCH(QString, separator);
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(QString, expected);

    if (routine == QLatin1String("PosOfNth"))
        QCOMPARE(QString::number(PosOfNth(text, separator, first)), expected);
    else
        QCOMPARE(ExtractPart(text, separator, first, second), expected);
}

QTEST_MAIN(TestTextParts)
#include "test_text_parts.moc"

#include "core/printable_characters.h"

#include <QTest>

using namespace tarvena;

class TestPrintableCharacters : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firstUnprintable_data();
    void firstUnprintable();
    void shown_data();
    void shown();
};

// A font of the basic Cyrillic and Latin letters, the blank and the digits
// only: the check reads whole characters, a surrogate pair as one.
void TestPrintableCharacters::firstUnprintable_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<uint>("found"); // 0: none

    QTest::newRow("all printable") << QStringLiteral("Налог 2026 tax") << 0u;
    QTest::newRow("line break and tab need no glyph") << QStringLiteral("Налог\n2026\tгод") << 0u;
    QTest::newRow("empty") << QString() << 0u;
    QTest::newRow("emoji: the pair as one character") << QStringLiteral("Налог \U0001F600 и 中") << 0x1F600u;
    QTest::newRow("the first of two") << QStringLiteral("中 \U0001F600") << 0x4E2Du;
    QTest::newRow("a lone high surrogate at the end") << QStringLiteral("Налог") + QChar(0xD83D) << 0xD83Du;
    QTest::newRow("a lone low surrogate") << QString(QChar(0xDE00)) + QStringLiteral("а") << 0xDE00u;
    QTest::newRow("line break of Windows, CR LF") << QStringLiteral("а\r\nб\rв") << 0u;
}

void TestPrintableCharacters::firstUnprintable() {
    QFETCH(QString, text);
    QFETCH(uint, found);
    const PrintableCharacters printable([](char32_t c) {
        return c == U' ' || (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'А' && c <= U'я');
    });
    const std::optional<char32_t> first = printable.firstUnprintable(text);
    QCOMPARE(first.has_value(), found != 0);
    if (first)
        QCOMPARE(uint(*first), found);
}

void TestPrintableCharacters::shown_data() {
    QTest::addColumn<uint>("c");
    QTest::addColumn<QString>("shown");

    QTest::newRow("emoji") << 0x1F600u << QStringLiteral("«\U0001F600» (U+1F600)");
    QTest::newRow("CJK") << 0x4E2Du << QStringLiteral("«中» (U+4E2D)");
    QTest::newRow("combining mark on a dotted circle")
        << 0x20DDu << QStringLiteral("«\u25CC\u20DD» (U+20DD)");
    QTest::newRow("control character by its code") << 0x0Du << QStringLiteral("(U+000D)");
    QTest::newRow("lone surrogate by its code") << 0xD83Du << QStringLiteral("(U+D83D)");
}

void TestPrintableCharacters::shown() {
    QFETCH(uint, c);
    QFETCH(QString, shown);
    QCOMPARE(shownCharacter(char32_t(c)), shown);
}

QTEST_MAIN(TestPrintableCharacters)
#include "test_printable_characters.moc"

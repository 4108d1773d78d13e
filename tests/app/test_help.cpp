/*
 * Opens the help window on the distributed help file and checks that each listed context leads to
 * a real topic, that the window stays non-modal and closes on Escape, and that a missing file is
 * reported in the window itself. A context number becomes the anchor "ctx" plus the number, and
 * the tests read the result back from the window's text browser.
 */
#include "app/help_window.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QtTest>

using namespace tarvena;

namespace {

QString helpFile() {
    return QDir(QStringLiteral(TARVENA_DIST_DIR)).filePath(QStringLiteral("plat_doc.html"));
}

// Ends the whole run if the browser is absent, so callers can use the pointer without a check.
QTextBrowser* browserOf(HelpWindow& window) {
    auto* browser = window.findChild<QTextBrowser*>(QStringLiteral("helpBrowser"));
    if (!browser)
        qFatal("the help window has no browser");
    return browser;
}

// Every anchor name of the shown document.
QStringList anchors(const QTextBrowser& browser) {
    // Anchor names belong to the character format of text fragments, so each block is walked
    // fragment by fragment. A name may repeat, which does no harm to a contains() check.
    QStringList names;
    for (QTextBlock block = browser.document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            names << it.fragment().charFormat().anchorNames();
    return names;
}

} // namespace

class TestHelp : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void topicOfEveryContext_data();
    void topicOfEveryContext();
    void windowIsNotModal();
    void missingHelpFile_data();
    void missingHelpFile();
};

void TestHelp::topicOfEveryContext_data() {
    QTest::addColumn<int>("context");
    // A context added to the program needs its number here and its anchor in the help file.
    for (int context : {0, 100, 101, 200, 300, 310, 320, 330, 340, 350, 360, 370, 600, 610})
        QTest::addRow("context %d", context) << context;
}

void TestHelp::topicOfEveryContext() {
    QFETCH(int, context);
    HelpWindow window(helpFile());
    window.showContext(context);
    QTextBrowser* browser = browserOf(window);
    QCOMPARE(browser->source().fragment(), QStringLiteral("ctx%1").arg(context));
    // The fragment alone proves little, because an address keeps it even when the document has no
    // such anchor. Context 310 therefore also needs ctx310 among the anchors found.
    QVERIFY2(anchors(*browser).contains(QStringLiteral("ctx%1").arg(context)),
             "the help file lacks the topic");
    QVERIFY(browser->toPlainText().contains(QStringLiteral("ТАРВЕНА")));
}

void TestHelp::windowIsNotModal() {
    QWidget owner;
    HelpWindow window(helpFile(), &owner);
    window.showContext(200);
    QVERIFY(window.isVisible());
    // Having an owner must not turn it into a widget embedded in that owner.
    QVERIFY(window.isWindow());
    QCOMPARE(window.windowModality(), Qt::NonModal);
    // Showing another topic reuses the same window.
    window.showContext(600);
    QCOMPARE(browserOf(window)->source().fragment(), QStringLiteral("ctx600"));
    // Escape puts it away.
    QTest::keyClick(browserOf(window), Qt::Key_Escape);
    QVERIFY(!window.isVisible());
}

void TestHelp::missingHelpFile_data() {
    QTest::addColumn<bool>("directoryInPlace");
    QTest::newRow("no file") << false;
    // A plain test for existence would accept a directory, so this row requires that the path be
    // readable as a file.
    QTest::newRow("a directory where the file must be") << true;
}

void TestHelp::missingHelpFile() {
    QFETCH(bool, directoryInPlace);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plat_doc.html"));
    if (directoryInPlace)
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("plat_doc.html")));
    HelpWindow window(path);
    window.showContext(200);
    const QString shown = browserOf(window)->toPlainText();
    QVERIFY2(shown.contains(QStringLiteral("Файл справки не найден")), qPrintable(shown));
    // The full path is shown, which tells the user where the file was expected.
    QVERIFY(shown.contains(path));
    // The window still opens, as it is the only place where the message appears.
    QVERIFY(window.isVisible());
}

QTEST_MAIN(TestHelp)

#include "test_help.moc"

#include "app/program_style.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QStyleFactory>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>

using namespace tarvena;

namespace {

// A main window with one toolbar in the given area, painted under the
// application's current style.
QImage paintedWindow(Qt::ToolBarArea area) {
    QMainWindow window;
    window.setCentralWidget(new QTextEdit);
    auto* toolBar = new QToolBar;
    for (const char* text : {"Добавить", "Изменить", "Удалить"})
        toolBar->addAction(QString::fromUtf8(text))->setEnabled(false);
    window.addToolBar(area, toolBar);
    window.resize(900, 700);
    window.show();
    return window.grab().toImage();
}

QImage paintedUnder(QStyle* style, Qt::ToolBarArea area) {
    QApplication::setStyle(style);
    return paintedWindow(area);
}

} // namespace

class TestProgramStyle : public QObject {
    Q_OBJECT

private slots:
    // The toolbar painted in strips is the platform style's toolbar, pixel
    // for pixel, whichever side of the window it stands on.
    void toolbarLooksAsTheBaseStyleDrawsIt_data() {
        QTest::addColumn<Qt::ToolBarArea>("area");
        QTest::newRow("top") << Qt::TopToolBarArea;
        QTest::newRow("bottom") << Qt::BottomToolBarArea;
        QTest::newRow("left") << Qt::LeftToolBarArea;
        QTest::newRow("right") << Qt::RightToolBarArea;
    }
    void toolbarLooksAsTheBaseStyleDrawsIt() {
        QFETCH(Qt::ToolBarArea, area);
        const QImage plain = paintedUnder(QStyleFactory::create(QStringLiteral("Fusion")), area);
        const QImage strips =
            paintedUnder(new ProgramStyle(QStyleFactory::create(QStringLiteral("Fusion"))), area);
        QVERIFY(!plain.isNull());
        QCOMPARE(strips.size(), plain.size());
        QVERIFY(strips == plain);
    }
};

QTEST_MAIN(TestProgramStyle)
#include "test_program_style.moc"

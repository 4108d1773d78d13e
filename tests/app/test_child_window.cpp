#include "app/child_window.h"
#include "data/browse_cursor.h"
#include "data/store.h"
#include "tests/fixtures/test_database.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

using namespace tarvena;
using tarvena::test::TestDatabase;

namespace {

constexpr int kOrders = 300;

// A journal of kOrders orders numbered 0 ... kOrders - 1 in stored order.
void addOrders(TestDatabase& db, int n = kOrders) {
    db.store().transaction([&] {
        for (int i = 0; i < n; ++i)
            db.store().insertJournal(QStringLiteral("2026"), i,
                                     {{QStringLiteral("data_plat"), QDate(2026, 1, 1).addDays(i % 365)},
                                      {QStringLiteral("summa_plat"), QVariant::fromValue<qint64>(i + 1)}});
    });
}

// The number shown in the grid's row.
int numberAt(const TfrmChild& child, int gridRow) {
    return child.DBGrid1->model()->index(gridRow, 0).data().toInt();
}

int topRow(const TfrmChild& child) {
    return child.cursorRowOf(child.DBGrid1->rowAt(0));
}

} // namespace

// Over a book longer than it holds row by row, the grid shows a window of the
// cursor's rows and a scroll bar of its own over the whole book.
class TestChildWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void smallBookIsTheGridsModel();
    void largeBookShowsAWindowOfRows();
    void windowFollowsWrites();
    void headingsRetitledInPlace_data();
    void headingsRetitledInPlace();
    void markDrawnLargeInGreen_data();
    void markDrawnLargeInGreen();
};

void TestChildWindow::markDrawnLargeInGreen_data() {
    QTest::addColumn<int>("directRows");
    QTest::newRow("a small book, the cursor the grid's model") << 50;
    QTest::newRow("a large book, a window of its rows") << 2;
}

// The default mark of a book's row is drawn large and in green; the other
// columns of the row in the grid's own font and colour.
void TestChildWindow::markDrawnLargeInGreen() {
    QFETCH(int, directRows);
    TestDatabase db;
    db.addTaxpayer(QStringLiteral("ООО Ромашка"), QStringLiteral("7707083893"), 0, QStringLiteral("*"));
    db.addTaxpayer(QStringLiteral("Иванов"), QStringLiteral("770123456789"), 1);
    db.addTaxpayer(QStringLiteral("Петров"), QStringLiteral("770123456780"), 1);
    BrowseCursor cursor(db.store(), BrowseCursor::Source::Table, QStringLiteral("taxpayer"));
    cursor.setColumns({{QString(), 20, QStringLiteral("MARK"), true},
                       {QStringLiteral("НАЛОГОПЛАТЕЛЬЩИК"), 350, QStringLiteral("NAME"), false}});
    cursor.open();
    TfrmChild child(cursor, nullptr, directRows, 2);
    child.resize(550, 323);
    child.bindGrid();
    child.show();
    QVERIFY(QTest::qWaitForWindowExposed(&child));
    QTableView* grid = child.DBGrid1;
    QCOMPARE(grid->model() == &cursor, directRows > 3);
    const QModelIndex mark = grid->model()->index(0, 0);
    const QModelIndex name = grid->model()->index(0, 1);
    QCOMPARE(mark.data().toString(), QStringLiteral("*"));
    // Drawn in an 18-point font: a taller cell than the name's.
    QVERIFY2(grid->sizeHintForIndex(mark).height() > grid->sizeHintForIndex(name).height() + 6,
             qPrintable(QStringLiteral("%1 against %2")
                            .arg(grid->sizeHintForIndex(mark).height())
                            .arg(grid->sizeHintForIndex(name).height())));
    const QImage image = grid->viewport()->grab().toImage();
    const auto greenPixels = [&](const QModelIndex& index) {
        int green = 0;
        const QRect cell = grid->visualRect(index) & image.rect();
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                green += c.green() > c.red() + 60 && c.green() > c.blue() + 60 ? 1 : 0;
            }
        return green;
    };
    QVERIFY2(greenPixels(mark) > 10, qPrintable(QString::number(greenPixels(mark))));
    QCOMPARE(greenPixels(name), 0);
    // A row without the mark has none drawn.
    QCOMPARE(greenPixels(grid->model()->index(1, 0)), 0);
}

void TestChildWindow::headingsRetitledInPlace_data() {
    QTest::addColumn<int>("orders");
    QTest::newRow("a small book, the cursor the grid's model") << 10;
    QTest::newRow("a large book, a window of its rows") << kOrders;
}

// New headings for the same columns (the rules changed) reach the grid's
// header at once; the rows shown, the current row and the widths stay.
void TestChildWindow::headingsRetitledInPlace() {
    QFETCH(int, orders);
    TestDatabase db;
    addOrders(db, orders);
    BrowseCursor cursor(db.store(), BrowseCursor::Source::Table, QStringLiteral("journal_platej"));
    QList<BrowseCursor::Column> columns{{QStringLiteral("N П/П"), 50, QStringLiteral("ID_JOURNAL"), false},
                                        {QStringLiteral("ОКАТО"), 80, QStringLiteral("OKATO"), false}};
    cursor.setColumns(columns);
    cursor.open();
    TfrmChild child(cursor, nullptr, 50, 40);
    child.resize(550, 323);
    child.bindGrid();
    child.show();
    QVERIFY(QTest::qWaitForWindowExposed(&child));
    cursor.setCurrentRow(orders - 3);
    QHeaderView* header = child.DBGrid1->horizontalHeader();
    header->resizeSection(1, 133);
    const int top = topRow(child);
    const QAbstractItemModel* model = child.DBGrid1->model();
    QSignalSpy told(model, &QAbstractItemModel::headerDataChanged);
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);

    columns[1].title = QStringLiteral("ОКТМО");
    cursor.setColumns(columns);
    QCOMPARE(model->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("ОКТМО"));
    QCOMPARE(told.count(), 1);
    QCOMPARE(resets.count(), 0);
    QCOMPARE(child.DBGrid1->model(), model);
    QCOMPARE(header->sectionSize(1), 133);
    QCOMPARE(cursor.currentRow(), orders - 3);
    QCOMPARE(child.cursorRowOf(child.DBGrid1->currentIndex().row()), orders - 3);
    QCOMPARE(topRow(child), top);
    // The same headings again tell nothing.
    cursor.setColumns(columns);
    QCOMPARE(told.count(), 1);
}

void TestChildWindow::smallBookIsTheGridsModel() {
    TestDatabase db;
    addOrders(db, 10);
    BrowseCursor cursor(db.store(), BrowseCursor::Source::Table, QStringLiteral("journal_platej"));
    cursor.setColumns({{QStringLiteral("N П/П"), 50, QStringLiteral("ID_JOURNAL"), false}});
    cursor.open();
    TfrmChild child(cursor, nullptr, 50, 40);
    child.bindGrid();
    QCOMPARE(child.DBGrid1->model(), &cursor);
    QVERIFY(child.rowScrollBar()->isHidden());
}

void TestChildWindow::largeBookShowsAWindowOfRows() {
    TestDatabase db;
    addOrders(db);
    BrowseCursor cursor(db.store(), BrowseCursor::Source::Table, QStringLiteral("journal_platej"));
    cursor.setColumns({{QStringLiteral("N П/П"), 50, QStringLiteral("ID_JOURNAL"), false},
                       {QStringLiteral("СУММА"), 100, QStringLiteral("SUMMA_PLAT"), false}});
    cursor.open();
    TfrmChild child(cursor, nullptr, 50, 40);
    child.resize(550, 323);
    child.bindGrid();
    child.show();
    QVERIFY(QTest::qWaitForWindowExposed(&child));
    QTableView* grid = child.DBGrid1;
    QVERIFY(grid->model() != &cursor);
    QCOMPARE(grid->model()->rowCount(), 40);
    QVERIFY(child.rowScrollBar()->isVisible());
    const int visible = grid->viewport()->height() / grid->verticalHeader()->defaultSectionSize();
    QCOMPARE(child.rowScrollBar()->maximum(), kOrders - visible);
    QCOMPARE(cursor.currentRow(), 0);
    QCOMPARE(numberAt(child, grid->currentIndex().row()), 0);

    // Ctrl+End: the book's last row, not the window's.
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(cursor.currentRow(), kOrders - 1);
    QCOMPARE(numberAt(child, grid->currentIndex().row()), kOrders - 1);
    QCOMPARE(child.rowScrollBar()->value(), child.rowScrollBar()->maximum());
    QVERIFY(grid->visualRect(grid->currentIndex()).intersects(grid->viewport()->rect()));

    // The scroll bar dragged to the middle: that row at the top, the current row kept.
    child.rowScrollBar()->setValue(150);
    QCOMPARE(topRow(child), 150);
    QCOMPARE(numberAt(child, grid->rowAt(0)), 150);
    QCOMPARE(cursor.currentRow(), kOrders - 1);

    // A key there starts from the rows in sight, not from the current row far away.
    QTest::keyClick(grid, Qt::Key_PageDown);
    QCOMPARE(cursor.currentRow(), 150);
    QCOMPARE(topRow(child), 150);
    QCOMPARE(numberAt(child, grid->currentIndex().row()), 150);

    // A click there makes that row the cursor's.
    grid->setCurrentIndex(grid->model()->index(grid->rowAt(0) + 2, 1));
    QCOMPARE(cursor.currentRow(), 152);
    // Moving down row by row past the window's end moves the window on.
    for (int i = 0; i < 60; ++i)
        QTest::keyClick(grid, Qt::Key_Down);
    QCOMPARE(cursor.currentRow(), 212);
    QCOMPARE(numberAt(child, grid->currentIndex().row()), 212);
    QVERIFY(grid->visualRect(grid->currentIndex()).intersects(grid->viewport()->rect()));
    QCOMPARE(child.rowScrollBar()->value(), topRow(child));

    // The cursor moved by a command: the grid follows into another window.
    cursor.setCurrentRow(20);
    QCOMPARE(numberAt(child, grid->currentIndex().row()), 20);
    QVERIFY(grid->visualRect(grid->currentIndex()).intersects(grid->viewport()->rect()));

    QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(cursor.currentRow(), 0);
    QCOMPARE(topRow(child), 0);
    QCOMPARE(child.rowScrollBar()->value(), 0);
}

void TestChildWindow::windowFollowsWrites() {
    TestDatabase db;
    addOrders(db);
    BrowseCursor cursor(db.store(), BrowseCursor::Source::Table, QStringLiteral("journal_platej"));
    cursor.setColumns({{QStringLiteral("N П/П"), 50, QStringLiteral("ID_JOURNAL"), false}});
    cursor.open();
    TfrmChild child(cursor, nullptr, 50, 40);
    child.resize(550, 323);
    child.bindGrid();
    child.show();
    QVERIFY(QTest::qWaitForWindowExposed(&child));
    QTableView* grid = child.DBGrid1;
    cursor.setCurrentRow(200);
    const int maximum = child.rowScrollBar()->maximum();

    db.addJournal(); // number 300, at the end
    QCOMPARE(child.rowScrollBar()->maximum(), maximum + 1);
    QCOMPARE(cursor.currentRow(), 200);
    QCOMPARE(numberAt(child, grid->currentIndex().row()), 200);

    // A row before the current one goes: the current record stays current.
    db.store().remove(QStringLiteral("journal_platej"), cursor.recordAt(5).rowid());
    QCOMPARE(cursor.currentRow(), 199);
    QCOMPARE(numberAt(child, grid->currentIndex().row()), 200);
    QCOMPARE(child.rowScrollBar()->maximum(), maximum);

    // The book read again shorter than the grid holds: the grid takes the cursor itself.
    cursor.setFilter([] {
        JournalFilter f;
        f.add(FilterClause::numberRange(0, 9));
        return f;
    }());
    QCOMPARE(grid->model(), &cursor);
    QVERIFY(child.rowScrollBar()->isHidden());
    QCOMPARE(grid->model()->rowCount(), 9); // number 5 went
    cursor.clearFilter();
    QVERIFY(grid->model() != &cursor);
    QCOMPARE(cursor.count(), kOrders);
    QCOMPARE(numberAt(child, grid->currentIndex().row()), 0);
}

QTEST_MAIN(TestChildWindow)
#include "test_child_window.moc"

#pragma once

#include "app/window_memory.h"

#include <QRect>
#include <QString>
#include <QWidget>

class QMdiSubWindow;
class QScrollBar;
class QStatusBar;
class QTableView;

namespace tarvena {

class BrowseCursor;
class GridRows;

// A browse window: a read-only grid over one book's browse cursor, inside a
// sub-window of the main window's frame. Its grid's current row is the
// cursor's current row, both ways. Closing it destroys it.
//
// A grid keeps a little for every row it has, so over a book of more than
// directRows rows (a journal of millions of orders) it is given a window of
// windowRows rows of the cursor, moved as the user moves, and a scroll bar of
// its own over the whole book beside it.
class TfrmChild : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDirectRows = 20000;
    static constexpr int kWindowRows = 2000;

    explicit TfrmChild(BrowseCursor& cursor, QWidget* parent = nullptr, int directRows = kDirectRows,
                       int windowRows = kWindowRows);
    ~TfrmChild() override;

    BrowseCursor& cursor() const { return cursor_; }
    // The sub-window of the frame holding this window (set by the main window).
    QMdiSubWindow* subWindow() const;

    // Binds the grid to the cursor and sizes its columns (gridColumnWidth).
    void bindGrid();

    // The grid's columns as shown: each by its data column, in the order shown.
    QList<WindowMemory::Column> columnState() const;
    // Puts back columns as they were kept: the widths and the order of the
    // data columns named; the others keep theirs, after them.
    void applyColumnState(const QList<WindowMemory::Column>& columns);
    // The first look of the columns: in the layout's order, each as wide as
    // bindGrid makes it and at least as wide as its values in the first `rows`
    // rows, a 20-digit code (КБК, an account) always whole; none wider than
    // maxWidth.
    void fitColumns(int rows, int maxWidth);
    // The width of this window that shows every column whole.
    int widthForAllColumns() const;
    // The sub-window's place and size when it was last neither maximised nor
    // minimised (the main window watches the sub-window for it).
    QRect normalGeometry() const { return normalGeometry_; }

    QString TableToken;
    int helpContext = 0;
    // Set from the start of its close handling on: the window no longer counts
    // as the active browse window.
    bool closing = false;

    QTableView* DBGrid1;
    QStatusBar* StatusBar1;

    // The grid's row of a cursor row and back (the same in a grid over the whole book).
    int gridRowOf(int cursorRow) const;
    int cursorRowOf(int gridRow) const;
    // The scroll bar over the whole book (shown only with a window of rows).
    QScrollBar* rowScrollBar() const { return rowBar_; }

Q_SIGNALS:
    void FormClose(tarvena::TfrmChild* child);
    void DBGrid1DblClick();
    void helpRequested(int context);
    void contextMenuRequested(const QPoint& globalPos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void gridRowChanged(int row);
    void cursorRowChanged(int row);
    void chooseModel();
    int visibleRows() const;
    void updateRowBar();
    void showFrom(int top);
    void gridScrolled(int value);

    BrowseCursor& cursor_;
    int structuralChange_ = 0;
    QRect normalGeometry_;
    const int directRows_;
    const int windowRows_;
    GridRows* window_ = nullptr; // set while the grid shows a window of rows
    QScrollBar* rowBar_;
    int moving_ = 0;
    int keptColumn_ = -1; // the current column while the rows are read again
};

} // namespace tarvena

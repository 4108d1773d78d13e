#pragma once

#include <QString>
#include <QWidget>

class QMdiSubWindow;
class QStatusBar;
class QTableView;

namespace tarvena {

class BrowseCursor;

// A browse window: a read-only grid over one book's browse cursor, inside a
// sub-window of the main window's frame. Its grid's current row is the
// cursor's current row, both ways. Closing it destroys it.
class TfrmChild : public QWidget {
    Q_OBJECT
public:
    explicit TfrmChild(BrowseCursor& cursor, QWidget* parent = nullptr);
    ~TfrmChild() override;

    BrowseCursor& cursor() const { return cursor_; }
    // The sub-window of the frame holding this window (set by the main window).
    QMdiSubWindow* subWindow() const;

    // Binds the grid to the cursor and sizes its columns (gridColumnWidth).
    void bindGrid();

    QString TableToken;
    int helpContext = 0;
    // Set from the start of its close handling on: the window no longer counts
    // as the active browse window.
    bool closing = false;

    QTableView* DBGrid1;
    QStatusBar* StatusBar1;

Q_SIGNALS:
    void FormClose(tarvena::TfrmChild* child);
    void DBGrid1DblClick();
    void helpRequested(int context);
    void contextMenuRequested(const QPoint& globalPos);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void gridRowChanged(int row);
    void cursorRowChanged(int row);

    BrowseCursor& cursor_;
    int structuralChange_ = 0;
};

} // namespace tarvena

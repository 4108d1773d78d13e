// The main window's browse windows: opening a book, placing and remembering the windows,
// and the Window menu.
#include "app/main_window.h"

#include "app/browse_layouts.h"
#include "app/child_window.h"
#include "app/main_window_parts.h"
#include "app/program_start.h"
#include "app/session.h"
#include "app/window_list_dialog.h"
#include "app/window_memory.h"
#include "data/browse_cursor.h"
#include "data/settings.h"
#include "data/store.h"
#include "ui/guard.h"
#include "ui/user_port.h"

#include <QAction>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScreen>
#include <QStyle>
#include <QTableView>

namespace tarvena {

using namespace main_window_parts;

namespace {

// A browse window's size at its first start: at least this, wider when its
// columns need it.
constexpr QSize kBrowseSize(550, 323);
// The windows the menu "Окно" lists by number; the others are reached
// through "Другие окна…".
constexpr int kNumberedWindows = 9;

} // namespace

TfrmChild* TfrmMain::OpenChildWindow(const QString& token) {
    BrowseCursor* cursor = session_.cursors ? session_.cursors->byToken(token) : nullptr;
    if (!cursor)
        return nullptr;
    auto* child = new TfrmChild(*cursor);
    child->TableToken = token;
    auto* window = new QMdiSubWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowIcon(themed("x-office-spreadsheet", QStyle::SP_FileDialogDetailedView, style()));
    window->setWidget(child);
    window->installEventFilter(child); // the child keeps its window's normal place and size
    MdiArea->addSubWindow(window);
    children_.append(child);

    connect(child, &TfrmChild::FormClose, this, &TfrmMain::childClosing);
    connect(child, &TfrmChild::DBGrid1DblClick, acEditRecord, &QAction::trigger);
    connect(child, &TfrmChild::helpRequested, this, &TfrmMain::showHelp);
    connect(child, &TfrmChild::contextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu1->popup(pos); });
    return child;
}
void TfrmMain::openBook(const QString& token) {
    guarded([&] {
        const BrowseLayout* layout = browseLayout(token);
        QAction* item = bookItem(token);
        if (!layout || !item || !session_.connected() || !item->isEnabled())
            return;
        BrowseCursor* cursor = session_.cursors->byToken(token);
        if (!cursor)
            return;
        item->setEnabled(false);
        TfrmChild* child = nullptr;
        try {
            // The joined books show their current rows: reopen the query.
            if (layout->query)
                cursor->close();
            cursor->open();
            cursor->setColumns(columnsUnder(*layout, fillingRules(*session_.store)));
            child = OpenChildWindow(token);
            child->setWindowTitle(layout->caption);
            child->helpContext = layout->helpContext;
            child->setProperty("helpContext", layout->helpContext);
            child->bindGrid();
        } catch (...) {
            if (child) {
                child->closing = true;
                children_.removeOne(child);
                delete child->subWindow();
            }
            item->setEnabled(true);
            throw;
        }
        QMdiSubWindow* window = child->subWindow();
        const bool remembered = placeRemembered(child);
        if (!remembered)
            giveFirstLook(child);
        window->show();
        if (remembered && memory_->browse(token)->frame.maximized)
            window->showMaximized();
        MdiArea->setActiveSubWindow(window);
        child->DBGrid1->setFocus();
        lastActivated_ = child;
        applyActionRule(ActionRule::ChildActivated);
    });
}
QPoint TfrmMain::newWindowPosition(const TfrmChild* child) const {
    // A step down and right of the newest window opened before it that lies
    // in the frame as it was placed; at the top left when that step would
    // take it out of the frame's visible area.
    constexpr int step = 24;
    QPoint position(0, 0);
    for (auto it = children_.crbegin(); it != children_.crend(); ++it) {
        const QMdiSubWindow* previous = (*it)->subWindow();
        if (*it == child || !previous || previous->isMinimized() || previous->isMaximized())
            continue;
        position = previous->pos() + QPoint(step, step);
        break;
    }
    const QRect area = MdiArea->viewport()->rect();
    const QSize size = child->subWindow()->size();
    if (position.x() < 0 || position.y() < 0 || position.x() + size.width() > area.width() ||
        position.y() + size.height() > area.height())
        position = QPoint(0, 0);
    return position;
}
void TfrmMain::giveFirstLook(TfrmChild* child) {
    QMdiSubWindow* window = child->subWindow();
    const QRect area = MdiArea->viewport()->rect();
    // The sub-window's own frame around the browse window.
    const int frame = std::max(0, window->sizeHint().width() - child->sizeHint().width());
    const int rowHeight = std::max(1, child->DBGrid1->verticalHeader()->defaultSectionSize());
    // The rows of the first screen: as many as the frame could show.
    child->fitColumns(std::max(1, area.height() / rowHeight),
                      std::max(kBrowseSize.width() / 2, area.width() - frame));
    // Cascading from the window before as a narrow one would, then as wide as
    // its columns need, as far as the frame's right edge allows.
    window->resize(kBrowseSize);
    const QPoint position = newWindowPosition(child);
    const int room = std::max(kBrowseSize.width(), area.width() - position.x());
    const int width = std::clamp(child->widthForAllColumns() + frame, kBrowseSize.width(), room);
    window->setGeometry(QRect(position, QSize(width, kBrowseSize.height())));
}
bool TfrmMain::placeRemembered(TfrmChild* child) {
    if (!memory_)
        return false;
    const std::optional<WindowMemory::Browse> kept = memory_->browse(child->TableToken);
    if (!kept)
        return false;
    child->applyColumnState(kept->columns);
    // Inside the frame as it is now, which may be smaller than it was.
    const QRect area = MdiArea->viewport()->rect();
    QRect place = kept->frame.geometry;
    if (area.width() > 0 && area.height() > 0) {
        place.setSize(place.size().boundedTo(area.size()));
        place.moveTo(std::clamp(place.x(), 0, area.width() - place.width()),
                     std::clamp(place.y(), 0, area.height() - place.height()));
    }
    child->subWindow()->setGeometry(place);
    return true;
}
void TfrmMain::rememberChild(const TfrmChild* child) {
    const QMdiSubWindow* window = child->subWindow();
    if (!memory_ || !window)
        return;
    const bool normal = !window->isMinimized() && !window->isMaximized();
    const QRect place =
        normal || !child->normalGeometry().isValid() ? window->geometry() : child->normalGeometry();
    memory_->setBrowse(child->TableToken, {{place, window->isMaximized()}, child->columnState()});
}
void TfrmMain::rememberMainWindow() {
    if (!memory_)
        return;
    const QRect place = isMaximized() || isMinimized() ? normalGeometry() : geometry();
    memory_->setMainWindow({place, isMaximized()});
}
void TfrmMain::rememberWindowsIn(const QString& file) {
    memory_ = std::make_unique<WindowMemory>(file);
}
bool TfrmMain::showRemembered() {
    const std::optional<WindowMemory::Frame> kept = memory_ ? memory_->mainWindow() : std::nullopt;
    if (!kept || kept->maximized)
        return false;
    // On a screen there is now, else as at a first start.
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect available = screen->availableGeometry();
        if (!available.intersects(kept->geometry))
            continue;
        QRect place = kept->geometry;
        place.setSize(place.size().boundedTo(available.size()));
        place.moveTo(std::clamp(place.x(), available.left(), available.right() + 1 - place.width()),
                     std::clamp(place.y(), available.top(), available.bottom() + 1 - place.height()));
        setGeometry(place);
        show();
        return true;
    }
    return false;
}
void TfrmMain::childClosing(TfrmChild* child) {
    rememberChild(child);
    if (QAction* item = bookItem(child->TableToken))
        item->setEnabled(true);
    // Closing any browse window ends the journal selection.
    session_.clearJournalSelection();
    children_.removeOne(child);
    showSelection();
    if (lastActivated_ == child)
        lastActivated_ = nullptr;
    // A window closed while another stays active leaves that one's set in
    // force; closing the active window turns all off, and the window the frame
    // activates next brings its own set.
    if (TfrmChild* active = activeChild()) {
        lastActivated_ = active;
        applyActionRule(ActionRule::ChildActivated);
    } else {
        applyActionRule(ActionRule::ChildDestroyed);
    }
}
void TfrmMain::closeAllChildren() {
    // In opening order, each through its own close handling, deleted at once.
    for (TfrmChild* child : QList<TfrmChild*>(children_)) {
        QMdiSubWindow* window = child->subWindow();
        if (window) {
            window->close();
            delete window;
        } else {
            child->close();
            delete child;
        }
        children_.removeOne(child);
    }
}
// ---- the Window menu --------------------------------------------------------
void TfrmMain::cascadeWindows() {
    MdiArea->cascadeSubWindows();
}
void TfrmMain::tileWindowsHorizontally() {
    tileWindows(Qt::Horizontal);
}
void TfrmMain::tileWindowsVertically() {
    tileWindows(Qt::Vertical);
}
void TfrmMain::tileWindows(Qt::Orientation orientation) {
    // Horizontally: full-width strips one below the other; vertically: full-height
    // columns side by side. Minimised windows stay where they are.
    QList<QMdiSubWindow*> windows;
    for (TfrmChild* child : children_)
        if (QMdiSubWindow* w = child->subWindow(); w && !w->isMinimized())
            windows.append(w);
    if (windows.isEmpty())
        return;
    const QRect area = MdiArea->viewport()->rect();
    const int n = int(windows.size());
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow* w = windows.at(i);
        if (w->isMaximized())
            w->showNormal();
        QRect r;
        if (orientation == Qt::Horizontal) {
            const int top = area.height() * i / n, bottom = area.height() * (i + 1) / n;
            r = QRect(0, top, area.width(), bottom - top);
        } else {
            const int left = area.width() * i / n, right = area.width() * (i + 1) / n;
            r = QRect(left, 0, right - left, area.height());
        }
        w->setGeometry(r);
    }
}
void TfrmMain::minimizeAllWindows() {
    for (TfrmChild* child : children_)
        if (QMdiSubWindow* w = child->subWindow())
            w->showMinimized();
}
void TfrmMain::resetWindows() {
    if (memory_)
        memory_->forget();
    // In opening order, each cascading from the one before, as they first opened.
    for (TfrmChild* child : children_) {
        QMdiSubWindow* window = child->subWindow();
        if (!window)
            continue;
        if (window->isMinimized() || window->isMaximized())
            window->showNormal();
        window->move(0, 0);
        giveFirstLook(child);
    }
    if (shown_ && !isMaximized())
        ProgramStart::showMainWindow(*this);
}
void TfrmMain::activateChild(TfrmChild* child) {
    if (!child || !child->subWindow())
        return;
    if (child->subWindow()->isMinimized())
        child->subWindow()->showNormal();
    MdiArea->setActiveSubWindow(child->subWindow());
}
void TfrmMain::chooseWindow() {
    guarded([this] {
        QStringList captions;
        for (const TfrmChild* child : children_)
            captions.append(child->windowTitle());
        TfrmWindowList dialog(captions, int(children_.indexOf(activeChild())), this);
        if (session_.port.runDialog(dialog) != QDialog::Accepted)
            return;
        const int chosen = dialog.chosen();
        if (chosen >= 0 && chosen < children_.size())
            activateChild(children_.at(chosen));
    });
}
void TfrmMain::fillWindowMenu() {
    for (QAction* item : windowListItems_) {
        windowMenu_->removeAction(item);
        item->deleteLater();
    }
    windowListItems_.clear();
    const TfrmChild* active = activeChild();
    for (int i = 0; i < children_.size() && i < kNumberedWindows; ++i) {
        TfrmChild* child = children_.at(i);
        QAction* item = windowMenu_->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(child->windowTitle()));
        item->setCheckable(true);
        item->setChecked(child == active);
        QPointer<TfrmChild> target(child);
        connect(item, &QAction::triggered, this, [this, target] { activateChild(target); });
        windowListItems_.append(item);
    }
    if (children_.size() > kNumberedWindows) {
        QAction* more = windowMenu_->addAction(QStringLiteral("&Другие окна…"));
        more->setObjectName(QStringLiteral("WindowMore"));
        connect(more, &QAction::triggered, this, &TfrmMain::chooseWindow);
        windowListItems_.append(more);
    }
}

} // namespace tarvena

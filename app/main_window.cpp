#include "app/main_window.h"

#include "app/browse_layouts.h"
#include "app/child_window.h"
#include "app/help_window.h"
#include "app/program_start.h"
#include "app/session.h"
#include "app/settings_commands.h"
#include "app/toolbar_icons.h"
#include "app/window_list_dialog.h"
#include "app/window_memory.h"
#include "data/books.h"
#include "data/browse_cursor.h"
#include "data/settings.h"
#include "data/store.h"
#include "output/bank_export.h"
#include "output/payment_document.h"
#include "output/print_commands.h"
#include "output/selection_command.h"
#include "payments/payment_commands.h"
#include "refbooks/bik_directory_command.h"
#include "refbooks/reference_commands.h"
#include "ui/command_context.h"
#include "ui/guard.h"
#include "ui/user_port.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QTime>
#include <QTimer>
#include <QToolBar>

#include <algorithm>

namespace tarvena {

namespace {

bool isJournal(const QString& token) {
    // An empty or unknown token finds no book and counts as not the journal, so callers may pass
    // the token of no window at all.
    const Book* book = bookByToken(token);
    return book && book->id == BookId::Journal;
}

// A browse window's size at its first start: at least this, wider when its
// columns need it.
constexpr QSize kBrowseSize(550, 323);
// The windows the menu "Окно" lists by number; the others are reached
// through "Другие окна…".
constexpr int kNumberedWindows = 9;

// The dynamic property keeping an action's own hint, for the read-only note.
constexpr const char* kHint = "tarvenaHint";

// The action's hint, with the note why it is off when the database cannot be written.
void noteReadOnly(QAction* action, const QString& reason) {
    // The tip is built from the kept hint and not from the present tooltip, so repeated calls do
    // not pile up notes. An action without the property, such as barUstNom, is named by its
    // caption without the ampersand; once the reason is gone its tip becomes empty again.
    const QString hint = action->property(kHint).toString();
    const QString name = hint.trimmed().isEmpty() ? action->text().remove(QLatin1Char('&')) : hint.trimmed();
    const QString tip = reason.isEmpty() ? hint : QStringLiteral("%1 — недоступно: %2").arg(name, reason);
    action->setStatusTip(tip);
    action->setToolTip(tip);
}

// The icon theme's icon, else the style's own picture.
QIcon themed(const char* name, QStyle::StandardPixmap fallback, const QStyle* style) {
    return QIcon::fromTheme(QString::fromLatin1(name), style->standardIcon(fallback));
}

} // namespace

TfrmMain::TfrmMain(Session& session, QWidget* parent)
    : QMainWindow(parent), MdiArea(new QMdiArea(this)), session_(session) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("ТАРВЕНА"));
    MdiArea->setObjectName(QStringLiteral("MdiArea"));
    MdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    MdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(MdiArea);

    // The actions must exist before the menus, the tool bar and the popup menu, which all take the
    // same QAction objects. That sharing is why one setEnabled in applyActionRule reaches an
    // action wherever it is shown.
    buildActions();
    buildMenus();
    buildToolBar();

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addAction(acAddRecord);
    PopupMenu1->addAction(acEditRecord);
    PopupMenu1->addAction(acCopyRecord);
    PopupMenu1->addAction(acDelRecord);

    lblRules = new QLabel(this);
    lblRules->setObjectName(QStringLiteral("lblRules"));
    lblSelection = new QLabel(this);
    lblSelection->setObjectName(QStringLiteral("lblSelection"));
    lblSelection->setContentsMargins(0, 0, 12, 0); // apart from the rules beside it
    lblSelection->hide();
    lblReadOnly = new QLabel(QStringLiteral("Только чтение"), this);
    lblReadOnly->setObjectName(QStringLiteral("lblReadOnly"));
    lblReadOnly->setContentsMargins(0, 0, 12, 0);
    lblReadOnly->hide();
    statusBar()->addPermanentWidget(lblReadOnly);
    statusBar()->addPermanentWidget(lblSelection);
    statusBar()->addPermanentWidget(lblRules);
    statusBar()->setSizeGripEnabled(false);

    connect(MdiArea, &QMdiArea::subWindowActivated, this, &TfrmMain::subWindowActivated);
    // Every message and modal dialog returns through here before its command goes on.
    session_.port.setAfterModal([this] { FormActivate(); });

    applyActionRule(ActionRule::ChildDestroyed); // nothing open yet: all off
}

TfrmMain::~TfrmMain() {
    // The callback captures this and the port is not owned by the window, so it is taken back
    // before the window goes. The MDI area is disconnected next, since deleting sub-windows below
    // can change the active one and would otherwise call a slot of a window being destroyed.
    session_.port.setAfterModal({});
    disconnect(MdiArea, nullptr, this, nullptr);
    // Browse windows still open (a window destroyed without the shutdown
    // sequence) go before the session's cursors.
    for (TfrmChild* child : QList<TfrmChild*>(children_))
        delete child->subWindow();
}

void TfrmMain::buildActions() {
    // The pointer comes in by reference, so each call fills the member of that name. The window is
    // the parent and deletes the action.
    const auto make = [this](QAction*& action, const char* name, const QString& caption, const QString& hint,
                             const QKeySequence& shortcut, const QIcon& icon, void (TfrmMain::*slot)()) {
        action = new QAction(icon, caption, this);
        action->setObjectName(QString::fromLatin1(name));
        action->setStatusTip(hint);
        action->setToolTip(hint);
        action->setProperty(kHint, hint); // the hint without any note added to it
        if (!shortcut.isEmpty())
            action->setShortcut(shortcut);
        // The shortcuts reach the main window and all its browse windows.
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, slot);
    };
    make(acAddRecord, "acAddRecord", QStringLiteral("&Добавить запись"), QStringLiteral("Добавить запись"),
         QKeySequence(Qt::CTRL | Qt::Key_Insert), toolbarIcon("add"), &TfrmMain::acAddRecordExecute);
    make(acEditRecord, "acEditRecord", QStringLiteral("&Корректировать запись"),
         QStringLiteral("Корректировать запись"), QKeySequence(Qt::Key_F4), toolbarIcon("edit"),
         &TfrmMain::acEditRecordExecute);
    make(acCopyRecord, "acCopyRecord", QStringLiteral("К&опировать запись"),
         QStringLiteral("Копировать платежное поручение как новое"), QKeySequence(Qt::CTRL | Qt::Key_F5),
         toolbarIcon("copy"), &TfrmMain::acCopyRecordExecute);
    make(acDelRecord, "acDelRecord", QStringLiteral("&Удалить запись"), QStringLiteral("Удалить запись"),
         QKeySequence(Qt::CTRL | Qt::Key_Delete), toolbarIcon("delete"), &TfrmMain::acDelRecordExecute);
    make(AcFilter, "AcFilter", QStringLiteral("&Выборка"), QStringLiteral("Выборка"), QKeySequence(),
         toolbarIcon("selection"), &TfrmMain::AcFilterExecute);
    make(acPrint, "acPrint", QStringLiteral("&Печать"), QStringLiteral("Печать единичная "),
         QKeySequence(Qt::CTRL | Qt::Key_P), toolbarIcon("print"), &TfrmMain::acPrintExecute);
    make(acPrintMas, "acPrintMas", QStringLiteral("Печать &массовая"), QStringLiteral("Печать массовая"),
         QKeySequence(), toolbarIcon("print-all"), &TfrmMain::acPrintMasExecute);
    make(acPreview, "acPreview", QStringLiteral("П&росмотр"), QStringLiteral("Просмотр"), QKeySequence(),
         toolbarIcon("preview"), &TfrmMain::acPreviewExecute);
    make(acExport, "acExport", QStringLiteral("Выгрузка в &банк"), QStringLiteral("Выгрузка в банк"),
         QKeySequence(), toolbarIcon("export"), &TfrmMain::acExportExecute);
    make(acRefresh, "acRefresh", QStringLiteral("Об&новить"),
         QStringLiteral("Обновить: окна показывают записи, как они сохранены сейчас"),
         QKeySequence(Qt::Key_F5), themed("view-refresh", QStyle::SP_BrowserReload, style()),
         &TfrmMain::acRefreshExecute);
    make(acExit, "acExit", QStringLiteral("&Выход"), QStringLiteral("Выход из комплекса"), QKeySequence(),
         toolbarIcon("exit"), &TfrmMain::acExitExecute);
}

QAction* TfrmMain::addBookItem(QMenu* menu, const Book& book) {
    QAction* item = menu ? menu->addAction(book.menuCaption) : menuBar()->addAction(book.menuCaption);
    item->setObjectName(book.menuItem);
    // Key_unknown stands for a book without a shortcut; its item is then reached through the menu
    // alone.
    if (book.shortcut.key() != Qt::Key_unknown) {
        item->setShortcut(QKeySequence(book.shortcut));
        item->setShortcutContext(Qt::WindowShortcut);
    }
    const QString token = book.token;
    connect(item, &QAction::triggered, this, [this, token] { openBook(token); });
    // openBook and childClosing find the item again by its token, to switch it off while the book
    // is open and on when its window closes.
    bookItems_.insert(token, item);
    return item;
}

void TfrmMain::buildMenus() {
    QMenuBar* bar = menuBar();

    // The books' opening items, each where its description puts it, in the
    // order of the descriptions.
    QMenu* ident = bar->addMenu(QStringLiteral("&Идентификация"));
    ident->setObjectName(QStringLiteral("barIdent"));
    for (const Book& book : books())
        if (book.menu == BookMenu::Bar)
            addBookItem(nullptr, book);
    QMenu* refs = bar->addMenu(QStringLiteral("&Справочники"));
    refs->setObjectName(QStringLiteral("barNSI"));
    for (const Book& book : books())
        if (book.menu != BookMenu::Bar)
            addBookItem(book.menu == BookMenu::Identification ? ident : refs, book);

    QMenu* ops = bar->addMenu(QStringLiteral("&Операции"));
    ops->setObjectName(QStringLiteral("barOper"));
    ops->addAction(acAddRecord);
    ops->addAction(acEditRecord);
    ops->addAction(acCopyRecord);
    ops->addAction(acDelRecord);
    ops->addSeparator();
    ops->addAction(AcFilter);
    ops->addAction(acRefresh);
    ops->addSeparator();
    ops->addAction(acPrint);
    ops->addAction(acPrintMas);
    ops->addSeparator();
    ops->addAction(acPreview);
    ops->addSeparator();
    ops->addAction(acExport);

    windowMenu_ = bar->addMenu(QStringLiteral("О&кно"));
    windowMenu_->setObjectName(QStringLiteral("barWindow"));
    const auto windowItem = [this](const char* name, const QString& caption, void (TfrmMain::*slot)()) {
        QAction* item = windowMenu_->addAction(caption);
        item->setObjectName(QString::fromLatin1(name));
        connect(item, &QAction::triggered, this, slot);
    };
    windowItem("WindowCascade", QStringLiteral("Выстроить &Каскадно"), &TfrmMain::cascadeWindows);
    windowItem("WindowTileHorizontal", QStringLiteral("Выстроить &Горизонтально"),
               &TfrmMain::tileWindowsHorizontally);
    windowItem("WindowTileVertical", QStringLiteral("Выстроить &Вертикально"),
               &TfrmMain::tileWindowsVertically);
    windowItem("WindowMinimizeAll", QStringLiteral("&Минимизировать Все"), &TfrmMain::minimizeAllWindows);
    windowItem("WindowReset", QStringLiteral("&Исходный вид окон"), &TfrmMain::resetWindows);
    windowMenu_->addSeparator();
    connect(windowMenu_, &QMenu::aboutToShow, this, &TfrmMain::fillWindowMenu);

    QMenu* settings = bar->addMenu(QStringLiteral("&Установки"));
    settings->setObjectName(QStringLiteral("barUst"));
    QAction* date = settings->addAction(QStringLiteral("&Системная дата"));
    date->setObjectName(QStringLiteral("barUstSystemDat"));
    connect(date, &QAction::triggered, this, &TfrmMain::barUstSystemDatClick);
    barUstNom = settings->addAction(QStringLiteral("&Начальный номер пл. поручения"));
    barUstNom->setObjectName(QStringLiteral("barUstNom"));
    connect(barUstNom, &QAction::triggered, this, &TfrmMain::barUstNomClick);
    barUstRules = settings->addAction(QStringLiteral("&Правила заполнения"));
    barUstRules->setObjectName(QStringLiteral("barUstRules"));
    connect(barUstRules, &QAction::triggered, this, &TfrmMain::barUstRulesClick);
    barUstBik = settings->addAction(QStringLiteral("Справочник &БИК…"));
    barUstBik->setObjectName(QStringLiteral("barUstBik"));
    connect(barUstBik, &QAction::triggered, this, &TfrmMain::barUstBikClick);
    QAction* backup = settings->addAction(QStringLiteral("&Резервная копия базы данных…"));
    backup->setObjectName(QStringLiteral("barUstBackup"));
    connect(backup, &QAction::triggered, this, &TfrmMain::barUstBackupClick);

    QAction* help = bar->addAction(QStringLiteral("&Помощь"));
    help->setObjectName(QStringLiteral("N17"));
    connect(help, &QAction::triggered, this, &TfrmMain::N17Click);
    QAction* about = bar->addAction(QStringLiteral("О п&рограмме"));
    about->setObjectName(QStringLiteral("N25"));
    connect(about, &QAction::triggered, this, &TfrmMain::N25Click);
    // The bar shows its items as text; the action itself carries the toolbar's icon.
    QAction* exit = bar->addAction(acExit->text());
    exit->setObjectName(QStringLiteral("barExit"));
    exit->setStatusTip(acExit->statusTip());
    connect(exit, &QAction::triggered, acExit, &QAction::trigger);
}

void TfrmMain::buildToolBar() {
    ToolBar1 = addToolBar(QStringLiteral("ToolBar1"));
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Without this a right click would bring up the main window's own menu, in which the tool bar
    // can be hidden.
    ToolBar1->setContextMenuPolicy(Qt::PreventContextMenu);
    ToolBar1->addAction(acAddRecord);
    ToolBar1->addAction(acEditRecord);
    ToolBar1->addAction(acCopyRecord);
    ToolBar1->addAction(acDelRecord);
    ToolBar1->addSeparator();
    ToolBar1->addAction(AcFilter);
    ToolBar1->addSeparator();
    ToolBar1->addAction(acPrint);
    ToolBar1->addAction(acPrintMas);
    ToolBar1->addSeparator();
    ToolBar1->addAction(acPreview);
    ToolBar1->addSeparator();
    ToolBar1->addAction(acExport);
    ToolBar1->addSeparator();
    ToolBar1->addAction(acExit);
}

// ---- action states ----------------------------------------------------------

TfrmChild* TfrmMain::activeChild() const {
    // currentSubWindow still names the window while the program itself is not active, where
    // activeSubWindow may give nothing.
    QMdiSubWindow* window = MdiArea->currentSubWindow();
    if (!window)
        return nullptr;
    auto* child = qobject_cast<TfrmChild*>(window->widget());
    // A window on its way out counts as no active window, so the action rules and commands do not
    // work with a cursor whose window is closing.
    if (!child || child->closing || !children_.contains(child))
        return nullptr;
    return child;
}

QString TfrmMain::CurrentTableToken() const {
    const TfrmChild* child = activeChild();
    return child ? child->TableToken : QString();
}

void TfrmMain::applyActionRule(ActionRule rule) {
    rule_ = rule;
    const TfrmChild* child = activeChild();
    const bool anyOpen = !children_.isEmpty();
    const bool rows = child && session_.connected() && child->cursor().count() > 0;
    const bool journalRows = rows && isJournal(child->TableToken);

    bool add = false;
    bool editDelete = false;
    bool journal = false;
    switch (rule) {
    case ActionRule::MainActivated:
        add = anyOpen;
        editDelete = anyOpen;
        journal = journalRows;
        break;
    case ActionRule::ChildActivated:
        add = child != nullptr;
        editDelete = rows;
        journal = journalRows;
        break;
    case ActionRule::ChildDestroyed:
        break;
    case ActionRule::RecordAdded:
        add = true;
        editDelete = true;
        journal = journalRows;
        break;
    case ActionRule::TableEmptied:
        add = true;
        break;
    }
    acAddRecord->setEnabled(add);
    acEditRecord->setEnabled(editDelete);
    acDelRecord->setEnabled(editDelete);
    acCopyRecord->setEnabled(journal);
    acPrint->setEnabled(journal);
    acPrintMas->setEnabled(journal);
    AcFilter->setEnabled(journal);
    acPreview->setEnabled(journal);
    acExport->setEnabled(journal);
    acRefresh->setEnabled(anyOpen && session_.connected());

    // A database that cannot be written: what would write stays off, and says why.
    const QString reason = readOnlyReason();
    barUstNom->setEnabled(true);
    barUstRules->setEnabled(true);
    barUstBik->setEnabled(true);
    for (QAction* action : {acAddRecord, acEditRecord, acCopyRecord, acDelRecord, acPrintMas, barUstNom,
                            barUstRules, barUstBik}) {
        if (!reason.isEmpty())
            action->setEnabled(false);
        noteReadOnly(action, reason);
    }
}

QString TfrmMain::readOnlyReason() const {
    // Without a connection the answer is empty, which reads as "can be written"; callers therefore
    // test connected() as well.
    return session_.connected() ? session_.store->readOnlyReason() : QString();
}

// Returns true after it has told the user, so the caller just leaves. The store is asked again at
// the moment of the command, because the actions show the state of the last applyActionRule call,
// which may be older.
bool TfrmMain::refusedForReadOnly() {
    const QString reason = readOnlyReason();
    if (reason.isEmpty())
        return false;
    session_.port.message(QStringLiteral("В базу данных нельзя записывать: %1.").arg(reason),
                          MsgIcon::Warning, MsgButton::Ok, MsgButton::Ok);
    return true;
}

void TfrmMain::UpdateRecordActions() {
    applyActionRule(ActionRule::RecordAdded);
}

void TfrmMain::SetEmptyTableActions() {
    applyActionRule(ActionRule::TableEmptied);
}

void TfrmMain::FormActivate() {
    if (session_.StartFailed) {
        // A failed start ends the program at its first activation, without asking.
        // Decided when the close comes: a message of the start shown before
        // the session held its outcome brings an activation too early.
        if (!closingSelf_) {
            // Activations can come several times before the queued close runs, and the flag lets
            // one close wait at a time. It is cleared inside the queued call, so if the start
            // turns out not to have failed, a later activation goes the normal way.
            closingSelf_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    closingSelf_ = false;
                    if (session_.StartFailed)
                        close();
                },
                Qt::QueuedConnection);
        }
        return;
    }
    // After shutdown the connection is closed, and a late activation must not switch the actions
    // on again.
    if (shutDown_)
        return;
    applyActionRule(ActionRule::MainActivated);
}

void TfrmMain::subWindowActivated(QMdiSubWindow* window) {
    auto* child = window ? qobject_cast<TfrmChild*>(window->widget()) : nullptr;
    // The area also signals a null window when none is active. That leaves lastActivated_ alone,
    // so coming back to the same window is still recognised below as no new activation.
    if (!child || child->closing || !children_.contains(child))
        return;
    // The frame re-activating the same window (the program came back, a modal
    // returned) is no new activation.
    if (child == lastActivated_)
        return;
    lastActivated_ = child;
    applyActionRule(ActionRule::ChildActivated);
}

// Tells apart two ways of coming back. When a modal dialog takes the focus, WindowDeactivate finds
// an active modal widget and sets leftForModal_, and the next WindowActivate skips FormActivate.
// When another program takes it, there is no modal widget and FormActivate runs on return.
bool TfrmMain::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::WindowDeactivate:
        leftForModal_ = QApplication::activeModalWidget() != nullptr;
        break;
    case QEvent::WindowActivate:
        // Back from another application (or from a window of ours that is not
        // modal) counts as an activation; back from one of our own modals the
        // port has already done it.
        if (!leftForModal_)
            FormActivate();
        leftForModal_ = false;
        break;
    default:
        break;
    }
    return QMainWindow::event(event);
}

void TfrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!shown_) {
        // Show events come again whenever the window is hidden and shown, but the rules label, the
        // store's watch and the first activation are wanted once.
        shown_ = true;
        showFillingRules();
        watchStore();
        // Without a window manager the window is never activated: the first
        // activation is brought about here.
        QTimer::singleShot(0, this, &TfrmMain::FormActivate);
    }
}

// ---- browse windows ---------------------------------------------------------

TfrmChild* TfrmMain::OpenChildWindow(const QString& token) {
    // Gives nullptr when the session has no cursors or none for this token. Otherwise the MDI area
    // owns the sub-window and the sub-window owns the child; children_ only lists them, so each
    // way a window goes must also take it off that list.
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
    // Goes through the action and not its slot: trigger() does nothing on a disabled action, so a
    // double click obeys the same rules as the menu.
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
        // A disabled item means the book is already open, so this test keeps it to one window per
        // book. The slots that open books by id come through here too and meet the same test.
        if (!layout || !item || !session_.connected() || !item->isEnabled())
            return;
        BrowseCursor* cursor = session_.cursors->byToken(token);
        if (!cursor)
            return;
        // Switched off before the query runs; from here on the item comes back on through the
        // catch block below or through childClosing.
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
                // Marked as closing and taken off the list before the delete, so activation
                // signals sent meanwhile pass it by. The item is switched on again to allow
                // another try, and the exception goes on to guarded.
                child->closing = true;
                children_.removeOne(child);
                delete child->subWindow();
            }
            item->setEnabled(true);
            throw;
        }
        QMdiSubWindow* window = child->subWindow();
        // The place is set before the window is shown, so it does not appear in one spot and jump
        // to another.
        const bool remembered = placeRemembered(child);
        if (!remembered)
            giveFirstLook(child);
        window->show();
        // remembered is true only when memory_ exists and holds this token, so both dereferences
        // have something to reach. Maximising comes after the normal geometry is set, which leaves
        // the window a size to return to.
        if (remembered && memory_->browse(token)->frame.maximized)
            window->showMaximized();
        MdiArea->setActiveSubWindow(window);
        child->DBGrid1->setFocus();
        // Set and applied here without relying on the activation signal: if that signal comes
        // later, subWindowActivated finds the same child and does nothing.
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
    // The window's size must be set before this is called. With a window before it at (48, 48) the
    // step gives (72, 72); a 550 wide window would then end at 622, so in an area 600 wide it goes
    // to (0, 0) instead.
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
    // At least 1, as the area's height is divided by it. An area 600 high with rows of 24 gives 25
    // rows to measure; an area without height still gives one. The width offered to the columns is
    // never less than 275, half of kBrowseSize's.
    const int rowHeight = std::max(1, child->DBGrid1->verticalHeader()->defaultSectionSize());
    // The rows of the first screen: as many as the frame could show.
    child->fitColumns(std::max(1, area.height() / rowHeight),
                      std::max(kBrowseSize.width() / 2, area.width() - frame));
    // Cascading from the window before as a narrow one would, then as wide as
    // its columns need, as far as the frame's right edge allows.
    window->resize(kBrowseSize);
    // newWindowPosition reads the window's present size, so the resize has to come before it.
    const QPoint position = newWindowPosition(child);
    // room is never below the least width, because std::clamp needs its lower bound not to exceed
    // the upper. In an area 1000 wide at x = 24 the room is 976: a need of 910 is given in full, a
    // need of 1200 is cut to 976. In an area 500 wide the window still gets 550.
    const int room = std::max(kBrowseSize.width(), area.width() - position.x());
    const int width = std::clamp(child->widthForAllColumns() + frame, kBrowseSize.width(), room);
    window->setGeometry(QRect(position, QSize(width, kBrowseSize.height())));
}

// Returns false when nothing is kept for the book, and the caller then gives the window its first
// look. A kept maximised state is not applied here but in openBook, once the window is shown.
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
    // An area without size, as before the first layout, would shrink the window to nothing, so the
    // kept place is then used as it stands.
    if (area.width() > 0 && area.height() > 0) {
        // Shrinking comes before moving: once the window is no larger than the area, the upper
        // bounds below cannot be negative. A window 800 by 400 kept at (500, 100) lands at (200,
        // 100) in an area of 1000 by 600.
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
    // The geometry of a minimised or maximised window is not the one to come back to, so the
    // child's record of the normal one is used. The window's own geometry stands in when no valid
    // record exists.
    const QRect place =
        normal || !child->normalGeometry().isValid() ? window->geometry() : child->normalGeometry();
    memory_->setBrowse(child->TableToken, {{place, window->isMaximized()}, child->columnState()});
}

void TfrmMain::rememberMainWindow() {
    if (!memory_)
        return;
    // As for the browse windows, the normal geometry is kept together with the maximised state,
    // and never the minimised or maximised rectangle itself.
    const QRect place = isMaximized() || isMinimized() ? normalGeometry() : geometry();
    memory_->setMainWindow({place, isMaximized()});
}

void TfrmMain::rememberWindowsIn(const QString& file) {
    memory_ = std::make_unique<WindowMemory>(file);
}

bool TfrmMain::showRemembered() {
    const std::optional<WindowMemory::Frame> kept = memory_ ? memory_->mainWindow() : std::nullopt;
    // Returns false without showing anything when no place is kept or the window was left
    // maximised; the caller then has to show it.
    if (!kept || kept->maximized)
        return false;
    // On a screen there is now, else as at a first start.
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect available = screen->availableGeometry();
        // The first screen that the kept rectangle touches is taken, even if most of the window
        // lay on another one.
        if (!available.intersects(kept->geometry))
            continue;
        QRect place = kept->geometry;
        place.setSize(place.size().boundedTo(available.size()));
        // QRect::right() is left + width - 1, hence the added 1. On a screen 1920 wide starting at
        // 0 it gives 1919, so a window 800 wide may start at 1120 at most and then ends exactly at
        // the edge.
        place.moveTo(std::clamp(place.x(), available.left(), available.right() + 1 - place.width()),
                     std::clamp(place.y(), available.top(), available.bottom() + 1 - place.height()));
        setGeometry(place);
        show();
        return true;
    }
    return false;
}

// Runs while the sub-window still exists, as rememberChild reads its geometry and columns. It
// serves both a single window closed by the user and the windows closed by closeAllChildren.
void TfrmMain::childClosing(TfrmChild* child) {
    rememberChild(child);
    if (QAction* item = bookItem(child->TableToken))
        item->setEnabled(true);
    // Closing any browse window ends the journal selection.
    session_.clearJournalSelection();
    // Taken off the list before showSelection and activeChild, which both go by children_: a
    // closing journal is then not given a new title, nor can the closing window be taken for the
    // active one.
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
            // Closing leads to childClosing, which changes children_, so the loop walks a copy.
            // WA_DeleteOnClose leaves the deletion to the event loop, so the pointer still holds
            // here; deleting at once makes sure the window is gone before closeEvent closes the
            // connection.
            window->close();
            delete window;
        } else {
            child->close();
            delete child;
        }
        // Does nothing when childClosing has already removed the child; it covers a child that
        // went without that call.
        children_.removeOne(child);
    }
}

void TfrmMain::PadJournalClick() {
    openBook(book(BookId::Journal).token);
}
void TfrmMain::barTaxpayerClick() {
    openBook(book(BookId::Taxpayer).token);
}
void TfrmMain::barNSINalogClick() {
    openBook(book(BookId::Nalog).token);
}
void TfrmMain::barNSIBankPoluchClick() {
    openBook(book(BookId::BankPoluch).token);
}
void TfrmMain::barNSIBankClick() {
    openBook(book(BookId::Bank).token);
}
void TfrmMain::barNSIPoluchClick() {
    openBook(book(BookId::Poluch).token);
}
void TfrmMain::barNSIRasschetClick() {
    openBook(book(BookId::Rasschet).token);
}
void TfrmMain::barVidOperClick() {
    openBook(book(BookId::VidOper).token);
}
void TfrmMain::barOcherPlatClick() {
    openBook(book(BookId::OcherPl).token);
}
void TfrmMain::barVidPlatClick() {
    openBook(book(BookId::VidPlat).token);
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
        // A maximised window is brought back to normal before it gets its strip; minimised ones
        // were left out above, so n counts just the windows that are placed.
        if (w->isMaximized())
            w->showNormal();
        QRect r;
        if (orientation == Qt::Horizontal) {
            // Both edges come from the same formula, so one strip ends where the next begins and
            // the rounding leaves no gap. A height of 500 for three windows gives edges at 0, 166,
            // 333 and 500, that is heights of 166, 167 and 167.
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
        // Back to the normal state first, so that the size and place set next are those of an
        // ordinary window.
        if (window->isMinimized() || window->isMaximized())
            window->showNormal();
        window->move(0, 0);
        giveFirstLook(child);
    }
    if (shown_ && !isMaximized())
        ProgramStart::showMainWindow(*this);
}

void TfrmMain::activateChild(TfrmChild* child) {
    // A null child is an ordinary case: it comes from a menu item whose window has closed since
    // the menu was filled.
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
        // With no active window indexOf gives -1, so the dialog may be handed an index that stands
        // for none.
        TfrmWindowList dialog(captions, int(children_.indexOf(activeChild())), this);
        if (session_.port.runDialog(dialog) != QDialog::Accepted)
            return;
        const int chosen = dialog.chosen();
        // The captions were taken before the dialog ran and children_ is read after it, so the
        // index is tested against the list as it is now.
        if (chosen >= 0 && chosen < children_.size())
            activateChild(children_.at(chosen));
    });
}

void TfrmMain::fillWindowMenu() {
    // Only the items of the last filling are removed; the arranging commands and the separator are
    // not in windowListItems_ and stay. removeAction takes an item out of the menu at once, while
    // deleteLater leaves its deletion to the event loop.
    for (QAction* item : windowListItems_) {
        windowMenu_->removeAction(item);
        item->deleteLater();
    }
    windowListItems_.clear();
    const TfrmChild* active = activeChild();
    for (int i = 0; i < children_.size() && i < kNumberedWindows; ++i) {
        TfrmChild* child = children_.at(i);
        // The ampersand before the number makes the digit the item's key, which works for the
        // single digits 1 to 9. With eleven open windows the menu shows nine numbered items and
        // "Другие окна…".
        QAction* item = windowMenu_->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(child->windowTitle()));
        item->setCheckable(true);
        item->setChecked(child == active);
        // The item can outlive the window it names. The QPointer turns null when the child is
        // deleted, and activateChild then does nothing.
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

// ---- commands ---------------------------------------------------------------

void TfrmMain::guarded(const std::function<void()>& action) {
    // Commands run through here so that runGuarded has the session's port at hand; openBook's
    // cleanup rethrows into it.
    runGuarded(session_.port, action);
}

CommandContext TfrmMain::commandContext() {
    return CommandContext{*session_.store,
                          *session_.cursors,
                          session_.port,
                          session_.clock,
                          session_.WorkDate,
                          CurrentTableToken().trimmed(),
                          this,
                          [this] { UpdateRecordActions(); },
                          [this] { SetEmptyTableActions(); },
                          formCharacters()};
}

const PrintableCharacters* TfrmMain::formCharacters() {
    if (!formFontSought_) {
        formFontSought_ = true;
        try {
            formCharacters_ = tarvena::formCharacters();
        } catch (const Error&) {
            // Without the font nothing prints, and the print commands say why.
        }
    }
    return formCharacters_ ? &*formCharacters_ : nullptr;
}

void TfrmMain::acAddRecordExecute() {
    guarded([this] {
        const QString token = CurrentTableToken().trimmed();
        // refusedForReadOnly stands last because it shows a message: with no window or no
        // connection the command ends silently.
        if (token.isEmpty() || !session_.connected() || refusedForReadOnly())
            return;
        // A table for which the store has no counter gets no new record, and the command ends
        // before a context is made.
        if (!session_.store->hasCounter(token))
            return;
        CommandContext ctx = commandContext();
        if (isJournal(token))
            addPaymentOrder(ctx, session_.payments);
        else
            addReferenceRecord(ctx);
    });
}

void TfrmMain::acEditRecordExecute() {
    guarded([this] {
        const QString token = CurrentTableToken().trimmed();
        if (token.isEmpty() || !session_.connected() || refusedForReadOnly())
            return;
        CommandContext ctx = commandContext();
        if (isJournal(token))
            editPaymentOrder(ctx, session_.payments);
        else
            editReferenceRecord(ctx);
    });
}

void TfrmMain::acCopyRecordExecute() {
    guarded([this] {
        if (!isJournal(CurrentTableToken()) || !session_.connected() || refusedForReadOnly())
            return;
        CommandContext ctx = commandContext();
        copyPaymentOrder(ctx, session_.payments);
    });
}

void TfrmMain::acDelRecordExecute() {
    guarded([this] {
        // Refused before the question, so nobody confirms a deletion that cannot be carried out.
        // The token is read after the answer, from the window that is active then.
        if (session_.connected() && refusedForReadOnly())
            return;
        if (!confirmDeletion(session_.port))
            return;
        const QString token = CurrentTableToken().trimmed();
        if (token.isEmpty() || !session_.connected())
            return;
        CommandContext ctx = commandContext();
        if (isJournal(token))
            deletePaymentOrder(ctx);
        else
            deleteReferenceRecord(ctx);
    });
}

void TfrmMain::AcFilterExecute() {
    guarded([this] {
        if (!session_.connected())
            return;
        CommandContext ctx = commandContext();
        selectJournalOrders(ctx, session_.selection);
        // The command works on session_.selection, so the label and the journal's title are
        // brought in line after it, whatever the user chose.
        showSelection();
    });
}

void TfrmMain::acPrintExecute() {
    guarded([this] {
        if (!session_.connected())
            return;
        CommandContext ctx = commandContext();
        printPaymentOrder(ctx, session_.output);
    });
}

void TfrmMain::acPrintMasExecute() {
    guarded([this] {
        // Printing in bulk is refused on a read-only database, in step with the list in
        // applyActionRule; single printing and the preview make no such test.
        if (!session_.connected() || refusedForReadOnly())
            return;
        CommandContext ctx = commandContext();
        printUnprintedOrders(ctx, session_.output);
    });
}

void TfrmMain::acPreviewExecute() {
    guarded([this] {
        if (!session_.connected())
            return;
        CommandContext ctx = commandContext();
        // The preview's print runs later, as a command of its own.
        previewPaymentOrder(ctx, session_.output, [this](const PrintCommand& command) {
            // The context above is local to the first command and may be gone when the preview
            // prints. The later run therefore has its own guard, tests the connection again and
            // makes its own context.
            guarded([this, &command] {
                if (!session_.connected())
                    return;
                CommandContext later = commandContext();
                command(later, session_.output);
            });
        });
    });
}

void TfrmMain::acExportExecute() {
    guarded([this] {
        if (!session_.connected())
            return;
        CommandContext ctx = commandContext();
        exportToBank(ctx);
    });
}

void TfrmMain::acRefreshExecute() {
    guarded([this] {
        if (!session_.connected())
            return;
        // Every open window reads its rows again: rows other users added or
        // deleted come and go, the current row staying on its record.
        session_.store->refresh();
        // Rereading can change how many orders the selection holds, so its counts are written
        // again.
        showSelection();
        statusBar()->showMessage(QStringLiteral("Записи обновлены"), 5000);
    });
}

void TfrmMain::watchStore() {
    if (!session_.connected())
        return;
    const QString reason = session_.store->readOnlyReason();
    lblReadOnly->setToolTip(reason.isEmpty() ? QString()
                                             : QStringLiteral("В базу данных нельзя записывать: ") + reason);
    lblReadOnly->setVisible(!reason.isEmpty());
    // An empty connection object tests as false, so the signal is connected once however often
    // this method runs; a second connection would report each change twice.
    if (!elsewhereWatch_)
        elsewhereWatch_ =
            connect(session_.store.get(), &Store::changedElsewhere, this, &TfrmMain::otherUserChanged);
    // Applies the last rule again, so a read-only state takes effect on the actions without
    // passing for a new activation.
    applyActionRule(rule_);
}

void TfrmMain::otherUserChanged(const QString& table) {
    guarded([&] {
        const Book* changed = nullptr;
        for (const Book& book : books())
            if (book.table.view() == table)
                changed = &book;
        if (table == db::settings::table.view()) {
            // Another user may have changed the rules.
            showFillingRules();
            return;
        }
        if (!changed)
            return; // the counters are no browse window's
        const QString time = QTime::currentTime().toString(QStringLiteral("HH:mm"));
        QString caption = changed->caption.toLower();
        if (!caption.isEmpty())
            caption[0] = caption[0].toUpper();
        const QString what =
            changed->id == BookId::Journal
                ? QStringLiteral("Журнал изменён другим пользователем")
                : QStringLiteral("Справочник «%1» изменён другим пользователем").arg(caption);
        statusBar()->showMessage(QStringLiteral("%1 (%2)").arg(what, time), 15000);
    });
}

void TfrmMain::acExitExecute() {
    close();
}

void TfrmMain::barUstSystemDatClick() {
    guarded([this] { setSystemDate(session_.port, this, session_.WorkDate); });
}

void TfrmMain::barUstBackupClick() {
    guarded([this] {
        // There is no read-only test here, since the wish for a copy is no reason to write to the
        // database.
        if (session_.store)
            backupDatabaseCopy(*session_.store, session_.port, session_.WorkDate);
    });
}

void TfrmMain::barUstBikClick() {
    guarded([this] {
        if (session_.connected() && !refusedForReadOnly())
            importBikDirectory(*session_.store, session_.port);
    });
}

void TfrmMain::barUstRulesClick() {
    guarded([this] {
        // The tests run from left to right: the refusal speaks only when connected, the command
        // runs only when writing is allowed, and the label is renewed only when the command
        // returns true.
        if (session_.connected() && !refusedForReadOnly() &&
            setFillingRulesCommand(*session_.store, session_.port, this))
            showFillingRules();
    });
}

// What the open windows show by the rules follows them at once: the status
// bar's rules and the heading of field 105 in the journal's and the taxes'
// grids. The dialogs that read the rules are modal, so none is open when the
// rules change here.
void TfrmMain::showFillingRules() {
    guarded([this] {
        lblRules->setText(session_.connected() ? fillingRulesStatusText(fillingRules(*session_.store))
                                               : QString());
        if (!session_.connected())
            return;
        const FillingRules rules = fillingRules(*session_.store);
        for (TfrmChild* child : children_)
            if (const BrowseLayout* layout = browseLayout(child->TableToken.trimmed());
                layout && !child->closing)
                child->cursor().setColumns(columnsUnder(*layout, rules));
    });
}

void TfrmMain::showSelection() {
    guarded([this] {
        TfrmChild* journal = nullptr;
        for (TfrmChild* child : children_)
            if (!child->closing && isJournal(child->TableToken.trimmed()))
                journal = child;
        // The selection shows only together with an open journal and a connection; if one of them
        // is missing, the label is hidden and nothing is counted.
        const bool active = journal && session_.connected() && session_.selection.SelectionActive;
        QString counts;
        // Connected at the first active selection and kept afterwards. Once the selection ends, a
        // change of the journal still calls showSelection, but active is false there and the
        // counting is skipped. The test of journalWatch_ prevents a second connection on each of
        // these calls.
        if (active && !journalWatch_)
            // Orders added or deleted while the selection is shown change its counts.
            journalWatch_ =
                connect(session_.store.get(), &Store::changed, this, [this](const QString& table) {
                    if (table == db::journal_platej::table.view())
                        showSelection();
                });
        if (active) {
            // Counted only while a selection is shown: the whole journal's count
            // is a read of its index.
            const QLocale russian(QLocale::Russian);
            // The first number is what the journal's cursor holds under the selection, the second
            // the whole table: 12 orders of 12400 read "12 из 12 400", with the thousands set
            // apart in the Russian way.
            counts = QStringLiteral("%1 из %2")
                         .arg(russian.toString(session_.cursors->journal().count()),
                              russian.toString(session_.store->count(db::journal_platej::table)));
        }
        if (journal)
            if (const BrowseLayout* layout = browseLayout(journal->TableToken.trimmed()))
                journal->setWindowTitle(active ? layout->caption + QStringLiteral(" — выборка: ") + counts
                                               : layout->caption);
        // Text and visibility are set on both paths, so a selection that has ended leaves no old
        // counts behind.
        lblSelection->setText(active ? QStringLiteral("Выборка: ") + counts : QString());
        lblSelection->setVisible(active);
    });
}

void TfrmMain::barUstNomClick() {
    guarded([this] {
        if (session_.connected() && !refusedForReadOnly())
            setInitialNumber(*session_.store, session_.port, session_.clock, this);
    });
}

void TfrmMain::N17Click() {
    guarded([this] { showHelp(helpContextForToken(CurrentTableToken().trimmed())); });
}

void TfrmMain::N25Click() {
    guarded([this] { showAbout(session_.port, this); });
}

HelpWindow* TfrmMain::helpWindow() const {
    return help_.data();
}

void TfrmMain::showHelp(int context) {
    guarded([&] {
        // Made at the first request and used again later, so the main window keeps a single help
        // window that moves from topic to topic. Dialogs get their own through DialogHelpKey.
        if (!help_) {
            help_ =
                new HelpWindow(QDir(session_.workingFolder).filePath(QStringLiteral("plat_doc.html")), this);
            help_->setWindowFlag(Qt::Window, true);
        }
        help_->showContext(context);
    });
}

void TfrmMain::keyPressEvent(QKeyEvent* event) {
    // The main window's own help context is 0.
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        // F1 arrives here because DialogHelpKey passes on keys pressed in a window that is no
        // QDialog; browse windows ask through helpRequested with a context of their own.
        showHelp(0);
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

// ---- shutdown ---------------------------------------------------------------

void TfrmMain::closeEvent(QCloseEvent* event) {
    // A failed start has nothing to ask about, and after shutdown the session is already closed,
    // so a second close event goes through without the question.
    if (session_.StartFailed || shutDown_) {
        event->accept();
        return;
    }
    // Starts as No, so if the question itself fails inside guarded, the program stays open.
    MsgButton answer = MsgButton::No;
    guarded([&] {
        answer = session_.port.message(QStringLiteral("ВЫ ДЕЙСТВИТЕЛЬНО ХОТИТЕ ВЫЙТИ ИЗ ПРОГРАММЫ?"),
                                       MsgIcon::Question, MsgButton::Yes | MsgButton::No, MsgButton::Yes);
    });
    if (answer != MsgButton::Yes) {
        event->ignore();
        return;
    }
    // Order matters from here on. The main window's place is kept first, closing the children adds
    // theirs through childClosing, and only then is the memory synced; a sync any earlier would
    // miss the browse windows.
    rememberMainWindow();
    guarded([this] { closeAllChildren(); });
    if (memory_)
        memory_->sync();
    // Set before the connection closes, so that an activation or another close event from here on
    // finds the shutdown done and leaves the session alone.
    shutDown_ = true;
    session_.clearJournalSelection();
    session_.closeConnection();
    // With the windows gone and the connection closed, the record actions go off and the read-only
    // notes are cleared.
    applyActionRule(ActionRule::ChildDestroyed);
    if (help_)
        help_->close();
    event->accept();
}

} // namespace tarvena

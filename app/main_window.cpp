// The main window: the frame, its status bar, help and shutdown; the menus are built in
// main_window_menus.cpp, the action states kept in main_window_states.cpp, the browse
// windows in main_window_windows.cpp and the commands dispatched in main_window_commands.cpp.
#include "app/main_window.h"

#include "app/book_screens.h"
#include "app/browse_layouts.h"
#include "app/child_window.h"
#include "app/help_window.h"
#include "app/main_window_parts.h"
#include "app/session.h"
#include "app/settings_commands.h"
#include "app/window_memory.h"
#include "data/books.h"
#include "data/browse_cursor.h"
#include "data/settings.h"
#include "data/store.h"
#include "ui/guard.h"
#include "ui/user_port.h"

#include <QCloseEvent>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QStatusBar>
#include <QTime>
#include <QTimer>

namespace tarvena {

using namespace main_window_parts;

TfrmMain::TfrmMain(Session& session, QWidget* parent)
    : QMainWindow(parent), MdiArea(new QMdiArea(this)), session_(session) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("ТАРВЕНА"));
    MdiArea->setObjectName(QStringLiteral("MdiArea"));
    MdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    MdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(MdiArea);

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
    session_.port.setAfterModal({});
    disconnect(MdiArea, nullptr, this, nullptr);
    // Browse windows still open (a window destroyed without the shutdown
    // sequence) go before the session's cursors.
    for (TfrmChild* child : QList<TfrmChild*>(children_))
        delete child->subWindow();
}

void TfrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!shown_) {
        shown_ = true;
        showFillingRules();
        watchStore();
        // Without a window manager the window is never activated: the first
        // activation is brought about here.
        QTimer::singleShot(0, this, &TfrmMain::FormActivate);
    }
}
void TfrmMain::watchStore() {
    if (!session_.connected())
        return;
    const QString reason = session_.store->readOnlyReason();
    lblReadOnly->setToolTip(reason.isEmpty() ? QString()
                                             : QStringLiteral("В базу данных нельзя записывать: ") + reason);
    lblReadOnly->setVisible(!reason.isEmpty());
    if (!elsewhereWatch_)
        elsewhereWatch_ =
            connect(session_.store.get(), &Store::changedElsewhere, this, &TfrmMain::otherUserChanged);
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
        const QString what =
            changed->id == BookId::Journal
                ? QStringLiteral("Журнал изменён другим пользователем")
                : tableShownName(changed->table) + QStringLiteral(" изменён другим пользователем");
        statusBar()->showMessage(QStringLiteral("%1 (%2)").arg(what, time), 15000);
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
        const bool active = journal && session_.connected() && session_.selection.SelectionActive;
        QString counts;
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
            counts = QStringLiteral("%1 из %2")
                         .arg(russian.toString(session_.cursors->journal().count()),
                              russian.toString(session_.store->count(db::journal_platej::table)));
        }
        if (journal)
            if (const BrowseLayout* layout = browseLayout(journal->TableToken.trimmed()))
                journal->setWindowTitle(active ? layout->caption + QStringLiteral(" — выборка: ") + counts
                                               : layout->caption);
        lblSelection->setText(active ? QStringLiteral("Выборка: ") + counts : QString());
        lblSelection->setVisible(active);
    });
}
HelpWindow* TfrmMain::helpWindow() const {
    return help_.data();
}
void TfrmMain::showHelp(int context) {
    guarded([&] {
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
        showHelp(0);
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}
// ---- shutdown ---------------------------------------------------------------
void TfrmMain::closeEvent(QCloseEvent* event) {
    if (session_.StartFailed || shutDown_) {
        event->accept();
        return;
    }
    MsgButton answer = MsgButton::No;
    guarded([&] {
        answer = session_.port.message(QStringLiteral("ВЫ ДЕЙСТВИТЕЛЬНО ХОТИТЕ ВЫЙТИ ИЗ ПРОГРАММЫ?"),
                                       MsgIcon::Question, MsgButton::Yes | MsgButton::No, MsgButton::Yes);
    });
    if (answer != MsgButton::Yes) {
        event->ignore();
        return;
    }
    rememberMainWindow();
    guarded([this] { closeAllChildren(); });
    if (memory_)
        memory_->sync();
    shutDown_ = true;
    session_.clearJournalSelection();
    session_.closeConnection();
    applyActionRule(ActionRule::ChildDestroyed);
    if (help_)
        help_->close();
    event->accept();
}

} // namespace tarvena

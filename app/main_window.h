#pragma once

#include "core/printable_characters.h"

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QToolBar;

namespace tarvena {

struct Book;
struct CommandContext;
struct Session;
class HelpWindow;
class TfrmChild;
class WindowMemory;

// The main window: the frame holding the browse windows, the menus, toolbar
// and actions, the dispatch of the record commands by the active window's
// token, and the enabling of the actions.
class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    // The rule the action states were last computed by.
    enum class ActionRule {
        MainActivated = 1,  // the program became active again (or a modal returned)
        ChildActivated = 2, // a browse window was opened or activated
        ChildDestroyed = 3, // a browse window went away
        RecordAdded = 4,    // UpdateRecordActions
        TableEmptied = 5,   // SetEmptyTableActions
    };

    explicit TfrmMain(Session& session, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // The token of the active browse window; empty with none.
    QString CurrentTableToken() const;
    void UpdateRecordActions();
    void SetEmptyTableActions();
    ActionRule ruleInForce() const { return rule_; }

    // Creates a browse window for the token and joins it to ChildWindows.
    TfrmChild* OpenChildWindow(const QString& token);
    // The open browse windows, in opening order.
    const QList<TfrmChild*>& ChildWindows() const { return children_; }
    TfrmChild* activeChild() const;
    // The menu item opening the token's book.
    QAction* bookItem(const QString& token) const { return bookItems_.value(token); }
    HelpWindow* helpWindow() const;

    // Keeps the windows' places and sizes and the grids' columns in the file,
    // and gives them back: browse windows as they open, the main window when
    // shown by showRemembered. Without it every start looks like the first.
    void rememberWindowsIn(const QString& file);
    WindowMemory* windowMemory() const { return memory_.get(); }
    // Shows the main window as it was left, when it was left neither
    // maximised nor off every screen; false when it is not shown.
    bool showRemembered();

    QMdiArea* MdiArea;
    QMenu* PopupMenu1;
    QToolBar* ToolBar1;
    QAction* acAddRecord;
    QAction* acEditRecord;
    QAction* acCopyRecord; // the journal's current order copied as a new one
    QAction* acDelRecord;
    QAction* AcFilter;
    QAction* acPrint;
    QAction* acPrintMas;
    QAction* acPreview;
    QAction* acExport;    // the journal's orders to the bank exchange file
    QAction* acStatement; // the bank's statement: the orders' debit dates
    QAction* acRefresh;   // F5: the open browse windows read their rows again
    QAction* acExit;
    QAction* barUstNom; // the settings that write to the database
    QAction* barUstRules;
    QAction* barUstBik;
    QLabel* lblRules;                      // the status bar's rules of the tax fields
    QLabel* lblReadOnly;                   // the status bar's mark of a database that cannot be written
    QLabel* lblSelection;                  // the status bar's active journal selection
    QMetaObject::Connection journalWatch_; // the journal's changes, while a selection was shown

public Q_SLOTS:
    // The main window became the active form of the program.
    void FormActivate();

    // The opening commands of the books, by their handler names. The menu
    // items open their books from the books' descriptions.
    void PadJournalClick();
    void barTaxpayerClick();
    void barNSINalogClick();
    void barNSIBankPoluchClick();
    void barNSIBankClick();
    void barNSIPoluchClick();
    void barNSIRasschetClick();
    void barVidOperClick();
    void barOcherPlatClick();
    void barVidPlatClick();

    void acAddRecordExecute();
    void acEditRecordExecute();
    void acCopyRecordExecute();
    void acDelRecordExecute();
    void AcFilterExecute();
    void acPrintExecute();
    void acPrintMasExecute();
    void acPreviewExecute();
    void acExportExecute();
    void acStatementExecute();
    void acRefreshExecute();
    void acExitExecute();

    void barUstSystemDatClick();
    void barUstNomClick();
    void barUstBackupClick();
    void barUstRulesClick();
    void barUstBikClick();
    void N17Click(); // help
    void N25Click(); // about

    void cascadeWindows();
    void tileWindowsHorizontally();
    void tileWindowsVertically();
    void minimizeAllWindows();
    // "Исходный вид окон": everything kept is forgotten, and the open windows
    // take the look of a first start.
    void resetWindows();
    // "Другие окна…": every open window listed, to go to one.
    void chooseWindow();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override; // the shutdown sequence
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildActions();
    void buildMenus();
    void buildToolBar();
    // The book's opening item, in the menu (on the menu bar itself when menu is null).
    QAction* addBookItem(QMenu* menu, const Book& book);

    // The one place the record and journal action states are computed.
    void applyActionRule(ActionRule rule);
    void openBook(const QString& token);
    // Where a new browse window goes: cascading from the one opened before it.
    QPoint newWindowPosition(const TfrmChild* child) const;
    // A window's first look: columns fitted, cascading from the window before
    // it, wide enough for all its columns where the frame allows.
    void giveFirstLook(TfrmChild* child);
    // Places a browse window as it was kept; false when nothing was.
    bool placeRemembered(TfrmChild* child);
    void rememberChild(const TfrmChild* child);
    void rememberMainWindow();
    void activateChild(TfrmChild* child);
    void childClosing(TfrmChild* child);
    void subWindowActivated(QMdiSubWindow* window);
    void closeAllChildren();
    void fillWindowMenu();
    void tileWindows(Qt::Orientation orientation);
    void showHelp(int context);
    // The status bar shows the database's rules of the tax fields.
    void showFillingRules();
    // The journal window's title and the status bar say whether a selection
    // is active, and how many orders of all it shows.
    void showSelection();
    // The store's state in the window: the read-only mark, and a note in the
    // status bar when another user's change arrives.
    void watchStore();
    void otherUserChanged(const QString& table);
    // Whether the store cannot be written: the writing commands then say why
    // and do nothing (their actions are off; this stops a command run anyway).
    bool refusedForReadOnly();
    QString readOnlyReason() const;

    // Runs a command guarded, with the context of this run.
    void guarded(const std::function<void()>& action);
    CommandContext commandContext();
    // The characters the forms can print, from their font, found at the first
    // command; null when the system lacks the font (printing then says so).
    const PrintableCharacters* formCharacters();

    Session& session_;
    std::optional<PrintableCharacters> formCharacters_;
    bool formFontSought_ = false;
    QList<TfrmChild*> children_;
    QHash<QString, QAction*> bookItems_;
    QMenu* windowMenu_ = nullptr;
    QList<QAction*> windowListItems_;
    QPointer<TfrmChild> lastActivated_;
    QPointer<HelpWindow> help_;
    std::unique_ptr<WindowMemory> memory_;
    ActionRule rule_ = ActionRule::ChildDestroyed;
    bool shown_ = false;
    bool closingSelf_ = false;
    bool shutDown_ = false;
    // Set when the main window lost its activation to one of our own modals,
    // whose return already brought the actions up to date.
    bool leftForModal_ = false;
    QMetaObject::Connection elsewhereWatch_; // other users' changes arriving from the server
};

} // namespace tarvena

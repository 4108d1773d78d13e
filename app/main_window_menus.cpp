// The main window's actions, menus and toolbar; the books' opening items from their screens.
#include "app/main_window.h"

#include "app/book_screens.h"
#include "app/main_window_parts.h"
#include "app/toolbar_icons.h"
#include "data/books.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QToolBar>

namespace tarvena {

using namespace main_window_parts;

void TfrmMain::buildActions() {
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
    make(acStatement, "acStatement", QStringLiteral("&Загрузить выписку банка…"),
         QStringLiteral("Загрузить выписку банка: даты списания платежных поручений"), QKeySequence(),
         QIcon(), &TfrmMain::acStatementExecute);
    make(acRefresh, "acRefresh", QStringLiteral("Об&новить"),
         QStringLiteral("Обновить: окна показывают записи, как они сохранены сейчас"),
         QKeySequence(Qt::Key_F5), themed("view-refresh", QStyle::SP_BrowserReload, style()),
         &TfrmMain::acRefreshExecute);
    make(acExit, "acExit", QStringLiteral("&Выход"), QStringLiteral("Выход из комплекса"), QKeySequence(),
         toolbarIcon("exit"), &TfrmMain::acExitExecute);
}
QAction* TfrmMain::addBookItem(QMenu* menu, const Book& book) {
    const BookScreen& screen = bookScreen(book.id);
    QAction* item = menu ? menu->addAction(screen.menuCaption) : menuBar()->addAction(screen.menuCaption);
    item->setObjectName(screen.menuItem);
    if (screen.shortcut.key() != Qt::Key_unknown) {
        item->setShortcut(QKeySequence(screen.shortcut));
        item->setShortcutContext(Qt::WindowShortcut);
    }
    const QString token = book.token;
    connect(item, &QAction::triggered, this, [this, token] { openBook(token); });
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
        if (bookScreen(book.id).menu == BookMenu::Bar)
            addBookItem(nullptr, book);
    QMenu* refs = bar->addMenu(QStringLiteral("&Справочники"));
    refs->setObjectName(QStringLiteral("barNSI"));
    for (const Book& book : books())
        if (const BookMenu place = bookScreen(book.id).menu; place != BookMenu::Bar)
            addBookItem(place == BookMenu::Identification ? ident : refs, book);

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
    ops->addAction(acStatement);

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

} // namespace tarvena

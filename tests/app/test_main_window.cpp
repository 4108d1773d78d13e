#include "app/browse_layouts.h"
#include "app/child_window.h"
#include "app/help_window.h"
#include "app/main_window.h"
#include "app/session.h"
#include "app/settings_commands.h"
#include "app/window_memory.h"
#include "core/journal_filter.h"
#include "data/browse_cursor.h"
#include "data/settings.h"
#include "data/store.h"
#include "tests/fixtures/fixed_clock.h"
#include "tests/fixtures/scripted_port.h"
#include "tests/fixtures/test_database.h"
#include "ui/date_edit.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QToolBar>

#include <memory>

using namespace tarvena;
using Rule = TfrmMain::ActionRule;

namespace {

// A main window over a fresh test database, with the scripted port and a fixed clock.
struct Shell {
    // The order of these members matters. They are destroyed from last to first, so the window
    // goes before the session it uses, and the session before the port, the clock and the
    // database.
    test::TestDatabase db;
    test::ScriptedPort port;
    test::FixedClock clock;
    Session session{port, clock};
    std::unique_ptr<TfrmMain> window;

    // Opens the session's own connection on the test database (rows added
    // through db before this are there) and shows the main window.
    bool start(bool startFailed = false, Store::Access access = Store::Access::ReadWrite) {
        // The program looks for its files here; the help test puts its page into this folder
        // before the start.
        session.workingFolder = db.dir();
        QString error;
        // The day comes from the fixed clock, so the results do not depend on when the tests run.
        session.adoptStore(access == Store::Access::ReadOnly ? db.openReadOnly(&error) : db.openAgain(&error),
                           clock.today());
        if (!session.connected()) {
            qWarning() << error;
            return false;
        }
        // Set before the window is shown, because the first activation acts on it: with true the
        // window closes by itself.
        session.StartFailed = startFailed;
        window = std::make_unique<TfrmMain>(session);
        window->resize(1000, 700);
        window->show();
        // Waits until the window is on the screen, which does not make it the active one. Tests
        // that send shortcuts activate it themselves.
        return QTest::qWaitForWindowExposed(window.get());
    }

    // Goes through the menu item as a user would. For a book that is already open the item is off,
    // so nothing is triggered and the window that is there is returned.
    TfrmChild* open(const QString& token) {
        window->bookItem(token)->trigger();
        return child(token);
    }
    TfrmChild* child(const QString& token) const {
        for (TfrmChild* c : window->ChildWindows())
            if (c->TableToken == token)
                return c;
        // No window of this book is open; close() and several tests check for this before they go
        // on.
        return nullptr;
    }
    void close(const QString& token) {
        TfrmChild* c = child(token);
        QVERIFY(c);
        // The window is deleted some time after it closes, so a guarded pointer is watched until
        // it turns null. Pointers to the child that a test still holds are no longer valid after
        // this.
        QPointer<QMdiSubWindow> w = c->subWindow();
        w->close();
        QTRY_VERIFY(!w);
    }
    // Add, Edit/Delete (must agree), journal group (must agree): "+" on, "-" off.
    QString states() const {
        // For example, "+--" is an open book without rows and "+++" a journal with orders. A "?"
        // is in no expected string, so a pair or group that is only partly on fails the
        // comparison.
        const TfrmMain& m = *window;
        const auto on = [](const QAction* a) { return a->isEnabled() ? QLatin1Char('+') : QLatin1Char('-'); };
        QString s;
        s += on(m.acAddRecord);
        s +=
            m.acEditRecord->isEnabled() == m.acDelRecord->isEnabled() ? on(m.acEditRecord) : QLatin1Char('?');
        // acPrint speaks for the journal group, and the other five actions are compared with it.
        const bool g = m.acPrint->isEnabled();
        const bool same = m.acPrintMas->isEnabled() == g && m.AcFilter->isEnabled() == g &&
                          m.acPreview->isEnabled() == g && m.acExport->isEnabled() == g &&
                          m.acCopyRecord->isEnabled() == g;
        s += same ? on(m.acPrint) : QLatin1Char('?');
        return s;
    }
    // Puts one row into each of the nine reference books, not into the journal. The payer and the
    // two banks come first, because the tax, recipient and account rows take their ids.
    void addReferenceRows() {
        const int payer = db.addTaxpayer(QStringLiteral("ООО Ромашка"));
        const int bank = db.addBank(QStringLiteral("Банк плательщика"));
        const int bankP = db.addBankPoluch(QStringLiteral("Банк получателя"));
        db.addNalog(payer);
        db.addPoluch(QStringLiteral("УФК"), bankP);
        db.addRasschet(payer, bank);
        db.addVidOper();
        db.addOcher();
        db.addVidPlat();
    }
};

// Empty parts are kept, which the lists of columns and captions need to stay in step.
QStringList splitList(const char* text) {
    return QString::fromUtf8(text).split(QLatin1Char('|'));
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void frameMenusAndToolbar();
    void startMessageBeforeTheOutcomeLeavesASuccessfulStartRunning();
    void actionsCarryTheirCaptionsHintsAndShortcuts_data();
    void actionsCarryTheirCaptionsHintsAndShortcuts();
    void openingCommands_data();
    void openingCommands();
    void columnWidthsFollowTheGridFont();
    void journalCodesFitTheirColumns();
    void actionStates_data();
    void actionStates();
    void noWindowMeansNoToken();
    void rowAddedThroughAddTurnsEditAndDeleteOn();
    void textTheFormsCannotPrintIsRefused();
    void lastRowDeletedLeavesOnlyAdd_data();
    void lastRowDeletedLeavesOnlyAdd();
    void aMessageReturningBringsRuleOne();
    void comingBackFromAnotherApplicationBringsRuleOne();
    void closingAnyWindowEndsTheJournalSelection();
    void activeSelectionIsShownInTheTitleAndTheStatusBar();
    void field105IsHeadedByTheRules_data();
    void field105IsHeadedByTheRules();
    void openWindowsFollowTheRules_data();
    void openWindowsFollowTheRules();
    void gridAndCursorShareTheCurrentRow();
    void refreshReadsWhatOthersWrote_data();
    void refreshReadsWhatOthersWrote();
    void othersChangesAreNotedInTheStatusBar_data();
    void othersChangesAreNotedInTheStatusBar();
    void readOnlyDatabaseKeepsTheWritingActionsOff();
    void doubleClickEditsTheClickedRow();
    void helpOpensTheActiveWindowsContext_data();
    void helpOpensTheActiveWindowsContext();
    void newWindowsCascade();
    void windowMenuArrangesAndListsTheWindows();
    void exitYesClosesWindowsInOpeningOrder();
    void exitNoLeavesEverything();
    void failedStartClosesWithoutAsking();
    void mnemonicsAreUniqueAndReachEveryItem();
    void windowMenuNumbersNineAndListsTheRest();
    void firstLookShowsValuesAndCodesWhole_data();
    void firstLookShowsValuesAndCodesWhole();
    void windowsComeBackAfterARestart();
    void originalLookForgetsWhatWasKept();
    void keptWindowsOutsideTheScreenComeBackInside();
};

void TestMainWindow::frameMenusAndToolbar() {
    Shell s;
    QVERIFY(s.start());
    QCOMPARE(s.window->windowTitle(), QStringLiteral("ТАРВЕНА"));
    QVERIFY(qobject_cast<QMdiArea*>(s.window->centralWidget()));

    QStringList bar;
    for (QAction* a : s.window->menuBar()->actions())
        bar.append(a->text());
    QCOMPARE(bar, splitList("&Идентификация|&Журнал платежных поручений|&Справочники|&Операции|О&кно|"
                            "&Установки|&Помощь|О п&рограмме|&Выход"));
    // The three items of the bar itself act directly, with no menu behind them.
    for (int i : {1, 6, 7, 8})
        QVERIFY2(!s.window->menuBar()->actions().at(i)->menu(), qPrintable(bar.at(i)));
    // "&Выход" on the bar runs the exit action.
    s.port.answer(MsgButton::No);
    s.window->menuBar()->actions().at(8)->trigger();
    QCOMPARE(s.port.messageTexts(),
             QStringList{QStringLiteral("ВЫ ДЕЙСТВИТЕЛЬНО ХОТИТЕ ВЫЙТИ ИЗ ПРОГРАММЫ?")});

    const auto items = [&](int index) {
        QStringList list;
        for (QAction* a : s.window->menuBar()->actions().at(index)->menu()->actions())
            list.append(a->isSeparator() ? QStringLiteral("-") : a->text());
        return list;
    };
    QCOMPARE(items(0), splitList("&Плательщика"));
    QCOMPARE(items(2), splitList("&Налоги|Б&анки получателя|&Банки налогоплательщика|&Получатели|"
                                 "Банковские &Счета|&Виды операций|&Очередность платежа|В&ид платежа"));
    QCOMPARE(items(3),
             splitList("&Добавить запись|&Корректировать запись|К&опировать запись|&Удалить запись|-|"
                       "&Выборка|Об&новить|-|&Печать|Печать &массовая|-|П&росмотр|-|Выгрузка в &банк|"
                       "&Загрузить выписку банка…"));
    QCOMPARE(items(4), splitList("Выстроить &Каскадно|Выстроить &Горизонтально|Выстроить &Вертикально|"
                                 "&Минимизировать Все|&Исходный вид окон|-"));
    QCOMPARE(items(5), splitList("&Системная дата|&Начальный номер пл. поручения|&Правила "
                                 "заполнения|Справочник &БИК…|&Резервная копия базы данных…"));

    QStringList shortcuts;
    for (QAction* a : s.window->menuBar()->actions().at(2)->menu()->actions())
        shortcuts.append(a->shortcut().toString(QKeySequence::PortableText));
    QCOMPARE(shortcuts, splitList("Shift+F1|Shift+F2|Shift+F3|Shift+F4|Shift+F5|Shift+F6|Shift+F7|Shift+F8"));

    QStringList tools;
    for (QAction* a : s.window->ToolBar1->actions())
        tools.append(a->isSeparator() ? QStringLiteral("-") : a->objectName());
    QCOMPARE(tools,
             splitList("acAddRecord|acEditRecord|acCopyRecord|acDelRecord|-|AcFilter|-|acPrint|acPrintMas|-|"
                       "acPreview|-|acExport|-|acExit"));
    for (QAction* a : s.window->ToolBar1->actions())
        QVERIFY2(a->isSeparator() || !a->icon().isNull(), qPrintable(a->objectName()));

    QStringList popup;
    for (QAction* a : s.window->PopupMenu1->actions())
        popup.append(a->objectName());
    QCOMPARE(popup, splitList("acAddRecord|acEditRecord|acCopyRecord|acDelRecord"));
    QCOMPARE(s.window->PopupMenu1->objectName(), QStringLiteral("PopupMenu1"));
}

void TestMainWindow::actionsCarryTheirCaptionsHintsAndShortcuts_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("shortcut");
    const auto row = [](const char* name, const char* caption, const char* hint, const char* shortcut) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromUtf8(caption)
                            << QString::fromUtf8(hint) << QString::fromLatin1(shortcut);
    };
    row("acAddRecord", "&Добавить запись", "Добавить запись", "Ctrl+Ins");
    row("acEditRecord", "&Корректировать запись", "Корректировать запись", "F4");
    row("acCopyRecord", "К&опировать запись", "Копировать платежное поручение как новое", "Ctrl+F5");
    row("acDelRecord", "&Удалить запись", "Удалить запись", "Ctrl+Del");
    row("AcFilter", "&Выборка", "Выборка", "");
    row("acPrint", "&Печать", "Печать единичная ", "Ctrl+P");
    row("acPrintMas", "Печать &массовая", "Печать массовая", "");
    row("acPreview", "П&росмотр", "Просмотр", "");
    row("acExport", "Выгрузка в &банк", "Выгрузка в банк", "");
    row("acStatement", "&Загрузить выписку банка…",
        "Загрузить выписку банка: даты списания платежных поручений", "");
    row("acRefresh", "Об&новить", "Обновить: окна показывают записи, как они сохранены сейчас", "F5");
    row("acExit", "&Выход", "Выход из комплекса", "");
}

// The hint has to appear both as the tool tip and in the status bar, so one expected text is
// compared with the two.
void TestMainWindow::actionsCarryTheirCaptionsHintsAndShortcuts() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, hint);
    QFETCH(QString, shortcut);
    Shell s;
    QVERIFY(s.start());
    auto* action = s.window->findChild<QAction*>(name);
    QVERIFY(action);
    QCOMPARE(action->text(), caption);
    QCOMPARE(action->toolTip(), hint);
    QCOMPARE(action->statusTip(), hint);
    QCOMPARE(action->shortcut().toString(QKeySequence::PortableText), shortcut);
}

void TestMainWindow::openingCommands_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("columns"); // title:width:field
    QTest::addColumn<int>("help");
    const auto row = [](const char* item, const char* token, const char* caption, const char* columns,
                        int help) {
        QTest::newRow(token) << QString::fromLatin1(item) << QString::fromLatin1(token)
                             << QString::fromUtf8(caption) << splitList(columns) << help;
    };
    row("PadJournal", "JOURNAL", "ЖУРНАЛ ПЛАТЕЖНЫХ ДОКУМЕНТОВ",
        "N П/П:50:ID_JOURNAL|ДАТА П/П:100:DATA_PLAT|СУММА:100:SUMMA_PLAT|КБК:130:KBK|ОКАТО:80:OKATO|"
        "НАЗНАЧЕНИЕ ПЛАТЕЖА:160:NAZN_PLAT|ДАТА ПЕЧАТИ:100:DATA_PRINT|СПИСАНО:100:DATA_SPIS",
        200);
    row("barTaxpayer", "TAXPAYER", "НАЛОГОПЛАТЕЛЬЩИК", ":20:MARK|НАЛОГОПЛАТЕЛЬЩИК:350:NAME|ИНН:150:INN", 100);
    row("barNSINalog", "NALOG", "НАЛОГИ, УПЛАЧИВАЕМЫЕ НАЛОГОПЛАТЕЛЬЩИКОМ",
        "НАЛОГОПЛАТЕЛЬЩИК:350:NAME|ИНН:150:INN|КБК:100:KBK|ОКАТО:150:OKATO|НАИМЕНОВАНИЕ "
        "НАЛОГА:150:NAME_NALOG|"
        "КПП НП:150:KPP",
        300);
    row("barNSIBankPoluch", "BANK_POLUCH", "БАНКИ ПОЛУЧАТЕЛЯ",
        "НАИМЕНОВАНИЕ:350:NAME_BANK|ИНН:150:INN_BANK|КПП:150:KPP_BANK|БИК:150:BIK_BANK|КОР. "
        "СЧЕТ:250:KORSCHET|"
        "АДРЕС:250:ADRESS_BANK",
        300);
    row("barNSIBank", "BANK", "БАНКИ НАЛОГОПЛАТЕЛЬЩИКА",
        "НАИМЕНОВАНИЕ:350:NAME_BANK|ИНН:150:INN_BANK|КПП:150:KPP_BANK|БИК:150:BIK_BANL|КОР. "
        "СЧЕТ:250:KORSCHET|"
        "АДРЕС:250:ADRESS_BANK",
        300);
    row("barNSIPoluch", "POLUCH", "ПОЛУЧАТЕЛИ",
        ":20:MARK|НАИМЕНОВАНИЕ:150:NAME_POLUCH|ИНН ИМНС:100:INN_POLUCH|КПП ИМНС:100:KPP_POLUCH|"
        "СЧЕТ ПОЛУЧАТЕЛЯ:200:SCHET_POLUCH|БАНК ПОЛУЧАТЕЛЯ:150:NAME_BANK|ИНН БАНКА ПОЛУЧАТЕЛЯ:100:INN_BANK|"
        "КПП БАНКА ПОЛУЧАТЕЛЯ:100:KPP_BANK",
        300);
    row("barNSIRasschet", "RASSCHET", "СЧЕТА НАЛОГОПЛАТЕЛЬЩИКА",
        ":20:MARK|НАЛОГОПЛАТЕЛЬЩИК (НП):250:NAME|ИНН НП:150:INN|НОМЕР СЧЕТА:250:N_SCHET|БАНК:150:NAME_BANK|"
        "ИНН БАНКА:100:INN_BANK|КПП БАНКА:100:KPP_BANK",
        300);
    row("barVidOper", "VID_OPER", "ВИДЫ ОПЕРАЦИЙ", ":20:MARK|КОД:50:COD_VID_OPER|НАИМЕНОВАНИЕ:200:VID_OPER",
        300);
    row("barOcherPlat", "OCHER_PL", "ОЧЕРЕДНОСТЬ ПЛАТЕЖЕЙ",
        ":20:MARK|КОД:50:COD_OCHER_PL|НАИМЕНОВАНИЕ:200:NAME_OCHER", 300);
    row("barVidPlat", "VIDPLAT", "ВИДЫ ПЛАТЕЖЕЙ", ":20:MARK|НАИМЕНОВАНИЕ:200:NAME_VIDPLAT", 300);
}

// Opens one book from the menu and checks the whole window: title, help context, size, columns and
// widths. At the end it checks that the book cannot be opened twice and can be opened again once
// closed.
void TestMainWindow::openingCommands() {
    QFETCH(QString, item);
    QFETCH(QString, token);
    QFETCH(QString, caption);
    QFETCH(QStringList, columns);
    QFETCH(int, help);
    Shell s;
    // One row in every book, so the grid has a value to measure in each column.
    s.addReferenceRows();
    s.db.addJournal();
    QVERIFY(s.start());

    auto* menuItem = s.window->findChild<QAction*>(item);
    QVERIFY(menuItem);
    // The object name and the token must lead to the same action, since other tests use only the
    // token.
    QCOMPARE(menuItem, s.window->bookItem(token));
    menuItem->trigger();
    TfrmChild* child = s.child(token);
    QVERIFY(child);
    QCOMPARE(s.window->ChildWindows().size(), 1);
    QCOMPARE(s.window->CurrentTableToken(), token);
    QCOMPARE(child->windowTitle(), caption);
    QCOMPARE(child->helpContext, help);
    // At least the layout's size; wider where the columns need it, as far as the frame goes.
    const QSize size = child->subWindow()->size();
    QCOMPARE(size.height(), 323);
    QVERIFY2(size.width() >= 550, qPrintable(QString::number(size.width())));
    const int area = s.window->MdiArea->viewport()->width();
    // With a frame 1000 wide, columns that need 800 must give a window of at least 800, and
    // columns that need 1400 a window of exactly 1000.
    QVERIFY2(size.width() >= child->widthForAllColumns() || size.width() == area,
             qPrintable(QStringLiteral("%1 of %2, area %3")
                            .arg(size.width())
                            .arg(child->widthForAllColumns())
                            .arg(area)));
    // The layout's 550 is the lower limit even in a frame narrower than that, hence the larger of
    // the two.
    QVERIFY(size.width() <= std::max(550, area));
    // Either of the two may carry the attribute. Without it a closed window would stay in memory,
    // and Shell::close would wait for its end in vain.
    QVERIFY(child->testAttribute(Qt::WA_DeleteOnClose) ||
            child->subWindow()->testAttribute(Qt::WA_DeleteOnClose));

    QTableView* grid = child->DBGrid1;
    QCOMPARE(grid->model(), &child->cursor());
    // Values are changed in the dialogs, never by typing into a cell.
    QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(grid->model()->columnCount(), columns.size());
    QCOMPARE(grid->model()->rowCount(), 1);
    for (int i = 0; i < columns.size(); ++i) {
        const QStringList parts = columns.at(i).split(QLatin1Char(':'));
        QCOMPARE(grid->model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString(), parts.at(0));
        // The layout's width scaled to the grid's font, the heading and the values in full.
        const BrowseCursor::Column& column = child->cursor().gridColumns().at(i);
        // The column keeps the width of the layout as it was given; only the width in the grid is
        // scaled.
        QCOMPARE(column.width, parts.at(1).toInt());
        const int heading = grid->horizontalHeader()->sectionSizeHint(i);
        QVERIFY(grid->columnWidth(i) >= gridColumnWidth(column, grid->font(), heading));
        // sizeHintForIndex is the grid's own measure of a cell, so the value in the first row is
        // not cut off.
        QVERIFY(grid->columnWidth(i) >= grid->sizeHintForIndex(child->cursor().index(0, i)).width());
        // The mark column is the exception to the scaling: it stays at 20 whatever the font.
        if (column.mark)
            QCOMPARE(grid->columnWidth(i), 20);
        else
            QVERIFY(grid->columnWidth(i) >= heading);
        QCOMPARE(child->cursor().gridColumns().at(i).field, parts.at(2));
        QCOMPARE(child->cursor().gridColumns().at(i).mark, parts.at(2) == QLatin1String("MARK"));
    }

    // One window per book: the item stays off until the window closes.
    QVERIFY(!menuItem->isEnabled());
    // Triggering an action that is off does nothing, so the count stays at one.
    menuItem->trigger();
    QCOMPARE(s.window->ChildWindows().size(), 1);
    s.close(token);
    QVERIFY(menuItem->isEnabled());
    QVERIFY(s.window->ChildWindows().isEmpty());
}

// Each row gives the number of taxpayers and orders, the steps to take and what must hold
// afterwards: the active book, the three signs of Shell::states and the rule that was applied
// last.
void TestMainWindow::actionStates_data() {
    QTest::addColumn<int>("taxpayers");
    QTest::addColumn<int>("orders");
    QTest::addColumn<QStringList>("steps"); // open:T, close:T, activate:T
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("states"); // Add, Edit/Delete, journal group
    QTest::addColumn<Rule>("rule");
    const auto row = [](const char* name, int taxpayers, int orders, const char* steps, const char* token,
                        const char* states, Rule rule) {
        QTest::newRow(name) << taxpayers << orders << QString::fromLatin1(steps).split(QLatin1Char(' '))
                            << QString::fromLatin1(token) << QString::fromLatin1(states) << rule;
    };
    row("journal with orders", 1, 2, "open:JOURNAL", "JOURNAL", "+++", Rule::ChildActivated);
    row("empty journal", 1, 0, "open:JOURNAL", "JOURNAL", "+--", Rule::ChildActivated);
    row("taxpayers with rows", 1, 2, "open:TAXPAYER", "TAXPAYER", "++-", Rule::ChildActivated);
    row("empty taxpayers", 0, 0, "open:TAXPAYER", "TAXPAYER", "+--", Rule::ChildActivated);
    // Traced: the journal opens, the taxpayers open, the journal is made active again and closed.
    // The taxpayers' window takes over, and its two rows give "++-": Edit and Delete on, the
    // journal group off.
    row("journal, taxpayers, journal closed", 2, 1,
        "open:JOURNAL open:TAXPAYER activate:JOURNAL close:JOURNAL", "TAXPAYER", "++-", Rule::ChildActivated);
    // The same steps over empty books. The rule must count the rows of the window that takes over,
    // so only Add stays on.
    row("journal, empty taxpayers, journal closed", 0, 0,
        "open:JOURNAL open:TAXPAYER activate:JOURNAL close:JOURNAL", "TAXPAYER", "+--", Rule::ChildActivated);
    row("taxpayers, journal, taxpayers closed", 1, 1,
        "open:TAXPAYER open:JOURNAL activate:TAXPAYER close:TAXPAYER", "JOURNAL", "+++",
        Rule::ChildActivated);
    // Closing a window in the background must not change what the active one allows.
    row("an inactive window closed", 1, 1, "open:JOURNAL open:TAXPAYER close:JOURNAL", "TAXPAYER", "++-",
        Rule::ChildActivated);
    row("journal activated again", 1, 1, "open:JOURNAL open:TAXPAYER activate:JOURNAL", "JOURNAL", "+++",
        Rule::ChildActivated);
    // With no window left there is no token, and every action in the string is off.
    row("last window closed", 1, 1, "open:JOURNAL close:JOURNAL", "", "---", Rule::ChildDestroyed);
}

// Plays the steps of the row in turn and looks at the outcome only after the last one.
void TestMainWindow::actionStates() {
    QFETCH(int, taxpayers);
    QFETCH(int, orders);
    QFETCH(QStringList, steps);
    QFETCH(QString, token);
    QFETCH(QString, states);
    QFETCH(Rule, rule);
    Shell s;
    for (int i = 0; i < taxpayers; ++i)
        s.db.addTaxpayer(QStringLiteral("Плательщик %1").arg(i + 1));
    for (int i = 0; i < orders; ++i)
        s.db.addJournal();
    QVERIFY(s.start());
    // The activation arrives through the event loop, so it is waited for. Starting the steps
    // earlier could let it come after them and put its rule in place of theirs.
    QTRY_COMPARE(s.window->ruleInForce(), Rule::MainActivated); // the first activation
    QCOMPARE(s.states(), QStringLiteral("---"));

    for (const QString& step : steps) {
        // A step such as "open:JOURNAL" is cut at the colon into what to do and the book to do it
        // with. Anything other than open or close counts as activate.
        const QString what = step.section(QLatin1Char(':'), 0, 0);
        const QString book = step.section(QLatin1Char(':'), 1);
        if (what == QLatin1String("open"))
            QVERIFY(s.open(book));
        else if (what == QLatin1String("close"))
            s.close(book);
        else
            s.window->MdiArea->setActiveSubWindow(s.child(book)->subWindow());
    }
    QTRY_COMPARE(s.window->CurrentTableToken(), token);
    QCOMPARE(s.states(), states);
    QCOMPARE(s.window->ruleInForce(), rule);
}

// Calls the width function directly with two columns and two font sizes, so no window or database
// is needed.
void TestMainWindow::columnWidthsFollowTheGridFont() {
    const BrowseCursor::Column kbk{QStringLiteral("КБК"), 130, QStringLiteral("KBK"), false};
    const BrowseCursor::Column mark{QString(), 20, QStringLiteral("MARK"), true};
    QFont small;
    small.setPixelSize(10);
    QFont large = small;
    large.setPixelSize(20);
    // Makes sure that the two sizes really give different digit widths. If the font did not scale,
    // the checks below would pass without showing anything.
    const qreal ratio = averageDigitWidth(large) / averageDigitWidth(small);
    QVERIFY(ratio > 1.5);
    // The layout's width follows the digits; a long heading wins; the mark column keeps 20.
    QCOMPARE(gridColumnWidth(kbk, small, 0), qRound(130 * averageDigitWidth(small) / kLayoutDigitWidth));
    // The layout's width is multiplied by the font's digit width over kLayoutDigitWidth. If a
    // digit is twice as wide as in the layout, 130 becomes 260.
    QCOMPARE(gridColumnWidth(kbk, large, 0), qRound(130 * averageDigitWidth(large) / kLayoutDigitWidth));
    // The third argument is the width the heading needs. At 900 it is larger than the scaled width
    // and is taken instead.
    QCOMPARE(gridColumnWidth(kbk, small, 900), 900);
    QCOMPARE(gridColumnWidth(mark, large, 0), 20);
    // Even a heading of 40 does not widen the mark column.
    QCOMPARE(gridColumnWidth(mark, large, 40), 20);
}

// The journal is empty here, so the widths come from the layout, the font and the headings, with
// no value to widen them.
void TestMainWindow::journalCodesFitTheirColumns() {
    Shell s;
    QVERIFY(s.start());
    QTableView* grid = s.open(QStringLiteral("JOURNAL"))->DBGrid1;
    const QFontMetrics metrics(grid->font());
    // A cell's text has the focus frame's margin and one pixel on either side.
    const int margins = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1);
    // Column 3 is KBK, with a code of 20 digits; column 4 is OKATO, with one of 11. Both must fit
    // with the margins of the cell.
    QVERIFY(grid->columnWidth(3) >=
            metrics.horizontalAdvance(QStringLiteral("18210102010011000110")) + margins);
    QVERIFY(grid->columnWidth(4) >= metrics.horizontalAdvance(QStringLiteral("45286575000")) + margins);
}

// Calls the commands themselves, since their actions are off while no window is open.
void TestMainWindow::noWindowMeansNoToken() {
    Shell s;
    s.db.addJournal();
    QVERIFY(s.start());
    QCOMPARE(s.window->CurrentTableToken(), QString());
    // Add with no window does nothing; Delete still asks its two questions first.
    s.window->acAddRecordExecute();
    QVERIFY(s.port.messages.isEmpty());
    s.port.answer(MsgButton::Yes);
    s.port.answer(MsgButton::Yes);
    s.window->acDelRecordExecute();
    QCOMPARE(s.port.messages.size(), 2);
    // Both questions were answered Yes, and still the order is there: without an active window
    // there is no row to delete.
    QCOMPARE(s.session.store->count(QStringLiteral("journal_platej")), 1);
}

// Adding the first row to an empty book has to switch Edit and Delete on without the window being
// activated again.
void TestMainWindow::rowAddedThroughAddTurnsEditAndDeleteOn() {
    Shell s;
    QVERIFY(s.start());
    TfrmChild* child = s.open(QStringLiteral("VIDPLAT"));
    QVERIFY(child);
    QCOMPARE(s.states(), QStringLiteral("+--"));
    // The steps are queued here and played when the command below opens its dialog: fill in the
    // name, then press Save.
    s.port.onDialog([](QDialog& d) {
        d.findChild<QLineEdit*>(QStringLiteral("edtNaimk"))->setText(QStringLiteral("ЭЛЕКТРОННО"));
        d.findChild<QPushButton*>(QStringLiteral("btnSave"))->click();
    });
    s.window->acAddRecord->trigger();
    QCOMPARE(s.port.dialogs, QStringList{QStringLiteral("TfrmVidPlat")});
    QVERIFY(s.port.dialogsLeftOpen.isEmpty());
    QCOMPARE(child->DBGrid1->model()->rowCount(), 1); // the grid follows the store at once
    QCOMPARE(s.states(), QStringLiteral("++-"));
    // The state was set by the rule for an added record and not by a new activation of the window.
    QCOMPARE(s.window->ruleInForce(), Rule::RecordAdded);
}

// The main window hands the forms' characters down to the dialogs: an emoji
// typed in a book's dialog is refused there and the dialog stays open.
void TestMainWindow::textTheFormsCannotPrintIsRefused() {
    Shell s;
    QVERIFY(s.start());
    QVERIFY(s.open(QStringLiteral("VIDPLAT")));
    s.port.onDialog([](QDialog& d) {
        d.findChild<QLineEdit*>(QStringLiteral("edtNaimk"))->setText(QStringLiteral("ПОЧТОЙ \U0001F4E7"));
        d.findChild<QPushButton*>(QStringLiteral("btnSave"))->click();
    });
    s.window->acAddRecord->trigger();
    QCOMPARE(s.port.dialogsLeftOpen, QStringList{QStringLiteral("TfrmVidPlat")});
    QCOMPARE(s.port.messages.size(), 1);
    QVERIFY2(s.port.messages[0].text.contains(
                 QStringLiteral("[НАИМЕНОВАНИЕ] СОДЕРЖИТ ЗНАК «\U0001F4E7» (U+1F4E7)")),
             qPrintable(s.port.messages[0].text));
    QCOMPARE(s.session.store->count(QStringLiteral("vidplat")), 0);
}

// The journal is tried beside a plain book because it has the print group to switch off as well.
void TestMainWindow::lastRowDeletedLeavesOnlyAdd_data() {
    QTest::addColumn<QString>("token");
    QTest::newRow("the last payment order") << QStringLiteral("JOURNAL");
    QTest::newRow("the last kind of payment") << QStringLiteral("VIDPLAT");
}

// Deletes the only row through the action, answering both questions with Yes, and checks that the
// rule for an emptied table leaves just Add on.
void TestMainWindow::lastRowDeletedLeavesOnlyAdd() {
    QFETCH(QString, token);
    Shell s;
    if (token == QLatin1String("JOURNAL"))
        s.db.addJournal();
    else
        s.db.addVidPlat();
    QVERIFY(s.start());
    TfrmChild* child = s.open(token);
    QVERIFY(child);
    QCOMPARE(s.states(), token == QLatin1String("JOURNAL") ? QStringLiteral("+++") : QStringLiteral("++-"));
    s.port.answer(MsgButton::Yes);
    s.port.answer(MsgButton::Yes);
    s.window->acDelRecord->trigger();
    QCOMPARE(s.port.messages.size(), 2);
    QCOMPARE(child->DBGrid1->model()->rowCount(), 0);
    QCOMPARE(s.states(), QStringLiteral("+--"));
    QCOMPARE(s.window->ruleInForce(), Rule::TableEmptied);
}

// Tells rule 1, which the main window applies when it becomes active, from rule 2, which a browse
// window brings. Only rule 2 counts rows, so an empty book shows which of them ran last.
void TestMainWindow::aMessageReturningBringsRuleOne() {
    Shell s;
    QVERIFY(s.start());
    s.open(QStringLiteral("TAXPAYER")); // empty book: rule 2 keeps Edit and Delete off
    QCOMPARE(s.states(), QStringLiteral("+--"));
    s.port.answer(MsgButton::No);
    // The command is called directly because its action is off in an empty book and would not run.
    s.window->acDelRecordExecute(); // the first question answered No
    QCOMPARE(s.port.afterModalCalls, 1);
    // Rule 1 looks at no row count: Edit and Delete are on for the empty book.
    QCOMPARE(s.window->ruleInForce(), Rule::MainActivated);
    QCOMPARE(s.states(), QStringLiteral("++-"));
    // The frame re-activating the same window changes nothing more.
    s.window->MdiArea->setActiveSubWindow(nullptr);
    // Rule 2 would count no rows and turn Edit and Delete off again, so "++-" shows that it did
    // not run a second time for the same window.
    s.window->MdiArea->setActiveSubWindow(s.child(QStringLiteral("TAXPAYER"))->subWindow());
    QCOMPARE(s.states(), QStringLiteral("++-"));

    s.close(QStringLiteral("TAXPAYER"));
    // With no window open, rule 1 has no book to go by and leaves everything off.
    s.port.message(QStringLiteral("X"), MsgIcon::Information, MsgButton::Ok);
    QCOMPARE(s.states(), QStringLiteral("---"));
}

// The main window gets the same pair of events twice: once around a dialog of the program itself,
// which must change nothing, and once for a switch to another application, which must bring rule
// 1.
void TestMainWindow::comingBackFromAnotherApplicationBringsRuleOne() {
    Shell s;
    QVERIFY(s.start());
    s.open(QStringLiteral("TAXPAYER"));
    QCOMPARE(s.states(), QStringLiteral("+--"));
    // The activation events the platform sends are sent here by hand: the
    // offscreen platform activates no window by itself.
    const auto send = [&](QEvent::Type type) {
        QEvent event(type);
        QApplication::sendEvent(s.window.get(), &event);
    };

    // A modal of ours comes and goes: the activation that follows it changes nothing.
    {
        // Shown and not executed, so the test keeps control and can send the events at the right
        // moments.
        QDialog dialog(s.window.get());
        dialog.setModal(true);
        dialog.show();
        // The window can only tell the two cases apart if Qt knows of a modal dialog when the
        // deactivation comes, so this is checked first.
        QCOMPARE(QApplication::activeModalWidget(), &dialog);
        send(QEvent::WindowDeactivate);
        // The dialog is gone before the activation arrives. The window must therefore remember
        // from the deactivation why it lost the focus.
        dialog.hide();
        send(QEvent::WindowActivate);
    }
    QCOMPARE(s.states(), QStringLiteral("+--"));
    QCOMPARE(s.window->ruleInForce(), Rule::ChildActivated);

    // The program left for another one and brought back: rule 1.
    send(QEvent::WindowDeactivate);
    send(QEvent::WindowActivate);
    QCOMPARE(s.window->ruleInForce(), Rule::MainActivated);
    // Edit and Delete are on although the book is empty, which is the sign of rule 1.
    QCOMPARE(s.states(), QStringLiteral("++-"));
}

// The selection belongs to the session and not to one window, so closing the taxpayers' window
// ends it while the journal stays open.
void TestMainWindow::closingAnyWindowEndsTheJournalSelection() {
    Shell s;
    s.db.addTaxpayer(QStringLiteral("ООО Ромашка"));
    for (int i = 0; i < 3; ++i)
        s.db.addJournal();
    QVERIFY(s.start());
    TfrmChild* journal = s.open(QStringLiteral("JOURNAL"));
    s.open(QStringLiteral("TAXPAYER"));
    JournalFilter filter;
    // The three orders have the numbers 0, 1 and 2, so a range from 1 to 1 leaves one of them.
    filter.add(FilterClause::numberRange(1, 1));
    s.session.cursors->journal().setFilter(filter);
    // The filter and the flag are set by hand, without the dialog, so both have to be set for the
    // session to look as it does after a real selection.
    s.session.selection.SelectionActive = true;
    QCOMPARE(journal->DBGrid1->model()->rowCount(), 1);

    s.close(QStringLiteral("TAXPAYER"));
    QVERIFY(!s.session.cursors->journal().filtered());
    QVERIFY(!s.session.selection.SelectionActive);
    QVERIFY(!s.session.selection.filterDialog);
    // All three orders are back in the window that stayed open.
    QCOMPARE(journal->DBGrid1->model()->rowCount(), 3);
}

void TestMainWindow::activeSelectionIsShownInTheTitleAndTheStatusBar() {
    Shell s;
    s.db.addTaxpayer(QStringLiteral("ООО Ромашка"));
    for (int i = 0; i < 3; ++i)
        s.db.addJournal();
    QVERIFY(s.start());
    TfrmChild* journal = s.open(QStringLiteral("JOURNAL"));
    const QString caption = journal->windowTitle();
    const auto* label = s.window->findChild<QLabel*>(QStringLiteral("lblSelection"));
    QVERIFY(label);
    // isVisibleTo asks about the label itself within the main window, whatever the state of the
    // main window on the screen.
    QVERIFY(!label->isVisibleTo(s.window.get()));

    s.port.onDialog([](QDialog& d) {
        // The numbers 1 to 2 do the selecting. The dates are set so wide that they leave out no
        // order.
        d.findChild<QSpinBox*>(QStringLiteral("EdtN1"))->setValue(1);
        d.findChild<QSpinBox*>(QStringLiteral("EdtN2"))->setValue(2);
        d.findChild<DateEdit*>(QStringLiteral("EdtDat1"))->setDate(QDate(2000, 1, 1));
        d.findChild<DateEdit*>(QStringLiteral("EdtDat2"))->setDate(QDate(2099, 12, 31));
        d.findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
    });
    s.window->AcFilter->trigger();
    QVERIFY(s.session.selection.SelectionActive);
    // Of the numbers 0, 1 and 2 two are in the range: 2 of 3.
    QCOMPARE(journal->windowTitle(), caption + QStringLiteral(" — выборка: 2 из 3"));
    QCOMPARE(label->text(), QStringLiteral("Выборка: 2 из 3"));
    QVERIFY(label->isVisibleTo(s.window.get()));

    // An order deleted while the selection is shown no longer counts.
    s.session.store->remove(QStringLiteral("journal_platej"), 1); // number 0, outside it
    // The order went through the session's own store, which tells the cursor. The total falls from
    // 3 to 2, and the count of selected orders stays at 2.
    QCOMPARE(label->text(), QStringLiteral("Выборка: 2 из 2"));

    s.close(QStringLiteral("JOURNAL"));
    // Closing the journal ends the selection, and its label goes with it.
    QVERIFY(!label->isVisibleTo(s.window.get()));
}

void TestMainWindow::field105IsHeadedByTheRules_data() {
    QTest::addColumn<QString>("token");
    QTest::addColumn<bool>("current");
    QTest::addColumn<QString>("heading");
    QTest::newRow("journal, the program's rules") << "JOURNAL" << false << "ОКАТО";
    QTest::newRow("journal, today's rules") << "JOURNAL" << true << "ОКТМО";
    QTest::newRow("taxes, today's rules") << "NALOG" << true << "ОКТМО";
}

// Opens a book under one set of filling rules and looks for the heading among the columns. The
// rules are stored in the database, so they are set before the session opens it.
void TestMainWindow::field105IsHeadedByTheRules() {
    QFETCH(QString, token);
    QFETCH(bool, current);
    QFETCH(QString, heading);
    Shell s;
    if (current)
        setFillingRules(s.db.store(), FillingRules::Current);
    QVERIFY(s.start());
    TfrmChild* child = s.open(token);
    QVERIFY(child);
    QStringList headings;
    const QAbstractItemModel* model = child->DBGrid1->model();
    for (int i = 0; i < model->columnCount(); ++i)
        headings << model->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
    QVERIFY2(headings.contains(heading), qPrintable(headings.join(QLatin1Char('|'))));
    // The heading of the other set of rules must not be there as well.
    QVERIFY(!headings.contains(current ? QStringLiteral("ОКАТО") : QStringLiteral("ОКТМО")));
}

void TestMainWindow::openWindowsFollowTheRules_data() {
    QTest::addColumn<bool>("elsewhere");
    QTest::newRow("changed in «Установки»") << false;
    QTest::newRow("changed by another user") << true;
}

// The rules changed while the journal and the taxes are open: their field 105
// is headed by the new rules at once, and the status bar says them; each grid
// keeps its current row, the columns' order and widths.
void TestMainWindow::openWindowsFollowTheRules() {
    QFETCH(bool, elsewhere);
    Shell s;
    s.db.addNalog(s.db.addTaxpayer(QStringLiteral("ООО Ромашка")));
    for (int i = 0; i < 3; ++i)
        s.db.addJournal();
    QVERIFY(s.start());
    TfrmChild* taxes = s.open(QStringLiteral("NALOG"));
    TfrmChild* journal = s.open(QStringLiteral("JOURNAL"));
    QVERIFY(taxes && journal);
    // What the grid shows in its header.
    const auto headings = [](const TfrmChild* child) {
        const QHeaderView* header = child->DBGrid1->horizontalHeader();
        QStringList texts;
        for (int i = 0; i < header->count(); ++i)
            texts << header->model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
        return texts;
    };
    const auto headedBy = [&](const QString& code) {
        const QString other =
            code == QStringLiteral("ОКТМО") ? QStringLiteral("ОКАТО") : QStringLiteral("ОКТМО");
        for (const TfrmChild* child : {taxes, journal}) {
            const QStringList texts = headings(child);
            if (texts.count(code) != 1 || texts.contains(other))
                return child->TableToken + QStringLiteral(": ") + texts.join(QLatin1Char('|'));
        }
        return QString();
    };
    QCOMPARE(headedBy(QStringLiteral("ОКАТО")), QString());
    // The bookkeeper's own arrangement of the journal.
    journal->cursor().setCurrentRow(1);
    QHeaderView* header = journal->DBGrid1->horizontalHeader();
    header->resizeSection(2, 151);
    header->moveSection(1, 4);
    const QList<WindowMemory::Column> arranged = journal->columnState();
    QSignalSpy resets(journal->DBGrid1->model(), &QAbstractItemModel::modelReset);
    const QLabel* rules = s.window->findChild<QLabel*>(QStringLiteral("lblRules"));
    QVERIFY(rules);

    const auto change = [&](FillingRules to) {
        if (elsewhere) {
            // As the store tells a change another user made.
            setFillingRules(s.db.store(), to);
            Q_EMIT s.session.store->changedElsewhere(QStringLiteral("settings"));
            return;
        }
        s.port.onDialog([to](QDialog& d) {
            d.findChild<QRadioButton*>(to == FillingRules::Current ? QStringLiteral("rbtnCurrent")
                                                                   : QStringLiteral("rbtnProgram"))
                ->click();
            d.findChild<QPushButton*>(QStringLiteral("btnSave"))->click();
        });
        s.window->barUstRulesClick();
        QCOMPARE(s.port.dialogs.takeLast(), QStringLiteral("TfrmUstRules"));
    };
    for (const FillingRules to : {FillingRules::Current, FillingRules::Program}) {
        change(to);
        QCOMPARE(fillingRules(*s.session.store), to);
        const QString wrong =
            headedBy(to == FillingRules::Current ? QStringLiteral("ОКТМО") : QStringLiteral("ОКАТО"));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        QCOMPARE(rules->text(), fillingRulesStatusText(to));
        QCOMPARE(journal->cursor().currentRow(), 1);
        QCOMPARE(journal->DBGrid1->currentIndex().row(), 1);
        QCOMPARE(journal->columnState().size(), arranged.size());
        for (qsizetype i = 0; i < arranged.size(); ++i) {
            QCOMPARE(journal->columnState().at(i).field, arranged.at(i).field);
            QCOMPARE(journal->columnState().at(i).width, arranged.at(i).width);
        }
        QCOMPARE(resets.count(), 0);
    }
    QVERIFY(s.port.messages.isEmpty());
}

// The grid and the cursor each keep a current row. A move on either side must reach the other, or
// Edit and Delete would act on a different row from the one the user sees marked.
void TestMainWindow::gridAndCursorShareTheCurrentRow() {
    Shell s;
    for (int i = 0; i < 4; ++i)
        s.db.addJournal();
    QVERIFY(s.start());
    TfrmChild* child = s.open(QStringLiteral("JOURNAL"));
    BrowseCursor& cursor = child->cursor();
    child->DBGrid1->setCurrentIndex(cursor.index(2, 1));
    QCOMPARE(cursor.currentRow(), 2);
    cursor.setCurrentRow(3);
    QCOMPARE(child->DBGrid1->currentIndex().row(), 3);
    cursor.deleteCurrent();
    // The last row was deleted, so the current row had to move. The check is that both sides moved
    // to the same place, not which place it is.
    QCOMPARE(child->DBGrid1->currentIndex().row(), cursor.currentRow());
}

// Three books with five kinds of change each give fifteen runs. The number is a place among the
// five rows as they were before the change, not after it.
void TestMainWindow::refreshReadsWhatOthersWrote_data() {
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("stays"); // the row of the five whose record is current after F5
    for (const char* token : {"JOURNAL", "VIDPLAT", "NALOG"}) {
        const auto row = [token](const char* change, int stays) {
            QTest::addRow("%s, %s", token, change)
                << QString::fromLatin1(token) << QString::fromLatin1(change) << stays;
        };
        row("added", 2);
        row("the current row changed", 2);
        row("a row before deleted", 2);
        row("a row after deleted", 2);
        // Row 2 is the current one. When it is deleted, the record that was at row 3 must become
        // current.
        row("the current row deleted", 3); // the next one takes its place
    }
}

// Another user's writes (here a second store on the same file, which the
// session's store hears nothing of) show after F5, the current row staying on
// its record.
void TestMainWindow::refreshReadsWhatOthersWrote() {
    QFETCH(QString, token);
    QFETCH(QString, change);
    QFETCH(int, stays);
    Shell s;
    const int payer = s.db.addTaxpayer(QStringLiteral("ООО Ромашка"));
    for (int i = 0; i < 5; ++i) {
        s.db.addJournal();
        s.db.addVidPlat(QStringLiteral("ВИД %1").arg(i));
        // The last digit is the loop's number, so the five taxes have different codes.
        s.db.addNalog(payer, QStringLiteral("1821010201001100011%1").arg(i));
    }
    QVERIFY(s.start());
    s.window->activateWindow();
    // The F5 key works as a shortcut of the main window, which has to be active for it.
    QVERIFY(QTest::qWaitForWindowActive(s.window.get()));
    TfrmChild* child = s.open(token);
    QVERIFY(child);
    BrowseCursor& cursor = child->cursor();
    QCOMPARE(cursor.count(), 5);
    // The rowids are noted before the change, because a record keeps its rowid while its row
    // number may move.
    QList<qint64> rows;
    for (int i = 0; i < 5; ++i)
        rows << cursor.recordAt(i).rowid();
    child->DBGrid1->setCurrentIndex(child->DBGrid1->model()->index(2, 1));
    QCOMPARE(cursor.currentRow(), 2);
    const qint64 expected = rows[stays];

    // This store has its own connection, so the session's store sends no signal for what is
    // written through it.
    Store& other = s.db.store();
    const QString table = cursor.table();
    // A text column of the book in question, used both to write a change and to recognise the
    // record afterwards.
    const QString changedColumn = token == "JOURNAL"   ? QStringLiteral("nazn_plat")
                                  : token == "VIDPLAT" ? QStringLiteral("name_vidplat")
                                                       : QStringLiteral("name_nalog");
    // Taken before the change. When the current row is deleted this is the text of row 3, the
    // record that is to take its place.
    const QString before = cursor.recordAt(stays).trimmed(changedColumn); // of the record to stay on
    if (change == "added") {
        if (token == "JOURNAL")
            s.db.addJournal();
        else if (token == "VIDPLAT")
            s.db.addVidPlat(QStringLiteral("НОВЫЙ"));
        else
            s.db.addNalog(payer, QStringLiteral("18210102010011000119"));
    } else if (change == "the current row changed") {
        other.update(table, rows[2], {{changedColumn, QStringLiteral("ИЗМЕНЕНО")}});
    } else {
        // Takes the first, the last or the current of the five records, as the name of the row
        // says.
        other.remove(table, rows[change == "a row before deleted"  ? 0
                                 : change == "a row after deleted" ? 4
                                                                   : 2]);
    }
    QCOMPARE(cursor.count(), 5); // the window has heard nothing of it

    QTest::keyClick(child->DBGrid1, Qt::Key_F5);
    // From five rows an added one gives 6, a changed one leaves 5 and a deleted one leaves 4.
    QCOMPARE(cursor.count(), change == "added" ? 6 : change == "the current row changed" ? 5 : 4);
    // The record is compared and not the row number. With a row before it deleted, the record of
    // row 2 is found at row 1 and must still be current.
    QCOMPARE(cursor.current()->rowid(), expected);
    // A changed record must show its new text, and any other must show the text it had before.
    QCOMPARE(cursor.current()->trimmed(changedColumn),
             change == "the current row changed" ? QStringLiteral("ИЗМЕНЕНО") : before);
    QCOMPARE(child->DBGrid1->currentIndex().row(), cursor.currentRow());
    QCOMPARE(child->DBGrid1->currentIndex().column(), 1); // the column stood in, too
    // Refreshing asks nothing and reports nothing in a message.
    QVERIFY(s.port.messages.isEmpty());
}

// The table given here is the one named in the signal. It need not be the journal, whose window is
// the one open.
void TestMainWindow::othersChangesAreNotedInTheStatusBar_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("note"); // empty: none
    QTest::newRow("the journal") << "journal_platej"
                                 << "Журнал изменён другим пользователем";
    QTest::newRow("a book") << "vidplat"
                            << "Справочник «Виды платежей» изменён другим пользователем";
    QTest::newRow("the counters, shown in no window") << "amount"
                                                      << "";
}

// A change that arrives from another user follows the browse window (its
// current row staying on its record) and leaves a note in the status bar,
// asking nothing.
void TestMainWindow::othersChangesAreNotedInTheStatusBar() {
    // One order is deleted through the other store, and the two signals are then sent by hand in
    // the order the real store uses.
    QFETCH(QString, table);
    QFETCH(QString, note);
    Shell s;
    QList<qint64> rows;
    for (int i = 0; i < 4; ++i) {
        qint64 rowid = 0;
        s.db.addJournal({}, &rowid);
        rows << rowid;
    }
    QVERIFY(s.start());
    TfrmChild* child = s.open(QStringLiteral("JOURNAL"));
    BrowseCursor& cursor = child->cursor();
    // The current record is the third of four, so deleting the first moves it up one row and shows
    // whether the cursor stays on it.
    QVERIFY(cursor.locateRowid(rows[2]));
    s.db.store().remove(QStringLiteral("journal_platej"), rows[0]);
    // As the store tells a change another user made: changed, then changedElsewhere.
    Store& store = *s.session.store;
    // The first signal makes the cursor drop the deleted row, so 4 orders become 3. The second
    // only names the table for the note.
    Q_EMIT store.changed(QStringLiteral("journal_platej"), Store::Change::Deleted, rows[0]);
    Q_EMIT store.changedElsewhere(table);

    QCOMPARE(cursor.count(), 3);
    QCOMPARE(cursor.current()->rowid(), rows[2]);
    QCOMPARE(child->DBGrid1->currentIndex().row(), cursor.currentRow());
    const QString shown = s.window->statusBar()->currentMessage();
    // For a table without a note the status bar must stay empty. Otherwise the text must begin
    // with the note and go on with a bracket, whose contents are not compared.
    if (note.isEmpty())
        QVERIFY2(shown.isEmpty(), qPrintable(shown));
    else
        QVERIFY2(shown.startsWith(note + QStringLiteral(" (")), qPrintable(shown));
    QVERIFY(s.port.messages.isEmpty());
}

// A database that cannot be written: every action that would write is off and
// says why, its shortcut does nothing, and the command run anyway refuses
// before writing. Reading, single print and F5 stay.
void TestMainWindow::readOnlyDatabaseKeepsTheWritingActionsOff() {
    Shell s;
    // With rows in every book and two orders in the journal, an empty table cannot be the reason
    // why an action is off.
    s.addReferenceRows();
    s.db.addJournal();
    s.db.addJournal();
    QVERIFY(s.start(false, Store::Access::ReadOnly));
    s.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(s.window.get()));
    TfrmChild* journal = s.open(QStringLiteral("JOURNAL"));
    QVERIFY(journal);
    // On the server: a login of the reader role, which the reason names.
    const QString reason = test::TestDatabase::onServer()
                               ? s.session.store->readOnlyReason()
                               : QStringLiteral("база данных открыта только для чтения");
    // Also guards the checks below: an empty reason would be found in any text, and they would
    // then show nothing.
    QVERIFY(reason.contains(QStringLiteral("только")));
    TfrmMain& m = *s.window;

    // Run again after each rule that could switch the actions back on. It looks at both sides, the
    // writing actions that must be off and the reading ones that must be on.
    const auto check = [&] {
        for (const QAction* a : {m.acAddRecord, m.acEditRecord, m.acCopyRecord, m.acDelRecord, m.acPrintMas,
                                 m.barUstNom, m.barUstRules}) {
            QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
            // The hint is the usual text with the reason added at its end, so a user who points at
            // an action that is off learns why.
            QVERIFY2(a->statusTip().endsWith(QStringLiteral(" — недоступно: ") + reason),
                     qPrintable(a->statusTip()));
            QCOMPARE(a->toolTip(), a->statusTip());
        }
        for (const QAction* a : {m.acPrint, m.acPreview, m.AcFilter, m.acExport, m.acRefresh})
            QVERIFY2(a->isEnabled(), qPrintable(a->objectName()));
    };
    check();
    QCOMPARE(m.acAddRecord->statusTip(), QStringLiteral("Добавить запись — недоступно: ") + reason);
    QCOMPARE(m.barUstNom->statusTip(),
             QStringLiteral("Начальный номер пл. поручения — недоступно: ") + reason);
    QVERIFY(m.lblReadOnly->isVisible());
    QCOMPARE(m.lblReadOnly->text(), QStringLiteral("Только чтение"));
    QVERIFY(m.lblReadOnly->toolTip().contains(reason));
    // The rules that enable the actions leave them off.
    m.FormActivate();
    check();
    m.UpdateRecordActions();
    // Both rules were applied to a journal with orders, where they would switch on the record
    // actions of a database that can be written.
    check();

    // The shortcuts of the actions that are off do nothing; F5 still works.
    for (const QKeyCombination key : {Qt::CTRL | Qt::Key_Insert, Qt::CTRL | Qt::Key_Delete,
                                      QKeyCombination(Qt::Key_F4), Qt::CTRL | Qt::Key_F5})
        QTest::keyClick(journal->DBGrid1, key.key(), key.keyboardModifiers());
    QVERIFY(s.port.dialogs.isEmpty());
    QVERIFY(s.port.messages.isEmpty());
    QTest::keyClick(journal->DBGrid1, Qt::Key_F5);
    // This also shows that keys reach the window at all. Without it the silence of the other
    // shortcuts would prove little.
    QCOMPARE(m.statusBar()->currentMessage(), QStringLiteral("Записи обновлены"));

    // Run anyway, each command says why and writes nothing.
    s.port.answer(MsgButton::Yes);
    s.port.answer(MsgButton::Yes);
    // Called directly, past the actions that are off, so each command has to refuse by itself. The
    // two answers of Yes are queued in case the delete command asks its questions.
    m.acAddRecordExecute();
    m.acEditRecordExecute();
    m.acCopyRecordExecute();
    m.acDelRecordExecute();
    m.acPrintMasExecute();
    m.barUstNomClick();
    m.barUstRulesClick();
    QVERIFY(s.port.dialogs.isEmpty());
    QVERIFY(s.port.printRequests.isEmpty());
    // Seven commands must give exactly seven messages with the same text. A question asked before
    // the refusal would make the list differ.
    QCOMPARE(s.port.messageTexts(),
             QStringList(7, QStringLiteral("В базу данных нельзя записывать: ") + reason + QLatin1Char('.')));
    // Counted through the other store as well as in the window, so an order written but not shown
    // would be noticed.
    QCOMPARE(s.db.store().count(QStringLiteral("journal_platej")), 2);
    QCOMPARE(journal->cursor().count(), 2);
}

// The row clicked is the second and not the first, so a dialog that opened on the row that was
// current at the start would show the wrong name.
void TestMainWindow::doubleClickEditsTheClickedRow() {
    Shell s;
    s.db.addVidPlat(QStringLiteral("ПЕРВЫЙ"));
    s.db.addVidPlat(QStringLiteral("ВТОРОЙ"));
    QVERIFY(s.start());
    TfrmChild* child = s.open(QStringLiteral("VIDPLAT"));
    QTableView* grid = child->DBGrid1;
    QString shown;
    // The dialog is only read and then cancelled, so the record does not change.
    s.port.onDialog([&](QDialog& d) {
        shown = d.findChild<QLineEdit*>(QStringLiteral("edtNaimk"))->text();
        d.reject();
    });
    const QPoint at = grid->visualRect(grid->model()->index(1, 1)).center();
    // A single click on the same place goes first, as it does with a mouse, and makes the row
    // current.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(child->cursor().currentRow(), 1);
    QCOMPARE(s.port.dialogs, QStringList{QStringLiteral("TfrmVidPlat")});
    // The text is trimmed, so spaces that fill up the stored value do not matter.
    QCOMPARE(shown.trimmed(), QStringLiteral("ВТОРОЙ"));

    // With Edit off a double click does nothing.
    s.window->SetEmptyTableActions();
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
    // Still the one dialog of the first double click.
    QCOMPARE(s.port.dialogs.size(), 1);
}

// Each anchor is "ctx" and the number of the window's help context: 200 for the journal, 100 for
// the taxpayers, 300 for the other books and 0 with no window open.
void TestMainWindow::helpOpensTheActiveWindowsContext_data() {
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("anchor");
    QTest::newRow("no window") << QString() << QStringLiteral("ctx0");
    QTest::newRow("journal") << QStringLiteral("JOURNAL") << QStringLiteral("ctx200");
    QTest::newRow("taxpayers") << QStringLiteral("TAXPAYER") << QStringLiteral("ctx100");
    QTest::newRow("a book") << QStringLiteral("BANK") << QStringLiteral("ctx300");
}

void TestMainWindow::helpOpensTheActiveWindowsContext() {
    QFETCH(QString, token);
    QFETCH(QString, anchor);
    Shell s;
    // A small page with just the four anchors is put into the working folder in place of the real
    // help. It is written before the start, so it is there when help is opened.
    QFile help(s.db.dir() + QStringLiteral("/plat_doc.html"));
    QVERIFY(help.open(QIODevice::WriteOnly));
    help.write("<html><body><a name=\"ctx0\"></a><a name=\"ctx100\"></a><a name=\"ctx200\"></a>"
               "<a name=\"ctx300\"></a></body></html>");
    help.close();
    QVERIFY(s.start());
    if (!token.isEmpty())
        s.open(token);
    s.window->findChild<QAction*>(QStringLiteral("N17"))->trigger();
    HelpWindow* window = s.window->helpWindow();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    // The fragment is the part of the address after "#", that is, the anchor the page was opened
    // at.
    QCOMPARE(window->findChild<QTextBrowser*>()->source().fragment(), anchor);
    // The address is cleared in between, so the second check cannot pass on what the menu item
    // left there.
    if (!token.isEmpty()) {
        // The help key on the browse window opens its own context as well.
        window->findChild<QTextBrowser*>()->setSource(QUrl());
        QTest::keyClick(s.child(token)->DBGrid1, Qt::Key_F1);
        QCOMPARE(window->findChild<QTextBrowser*>()->source().fragment(), anchor);
    }
}

// Each new window is placed 24 pixels right of and below the newest one. The test first lets three
// follow each other and then moves the newest to see what the next one goes by.
void TestMainWindow::newWindowsCascade() {
    Shell s;
    QVERIFY(s.start());
    const auto window = [&](const char* token) { return s.child(QString::fromLatin1(token))->subWindow(); };
    s.open(QStringLiteral("JOURNAL"));
    s.open(QStringLiteral("BANK"));
    s.open(QStringLiteral("POLUCH"));
    QCOMPARE(window("JOURNAL")->pos(), QPoint(0, 0));
    QCOMPARE(window("BANK")->pos(), QPoint(24, 24));
    QCOMPARE(window("POLUCH")->pos(), QPoint(48, 48));
    for (const char* token : {"JOURNAL", "BANK", "POLUCH"}) {
        QCOMPARE(window(token)->height(), 323);
        // The width differs with the columns, so only its limits are checked; the height is fixed.
        QVERIFY(window(token)->width() >= 550);
        // As wide as its columns need, to the frame's right edge at most.
        QVERIFY(window(token)->geometry().right() < s.window->MdiArea->viewport()->width() ||
                window(token)->width() == 550);
    }

    // The step is taken from where the newest window stands now.
    window("POLUCH")->move(100, 10);
    s.open(QStringLiteral("TAXPAYER"));
    // From 100 and 10, one step of 24 gives 124 and 34.
    QCOMPARE(window("TAXPAYER")->pos(), QPoint(124, 34));

    // A step that would leave the visible area starts again at the top left.
    const QRect area = s.window->MdiArea->viewport()->rect();
    // The next window would begin 24 further right and, being 550 wide, end 14 pixels outside the
    // area. It must start again at the corner.
    window("TAXPAYER")->move(area.width() - 550 - 10, 20);
    s.open(QStringLiteral("VIDPLAT"));
    QCOMPARE(window("VIDPLAT")->pos(), QPoint(0, 0));
    // The same for the height: 323 high and 24 further down, the next window would end 14 pixels
    // below the area.
    window("VIDPLAT")->move(20, area.height() - 323 - 10);
    s.open(QStringLiteral("VID_OPER"));
    QCOMPARE(window("VID_OPER")->pos(), QPoint(0, 0));
    QCOMPARE(window("VID_OPER")->height(), 323);
}

void TestMainWindow::windowMenuArrangesAndListsTheWindows() {
    Shell s;
    QVERIFY(s.start());
    s.open(QStringLiteral("JOURNAL"));
    s.open(QStringLiteral("BANK"));
    QMenu* menu = s.window->menuBar()->actions().at(4)->menu();
    // The list of windows is filled in when the menu is about to show. The test does not open the
    // menu, so it sends the signal itself.
    Q_EMIT menu->aboutToShow();
    QStringList listed;
    // The first six entries are the fixed commands and their separator; the windows come after
    // them. A star is added here for the entry that is ticked.
    for (QAction* a : menu->actions().mid(6))
        listed.append(a->text() + (a->isChecked() ? QStringLiteral(" *") : QString()));
    // The windows are numbered in the order they were opened. The one opened last is active and
    // has the tick.
    QCOMPARE(listed, QStringList({QStringLiteral("&1 ЖУРНАЛ ПЛАТЕЖНЫХ ДОКУМЕНТОВ"),
                                  QStringLiteral("&2 БАНКИ НАЛОГОПЛАТЕЛЬЩИКА *")}));
    menu->actions().at(6)->trigger(); // the listed window becomes active
    QCOMPARE(s.window->CurrentTableToken(), QStringLiteral("JOURNAL"));

    s.window->tileWindowsVertically();
    const QRect a = s.child(QStringLiteral("JOURNAL"))->subWindow()->geometry();
    const QRect b = s.child(QStringLiteral("BANK"))->subWindow()->geometry();
    QCOMPARE(a.top(), b.top());
    // Vertical tiling puts the windows side by side, the first opened on the left.
    QVERIFY(a.right() < b.left());
    s.window->tileWindowsHorizontally();
    // Horizontal tiling puts them one above the other, the first opened on top.
    QVERIFY(s.child(QStringLiteral("JOURNAL"))->subWindow()->geometry().bottom() <
            s.child(QStringLiteral("BANK"))->subWindow()->geometry().top());
    s.window->minimizeAllWindows();
    for (TfrmChild* c : s.window->ChildWindows())
        QVERIFY(c->subWindow()->isMinimized());
}

// Notes every closing through the FormClose signal and compares the order with that of opening.
// Afterwards nothing of the session may be left: no windows, no cursors, no store.
void TestMainWindow::exitYesClosesWindowsInOpeningOrder() {
    Shell s;
    QVERIFY(s.start());
    // The journal is opened second although it comes first in the menu bar, so closing in the
    // order of the menu would not pass.
    const QStringList order = {QStringLiteral("BANK"), QStringLiteral("JOURNAL"), QStringLiteral("VIDPLAT")};
    QStringList closed;
    for (const QString& token : order) {
        TfrmChild* c = s.open(token);
        connect(c, &TfrmChild::FormClose, this,
                [&closed](TfrmChild* child) { closed.append(child->TableToken); });
    }
    // Guarded pointers turn null when a window is deleted, so they can still be looked at after
    // the exit.
    QList<QPointer<QMdiSubWindow>> windows;
    for (TfrmChild* c : s.window->ChildWindows())
        windows.append(c->subWindow());

    s.port.answer(MsgButton::Yes);
    s.window->acExit->trigger();
    QCOMPARE(s.port.messages.size(), 1);
    QCOMPARE(s.port.messages[0].text, QStringLiteral("ВЫ ДЕЙСТВИТЕЛЬНО ХОТИТЕ ВЫЙТИ ИЗ ПРОГРАММЫ?"));
    QCOMPARE(s.port.messages[0].icon, MsgIcon::Question);
    QCOMPARE(s.port.messages[0].buttons, MsgButton::Yes | MsgButton::No);
    // Pressing Enter at the question therefore means Yes.
    QCOMPARE(s.port.messages[0].defaultButton, MsgButton::Yes);
    QCOMPARE(closed, order);
    for (const auto& w : windows)
        QVERIFY(!w); // deleted at once, not later
    for (const QString& token : order)
        QVERIFY(s.window->bookItem(token)->isEnabled());
    // Both are released during the exit itself, while the window object is still there.
    QVERIFY(!s.session.store);
    QVERIFY(!s.session.cursors);
    QVERIFY(!s.window->isVisible());
}

// The question is asked before anything is closed. After a No the windows, the connection and the
// selection must be as they were.
void TestMainWindow::exitNoLeavesEverything() {
    Shell s;
    s.db.addJournal();
    s.db.addJournal();
    QVERIFY(s.start());
    TfrmChild* journal = s.open(QStringLiteral("JOURNAL"));
    s.open(QStringLiteral("BANK"));
    JournalFilter filter;
    // The two orders have the numbers 0 and 1, so this leaves one row, which the last check finds
    // again.
    filter.add(FilterClause::numberRange(0, 0));
    s.session.cursors->journal().setFilter(filter);
    s.session.selection.SelectionActive = true;

    s.port.answer(MsgButton::No);
    // close() returns false when the window refuses to close.
    QVERIFY(!s.window->close());
    QCOMPARE(s.port.messages.size(), 1);
    QVERIFY(s.window->isVisible());
    QCOMPARE(s.window->ChildWindows().size(), 2);
    // The items stay off because their windows are still open.
    QVERIFY(!s.window->bookItem(QStringLiteral("JOURNAL"))->isEnabled());
    QVERIFY(!s.window->bookItem(QStringLiteral("BANK"))->isEnabled());
    QVERIFY(s.session.connected());
    QVERIFY(s.session.selection.SelectionActive);
    QCOMPARE(journal->DBGrid1->model()->rowCount(), 1);
}

void TestMainWindow::failedStartClosesWithoutAsking() {
    Shell s;
    QVERIFY(s.start(true));
    // The window closes itself at its first activation, which comes through the event loop and so
    // has to be waited for.
    QTRY_VERIFY(!s.window->isVisible());
    QVERIFY(s.port.messages.isEmpty());
}

namespace {

// The letter after the one "&" of a caption, lower case; empty with none.
QString mnemonic(const QString& text) {
    // Qt gives Alt and the letter as one key sequence. Taking only the key leaves out Alt, so
    // "&Выход" gives "в".
    const QKeySequence key = QKeySequence::mnemonic(text);
    return key.isEmpty() ? QString() : QString(QChar(key[0].key())).toLower();
}

// The mnemonics of the items of a bar or menu: every item has one, no two alike.
void checkMnemonics(const QList<QAction*>& items, const QString& where) {
    QStringList seen;
    for (const QAction* a : items) {
        if (a->isSeparator())
            continue;
        const QString letter = mnemonic(a->text());
        QVERIFY2(!letter.isEmpty(), qPrintable(where + QStringLiteral(": no letter for ") + a->text()));
        // Two items with the same letter would make Alt and that letter ambiguous, so a second use
        // is an error within one bar or menu. The same letter may be used in different menus.
        QVERIFY2(!seen.contains(letter),
                 qPrintable(where + QStringLiteral(": ") + letter + QStringLiteral(" twice")));
        seen.append(letter);
    }
}

// The ten books in the order the tests open them. The tests of the window list count on it: the
// journal comes first and the kinds of payment last.
const QStringList kAllBooks = {QStringLiteral("JOURNAL"),  QStringLiteral("TAXPAYER"),
                               QStringLiteral("NALOG"),    QStringLiteral("BANK_POLUCH"),
                               QStringLiteral("BANK"),     QStringLiteral("POLUCH"),
                               QStringLiteral("RASSCHET"), QStringLiteral("VID_OPER"),
                               QStringLiteral("OCHER_PL"), QStringLiteral("VIDPLAT")};

// Gives the place of a field in the columns of the layout, which is also its column number in the
// grid, or -1 when the book has no such field.
int columnOf(const TfrmChild* child, const QString& field) {
    const auto& columns = child->cursor().gridColumns();
    for (int i = 0; i < columns.size(); ++i)
        if (columns.at(i).field == field)
            return i;
    return -1;
}

} // namespace

void TestMainWindow::mnemonicsAreUniqueAndReachEveryItem() {
    Shell s;
    QVERIFY(s.start());
    // Every book open, so that the window list is in the menu "Окно" as well.
    for (const QString& token : kAllBooks)
        QVERIFY(s.open(token));
    checkMnemonics(s.window->menuBar()->actions(), QStringLiteral("menu bar"));
    // Both letters are Cyrillic; the Latin "c" looks the same but would not match.
    QCOMPARE(mnemonic(s.window->menuBar()->actions().at(2)->text()),
             QStringLiteral("с")); // Alt+С: Справочники
    for (QAction* bar : s.window->menuBar()->actions()) {
        if (QMenu* menu = bar->menu()) {
            // Lets a menu fill in what it adds only when shown, so the entries of the window list
            // are checked too.
            Q_EMIT menu->aboutToShow();
            checkMnemonics(menu->actions(), bar->text());
        }
    }
}

// With ten windows open, nine are listed with a digit and the last entry opens a dialog that lists
// all ten.
void TestMainWindow::windowMenuNumbersNineAndListsTheRest() {
    Shell s;
    QVERIFY(s.start());
    for (const QString& token : kAllBooks)
        QVERIFY(s.open(token));
    QMenu* menu = s.window->menuBar()->actions().at(4)->menu();
    Q_EMIT menu->aboutToShow();
    QStringList listed;
    for (QAction* a : menu->actions().mid(6))
        listed.append(a->text());
    QCOMPARE(listed.size(), 10);
    for (int i = 0; i < 9; ++i)
        QVERIFY2(listed.at(i).startsWith(QStringLiteral("&%1 ").arg(i + 1)), qPrintable(listed.at(i)));
    QCOMPARE(listed.at(9), QStringLiteral("&Другие окна…"));

    // The list names every window; the one chosen becomes active, a minimised one shown again.
    s.child(QStringLiteral("VIDPLAT"))->subWindow()->showMinimized();
    // The item of the journal is off while its window is open, so this changes nothing; the next
    // line is what makes the journal active.
    s.open(QStringLiteral("JOURNAL"));
    s.window->MdiArea->setActiveSubWindow(s.child(QStringLiteral("JOURNAL"))->subWindow());
    QStringList captions;
    s.port.onDialog([&](QDialog& d) {
        auto* list = d.findChild<QListWidget*>(QStringLiteral("lstWindows"));
        QVERIFY(list);
        for (int i = 0; i < list->count(); ++i)
            captions.append(list->item(i)->text());
        QCOMPARE(list->currentRow(), 0); // the active window
        // Row 9 is the tenth window, the kinds of payment, which has no entry of its own in the
        // menu and was minimised above.
        list->setCurrentRow(9);
        d.findChild<QPushButton*>(QStringLiteral("btnGo"))->click();
    });
    menu->actions().last()->trigger();
    QCOMPARE(s.port.dialogs, QStringList{QStringLiteral("TfrmWindowList")});
    QCOMPARE(captions.size(), 10);
    QCOMPARE(captions.last(), QStringLiteral("ВИДЫ ПЛАТЕЖЕЙ"));
    QCOMPARE(s.window->CurrentTableToken(), QStringLiteral("VIDPLAT"));
    // Choosing a window must also bring it back from its minimised state, not just make it active.
    QVERIFY(!s.child(QStringLiteral("VIDPLAT"))->subWindow()->isMinimized());
}

// Each row names the columns to look at, separated by spaces. The last value tells whether the
// book has a record.
void TestMainWindow::firstLookShowsValuesAndCodesWhole_data() {
    QTest::addColumn<QString>("token");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<bool>("rows");
    const auto row = [](const char* name, const char* token, const char* fields, bool rows) {
        QTest::newRow(name) << QString::fromLatin1(token)
                            << QString::fromLatin1(fields).split(QLatin1Char(' ')) << rows;
    };
    row("journal", "JOURNAL", "KBK NAZN_PLAT", true);
    row("taxes", "NALOG", "KBK NAME_NALOG NAME", true);
    // Without a record there is no value to measure, so the code column has to be wide enough from
    // the layout alone.
    row("taxes, empty", "NALOG", "KBK", false);
    row("accounts", "RASSCHET", "N_SCHET NAME", true);
    row("recipients", "POLUCH", "SCHET_POLUCH NAME_POLUCH", true);
    row("banks", "BANK", "KORSCHET NAME_BANK", true);
}

// Opens a book for the first time, with nothing remembered, and checks that long names and codes
// are readable without widening a column.
void TestMainWindow::firstLookShowsValuesAndCodesWhole() {
    QFETCH(QString, token);
    QFETCH(QStringList, fields);
    QFETCH(bool, rows);
    Shell s;
    if (rows) {
        // Names as long as their columns hold (50 characters).
        const QString longName = QStringLiteral("Общество с ограниченной ответственностью «Северо-Западная "
                                                "торговая компания»")
                                     .left(50);
        const int payer = s.db.addTaxpayer(longName);
        const int bank = s.db.addBank(longName);
        const int bankP = s.db.addBankPoluch(QStringLiteral("Банк получателя"));
        s.db.addNalog(payer, QStringLiteral("18210102010011000110"),
                      QStringLiteral("Налог на доходы физических лиц с доходов, источником которых является "
                                     "налоговый агент")
                          .left(50));
        s.db.addPoluch(QStringLiteral("УФК по г. Москве (ИФНС России № 1 по г. Москве)"), bankP);
        s.db.addRasschet(payer, bank);
        test::JournalRow order;
        // A full code of 20 digits, the same as in the tax row, so the journal has a real value to
        // measure.
        order.kbk = QStringLiteral("18210102010011000110");
        order.naznPlat = QStringLiteral("НДФЛ за январь 2026 г.");
        s.db.addJournal(order);
    }
    QVERIFY(s.start());
    TfrmChild* child = s.open(token);
    QVERIFY(child);
    QTableView* grid = child->DBGrid1;
    // Twenty digits of the same kind serve as a measure for codes and accounts, whatever the rows
    // contain.
    const QString digits(20, QLatin1Char('8'));
    for (const QString& field : fields) {
        const int column = columnOf(child, field);
        QVERIFY2(column >= 0, qPrintable(field));
        const int width = grid->columnWidth(column);
        // Every value of the first screen whole: as wide as the grid's own measure of it.
        for (int row = 0; row < child->cursor().rowCount(); ++row)
            QVERIFY2(width >= grid->sizeHintForIndex(child->cursor().index(row, column)).width(),
                     qPrintable(QStringLiteral("%1: %2").arg(field).arg(width)));
        // Applies to KBK and to each field with SCHET in its name, such as N_SCHET, SCHET_POLUCH
        // and KORSCHET.
        if (field == QLatin1String("KBK") || field.contains(QLatin1String("SCHET")))
            QVERIFY2(width > grid->fontMetrics().horizontalAdvance(digits),
                     qPrintable(QStringLiteral("%1: %2").arg(field).arg(width)));
    }
    // The window shows every column, or takes all the frame's width it can.
    const QMdiSubWindow* window = child->subWindow();
    const int area = s.window->MdiArea->viewport()->width();
    // right() is the last pixel inside the window, so one is added: a window at 0 that is 1000
    // wide has right() 999 and ends at 1000.
    QVERIFY2(window->width() >= child->widthForAllColumns() || window->geometry().right() + 1 == area,
             qPrintable(QStringLiteral("%1 at %2 of %3").arg(window->width()).arg(window->x()).arg(area)));
}

// Two Shells stand for two runs of the program and share just the file with the window places. The
// first arranges its windows and exits, and the second must show them as they were left.
void TestMainWindow::windowsComeBackAfterARestart() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("windows.ini"));
    const QString journal = QStringLiteral("JOURNAL");
    const QString bank = QStringLiteral("BANK");
    QList<WindowMemory::Column> columns;
    QRect bankPlace;
    {
        Shell s;
        QVERIFY(s.start());
        // From here on the window places are kept in this file. The call comes before any book is
        // opened.
        s.window->rememberWindowsIn(file);
        s.window->setGeometry(20, 30, 700, 500);
        TfrmChild* c = s.open(journal);
        c->subWindow()->setGeometry(30, 40, 600, 250);
        QHeaderView* header = c->DBGrid1->horizontalHeader();
        header->resizeSection(1, 222);
        header->moveSection(0, 3); // "N П/П" after "КБК"
        columns = c->columnState();
        // The state lists the columns as they stand on the screen. After the move, the first three
        // are DATA_PLAT, SUMMA_PLAT and KBK, and ID_JOURNAL is fourth, at index 3.
        QCOMPARE(columns.at(3).field, QStringLiteral("ID_JOURNAL"));
        TfrmChild* b = s.open(bank);
        b->subWindow()->setGeometry(50, 20, 580, 260);
        // Noted before the window is maximised. This size must be kept beside the maximised state,
        // since the second run goes back to it.
        bankPlace = b->subWindow()->geometry();
        b->subWindow()->showMaximized();
        s.port.answer(MsgButton::Yes);
        s.window->acExit->trigger();
    }
    Shell s;
    QVERIFY(s.start());
    // start() has already shown the window in its usual place. It is hidden so that showRemembered
    // can show it in the kept one.
    s.window->hide();
    s.window->rememberWindowsIn(file);
    QVERIFY(s.window->showRemembered());
    QCOMPARE(s.window->geometry(), QRect(20, 30, 700, 500));
    TfrmChild* c = s.open(journal);
    QCOMPARE(c->subWindow()->geometry(), QRect(30, 40, 600, 250));
    QCOMPARE(c->columnState().size(), columns.size());
    for (int i = 0; i < columns.size(); ++i) {
        QCOMPARE(c->columnState().at(i).field, columns.at(i).field);
        QCOMPARE(c->columnState().at(i).width, columns.at(i).width);
    }
    // The grid counts columns by the layout and not by the screen, so the widened column is still
    // number 1 after the move.
    QCOMPARE(c->DBGrid1->columnWidth(1), 222);
    TfrmChild* b = s.open(bank);
    QVERIFY(b->subWindow()->isMaximized());
    b->subWindow()->showNormal();
    // Leaving the maximised state must give the size from before it, not some default.
    QCOMPARE(b->subWindow()->geometry(), bankPlace);
}

// Opens a book untouched to learn its first look, then opens it again, changes it and resets it.
// The window is still open at the reset, so it has to change back at once.
void TestMainWindow::originalLookForgetsWhatWasKept() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("windows.ini"));
    Shell s;
    s.addReferenceRows();
    QVERIFY(s.start());
    s.window->rememberWindowsIn(file);
    TfrmChild* c = s.open(QStringLiteral("RASSCHET"));
    const QRect first = c->subWindow()->geometry();
    const QList<WindowMemory::Column> firstColumns = c->columnState();
    s.close(QStringLiteral("RASSCHET"));
    // Closing the window is enough to have its place kept; no exit is needed.
    QVERIFY(s.window->windowMemory()->browse(QStringLiteral("RASSCHET")));

    c = s.open(QStringLiteral("RASSCHET"));
    c->subWindow()->setGeometry(100, 90, 560, 250);
    // The place, the order and one width are all changed, so a reset that forgot one of them would
    // be noticed.
    c->DBGrid1->horizontalHeader()->moveSection(3, 1);
    c->DBGrid1->horizontalHeader()->resizeSection(2, 40);
    auto* reset = s.window->findChild<QAction*>(QStringLiteral("WindowReset"));
    QVERIFY(reset);
    reset->trigger();
    QVERIFY(!s.window->windowMemory()->browse(QStringLiteral("RASSCHET")));
    // The entry must be gone from the file too, or it would come back at the next start. A new
    // QSettings object is used to look.
    QVERIFY(!QSettings(file, QSettings::IniFormat).contains(QStringLiteral("RASSCHET/geometry")));
    QCOMPARE(c->subWindow()->geometry(), first);
    QCOMPARE(c->columnState().size(), firstColumns.size());
    for (int i = 0; i < firstColumns.size(); ++i) {
        QCOMPARE(c->columnState().at(i).field, firstColumns.at(i).field);
        QCOMPARE(c->columnState().at(i).width, firstColumns.at(i).width);
    }
}

void TestMainWindow::keptWindowsOutsideTheScreenComeBackInside() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("windows.ini"));
    {
        // Left on a larger screen, with a column that is no longer shown and one kept badly.
        QSettings kept(file, QSettings::IniFormat);
        kept.setValue(QStringLiteral("main/geometry"), QRect(9000, 9000, 700, 500));
        kept.setValue(QStringLiteral("main/maximized"), false);
        kept.setValue(QStringLiteral("JOURNAL/geometry"), QRect(3000, 2000, 4000, 3000));
        kept.setValue(
            QStringLiteral("JOURNAL/columns"),
            QStringList{QStringLiteral("GONE:80"), QStringLiteral("KBK:x"), QStringLiteral("OKATO:90")});
    }
    Shell s;
    QVERIFY(s.start());
    s.window->rememberWindowsIn(file);
    QVERIFY(!s.window->showRemembered()); // on no screen there is: shown as at a first start
    TfrmChild* c = s.open(QStringLiteral("JOURNAL"));
    const QRect area = s.window->MdiArea->viewport()->rect();
    QVERIFY2(area.contains(c->subWindow()->geometry()), qPrintable(QStringLiteral("%1 %2 %3x%4")
                                                                       .arg(c->subWindow()->x())
                                                                       .arg(c->subWindow()->y())
                                                                       .arg(c->subWindow()->width())
                                                                       .arg(c->subWindow()->height())));
    // What could be read is applied; the rest keeps its first look.
    QCOMPARE(c->columnState().first().field, QStringLiteral("OKATO"));
    QCOMPARE(c->columnState().first().width, 90);
    QCOMPARE(c->columnState().size(), 8);
}

// A message of the start shown after the window was built and before the
// session holds the start's outcome (the warning about a database that cannot
// be written): the activation after it must not end a start that succeeded.
void TestMainWindow::startMessageBeforeTheOutcomeLeavesASuccessfulStartRunning() {
    // Builds the session by hand instead of calling start(), because the message has to come
    // between the making of the window and the outcome of the start.
    Shell s;
    s.session.workingFolder = s.db.dir();
    QString error;
    s.session.adoptStore(s.db.openAgain(&error), s.clock.today());
    QVERIFY2(s.session.connected(), qPrintable(error));
    s.session.StartFailed = true; // the outcome is not in yet
    s.window = std::make_unique<TfrmMain>(s.session);
    // When a message returns, the main window acts as if it had been activated. At this moment the
    // flag still says that the start failed.
    s.port.message(QStringLiteral("В базу данных нельзя записывать."), MsgIcon::Warning, MsgButton::Ok,
                   MsgButton::Ok);
    s.session.StartFailed = false; // the start succeeded
    s.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
    // Events are handled twice, so that a closing put off by the first round would take place in
    // the second, before the check.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QVERIFY(s.window->isVisible());
    QCOMPARE(s.port.messageTexts(), QStringList{QStringLiteral("В базу данных нельзя записывать.")});

    // A start that failed still ends at its first activation, without asking.
    Shell failed;
    // The same steps, except that the flag stays set: this time the window has to close.
    failed.session.StartFailed = true;
    failed.window = std::make_unique<TfrmMain>(failed.session);
    failed.port.message(QStringLiteral("ПРОГРАММА УЖЕ РАБОТАЕТ С БАЗОЙ ДАННЫХ"), MsgIcon::Critical,
                        MsgButton::Yes, MsgButton::Yes);
    failed.window->show();
    QTRY_VERIFY(!failed.window->isVisible());
    // The one message is the one sent above, so no question about leaving the program was asked.
    QCOMPARE(failed.port.messages.size(), 1);
}

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"

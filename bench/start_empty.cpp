// The start-up limits: Qt Widgets programs timed to their first idle moment
// exactly as the program's own start is.
//
//   tarvena_bench_empty          an empty QMainWindow (loads no font at all)
//   tarvena_bench_empty menu     the same with a menu bar of one title
//   tarvena_bench_empty window   the main window's frame and nothing else: the
//                                same menu bar titles and items, the same
//                                toolbar with its actions and pictures, an MDI
//                                area and a status bar; no data, no printing

#include "app/toolbar_icons.h"
#include "bench/idle_exit.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QString>
#include <QToolBar>

namespace {

void buildFrame(QMainWindow& window) {
    window.setWindowTitle(QStringLiteral("ТАРВЕНА"));
    window.setCentralWidget(new QMdiArea(&window));
    window.statusBar();
    const auto action = [&](const QString& caption, const char* icon, const QKeySequence& key = {}) {
        auto* a = new QAction(tarvena::toolbarIcon(icon), caption, &window);
        a->setShortcut(key);
        a->setStatusTip(caption);
        return a;
    };
    QAction* add = action(QStringLiteral("Добавить запись"), "add", QKeySequence(Qt::CTRL | Qt::Key_Insert));
    QAction* edit = action(QStringLiteral("Корректировать запись"), "edit", QKeySequence(Qt::Key_F4));
    QAction* del =
        action(QStringLiteral("Удалить запись"), "delete", QKeySequence(Qt::CTRL | Qt::Key_Delete));
    QAction* filter = action(QStringLiteral("Выборка"), "selection");
    QAction* print = action(QStringLiteral("Печать"), "print", QKeySequence(Qt::CTRL | Qt::Key_P));
    QAction* mass = action(QStringLiteral("Печать массовая"), "print-all");
    QAction* preview = action(QStringLiteral("Просмотр"), "preview");
    QAction* exportBank = action(QStringLiteral("Выгрузка в банк"), "export");
    QAction* exit = action(QStringLiteral("&Выход"), "exit");

    QMenuBar* bar = window.menuBar();
    bar->addMenu(QStringLiteral("&Идентификация"))->addAction(QStringLiteral("Плательщика"));
    bar->addAction(QStringLiteral("&Журнал платежных поручений"));
    QMenu* books = bar->addMenu(QStringLiteral("Сп&равочники"));
    const char* bookNames[] = {
        "&Налоги",           "Б&анки получателя", "&Банки налогоплательщика", "&Получатели",
        "Банковские &Счета", "&Виды операций",    "&Очередность платежа",     "В&ид платежа"};
    int key = Qt::Key_F1;
    for (const char* name : bookNames)
        books->addAction(QString::fromUtf8(name))->setShortcut(QKeySequence(Qt::SHIFT | key++));
    QMenu* ops = bar->addMenu(QStringLiteral("&Операции"));
    ops->addActions({add, edit, del});
    ops->addSeparator();
    ops->addAction(filter);
    ops->addSeparator();
    ops->addActions({print, mass});
    ops->addSeparator();
    ops->addAction(preview);
    ops->addSeparator();
    ops->addAction(exportBank);
    QMenu* windows = bar->addMenu(QStringLiteral("&Окно"));
    for (const char* name :
         {"Выстроить &Каскадно", "Выстроить &Горизонтально", "Выстроить &Вертикально", "&Минимизировать Все"})
        windows->addAction(QString::fromUtf8(name));
    windows->addSeparator();
    QMenu* settings = bar->addMenu(QStringLiteral("&Установки"));
    settings->addAction(QStringLiteral("Системная дата"));
    settings->addAction(QStringLiteral("Начальный номер пл. поручения"));
    bar->addAction(QStringLiteral("&Помощь"));
    bar->addAction(QStringLiteral("О п&рограмме"));
    bar->addAction(exit->text());

    QToolBar* tools = window.addToolBar(QStringLiteral("ToolBar1"));
    tools->setMovable(false);
    tools->setFloatable(false);
    tools->setToolButtonStyle(Qt::ToolButtonIconOnly);
    tools->addActions({add, edit, del});
    tools->addSeparator();
    tools->addAction(filter);
    tools->addSeparator();
    tools->addActions({print, mass});
    tools->addSeparator();
    tools->addAction(preview);
    tools->addSeparator();
    tools->addAction(exportBank);
    tools->addSeparator();
    tools->addAction(exit);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    const QString kind = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (kind == QLatin1String("menu"))
        window.menuBar()->addMenu(QStringLiteral("Справочники"));
    else if (kind == QLatin1String("window"))
        buildFrame(window);
    // As the program shows its main window: without a window manager it takes the screen itself.
    if (kind == QLatin1String("window"))
        if (QScreen* screen = QGuiApplication::primaryScreen())
            window.setGeometry(screen->availableGeometry());
    tarvena::bench::IdleExit idle(&window);
    window.showMaximized();
    return app.exec();
}

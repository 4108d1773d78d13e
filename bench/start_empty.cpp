// The start-up limit: a Qt Widgets program showing an empty QMainWindow,
// timed to its first idle moment exactly as the program's own start is.
// With the argument "menu" the window has a menu bar with one title: the
// least text a main window shows, measured for information (the empty
// window loads no font at all).

#include "bench/idle_exit.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QString>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    if (argc > 1 && QString::fromLocal8Bit(argv[1]) == QLatin1String("menu"))
        window.menuBar()->addMenu(QStringLiteral("Справочники"));
    tarvena::bench::IdleExit idle(&window);
    window.showMaximized();
    return app.exec();
}

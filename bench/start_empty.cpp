// The start-up limit: a Qt Widgets program showing an empty QMainWindow,
// timed to its first idle moment exactly as the program's own start is.

#include "bench/idle_exit.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    tarvena::bench::IdleExit idle(&window);
    window.showMaximized();
    return app.exec();
}

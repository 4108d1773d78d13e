#include "app/main_window.h"
#include "app/session.h"
#include "app/startup.h"
#include "platform/data_source_registry.h"
#include "platform/system.h"
#include "ui/qt_printers.h"
#include "ui/user_port.h"

#include <QApplication>
#include <QDir>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tarvena"));

    tarvena::IniDataSourceRegistry registry(tarvena::IniDataSourceRegistry::defaultPath());
    tarvena::QtSqliteDriverCheck driver;
    tarvena::QtPrinters printers;
    tarvena::SystemClock clock;
    tarvena::WidgetUserPort port;

    const QString folder = QDir::currentPath();
    tarvena::StartupEnvironment env{printers, driver, registry, port, clock, folder};
    tarvena::Session session(port, clock);
    session.adopt(tarvena::runStartup(env), folder);

    tarvena::TfrmMain mainWindow(session);
    port.setParent(&mainWindow);
    mainWindow.showMaximized();
    const int code = app.exec();
    port.setParent(nullptr);
    return code;
}

#include "app/dialog_help_key.h"
#include "app/main_window.h"
#include "app/program_start.h"
#include "app/session.h"
#include "app/startup.h"
#include "app/window_memory.h"
#include "app/working_folder.h"
#include "platform/data_source_registry.h"
#include "platform/system.h"
#include "ui/user_port.h"

#include <QApplication>
#include <QDir>

#include <memory>

int main(int argc, char** argv) {
    tarvena::ProgramStart start; // its workers go on while the application is made
    QApplication app(argc, argv);
    start.applicationMade();

    tarvena::IniDataSourceRegistry registry(tarvena::IniDataSourceRegistry::defaultPath());
    tarvena::QtSqliteDriverCheck driver;
    tarvena::SystemClock clock;
    tarvena::WidgetUserPort port;

    // Installed from the package: the user's own working folder, made ready.
    const QString folder = tarvena::enterWorkingFolder(QCoreApplication::applicationDirPath(), port);
    if (folder.isEmpty())
        return 1;
    tarvena::StartupEnvironment env{start.printers(), driver, registry, port, clock, folder};
    tarvena::Session session(port, clock);
    const std::unique_ptr<tarvena::TfrmMain> mainWindow = start.startSession(env, session);

    // F1 in a dialog opens the help at the dialog's own context.
    tarvena::DialogHelpKey dialogHelp(QDir(folder).filePath(QStringLiteral("plat_doc.html")));
    app.installEventFilter(&dialogHelp);

    port.setParent(mainWindow.get());
    mainWindow->rememberWindowsIn(tarvena::WindowMemory::userFile());
    tarvena::ProgramStart::showMainWindow(*mainWindow);
    const int code = app.exec();
    port.setParent(nullptr);
    return code;
}

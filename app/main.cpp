#include "app/dialog_help_key.h"
#include "app/font_preload.h"
#include "app/main_window.h"
#include "app/session.h"
#include "app/startup.h"
#include "platform/data_source_registry.h"
#include "platform/system.h"
#include "ui/guard.h"
#include "ui/qt_printers.h"
#include "ui/user_port.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QScreen>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tarvena"));
    const tarvena::FontPreload fonts; // while the start-up goes on
    // Outside a desktop session Qt names no icon theme; use the common one
    // when it is installed, for the browse windows' icon (the toolbar has its
    // own pictures; without the theme the style's picture is shown).
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
        QIcon::setThemeName(QStringLiteral("Adwaita"));

    tarvena::IniDataSourceRegistry registry(tarvena::IniDataSourceRegistry::defaultPath());
    tarvena::QtSqliteDriverCheck driver;
    tarvena::QtPrinters printers;
    tarvena::SystemClock clock;
    tarvena::WidgetUserPort port;

    const QString folder = QDir::currentPath();
    tarvena::StartupEnvironment env{printers, driver, registry, port, clock, folder};
    tarvena::Session session(port, clock);
    tarvena::StartupResult started; // a start that throws counts as failed
    tarvena::runGuarded(port, [&] { started = tarvena::runStartup(env); });
    session.adopt(std::move(started), folder);

    // F1 in a dialog opens the help at the dialog's own context.
    tarvena::DialogHelpKey dialogHelp(QDir(folder).filePath(QStringLiteral("plat_doc.html")));
    app.installEventFilter(&dialogHelp);

    tarvena::TfrmMain mainWindow(session);
    port.setParent(&mainWindow);
    // Without a window manager "maximised" means nothing: take the screen as well.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        mainWindow.setGeometry(screen->availableGeometry());
    mainWindow.showMaximized();
    const int code = app.exec();
    port.setParent(nullptr);
    return code;
}

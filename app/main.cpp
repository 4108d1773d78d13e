#include "app/backup_command.h"
#include "app/dialog_help_key.h"
#include "app/main_window.h"
#include "app/program_start.h"
#include "app/server_commands.h"
#include "app/session.h"
#include "app/startup.h"
#include "app/window_memory.h"
#include "app/working_folder.h"
#include "data/store.h"
#include "platform/data_source_registry.h"
#include "platform/log.h"
#include "platform/system.h"
#include "platform/terminal.h"
#include "ui/user_port.h"

#include <QApplication>
#include <QDir>
#include <QTextStream>

#include <cstring>
#include <memory>

namespace {

QString logPath(const QString& folder) {
    return QDir(folder).filePath(QStringLiteral("tarvena.log"));
}

// What the commands without a window share: the application, its streams,
// the folder they work in (an installed program's own working folder, else
// the current one) and its log, when the folder is there.
struct CommandLine {
    QCoreApplication app;
    // Named before the folder is found: the user's folders follow the name.
    bool named = (QCoreApplication::setApplicationName(QStringLiteral("tarvena")), true);
    QTextStream out{stdout};
    QTextStream err{stderr};
    QString folder;
    tarvena::LogFile log;
    tarvena::IniDataSourceRegistry registry{tarvena::IniDataSourceRegistry::defaultPath()};

    CommandLine(int& argc, char** argv)
        : app(argc, argv),
          folder(tarvena::installedShareFolder(QCoreApplication::applicationDirPath()).isEmpty()
                     ? QDir::currentPath()
                     : tarvena::userWorkingFolder()),
          log(logPath(folder)) {
        if (QDir(folder).exists())
            log.install();
    }
};

// tarvena --backup FILE: no window, no display needed; nothing is made or
// changed but the copy (and the log's line). A relative FILE is taken from
// the current folder.
int backupFromCommandLine(int argc, char** argv) {
    CommandLine c(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3 || args[2].isEmpty()) {
        c.err << QStringLiteral("Использование: tarvena --backup ФАЙЛ") << Qt::endl;
        return 2;
    }
    const QString target = QDir::current().absoluteFilePath(args[2]);
    return tarvena::backupCommand(c.registry, c.folder, target, c.out, c.err);
}

// tarvena --create-database / --copy-to-server [options]: the administrator's
// commands on the server, with no window and no display. The log goes to the
// working folder as for --backup; a password asked on the terminal is held
// only while the command runs.
int serverCommandFromCommandLine(int argc, char** argv) {
    CommandLine c(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const QString command = args[1];
    const QStringList options = args.mid(2);
    tarvena::PasswordAsker ask;
    if (tarvena::inputIsTerminal())
        ask = [](const QString& prompt) { return tarvena::readHiddenLine(prompt); };
    if (command == QLatin1String("--create-database"))
        return tarvena::createDatabaseCommand(c.registry, options, ask, c.out, c.err);
    return tarvena::copyToServerCommand(c.registry, QDir::currentPath(), options, ask, c.out, c.err);
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--backup") == 0)
        return backupFromCommandLine(argc, argv);
    if (argc >= 2 &&
        (std::strcmp(argv[1], "--create-database") == 0 || std::strcmp(argv[1], "--copy-to-server") == 0))
        return serverCommandFromCommandLine(argc, argv);

    tarvena::ProgramStart start; // its workers go on while the application is made
    QApplication app(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral(TARVENA_VERSION));
    start.applicationMade();

    tarvena::IniDataSourceRegistry registry(tarvena::IniDataSourceRegistry::defaultPath());
    tarvena::QtSqliteDriverCheck driver;
    tarvena::SystemClock clock;
    tarvena::WidgetUserPort port;

    // Installed from the package: the user's own working folder, made ready.
    const QString folder = tarvena::enterWorkingFolder(QCoreApplication::applicationDirPath(), port);
    if (folder.isEmpty())
        return 1;
    // The log of the working folder; made before the session, so that it
    // outlives the connection's close.
    tarvena::LogFile log(logPath(folder));
    log.install();
    qCInfo(tarvena::lcStart).noquote()
        << "запуск ТАРВЕНА" << TARVENA_VERSION << "в папке" << QDir::toNativeSeparators(folder);
    tarvena::StartupEnvironment env{start.printers(), driver, registry, port, clock, folder};
    tarvena::Session session(port, clock);
    const std::unique_ptr<tarvena::TfrmMain> mainWindow = start.startSession(env, session);
    if (session.store)
        qCInfo(tarvena::lcStart).noquote() << "работа с базой данных"
                                           << (session.store->engine() == tarvena::Store::Engine::SQLite
                                                   ? QDir::toNativeSeparators(session.store->path())
                                                   : session.store->place())
                                           << "версии схемы" << session.store->schemaVersion();
    else
        qCInfo(tarvena::lcStart) << "запуск не удался, программа закроется";

    // F1 in a dialog opens the help at the dialog's own context.
    tarvena::DialogHelpKey dialogHelp(QDir(folder).filePath(QStringLiteral("plat_doc.html")));
    app.installEventFilter(&dialogHelp);

    port.setParent(mainWindow.get());
    mainWindow->rememberWindowsIn(tarvena::WindowMemory::userFile());
    tarvena::ProgramStart::showMainWindow(*mainWindow);
    const int code = app.exec();
    port.setParent(nullptr);
    qCInfo(tarvena::lcStart).noquote() << "выход ТАРВЕНА" << TARVENA_VERSION << "код" << code;
    return code;
}

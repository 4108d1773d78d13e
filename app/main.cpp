#include "app/backup_command.h"
#include "app/command_line.h"
#include "app/dialog_help_key.h"
#include "app/journal_output_command.h"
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
#include <QGuiApplication>
#include <QTextStream>

#include <memory>

namespace {

QString logPath(const QString& folder) {
    return QDir(folder).filePath(QStringLiteral("tarvena.log"));
}

// What the commands without a window share: the application (a GUI one
// with no display for the commands that draw pages), its streams, the folder
// they work in (an installed program's own working folder, else the current
// one) and its log, when the folder is there.
struct CommandLine {
    std::unique_ptr<QCoreApplication> app;
    // Named before the folder is found: the user's folders follow the name.
    bool named = (QCoreApplication::setApplicationName(QStringLiteral("tarvena")), true);
    QTextStream out{stdout};
    QTextStream err{stderr};
    QString folder;
    tarvena::LogFile log;
    tarvena::IniDataSourceRegistry registry{tarvena::IniDataSourceRegistry::defaultPath()};

    CommandLine(int& argc, char** argv, bool drawsPages = false)
        : app(makeApplication(argc, argv, drawsPages)),
          folder(tarvena::installedShareFolder(QCoreApplication::applicationDirPath()).isEmpty()
                     ? QDir::currentPath()
                     : tarvena::userWorkingFolder()),
          log(logPath(folder)) {
        if (QDir(folder).exists())
            log.install();
    }

    static std::unique_ptr<QCoreApplication> makeApplication(int& argc, char** argv, bool drawsPages) {
        if (!drawsPages)
            return std::make_unique<QCoreApplication>(argc, argv);
        // The document engine measures its text with the system's fonts,
        // which a GUI application gives; no display is needed nor opened.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Run from cron there is no session and so no XDG_RUNTIME_DIR, which
        // the command never uses: Qt's warning of it would only fill the
        // job's mail.
        previousHandler = qInstallMessageHandler(&dropRuntimeDirWarning);
        auto app = std::make_unique<QGuiApplication>(argc, argv);
        qInstallMessageHandler(previousHandler);
        return app;
    }

    static inline QtMessageHandler previousHandler = nullptr;
    static void dropRuntimeDirWarning(QtMsgType type, const QMessageLogContext& context,
                                      const QString& text) {
        if (!text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")) && previousHandler)
            previousHandler(type, context, text);
    }
};

// tarvena --backup FILE: no window, no display needed; nothing is made or
// changed but the copy (and the log's line). A relative FILE is taken from
// the current folder.
int backupFromCommandLine(int argc, char** argv, const tarvena::CommandLineRequest& request) {
    CommandLine c(argc, argv);
    const QString target = QDir::current().absoluteFilePath(request.operand);
    return tarvena::backupCommand(c.registry, c.folder, target, c.out, c.err);
}

tarvena::PasswordAsker terminalAsker() {
    if (!tarvena::inputIsTerminal())
        return {};
    return [](const QString& prompt) { return tarvena::readHiddenLine(prompt); };
}

// tarvena --print-pdf / --export-bank FILE [options]: the journal's orders
// written to a file, with no window and no display, in the working folder as
// --backup, also while the program runs on the database.
int journalCommandFromCommandLine(int argc, char** argv, const tarvena::CommandLineRequest& request) {
    const bool pdf = request.command == tarvena::Command::PrintPdf;
    CommandLine c(argc, argv, pdf);
    tarvena::SystemClock clock;
    tarvena::JournalCommandPlace place{
        c.registry, c.folder, QDir::currentPath(), clock, &QTime::currentTime, terminalAsker(), c.out, c.err};
    return pdf ? tarvena::printPdfCommand(place, request) : tarvena::exportBankCommand(place, request);
}

// tarvena --create-database / --copy-to-server [options]: the administrator's
// commands on the server, with no window and no display. The log goes to the
// working folder as for --backup; a password asked on the terminal is held
// only while the command runs.
int serverCommandFromCommandLine(int argc, char** argv, const tarvena::CommandLineRequest& request) {
    CommandLine c(argc, argv);
    const QStringList options = QCoreApplication::arguments().mid(2);
    const tarvena::PasswordAsker ask = terminalAsker();
    if (request.command == tarvena::Command::CreateDatabase)
        return tarvena::createDatabaseCommand(c.registry, options, ask, c.out, c.err);
    return tarvena::copyToServerCommand(c.registry, QDir::currentPath(), options, ask, c.out, c.err);
}

// A command line the program does not take: what is wrong, then the help;
// exit code 2.
int refuse(const QString& error) {
    QTextStream err(stderr);
    err << QStringLiteral("tarvena: ") << error << Qt::endl
        << Qt::endl
        << tarvena::commandLineHelp() << Qt::endl;
    return tarvena::kCommandWrongOptions;
}

} // namespace

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const tarvena::CommandLineRequest request = tarvena::parseCommandLine(args);
    if (!request.error.isEmpty())
        return refuse(request.error);
    switch (request.command) {
    case tarvena::Command::Help:
        QTextStream(stdout) << tarvena::commandLineHelp() << Qt::endl;
        return 0;
    case tarvena::Command::Version:
        QTextStream(stdout) << tarvena::versionText() << Qt::endl;
        return 0;
    case tarvena::Command::Backup:
        return backupFromCommandLine(argc, argv, request);
    case tarvena::Command::PrintPdf:
    case tarvena::Command::ExportBank:
        return journalCommandFromCommandLine(argc, argv, request);
    case tarvena::Command::CreateDatabase:
    case tarvena::Command::CopyToServer:
        return serverCommandFromCommandLine(argc, argv, request);
    case tarvena::Command::Window:
        break;
    }

    tarvena::ProgramStart start; // its workers go on while the application is made
    QApplication app(argc, argv);
    // What is left once Qt took its own options is no option of the window's.
    if (const QStringList left = QCoreApplication::arguments().mid(1); !left.isEmpty())
        return refuse(QStringLiteral("неизвестный параметр %1").arg(left.first()));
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

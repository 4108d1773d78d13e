// The program's start, built step by step as the program entry builds it
// (start-up checks, data source entry, connection, main window), timed to its
// first idle moment. A message on the way means the start did not go as
// planned (no printer, no database): it is written to standard error and the
// program leaves, since nobody is there to answer a message box.

#include "app/dialog_help_key.h"
#include "app/main_window.h"
#include "app/program_start.h"
#include "app/session.h"
#include "app/startup.h"
#include "bench/idle_exit.h"
#include "platform/data_source_registry.h"
#include "platform/system.h"
#include "ui/user_port.h"

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

class BenchPort : public tarvena::WidgetUserPort {
public:
    tarvena::MsgButton message(const QString& text, tarvena::MsgIcon, tarvena::MsgButtons,
                               tarvena::MsgButton) override {
        std::fprintf(stderr, "tarvena_bench_start: message at start-up: %s\n", qPrintable(text));
        std::fflush(stderr);
        _exit(3);
    }
};

// With BENCH_TRACE set, the milliseconds since BENCH_T0_NS at each step go to standard error.
void trace(const char* step) {
    if (qEnvironmentVariableIsEmpty("BENCH_TRACE"))
        return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long t0 = qEnvironmentVariable("BENCH_T0_NS").toLongLong();
    const long long ns = (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
    std::fprintf(stderr, "%8.2f ms  %s\n", double(ns - t0) / 1e6, step);
}

} // namespace

int main(int argc, char** argv) {
    trace("main");
    tarvena::ProgramStart start;
    QApplication app(argc, argv);
    start.applicationMade();
    trace("QApplication");

    tarvena::IniDataSourceRegistry registry(tarvena::IniDataSourceRegistry::defaultPath());
    tarvena::QtSqliteDriverCheck driver;
    tarvena::SystemClock clock;
    BenchPort port;

    const QString folder = QDir::currentPath();
    tarvena::StartupEnvironment env{start.printers(), driver, registry, port, clock, folder};
    tarvena::Session session(port, clock);
    const std::unique_ptr<tarvena::TfrmMain> mainWindow = start.startSession(env, session);
    trace("start-up sequence and main window");
    if (session.StartFailed) {
        std::fprintf(stderr, "tarvena_bench_start: the start failed\n");
        return 3;
    }

    tarvena::DialogHelpKey dialogHelp(QDir(folder).filePath(QStringLiteral("plat_doc.html")));
    app.installEventFilter(&dialogHelp);
    port.setParent(mainWindow.get());
    // The lock file goes as at a normal exit, so the next start finds none.
    tarvena::bench::IdleExit idle(mainWindow.get(), [&] {
        if (session.lock)
            session.lock->unlock();
    });
    tarvena::ProgramStart::showMainWindow(*mainWindow);
    trace("main window shown");
    return app.exec();
}

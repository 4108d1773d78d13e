#pragma once

#include "data/server_address.h"
#include "data/store.h"
#include "platform/single_copy_lock.h"

#include <QDate>
#include <QString>

#include <functional>
#include <memory>

class QThread;

namespace tarvena {

class Store;
class UserPort;
class Printers;
class DriverCheck;
class DataSourceRegistry;
class Clock;

// What the start-up sequence reaches of the machine.
struct StartupEnvironment {
    Printers& printers;
    DriverCheck& driver;
    DataSourceRegistry& registry;
    UserPort& port;
    const Clock& clock;
    QString currentFolder; // the process's current folder
};

struct StartupResult {
    bool StartFailed = true;
    QDate WorkDate;
    // Declared in this order so that the store goes before the lock on its file.
    std::unique_ptr<SingleCopyLock> lock; // held while the program runs on the database
    std::unique_ptr<Store> store;         // the open connection, when the start succeeded
    // What the user is to be told once the start is over and its result is
    // in force (the database was upgraded); empty: nothing.
    QString notice;
};

// Shows the start's notice, if there is one (information icon, OK).
void showStartNotice(UserPort& port, const QString& notice);

// The start-up sequence: printer check, driver check, data source entry,
// connection (with the single-copy lock), working date; then its notice.
StartupResult runStartup(StartupEnvironment& env);

// The same sequence as the program runs it: the checks and the data source
// entry on this (the GUI) thread, then the connection made on a worker thread
// while `meanwhile` runs here (the program builds its main window then), then
// the end of the sequence here again. `meanwhile` runs once in any case.
// The notice is left to the caller, to show once the result is adopted: the
// main window's activation after a modal must already see the start's outcome.
StartupResult runStartupAlongside(StartupEnvironment& env, const std::function<void()>& meanwhile);

// The halves of the sequence.
struct StartupChecks {
    bool passed = false; // false: a message has been shown, the start has failed
    QDate WorkDate;
    Store::Engine engine = Store::Engine::SQLite; // the data source entry's Engine
    QString dbPath;                               // the database file the data source entry names (SQLite)
    ServerAddress server; // the server's database it names (PostgreSQL), without a password
};
// Printers, driver, data source entry: may ask the user, so the GUI thread only.
StartupChecks checkStartup(StartupEnvironment& env);

struct Connection {
    std::unique_ptr<SingleCopyLock> lock;
    std::unique_ptr<Store> store;
    bool heldElsewhere = false; // another copy of the program works on the database
    Store::OpenReport report;   // an upgrade done, or a schema the user must hear about
    QString failure;            // otherwise, why there is no store
};
// The single-copy lock and the store. Asks nobody and touches no window, so
// it may run on any thread; the store is handed to `user`, the thread that
// is to use it.
Connection openConnection(const QString& dbPath, QThread* user);

// Opens a server's database as Store::openServer does; the tests put their own in its place.
using ServerOpener = std::function<std::unique_ptr<Store>(const ServerAddress& address, QString* error,
                                                          Store::OpenReport* report)>;
// The store on the server's database: no lock (the server serves many), and
// the same hand-over to `user`. An empty opener is Store::openServer.
Connection openServerConnection(const ServerAddress& address, QThread* user, const ServerOpener& opener = {});
// The connection the checks call for: the file's or the server's.
Connection openConnection(const StartupChecks& checks, QThread* user);

// How many times the password dialog asks before the start gives up.
inline constexpr int kPasswordAttempts = 3;

// Ends the sequence on the GUI thread: the message for a second copy, for a
// schema newer than the program's or a failed upgrade, the message (and the
// operator's line) for any other failure of the connection, and the warning
// for a database that cannot be written; the notice of an upgrade done (with
// where the copy is) in the result. A server that asks for a password gets
// it from the password dialog (up to kPasswordAttempts times; Отмена ends the
// start without a message), the connection then made again here by `opener`.
StartupResult finishStartup(StartupEnvironment& env, StartupChecks checks, Connection connection,
                            const ServerOpener& opener = {});

} // namespace tarvena

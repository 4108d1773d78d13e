#pragma once

#include "platform/single_copy_lock.h"

#include <QDate>
#include <QString>

#include <memory>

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
    std::unique_ptr<Store> store;         // the open connection, when the start succeeded
    std::unique_ptr<SingleCopyLock> lock; // held while the program runs on the database
};

// The start-up sequence: printer check, driver check, data source entry,
// connection (with the single-copy lock), working date.
StartupResult runStartup(StartupEnvironment& env);

} // namespace tarvena

#pragma once

#include "core/error.h"
#include "data/server_address.h"
#include "data/store.h"

#include <QString>

namespace tarvena {

class DataSourceRegistry;

// The program's data source entry, its section in the registry.
inline constexpr const char* kDataSourceEntry = "DSNTarvena";

// A value of the data source entry that cannot be used: the text names the
// value, what it holds and the entry's file.
class EntryError : public Error {
public:
    using Error::Error;
};

// The engine the entry names in its value Engine: SQLite when the value is
// missing or empty, else "SQLite" or "PostgreSQL" (in any case). A missing
// entry is SQLite's: the program writes a new entry for its file. Throws
// EntryError for any other value, RegistryError when the entry cannot be read.
Store::Engine entryEngine(DataSourceRegistry& registry);

// The server the entry names in its values Host, Port (5432 when empty),
// Database, User and SslMode, as they stand: empty when missing, and nothing
// when there is no entry. Throws EntryError for a port that is not a number
// from 1 to 65535, RegistryError when the entry cannot be read.
ServerAddress entryServer(DataSourceRegistry& registry);

// Throws EntryError when the address lacks what a connection from the entry
// needs: the host and the database, each named by its value in the entry.
void checkEntryServer(const ServerAddress& address, const DataSourceRegistry& registry);

// A port as the entry or the command line gives it: empty is 5432. False for
// anything but a number from 1 to 65535.
bool parsePort(const QString& text, int* port);

// " (файл …)" naming the file the registry keeps its entries in, when known.
QString registryPlace(const DataSourceRegistry& registry);

} // namespace tarvena

#pragma once

#include "data/server_address.h"

#include <QStringList>

namespace tarvena {

// The group roles of a shared database: members of the first read and write
// the books and the journal, members of the second only read them.
inline constexpr const char* kBookkeeperRole = "tarvena_bookkeeper";
inline constexpr const char* kReaderRole = "tarvena_reader";

struct ServerSetupReport {
    bool databaseCreated = false; // false: an existing empty database was used
    QStringList rolesCreated;     // the group roles that did not exist before
    int version = 0;              // the schema version made
};

// Makes the program's database on the PostgreSQL server: CREATE DATABASE when
// it does not exist (an existing one must hold none of the program's tables),
// then the tables of schema version 1 from the same description as the
// embedded database, each upgrade step up to `upToVersion` (0 = the current
// version), the supplied counters and tax period codes, and the group roles
// with their rights (made when missing). address.user must be allowed to
// create databases and roles. Throws Error with a Russian text naming the
// server and the database.
ServerSetupReport createServerDatabase(const ServerAddress& address, int upToVersion = 0);

} // namespace tarvena

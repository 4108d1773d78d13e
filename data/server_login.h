#pragma once

#include "data/server_address.h"

#include <QString>

namespace tarvena {

// Whether the server lets the address's login into the address's database,
// tried before a command that works on the server, so that the command can
// ask for a password first. Uses libpq's own sources of a password
// (PGPASSWORD, PGPASSFILE, ~/.pgpass) when the address holds none.
enum class ServerLogin {
    Accepted,       // the login is let in
    PasswordNeeded, // the server asks for a password, and libpq's own sources have none
    Failed,         // anything else: *error says why (the server's words, never the password)
};
ServerLogin tryServerLogin(const ServerAddress& address, QString* error);

} // namespace tarvena

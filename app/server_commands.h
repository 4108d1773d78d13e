#pragma once

#include "data/server_address.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QTextStream;

namespace tarvena {

class DataSourceRegistry;

// The server options of the administrator's commands: --host H, --port P,
// --database D, --user U (each also as --name=value), and for the copy
// --from FILE, read as the command line's table has them (app/command_line.h). What an option leaves out
// comes from the data source entry's server values (Host, Port, Database, User, SslMode).
struct ServerCommandLine {
    ServerAddress address;
    QString from;  // --from; empty when not given
    QString error; // what is wrong with the options, for the usage message; empty when none
};
ServerCommandLine parseServerOptions(const QStringList& options, bool withFrom,
                                     const ServerAddress& defaults);

// Asks for the password with the prompt when the server wants one that
// libpq's own sources (PGPASSWORD, PGPASSFILE, ~/.pgpass) do not have;
// nullopt when no one can be asked or nothing was typed. Empty: no one to ask.
using PasswordAsker = std::function<std::optional<QString>(const QString& prompt)>;

// The password, when the server asks for one that libpq's sources lack: the
// login is tried on `database` and, when it wants one, ask is asked; the
// answer goes into address.password. False when none could be had (said on
// err).
bool obtainPassword(ServerAddress& address, const QString& database, const PasswordAsker& ask,
                    QTextStream& err);

// "tarvena --create-database [options]": the program's database on the
// server, made by createServerDatabase, then what was made and what to do
// next. Returns the exit code: 0 done, 1 failed, 2 wrong options.
int createDatabaseCommand(DataSourceRegistry& registry, const QStringList& options, const PasswordAsker& ask,
                          QTextStream& out, QTextStream& err);

// "tarvena --copy-to-server [--from FILE] [options]": the rows of the
// database file (--from, else the file the data source entry names, else
// DB/db_plat.dbc of the current folder) copied into the empty database on
// the server and compared there. Exit code as createDatabaseCommand's.
int copyToServerCommand(DataSourceRegistry& registry, const QString& currentFolder,
                        const QStringList& options, const PasswordAsker& ask, QTextStream& out,
                        QTextStream& err);

} // namespace tarvena

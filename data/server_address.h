#pragma once

#include <QString>

namespace tarvena {

// Where a shared database lives on a PostgreSQL server, as the data source
// entry names it (Host, Port, Database, User, SslMode). The password is never
// kept in the entry: libpq reads ~/.pgpass or PGPASSFILE, or the program asks
// for it at start and holds it here, in memory only.
struct ServerAddress {
    QString host; // a host name, an address, or a socket folder (starting with "/")
    int port = 5432;
    QString database;
    QString user;     // empty: libpq's default, the system login
    QString sslMode;  // libpq's sslmode (disable, prefer, require, verify-full ...); empty = libpq's default
    QString password; // in memory only; empty = libpq's own sources

    // «база данных «D» на сервере H:P», for messages; never the password.
    QString shown() const;
    // The same as the object of a verb: «базу данных «D» на сервере H:P»
    // («Не удалось открыть …»).
    QString shownAsObject() const;
};

} // namespace tarvena

#include "data/server_login.h"

#include "data/server_engine.h"

#include "data/postgres/libpq_on_demand.h"

#include <memory>

namespace tarvena {

ServerLogin tryServerLogin(const ServerAddress& address, QString* error) {
    const std::unique_ptr<PGconn, decltype(&PQfinish)> conn(pg::connectTo(address), &PQfinish);
    if (conn && PQstatus(conn.get()) == CONNECTION_OK)
        return ServerLogin::Accepted;
    // A password that was given and refused falls through to Failed with the server's words.
    if (conn && PQconnectionNeedsPassword(conn.get()) && address.password.isEmpty())
        return ServerLogin::PasswordNeeded;
    if (error)
        *error = conn ? QString::fromUtf8(PQerrorMessage(conn.get())).trimmed()
                      : QStringLiteral("нет памяти для соединения");
    return ServerLogin::Failed;
}

} // namespace tarvena

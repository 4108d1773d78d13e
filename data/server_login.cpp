#include "data/server_login.h"

#include <libpq-fe.h>

#include <QByteArray>

#include <memory>
#include <vector>

namespace tarvena {

ServerLogin tryServerLogin(const ServerAddress& address, QString* error) {
    // libpq's keywords; the values stay alive in `values` for the call.
    std::vector<QByteArray> values;
    std::vector<const char*> keys;
    const auto add = [&](const char* key, const QString& value) {
        if (value.isEmpty())
            return;
        keys.push_back(key);
        values.push_back(value.toUtf8());
    };
    add("host", address.host);
    add("port", QString::number(address.port));
    add("dbname", address.database);
    add("user", address.user);
    add("password", address.password);
    add("sslmode", address.sslMode);
    add("application_name", QStringLiteral("tarvena"));
    add("connect_timeout", QStringLiteral("10")); // a server out of reach is told, not waited for
    std::vector<const char*> vals;
    for (const QByteArray& v : values)
        vals.push_back(v.constData());
    keys.push_back(nullptr);
    vals.push_back(nullptr);
    const std::unique_ptr<PGconn, decltype(&PQfinish)> conn(PQconnectdbParams(keys.data(), vals.data(), 0),
                                                            &PQfinish);
    if (conn && PQstatus(conn.get()) == CONNECTION_OK)
        return ServerLogin::Accepted;
    if (conn && PQconnectionNeedsPassword(conn.get()) && address.password.isEmpty())
        return ServerLogin::PasswordNeeded;
    if (error)
        *error = conn ? QString::fromUtf8(PQerrorMessage(conn.get())).trimmed()
                      : QStringLiteral("нет памяти для соединения");
    return ServerLogin::Failed;
}

} // namespace tarvena

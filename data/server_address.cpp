/*
 * Builds the two Russian phrases that name a shared database in messages, differing only in
 * grammatical case; an empty host is shown as localhost.
 */
#include "data/server_address.h"

namespace tarvena {

QString ServerAddress::shown() const {
    const QString server = host.isEmpty() ? QStringLiteral("localhost") : host;
    return QStringLiteral("база данных «%1» на сервере %2:%3").arg(database, server).arg(port);
}

QString ServerAddress::shownAsObject() const {
    const QString server = host.isEmpty() ? QStringLiteral("localhost") : host;
    return QStringLiteral("базу данных «%1» на сервере %2:%3").arg(database, server).arg(port);
}

} // namespace tarvena

#include "data/server_setup.h"

#include "core/error.h"

namespace tarvena {

ServerSetupReport createServerDatabase(const ServerAddress& address, int upToVersion) {
    Q_UNUSED(upToVersion);
    throw Error(QStringLiteral("Не удалось создать %1: работа с сервером PostgreSQL ещё не поддерживается.")
                    .arg(address.shown()));
}

} // namespace tarvena

#include "data/copy_to_server.h"

#include "core/error.h"

namespace tarvena {

CopyReport copyToServer(const QString& sqlitePath, const ServerAddress& address) {
    Q_UNUSED(sqlitePath);
    throw Error(QStringLiteral("Не удалось скопировать базу данных на сервер (%1): работа с сервером "
                               "PostgreSQL ещё не поддерживается.")
                    .arg(address.shown()));
}

} // namespace tarvena

/*
 * Turns the text values of one registry section into an engine choice and a server address, and
 * answers unusable values with an EntryError that tells the user what to write instead. The engine
 * and the address are read by separate calls, each going to the registry anew, with nothing kept
 * in between. Reading an address accepts missing values; checkEntryServer is the later step that
 * insists on a host and a database.
 */
#include "app/data_source_entry.h"

#include "platform/data_source_registry.h"

#include <QDir>
#include <QStringList>

namespace tarvena {

namespace {

QString entryName() {
    return QString::fromLatin1(kDataSourceEntry);
}

QString value(DataSourceRegistry& registry, const char* name) {
    return registry.readString(entryName(), QString::fromLatin1(name)).trimmed();
}

} // namespace

QString registryPlace(const DataSourceRegistry& registry) {
    const QString place = registry.location();
    // The text brings its own leading space, so the messages put %2 straight after %1 and show no
    // gap when the place is unknown.
    return place.isEmpty() ? QString() : QStringLiteral(" (файл %1)").arg(QDir::toNativeSeparators(place));
}

// Writes *port only on success, so a refused text leaves the caller's number as it was: "" gives
// 5432, " 6000 " gives 6000, "70000" gives false.
bool parsePort(const QString& text, int* port) {
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        *port = 5432;
        return true;
    }
    bool ok = false;
    const int number = t.toInt(&ok);
    // toInt accepts a leading plus, so "+5432" needs its own test; a minus sign already fails the
    // lower bound.
    if (!ok || number < 1 || number > 65535 || t.startsWith(QLatin1Char('+')))
        return false;
    *port = number;
    return true;
}

Store::Engine entryEngine(DataSourceRegistry& registry) {
    if (!registry.keyExists(entryName()))
        return Store::Engine::SQLite;
    const QString engine = value(registry, "Engine");
    if (engine.isEmpty() || engine.compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0)
        return Store::Engine::SQLite;
    if (engine.compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) == 0)
        return Store::Engine::PostgreSQL;
    // The three texts go in through one arg call, so a "%2" inside the user's own value is not
    // taken for a placeholder.
    throw EntryError(QStringLiteral("В записи источника данных %1%2 значение Engine «%3» не известно "
                                    "программе.\n\nЧто делать: впишите в значение Engine SQLite (файл "
                                    "базы данных на этом компьютере) или PostgreSQL (общая база данных "
                                    "на сервере), или удалите его.")
                         .arg(entryName(), registryPlace(registry), engine));
}

ServerAddress entryServer(DataSourceRegistry& registry) {
    ServerAddress address;
    if (!registry.keyExists(entryName()))
        return address;
    address.host = value(registry, "Host");
    address.database = value(registry, "Database");
    address.user = value(registry, "User");
    address.sslMode = value(registry, "SslMode");
    const QString port = value(registry, "Port");
    if (!parsePort(port, &address.port))
        throw EntryError(QStringLiteral("В записи источника данных %1%2 значение Port «%3» не является "
                                        "номером порта.\n\nЧто делать: впишите в значение Port номер порта "
                                        "сервера PostgreSQL (число от 1 до 65535) или оставьте его пустым "
                                        "(тогда это 5432).")
                             .arg(entryName(), registryPlace(registry), port));
    return address;
}

void checkEntryServer(const ServerAddress& address, const DataSourceRegistry& registry) {
    // Both gaps are collected before throwing, so the user learns of them in one message: with
    // both values empty, %3 reads "Host (сервер), Database (база данных)".
    QStringList missing;
    if (address.host.isEmpty())
        missing << QStringLiteral("Host (сервер)");
    if (address.database.isEmpty())
        missing << QStringLiteral("Database (база данных)");
    if (missing.isEmpty())
        return;
    throw EntryError(QStringLiteral("Не удалось открыть общую базу данных: в записи источника данных %1%2 "
                                    "выбран сервер PostgreSQL (Engine=PostgreSQL), но не указано: %3.\n\n"
                                    "Что делать: впишите в запись источника данных значения Host (имя или "
                                    "адрес сервера) и Database (имя базы данных программы на сервере); "
                                    "их сообщит администратор сервера.")
                         .arg(entryName(), registryPlace(registry), missing.join(QStringLiteral(", "))));
}

} // namespace tarvena

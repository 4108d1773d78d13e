#include "app/startup.h"

#include "core/error.h"
#include "data/store.h"
#include "platform/data_source_registry.h"
#include "platform/system.h"
#include "ui/user_port.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <cstdio>

namespace tarvena {

namespace {

const QString kEntry = QStringLiteral("DSNTarvena");

// Why the program ends without a message: one line for whoever started it.
void tellOperator(const QString& text) {
    std::fprintf(stderr, "tarvena: %s\n", qUtf8Printable(text));
    std::fflush(stderr);
}

// Repairs the existing entry or writes a new one; returns the database path
// the entry names. Throws RegistryError.
QString registerDataSource(DataSourceRegistry& registry, const DriverCheck& driver,
                           const QString& currentFolder) {
    if (registry.keyExists(kEntry)) {
        if (registry.readString(kEntry, QStringLiteral("Deleted")).trimmed() != QLatin1String("YES"))
            registry.writeString(kEntry, QStringLiteral("Deleted"), QStringLiteral("YES"));
    } else {
        const QString sourceDb = QDir(currentFolder).filePath(QStringLiteral("DB/db_plat.dbc"));
        const QString driverPath = driver.systemFolder() + QLatin1Char('/') + driver.driverFileName();
        const std::pair<const char*, QString> values[] = {
            {"BackgroundFetch", QStringLiteral("Yes")},
            {"Collate", QStringLiteral("RUSSIAN")},
            {"Deleted", QStringLiteral("YES")},
            {"Description", QString()},
            {"Driver", driverPath},
            {"Exclusive", QStringLiteral("No")},
            {"Null", QStringLiteral("Yes")},
            {"SetNoCountOn", QStringLiteral("No")},
            {"SourceDB", sourceDb},
            {"SourceType", QStringLiteral("DBC")},
        };
        registry.createKey(kEntry);
        for (const auto& [name, value] : values)
            registry.writeString(kEntry, QString::fromLatin1(name), value);
    }
    return registry.readString(kEntry, QStringLiteral("SourceDB"));
}

// Takes the single-copy lock and opens the database. Fills result on success;
// on failure leaves StartFailed set.
void connect(StartupResult& result, UserPort& port, const QString& dbPath) {
    if (dbPath.isEmpty() || !QFileInfo(dbPath).isFile()) {
        tellOperator(QStringLiteral("база данных %1 не открыта: файла нет").arg(dbPath));
        return;
    }
    auto lock = std::make_unique<SingleCopyLock>(dbPath + QStringLiteral(".lock"));
    switch (lock->tryLock()) {
    case SingleCopyLock::Outcome::Taken:
        break;
    case SingleCopyLock::Outcome::HeldElsewhere:
        port.message(QStringLiteral("ПРОГРАММА УЖЕ РАБОТАЕТ С БАЗОЙ ДАННЫХ:\n%1\n"
                                    "ВТОРАЯ КОПИЯ ПРОГРАММЫ НЕ МОЖЕТ БЫТЬ ЗАПУЩЕНА")
                         .arg(QDir::toNativeSeparators(dbPath)),
                     MsgIcon::Critical, MsgButton::Yes, MsgButton::Yes);
        return;
    case SingleCopyLock::Outcome::Failed:
        tellOperator(QStringLiteral("база данных %1 не открыта: не удалось создать файл блокировки %2: %3")
                         .arg(dbPath, lock->fileName(), lock->errorString()));
        return;
    }
    QString error;
    std::unique_ptr<Store> store;
    try {
        store = Store::open(dbPath, &error);
    } catch (const Error& e) {
        error = e.text();
    }
    if (!store) {
        tellOperator(QStringLiteral("база данных %1 не открыта: %2").arg(dbPath, error));
        return;
    }
    result.store = std::move(store);
    result.lock = std::move(lock);
    result.StartFailed = false;
}

} // namespace

StartupResult runStartup(StartupEnvironment& env) {
    StartupResult result;
    result.StartFailed = true;

    if (env.printers.names().isEmpty()) {
        env.port.message(QStringLiteral("ВХОД В СИСТЕМУ НЕВОЗМОЖЕН ! \nНЕ УСТАНОВЛЕН ПРИНТЕР"),
                         MsgIcon::Question, MsgButton::Yes, MsgButton::Yes);
        return result;
    }

    result.WorkDate = env.clock.today();
    // Dates go through core/formats.h; numbers shown by Qt use "." before the
    // fraction whatever the user's locale.
    QLocale::setDefault(QLocale::c());

    const QString folder = env.driver.systemFolder();
    const QString file = env.driver.driverFileName();
    if (!env.driver.fileExists(folder + QLatin1Char('/') + file)) {
        env.port.message(QStringLiteral("НЕ НАЙДЕНА БИБЛИОТЕКА: %1 \nВ СИСТЕМНОМ КАТАЛОГЕ   : %2")
                             .arg(file, folder.toUpper()),
                         MsgIcon::Question, MsgButton::Yes, MsgButton::Yes);
        return result;
    }

    QString dbPath;
    try {
        dbPath = registerDataSource(env.registry, env.driver, env.currentFolder);
    } catch (const RegistryError& e) {
        tellOperator(e.text());
        env.port.message(QStringLiteral("Ошибка работы с реестром."), MsgIcon::Critical, MsgButton::Abort,
                         MsgButton::Abort);
        return result;
    }

    connect(result, env.port, dbPath);
    return result;
}

} // namespace tarvena

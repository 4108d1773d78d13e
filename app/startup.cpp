#include "app/startup.h"

#include "app/data_source_entry.h"
#include "app/password_dialog.h"
#include "core/error.h"
#include "data/server_setup.h"
#include "data/store.h"
#include "platform/data_source_registry.h"
#include "platform/log.h"
#include "platform/system.h"
#include "ui/user_port.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QThread>

#include <cstdio>
#include <functional>
#include <future>

namespace tarvena {

namespace {

const QString kEntry = QString::fromLatin1(kDataSourceEntry);

// Why the program ends without a message: one line for whoever started it.
void tellOperator(const QString& text) {
    qCWarning(lcStart).noquote() << "запуск не удался:" << text;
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

// Reads or writes the data source entry in body; a fault of the entry or of
// the registry is told, and false returned.
bool readEntry(StartupEnvironment& env, const std::function<void()>& body) {
    try {
        body();
        return true;
    } catch (const EntryError& e) {
        tellOperator(e.text());
        env.port.message(e.text(), MsgIcon::Critical, MsgButton::Ok, MsgButton::Ok);
    } catch (const RegistryError& e) {
        tellOperator(e.text());
        env.port.message(QStringLiteral("Ошибка работы с реестром."), MsgIcon::Critical, MsgButton::Abort,
                         MsgButton::Abort);
    }
    return false;
}

} // namespace

StartupChecks checkStartup(StartupEnvironment& env) {
    StartupChecks checks;

    if (env.printers.names().isEmpty()) {
        // The one step that gives a computer without a printer one: the PDF
        // printer's package, installed again when it is there without its
        // queue (its installation makes the queue only while CUPS runs).
        const QString text = QStringLiteral(
            "ВХОД В СИСТЕМУ НЕВОЗМОЖЕН ! \nНЕ УСТАНОВЛЕН ПРИНТЕР\n\n"
            "Установите принтер. Подойдет и PDF-принтер: он сохраняет напечатанные поручения файлами "
            "PDF в папку PDF вашей домашней папки. Для него выполните в терминале команду\n\n"
            "sudo apt install --reinstall printer-driver-cups-pdf\n\n"
            "(где нет sudo: su -c \"apt install --reinstall printer-driver-cups-pdf\") "
            "и запустите программу снова.");
        tellOperator(text);
        env.port.message(text, MsgIcon::Question, MsgButton::Yes, MsgButton::Yes);
        return checks;
    }

    checks.WorkDate = env.clock.today();
    // Dates go through core/formats.h; numbers shown by Qt use "." before the
    // fraction whatever the user's locale.
    QLocale::setDefault(QLocale::c());

    // The engine first, reading the entry only: the driver to look for is the engine's.
    if (!readEntry(env, [&] { checks.engine = entryEngine(env.registry); }))
        return checks;
    const bool server = checks.engine == Store::Engine::PostgreSQL;

    const QString folder = env.driver.systemFolder();
    const QString file = server ? env.driver.serverDriverFileName() : env.driver.driverFileName();
    if (!env.driver.fileExists(folder + QLatin1Char('/') + file)) {
        QString text = QStringLiteral("НЕ НАЙДЕНА БИБЛИОТЕКА: %1 \nВ СИСТЕМНОМ КАТАЛОГЕ   : %2")
                           .arg(file, folder.toUpper());
        if (server)
            text += QStringLiteral("\n\nДля работы с общей базой данных на сервере PostgreSQL нужен "
                                   "драйвер Qt для PostgreSQL: установите пакет libqt6sql6-psql "
                                   "(sudo apt-get install libqt6sql6-psql).");
        if (server)
            tellOperator(text);
        env.port.message(text, MsgIcon::Question, MsgButton::Yes, MsgButton::Yes);
        return checks;
    }

    if (!readEntry(env, [&] {
            checks.dbPath = registerDataSource(env.registry, env.driver, env.currentFolder);
            if (server) {
                checks.server = entryServer(env.registry);
                checkEntryServer(checks.server, env.registry);
            }
        }))
        return checks;
    if (!server && checks.dbPath.trimmed().isEmpty()) {
        const QString text =
            QStringLiteral("Не удалось открыть базу данных: в записи источника данных %1%2 "
                           "не указан путь к файлу базы данных (значение SourceDB пусто или его "
                           "нет).\n\nЧто делать: впишите в значение SourceDB полный путь к "
                           "файлу db_plat.dbc.")
                .arg(kEntry, registryPlace(env.registry));
        tellOperator(text);
        env.port.message(text, MsgIcon::Critical, MsgButton::Ok, MsgButton::Ok);
        return checks;
    }
    checks.passed = true;
    return checks;
}

Connection openConnection(const QString& dbPath, QThread* user) {
    Connection connection;
    // The lock is held on the database file itself, so it is taken first: a
    // file that cannot be locked cannot be opened either, and says why.
    auto lock = std::make_unique<SingleCopyLock>(dbPath);
    switch (lock->tryLock()) {
    case SingleCopyLock::Outcome::Taken:
        break;
    case SingleCopyLock::Outcome::HeldElsewhere:
        connection.heldElsewhere = true;
        return connection;
    case SingleCopyLock::Outcome::Failed:
        connection.failure = QStringLiteral("Не удалось открыть базу данных %1.\nПричина: %2.")
                                 .arg(QDir::toNativeSeparators(dbPath), lock->errorString());
        return connection;
    }
    try {
        connection.store = Store::open(dbPath, &connection.failure, &connection.report);
    } catch (const Error& e) {
        connection.failure = e.text();
    }
    if (!connection.store)
        return connection; // the lock goes with it
    connection.store->handTo(user);
    connection.lock = std::move(lock);
    connection.failure.clear();
    return connection;
}

Connection openServerConnection(const ServerAddress& address, QThread* user, const ServerOpener& opener) {
    Connection connection;
    try {
        connection.store = opener ? opener(address, &connection.failure, &connection.report)
                                  : Store::openServer(address, &connection.failure, &connection.report);
    } catch (const Error& e) {
        connection.failure = e.text();
    }
    if (!connection.store)
        return connection;
    connection.store->handTo(user);
    connection.failure.clear();
    return connection;
}

Connection openConnection(const StartupChecks& checks, QThread* user) {
    return checks.engine == Store::Engine::PostgreSQL ? openServerConnection(checks.server, user)
                                                      : openConnection(checks.dbPath, user);
}

namespace {

// The login the server is asked for: the entry's User, else libpq's default,
// the system's login name.
QString loginShown(const ServerAddress& address) {
    if (!address.user.isEmpty())
        return address.user;
    const QString system = qEnvironmentVariable("USER");
    return system.isEmpty() ? QStringLiteral("(имя входа в систему)") : system;
}

// Asks for the password while the server wants one. Returns false when the
// bookkeeper gave up (Отмена) or the attempts ran out (then said so).
bool askPassword(StartupEnvironment& env, const StartupChecks& checks, Connection& connection,
                 const ServerOpener& opener) {
    ServerAddress address = checks.server;
    for (int attempt = 1; connection.report.passwordNeeded; ++attempt) {
        if (attempt > kPasswordAttempts) {
            const QString text = QStringLiteral("Не удалось открыть общую базу данных: %1.\nСервер не принял "
                                                "пароль пользователя «%2» (%3 попытки).\n\nЧто делать: "
                                                "узнайте пароль у администратора сервера и запустите "
                                                "программу снова.")
                                     .arg(checks.server.shown(), loginShown(address))
                                     .arg(kPasswordAttempts);
            tellOperator(text);
            env.port.message(text, MsgIcon::Critical, MsgButton::Ok, MsgButton::Ok);
            return false;
        }
        TfrmPassword dialog;
        dialog.setServer(QStringLiteral("%1:%2")
                             .arg(address.host.isEmpty() ? QStringLiteral("localhost") : address.host)
                             .arg(address.port),
                         address.database, loginShown(address));
        dialog.setAttempt(attempt, kPasswordAttempts);
        if (env.port.runDialog(dialog) != QDialog::Accepted) {
            qCInfo(lcStart).noquote() << "пароль для входа на сервер не введён:" << checks.server.shown();
            return false;
        }
        address.password = dialog.password();
        connection = openServerConnection(address, QThread::currentThread(), opener);
        if (connection.report.passwordNeeded)
            qCInfo(lcStart).noquote() << "сервер не принял пароль пользователя" << loginShown(address) << "("
                                      << checks.server.shown() << "), попытка" << attempt;
    }
    return true;
}

} // namespace

StartupResult finishStartup(StartupEnvironment& env, StartupChecks checks, Connection connection,
                            const ServerOpener& opener) {
    StartupResult result;
    result.WorkDate = checks.WorkDate;
    if (!checks.passed)
        return result;
    const bool server = checks.engine == Store::Engine::PostgreSQL;
    if (server && !connection.store && connection.report.passwordNeeded &&
        !askPassword(env, checks, connection, opener))
        return result;
    if (connection.heldElsewhere) {
        qCWarning(lcStart).noquote() << "запуск не удался: с базой данных"
                                     << QDir::toNativeSeparators(checks.dbPath)
                                     << "работает другая копия программы";
        env.port.message(QStringLiteral("ПРОГРАММА УЖЕ РАБОТАЕТ С БАЗОЙ ДАННЫХ:\n%1\n"
                                        "ВТОРАЯ КОПИЯ ПРОГРАММЫ НЕ МОЖЕТ БЫТЬ ЗАПУЩЕНА")
                             .arg(QDir::toNativeSeparators(checks.dbPath)),
                         MsgIcon::Critical, MsgButton::Yes, MsgButton::Yes);
        return result;
    }
    if (!connection.store && connection.report.schemaRefused) {
        tellOperator(connection.failure);
        env.port.message(connection.failure, MsgIcon::Critical, MsgButton::Ok, MsgButton::Ok);
        return result;
    }
    if (!connection.store && server) {
        tellOperator(QStringLiteral("%1 не открыта: %2").arg(checks.server.shown(), connection.failure));
        QString text = connection.failure;
        const qsizetype detail = text.indexOf(QStringLiteral("\n\nТехнические сведения: "));
        text.insert(detail < 0 ? text.size() : detail,
                    QStringLiteral("\n\nЧто делать: проверьте, что сервер работает и доступен с этого "
                                   "компьютера, и значения Host, Port, Database и User записи источника "
                                   "данных %1%2; о сервере и имени входа спросите его администратора.")
                        .arg(kEntry, registryPlace(env.registry)));
        env.port.message(text, MsgIcon::Critical, MsgButton::Ok, MsgButton::Ok);
        return result;
    }
    if (!connection.store) {
        tellOperator(QStringLiteral("база данных %1 не открыта: %2").arg(checks.dbPath, connection.failure));
        // What to do goes before the technical detail, if there is one.
        QString text = connection.failure;
        const qsizetype detail = text.indexOf(QStringLiteral("\n\nТехнические сведения: "));
        text.insert(
            detail < 0 ? text.size() : detail,
            QStringLiteral("\n\nЧто делать: проверьте файл базы данных. Путь к нему указан в значении "
                           "SourceDB записи источника данных %1%2.")
                .arg(kEntry, registryPlace(env.registry)));
        env.port.message(text, MsgIcon::Critical, MsgButton::Ok, MsgButton::Ok);
        return result;
    }
    if (connection.store->readOnly() && server) {
        tellOperator(QStringLiteral("%1 открыта только для чтения: %2")
                         .arg(connection.store->place(), connection.store->readOnlyReason()));
        env.port.message(
            QStringLiteral("Вы работаете с общей базой данных только для чтения:\n%1\nПричина: %2.\n\n"
                           "Записи можно просматривать, но нельзя добавлять, изменять, удалять и отмечать "
                           "напечатанными. Если вам это нужно, попросите администратора сервера включить "
                           "ваше имя входа в роль %3.")
                .arg(connection.store->place(), connection.store->readOnlyReason(),
                     QString::fromLatin1(kBookkeeperRole)),
            MsgIcon::Information, MsgButton::Ok, MsgButton::Ok);
    } else if (connection.store->readOnly()) {
        tellOperator(QStringLiteral("база данных %1 открыта только для чтения: %2")
                         .arg(checks.dbPath, connection.store->readOnlyReason()));
        env.port.message(
            QStringLiteral(
                "В базу данных нельзя записывать:\n%1\nПричина: %2.\n\n"
                "Записи можно просматривать, но ничего не сохранится: ни новые и изменённые записи, "
                "ни удаление, ни отметки о печати. Чтобы работать как обычно, закройте программу, "
                "сделайте файл и его папку доступными для записи и запустите программу снова.")
                .arg(QDir::toNativeSeparators(checks.dbPath), connection.store->readOnlyReason()),
            MsgIcon::Warning, MsgButton::Ok, MsgButton::Ok);
    }
    if (const auto& upgrade = connection.report.upgraded; upgrade && upgrade->backupPath.isEmpty())
        result.notice = QStringLiteral("Общая %1 обновлена с версии %2 до версии %3.\n"
                                       "Резервные копии базы данных на сервере делает его администратор.")
                            .arg(checks.server.shown())
                            .arg(upgrade->from)
                            .arg(upgrade->to);
    else if (upgrade)
        result.notice = QStringLiteral("База данных обновлена с версии %1 до версии %2.\n"
                                       "Копия базы данных до обновления сохранена в файле:\n%3")
                            .arg(upgrade->from)
                            .arg(upgrade->to)
                            .arg(QDir::toNativeSeparators(upgrade->backupPath));
    result.lock = std::move(connection.lock);
    result.store = std::move(connection.store);
    result.StartFailed = false;
    return result;
}

void showStartNotice(UserPort& port, const QString& notice) {
    if (!notice.isEmpty())
        port.message(notice, MsgIcon::Information, MsgButton::Ok, MsgButton::Ok);
}

StartupResult runStartup(StartupEnvironment& env) {
    StartupChecks checks = checkStartup(env);
    Connection connection;
    if (checks.passed)
        connection = openConnection(checks, QThread::currentThread());
    StartupResult result = finishStartup(env, std::move(checks), std::move(connection));
    showStartNotice(env.port, result.notice);
    return result;
}

StartupResult runStartupAlongside(StartupEnvironment& env, const std::function<void()>& meanwhile) {
    StartupChecks checks = checkStartup(env);
    if (!checks.passed) {
        meanwhile();
        return finishStartup(env, std::move(checks), Connection());
    }
    // The future waits for the worker when it goes, also when meanwhile throws.
    QThread* const gui = QThread::currentThread();
    std::future<Connection> connecting =
        std::async(std::launch::async, [&checks, gui] { return openConnection(checks, gui); });
    meanwhile();
    Connection connection = connecting.get(); // the worker reads the checks until then
    return finishStartup(env, std::move(checks), std::move(connection));
}

} // namespace tarvena

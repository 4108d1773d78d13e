#include "app/server_commands.h"

#include "app/backup_command.h"
#include "app/book_screens.h"
#include "app/command_line.h"
#include "app/data_source_entry.h"
#include "core/error.h"
#include "data/copy_to_server.h"
#include "data/server_login.h"
#include "data/server_setup.h"
#include "platform/data_source_registry.h"
#include "platform/log.h"
#include "platform/single_copy_lock.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>

namespace tarvena {

namespace {

// Tells the tables that copyToServerCommand lists in the books' order from those it adds after
// them.
bool isBookTable(const QString& table) {
    return std::any_of(books().begin(), books().end(),
                       [&](const Book& b) { return b.table.view() == table; });
}

// A value as a shell takes it in a command to copy: as it is when it holds
// only plain characters, else in single quotes (a quote in it closed, escaped
// and opened again), so that a name with blanks or a semicolon stays one word.
QString shellWord(const QString& value) {
    const bool plain = !value.isEmpty() && std::all_of(value.begin(), value.end(), [](QChar c) {
        return c.isLetterOrNumber() || QStringLiteral("_-./:@+=,").contains(c);
    });
    if (plain)
        return value;
    QString quoted = value;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString usage(bool withFrom) {
    return commandUsage(withFrom ? Command::CopyToServer : Command::CreateDatabase);
}

// The defaults of the options: the entry's server values, when there is an entry.
bool serverDefaults(DataSourceRegistry& registry, ServerAddress* defaults, QTextStream& err) {
    // The entry is read before the options are looked at, so an Error here ends the command with
    // code 1 even when the options name everything.
    try {
        *defaults = entryServer(registry);
        return true;
    } catch (const Error& e) {
        err << e.text() << Qt::endl;
        return false;
    }
}

// Reads the options; false (with the usage said) when they are wrong.
bool readOptions(DataSourceRegistry& registry, const QStringList& options, bool withFrom,
                 ServerCommandLine* line, QTextStream& err, int* code) {
    ServerAddress defaults;
    if (!serverDefaults(registry, &defaults, err)) {
        *code = 1;
        return false;
    }
    *line = parseServerOptions(options, withFrom, defaults);
    // Checked here and not in the parser because the name may come from either the options or the
    // entry. An earlier parsing error is kept, so the user sees the first thing that was wrong.
    if (line->error.isEmpty() && line->address.database.isEmpty())
        line->error =
            QStringLiteral("не указана база данных на сервере: --database БАЗА или значение Database "
                           "записи источника данных %1%2")
                .arg(QString::fromLatin1(kDataSourceEntry), registryPlace(registry));
    if (line->error.isEmpty())
        return true;
    err << line->error << Qt::endl << usage(withFrom) << Qt::endl;
    *code = 2;
    return false;
}

} // namespace

// The password, when the server asks for one that libpq's sources lack; the
// login is tried on `database`. False when none could be had (said).
bool obtainPassword(ServerAddress& address, const QString& database, const PasswordAsker& ask,
                    QTextStream& err) {
    // The trial uses a copy, so the database the command will work on stays as it was in address.
    ServerAddress probe = address;
    probe.database = database;
    QString ignored; // any other failure is the command's own to tell
    // True here means only that no password has to be typed, not that the login worked;
    // address.password stays empty.
    if (tryServerLogin(probe, &ignored) != ServerLogin::PasswordNeeded)
        return true;
    // The fallback names serve the prompt and the message only; an empty user or host stays empty
    // in address.
    const QString login = address.user.isEmpty() ? qEnvironmentVariable("USER") : address.user;
    const QString server = address.host.isEmpty() ? QStringLiteral("localhost") : address.host;
    std::optional<QString> password;
    if (ask)
        password = ask(QStringLiteral("Пароль пользователя «%1» на сервере %2:%3: ")
                           .arg(login, server)
                           .arg(address.port));
    // An empty answer counts as none, the same as having no way to ask.
    if (!password || password->isEmpty()) {
        // The message ends differently when asking was possible and when it was not. Login and
        // ending are filled in by one arg call, so a percent sign in the login is not taken for
        // the place of the ending.
        err << QStringLiteral("Сервер %1:%2 просит пароль пользователя «%3», а его нет ни в переменной "
                              "PGPASSWORD, ни в файле паролей (~/.pgpass или файл из PGPASSFILE)%4.")
                   .arg(server)
                   .arg(address.port)
                   .arg(login,
                        ask ? QStringLiteral(", и он не введён")
                            : QStringLiteral(", а спросить его нельзя: команда запущена не с терминала"))
            << Qt::endl;
        return false;
    }
    // The typed password is not tried here, and there is no second prompt.
    address.password = *password;
    return true;
}

ServerCommandLine parseServerOptions(const QStringList& options, bool withFrom,
                                     const ServerAddress& defaults) {
    ServerCommandLine line;
    line.address = defaults;
    line.address.password.clear();
    const CommandLineRequest request =
        parseCommandOptions(withFrom ? Command::CopyToServer : Command::CreateDatabase, options);
    if (!request.error.isEmpty()) {
        line.error = request.error;
        return line;
    }
    const auto given = [&](const char* name, QString* value) {
        const QString key = QString::fromLatin1(name);
        if (request.values.contains(key))
            *value = request.values.value(key);
        return request.values.contains(key);
    };
    QString port;
    if (given("--port", &port) && !parsePort(port, &line.address.port)) {
        line.error = QStringLiteral("порт «%1» не является числом от 1 до 65535").arg(port);
        return line;
    }
    given("--host", &line.address.host);
    given("--database", &line.address.database);
    given("--user", &line.address.user);
    given("--from", &line.from);
    return line;
}

int createDatabaseCommand(DataSourceRegistry& registry, const QStringList& options, const PasswordAsker& ask,
                          QTextStream& out, QTextStream& err) {
    ServerCommandLine line;
    int code = 0;
    if (!readOptions(registry, options, false, &line, err, &code))
        return code;
    ServerAddress& address = line.address;
    // The database may not exist yet: the login is tried on the server's own.
    if (!obtainPassword(address, QStringLiteral("postgres"), ask, err))
        return 1;
    try {
        // The log's line of the creation is createServerDatabase's own.
        const ServerSetupReport report = createServerDatabase(address);
        out << (report.databaseCreated
                    ? QStringLiteral("Создана %1, версия схемы %2.")
                    : QStringLiteral("Таблицы программы созданы в пустой базе данных (%1), версия схемы %2."))
                   .arg(address.shown())
                   .arg(report.version)
            << Qt::endl;
        out << QStringLiteral(
                   "В ней таблицы справочников и журнала, счётчики ключей и коды налоговых периодов.")
            << Qt::endl;
        if (report.rolesCreated.isEmpty())
            out << QStringLiteral("Роли %1 и %2 уже были на сервере; права на таблицы им даны.")
                       .arg(QString::fromLatin1(kBookkeeperRole), QString::fromLatin1(kReaderRole))
                << Qt::endl;
        else
            out << QStringLiteral("Созданы роли: %1.").arg(report.rolesCreated.join(QStringLiteral(", ")))
                << Qt::endl;
        const QString host = address.host.isEmpty() ? QStringLiteral("localhost") : address.host;
        // The copy writes as the database's owner: the login that made it.
        const QString administrator = address.user.isEmpty() ? qEnvironmentVariable("USER") : address.user;
        out << Qt::endl
            << QStringLiteral("Что дальше:") << Qt::endl
            << QStringLiteral("1. Дайте каждому бухгалтеру своё имя входа на сервере, члена роли %1 "
                              "(запись и чтение) или %2 (только чтение), например в psql:")
                   .arg(QString::fromLatin1(kBookkeeperRole), QString::fromLatin1(kReaderRole))
            << Qt::endl
            << QStringLiteral("     CREATE ROLE ivanova LOGIN PASSWORD '…' IN ROLE %1;")
                   .arg(QString::fromLatin1(kBookkeeperRole))
            << Qt::endl
            << QStringLiteral("     CREATE ROLE auditor LOGIN PASSWORD '…' IN ROLE %1;")
                   .arg(QString::fromLatin1(kReaderRole))
            << Qt::endl
            << QStringLiteral(
                   "2. Если записи уже ведутся в файле db_plat.dbc, перенесите их в новую базу данных:")
            << Qt::endl
            << QStringLiteral("     tarvena --copy-to-server --from ПУТЬ/db_plat.dbc --host %1 --port %2 "
                              "--database %3 --user %4")
                   .arg(shellWord(host))
                   .arg(address.port)
                   .arg(shellWord(address.database), shellWord(administrator))
            << Qt::endl
            << QStringLiteral(
                   "3. На каждом компьютере впишите в раздел [%1] файла ~/.config/tarvena/odbc.ini:")
                   .arg(QString::fromLatin1(kDataSourceEntry))
            << Qt::endl
            << QStringLiteral("     Engine=PostgreSQL") << Qt::endl
            << QStringLiteral("     Host=%1").arg(host) << Qt::endl
            << QStringLiteral("     Port=%1").arg(address.port) << Qt::endl
            << QStringLiteral("     Database=%1").arg(address.database) << Qt::endl
            << QStringLiteral("     User=<имя входа бухгалтера>") << Qt::endl
            << QStringLiteral("   Пароль в этот файл не пишется: программа спросит его при запуске "
                              "(или возьмёт из ~/.pgpass).")
            << Qt::endl;
        return 0;
    } catch (const Error& e) {
        qCWarning(lcError).noquote() << "база данных на сервере не создана:" << e.text();
        err << e.text() << Qt::endl;
        return 1;
    }
}

// Settles the file and its lock before the password, so nobody is asked to type one for a copy
// that cannot begin.
int copyToServerCommand(DataSourceRegistry& registry, const QString& currentFolder,
                        const QStringList& options, const PasswordAsker& ask, QTextStream& out,
                        QTextStream& err) {
    ServerCommandLine line;
    int code = 0;
    if (!readOptions(registry, options, true, &line, err, &code))
        return code;
    ServerAddress& address = line.address;
    QString from;
    try {
        // A relative --from is taken from currentFolder, an absolute one as it stands: with
        // /home/work as the folder, "db_plat.dbc" becomes "/home/work/db_plat.dbc".
        from = line.from.isEmpty() ? programDatabasePath(registry, currentFolder)
                                   : QFileInfo(QDir(currentFolder), line.from).absoluteFilePath();
    } catch (const Error& e) {
        err << e.text() << Qt::endl;
        return 1;
    }
    // This concerns the path from the entry: the parser has already refused a blank --from.
    if (from.trimmed().isEmpty()) {
        err << QStringLiteral("Не указан файл базы данных: --from ФАЙЛ.") << Qt::endl
            << usage(true) << Qt::endl;
        return 2;
    }
    // The file must stay as it is copied: a copy of the program working on it
    // would go on writing there what the server never receives.
    SingleCopyLock lock(from);
    // Only a lock held elsewhere stops the command; with any other outcome the copy goes ahead.
    // The lock object lives until the function returns, so it outlasts the copy.
    if (lock.tryLock() == SingleCopyLock::Outcome::HeldElsewhere) {
        err << QStringLiteral("С файлом %1 сейчас работает программа. Закройте её на всех компьютерах и "
                              "скопируйте снова: иначе то, что в ней запишут, на сервер не попадёт.")
                   .arg(QDir::toNativeSeparators(from))
            << Qt::endl;
        return 1;
    }
    // The login is tried on the target database itself, where createDatabaseCommand has to use
    // another because its target may not exist yet.
    if (!obtainPassword(address, address.database, ask, err))
        return 1;
    try {
        const CopyReport report = copyToServer(from, address);
        qint64 total = 0;
        out << QStringLiteral("Файл %1 скопирован на сервер (%2):")
                   .arg(QDir::toNativeSeparators(from), address.shown())
            << Qt::endl;
        // Each table by the name the bookkeeper knows it by: the journal and
        // the books first, in the order of their menu, then the others.
        QList<QPair<QString, qint64>> lines;
        // The outer loop over the books sets the order of the lines; a book whose table is not in
        // the report adds none.
        for (const Book& b : books())
            for (const auto& [table, rows] : report.tables)
                if (b.table.view() == table)
                    lines.append({tableShownName(table), rows});
        // The remaining tables keep the order of the report.
        for (const auto& [table, rows] : report.tables)
            if (!isBookTable(table))
                lines.append({tableShownName(table), rows});
        qsizetype width = 0;
        // Inside this loop, line is a name with its row count and hides the command line of the
        // same name.
        for (const auto& line : std::as_const(lines))
            width = std::max(width, line.first.size());
        for (const auto& [name, rows] : std::as_const(lines)) {
            // A negative field width pads on the right, and the extra one is for the colon: if the
            // longest name has 8 characters, each name with its colon fills 9, and the counts
            // start in one column.
            out << QStringLiteral("  %1 %2").arg(name + QLatin1Char(':'), -int(width) - 1).arg(rows)
                << Qt::endl;
            total += rows;
        }
        out << QStringLiteral(
                   "Всего строк: %1. Число строк каждой таблицы и значения каждой строки на сервере "
                   "сверены с файлом: совпадают.")
                   .arg(total)
            << Qt::endl;
        qCInfo(lcDatabase).noquote() << "файл" << QDir::toNativeSeparators(from) << "скопирован в"
                                     << address.shown() << "строк" << total;
        return 0;
    } catch (const Error& e) {
        qCWarning(lcError).noquote() << "копирование на сервер не сделано:" << e.text();
        err << e.text() << Qt::endl;
        return 1;
    }
}

} // namespace tarvena

/*
 * Builds a new program database on a PostgreSQL server over two connections. A libpq connection to
 * the maintenance database creates the database and the group roles; a temporary Qt connection to
 * the new database then makes version 1 of the schema in one transaction and runs the upgrade
 * steps from there. The roles have to exist before the tables, because the rights are granted
 * together with version 1. The maintenance connection stays open to the end so that a failure can
 * still drop a database this run created.
 */
#include "data/server_setup.h"

#include "core/error.h"
#include "data/schema_names.h"
#include "data/schema_sql.h"
#include "data/schema_upgrades.h"
#include "data/schema_version.h"
#include "data/server_engine.h"
#include "data/sql_support.h"
#include "platform/log.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace tarvena {

namespace {

QStringList programTableNames() {
    QStringList names;
    for (const db::Table& table : db::tables)
        names << table;
    return names;
}

// The group roles, made when missing; returns those made.
QStringList makeRoles(pg::Connection& maintenance) {
    QStringList made;
    for (const char* role : {kBookkeeperRole, kReaderRole}) {
        const QString name = QString::fromLatin1(role);
        const QString what = QStringLiteral("создание роли %1").arg(name);
        // Roles belong to the whole server, not to one database, so an earlier set-up of another
        // database may have left them; such a role is neither changed nor reported.
        if (!maintenance.exec(QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = ?"), {name}, what)
                 .isEmpty())
            continue;
        try {
            // A role name cannot be bound as a value, so it is written into the statement as a
            // quoted identifier.
            maintenance.exec(QStringLiteral("CREATE ROLE %1 NOLOGIN").arg(maintenance.identifier(name)), {},
                             what);
            made << name;
        } catch (const Error&) {
            // Another set-up made it meanwhile: it is there, as wanted.
            if (maintenance.exec(QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = ?"), {name}, what)
                    .isEmpty())
                throw;
        }
    }
    return made;
}

// Runs the program's own statement; throws Error naming the step with the server's text.
void run(QSqlDatabase& db, const QString& statement, const QString& what) {
    QSqlQuery query(db);
    sql::execDirect(query, statement, what);
}

// Version 1 in one transaction: the tables of schema.sql with their supplied
// rows, the version record and the rights of the roles.
void makeFirstVersion(QSqlDatabase& db) {
    const QString what = QStringLiteral("создание таблиц версии 1");
    // PostgreSQL rolls back table creation too, so a failure at a later step leaves none of these
    // tables behind.
    run(db, QStringLiteral("BEGIN"), what);
    try {
        for (const QString& statement : sqlStatements(QString::fromUtf8(kSchemaSql)))
            run(db, pg::serverStatement(statement), what);
        // The version record: the engine's own table, not one of the program's.
        run(db, QStringLiteral("CREATE TABLE schema_version (version INTEGER NOT NULL)"), what);
        if (const QString error = pg::writeVersion(db, kFirstSchemaVersion); !error.isEmpty())
            throw Error(QStringLiteral("Ошибка базы данных на сервере: %1").arg(what), error);
        // Comes after CREATE TABLE so that the grant reaches the tables just made.
        run(db, pg::grantStatement(), what);
        run(db, QStringLiteral("COMMIT"), what);
    } catch (...) {
        // The result is not looked at: the first error is the one rethrown.
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        throw;
    }
}

} // namespace

ServerSetupReport createServerDatabase(const ServerAddress& address, int upToVersion) {
    const auto failure = [&](const QString& cause, const QString& detail) {
        return Error(
            QStringLiteral("Не удалось создать %1.\nПричина: %2.").arg(address.shownAsObject(), cause),
            detail);
    };
    if (address.database.trimmed().isEmpty())
        throw failure(QStringLiteral("не указано имя базы данных"), {});
    // The server would cut a longer name and make a database no one asks for.
    if (address.database.toUtf8().size() > 63)
        throw failure(QStringLiteral("имя базы данных длиннее 63 байт, наибольшей длины имени на сервере"),
                      {});
    const int target = upToVersion > 0 ? upToVersion : currentSchemaVersion();
    if (target < kFirstSchemaVersion || target > currentSchemaVersion())
        throw failure(QStringLiteral("программа не знает версии схемы %1").arg(target), {});

    ServerSetupReport report;
    report.version = target;
    std::unique_ptr<pg::Connection> maintenance;
    try {
        // CREATE DATABASE needs a session in a database that already exists, and it refuses to run
        // inside a transaction, so none is begun here.
        maintenance = std::make_unique<pg::Connection>(address, QStringLiteral("postgres"));
        const QString what = QStringLiteral("создание базы данных");
        const bool exists = !maintenance
                                 ->exec(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"),
                                        {address.database}, what)
                                 .isEmpty();
        if (!exists) {
            // The name from outside goes in only as a quoted identifier.
            maintenance->exec(QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' TEMPLATE template0")
                                  .arg(maintenance->identifier(address.database)),
                              {}, what);
            // Set after the statement succeeded; this flag alone permits the drop further down.
            report.databaseCreated = true;
        }
        report.rolesCreated = makeRoles(*maintenance);
    } catch (const Error& e) {
        throw failure(e.summary(), e.detail());
    }

    // A random name keeps addDatabase from replacing a connection already registered under it.
    const QString connection =
        QStringLiteral("tarvena-setup-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString error;
    QString detail;
    {
        // This handle must go out of scope before removeDatabase, which expects no copy of the
        // connection in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
        if (!address.host.isEmpty())
            db.setHostName(address.host);
        db.setPort(address.port > 0 ? address.port : 5432);
        db.setDatabaseName(address.database);
        if (!address.user.isEmpty())
            db.setUserName(address.user);
        if (!address.password.isEmpty())
            db.setPassword(address.password);
        db.setConnectOptions(pg::driverOptions(address));
        try {
            if (!db.isValid())
                throw Error(
                    QStringLiteral("драйвер PostgreSQL для Qt не установлен (пакет libqt6sql6-psql)"));
            if (!db.open()) {
                const pg::ConnectFailure why = pg::diagnoseConnection(address, db.lastError().databaseText());
                throw Error(why.cause, why.detail);
            }
            if (hasProgramTable(db, programTableNames()))
                throw Error(QStringLiteral("в этой базе данных уже есть таблицы программы: новую базу данных "
                                           "создают под другим именем"));
            makeFirstVersion(db);
            if (target > kFirstSchemaVersion)
                upgradeSchema(db, QString(), kFirstSchemaVersion, QDateTime(), {}, target);
        } catch (const Error& e) {
            // Kept as text rather than thrown on, so that the connection is closed and removed
            // before the failure is reported.
            error = e.summary();
            detail = e.detail();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    if (!error.isEmpty()) {
        // A database made here and left half-made is of no use: it goes.
        if (report.databaseCreated) {
            try {
                // FORCE ends sessions still connected to the database, which would otherwise block
                // the drop.
                maintenance->exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)")
                                      .arg(maintenance->identifier(address.database)),
                                  {}, QStringLiteral("удаление недоделанной базы данных"));
            } catch (const Error& e) {
                qCWarning(lcDatabase).noquote() << "недоделанная база данных не удалена:" << e.text();
            }
        }
        // The message template ends with its own full stop, so one at the end of the cause is cut
        // off.
        throw failure(error.endsWith(QLatin1Char('.')) ? error.chopped(1) : error, detail);
    }
    qCInfo(lcDatabase).noquote() << "создана" << address.shown() << "версии схемы" << target;
    return report;
}

} // namespace tarvena

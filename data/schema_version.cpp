#include "data/schema_version.h"

#include "data/backup.h"
#include "data/schema_upgrades.h"
#include "data/server_engine.h"
#include "data/sql_support.h"

#include <QDir>
#include <QLoggingCategory>
#include <QSqlError>
#include <QSqlQuery>

#include "platform/log.h"

namespace tarvena {

namespace {

// Runs a statement that is the program's own text (no values); returns the
// engine's text on failure, empty on success.
QString run(QSqlDatabase& db, const QString& statement) {
    QSqlQuery query(db);
    if (query.exec(statement))
        return {};
    const QString text = query.lastError().text().trimmed();
    // An empty string means success to the callers, so a failure without any text must still
    // return some.
    return text.isEmpty() ? QStringLiteral("ошибка базы данных") : text;
}

} // namespace

int storedSchemaVersion(const QSqlDatabase& db) {
    const QString what = QStringLiteral("чтение версии схемы");
    QSqlQuery query(db);
    if (pg::isServer(db)) {
        // to_regclass yields NULL for a table that does not exist, where selecting from it would
        // raise an error; so max(version) is asked only once the table is known to be there.
        sql::execDirect(query, QStringLiteral("SELECT to_regclass('schema_version') IS NOT NULL"), what);
        const bool recorded = sql::next(query, what) && query.value(0).toBool();
        query.finish();
        if (!recorded)
            return kFirstSchemaVersion;
        sql::execDirect(query, QStringLiteral("SELECT max(version) FROM schema_version"), what);
        // max() over an empty table still returns one row, holding NULL; toInt makes it 0, which
        // is read as version 1 below.
        const int version = sql::next(query, what) ? query.value(0).toInt() : 0;
        query.finish();
        return version <= 0 ? kFirstSchemaVersion : version;
    }
    sql::execDirect(query, QStringLiteral("PRAGMA user_version"), what);
    const int version = sql::next(query, what) ? query.value(0).toInt() : 0;
    query.finish();
    return version <= 0 ? kFirstSchemaVersion : version;
}

bool hasProgramTable(const QSqlDatabase& db, const QStringList& tables) {
    const QString what = QStringLiteral("чтение описания таблиц");
    QSqlQuery query(db);
    // The names come back in lower case and contains() compares exactly, so `tables` must hold
    // lower-case names: a stored "Taxpayer" is found as "taxpayer".
    sql::execDirect(query,
                    pg::isServer(db)
                        ? QStringLiteral("SELECT lower(table_name) FROM information_schema.tables "
                                         "WHERE table_schema = current_schema()")
                        : QStringLiteral("SELECT lower(name) FROM sqlite_master WHERE type = 'table'"),
                    what);
    while (sql::next(query, what))
        if (tables.contains(query.value(0).toString()))
            return true;
    return false;
}

SchemaUpgrade upgradeSchema(QSqlDatabase& db, const QString& path, int from, const QDateTime& now,
                            const std::function<void(int)>& insideStep, int upTo) {
    return upgradeSchemaBy(schemaSteps(), db, path, from, now, insideStep, upTo);
}

SchemaUpgrade upgradeSchemaBy(const QList<SchemaStep>& steps, QSqlDatabase& db, const QString& path, int from,
                              const QDateTime& now, const std::function<void(int)>& insideStep, int upTo) {
    SchemaUpgrade upgrade;
    upgrade.from = from;
    upgrade.to = from;
    const bool server = pg::isServer(db);
    const QString shownPath = server ? QStringLiteral("на сервере") : QDir::toNativeSeparators(path);
    const int target = upTo > 0 ? upTo : (steps.isEmpty() ? from : steps.last().version);

    if (!server) {
        upgrade.backupPath = upgradeBackupPath(path, now, from);
        try {
            backupBeforeUpgrade(db, upgrade.backupPath);
        } catch (const Error& e) {
            qCWarning(lcDatabase).noquote()
                << "обновление схемы" << shownPath << "не начато: копия не сделана:" << e.text();
            throw SchemaError(
                QStringLiteral("перед обновлением базы данных с версии %1 до версии %2 не удалось "
                               "сделать её копию; файл базы данных не изменён")
                    .arg(from)
                    .arg(target),
                e.text());
        }
        qCInfo(lcDatabase).noquote() << "копия перед обновлением схемы:"
                                     << QDir::toNativeSeparators(upgrade.backupPath);
    }

    for (const SchemaStep& step : steps) {
        if (step.version <= upgrade.to || step.version > target)
            continue;
        const auto failed = [&](const QString& reason) {
            run(db, QStringLiteral("ROLLBACK"));
            qCWarning(lcDatabase).noquote()
                << QStringLiteral("шаг обновления схемы до версии %1 (%2) отменён: %3")
                       .arg(step.version)
                       .arg(step.description, reason);
            const QString kept =
                server ? QStringLiteral("резервные копии базы данных на сервере делает его администратор")
                       : QStringLiteral("её копия до обновления сохранена в файле %1")
                             .arg(QDir::toNativeSeparators(upgrade.backupPath));
            return SchemaError(
                QStringLiteral("не удалось обновить базу данных с версии %1 до версии %2 (%3); "
                               "шаг отменён, база данных осталась в версии %1, %4")
                    .arg(upgrade.to)
                    .arg(step.version)
                    .arg(step.description, kept),
                reason);
        };
        if (const QString error =
                run(db, server ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"));
            !error.isEmpty())
            throw failed(error);
        for (const QString& statement : step.statements)
            if (const QString error = run(db, server ? pg::serverStatement(statement) : statement);
                !error.isEmpty())
                throw failed(error);
        if (server) {
            if (const QString error = pg::writeVersion(db, step.version); !error.isEmpty())
                throw failed(error);
            if (const QString error = run(db, pg::grantStatement()); !error.isEmpty())
                throw failed(error);
        } else if (const QString error =
                       run(db, QStringLiteral("PRAGMA user_version = %1").arg(step.version));
                   !error.isEmpty()) {
            // The version is the program's own number, not a value from outside.
            throw failed(error);
        }
        if (insideStep) {
            try {
                insideStep(step.version);
            } catch (const Error& e) {
                throw failed(e.text());
            }
        }
        if (const QString error = run(db, QStringLiteral("COMMIT")); !error.isEmpty())
            throw failed(error);
        upgrade.to = step.version;
        qCInfo(lcDatabase).noquote() << QStringLiteral("схема %1 обновлена до версии %2 (%3)")
                                            .arg(shownPath)
                                            .arg(step.version)
                                            .arg(step.description);
    }
    return upgrade;
}

} // namespace tarvena

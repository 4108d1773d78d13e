#pragma once

#include "core/error.h"
#include "data/schema_upgrades.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <optional>

namespace tarvena {

// Why a database was not opened that the user must be told about: its schema
// is newer than the program's, or an upgrade step failed.
class SchemaError : public Error {
public:
    using Error::Error;
};

struct SchemaUpgrade {
    int from = 0;
    int to = 0;
    QString backupPath; // the copy taken before the first step
};

// The version an SQLite database records, in PRAGMA user_version (the file's
// header): written inside each step's transaction, so the version and the
// step's changes commit or roll back together; it needs no table, so every
// database made before versions existed has it already (0, read as version
// 1), and no hand edit of the tables can lose it. PostgreSQL has no such
// field: there the record is a one-row table of the engine's own
// (schema_version), written in the step's transaction the same way; the
// steps (data/schema_upgrades.h) never touch the record, so both engines run
// the same steps. Throws Error when the file is not a database.
int storedSchemaVersion(const QSqlDatabase& db);

// Whether the database holds any of the program's tables at all.
bool hasProgramTable(const QSqlDatabase& db, const QStringList& tables);

// Brings an open database from version `from` (older than the program's) to
// the current one (or to upTo, when given): first a checked copy
// (upgradeBackupPath), then each step in its own immediate transaction with
// the version written in it. On a server there is no copy (its backups are
// its administrator's; path is empty): each step's statements are mapped to
// the server's types (pg::serverStatement) and the group roles are granted
// the tables the step made. A failed
// step rolls back and throws SchemaError naming the step and the copy, with
// the engine's text as its detail; steps committed before it stay. `insideStep` is called in
// each step's transaction after its statements, before the commit (a test
// stops the process there).
SchemaUpgrade upgradeSchema(QSqlDatabase& db, const QString& path, int from, const QDateTime& now,
                            const std::function<void(int version)>& insideStep = {}, int upTo = 0);

// The same through the steps given instead of the program's (schemaSteps()),
// up to the last of them: a test plants a step that fails.
SchemaUpgrade upgradeSchemaBy(const QList<SchemaStep>& steps, QSqlDatabase& db, const QString& path, int from,
                              const QDateTime& now, const std::function<void(int version)>& insideStep = {},
                              int upTo = 0);

} // namespace tarvena

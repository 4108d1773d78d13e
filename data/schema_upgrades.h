#pragma once

// The schema's versions and the steps between them, as plain data: one
// description that every database engine shares. A step is portable SQL
// (CREATE TABLE with INTEGER and CHAR(n) columns, INSERT, UPDATE); how an
// engine records its version and runs a step in one transaction is the
// engine's own business (data/schema_version.h for SQLite). QtCore only, so
// the build-time tool that makes the supplied database uses it too.

#include <QList>
#include <QString>
#include <QStringList>

namespace tarvena {

// schema.sql, as first supplied, is version 1.
inline constexpr int kFirstSchemaVersion = 1;

struct SchemaStep {
    int version = 0;        // the version the database has after the step
    QString description;    // what the step does, for the log and the messages
    QStringList statements; // run in order, in one transaction
};

// Every step after version 1, in ascending order of version, without gaps.
const QList<SchemaStep>& schemaSteps();

// The newest version this program knows: the last step's, else 1.
int currentSchemaVersion();

// Splits an SQL script into statements at ";" outside quotes; "--" comments
// are dropped and empty statements skipped.
QStringList sqlStatements(const QString& script);

} // namespace tarvena

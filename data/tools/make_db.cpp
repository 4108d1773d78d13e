// Builds the supplied database file from schema.sql (version 1) and the
// upgrade steps after it, so that it is of the program's current version and
// needs no upgrade:
//   tarvena_make_db [--schema-version N] <schema.sql> <output file>
// --schema-version stops at version N (the tests make older databases so).
// The file is written under a temporary name and moved into place only when
// every statement succeeded, so a failed build never leaves a half-made file.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTextStream>

#include "data/schema_upgrades.h"

namespace {

int fail(const QString& text) {
    QTextStream(stderr) << "tarvena_make_db: " << text << '\n';
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    int version = tarvena::currentSchemaVersion();
    if (args.size() == 5 && args[1] == QLatin1String("--schema-version")) {
        bool number = false;
        version = args[2].toInt(&number);
        if (!number || version < tarvena::kFirstSchemaVersion || version > tarvena::currentSchemaVersion())
            return fail(QStringLiteral("no schema version %1").arg(args[2]));
        args.remove(1, 2);
    }
    if (args.size() != 3)
        return fail(QStringLiteral("usage: tarvena_make_db [--schema-version N] <schema.sql> <output file>"));

    QFile schema(args[1]);
    if (!schema.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1: %2").arg(args[1], schema.errorString()));
    const QString script = QString::fromUtf8(schema.readAll());

    const QString output = QFileInfo(args[2]).absoluteFilePath();
    if (!QDir().mkpath(QFileInfo(output).absolutePath()))
        return fail(QStringLiteral("cannot create the folder of %1").arg(output));
    const QString temporary = output + QStringLiteral(".part");
    QFile::remove(temporary);

    bool ok = true;
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("make_db"));
        db.setDatabaseName(temporary);
        if (!db.open()) {
            ok = false;
            error = db.lastError().text();
        }
        if (ok && !db.transaction()) {
            ok = false;
            error = db.lastError().text();
        }
        QStringList statements = tarvena::sqlStatements(script);
        for (const tarvena::SchemaStep& step : tarvena::schemaSteps())
            if (step.version <= version)
                statements << step.statements;
        if (version > tarvena::kFirstSchemaVersion)
            statements << QStringLiteral("PRAGMA user_version = %1").arg(version);
        for (const QString& statement : statements) {
            if (!ok)
                break;
            QSqlQuery query(db);
            if (!query.exec(statement)) {
                ok = false;
                error = QStringLiteral("%1\n%2").arg(query.lastError().text(), statement);
            }
        }
        if (ok && !db.commit()) {
            ok = false;
            error = db.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("make_db"));

    if (!ok) {
        QFile::remove(temporary);
        return fail(error);
    }
    QFile::remove(output);
    if (!QFile::rename(temporary, output)) {
        QFile::remove(temporary);
        return fail(QStringLiteral("cannot write %1").arg(output));
    }
    return 0;
}

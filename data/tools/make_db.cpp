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
#include <QStringList>
#include <QTextStream>

#include "core/error.h"
#include "data/schema_upgrades.h"
#include "data/sqlite/sqlite_engine.h"

#include <memory>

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

    // Through the file's own engine, in one transaction.
    bool ok = true;
    QString error;
    QString failed; // the statement that failed
    try {
        const std::unique_ptr<tarvena::sqlite::Connection> db =
            tarvena::sqlite::Connection::open(temporary, true, QStringLiteral("making the database"));
        QStringList statements = tarvena::sqlStatements(script);
        for (const tarvena::SchemaStep& step : tarvena::schemaSteps())
            if (step.version <= version)
                statements << step.statements;
        if (version > tarvena::kFirstSchemaVersion)
            statements << QStringLiteral("PRAGMA user_version = %1").arg(version);
        db->begin(QStringLiteral("begin"));
        try {
            for (const QString& statement : statements) {
                failed = statement;
                db->prepare(statement, QStringLiteral("a statement"))->step();
            }
            failed.clear();
            db->commit({}, QStringLiteral("commit"));
        } catch (...) {
            db->rollback();
            throw;
        }
    } catch (const tarvena::Error& e) {
        ok = false;
        error = QStringLiteral("%1\n%2\n%3").arg(e.summary(), e.detail(), failed);
    }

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

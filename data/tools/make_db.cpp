// Builds the supplied database file from schema.sql:
//   tarvena_make_db <schema.sql> <output file>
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

namespace {

// Splits the script into statements at ";" outside quotes; "--" comments are dropped.
QStringList statements(const QString& script) {
    QStringList result;
    QString current;
    bool quoted = false;
    for (qsizetype i = 0; i < script.size(); ++i) {
        const QChar c = script[i];
        if (!quoted && c == QLatin1Char('-') && i + 1 < script.size() && script[i + 1] == QLatin1Char('-')) {
            while (i < script.size() && script[i] != QLatin1Char('\n'))
                ++i;
            current += QLatin1Char('\n');
            continue;
        }
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && c == QLatin1Char(';')) {
            if (!current.trimmed().isEmpty())
                result << current.trimmed();
            current.clear();
            continue;
        }
        current += c;
    }
    if (!current.trimmed().isEmpty())
        result << current.trimmed();
    return result;
}

int fail(const QString& text) {
    QTextStream(stderr) << "tarvena_make_db: " << text << '\n';
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return fail(QStringLiteral("usage: tarvena_make_db <schema.sql> <output file>"));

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
        for (const QString& statement : statements(script)) {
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

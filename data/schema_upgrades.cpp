#include "data/schema_upgrades.h"

namespace tarvena {

namespace {

// The tables of the schema when the row versions came: those of the first
// version and the settings. Named here, not taken from the typed names, so
// that the step stays what it was whatever tables come later.
QStringList rowVersionColumns() {
    QStringList statements;
    for (const char* table :
         {"taxpayer", "nalog", "bank", "bank_poluch", "poluch", "rasschet", "vid_oper", "ocher_pl", "vidplat",
          "journal_platej", "nal_period", "amount", "amount_plat", "settings"})
        statements << QStringLiteral("ALTER TABLE %1 ADD COLUMN row_version INTEGER NOT NULL DEFAULT 0")
                          .arg(QLatin1String(table));
    return statements;
}

} // namespace

const QList<SchemaStep>& schemaSteps() {
    static const QList<SchemaStep> steps = {
        // The program's own settings, one row a setting, kept with the data
        // they govern (the rules the tax fields follow will be one). A
        // missing row means the setting's default, so the step adds no row
        // and nothing the bookkeeper sees changes.
        {2,
         QStringLiteral("таблица настроек базы данных settings"),
         {QStringLiteral("CREATE TABLE settings (\n"
                         "    name CHAR(40) NOT NULL PRIMARY KEY,\n"
                         "    value CHAR(200)\n"
                         ")")}},
        // Field 22 of the order, the unique accrual identifier (УИН) or "0",
        // which today's rules of the tax fields fill. Orders stored before
        // keep their values: the new column is empty in every one of them.
        {3,
         QStringLiteral("поле «Код» (УИН) журнала платежных поручений"),
         {QStringLiteral("ALTER TABLE journal_platej ADD COLUMN kod CHAR(25)")}},
        // The row version of every record: each write of a row counts it up,
        // so that a save that names the version it read is refused when
        // someone else wrote the row meanwhile. A system column, as rowid is:
        // the store reads it beside the record, never among its columns.
        // Every row stored before starts at 0. A table a later step creates
        // declares the column itself.
        {4, QStringLiteral("версии записей (row_version) во всех таблицах"), rowVersionColumns()},
    };
    return steps;
}

int currentSchemaVersion() {
    const QList<SchemaStep>& steps = schemaSteps();
    return steps.isEmpty() ? kFirstSchemaVersion : steps.last().version;
}

QStringList sqlStatements(const QString& script) {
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

} // namespace tarvena

#include "data/schema_upgrades.h"

namespace tarvena {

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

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

// A standard entry of a small book: its texts in the book's columns, and
// whether it is the book's default (mark "*").
struct StandardEntry {
    QStringList texts;
    bool isDefault = false;
};

// The program's own text as an SQL literal.
QString literal(const QString& text) {
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) +
           QLatin1Char('\'');
}

// Fills a book with its standard entries only while it has no row at all;
// a book with rows is left as it is. The entries take the keys after the
// last one the book's counter in amount issued (a row deleted earlier may
// still be named somewhere), and the counter moves on past them, both in
// the same test of an empty book, so the next key issued is the one after.
// A book without its counter row is left empty, as the program leaves it.
QStringList standardEntries(const QString& table, const QString& key, const QString& token,
                            const QStringList& columns, const QList<StandardEntry>& entries) {
    const QString empty = QStringLiteral("NOT EXISTS (SELECT 1 FROM %1)").arg(table);
    const QString counter = QStringLiteral("TABLE_NAME = %1").arg(literal(token));
    QStringList rows;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        QStringList values{QString::number(i + 1)};
        for (const QString& text : entries[i].texts)
            values << literal(text);
        values << literal(entries[i].isDefault ? QStringLiteral("*") : QString());
        if (i == 0) {
            values[0] += QStringLiteral(" AS n");
            for (qsizetype c = 0; c < columns.size(); ++c)
                values[c + 1] += QStringLiteral(" AS c%1").arg(c);
            values.last() += QStringLiteral(" AS mark");
        }
        rows << QStringLiteral("SELECT ") + values.join(QStringLiteral(", "));
    }
    QStringList picked;
    for (qsizetype c = 0; c < columns.size(); ++c)
        picked << QStringLiteral("e.c%1").arg(c);
    return {QStringLiteral("UPDATE amount SET id = COALESCE(id, 0) + %1 WHERE %2 AND %3")
                .arg(entries.size())
                .arg(counter, empty),
            QStringLiteral(
                "INSERT INTO %1 (%2, %3, mark) SELECT a.id - %4 + e.n, %5, e.mark FROM amount a, (%6) e "
                "WHERE a.%7 AND %8")
                .arg(table, key, columns.join(QStringLiteral(", ")))
                .arg(entries.size())
                .arg(picked.join(QStringLiteral(", ")), rows.join(QStringLiteral(" UNION ALL ")), counter,
                     empty)};
}

// The standard entries of the three small books a new bookkeeper would
// otherwise have to invent before the first order can be made.
QStringList standardSmallBooks() {
    // The kind of operation of a payment order (field 18) is 01.
    QStringList statements =
        standardEntries(QStringLiteral("vid_oper"), QStringLiteral("id_vid"), QStringLiteral("VID_OPER"),
                        {QStringLiteral("cod_vid_oper"), QStringLiteral("vid_oper")},
                        {{{QStringLiteral("01"), QStringLiteral("Платежное поручение")}, true}});
    // The five orders of debiting an account (field 21); a tax the payer pays
    // itself, as every current payment, is of the fifth, the usual one. The
    // lists show the first 20 characters of a name: each says its order there.
    statements << standardEntries(QStringLiteral("ocher_pl"), QStringLiteral("id_ocher"),
                                  QStringLiteral("OCHER_PL"),
                                  {QStringLiteral("cod_ocher_pl"), QStringLiteral("name_ocher")},
                                  {{{QStringLiteral("1"), QStringLiteral("Вред жизни, алименты")}},
                                   {{QStringLiteral("2"), QStringLiteral("Выходные пособия")}},
                                   {{QStringLiteral("3"), QStringLiteral("Зарплата, взыскание налогов")}},
                                   {{QStringLiteral("4"), QStringLiteral("Прочие взыскания")}},
                                   {{QStringLiteral("5"), QStringLiteral("Налоги и др. платежи")}, true}});
    // The kind of payment (field 5): an order sent through the bank's
    // client system, the usual way, or an urgent one; both are words of the
    // bank exchange file's ВидПлатежа.
    statements << standardEntries(QStringLiteral("vidplat"), QStringLiteral("id_vidplat"),
                                  QStringLiteral("VIDPLAT"), {QStringLiteral("name_vidplat")},
                                  {{{QStringLiteral("Электронно")}, true}, {{QStringLiteral("Срочно")}}});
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
        // The standard entries of the kinds of operation, the priorities and
        // the kinds of payment, in a book that has none yet: a database
        // whose book has rows keeps them as they are, and nothing else.
        {5,
         QStringLiteral("стандартные записи пустых справочников видов операций, очередности и видов платежа"),
         standardSmallBooks()},
        // The day the bank debited each order, as its statement says; set by
        // the statement's loading only. Every order stored before is not yet
        // debited: the column is empty in each of them.
        {6,
         QStringLiteral("дата списания (data_spis) журнала платежных поручений"),
         {QStringLiteral("ALTER TABLE journal_platej ADD COLUMN data_spis TEXT")}},
        // The Bank of Russia's directory of БИК, imported by the bookkeeper
        // from the published file: the bank dialogs fill a bank's name, city
        // and correspondent account from it and warn of a БИК not in force.
        // Empty until the first import: the program works as without it.
        // The dates are ISO text; the directory's own date is a setting.
        {7,
         QStringLiteral("справочник БИК Банка России bik_directory"),
         {QStringLiteral("CREATE TABLE bik_directory (\n"
                         "    bik CHAR(9) NOT NULL PRIMARY KEY,\n"
                         "    name_p CHAR(160),\n"
                         "    tnp CHAR(10),\n"
                         "    nnp CHAR(40),\n"
                         "    ind CHAR(10),\n"
                         "    adr CHAR(200),\n"
                         "    rgn CHAR(4),\n"
                         "    pt_type CHAR(4),\n"
                         "    date_in CHAR(10),\n"
                         "    date_out CHAR(10),\n"
                         "    status CHAR(4),\n"
                         "    korschet CHAR(20),\n"
                         "    row_version INTEGER NOT NULL DEFAULT 0\n"
                         ")")}},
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

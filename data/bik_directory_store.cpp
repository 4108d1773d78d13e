#include "data/bik_directory_store.h"

#include "core/error.h"
#include "data/schema_names.h"
#include "data/sql_support.h"
#include "data/store.h"

namespace tarvena {

namespace {

namespace b = db::bik_directory;

// SQLite's SQLITE_CONSTRAINT, the primary result code of a key refusing a row.
constexpr int kConstraintViolation = 19;

// The directory's date, as a setting (ISO text).
const QString kDateSetting = QStringLiteral("bik_directory_date");

QString isoText(const QDate& date) {
    return date.isValid() ? date.toString(Qt::ISODate) : QString();
}

QDate isoDate(const QString& text) {
    return QDate::fromString(text.trimmed(), Qt::ISODate);
}

void setSetting(Store& store, const QString& name, const QString& value) {
    const std::optional<Record> row = store.find(db::settings::table, db::settings::name, name);
    if (row)
        store.update(db::settings::table, row->rowid(), {{db::settings::value, value}});
    else
        store.insert(db::settings::table, {{db::settings::name, name}, {db::settings::value, value}});
}

// The columns in the order the insert binds them, with the entry's value of each.
struct Bound {
    db::Column column;
    QString (*value)(const BikEntry&);
};
const Bound kBound[] = {
    {b::bik, [](const BikEntry& e) { return e.bik; }},
    {b::name_p, [](const BikEntry& e) { return e.name; }},
    {b::tnp, [](const BikEntry& e) { return e.placeType; }},
    {b::nnp, [](const BikEntry& e) { return e.place; }},
    {b::ind, [](const BikEntry& e) { return e.postIndex; }},
    {b::adr, [](const BikEntry& e) { return e.address; }},
    {b::rgn, [](const BikEntry& e) { return e.region; }},
    {b::pt_type, [](const BikEntry& e) { return e.participantType; }},
    {b::date_in, [](const BikEntry& e) { return isoText(e.dateIn); }},
    {b::date_out, [](const BikEntry& e) { return isoText(e.dateOut); }},
    {b::status, [](const BikEntry& e) { return e.status; }},
    {b::korschet, [](const BikEntry& e) { return e.account; }},
};

} // namespace

BikDirectoryState bikDirectoryState(const Store& store) {
    BikDirectoryState state;
    state.entries = store.count(b::table);
    if (const std::optional<Record> row = store.find(db::settings::table, db::settings::name, kDateSetting))
        state.date = isoDate(row->trimmed(db::settings::value));
    return state;
}

std::optional<BikEntry> findBik(const Store& store, const QString& bik) {
    const QString key = bik.trimmed();
    if (key.isEmpty())
        return std::nullopt;
    const std::optional<Record> row = store.find(b::table, b::bik, key);
    if (!row)
        return std::nullopt;
    BikEntry e;
    e.bik = row->trimmed(b::bik);
    e.name = row->trimmed(b::name_p);
    e.placeType = row->trimmed(b::tnp);
    e.place = row->trimmed(b::nnp);
    e.postIndex = row->trimmed(b::ind);
    e.address = row->trimmed(b::adr);
    e.region = row->trimmed(b::rgn);
    e.participantType = row->trimmed(b::pt_type);
    e.dateIn = isoDate(row->trimmed(b::date_in));
    e.dateOut = isoDate(row->trimmed(b::date_out));
    e.status = row->trimmed(b::status);
    e.account = row->trimmed(b::korschet);
    return e;
}

int replaceBikDirectory(Store& store, const std::function<BikDirectoryDate(const BikSink& sink)>& read) {
    int written = 0;
    const QString what = QStringLiteral("загрузка справочника БИК");
    QList<int> widths;
    QStringList names;
    QStringList marks;
    for (const Bound& bound : kBound) {
        widths << store.width(b::table, bound.column);
        names << QString(bound.column);
        marks << QStringLiteral("?");
    }
    // Prepared before the transaction and freed after it: on a server a
    // statement is freed only outside a transaction.
    sql::Statement clear(store.database(), QStringLiteral("DELETE FROM bik_directory"), what);
    sql::Statement insert(store.database(),
                          QStringLiteral("INSERT INTO bik_directory (%1) VALUES (%2)")
                              .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                          what);
    store.transaction([&] {
        while (clear.step()) {
        }
        QVariantList values;
        values.reserve(qsizetype(std::size(kBound)));
        const BikDirectoryDate date = read([&](const BikEntry& entry) {
            values.clear();
            for (qsizetype i = 0; i < qsizetype(std::size(kBound)); ++i) {
                const QString text = kBound[i].value(entry);
                if (widths[i] > 0 && text.size() > widths[i])
                    throw Error(QStringLiteral("У БИК %1 значение %2 длиннее %3 знаков.")
                                    .arg(entry.bik, QString(kBound[i].column))
                                    .arg(widths[i]));
                values.append(text.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text));
            }
            insert.reset();
            insert.bind(values);
            try {
                while (insert.step()) {
                }
            } catch (const sql::EngineError& error) {
                // The key refused the row: the БИК came before in the file.
                if ((error.code() & 0xff) == kConstraintViolation ||
                    error.sqlState() == QLatin1String("23505"))
                    throw Error(QStringLiteral("БИК %1 встречается в файле дважды.").arg(entry.bik));
                throw;
            }
            ++written;
        });
        setSetting(store, kDateSetting, isoText(date.inForce()));
    });
    return written;
}

} // namespace tarvena

/*
 * Reads and writes the tax-field rules as one row of the settings table, found by its name, with
 * the choice kept as text.
 */
#include "data/settings.h"

#include "data/schema_names.h"
#include "data/store.h"

namespace tarvena {

namespace {
const QString kFillingRules = QStringLiteral("filling_rules");
} // namespace

FillingRules fillingRules(const Store& store) {
    const std::optional<Record> row = store.find(db::settings::table, db::settings::name, kFillingRules);
    return row ? fillingRulesFromText(row->trimmed(db::settings::value)) : FillingRules::Program;
}

void setFillingRules(Store& store, FillingRules rules) {
    // The search and the write share one transaction, so the choice between update and insert
    // rests on the row as that transaction sees it.
    store.transaction([&] {
        const std::optional<Record> row = store.find(db::settings::table, db::settings::name, kFillingRules);
        if (row)
            store.update(db::settings::table, row->rowid(), {{db::settings::value, fillingRulesText(rules)}});
        else
            store.insert(db::settings::table, {{db::settings::name, kFillingRules},
                                               {db::settings::value, fillingRulesText(rules)}});
    });
}

} // namespace tarvena

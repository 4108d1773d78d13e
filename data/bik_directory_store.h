#pragma once

// The imported directory of БИК in the database (table bik_directory), over
// the store's public API: looked up by БИК, and replaced whole by an import.

#include "core/bik_directory.h"

#include <functional>
#include <optional>

namespace tarvena {

class Store;

// What the database holds of the directory: how many entries, of which date.
struct BikDirectoryState {
    int entries = 0;
    QDate date; // the day the directory is in force (BusinessDay, else EDDate)
    bool empty() const { return entries == 0; }
};
BikDirectoryState bikDirectoryState(const Store& store);

// The entry of the БИК; nullopt when the directory has none (or is empty).
std::optional<BikEntry> findBik(const Store& store, const QString& bik);

// Replaces the directory, in one transaction: the rows there go, read gives
// each entry of the new one to the sink, and its date is kept. The inserts go
// through one statement prepared once. When read throws (a damaged file, the
// user stopping), everything is rolled back: the previous directory stays
// whole, and the error goes on to the caller. A БИК given twice, or a value
// longer than its column, is refused so too. Returns the entries written.
using BikSink = std::function<void(const BikEntry&)>;
int replaceBikDirectory(Store& store, const std::function<BikDirectoryDate(const BikSink& sink)>& read);

} // namespace tarvena

#pragma once

#include "core/filling_rules.h"

namespace tarvena {

class Store;

// The settings kept in the database's settings table, one row a setting; a
// missing row is the setting's default.

// The rules of the tax fields; Program when the row is missing.
FillingRules fillingRules(const Store& store);
// Writes the row (adds it when missing).
void setFillingRules(Store& store, FillingRules rules);

} // namespace tarvena

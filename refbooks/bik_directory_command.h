#pragma once

#include "refbooks/reference_dialogs.h"

namespace tarvena {

class Store;
class UserPort;

// «Справочник БИК…»: imports the Bank of Russia's directory of БИК from the
// file the bookkeeper chooses (the ED807 XML, or the zip archive as
// published), with progress, replacing the previous import in one
// transaction; a damaged file or a stop leaves that one whole. Then says how
// many entries of which date it holds, and which banks of the two banks'
// books differ from it (name, correspondent account, closed or absent).
void importBikDirectory(Store& store, UserPort& port);

// What the bank dialogs look a БИК up in; without entries (never imported)
// an empty lookup, with which the dialogs work as without a directory.
BikLookup bikLookup(const Store& store);

// The lines of the banks of both books that differ from the directory.
QStringList banksDifferingFromDirectory(const Store& store);

} // namespace tarvena

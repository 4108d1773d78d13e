#pragma once

#include <string>

namespace tarvena::bench {

// The limit of the export to the bank: a competent streaming writer of the
// same exchange file straight over the SQLite C API. The books read once into
// memory, the journal read in key order by one statement prepared once, each
// section formatted, encoded to Windows-1251 and written as it goes to a
// temporary file of sections; the header (the period and the accounts, known
// at the end) written first into the target's temporary file, the sections
// copied after it, and the file renamed. Returns the orders written.
long long exportLimit(const std::string& database, const std::string& target);

} // namespace tarvena::bench

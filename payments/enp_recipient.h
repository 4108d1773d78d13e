#pragma once

#include <optional>

namespace tarvena {

class Store;
class UserPort;

// The single tax payment's recipient, the Treasury, from the recipients'
// book; when it is not there, it (and its bank, when that is missing too) is
// added in one transaction, but only when the bookkeeper agrees. nullopt when
// the bookkeeper declines: nothing is written then.
std::optional<int> enpRecipient(Store& store, UserPort& port);

} // namespace tarvena

#pragma once

#include <functional>

namespace tarvena {

class UserPort;

// Runs one action or dialog handler. A tarvena::Error or any other exception
// is shown through the port (critical icon, OK) and ends only that action; no
// exception ever crosses the event loop or a nested modal loop.
void runGuarded(UserPort& port, const std::function<void()>& action);

} // namespace tarvena

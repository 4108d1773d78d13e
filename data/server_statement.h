#pragma once

// The server's side of the engine interface, on the libpq connection the Qt
// driver holds: statements prepared once per connection (again after a
// reconnection), run with their values as text; the store's transaction
// begun with its first statement and committed with its notifications, in
// one round trip each. Internal to data/.

#include "data/engine.h"

class QSqlDriver;

namespace tarvena::pg {

std::unique_ptr<engine::Connection> serverConnection(QSqlDriver* driver);

} // namespace tarvena::pg

#pragma once

// The server's engine on libpq, on the connection the Qt driver holds:
// statements prepared once per connection (again after a reconnection), run
// with their values as text; the store's transaction begun with its first
// statement and committed with its notifications, in one round trip each;
// the others' notifications heard; the server's failures told to the user.
// Sees only the engine interface (data/engine.h), core/ and platform/.

#include "data/engine.h"

class QSqlDriver;

namespace tarvena::pg {

std::unique_ptr<engine::Connection> serverConnection(QSqlDriver* driver);

// The error of a failed call, by the server's SQLSTATE: "Ошибка базы данных:
// <what>.", the cause and what the user can do; lost: the connection is gone;
// writing: inside a transaction of the store, whose writes are lost with it.
engine::EngineError serverError(const QString& what, const QString& sqlState, const QString& engineText,
                                bool lost, bool writing = false);
// The cause alone, for a message of its own.
QString serverCause(const QString& sqlState, bool lost);

} // namespace tarvena::pg

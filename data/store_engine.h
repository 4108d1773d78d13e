#pragma once

// The engine under a store, for the data layer's own readers that run
// statements of their own on the store's connection (the browse cursors'
// keys and pages): they see what the store wrote, inside its transaction
// too. Internal to data/.

#include "data/engine.h"
#include "data/store.h"

namespace tarvena {

engine::Connection& engineOf(const Store& store);

} // namespace tarvena

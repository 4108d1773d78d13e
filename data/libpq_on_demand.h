#pragma once

// The libpq forwarders live with the server's engine.
#include "data/postgres/libpq_on_demand.h"

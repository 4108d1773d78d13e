#include "data/postgres/libpq_on_demand.h"

namespace tarvena {

TARVENA_ON_DEMAND_RESOLVER(Libpq, TARVENA_LIBPQ_FUNCTIONS, "libpq.so.5")

} // namespace tarvena

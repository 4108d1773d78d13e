#include "output/libcups_on_demand.h"

namespace tarvena {

TARVENA_ON_DEMAND_RESOLVER(Libcups, TARVENA_LIBCUPS_FUNCTIONS, "libcups.so.2")

} // namespace tarvena

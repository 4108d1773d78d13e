#include "output/print_commands.h"

#include "output/output_state.h"
#include "ui/command_context.h"

namespace tarvena {

void printPaymentOrder(CommandContext&, OutputState&) {}
void printUnprintedOrders(CommandContext&, OutputState&) {}
void previewPaymentOrder(CommandContext&, OutputState&) {}

} // namespace tarvena

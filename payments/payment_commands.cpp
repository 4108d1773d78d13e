#include "payments/payment_commands.h"

#include "payments/payment_state.h"
#include "ui/command_context.h"

namespace tarvena {

void addPaymentOrder(CommandContext&, PaymentOrderState&) {}
void editPaymentOrder(CommandContext&, PaymentOrderState&) {}
void deletePaymentOrder(CommandContext&) {}

} // namespace tarvena

#pragma once

namespace tarvena {

struct CommandContext;
struct PaymentOrderState;

// Add, Edit and Delete on the journal of payment orders (token JOURNAL). Add
// is called only after the JOURNAL counter row was found; Delete only after
// the two questions were answered Yes.
void addPaymentOrder(CommandContext& ctx, PaymentOrderState& state);
void editPaymentOrder(CommandContext& ctx, PaymentOrderState& state);
void deletePaymentOrder(CommandContext& ctx);

} // namespace tarvena

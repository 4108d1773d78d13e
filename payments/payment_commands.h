#pragma once

#include <QString>

namespace tarvena {

struct CommandContext;
struct PaymentOrderState;

// Add, Edit and Delete on the journal of payment orders (token JOURNAL). Add
// is called only after the JOURNAL counter row was found; Delete only after
// the two questions were answered Yes.
void addPaymentOrder(CommandContext& ctx, PaymentOrderState& state);
void editPaymentOrder(CommandContext& ctx, PaymentOrderState& state);
void deletePaymentOrder(CommandContext& ctx);
// A copy of the journal's current order as a new one: the next number, the
// working date, a monthly, quarterly, half-yearly or yearly period one on;
// nothing is stored before the dialog is confirmed.
void copyPaymentOrder(CommandContext& ctx, PaymentOrderState& state);

// The tax period one period on: "МС.12.2025" gives "МС.01.2026", "КВ.04.2025"
// "КВ.01.2026"; any other text is returned as it is.
QString nextTaxPeriod(const QString& period);

} // namespace tarvena

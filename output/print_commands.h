#pragma once

namespace tarvena {

struct CommandContext;
struct OutputState;

// Single print, mass print and preview of the journal's payment orders; they
// act on the journal browse cursor (ctx.cursors.journal()).
void printPaymentOrder(CommandContext& ctx, OutputState& state);    // acPrintExecute
void printUnprintedOrders(CommandContext& ctx, OutputState& state); // acPrintMasExecute
void previewPaymentOrder(CommandContext& ctx, OutputState& state);  // acPreviewExecute

} // namespace tarvena

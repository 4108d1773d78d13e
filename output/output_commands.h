#pragma once

namespace tarvena {

struct CommandContext;
struct OutputState;

// The journal commands: single print, mass print, preview and the selection.
// They act on the journal browse cursor (ctx.cursors.journal()).
void printPaymentOrder(CommandContext& ctx, OutputState& state);     // acPrintExecute
void printUnprintedOrders(CommandContext& ctx, OutputState& state);  // acPrintMasExecute
void previewPaymentOrder(CommandContext& ctx, OutputState& state);   // acPreviewExecute
void selectJournalOrders(CommandContext& ctx, OutputState& state);   // AcFilterExecute

} // namespace tarvena

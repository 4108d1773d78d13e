#pragma once

#include <QtGlobal>

#include <functional>

namespace tarvena {

struct CommandContext;
struct OutputState;

// A print command, and the way a window of the print commands runs one later
// (the preview's print): the main window builds a fresh context for it and
// runs it under the error guard.
using PrintCommand = std::function<void(CommandContext&, OutputState&)>;
using PrintCommandRunner = std::function<void(const PrintCommand&)>;

// Single print, mass print and preview of the journal's payment orders; they
// act on the journal browse cursor (ctx.cursors.journal()).
void printPaymentOrder(CommandContext& ctx, OutputState& state);    // acPrintExecute
void printUnprintedOrders(CommandContext& ctx, OutputState& state); // acPrintMasExecute
// The preview's window prints its order through printJournalOrder, run by `run`.
void previewPaymentOrder(CommandContext& ctx, OutputState& state, PrintCommandRunner run); // acPreviewExecute

// Single print of the order stored under rowid: the print dialog, the job (or
// the PDF file) and, once it is accepted, the print date.
void printJournalOrder(CommandContext& ctx, OutputState& state, qint64 rowid);

} // namespace tarvena

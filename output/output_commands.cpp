#include "output/output_commands.h"

#include "output/output_state.h"
#include "ui/command_context.h"

#include <QDialog>

namespace tarvena {

// Placeholder until the selection dialog exists.
class TfrmFilter : public QDialog {};

OutputState::OutputState() = default;
OutputState::~OutputState() = default;

void printPaymentOrder(CommandContext&, OutputState&) {}
void printUnprintedOrders(CommandContext&, OutputState&) {}
void previewPaymentOrder(CommandContext&, OutputState&) {}
void selectJournalOrders(CommandContext&, OutputState&) {}

} // namespace tarvena

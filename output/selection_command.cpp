#include "output/selection_command.h"

#include "output/selection_state.h"
#include "ui/command_context.h"

#include <QDialog>

namespace tarvena {

// Placeholder until the selection dialog exists.
class TfrmFilter : public QDialog {};

SelectionState::SelectionState() = default;
SelectionState::~SelectionState() = default;

void selectJournalOrders(CommandContext&, SelectionState&) {}

} // namespace tarvena

#pragma once

namespace tarvena {

struct CommandContext;
struct SelectionState;

// The journal selection (AcFilterExecute): sets or clears the filter of the
// journal browse cursor.
void selectJournalOrders(CommandContext& ctx, SelectionState& state);

} // namespace tarvena

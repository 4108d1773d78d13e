#include "refbooks/reference_commands.h"

#include "ui/command_context.h"
#include "ui/user_port.h"

namespace tarvena {

void addReferenceRecord(CommandContext&) {}
void editReferenceRecord(CommandContext&) {}
bool confirmDeletion(UserPort&) { return false; }
void deleteReferenceRecord(CommandContext&) {}

} // namespace tarvena

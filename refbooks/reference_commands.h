#pragma once

namespace tarvena {

struct CommandContext;
class UserPort;

// Add, Edit and Delete on the nine reference books. ctx.token is the book's
// token; Add is called only after the book's counter row was found.
void addReferenceRecord(CommandContext& ctx);
void editReferenceRecord(CommandContext& ctx);
// The two questions of every Delete; false when either is answered No.
bool confirmDeletion(UserPort& port);
// The reference searches and the deletion itself (after confirmDeletion).
void deleteReferenceRecord(CommandContext& ctx);

} // namespace tarvena

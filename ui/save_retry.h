#pragma once

#include <functional>

namespace tarvena {

class UserPort;

// A dialog whose confirmed input is saved, shown until the save succeeds or
// the user cancels. runDialog shows the dialog (after a failed save: again,
// with everything typed still in it) and tells whether it was confirmed; save
// writes what it holds. When save throws tarvena::Error, its text is shown
// (critical icon, OK) with the word that nothing was saved and nothing typed
// is lost, and the dialog is shown again. Returns true once saved, false when
// the dialog was cancelled. Any other exception goes to the caller.
bool saveUntilDone(UserPort& port, const std::function<bool()>& runDialog, const std::function<void()>& save);

} // namespace tarvena

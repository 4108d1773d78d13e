#pragma once

#include <QStringList>

#include <functional>

namespace tarvena {

class Error;
class UserPort;

// A save refused because another user wrote the record the dialog edits
// since it was read. The command that knows the record tells saveUntilDone
// so (see conflictOf below).
struct SaveConflict {
    enum class Kind {
        None,    // some other failure: the usual way
        Changed, // changed meanwhile: the row as stored now is at hand
        Deleted, // deleted meanwhile: never made again
    };
    Kind kind = Kind::None;
    // Changed: the other user's values of the fields the save writes that
    // differ from those read, each "TITLE: «value»". Empty when they differ
    // in none of them: the save then takes the stored version and is made
    // again at once, nothing of theirs being overwritten.
    QStringList changes;
    // Changed: the save goes on from the row as stored now (its version, and
    // its values as those read).
    std::function<void()> takeStored;
    // Changed: the dialog shows the stored values the next time it runs.
    std::function<void()> reloadDialog;
};

// A dialog whose confirmed input is saved, shown until the save succeeds or
// the user cancels. runDialog shows the dialog (after a failed save: again,
// with everything typed still in it) and tells whether it was confirmed; save
// writes what it holds. When save throws tarvena::Error, its text is shown
// (critical icon, OK) with the word that nothing was saved and nothing typed
// is lost, and the dialog is shown again. Returns true once saved, false when
// the dialog was cancelled. Any other exception goes to the caller.
//
// conflictOf tells a save refused by another user's write from other
// failures. For a record changed meanwhile the user sees the other's values
// and is asked whether to reload: Yes shows the dialog again with the stored
// values (to retype the changes), No closes it and keeps the stored row. For
// a record deleted meanwhile the user is told so and the dialog closes.
bool saveUntilDone(UserPort& port, const std::function<bool()>& runDialog, const std::function<void()>& save,
                   const std::function<SaveConflict(const Error&)>& conflictOf = {});

} // namespace tarvena

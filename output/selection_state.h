#pragma once

#include <memory>

namespace tarvena {

class TfrmFilter;

// State of the journal selection, owned by the session.
struct SelectionState {
    SelectionState();
    ~SelectionState();
    SelectionState(const SelectionState&) = delete;
    SelectionState& operator=(const SelectionState&) = delete;

    bool SelectionActive = false;
    // The selection dialog kept while a selection is active.
    std::unique_ptr<TfrmFilter> filterDialog;
};

} // namespace tarvena

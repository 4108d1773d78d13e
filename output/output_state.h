#pragma once

#include <QString>

#include <memory>

namespace tarvena {

class TfrmFilter;

// State of the print and selection commands, owned by the session.
struct OutputState {
    OutputState();
    ~OutputState();
    OutputState(const OutputState&) = delete;
    OutputState& operator=(const OutputState&) = delete;

    bool PreviewMode = false;
    bool SelectionActive = false;
    // The selection dialog kept while a selection is active.
    std::unique_ptr<TfrmFilter> filterDialog;
    // Folder holding the templates Platej.svg and Platej1.svg (the working folder).
    QString templateFolder;
};

} // namespace tarvena

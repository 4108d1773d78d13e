#pragma once

#include <QString>

namespace tarvena {

// State of the print commands, owned by the session.
struct OutputState {
    bool PreviewMode = false;
    // Folder holding the templates Platej.svg and Platej1.svg (the working folder).
    QString templateFolder;
};

} // namespace tarvena

#pragma once

#include <QIcon>

namespace tarvena {

// A picture of the toolbar, compiled into the program (app/icons): "add",
// "edit", "delete", "selection", "print", "print-all", "preview", "export", "exit".
// No icon theme is looked up and no image plugin is needed to show it.
QIcon toolbarIcon(const char* name);

} // namespace tarvena

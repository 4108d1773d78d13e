#pragma once

#include <QString>

namespace tarvena {

class UserPort;

// The program installed from its package keeps the user's books in a working
// folder of the user's own, made from what the package installed.

// The share folder of an installed program: <prefix>/share/tarvena beside the
// program's <prefix>/bin, recognised by the supplied database in it. Empty when
// the program runs from elsewhere (a build folder).
QString installedShareFolder(const QString& programFolder);

// The working folder of an installed program: tarvena under the user's data
// folder (~/.local/share/tarvena, or $XDG_DATA_HOME/tarvena).
QString userWorkingFolder();

// Makes the working folder ready from the share folder: DB/ with the supplied
// empty database only when there is none (an existing one is never touched),
// PDF/ for printed files, and the templates and help as installed (brought up
// to date when the installed ones differ). Returns what failed, in Russian;
// empty on success.
QString prepareWorkingFolder(const QString& shareFolder, const QString& workingFolder);

// The folder the program works in: for an installed program its prepared
// working folder, made the current one; else the current folder. Empty when
// the working folder could not be prepared (the user has been told).
QString enterWorkingFolder(const QString& programFolder, UserPort& port);

} // namespace tarvena

#pragma once

namespace tarvena {

// What the build knows of itself, fixed when the program is built.
struct BuildInfo {
    const char* version; // the project's version, "1.0.0"
    const char* commit;  // the commit built from, abbreviated; empty when unknown
    bool modified;       // the tree had changes not yet committed
    const char* date;    // the day of the build, "yyyy-MM-dd"
};

const BuildInfo& buildInfo();

} // namespace tarvena

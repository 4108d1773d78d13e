#pragma once

#include <dlfcn.h>

namespace tarvena {

// A shared library the program loads when it first needs it instead of
// linking it: opened once for the whole process (a library already loaded,
// by a plugin say, is the same copy). nullptr when it cannot be loaded.
inline void* openOnDemand(const char* soname) {
    return dlopen(soname, RTLD_NOW | RTLD_LOCAL);
}

// A function of such a library; nullptr when the library or the function is missing.
template <typename F> F onDemandFunction(void* library, const char* name) {
    return library ? reinterpret_cast<F>(dlsym(library, name)) : nullptr;
}

} // namespace tarvena

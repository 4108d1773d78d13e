#pragma once

#include <dlfcn.h>

#include <type_traits>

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

// The forwarder to one function of a library loaded on demand: Slot is the
// function's pointer in the library's table (a struct with one pointer per
// function, each of the type of the library's own declaration, resolved once),
// and Failed gives what the call returns when the library or the function is
// missing. The forwarder's return and parameter types are read from the
// pointer's type, so its signature is the header's and its arguments go on as
// they came, in their order.
template <auto Slot, typename Failed> struct OnDemandCall;

template <typename Table, typename R, typename... A, R (*Table::*Slot)(A...), typename Failed>
struct OnDemandCall<Slot, Failed> {
    static R call(A... args) {
        if (const auto real = Table::resolved().*Slot)
            return real(args...);
        return Failed::value(args...);
    }
};

} // namespace tarvena

// A library loaded on demand is declared by one list of its functions,
// LIST(X, Table), whose entries are X(Table, name, failed): the name of a
// function of the library's header and the value its call gives without the
// library, an expression of the function's result type (`void()` for none,
// `args` the call's arguments: `std::get<2>(std::tuple(args...))`).
//
// TARVENA_ON_DEMAND_LIBRARY(Table, LIST), in the library's header within
// namespace tarvena, declares the table and, for each function, a forwarder of
// the same name and type: within that namespace a call of that name goes
// through the table. A call from outside, or to a function not in the list,
// finds the library's own declaration and does not link, the program not being
// linked with the library.
// TARVENA_ON_DEMAND_RESOLVER(Table, LIST, soname), in one source file, opens
// the library at the first call of any of its functions and looks each one up.

#define TARVENA_ON_DEMAND_SLOT(Table, name, failed) decltype(&::name) name = nullptr;

#define TARVENA_ON_DEMAND_FAILED(Table, name, failed)                                                        \
    struct name {                                                                                            \
        static auto value([[maybe_unused]] const auto&... args) { return failed; }                           \
    };

#define TARVENA_ON_DEMAND_FORWARDER(Table, name, failed)                                                     \
    inline constexpr auto& name = ::tarvena::OnDemandCall<&Table::name, Table##Failed::name>::call;          \
    static_assert(std::is_same_v<decltype(&name), decltype(&::name)>);

// clang-format off
#define TARVENA_ON_DEMAND_LIBRARY(Table, LIST)                                                               \
    struct Table {                                                                                           \
        LIST(TARVENA_ON_DEMAND_SLOT, Table)                                                                  \
        static const Table& resolved();                                                                      \
    };                                                                                                       \
    namespace Table##Failed {                                                                                \
    LIST(TARVENA_ON_DEMAND_FAILED, Table)                                                                    \
    }                                                                                                        \
    LIST(TARVENA_ON_DEMAND_FORWARDER, Table)
// clang-format on

#define TARVENA_ON_DEMAND_RESOLVE(Table, name, failed)                                                       \
    found.name = ::tarvena::onDemandFunction<decltype(&::name)>(library, #name);

#define TARVENA_ON_DEMAND_RESOLVER(Table, LIST, soname)                                                      \
    const Table& Table::resolved() {                                                                         \
        static const Table table = [] {                                                                      \
            Table found;                                                                                     \
            if (void* const library = ::tarvena::openOnDemand(soname)) {                                     \
                LIST(TARVENA_ON_DEMAND_RESOLVE, Table)                                                       \
            }                                                                                                \
            return found;                                                                                    \
        }();                                                                                                 \
        return table;                                                                                        \
    }

#pragma once

// libcups loaded when the program first hands a job to the print server, not
// when it starts: the library and what it brings (TLS, Kerberos, Avahi) are
// several milliseconds of every start, and the start's own printer check goes
// through Qt's print support, whose plugin loads the same library beside the
// main window being built. The program is not linked with libcups: the
// functions it calls are listed here once, and within namespace tarvena each
// name is a forwarder of the header's own type that finds the library's
// function at the first call (libcups_on_demand.cpp).
//
// Without the library every call fails the way libcups fails without a print
// server, so the job is refused with the usual message.

#include "platform/on_demand_library.h"

#include <cups/cups.h>

#include <tuple>

namespace tarvena {

// Each function of libcups the program calls, and what it gives without the
// library (an option added to none: the count it was given).
#define TARVENA_LIBCUPS_FUNCTIONS(X, T)                                                                      \
    X(T, cupsServer, "/run/cups/cups.sock")                                                                  \
    X(T, cupsSetServer, void())                                                                              \
    X(T, ippPort, 631)                                                                                       \
    X(T, cupsEncryption, HTTP_ENCRYPTION_IF_REQUESTED)                                                       \
    X(T, cupsLastError, IPP_STATUS_ERROR_SERVICE_UNAVAILABLE)                                                \
    X(T, httpConnect2, nullptr)                                                                              \
    X(T, httpSetTimeout, void())                                                                             \
    X(T, httpClose, void())                                                                                  \
    X(T, cupsGetNamedDest, nullptr)                                                                          \
    X(T, cupsFreeDests, void())                                                                              \
    X(T, cupsGetOption, nullptr)                                                                             \
    X(T, cupsAddOption, std::get<2>(std::tuple(args...)))                                                    \
    X(T, cupsFreeOptions, void())                                                                            \
    X(T, cupsCopyDestInfo, nullptr)                                                                          \
    X(T, cupsFreeDestInfo, void())                                                                           \
    X(T, cupsCreateDestJob, IPP_STATUS_ERROR_SERVICE_UNAVAILABLE)                                            \
    X(T, cupsStartDestDocument, HTTP_STATUS_ERROR)                                                           \
    X(T, cupsWriteRequestData, HTTP_STATUS_ERROR)                                                            \
    X(T, cupsFinishDestDocument, IPP_STATUS_ERROR_SERVICE_UNAVAILABLE)                                       \
    X(T, cupsCancelDestJob, IPP_STATUS_ERROR_SERVICE_UNAVAILABLE)

TARVENA_ON_DEMAND_LIBRARY(Libcups, TARVENA_LIBCUPS_FUNCTIONS)

} // namespace tarvena

#pragma once

// libpq loaded when the program first talks to a PostgreSQL server, not when
// it starts: a bookkeeper on the embedded database never waits for it and the
// libraries it brings (TLS, Kerberos, LDAP), several milliseconds of every
// start. The program is not linked with libpq: the functions it calls are
// listed here once, and within namespace tarvena each name is a forwarder of
// the header's own type that finds the library's function at the first call
// (libpq_on_demand.cpp). The Qt driver that opens a server's connection loads
// the same library, so both work on one copy of it.
//
// Without the library (the server's packages not installed) every call fails
// the way libpq fails without a connection, and the error names the package.

#include "platform/on_demand_library.h"

#include <libpq-fe.h>

namespace tarvena {

inline constexpr char kLibpqMissing[] =
    "Не удалось загрузить библиотеку libpq.so.5 (клиент PostgreSQL): установите пакет libpq5.\n";

// Each function of libpq the program calls, and what it gives without the library.
#define TARVENA_LIBPQ_FUNCTIONS(X, T)                                                                        \
    X(T, PQconnectdbParams, nullptr)                                                                         \
    X(T, PQpingParams, PQPING_NO_ATTEMPT)                                                                    \
    X(T, PQfinish, void())                                                                                   \
    X(T, PQreset, void())                                                                                    \
    X(T, PQstatus, CONNECTION_BAD)                                                                           \
    X(T, PQtransactionStatus, PQTRANS_UNKNOWN)                                                               \
    X(T, PQerrorMessage, const_cast<char*>(kLibpqMissing))                                                   \
    X(T, PQbackendPID, 0)                                                                                    \
    X(T, PQsocket, -1)                                                                                       \
    X(T, PQuser, nullptr)                                                                                    \
    X(T, PQconnectionNeedsPassword, 0)                                                                       \
    X(T, PQconnectionUsedPassword, 0)                                                                        \
    X(T, PQexec, nullptr)                                                                                    \
    X(T, PQexecParams, nullptr)                                                                              \
    X(T, PQprepare, nullptr)                                                                                 \
    X(T, PQexecPrepared, nullptr)                                                                            \
    X(T, PQdescribePrepared, nullptr)                                                                        \
    X(T, PQsendQueryParams, 0)                                                                               \
    X(T, PQsendQueryPrepared, 0)                                                                             \
    X(T, PQgetResult, nullptr)                                                                               \
    X(T, PQenterPipelineMode, 0)                                                                             \
    X(T, PQexitPipelineMode, 0)                                                                              \
    X(T, PQpipelineSync, 0)                                                                                  \
    X(T, PQconsumeInput, 0)                                                                                  \
    X(T, PQnotifies, nullptr)                                                                                \
    X(T, PQescapeIdentifier, nullptr)                                                                        \
    X(T, PQfreemem, void())                                                                                  \
    X(T, PQresultStatus, PGRES_FATAL_ERROR)                                                                  \
    X(T, PQresultErrorMessage, const_cast<char*>(kLibpqMissing))                                             \
    X(T, PQresultErrorField, nullptr)                                                                        \
    X(T, PQclear, void())                                                                                    \
    X(T, PQntuples, 0)                                                                                       \
    X(T, PQnfields, 0)                                                                                       \
    X(T, PQftype, 0u)                                                                                        \
    X(T, PQgetvalue, nullptr)                                                                                \
    X(T, PQgetisnull, 1)                                                                                     \
    X(T, PQgetlength, 0)                                                                                     \
    X(T, PQcmdTuples, const_cast<char*>(""))

TARVENA_ON_DEMAND_LIBRARY(Libpq, TARVENA_LIBPQ_FUNCTIONS)

} // namespace tarvena

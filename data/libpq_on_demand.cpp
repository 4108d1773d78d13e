// libpq loaded when the program first talks to a PostgreSQL server, not when
// it starts: a bookkeeper on the embedded database never waits for it and the
// libraries it brings (TLS, Kerberos, LDAP), several milliseconds of every
// start. The program is not linked with libpq; these functions of its own,
// declared by libpq's header, find the library's at their first call. The Qt
// driver that opens a server's connection loads the same library, so both
// work on one copy of it.
//
// Without the library (the server's packages not installed) every call fails
// the way libpq fails without a connection, and the error names the library.

#include "platform/on_demand_library.h"

#include <libpq-fe.h>

namespace {

const char kMissing[] = "Не удалось загрузить библиотеку libpq.so.5 (клиент PostgreSQL): установите пакет "
                        "libpq5.\n";

// The library's handle, opened once for the whole process, as the dynamic
// loader keeps every library: nothing here is ever changed after that.
void* library() {
    static void* const handle = tarvena::openOnDemand("libpq.so.5");
    return handle;
}

} // namespace

// Each function is looked up once, at its first call.
#define TARVENA_LIBPQ(name)                                                                                  \
    static const auto real = tarvena::onDemandFunction<decltype(&::name)>(library(), #name)

extern "C" {

PGconn* PQconnectdbParams(const char* const* keywords, const char* const* values, int expand_dbname) {
    TARVENA_LIBPQ(PQconnectdbParams);
    return real ? real(keywords, values, expand_dbname) : nullptr;
}

PGPing PQpingParams(const char* const* keywords, const char* const* values, int expand_dbname) {
    TARVENA_LIBPQ(PQpingParams);
    return real ? real(keywords, values, expand_dbname) : PQPING_NO_ATTEMPT;
}

void PQfinish(PGconn* conn) {
    TARVENA_LIBPQ(PQfinish);
    if (real)
        real(conn);
}

void PQreset(PGconn* conn) {
    TARVENA_LIBPQ(PQreset);
    if (real)
        real(conn);
}

ConnStatusType PQstatus(const PGconn* conn) {
    TARVENA_LIBPQ(PQstatus);
    return real ? real(conn) : CONNECTION_BAD;
}

PGTransactionStatusType PQtransactionStatus(const PGconn* conn) {
    TARVENA_LIBPQ(PQtransactionStatus);
    return real ? real(conn) : PQTRANS_UNKNOWN;
}

char* PQerrorMessage(const PGconn* conn) {
    TARVENA_LIBPQ(PQerrorMessage);
    return real ? real(conn) : const_cast<char*>(kMissing);
}

int PQbackendPID(const PGconn* conn) {
    TARVENA_LIBPQ(PQbackendPID);
    return real ? real(conn) : 0;
}

int PQsocket(const PGconn* conn) {
    TARVENA_LIBPQ(PQsocket);
    return real ? real(conn) : -1;
}

char* PQuser(const PGconn* conn) {
    TARVENA_LIBPQ(PQuser);
    return real ? real(conn) : nullptr;
}

int PQconnectionNeedsPassword(const PGconn* conn) {
    TARVENA_LIBPQ(PQconnectionNeedsPassword);
    return real ? real(conn) : 0;
}

int PQconnectionUsedPassword(const PGconn* conn) {
    TARVENA_LIBPQ(PQconnectionUsedPassword);
    return real ? real(conn) : 0;
}

PGresult* PQexec(PGconn* conn, const char* query) {
    TARVENA_LIBPQ(PQexec);
    return real ? real(conn, query) : nullptr;
}

PGresult* PQexecParams(PGconn* conn, const char* command, int nParams, const Oid* paramTypes,
                       const char* const* paramValues, const int* paramLengths, const int* paramFormats,
                       int resultFormat) {
    TARVENA_LIBPQ(PQexecParams);
    return real ? real(conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats,
                       resultFormat)
                : nullptr;
}

PGresult* PQprepare(PGconn* conn, const char* stmtName, const char* query, int nParams,
                    const Oid* paramTypes) {
    TARVENA_LIBPQ(PQprepare);
    return real ? real(conn, stmtName, query, nParams, paramTypes) : nullptr;
}

PGresult* PQexecPrepared(PGconn* conn, const char* stmtName, int nParams, const char* const* paramValues,
                         const int* paramLengths, const int* paramFormats, int resultFormat) {
    TARVENA_LIBPQ(PQexecPrepared);
    return real ? real(conn, stmtName, nParams, paramValues, paramLengths, paramFormats, resultFormat)
                : nullptr;
}

PGresult* PQdescribePrepared(PGconn* conn, const char* stmt) {
    TARVENA_LIBPQ(PQdescribePrepared);
    return real ? real(conn, stmt) : nullptr;
}

int PQsendQueryParams(PGconn* conn, const char* command, int nParams, const Oid* paramTypes,
                      const char* const* paramValues, const int* paramLengths, const int* paramFormats,
                      int resultFormat) {
    TARVENA_LIBPQ(PQsendQueryParams);
    return real ? real(conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats,
                       resultFormat)
                : 0;
}

int PQsendQueryPrepared(PGconn* conn, const char* stmtName, int nParams, const char* const* paramValues,
                        const int* paramLengths, const int* paramFormats, int resultFormat) {
    TARVENA_LIBPQ(PQsendQueryPrepared);
    return real ? real(conn, stmtName, nParams, paramValues, paramLengths, paramFormats, resultFormat) : 0;
}

PGresult* PQgetResult(PGconn* conn) {
    TARVENA_LIBPQ(PQgetResult);
    return real ? real(conn) : nullptr;
}

int PQenterPipelineMode(PGconn* conn) {
    TARVENA_LIBPQ(PQenterPipelineMode);
    return real ? real(conn) : 0;
}

int PQexitPipelineMode(PGconn* conn) {
    TARVENA_LIBPQ(PQexitPipelineMode);
    return real ? real(conn) : 0;
}

int PQpipelineSync(PGconn* conn) {
    TARVENA_LIBPQ(PQpipelineSync);
    return real ? real(conn) : 0;
}

int PQconsumeInput(PGconn* conn) {
    TARVENA_LIBPQ(PQconsumeInput);
    return real ? real(conn) : 0;
}

PGnotify* PQnotifies(PGconn* conn) {
    TARVENA_LIBPQ(PQnotifies);
    return real ? real(conn) : nullptr;
}

char* PQescapeIdentifier(PGconn* conn, const char* str, size_t len) {
    TARVENA_LIBPQ(PQescapeIdentifier);
    return real ? real(conn, str, len) : nullptr;
}

void PQfreemem(void* ptr) {
    TARVENA_LIBPQ(PQfreemem);
    if (real)
        real(ptr);
}

ExecStatusType PQresultStatus(const PGresult* res) {
    TARVENA_LIBPQ(PQresultStatus);
    return real ? real(res) : PGRES_FATAL_ERROR;
}

char* PQresultErrorMessage(const PGresult* res) {
    TARVENA_LIBPQ(PQresultErrorMessage);
    return real ? real(res) : const_cast<char*>(kMissing);
}

char* PQresultErrorField(const PGresult* res, int fieldcode) {
    TARVENA_LIBPQ(PQresultErrorField);
    return real ? real(res, fieldcode) : nullptr;
}

void PQclear(PGresult* res) {
    TARVENA_LIBPQ(PQclear);
    if (real)
        real(res);
}

int PQntuples(const PGresult* res) {
    TARVENA_LIBPQ(PQntuples);
    return real ? real(res) : 0;
}

int PQnfields(const PGresult* res) {
    TARVENA_LIBPQ(PQnfields);
    return real ? real(res) : 0;
}

Oid PQftype(const PGresult* res, int field_num) {
    TARVENA_LIBPQ(PQftype);
    return real ? real(res, field_num) : 0;
}

char* PQgetvalue(const PGresult* res, int tup_num, int field_num) {
    TARVENA_LIBPQ(PQgetvalue);
    return real ? real(res, tup_num, field_num) : nullptr;
}

int PQgetisnull(const PGresult* res, int tup_num, int field_num) {
    TARVENA_LIBPQ(PQgetisnull);
    return real ? real(res, tup_num, field_num) : 1;
}

int PQgetlength(const PGresult* res, int tup_num, int field_num) {
    TARVENA_LIBPQ(PQgetlength);
    return real ? real(res, tup_num, field_num) : 0;
}

char* PQcmdTuples(PGresult* res) {
    TARVENA_LIBPQ(PQcmdTuples);
    return real ? real(res) : const_cast<char*>("");
}

} // extern "C"

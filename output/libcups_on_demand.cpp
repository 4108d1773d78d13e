// libcups loaded when the program first hands a job to the print server, not
// when it starts: the library and what it brings (TLS, Kerberos, Avahi) are
// several milliseconds of every start, and the start's own printer check goes
// through Qt's print support, whose plugin loads the same library beside the
// main window being built. The program is not linked with libcups; these
// functions of its own, declared by its header, find the library's at their
// first call.
//
// Without the library every call fails the way libcups fails without a print
// server, so the job is refused with the usual message.

#include "platform/on_demand_library.h"

#include <cups/cups.h>

namespace {

// The library's handle, opened once for the whole process, as the dynamic
// loader keeps every library: nothing here is ever changed after that.
void* library() {
    static void* const handle = tarvena::openOnDemand("libcups.so.2");
    return handle;
}

} // namespace

// Each function is looked up once, at its first call.
#define TARVENA_LIBCUPS(name)                                                                                \
    static const auto real = tarvena::onDemandFunction<decltype(&::name)>(library(), #name)

extern "C" {

const char* cupsServer(void) {
    TARVENA_LIBCUPS(cupsServer);
    return real ? real() : "/run/cups/cups.sock";
}

void cupsSetServer(const char* server) {
    TARVENA_LIBCUPS(cupsSetServer);
    if (real)
        real(server);
}

int ippPort(void) {
    TARVENA_LIBCUPS(ippPort);
    return real ? real() : 631;
}

http_encryption_t cupsEncryption(void) {
    TARVENA_LIBCUPS(cupsEncryption);
    return real ? real() : HTTP_ENCRYPTION_IF_REQUESTED;
}

ipp_status_t cupsLastError(void) {
    TARVENA_LIBCUPS(cupsLastError);
    return real ? real() : IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
}

http_t* httpConnect2(const char* host, int port, http_addrlist_t* addrlist, int family,
                     http_encryption_t encryption, int blocking, int msec, int* cancel) {
    TARVENA_LIBCUPS(httpConnect2);
    return real ? real(host, port, addrlist, family, encryption, blocking, msec, cancel) : nullptr;
}

void httpSetTimeout(http_t* http, double timeout, http_timeout_cb_t cb, void* user_data) {
    TARVENA_LIBCUPS(httpSetTimeout);
    if (real)
        real(http, timeout, cb, user_data);
}

void httpClose(http_t* http) {
    TARVENA_LIBCUPS(httpClose);
    if (real)
        real(http);
}

cups_dest_t* cupsGetNamedDest(http_t* http, const char* name, const char* instance) {
    TARVENA_LIBCUPS(cupsGetNamedDest);
    return real ? real(http, name, instance) : nullptr;
}

void cupsFreeDests(int num_dests, cups_dest_t* dests) {
    TARVENA_LIBCUPS(cupsFreeDests);
    if (real)
        real(num_dests, dests);
}

const char* cupsGetOption(const char* name, int num_options, cups_option_t* options) {
    TARVENA_LIBCUPS(cupsGetOption);
    return real ? real(name, num_options, options) : nullptr;
}

int cupsAddOption(const char* name, const char* value, int num_options, cups_option_t** options) {
    TARVENA_LIBCUPS(cupsAddOption);
    return real ? real(name, value, num_options, options) : num_options;
}

void cupsFreeOptions(int num_options, cups_option_t* options) {
    TARVENA_LIBCUPS(cupsFreeOptions);
    if (real)
        real(num_options, options);
}

cups_dinfo_t* cupsCopyDestInfo(http_t* http, cups_dest_t* dest) {
    TARVENA_LIBCUPS(cupsCopyDestInfo);
    return real ? real(http, dest) : nullptr;
}

void cupsFreeDestInfo(cups_dinfo_t* dinfo) {
    TARVENA_LIBCUPS(cupsFreeDestInfo);
    if (real)
        real(dinfo);
}

ipp_status_t cupsCreateDestJob(http_t* http, cups_dest_t* dest, cups_dinfo_t* info, int* job_id,
                               const char* title, int num_options, cups_option_t* options) {
    TARVENA_LIBCUPS(cupsCreateDestJob);
    return real ? real(http, dest, info, job_id, title, num_options, options)
                : IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
}

http_status_t cupsStartDestDocument(http_t* http, cups_dest_t* dest, cups_dinfo_t* info, int job_id,
                                    const char* docname, const char* format, int num_options,
                                    cups_option_t* options, int last_document) {
    TARVENA_LIBCUPS(cupsStartDestDocument);
    return real ? real(http, dest, info, job_id, docname, format, num_options, options, last_document)
                : HTTP_STATUS_ERROR;
}

http_status_t cupsWriteRequestData(http_t* http, const char* buffer, size_t length) {
    TARVENA_LIBCUPS(cupsWriteRequestData);
    return real ? real(http, buffer, length) : HTTP_STATUS_ERROR;
}

ipp_status_t cupsFinishDestDocument(http_t* http, cups_dest_t* dest, cups_dinfo_t* info) {
    TARVENA_LIBCUPS(cupsFinishDestDocument);
    return real ? real(http, dest, info) : IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
}

ipp_status_t cupsCancelDestJob(http_t* http, cups_dest_t* dest, int job_id) {
    TARVENA_LIBCUPS(cupsCancelDestJob);
    return real ? real(http, dest, job_id) : IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
}

} // extern "C"

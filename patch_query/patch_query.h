// The version-check query: asks the version-check service whether a patch
// exists for an installed version and reports the answer once through a
// callback.
//
// A query is sent only after the availability check (availability/) has ended
// with Available; it carries the game name that check registered. The reply
// is a text of backslash-delimited keys and values ("\newver\1\dlurl\...").
// Single-threaded: start and process every query from one thread.
#pragma once

#include "http/http.h"

#include <cstdint>

namespace orvan {

// Called exactly once for every query that started, on success and on every
// failure: available 1 when a patch exists, else 0 with mandatory 0, empty
// texts and file id 0. The texts (at most 2047 characters each) live only
// for the duration of the call.
typedef void (*PatchQueryCallback)(int available, int mandatory, const char* versionName, int fileId,
                                   const char* downloadUrl, void* param);

// What a running query keeps: handed to its HTTP request as the parameter and
// released right after the callback has run (or when the query is cancelled).
struct PatchQueryRequest {
    PatchQueryCallback callback;
    void* param;
    HttpRequestId request;
    PatchQueryRequest* next; // the running queries form a list
};

// Starts the query GET <serviceUrl>?productid=..&versionuniqueid=..&distid=..&gamename=..
// with the values inserted as they are; `serviceUrl` is the service's
// "http://<host>/<path>" without a query. Returns 1 when the query is under way
// (or, with `blocking`, has been run and its callback has been called); 0 when
// it did not start: the availability check has not ended with Available, the
// service URL, version id or callback is missing, memory ran out, the URL would reach 2048
// characters, or the request was refused. No callback comes after a 0.
int startPatchQuery(const char* serviceUrl, int productId, const char* versionUniqueId, int distributionId,
                    PatchQueryCallback callback, int blocking, void* param);

// Ends every query still under way without calling back. The last
// httpCleanup frees requests without their callbacks, so a caller that
// stops while a query runs calls this first.
void cancelPatchQueries();

// The CompletedCallback of the query's request: parses the reply, calls the
// query's callback and releases its PatchQueryRequest. Returns 1.
int onPatchQueryReply(HttpRequestId request, HttpResult result, char* body, int64_t length, void* param);

} // namespace orvan

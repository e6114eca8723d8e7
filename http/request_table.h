// The process-wide table of requests.
//
// Slots are allocated four at a time and kept until freeAllRequests; a free
// slot's record is cleared when it is reused, and a request's id is its slot
// index, so the lowest free id is handed out first. One recursive lock guards
// the table: callbacks run while it is held and may start or cancel other
// requests on the same thread.
#pragma once

#include "http/request.h"

namespace orvan {

// Lives in the library's state (library_state.h) as `requestTable`.
struct RequestTable {
    HttpRequest** slots;
    int slotCount;
    int activeCount;
    // No slot below this index is free, so the search for the lowest free
    // slot starts here: starting many requests stays linear in their number.
    int lowestFreeCandidate;
};

// A cleared request in the lowest free slot, its four transfer buffers set
// up; null when memory is short (the table is then as it was).
HttpRequest* newRequest();
// The lowest free slot index, growing the table by four when all are in use;
// -1 when memory is short.
int findFreeSlot();
// Releases everything the request holds and frees its slot. No callback
// runs; a save file is closed and left on disk. 0 when ignored (null, not in
// use, or an id outside the table).
int freeRequest(HttpRequest* request);
// The request in use with this id, or null.
HttpRequest* findRequest(HttpRequestId id);
// Calls `visit` on each request in use, from slot 0 upward. `visit` may free
// the request it is given and start new ones (the table may grow meanwhile).
void forEachActiveRequest(void (*visit)(HttpRequest* request));
// Frees every request (no callbacks), every slot and the slot array.
void freeAllRequests();

} // namespace orvan

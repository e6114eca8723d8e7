// The process-wide table of requests and the library's globals.
//
// Slots are allocated four at a time and kept until freeAllRequests; a free
// slot's record is cleared when it is reused, and a request's id is its slot
// index, so the lowest free id is handed out first. One recursive lock guards
// the table: callbacks run while it is held and may start or cancel other
// requests on the same thread.
#pragma once

#include "http/request.h"

struct Lock;

struct RequestTable {
    HttpRequest** slots;
    int slotCount;
    int activeCount;
};

extern RequestTable requestTable;
extern int startupCount;
extern Lock* requestLock;
extern int throttleChunkSize;      // bytes per throttled receive
extern uint32_t throttleIntervalMs; // least time between throttled receives
extern uint32_t passBudgetMs;       // how long one pass may keep reading bodies
extern uint32_t passStartTick;      // when the running outermost pass began
extern HttpStartError lastStartError; // why the last starting call did not start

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

// What each request waits for, and one wait over all of them.
//
// A request waits for its socket (readable or writable, as its state needs),
// for a host lookup, for a throttle interval, or for nothing (its next step
// can run now). All the sockets are waited on with one system call; what it
// finds is recorded in each request's socketEvents, which the connection
// states read instead of testing their socket one by one. So a pass over
// requests that are merely waiting makes no system call per request.
#pragma once

#include "core/socket.h"
#include "http/request.h"

namespace orvan {

// Lives in the library's state (library_state.h) as `waiting`: the wait set
// and, for each of its entries, the request's slot and the socket polled
// (to recognise a request that a callback replaced meanwhile).
struct RequestWaiting {
    SocketWaitSet* waitSet;
    int* entrySlots; // a slot number, or -1 for the wake socket
    SocketHandle* entrySockets;
    int entryCapacity;
    int entryCount;
    // The wake socket polled readable: its signals are taken off at the next
    // wait.
    int wakeSignalled;
};

// Room for the sockets of `slotCount` requests and the lookup wake, so that
// waits never allocate. 1 on success; on failure nothing changes.
int reserveRequestWaiting(int slotCount);
// Frees that room (at the last cleanup).
void releaseRequestWaiting();

// Waits at most `timeoutMs` until `only` (when null: any active request) can
// make progress, and records in socketEvents what each request's socket is
// ready for (0 for requests not waiting on a socket). 1 when some request can
// make progress, 0 when the time ran out, -1 when the wait itself failed (the
// sockets waited on are then recorded as failed). Call it with the table's
// lock held.
int waitForProgress(HttpRequest* only, unsigned timeoutMs);
// Whether a pass should run the request's steps now: it can make progress,
// or its step costs no system call (a pending lookup reports progress at
// every pass).
int isWorthStepping(const HttpRequest* request);

} // namespace orvan

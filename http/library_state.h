// Everything the library keeps between calls, in one record.
//
// Each part belongs to one file, which alone writes it: the request table to
// request_table.cpp, the wait over all sockets to request_wait.cpp, the
// lookup wake to lookup_wake.cpp, the secure engine to secure_mode.cpp, the
// throttle rate and pass budget to the setters in public_info.cpp, and the
// rest to the public operations. Nothing outside the library reads it; tests
// look through http/testing.h.
#pragma once

#include "core/socket.h"
#include "http/http.h"
#include "http/request_table.h"
#include "http/request_wait.h"

#include <cstdint>

namespace orvan {

struct Lock;
struct LookupWake;
struct SecureEngine;

struct LibraryState {
    RequestTable requestTable = {};
    RequestWaiting waiting = {};
    // The wake that finished lookups signal; created with the first lookup.
    LookupWake* lookupWake = nullptr;
    const SecureEngine* secureEngine = nullptr;
    // Held while the table is walked or changed; created by the first startup.
    Lock* requestLock = nullptr;
    int startupCount = 0;

    // Passes (thinkRequests or a blocking start) running now, nested ones
    // included. The table must outlive every pass that walks it, so a cleanup
    // asked for from inside a callback is carried out when the outermost pass
    // ends (teardownPending).
    int runningPasses = 0;
    int teardownPending = 0;
    // Set by a waitRequests that looked at every socket: the pass that
    // follows uses what it found instead of looking again.
    int readinessRecorded = 0;

    // A throttled request reads 125 bytes every 250 ms (500 bytes a second)
    // unless the caller sets another rate.
    int throttleChunkSize = 125;
    uint32_t throttleIntervalMs = 250;
    // How long one pass may keep reading bodies, and when the running
    // outermost pass began.
    uint32_t passBudgetMs = 500;
    uint32_t passStartTick = 0;
    // Why the last starting call did not start.
    HttpStartError lastStartError = NoStartError;

    // Tests only (see http/testing.h); always null in the product.
    SocketHandle (*connectionSeam)(const char* host, uint16_t port) = nullptr;
};

extern LibraryState library;

} // namespace orvan

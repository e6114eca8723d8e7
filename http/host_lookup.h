// Host-name lookup on a short-lived worker thread, so that the polling thread
// never blocks in the resolver.
//
// The job is shared by two threads and freed by exactly one of them: the
// polling side frees it when it collects the outcome; when the request is
// cancelled first, the job is abandoned and the lookup thread frees it once
// its lookup returns. A thread is never killed: stopping one inside the
// resolver could leave process-wide locks held.
#pragma once

#include "core/thread.h"
#include "http/lookup_wake.h"

#include <cstdint>

namespace orvan {

enum HostLookupPhase : int {
    LookupRunning = 0,
    LookupDone = 1,      // `address` is written
    LookupAbandoned = 2, // nobody will collect the outcome
};

struct HostLookup {
    char* name;       // owned copy
    uint32_t address; // network byte order; NoAddress when nothing was found
    int phase;        // HostLookupPhase, only through atomic access
    ThreadHandle thread;
    LookupWake* wake; // signalled when the outcome is written; may be null
};

enum HostLookupPoll : int {
    LookupPending = 0,
    LookupFailed = 1,
    LookupFound = 2,
};

// The thread does nothing but one resolver call, so it asks for a small stack:
// one page, which keeps many lookups at once cheap in a 32-bit address space.
// Windows commits more as the resolver needs it; the POSIX side raises it to
// what its resolver needs (core/thread_posix.cpp).
constexpr unsigned LookupStackBytes = 4096;

// Starts a lookup of `name`. 0 and the job in `job`; -1 with nothing left
// allocated when memory is short or no thread could be started.
int startHostLookup(const char* name, HostLookup** job);
// LookupPending while the thread runs. Otherwise the job is released (and
// `*address` set on LookupFound); the caller must forget it.
HostLookupPoll pollHostLookup(HostLookup* job, uint32_t* address);
// 1 once the outcome is written (the job is still the caller's to collect).
// Only reads the phase, so it may be asked as often as needed.
int isHostLookupDone(const HostLookup* job);
// Gives the job up: it is released now when the lookup has finished, else by
// the lookup thread when it does. The caller must forget it either way.
void cancelHostLookup(HostLookup* job);

} // namespace orvan

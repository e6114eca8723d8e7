#include "http/host_lookup.h"

#include "core/allocator.h"
#include "core/socket.h"
#include "http/text_copy.h"

#include <atomic>

namespace orvan {

namespace {

// The phase is the one word both threads write. Whoever moves it second
// (the lookup finishing, or the request giving the job up) sees the other's
// mark and frees the job; acquire/release make the address and the name
// visible across the exchange.
int exchangePhase(HostLookup* job, int phase)
{
    return std::atomic_ref<int>(job->phase).exchange(phase, std::memory_order_acq_rel);
}

int readPhase(const HostLookup* job)
{
    return std::atomic_ref<int>(const_cast<int&>(job->phase)).load(std::memory_order_acquire);
}

void releaseJob(HostLookup* job)
{
    release(job->name);
    release(job);
}

unsigned long ORVAN_THREAD_CALL runLookup(void* argument)
{
    HostLookup* job = static_cast<HostLookup*>(argument);
    socketStartup();
    job->address = lookupHostIpv4(job->name);
    // Read before the exchange: once the phase says done, the polling side
    // may free the job at any moment.
    LookupWake* wake = job->wake;
    if (exchangePhase(job, LookupDone) == LookupAbandoned) {
        // Nobody collects the outcome: the handle and the job are ours.
        closeThread(job->thread);
        releaseJob(job);
    } else if (wake) {
        signalLookupWake(wake);
    }
    releaseLookupWake(wake);
    socketCleanup();
    return 0;
}

} // namespace

int startHostLookup(const char* name, HostLookup** job)
{
    HostLookup* lookup = static_cast<HostLookup*>(allocate(sizeof(HostLookup)));
    if (!lookup)
        return -1;
    lookup->name = duplicateString(name);
    lookup->address = NoAddress;
    lookup->phase = LookupRunning;
    lookup->thread = nullptr;
    lookup->wake = nullptr;
    if (lookup->name)
        lookup->wake = shareLookupWake();
    if (!lookup->name || startThread(&runLookup, LookupStackBytes, lookup, &lookup->thread) != 0) {
        releaseLookupWake(lookup->wake);
        releaseJob(lookup);
        return -1;
    }
    *job = lookup;
    return 0;
}

HostLookupPoll pollHostLookup(HostLookup* job, uint32_t* address)
{
    if (readPhase(job) != LookupDone)
        return LookupPending;
    uint32_t found = job->address;
    closeThread(job->thread);
    releaseJob(job);
    if (found == NoAddress)
        return LookupFailed;
    *address = found;
    return LookupFound;
}

int isHostLookupDone(const HostLookup* job)
{
    return readPhase(job) == LookupDone;
}

void cancelHostLookup(HostLookup* job)
{
    if (exchangePhase(job, LookupAbandoned) == LookupDone) {
        closeThread(job->thread);
        releaseJob(job);
    }
}

} // namespace orvan

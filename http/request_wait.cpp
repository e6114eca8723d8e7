#include "http/request_wait.h"

#include "core/allocator.h"
#include "core/clock.h"
#include "http/library_state.h"
#include "http/lookup_wake.h"
#include "http/request_table.h"

#include <climits>

namespace orvan {

namespace {

constexpr uint32_t Indefinitely = UINT32_MAX;

// How often a wait looks at pending lookups when no wake socket could be
// made for them.
constexpr uint32_t UnannouncedLookupCheckMs = 10;

// Marks the wake socket's entry among the slot numbers.
constexpr int WakeEntry = -1;

struct Need {
    int events;       // SocketReadable / SocketWritable wanted, 0 when none
    uint32_t delayMs; // until a throttle interval lets it read; 0: now
    int lookup;       // a host lookup is pending
};

constexpr Need ReadyNow = {0, 0, 0};

// This file's part of the library's state.
RequestWaiting& waiting = library.waiting;

Need receiving(const HttpRequest* request, uint32_t now)
{
    // receiveData reads nothing before the throttle interval has passed.
    if (request->throttling.throttle) {
        uint32_t elapsed = now - request->throttling.lastReadTick;
        if (elapsed < library.throttleIntervalMs)
            return {0, library.throttleIntervalMs - elapsed, 0};
    }
    return {SocketReadable, Indefinitely, 0};
}

Need sending(const HttpBuffer* pending)
{
    return pending->readPos < pending->length ? Need{SocketWritable, Indefinitely, 0} : ReadyNow;
}

// Mirrors what the step of the request's state would do next.
Need needOf(const HttpRequest* request, uint32_t now)
{
    if (request->completed || request->cancelled)
        return ReadyNow;
    switch (request->state) {
    case AwaitHost:
        if (request->hostLookup && !isHostLookupDone(request->hostLookup))
            return {0, Indefinitely, 1};
        return ReadyNow;
    case OpenSocket:
        return request->socket == InvalidSocket ? ReadyNow : Need{SocketWritable, Indefinitely, 0};
    case Handshake:
        if (!request->secureBlock.helloSent)
            return ReadyNow;
        if (request->sendBuffer.readPos < request->sendBuffer.length)
            return sending(&request->sendBuffer);
        return receiving(request, now);
    case SendHeaders:
        // An empty buffer: the head is still to be written.
        return request->sendBuffer.length == 0 ? ReadyNow : sending(&request->sendBuffer);
    case SendBody:
        if (request->posting.postAwaitsWritable)
            return {SocketWritable, Indefinitely, 0};
        return sending(&request->sendBuffer);
    case AwaitReply:
        return {SocketReadable, Indefinitely, 0};
    case ReadStatus:
    case ReadHeaders:
        // Reply text held but not yet searched is parsed without the socket.
        if (request->recvBuffer.readPos < request->recvBuffer.length)
            return ReadyNow;
        return receiving(request, now);
    case ReadBody:
        return receiving(request, now);
    default:
        return ReadyNow;
    }
}

bool isReadyNow(const Need& need)
{
    return need.events == 0 && need.delayMs == 0 && !need.lookup;
}

struct WaitPlan {
    int readyNow;
    int lookups;
    uint32_t timeoutMs;
    int cutShort; // the timeout ends when a throttle interval does
};

void addRequest(HttpRequest* request, uint32_t now, WaitPlan* plan)
{
    request->socketEvents = 0;
    Need need = needOf(request, now);
    if (isReadyNow(need)) {
        plan->readyNow = 1;
        return;
    }
    plan->lookups += need.lookup;
    if (need.delayMs < plan->timeoutMs) {
        plan->timeoutMs = need.delayMs;
        plan->cutShort = 1;
    }
    if (need.events) {
        // Room for every slot is reserved, so this always finds its place.
        int entry = addToSocketWaitSet(waiting.waitSet, request->socket, need.events);
        if (entry >= 0) {
            waiting.entrySlots[entry] = request->id;
            waiting.entrySockets[entry] = request->socket;
            waiting.entryCount = entry + 1;
        }
    }
}

void recordReadiness(int entries, int failed)
{
    for (int i = 0; i < entries; ++i) {
        int readiness = failed ? SocketFailed : socketReadiness(waiting.waitSet, i);
        if (waiting.entrySlots[i] == WakeEntry) {
            waiting.wakeSignalled = readiness != 0;
            continue;
        }
        HttpRequest* request = library.requestTable.slots[waiting.entrySlots[i]];
        if (request->inUse && request->socket == waiting.entrySockets[i])
            request->socketEvents = readiness;
    }
}

} // namespace

int reserveRequestWaiting(int slotCount)
{
    int capacity = slotCount + 1; // and the wake socket
    if (capacity <= waiting.entryCapacity)
        return 1;
    if (!reserveSocketWaitSet(&waiting.waitSet, capacity))
        return 0;
    void* slots = reallocate(waiting.entrySlots, size_t(capacity) * sizeof(int));
    if (!slots)
        return 0;
    waiting.entrySlots = static_cast<int*>(slots);
    void* sockets = reallocate(waiting.entrySockets, size_t(capacity) * sizeof(SocketHandle));
    if (!sockets)
        return 0;
    waiting.entrySockets = static_cast<SocketHandle*>(sockets);
    waiting.entryCapacity = capacity;
    return 1;
}

void releaseRequestWaiting()
{
    freeSocketWaitSet(waiting.waitSet);
    release(waiting.entrySlots);
    release(waiting.entrySockets);
    waiting.waitSet = nullptr;
    waiting.entrySlots = nullptr;
    waiting.entrySockets = nullptr;
    waiting.entryCapacity = 0;
    waiting.wakeSignalled = 0;
}

int waitForProgress(HttpRequest* only, unsigned timeoutMs)
{
    if (!waiting.waitSet) {
        // No request was ever made: nothing can make progress.
        sleepMs(timeoutMs);
        return 0;
    }
    if (waiting.wakeSignalled) {
        drainLookupWake();
        waiting.wakeSignalled = 0;
    }
    clearSocketWaitSet(waiting.waitSet);
    waiting.entryCount = 0;
    uint32_t now = millisecondTicks();
    WaitPlan plan = {0, 0, timeoutMs, 0};
    if (only) {
        addRequest(only, now, &plan);
    } else {
        for (int i = 0; i < library.requestTable.slotCount; ++i) {
            if (library.requestTable.slots[i]->inUse)
                addRequest(library.requestTable.slots[i], now, &plan);
        }
    }
    if (plan.readyNow)
        plan.timeoutMs = 0;
    if (plan.lookups > 0) {
        // A lookup that ended before the wake was drained has its phase set
        // already; one that ends later finds the socket drained and signals it.
        SocketHandle wake = lookupWakeSocket();
        int entry = wake == InvalidSocket ? -1 : addToSocketWaitSet(waiting.waitSet, wake, SocketReadable);
        if (entry >= 0) {
            waiting.entrySlots[entry] = WakeEntry;
            waiting.entrySockets[entry] = wake;
            waiting.entryCount = entry + 1;
        }
        else if (plan.timeoutMs > UnannouncedLookupCheckMs)
            plan.timeoutMs = UnannouncedLookupCheckMs;
    }
    if (waiting.entryCount == 0 && plan.timeoutMs == 0)
        return plan.readyNow;
    int ready = waitOnSocketSet(waiting.waitSet, plan.timeoutMs);
    recordReadiness(waiting.entryCount, ready < 0);
    if (ready < 0)
        return -1;
    return plan.readyNow || plan.cutShort || ready > 0;
}

int isWorthStepping(const HttpRequest* request)
{
    Need need = needOf(request, millisecondTicks());
    if (isReadyNow(need) || need.lookup)
        return 1;
    return need.events != 0 && (request->socketEvents & (need.events | SocketFailed)) != 0;
}

} // namespace orvan

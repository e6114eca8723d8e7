#include "http/request_wait.h"

#include "core/allocator.h"
#include "core/clock.h"
#include "http/lookup_wake.h"
#include "http/request_table.h"

#include <climits>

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

SocketWaitSet* waitSet;
// For each entry of waitSet: the request's slot (or WakeEntry), and the socket
// polled, to recognise a request that a callback replaced meanwhile.
int* entrySlots;
SocketHandle* entrySockets;
int entryCapacity;
int entryCount;
// The wake socket polled readable: its signals are taken off at the next wait.
int wakeSignalled;

Need receiving(const HttpRequest* request, uint32_t now)
{
    // receiveData reads nothing before the throttle interval has passed.
    if (request->throttling.throttle) {
        uint32_t elapsed = now - request->throttling.lastReadTick;
        if (elapsed < throttleIntervalMs)
            return {0, throttleIntervalMs - elapsed, 0};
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
        int entry = addToSocketWaitSet(waitSet, request->socket, need.events);
        if (entry >= 0) {
            entrySlots[entry] = request->id;
            entrySockets[entry] = request->socket;
            entryCount = entry + 1;
        }
    }
}

void recordReadiness(int entries, int failed)
{
    for (int i = 0; i < entries; ++i) {
        int readiness = failed ? SocketFailed : socketReadiness(waitSet, i);
        if (entrySlots[i] == WakeEntry) {
            wakeSignalled = readiness != 0;
            continue;
        }
        HttpRequest* request = requestTable.slots[entrySlots[i]];
        if (request->inUse && request->socket == entrySockets[i])
            request->socketEvents = readiness;
    }
}

} // namespace

int reserveRequestWaiting(int slotCount)
{
    int capacity = slotCount + 1; // and the wake socket
    if (capacity <= entryCapacity)
        return 1;
    if (!reserveSocketWaitSet(&waitSet, capacity))
        return 0;
    void* slots = reallocate(entrySlots, size_t(capacity) * sizeof(int));
    if (!slots)
        return 0;
    entrySlots = static_cast<int*>(slots);
    void* sockets = reallocate(entrySockets, size_t(capacity) * sizeof(SocketHandle));
    if (!sockets)
        return 0;
    entrySockets = static_cast<SocketHandle*>(sockets);
    entryCapacity = capacity;
    return 1;
}

void releaseRequestWaiting()
{
    freeSocketWaitSet(waitSet);
    release(entrySlots);
    release(entrySockets);
    waitSet = nullptr;
    entrySlots = nullptr;
    entrySockets = nullptr;
    entryCapacity = 0;
    wakeSignalled = 0;
}

int waitForProgress(HttpRequest* only, unsigned timeoutMs)
{
    if (!waitSet) {
        // No request was ever made: nothing can make progress.
        sleepMs(timeoutMs);
        return 0;
    }
    if (wakeSignalled) {
        drainLookupWake();
        wakeSignalled = 0;
    }
    clearSocketWaitSet(waitSet);
    entryCount = 0;
    uint32_t now = millisecondTicks();
    WaitPlan plan = {0, 0, timeoutMs, 0};
    if (only) {
        addRequest(only, now, &plan);
    } else {
        for (int i = 0; i < requestTable.slotCount; ++i) {
            if (requestTable.slots[i]->inUse)
                addRequest(requestTable.slots[i], now, &plan);
        }
    }
    if (plan.readyNow)
        plan.timeoutMs = 0;
    if (plan.lookups > 0) {
        // A lookup that ended before the wake was drained has its phase set
        // already; one that ends later finds the socket drained and signals it.
        SocketHandle wake = lookupWakeSocket();
        int entry = wake == InvalidSocket ? -1 : addToSocketWaitSet(waitSet, wake, SocketReadable);
        if (entry >= 0) {
            entrySlots[entry] = WakeEntry;
            entrySockets[entry] = wake;
            entryCount = entry + 1;
        }
        else if (plan.timeoutMs > UnannouncedLookupCheckMs)
            plan.timeoutMs = UnannouncedLookupCheckMs;
    }
    if (entryCount == 0 && plan.timeoutMs == 0)
        return plan.readyNow;
    int ready = waitOnSocketSet(waitSet, plan.timeoutMs);
    recordReadiness(entryCount, ready < 0);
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

/*
 * Keeps the pool of request records: each slot points to its own HttpRequest allocation, so a
 * record's address stays fixed when the slot array is reallocated to grow. newRequest takes the
 * lowest free slot under requestLock, growing the table by SlotsPerGrowth records when none is
 * free, and resets the record with an id equal to its slot index. freeRequest releases everything
 * the request owns and marks the slot free again. lowestFreeCandidate is where the search for a
 * free slot starts; every slot below it is in use. findRequest, forEachActiveRequest and
 * freeAllRequests read the same table.
 */
#include "http/request_table.h"

#include "core/allocator.h"
#include "core/lock.h"
#include "http/library_state.h"
#include "http/post_body.h"
#include "http/request_wait.h"

#include <cstring>

namespace orvan {

namespace {

constexpr int SlotsPerGrowth = 4;

// Returns the index of the first new slot, or -1. All new records are allocated before the table
// is touched, so any failure leaves the table as it was. Example: with 8 slots, slots 8 to 11 are
// added and 8 is returned.
int growTable()
{
    HttpRequest* added[SlotsPerGrowth] = {};
    for (int i = 0; i < SlotsPerGrowth; ++i) {
        added[i] = static_cast<HttpRequest*>(allocate(sizeof(HttpRequest)));
        if (!added[i]) {
            for (int j = 0; j < i; ++j)
                release(added[j]);
            return -1;
        }
        memset(added[i], 0, sizeof(HttpRequest));
    }
    size_t newCount = size_t(library.requestTable.slotCount) + SlotsPerGrowth;
    HttpRequest** slots = nullptr;
    // Room to wait on every slot's socket is made with the slots, so that a
    // wait never runs short of it.
    if (reserveRequestWaiting(int(newCount)))
        slots = static_cast<HttpRequest**>(reallocate(library.requestTable.slots, newCount * sizeof(HttpRequest*)));
    // Either the waiting room or the array could not be had: the new records are released and
    // slotCount stays unchanged.
    if (!slots) {
        for (HttpRequest* record : added)
            release(record);
        return -1;
    }
    int first = library.requestTable.slotCount;
    for (int i = 0; i < SlotsPerGrowth; ++i)
        slots[first + i] = added[i];
    library.requestTable.slots = slots;
    library.requestTable.slotCount = first + SlotsPerGrowth;
    return first;
}

void destroyTransferBuffers(HttpRequest* request)
{
    destroyBuffer(&request->sendBuffer);
    destroyBuffer(&request->secureSendBuffer);
    destroyBuffer(&request->recvBuffer);
    destroyBuffer(&request->secureRecvBuffer);
}

bool setUpTransferBuffers(HttpRequest* request)
{
    // Stops at the first buffer that fails, so the later buffers are left in their zeroed state.
    return initBuffer(request, &request->sendBuffer, SendBufferSize, SendBufferStep) &&
           initBuffer(request, &request->secureSendBuffer, SecureSendBufferSize, SecureSendBufferStep) &&
           initBuffer(request, &request->recvBuffer, RecvBufferSize, RecvBufferStep) &&
           initBuffer(request, &request->secureRecvBuffer, SecureRecvBufferSize, SecureRecvBufferStep);
}

void releaseString(char** text)
{
    release(*text);
    *text = nullptr;
}

} // namespace

int findFreeSlot()
{
    // Example: with slots 0 to 2 in use and lowestFreeCandidate at 1, the search starts at 1 and
    // returns 3.
    for (int i = library.requestTable.lowestFreeCandidate; i < library.requestTable.slotCount; ++i) {
        if (!library.requestTable.slots[i]->inUse) {
            library.requestTable.lowestFreeCandidate = i;
            return i;
        }
    }
    // Every slot is in use. Growth appends slots at slotCount, so the candidate already points at
    // the first new slot.
    library.requestTable.lowestFreeCandidate = library.requestTable.slotCount;
    return growTable();
}

HttpRequest* newRequest()
{
    enterLock(library.requestLock);
    HttpRequest* request = nullptr;
    int slot = findFreeSlot();
    if (slot >= 0) {
        request = library.requestTable.slots[slot];
        // Clears whatever the slot's previous request left behind before the defaults are set. A
        // totalSize of -1 means the length is unknown.
        memset(request, 0, sizeof *request);
        request->inUse = 1;
        request->id = slot;
        request->kind = ToMemory;
        request->state = StartUp;
        request->socket = InvalidSocket;
        request->totalSize = -1;
        if (setUpTransferBuffers(request)) {
            ++library.requestTable.activeCount;
        } else {
            // A partly set-up record returns to the pool unused, and activeCount is not raised.
            destroyTransferBuffers(request);
            request->inUse = 0;
            request = nullptr;
        }
    }
    leaveLock(library.requestLock);
    return request;
}

int freeRequest(HttpRequest* request)
{
    // These checks run before the lock is taken. A record that is already free gives 0, so a
    // second call on the same record does nothing.
    if (!request || !request->inUse || request->id < 0 || request->id >= library.requestTable.slotCount)
        return 0;
    enterLock(library.requestLock);
    releaseString(&request->url);
    releaseString(&request->saveFileName);
    releaseString(&request->host);
    releaseString(&request->path);
    releaseString(&request->headers);
    releaseString(&request->redirectUrl);
    if (request->saveFile) {
        fclose(request->saveFile);
        request->saveFile = nullptr;
    }
    if (request->socket != InvalidSocket) {
        shutdownAndCloseSocket(request->socket);
        request->socket = InvalidSocket;
    }
    destroyTransferBuffers(request);
    destroyBuffer(&request->bodyBuffer);
    if (request->posting.postStates || request->posting.post)
        releasePost(request);
    if (request->hostLookup) {
        cancelHostLookup(request->hostLookup);
        request->hostLookup = nullptr;
    }
    SecureBlock* secure = &request->secureBlock;
    // The secure session's own cleanup runs only for an active session, and only when a cleanup
    // function is set.
    if (secure->sessionActive) {
        if (secure->secureCleanup)
            secure->secureCleanup(request, secure);
        secure->sessionActive = 0;
    }
    --library.requestTable.activeCount;
    request->inUse = 0;
    // Keeps the rule that every slot below the candidate is in use.
    if (request->id < library.requestTable.lowestFreeCandidate)
        library.requestTable.lowestFreeCandidate = request->id;
    leaveLock(library.requestLock);
    return 1;
}

HttpRequest* findRequest(HttpRequestId id)
{
    enterLock(library.requestLock);
    HttpRequest* found = nullptr;
    if (id >= 0 && id < library.requestTable.slotCount && library.requestTable.slots[id]->inUse)
        found = library.requestTable.slots[id];
    leaveLock(library.requestLock);
    return found;
}

void forEachActiveRequest(void (*visit)(HttpRequest* request))
{
    // Returns without taking the lock when no request is active.
    if (library.requestTable.activeCount <= 0)
        return;
    enterLock(library.requestLock);
    // slotCount and the slot array are read afresh at every step: a callback
    // run by `visit` may have grown the table.
    for (int i = 0; i < library.requestTable.slotCount; ++i) {
        HttpRequest* request = library.requestTable.slots[i];
        if (request->inUse)
            visit(request);
    }
    leaveLock(library.requestLock);
}

void freeAllRequests()
{
    if (!library.requestTable.slots)
        return;
    // Active requests are freed first, then every record and the array. The counters are reset, so
    // a later newRequest grows the table from empty.
    forEachActiveRequest([](HttpRequest* request) { freeRequest(request); });
    for (int i = 0; i < library.requestTable.slotCount; ++i)
        release(library.requestTable.slots[i]);
    release(library.requestTable.slots);
    library.requestTable.slots = nullptr;
    library.requestTable.slotCount = 0;
    library.requestTable.activeCount = 0;
    library.requestTable.lowestFreeCandidate = 0;
}

} // namespace orvan

#include "http/request_table.h"

#include "core/allocator.h"
#include "core/lock.h"
#include "http/post_body.h"
#include "http/request_wait.h"

#include <cstring>

RequestTable requestTable;
int startupCount;
Lock* requestLock;
// A throttled request reads 125 bytes every 250 ms (500 bytes a second) unless
// the caller sets another rate.
int throttleChunkSize = 125;
uint32_t throttleIntervalMs = 250;
uint32_t passBudgetMs = 500;
uint32_t passStartTick;
HttpStartError lastStartError;

namespace {

constexpr int SlotsPerGrowth = 4;

// No slot below this index is free, so the search for the lowest free slot
// starts here: starting many requests stays linear in their number.
int lowestFreeCandidate;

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
    size_t newCount = size_t(requestTable.slotCount) + SlotsPerGrowth;
    HttpRequest** slots = nullptr;
    // Room to wait on every slot's socket is made with the slots, so that a
    // wait never runs short of it.
    if (reserveRequestWaiting(int(newCount)))
        slots = static_cast<HttpRequest**>(reallocate(requestTable.slots, newCount * sizeof(HttpRequest*)));
    if (!slots) {
        for (HttpRequest* record : added)
            release(record);
        return -1;
    }
    int first = requestTable.slotCount;
    for (int i = 0; i < SlotsPerGrowth; ++i)
        slots[first + i] = added[i];
    requestTable.slots = slots;
    requestTable.slotCount = first + SlotsPerGrowth;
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
    for (int i = lowestFreeCandidate; i < requestTable.slotCount; ++i) {
        if (!requestTable.slots[i]->inUse) {
            lowestFreeCandidate = i;
            return i;
        }
    }
    lowestFreeCandidate = requestTable.slotCount;
    return growTable();
}

HttpRequest* newRequest()
{
    enterLock(requestLock);
    HttpRequest* request = nullptr;
    int slot = findFreeSlot();
    if (slot >= 0) {
        request = requestTable.slots[slot];
        memset(request, 0, sizeof *request);
        request->inUse = 1;
        request->id = slot;
        request->kind = ToMemory;
        request->state = StartUp;
        request->socket = InvalidSocket;
        request->totalSize = -1;
        if (setUpTransferBuffers(request)) {
            ++requestTable.activeCount;
        } else {
            destroyTransferBuffers(request);
            request->inUse = 0;
            request = nullptr;
        }
    }
    leaveLock(requestLock);
    return request;
}

int freeRequest(HttpRequest* request)
{
    if (!request || !request->inUse || request->id < 0 || request->id >= requestTable.slotCount)
        return 0;
    enterLock(requestLock);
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
    if (secure->sessionActive) {
        if (secure->secureCleanup)
            secure->secureCleanup(request, secure);
        secure->sessionActive = 0;
    }
    --requestTable.activeCount;
    request->inUse = 0;
    if (request->id < lowestFreeCandidate)
        lowestFreeCandidate = request->id;
    leaveLock(requestLock);
    return 1;
}

HttpRequest* findRequest(HttpRequestId id)
{
    enterLock(requestLock);
    HttpRequest* found = nullptr;
    if (id >= 0 && id < requestTable.slotCount && requestTable.slots[id]->inUse)
        found = requestTable.slots[id];
    leaveLock(requestLock);
    return found;
}

void forEachActiveRequest(void (*visit)(HttpRequest* request))
{
    if (requestTable.activeCount <= 0)
        return;
    enterLock(requestLock);
    // slotCount and the slot array are read afresh at every step: a callback
    // run by `visit` may have grown the table.
    for (int i = 0; i < requestTable.slotCount; ++i) {
        HttpRequest* request = requestTable.slots[i];
        if (request->inUse)
            visit(request);
    }
    leaveLock(requestLock);
}

void freeAllRequests()
{
    if (!requestTable.slots)
        return;
    forEachActiveRequest([](HttpRequest* request) { freeRequest(request); });
    for (int i = 0; i < requestTable.slotCount; ++i)
        release(requestTable.slots[i]);
    release(requestTable.slots);
    requestTable.slots = nullptr;
    requestTable.slotCount = 0;
    requestTable.activeCount = 0;
    lowestFreeCandidate = 0;
}

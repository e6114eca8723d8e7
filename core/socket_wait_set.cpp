/*
 * Owns the arrays of a SocketWaitSet, all sized to one capacity: the socket list, the wanted
 * flags, the readiness flags and the platform's system-call space. reserveSocketWaitSet must make
 * room before addToSocketWaitSet fills slots. Clearing resets only the count, so each round reuses
 * the arrays.
 */
#include "core/socket_wait_set.h"

#include "core/allocator.h"

#include <cstring>

namespace orvan {

namespace {

bool growArray(void** array, size_t bytes)
{
    void* grown = reallocate(*array, bytes);
    if (!grown)
        return false;
    *array = grown;
    return true;
}

} // namespace

int reserveSocketWaitSet(SocketWaitSet** set, int capacity)
{
    SocketWaitSet* target = *set;
    if (!target) {
        target = static_cast<SocketWaitSet*>(allocate(sizeof(SocketWaitSet)));
        if (!target)
            return 0;
        memset(target, 0, sizeof *target);
    }
    // Capacity only grows; a smaller request leaves the arrays as they are.
    if (capacity > target->capacity) {
        // Each array that grows stays valid for the old room if a later one
        // fails, so a set in use keeps working at its old size.
        bool grown = growArray(reinterpret_cast<void**>(&target->sockets), size_t(capacity) * sizeof(SocketHandle)) &&
                     growArray(reinterpret_cast<void**>(&target->wanted), size_t(capacity) * sizeof(int)) &&
                     growArray(reinterpret_cast<void**>(&target->readiness), size_t(capacity) * sizeof(int)) &&
                     growArray(&target->systemSets, socketWaitSystemBytes(capacity));
        if (!grown) {
            // Only a set made by this call is freed. A set passed in stays the caller's, at its
            // old capacity.
            if (!*set)
                freeSocketWaitSet(target);
            return 0;
        }
        target->capacity = capacity;
    }
    *set = target;
    return 1;
}

void freeSocketWaitSet(SocketWaitSet* set)
{
    if (!set)
        return;
    release(set->sockets);
    release(set->wanted);
    release(set->readiness);
    release(set->systemSets);
    release(set);
}

void clearSocketWaitSet(SocketWaitSet* set)
{
    set->count = 0;
}

// Returns the new slot's index, or -1 when the set is full. The same socket added twice takes two
// slots.
int addToSocketWaitSet(SocketWaitSet* set, SocketHandle socket, int wanted)
{
    if (set->count >= set->capacity)
        return -1;
    set->sockets[set->count] = socket;
    set->wanted[set->count] = wanted;
    set->readiness[set->count] = 0;
    return set->count++;
}

int socketReadiness(const SocketWaitSet* set, int index)
{
    return set->readiness[index];
}

// One socket's readiness, the same over either platform's pollSocket.
int isReadable(SocketHandle socket)
{
    int readable = 0;
    return pollSocket(socket, &readable, nullptr, nullptr) == 1 && readable;
}

} // namespace orvan

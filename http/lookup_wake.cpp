/*
 * Keeps one loopback datagram socket that lookup threads send a byte to, so that a wait over
 * sockets also notices finished lookups. The count set at creation is the library's reference;
 * shareLookupWake adds one per lookup, and the release that brings the count to zero closes the
 * socket and frees the record. dropLookupWake clears the library's pointer before releasing, so a
 * later share creates a new wake.
 */
#include "http/lookup_wake.h"

#include "core/allocator.h"
#include "http/library_state.h"

#include <atomic>

namespace orvan {

namespace {

int addReferences(LookupWake* wake, int count)
{
    // fetch_add returns the old value, so adding count gives the new one: from 2, adding -1 yields
    // 1.
    return std::atomic_ref<int>(wake->references).fetch_add(count, std::memory_order_acq_rel) + count;
}

LookupWake* createWake()
{
    LookupWake* wake = static_cast<LookupWake*>(allocate(sizeof(LookupWake)));
    if (!wake)
        return nullptr;
    wake->socket = openDatagramSocket();
    wake->references = 1;
    uint32_t loopback = parseIpv4Address("127.0.0.1");
    if (wake->socket != InvalidSocket && setSocketBlocking(wake->socket, 0) &&
        bindSocket(wake->socket, loopback, 0) == 0) {
        wake->port = socketLocalPort(wake->socket);
        // Port 0 means the bound port could not be read, treated like a bind failure.
        if (wake->port != 0)
            return wake;
    }
    closeSocket(wake->socket);
    release(wake);
    return nullptr;
}

} // namespace

LookupWake* shareLookupWake()
{
    if (!library.lookupWake)
        library.lookupWake = createWake();
    if (library.lookupWake)
        addReferences(library.lookupWake, 1);
    return library.lookupWake;
}

void signalLookupWake(LookupWake* wake)
{
    // The socket sends to itself: one byte is enough, its arrival is the news.
    const char signal = 1;
    sendDatagram(wake->socket, &signal, 1, parseIpv4Address("127.0.0.1"), wake->port);
}

void releaseLookupWake(LookupWake* wake)
{
    // Only the caller whose release reaches zero closes and frees.
    if (!wake || addReferences(wake, -1) != 0)
        return;
    closeSocket(wake->socket);
    release(wake);
}

SocketHandle lookupWakeSocket()
{
    return library.lookupWake ? library.lookupWake->socket : InvalidSocket;
}

void drainLookupWake()
{
    if (!library.lookupWake)
        return;
    char signal[16];
    // Each lookup sends one datagram, so this ends once those sent so far are
    // read; the socket is non-blocking.
    while (receiveDatagram(library.lookupWake->socket, signal, sizeof signal, nullptr, nullptr) > 0) {
    }
}

void dropLookupWake()
{
    LookupWake* wake = library.lookupWake;
    library.lookupWake = nullptr;
    releaseLookupWake(wake);
}

} // namespace orvan

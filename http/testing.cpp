/*
 * Each accessor reads a field of the shared `library` state directly, and the setter stores the
 * connection hook there for requests to use.
 */
#include "http/testing.h"

#include "http/library_state.h"

namespace orvan {

int testingStartupCount()
{
    return library.startupCount;
}

int testingActiveRequests()
{
    return library.requestTable.activeCount;
}

int testingRequestSlots()
{
    return library.requestTable.slotCount;
}

void setConnectionSeam(SocketHandle (*seam)(const char* host, uint16_t port))
{
    library.connectionSeam = seam;
}

} // namespace orvan

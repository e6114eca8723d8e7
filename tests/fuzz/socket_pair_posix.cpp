#include "tests/fuzz/fuzz_support.h"

#include <sys/socket.h>

using namespace orvan;

// A local socket pair: no port, no connection to wait for, and no lingering
// state after the close, so millions of them cost nothing.
bool openSocketPair(SocketHandle* first, SocketHandle* second)
{
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
        return false;
    *first = ends[0];
    *second = ends[1];
    return setSocketBlocking(*first, 0) && setSocketBlocking(*second, 0);
}

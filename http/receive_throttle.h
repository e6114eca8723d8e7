// A throttled request's pacing: set when the request is made, then written
// only by receiveData (socket_io.cpp), which reads at most one small block per
// interval so that a download leaves the line to the game.
#pragma once

#include <cstdint>

namespace orvan {

struct ReceiveThrottle {
    int throttle;          // the caller asked for throttled receiving
    uint32_t lastReadTick; // when the last throttled receive was let through
};

} // namespace orvan

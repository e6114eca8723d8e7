// The availability check: one UDP query to the game's availability service,
// one resend, and a poll that never blocks. It fails open: an unresolvable or
// silent service counts as available.
#pragma once

#include <cstdint>

namespace orvan {

enum AvailabilityResult : int32_t {
    Waiting = 0,
    Available = 1,
    Unavailable = 2,
    TemporarilyUnavailable = 3,
};

// The game name of the last check (at most 63 characters), sent along by the
// patch query, and the last final result, which the patch query requires to
// be Available. Waiting before any check has ended.
extern char registeredGameName[64];
extern AvailabilityResult availabilityResult;

// Registers the name and sends the first query to the service at
// `serviceHost` (a name, resolved here and synchronously, or a dotted
// address) on UDP `port`. The game name must not be longer than 58
// characters. Failures show in the first poll.
void startAvailabilityCheck(const char* gameName, const char* serviceHost, uint16_t port);
// Waiting until the check has a final answer; any other value is final and
// ends the check (stop polling then).
AvailabilityResult pollAvailabilityCheck();

} // namespace orvan

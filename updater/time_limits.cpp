/*
 * Holds the time limits in force, the product's unless tests replace them, and watches the request
 * in flight by stamping updaterState.lastProgressTime on the dialog's clock whenever it moves;
 * quietFor then compares the time since that stamp with a limit. startProgressWatch must run
 * before each request, and its state of -1 makes the first state reported count as a move.
 */
#include "updater/time_limits.h"

#include "updater/updater_state.h"
#include "updater/window_system.h"

namespace {

// Milliseconds: quietServiceMs, then stalledDownloadMs.
constexpr UpdaterTimeLimits ProductLimits = {15000, 60000};

UpdaterTimeLimits current = ProductLimits;

uint32_t now()
{
    return updaterState.windows->currentTime();
}

} // namespace

const UpdaterTimeLimits& updaterTimeLimits()
{
    return current;
}

void replaceUpdaterTimeLimits(const UpdaterTimeLimits& limits)
{
    current = limits;
}

void restoreUpdaterTimeLimits()
{
    current = ProductLimits;
}

void startProgressWatch()
{
    updaterState.lastProgressTime = now();
    updaterState.watchedState = -1;
    updaterState.watchedBytes = 0;
}

void noteProgress(int state, int64_t bytesReceived)
{
    // A change of state alone counts as progress, even with no more bytes.
    if (state == updaterState.watchedState && bytesReceived <= updaterState.watchedBytes)
        return;
    updaterState.watchedState = state;
    updaterState.watchedBytes = bytesReceived;
    updaterState.lastProgressTime = now();
}

void noteBodyBytes(int64_t bytesReceived)
{
    // The connection state is not looked at here: only a larger byte count moves the watch.
    if (bytesReceived <= updaterState.watchedBytes)
        return;
    updaterState.watchedBytes = bytesReceived;
    updaterState.lastProgressTime = now();
}

bool quietFor(uint32_t limitMs)
{
    // Unsigned difference: a wrap of the clock does no harm.
    return now() - updaterState.lastProgressTime > limitMs;
}

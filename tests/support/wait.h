#pragma once

#include "core/clock.h"

// Polls `condition` every few milliseconds until it holds or `timeoutMs`
// passes; returns whether it held.
template <typename Condition>
bool waitUntil(Condition condition, unsigned timeoutMs, unsigned stepMs = 2)
{
    uint32_t start = orvan::millisecondTicks();
    while (!condition()) {
        if (orvan::millisecondTicks() - start > timeoutMs)
            return false;
        orvan::sleepMs(stepMs);
    }
    return true;
}

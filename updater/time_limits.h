// How long the updater waits on a service that has gone quiet. The HTTP
// client has no time limits of its own: its caller decides when to give up
// (through cancelRequest), and a player must never be left facing a dialog
// that waits for ever.
#pragma once

#include <cstdint>

struct UpdaterTimeLimits {
    // The first-run fetch and the version check: no step forward for this
    // long and the service counts as down.
    uint32_t quietServiceMs;
    // The patch download (and its signature): no body byte for this long and
    // the download has failed.
    uint32_t stalledDownloadMs;
};

// 15 s and 60 s.
const UpdaterTimeLimits& updaterTimeLimits();

// Tests only: shorter limits for the rest of the process, or the product's again.
void replaceUpdaterTimeLimits(const UpdaterTimeLimits& limits);
void restoreUpdaterTimeLimits();

// The watch over the request in flight, on the dialog's clock: a request
// makes progress when it moves to another connection state or receives body
// bytes.
void startProgressWatch();
// ProgressCallback arguments worth watching; marks progress when they show some.
void noteProgress(int state, int64_t bytesReceived);
// Marks progress when more body bytes have come than before.
void noteBodyBytes(int64_t bytesReceived);
// True once nothing has moved for more than `limitMs`.
bool quietFor(uint32_t limitMs);

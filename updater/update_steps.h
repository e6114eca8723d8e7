// The update state machine. The main loop calls stepUpdater once per idle
// pass; each call does one short piece of work for updaterState.step and never
// waits: it polls the availability check, lets the HTTP client run a pass, and
// reads the flags that the callbacks below set inside that pass.
#pragma once

#include "http/http.h"

#include <cstdint>

void stepUpdater();

// Reads "mix/version" and, when it holds a valid version not yet asked about
// in this run, starts the patch query. Leaves the step at Finished unless the
// query started (then AwaitPatchQuery). 0 when the version was valid and new,
// -1 otherwise.
int readVersionAndQuery();

// CompletedCallback of the first-run fetch and of the patch download.
int onRequestCompleted(orvan::HttpRequestId request, orvan::HttpResult result, char* body, int64_t length, void* param);

// PatchQueryCallback of the version check.
void onPatchQueryAnswer(int available, int mandatory, const char* versionName, int fileId, const char* downloadUrl,
                        void* param);

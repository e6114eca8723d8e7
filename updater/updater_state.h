// The updater's one run-time record. One process-wide instance: the HTTP and
// patch-query callbacks reach it without a parameter. Touched only on the
// user-interface thread.
#pragma once

#include "core/file.h"
#include "http/http.h"
#include "updater/patch_signature.h"
#include "updater/process_system.h"

#include <cstdint>

class WindowSystem;

enum UpdaterStep : int32_t {
    CheckAvailability = 0,
    FirstRunFetch = 1,
    AwaitPatchQuery = 2,
    AwaitUserChoice = 3,
    Downloading = 4,
    PatchRunning = 5,
    Finished = 6,
};

enum QueryOutcome : int32_t {
    NoAnswer = -1,
    NoPatch = 0,
    PatchOffered = 1,
};

enum MessageId : int {
    MsgDownloadError = 0,
    MsgDeclined = 1,
    MsgApplyError = 2,
    MsgDownloadFailed = 3,
    MsgLoading = 4,
    MsgReceivedBytes = 5,
    MsgChecking = 6,
    MsgNewPatch = 7,
    MsgMandatoryPatch = 8,
    MsgPatching = 9,
    MsgDetectError = 10,
    MsgNoPatch = 11,
    MessageCount = 12,
};

// Twelve Windows-1252 texts indexed by MessageId.
typedef const char* const MessageTable[MessageCount];

struct UpdaterState {
    UpdaterStep step;
    void* dialog; // native dialog window, null when its creation failed
    int dialogShown;
    int cancelRequested;
    int userChoice;
    orvan::HttpRequestId requestId;
    int requestDone;
    orvan::HttpResult requestResult;
    int queryAnswered;
    int patchAvailable;
    int mandatoryPending;
    char downloadUrl[200];
    char patchPath[MaxPathLength];
    ProcessHandle patchProcess;
    uint32_t startTime;
    int firstRunDone;
    int32_t lastVersion;
    int32_t queryOutcome;
    const MessageTable* messages;

    // The body length the completed callback reported.
    int64_t requestLength;
    // Signed patches (updater/patch_signature.h): the signature is being
    // fetched; the patch's length; the patch file held against writers from
    // the check until it has started; the signature's bytes (room for one
    // byte too many, so that an overlong one shows).
    int checkingSignature;
    int64_t patchLength;
    orvan::FileHold patchHold;
    uint8_t signature[MaxPatchSignatureLength + 1];

    // The watch over the request in flight (updater/time_limits.h): when it
    // last moved, and the connection state and body bytes it had then.
    uint32_t lastProgressTime;
    int watchedState;
    int64_t watchedBytes;

    // The systems the logic talks to, set by the entry.
    WindowSystem* windows;
    ProcessSystem* processes;
};

extern UpdaterState updaterState;

// Puts the record in its initial state (lastVersion and queryOutcome -1,
// English texts) with the given systems.
void resetUpdaterState(WindowSystem* windows, ProcessSystem* processes);

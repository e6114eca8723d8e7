// What the dialog shows: its views, its delayed first appearance, the live
// download progress and the final message of a forced check. Everything goes
// through updaterState.windows, with texts from the chosen language.
#pragma once

#include "http/http.h"

#include <cstddef>
#include <cstdint>

// Once more than 1000 ms have passed since startTime, shows the dialog in the
// checking view. Quick runs thus never show anything.
void showDialogAfterDelay();

// The views. Controls always change in the order Yes, No, Cancel, bar, after
// the status text.
void showCheckingView();
void showQuestionView(); // shows the dialog too when it is still hidden
void showDownloadView();
void showPatchingView();

// A modal message box with the current language's text.
void showMessage(int messageId);

// The ProgressCallback of the patch download: rebuilds the progress text and
// moves the bar while the body is read.
void onDownloadProgress(orvan::HttpRequestId request, orvan::HttpState state, const char* data, int64_t length,
                        int64_t bytesReceived, int64_t totalSize, void* param);

// "<loading>\n\n<received bytes label><received>[ /<total>]" with full 64-bit
// counts (total -1: unknown, left out). Returns the text's length.
int formatProgressText(char* text, size_t size, int64_t bytesReceived, int64_t totalSize);
// Bar position 0..ProgressBarEnd for a known total.
int progressPosition(int64_t bytesReceived, int64_t totalSize);

// At the end of a forced check: the detection error when no answer came, "no
// patch" when none was found, nothing when a patch was offered.
void showFinalMessage();

#include "updater/dialog_views.h"

#include "updater/messages.h"
#include "updater/updater_state.h"
#include "updater/window_system.h"

#include <cstdio>

using namespace orvan;

int formatProgressText(char* text, size_t size, int64_t bytesReceived, int64_t totalSize)
{
    // Counts are printed whole: a patch past 2 GiB must not show a negative count.
    int length = snprintf(text, size, "%s\n\n%s%lld", message(MsgLoading), message(MsgReceivedBytes),
                          static_cast<long long>(bytesReceived));
    if (totalSize != -1 && length >= 0 && size_t(length) < size)
        length += snprintf(text + length, size - size_t(length), " /%lld", static_cast<long long>(totalSize));
    return length;
}

int progressPosition(int64_t bytesReceived, int64_t totalSize)
{
    // An empty body is complete as soon as it is announced; dividing by its
    // size would not give a number.
    if (totalSize <= 0)
        return ProgressBarEnd;
    double position = double(bytesReceived) * ProgressBarEnd / double(totalSize);
    return position > ProgressBarEnd ? ProgressBarEnd : int(position);
}

void onDownloadProgress(HttpRequestId, HttpState state, const char*, int64_t, int64_t bytesReceived,
                        int64_t totalSize, void*)
{
    if (state != ReadBody)
        return;
    char text[256];
    formatProgressText(text, sizeof text, bytesReceived, totalSize);
    if (totalSize != -1)
        updaterState.windows->setProgress(progressPosition(bytesReceived, totalSize));
    updaterState.windows->setStatusText(text);
}

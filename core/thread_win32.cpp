/*
 * Starts and releases threads through CreateThread and CloseHandle. The handle stored is the
 * Windows thread handle itself, and closing it leaves the thread running.
 */
#include "core/thread.h"

#include <windows.h>

namespace orvan {

int startThread(ThreadFunction function, unsigned stackSize, void* argument, ThreadHandle* handle)
{
    DWORD threadId = 0;
    HANDLE thread = CreateThread(nullptr, stackSize, function, argument, 0, &threadId);
    if (!thread)
        return -1;
    *handle = reinterpret_cast<ThreadHandle>(thread);
    return 0;
}

int closeThread(ThreadHandle handle)
{
    return CloseHandle(reinterpret_cast<HANDLE>(handle));
}

} // namespace orvan

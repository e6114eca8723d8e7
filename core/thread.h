// Worker threads. The library starts one short-lived thread per host lookup.
#pragma once

#include "core/config.h"

namespace orvan {

struct Thread;
typedef Thread* ThreadHandle;

typedef unsigned long(ORVAN_THREAD_CALL* ThreadFunction)(void* argument);

// Starts `function(argument)` with at least `stackSize` bytes of stack.
// Returns 0 and stores the handle, or -1 leaving `handle` untouched.
int startThread(ThreadFunction function, unsigned stackSize, void* argument, ThreadHandle* handle);
// Gives the handle back; the thread itself runs on to its end. Non-zero on success.
int closeThread(ThreadHandle handle);

} // namespace orvan

#include "core/thread.h"

#include "core/allocator.h"

#include <pthread.h>

struct Thread {
    pthread_t thread;
    ThreadFunction function;
    void* argument;
};

namespace {

// Name resolution through NSS needs far more than the few kilobytes a
// Windows caller asks for, so small requests are raised to this floor.
constexpr size_t minimumStack = 256 * 1024;

void* runThread(void* record)
{
    Thread* thread = static_cast<Thread*>(record);
    thread->function(thread->argument);
    return nullptr;
}

} // namespace

int startThread(ThreadFunction function, unsigned stackSize, void* argument, ThreadHandle* handle)
{
    Thread* thread = static_cast<Thread*>(allocate(sizeof(Thread)));
    if (!thread)
        return -1;
    thread->function = function;
    thread->argument = argument;

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    size_t size = stackSize < minimumStack ? minimumStack : stackSize;
    int failed = pthread_attr_setstacksize(&attributes, size);
    if (!failed)
        failed = pthread_create(&thread->thread, &attributes, &runThread, thread);
    pthread_attr_destroy(&attributes);
    if (failed) {
        release(thread);
        return -1;
    }
    *handle = thread;
    return 0;
}

int terminateThread(ThreadHandle handle)
{
    return handle && pthread_cancel(handle->thread) == 0;
}

int closeThread(ThreadHandle handle)
{
    if (!handle)
        return 0;
    int ok = pthread_detach(handle->thread) == 0;
    release(handle);
    return ok;
}

#include "core/thread.h"

#include "core/allocator.h"

#include <atomic>
#include <new>
#include <pthread.h>

namespace orvan {

// Shared by the handle and the running thread; whichever lets go last frees
// it, so closing the handle at once after the start is safe.
struct Thread {
    pthread_t thread;
    ThreadFunction function;
    void* argument;
    std::atomic<int> holders;
};

namespace {

// Name resolution through NSS needs far more than the few kilobytes a
// Windows caller asks for, so small requests are raised to this floor.
constexpr size_t minimumStack = 256 * 1024;

void letGo(Thread* thread)
{
    if (thread->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        thread->~Thread();
        release(thread);
    }
}

void* runThread(void* record)
{
    Thread* thread = static_cast<Thread*>(record);
    ThreadFunction function = thread->function;
    void* argument = thread->argument;
    letGo(thread);
    function(argument);
    return nullptr;
}

} // namespace

int startThread(ThreadFunction function, unsigned stackSize, void* argument, ThreadHandle* handle)
{
    void* memory = allocate(sizeof(Thread));
    if (!memory)
        return -1;
    Thread* thread = new (memory) Thread;
    thread->function = function;
    thread->argument = argument;
    thread->holders.store(2, std::memory_order_relaxed);

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    size_t size = stackSize < minimumStack ? minimumStack : stackSize;
    int failed = pthread_attr_setstacksize(&attributes, size);
    if (!failed)
        failed = pthread_create(&thread->thread, &attributes, &runThread, thread);
    pthread_attr_destroy(&attributes);
    if (failed) {
        thread->~Thread();
        release(thread);
        return -1;
    }
    *handle = thread;
    return 0;
}

int closeThread(ThreadHandle handle)
{
    if (!handle)
        return 0;
    int ok = pthread_detach(handle->thread) == 0;
    letGo(handle);
    return ok;
}

} // namespace orvan

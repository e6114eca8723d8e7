/*
 * POSIX locks: a recursive pthread mutex inside a block from the library allocator.
 */
#include "core/lock.h"

#include "core/allocator.h"

#include <new>
#include <pthread.h>

namespace orvan {

struct Lock {
    pthread_mutex_t mutex;
};

Lock* createLock()
{
    void* memory = allocate(sizeof(Lock));
    if (!memory)
        return nullptr;
    Lock* lock = new (memory) Lock;
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    // The default mutex type does not let the holding thread lock it again.
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    int failed = pthread_mutex_init(&lock->mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    // On failure the block goes back unused, so createLock returns null and holds nothing.
    if (failed) {
        release(memory);
        return nullptr;
    }
    return lock;
}

void deleteLock(Lock* lock)
{
    if (!lock)
        return;
    pthread_mutex_destroy(&lock->mutex);
    release(lock);
}

void enterLock(Lock* lock)
{
    if (lock)
        pthread_mutex_lock(&lock->mutex);
}

void leaveLock(Lock* lock)
{
    if (lock)
        pthread_mutex_unlock(&lock->mutex);
}

} // namespace orvan

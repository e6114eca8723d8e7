/*
 * Windows locks: a critical section, which the same thread may enter repeatedly, inside a block
 * from the library allocator.
 */
#include "core/lock.h"

#include "core/allocator.h"

#include <new>
#include <windows.h>

namespace orvan {

struct Lock {
    CRITICAL_SECTION section;
};

Lock* createLock()
{
    void* memory = allocate(sizeof(Lock));
    if (!memory)
        return nullptr;
    Lock* lock = new (memory) Lock;
    // This call returns no status, so only the allocation can make createLock fail.
    InitializeCriticalSection(&lock->section);
    return lock;
}

void deleteLock(Lock* lock)
{
    if (!lock)
        return;
    DeleteCriticalSection(&lock->section);
    release(lock);
}

void enterLock(Lock* lock)
{
    if (lock)
        EnterCriticalSection(&lock->section);
}

void leaveLock(Lock* lock)
{
    if (lock)
        LeaveCriticalSection(&lock->section);
}

} // namespace orvan

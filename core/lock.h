// Recursive locks: the thread that holds a lock may enter it again and must
// leave it as often. Every operation ignores a null lock.
#pragma once

namespace orvan {

struct Lock;

// Null when memory is missing.
Lock* createLock();
void deleteLock(Lock* lock);
void enterLock(Lock* lock);
void leaveLock(Lock* lock);

} // namespace orvan

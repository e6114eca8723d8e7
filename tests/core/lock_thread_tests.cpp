#include "core/allocator.h"
#include "core/clock.h"
#include "core/lock.h"
#include "core/thread.h"
#include "tests/support/allocation_faults.h"
#include "tests/support/wait.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace orvan;

namespace {

struct Shared {
    Lock* lock;
    std::atomic<int> started{0};
    std::atomic<int> entered{0};
    std::atomic<int> finished{0};
};

unsigned long ORVAN_THREAD_CALL enterAndLeave(void* argument)
{
    Shared* shared = static_cast<Shared*>(argument);
    shared->started = 1;
    enterLock(shared->lock);
    shared->entered = 1;
    leaveLock(shared->lock);
    shared->finished = 1;
    return 0;
}

} // namespace

TEST(Lock, IsRecursiveAndExcludesOtherThreads)
{
    Shared shared;
    shared.lock = createLock();
    ASSERT_NE(shared.lock, nullptr);
    enterLock(shared.lock);
    enterLock(shared.lock); // the same thread again must not deadlock

    ThreadHandle thread = nullptr;
    ASSERT_EQ(startThread(&enterAndLeave, 4096, &shared, &thread), 0);
    // Only a thread already on its way into the lock shows that it waits.
    ASSERT_TRUE(waitUntil([&] { return shared.started == 1; }, 5000));
    sleepMs(50);
    EXPECT_EQ(shared.entered, 0) << "the other thread got in while the lock was held";
    leaveLock(shared.lock);
    sleepMs(20);
    EXPECT_EQ(shared.entered, 0) << "one leave of two released the lock";
    leaveLock(shared.lock);
    EXPECT_TRUE(waitUntil([&] { return shared.finished == 1; }, 5000));
    EXPECT_NE(closeThread(thread), 0);
    deleteLock(shared.lock);
}

TEST(Lock, NullIsIgnored)
{
    // "None" is a missing lock or block: nothing to enter, leave or free, so
    // no allocator hook may see it.
    AllocationFaults faults;
    enterLock(nullptr);
    leaveLock(nullptr);
    deleteLock(nullptr);
    release(nullptr);
    EXPECT_EQ(faults.allocations(), 0);
    EXPECT_EQ(faults.releases(), 0);

    // And a real lock still works after them.
    Lock* lock = createLock();
    ASSERT_NE(lock, nullptr);
    enterLock(lock);
    leaveLock(lock);
    deleteLock(lock);
    EXPECT_EQ(faults.outstanding(), 0);
}

TEST(Lock, MissingMemoryGivesNoLock)
{
    AllocationFaults faults;
    faults.failNth(1);
    EXPECT_EQ(createLock(), nullptr);
}

TEST(Thread, FailedStartLeavesTheHandleUntouched)
{
    // Fails on every system: the POSIX side cannot allocate its record, the
    // Windows side cannot reserve a 2 GiB stack in a 32-bit process.
    AllocationFaults faults;
    faults.failFrom(1);
    Shared shared;
    ThreadHandle handle = reinterpret_cast<ThreadHandle>(0x1234);
    EXPECT_EQ(startThread(&enterAndLeave, 0x7FFF0000u, &shared, &handle), -1);
    EXPECT_EQ(handle, reinterpret_cast<ThreadHandle>(0x1234));
}

TEST(Clock, TicksAdvanceWithSleep)
{
    // Catches a clock in the wrong unit. Wine's tick count lags behind by
    // up to about a hundred milliseconds, so the lower bound is loose.
    uint32_t start = millisecondTicks();
    sleepMs(300);
    uint32_t elapsed = millisecondTicks() - start;
    EXPECT_GE(elapsed, 150u);
    EXPECT_LT(elapsed, 2000u);
}

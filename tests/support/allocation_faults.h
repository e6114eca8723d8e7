// Allocator hooks for tests: count every allocation the library makes, fail
// the Nth one (or all from the Nth on), and tell what is still held.
#pragma once

#include <cstddef>

class AllocationFaults {
public:
    // Installs the counting hooks; the destructor restores the defaults.
    AllocationFaults();
    ~AllocationFaults();
    AllocationFaults(const AllocationFaults&) = delete;
    AllocationFaults& operator=(const AllocationFaults&) = delete;

    // Fail only the Nth allocation from now (1-based); 0 fails none.
    void failNth(long n);
    // Fail every allocation from the Nth on.
    void failFrom(long n);
    long allocations() const;
    long failures() const;
    // Calls of the release hook, null included.
    long releases() const;
    // Blocks handed out through the hooks and not yet released.
    long outstanding() const;
};

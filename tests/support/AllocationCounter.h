#pragma once

#include <cstddef>

namespace TestSupport
{

// Counts the heap allocations (malloc and friends, and so every operator new) that the calling
// thread makes while an instance lives. Counting needs glibc and is off in sanitizer builds, whose
// runtimes own malloc; tests check isAvailable() and skip otherwise.
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter() noexcept;
    ~ScopedAllocationCounter();

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

    std::size_t getCount() const noexcept;

    static bool isAvailable() noexcept;

private:
    std::size_t startCount;
};

} // namespace TestSupport

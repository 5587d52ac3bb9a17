/*
 * Counts heap allocations per thread, so that a test can check that a stretch of code allocates
 * nothing. On glibc builds without a sanitizer, the definitions below replace malloc, calloc,
 * realloc, aligned_alloc, memalign and posix_memalign for the whole process. Each one bumps a
 * thread-local counter and forwards to glibc's __libc_ entry points. ScopedAllocationCounter
 * remembers the counter when it is built, and getCount returns the growth since then, so only
 * allocations made on that thread are seen. isAvailable tells a test whether counting is compiled
 * in; otherwise the counter never moves and getCount stays 0.
 */
#include "AllocationCounter.h"

#include <cerrno>
#include <cstdlib>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
// Under these sanitizers the counting replacements are left out, and isAvailable reports false.
#define DZ_SANITIZER_OWNS_MALLOC 1
#endif
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define DZ_SANITIZER_OWNS_MALLOC 1
#endif

#if defined(__GLIBC__) && ! defined(DZ_SANITIZER_OWNS_MALLOC)
// Counting needs glibc, because the replacements forward to its __libc_ entry points.
#define DZ_COUNT_ALLOCATIONS 1
#endif

namespace
{
// Constant-initialised, so reading them from inside malloc needs no allocation of its own.
thread_local std::size_t allocationsOnThisThread = 0;
} // namespace

#if DZ_COUNT_ALLOCATIONS

// glibc's own entry points; the definitions below take the place of the public names for the
// whole process and forward to them.
extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);
extern "C" void* __libc_memalign (std::size_t, std::size_t);

extern "C" void* malloc (std::size_t size)
{
    ++allocationsOnThisThread;
    return __libc_malloc (size);
}

extern "C" void* calloc (std::size_t count, std::size_t size)
{
    ++allocationsOnThisThread;
    return __libc_calloc (count, size);
}

extern "C" void* realloc (void* pointer, std::size_t size)
{
    // A realloc counts as one allocation whatever it does, whether it grows, shrinks or is given a
    // null pointer.
    ++allocationsOnThisThread;
    return __libc_realloc (pointer, size);
}

extern "C" void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    ++allocationsOnThisThread;
    return __libc_memalign (alignment, size);
}

extern "C" void* memalign (std::size_t alignment, std::size_t size)
{
    ++allocationsOnThisThread;
    return __libc_memalign (alignment, size);
}

extern "C" int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    // Bad alignments are rejected before counting: the alignment must be a power of two and a
    // multiple of the pointer size. For example, 24 fails the power-of-two test, since 24 & 23 is
    // 16.
    if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;

    ++allocationsOnThisThread;
    auto* pointer = __libc_memalign (alignment, size);

    // A failed allocation still counts, returns ENOMEM and leaves *result as it was.
    if (pointer == nullptr)
        return ENOMEM;

    *result = pointer;
    return 0;
}

#endif

namespace TestSupport
{

ScopedAllocationCounter::ScopedAllocationCounter() noexcept : startCount (allocationsOnThisThread) {}

ScopedAllocationCounter::~ScopedAllocationCounter() = default;

// The result is only meaningful on the thread that built the counter, because the count is
// thread-local.
std::size_t ScopedAllocationCounter::getCount() const noexcept { return allocationsOnThisThread - startCount; }

bool ScopedAllocationCounter::isAvailable() noexcept
{
#if DZ_COUNT_ALLOCATIONS
    return true;
#else
    return false;
#endif
}

} // namespace TestSupport

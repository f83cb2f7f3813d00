/*
 * Replaces the global operator new and delete with malloc and free, adding one to a shared counter
 * per call while the flag is on. Array and sized forms forward to the plain ones, so each call
 * counts once.
 */
#include "allocation_counter.h"

#include <cstdlib>
#include <new>

namespace vl::test {
std::atomic<bool> countingAllocations{false};
std::atomic<long> allocationCount{0};
} // namespace vl::test

void* operator new(std::size_t size)
{
    if (vl::test::countingAllocations.load(std::memory_order_relaxed))
        vl::test::allocationCount.fetch_add(1);
    // malloc(0) may return null, which would wrongly end in bad_alloc.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept
{
    if (p && vl::test::countingAllocations.load(std::memory_order_relaxed))
        vl::test::allocationCount.fetch_add(1);
    std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

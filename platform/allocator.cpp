// The outside allocator over the C heap: the heap is already thread-safe and keeps no pools of ours,
// so Purge only asks the heap to return free pages.
#include "platform/allocator.h"

#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <sys/mman.h>

void* rtAllocator::Alloc(unsigned size)
{
    // A zero-byte request still yields a distinct block, as callers compare pointers.
    return std::malloc(size ? size : 1);
}

void* rtAllocator::AllocZeroed(unsigned size)
{
    void* block = std::calloc(size ? size : 1, 1);
    // A large block (a compiled program's records) is filled in order from its start: huge pages
    // take one fault per 2 MB instead of one per 4 kB.
    constexpr std::uintptr_t kHugePage = 2u << 20;
    if (block && size >= 4 * kHugePage) {
        const auto start = (reinterpret_cast<std::uintptr_t>(block) + kHugePage - 1) & ~(kHugePage - 1);
        const auto end = (reinterpret_cast<std::uintptr_t>(block) + size) & ~(kHugePage - 1);
        if (end > start)
            ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    }
    return block;
}

void rtAllocator::Free(void* block)
{
    std::free(block);
}

void rtAllocator::Purge()
{
    malloc_trim(0);
}

// The outside allocator over the C heap: the heap is already thread-safe and keeps no pools of ours,
// so Purge only asks the heap to return free pages.
#include "platform/allocator.h"

#include <cstdlib>
#include <malloc.h>

void* rtAllocator::Alloc(unsigned size)
{
    // A zero-byte request still yields a distinct block, as callers compare pointers.
    return std::malloc(size ? size : 1);
}

void rtAllocator::Free(void* block)
{
    std::free(block);
}

void rtAllocator::Purge()
{
    malloc_trim(0);
}

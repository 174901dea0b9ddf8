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

namespace {

constexpr std::uintptr_t kHugePage = 2u << 20;

// Asks for huge pages over the whole huge pages inside [block, block + size).
void AdviseHugePages(void* block, std::size_t size)
{
    const auto start = (reinterpret_cast<std::uintptr_t>(block) + kHugePage - 1) & ~(kHugePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(block) + size) & ~(kHugePage - 1);
    if (end > start)
        ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

}  // namespace

void* rtAllocator::AllocZeroed(unsigned size)
{
    void* block = std::calloc(size ? size : 1, 1);
    // A large block (a compiled program's records) is filled in order from its start.
    if (block && size >= 4 * kHugePage)
        AdviseHugePages(block, size);
    return block;
}

void* rtAllocator::AllocLarge(unsigned size)
{
    if (size < kHugePage / 2)
        return Alloc(size);
    // Whole huge pages: one of them costs less to fill than the small pages of half of it.
    const std::size_t whole = (std::size_t{size} + kHugePage - 1) & ~(kHugePage - 1);
    void* block = nullptr;
    if (posix_memalign(&block, kHugePage, whole) != 0)
        return nullptr;
    AdviseHugePages(block, whole);
    return block;
}

void* rtAllocator::Resize(void* block, unsigned size)
{
    void* resized = std::realloc(block, size ? size : 1);
    if (resized && size >= 4 * kHugePage)
        AdviseHugePages(resized, size);
    return resized;
}

void rtAllocator::Free(void* block)
{
    std::free(block);
}

void rtAllocator::Purge()
{
    malloc_trim(0);
}

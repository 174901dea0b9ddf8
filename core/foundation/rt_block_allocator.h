// Raw storage for the script core's containers and for objects that live in the outside allocator's
// blocks. Every container takes a block allocator as a template argument so tests can make it fail.
#pragma once

#include <climits>
#include <cstddef>
#include <new>

#include "platform/allocator.h"

// The default block source: the outside allocator. Its size argument is 32 bits wide, so a larger
// request fails here instead of being truncated into a block smaller than the caller expects.
struct RtBlockAllocator {
    static void* Alloc(std::size_t bytes) noexcept
    {
        if (bytes > UINT_MAX)
            return nullptr;
        return rtAllocator::Alloc(static_cast<unsigned>(bytes));
    }
    // A block whose bytes are all zero.
    static void* AllocZeroed(std::size_t bytes) noexcept
    {
        if (bytes > UINT_MAX)
            return nullptr;
        return rtAllocator::AllocZeroed(static_cast<unsigned>(bytes));
    }
    // A large block filled from its start, on huge pages where the system has them; not zeroed.
    static void* AllocLarge(std::size_t bytes) noexcept
    {
        if (bytes > UINT_MAX)
            return nullptr;
        return rtAllocator::AllocLarge(static_cast<unsigned>(bytes));
    }
    static void Free(void* block) noexcept { rtAllocator::Free(block); }
};

// Base for classes whose objects are allocated from the outside allocator: `new` and `delete`
// (also through a virtual destructor) go to rtAllocator. Plain `new` throws std::bad_alloc when the
// allocator is exhausted; `new (std::nothrow)` gives null.
struct RtAllocated {
    static void* operator new(std::size_t size)
    {
        if (void* block = RtBlockAllocator::Alloc(size))
            return block;
        throw std::bad_alloc();
    }
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept
    {
        return RtBlockAllocator::Alloc(size);
    }
    static void operator delete(void* block) noexcept { RtBlockAllocator::Free(block); }
    static void operator delete(void* block, const std::nothrow_t&) noexcept { RtBlockAllocator::Free(block); }
};

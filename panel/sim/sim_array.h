// Growable arrays of the lathe simulator (contours, point lists, tool path). They take their blocks
// from the ordinary C heap of the panel library, not from the outside allocator.
#pragma once

#include <climits>
#include <cstdlib>

#include "core/foundation/linear_array.h"
#include "platform/allocator.h"

namespace sim {

struct HeapBlockAllocator {
    static void* Alloc(std::size_t bytes) noexcept { return std::malloc(bytes); }
    // The block resized, its bytes kept up to the smaller size; null when it cannot be (the block
    // then stays as it was). A long stock's element array grows this way, a large block on huge
    // pages, without a copy of what it holds.
    static void* Resize(void* block, std::size_t bytes) noexcept
    {
        return bytes > UINT_MAX ? nullptr : rtAllocator::Resize(block, static_cast<unsigned>(bytes));
    }
    static void Free(void* block) noexcept { std::free(block); }
};

template <class T>
using SimArray = LinearArray<T, HeapBlockAllocator>;

template <class T, class Less>
using SimSortedArray = LinearSortedArray<T, Less, HeapBlockAllocator>;

}  // namespace sim

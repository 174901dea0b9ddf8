// Growable arrays of the lathe simulator (contours, point lists, tool path). They take their blocks
// from the ordinary C heap of the panel library, not from the outside allocator.
#pragma once

#include <cstdlib>

#include "core/foundation/linear_array.h"

namespace sim {

struct HeapBlockAllocator {
    static void* Alloc(std::size_t bytes) noexcept { return std::malloc(bytes); }
    static void Free(void* block) noexcept { std::free(block); }
};

template <class T>
using SimArray = LinearArray<T, HeapBlockAllocator>;

template <class T, class Less>
using SimSortedArray = LinearSortedArray<T, Less, HeapBlockAllocator>;

}  // namespace sim

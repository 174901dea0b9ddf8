// The outside allocator: the one family of memory blocks that arrays, queues and interpreter
// objects of every library but the driver emulator are built in.
#pragma once

#include <cstddef>

#include "platform/platform_api.h"

class PLATFORM_API rtAllocator {
public:
    // A block of at least `size` bytes, valid until freed; null when no memory is left.
    // Safe from any thread.
    static void* Alloc(unsigned size);
    // As Alloc, with every byte zero. Fresh pages come zeroed from the system and are not touched,
    // so a large reservation costs memory only where it is used.
    static void* AllocZeroed(unsigned size);
    // A block for a large store that is filled from its start (an arena's block): aligned on the
    // system's huge pages and advised to use them, so filling it takes a fault per 2 MB instead of
    // one per 4 kB; from half a huge page on, the block is whole huge pages. Not zeroed. Freed with
    // Free.
    static void* AllocLarge(unsigned size);
    // The block resized to `size` bytes, in place where the heap can, its bytes kept up to the
    // smaller size; null when no memory is left (the block then stays as it was). A large block is
    // advised to use huge pages, so that the part a growth adds is filled a fault per 2 MB, and the
    // heap moves a block that large by remapping its pages, not by copying them. Any block of the
    // C heap may be resized, not only this allocator's.
    static void* Resize(void* block, unsigned size);
    // Gives back a block that Alloc, AllocZeroed, AllocLarge or Resize returned; null is ignored.
    static void Free(void* block);
    // Called once when the tool chain is unloaded; gives cached memory back to the system.
    static void Purge();
};

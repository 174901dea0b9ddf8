// CArena: a bump allocator for many small objects that all go at once. Blocks come from the outside
// allocator; an allocation moves a cursor, nothing is freed one by one, and Release gives every block
// back. A compiled program keeps its parsed expressions in one; a lone interpreter keeps its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "core/foundation/rt_block_allocator.h"

class CArena {
public:
    // The first block holds firstBlock bytes (header included); each further one twice the last,
    // up to maxBlock. Blocks of 2 MB and more come as the allocator's large blocks, on huge pages
    // where the system has them.
    explicit CArena(std::size_t firstBlock = 1024, std::size_t maxBlock = 8u << 20) noexcept
        : m_nextSize(firstBlock), m_maxSize(maxBlock)
    {}
    CArena(const CArena&) = delete;
    CArena& operator=(const CArena&) = delete;
    ~CArena() { Release(); }

    // Aligned storage of `bytes`, valid until Release; null when no block could be had.
    void* Allocate(std::size_t bytes, std::size_t align = alignof(std::max_align_t)) noexcept
    {
        auto cursor = (reinterpret_cast<std::uintptr_t>(m_cursor) + align - 1) & ~(std::uintptr_t(align) - 1);
        if (!m_cursor || cursor + bytes > reinterpret_cast<std::uintptr_t>(m_end)) {
            if (!Grow(bytes + align))
                return nullptr;
            cursor = (reinterpret_cast<std::uintptr_t>(m_cursor) + align - 1) & ~(std::uintptr_t(align) - 1);
        }
        m_cursor = reinterpret_cast<char*>(cursor + bytes);
        return reinterpret_cast<void*>(cursor);
    }

    // A NUL-terminated copy of text (null stays null); null when no block could be had.
    char* CopyText(const char* text) noexcept
    {
        if (!text)
            return nullptr;
        const std::size_t length = std::strlen(text) + 1;
        auto* copy = static_cast<char*>(Allocate(length, 1));
        if (copy)
            std::memcpy(copy, text, length);
        return copy;
    }

    // Whether p points into one of this arena's blocks.
    bool Owns(const void* p) const noexcept
    {
        const auto* byte = static_cast<const char*>(p);
        for (const Block* block = m_blocks; block; block = block->next) {
            const auto* start = reinterpret_cast<const char*>(block);
            if (byte >= start && byte < start + block->size)
                return true;
        }
        return false;
    }

    // Takes every block of other; other is left empty (its next block size stays). What other
    // handed out stays valid and now goes with this arena.
    void Adopt(CArena& other) noexcept
    {
        if (!other.m_blocks)
            return;
        Block* last = other.m_blocks;
        while (last->next)
            last = last->next;
        // Behind this arena's current block, so its cursor keeps filling the block it is in.
        if (m_blocks) {
            last->next = m_blocks->next;
            m_blocks->next = other.m_blocks;
        } else {
            last->next = nullptr;
            m_blocks = other.m_blocks;
            m_cursor = other.m_cursor;
            m_end = other.m_end;
        }
        other.m_blocks = nullptr;
        other.m_cursor = other.m_end = nullptr;
    }

    // Gives back every block: all that was handed out is gone.
    void Release() noexcept
    {
        for (Block* block = m_blocks; block;)
            RtBlockAllocator::Free(std::exchange(block, block->next));
        m_blocks = nullptr;
        m_cursor = m_end = nullptr;
    }

    bool IsEmpty() const noexcept { return m_blocks == nullptr; }

    // The next block holds at least `bytes` (for a user that knows it will need much).
    void ReserveNext(std::size_t bytes) noexcept
    {
        if (bytes > m_nextSize)
            m_nextSize = bytes;
    }

private:
    struct alignas(std::max_align_t) Block {
        Block* next;
        std::size_t size;
    };
    static constexpr std::size_t kLargeFrom = 2u << 20;

    bool Grow(std::size_t need) noexcept
    {
        std::size_t size = m_nextSize;
        while (size < need + sizeof(Block))
            size *= 2;
        void* raw = size >= kLargeFrom ? RtBlockAllocator::AllocLarge(size) : RtBlockAllocator::Alloc(size);
        if (!raw)
            return false;
        if (m_nextSize < m_maxSize)
            m_nextSize *= 2;
        auto* block = new (raw) Block{m_blocks, size};
        m_blocks = block;
        m_cursor = reinterpret_cast<char*>(block + 1);
        m_end = reinterpret_cast<char*>(block) + size;
        return true;
    }

    Block* m_blocks = nullptr;  // the current block first
    char* m_cursor = nullptr;
    char* m_end = nullptr;
    std::size_t m_nextSize;
    std::size_t m_maxSize;
};

// Tracked allocation of the preprocessor: a size word before each block, every block recorded
// so that a run's release frees what the run left behind.
#include "compiler/cpp/pp_memory.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/allocator.h"

namespace zpp {

namespace {
// The size word keeps the requested size; 8 bytes keep the user bytes aligned for any record.
constexpr size_t kHeader = 8;

inline unsigned char* UserOf(void* raw)
{
    return static_cast<unsigned char*>(raw) + kHeader;
}
inline void* RawOf(void* user)
{
    // Integer arithmetic: the pointer may not come from Alloc at all (a tolerated free).
    return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(user) - kHeader);
}
inline uint32_t SizeOf(void* user)
{
    uint32_t size;
    std::memcpy(&size, RawOf(user), sizeof size);
    return size;
}
}  // namespace

void PpMemory::Exhausted()
{
    if (programName && *programName)
        std::fprintf(stderr, "%s: Memory exhausted.\n", programName);
    else
        std::fputs("Memory exhausted.\n", stderr);
    throw PpRunEnd{};
}

void* PpMemory::Alloc(size_t size)
{
    // The size word is 32 bits wide; a larger request cannot be recorded.
    if (size > UINT32_MAX - kHeader)
        Exhausted();
    void* raw = rtAllocator::Alloc(static_cast<unsigned>(size + kHeader));
    if (!raw)
        Exhausted();
    uint32_t size32 = static_cast<uint32_t>(size);
    std::memcpy(raw, &size32, sizeof size32);
    std::memset(UserOf(raw), 0, size);
    m_tracker[raw] = true;
    return UserOf(raw);
}

char* PpMemory::Strdup(const char* text)
{
    return SaveString(text, std::strlen(text));
}

char* PpMemory::SaveString(const char* text, size_t length)
{
    char* copy = static_cast<char*>(Alloc(length + 1));
    std::memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

void* PpMemory::Realloc(void* block, size_t size)
{
    if (!block)
        return Alloc(size);
    if (size > UINT32_MAX - kHeader)
        Exhausted();
    auto it = m_tracker.find(RawOf(block));
    bool tracked = it != m_tracker.end() && it->second;
    uint32_t oldSize = SizeOf(block);
    void* raw = rtAllocator::Alloc(static_cast<unsigned>(size + kHeader));
    if (!raw)
        Exhausted();
    uint32_t size32 = static_cast<uint32_t>(size);
    std::memcpy(raw, &size32, sizeof size32);
    std::memcpy(UserOf(raw), block, oldSize < size ? oldSize : size);
    if (tracked) {
        it->second = false;
        rtAllocator::Free(RawOf(block));
    }
    m_tracker[raw] = true;
    return UserOf(raw);
}

void PpMemory::Free(void* block)
{
    if (!block)
        return;
    auto it = m_tracker.find(RawOf(block));
    if (it == m_tracker.end() || !it->second)
        return;
    rtAllocator::Free(it->first);
    it->second = false;
}

void PpMemory::FreeAll()
{
    for (auto& [raw, live] : m_tracker)
        if (live)
            rtAllocator::Free(raw);
    m_tracker.clear();
}

size_t PpMemory::LiveBlocks() const
{
    size_t n = 0;
    for (auto& entry : m_tracker)
        n += entry.second ? 1 : 0;
    return n;
}

}  // namespace zpp

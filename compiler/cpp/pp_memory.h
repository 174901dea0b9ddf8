// Memory of one preprocessor run: zeroed blocks from the outside allocator, each tracked so that
// the end of the run frees whatever is left. Used by every part of the preprocessor.
#pragma once

#include <cstddef>
#include <unordered_map>

namespace zpp {

// Thrown to end a run (memory exhausted, fatal error with a file name, --help); the driver catches it.
struct PpRunEnd {
    int code = -1;
};

// Thrown after a fatal message that must end the run at once (macros or includes nested beyond the
// stack's limit, whose rescans would otherwise go on for an exponential time); the error count
// stays at its limit.
struct PpFatalEnd {};

class PpMemory {
public:
    PpMemory() = default;
    PpMemory(const PpMemory&) = delete;
    PpMemory& operator=(const PpMemory&) = delete;
    ~PpMemory() { FreeAll(); }

    // `size` zeroed bytes; throws PpRunEnd when the allocator has no memory left.
    void* Alloc(size_t size);
    void* AllocArray(size_t count, size_t size) { return Alloc(count * size); }
    char* Strdup(const char* text);
    char* SaveString(const char* text, size_t length);
    // Keeps the first min(old, new) bytes; bytes beyond them are not zeroed. Null behaves as Alloc.
    void* Realloc(void* block, size_t size);
    // Null, untracked and already freed pointers are ignored.
    void Free(void* block);
    void FreeAll();
    size_t LiveBlocks() const;

    // Name that prefixes the "Memory exhausted." notice.
    const char* programName = nullptr;

private:
    [[noreturn]] void Exhausted();
    // Block start (the size word) of every block handed out; false once freed.
    std::unordered_map<void*, bool> m_tracker;
};

}  // namespace zpp

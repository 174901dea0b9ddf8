// The preprocessor's tracked memory: tolerant frees, moves to a new size, release of a run's leftovers.
#include <gtest/gtest.h>

#include <cstring>

#include "compiler/cpp/pp_memory.h"

namespace {

// Checks the tracked allocator by its count of live blocks after each mix of allocation, resize
// and free. Each test builds its own allocator, so counts start from zero and nothing is carried
// from one test to the next. Contents are compared byte by byte, because zeroed new memory and
// kept leading bytes are promises the counter cannot show.
TEST(PpMemory, FreeingTwiceOrUntrackedPointerIsIgnored)
{
    zpp::PpMemory mem;
    void* p = mem.Alloc(16);
    mem.Free(p);
    mem.Free(p);
    int local = 0;
    mem.Free(&local);
    mem.Free(nullptr);
    EXPECT_EQ(mem.LiveBlocks(), 0u);
}

TEST(PpMemory, NewBlocksAreZeroed)
{
    zpp::PpMemory mem;
    auto* p = static_cast<unsigned char*>(mem.Alloc(64));
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(p[i], 0);
}

TEST(PpMemory, ReallocKeepsLeadingBytes)
{
    zpp::PpMemory mem;
    char* p = static_cast<char*>(mem.Alloc(8));
    // Seven letters and the closing NUL fill the eight bytes exactly.
    std::memcpy(p, "abcdefg", 8);
    p = static_cast<char*>(mem.Realloc(p, 4));
    EXPECT_EQ(std::memcmp(p, "abcd", 4), 0);
    p = static_cast<char*>(mem.Realloc(p, 4096));
    EXPECT_EQ(std::memcmp(p, "abcd", 4), 0);
    EXPECT_EQ(mem.LiveBlocks(), 1u);
    // With a null pointer Realloc acts as Alloc: the block is zeroed and counted as a second one.
    char* q = static_cast<char*>(mem.Realloc(nullptr, 3));
    EXPECT_EQ(q[0], 0);
    EXPECT_EQ(mem.LiveBlocks(), 2u);
}

TEST(PpMemory, FreeAllReleasesEveryBlock)
{
    zpp::PpMemory mem;
    for (int i = 0; i < 100; ++i)
        mem.Alloc(static_cast<size_t>(i) + 1);
    mem.Free(mem.Strdup("x"));
    EXPECT_EQ(mem.LiveBlocks(), 100u);
    mem.FreeAll();
    EXPECT_EQ(mem.LiveBlocks(), 0u);
}

}  // namespace

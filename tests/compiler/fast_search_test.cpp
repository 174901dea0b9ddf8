// The 8-bit substring search used for the preprocessor marker and the library markers.
#include <gtest/gtest.h>

#include <string>

#include "core/foundation/fast_search.h"

namespace {

// One search with its result: expected is the zero-based byte offset of the first match, or -1
// when there is none.
struct FindCase {
    const char* pattern;
    std::string text;
    int expected;
};

class FastSearchFinds : public ::testing::TestWithParam<FindCase> {};

TEST_P(FastSearchFinds, FirstOccurrenceOrMinusOne)
{
    const FindCase& c = GetParam();
    CFastSearchA search(c.pattern);
    EXPECT_EQ(search.Find(c.text.data(), static_cast<int32_t>(c.text.size())), c.expected);
}

// The cases cover partial and overlapping matches. In "$$UseCP $$UseCPP" the first try fails on
// its eighth byte, a space, and the match starts at 8; "aaa" fits "aaaa" at 0 and 1, and the first
// counts.
INSTANTIATE_TEST_SUITE_P(Cases, FastSearchFinds,
                         ::testing::Values(FindCase{"$$Info:", "x$$Info: text", 1}, FindCase{"$$Info:", "$$Info", -1},
                                           FindCase{"$$UseCPP", "// $$UseCPP\nG01", 3},
                                           FindCase{"$$UseCPP", "$$UseCP $$UseCPP", 8}, FindCase{"abc", "ababcabc", 2},
                                           FindCase{"aaa", "aaaa", 0}, FindCase{"needle", "no match in here", -1},
                                           FindCase{"\xC3\xA9t", std::string("caf\xC3\xA9t"), 3},
                                           FindCase{"end", "the end", 4}, FindCase{"x", "", -1}));

TEST(FastSearch, LooksOnlyAtTheGivenLength)
{
    CFastSearchA search("CPP");
    const char text[] = "UseCPP";
    // Five bytes end at "UseCP", although the array goes on with the last P; the match at 3 needs
    // bytes 3 to 5, hence a length of 6.
    EXPECT_EQ(search.Find(text, 5), -1);
    EXPECT_EQ(search.Find(text, 6), 3);
}

TEST(FastSearch, LongPatternIsCutTo255Bytes)
{
    const std::string pattern(300, 'a');
    CFastSearchA search(pattern.c_str());
    EXPECT_EQ(std::string(search.Pattern()).size(), 255u);
    // These 256 bytes could not hold the full 300-byte pattern, so a match at 1 shows that the
    // search uses the cut one.
    const std::string text = "b" + std::string(255, 'a');
    EXPECT_EQ(search.Find(text.data(), static_cast<int32_t>(text.size())), 1);
}

TEST(FastSearch, BytesAbove127AreComparedUnsigned)
{
    // Where char is signed these two bytes are negative values; the match at 1, after 0x7F, shows
    // they are still found.
    CFastSearchA search("\xFF\x80");
    const std::string text = "\x7F\xFF\x80";
    EXPECT_EQ(search.Find(text.data(), 3), 1);
}

}  // namespace

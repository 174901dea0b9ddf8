// The text of a block's word as its line writes it, which the driver's and the executor's messages
// name: found as the compiler splits a block into words.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/source_word.h"

namespace {

TEST(SourceWord, AWordRunsToTheNextWordsLetter)
{
    const struct {
        const char* line;
        char letter;
        const char* text;
    } cases[] = {
        {"G0 Z P1", 'Z', "P1"},
        {"G0 X P10 Z5", 'X', "P10"},
        {"G0 Z P10 + 1 ; to the face", 'Z', "P10 + 1"},
        {"G1 X(P1 * 2) F100", 'X', "(P1 * 2)"},
        {"G0X1Z2", 'Z', "2"},
        {"g92 z-12.5", 'Z', "-12.5"},
        {"G1 dZ P1", 'Z', "P1"},
        {"G1 X SIN(P1) Z3", 'X', "SIN(P1)"},
        {"G1 X-P1 Z3", 'X', "-P1"},
        // The compiler reads an E after a number as a word of its own.
        {"G0 Z-1e12", 'Z', "-1"},
        {"G0 X1 ; Z5 in a comment", 'Z', ""},
        {"G0 X1", 'Z', ""},
        // Two words of the letter (two blocks on one line): which one is meant is not known.
        {"G0 Z5 G1 dZ P1", 'Z', ""},
        {"G0 dZ5 G1 Z P1 F100", 'Z', ""},
        {"G0 Z5 G1 X P1 F100", 'X', "P1"},
        {"G0 X1 Z2 G1 X3", 'Z', "2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(source_word::WordText(c.line, c.letter), c.text) << c.line;
}

// Only a lower-case d makes a word incremental, as the compiler reads it: "DZ5" is a word D and Z5.
TEST(SourceWord, AWordWrittenWithDIsIncremental)
{
    const struct {
        const char* line;
        char letter;
        const char* text;
        bool incremental;
    } cases[] = {
        {"G1 dZ P1", 'Z', "P1", true},  {"G1 Z P1", 'Z', "P1", false}, {"G1 X1 dZ-5 F2", 'Z', "-5", true},
        {"G1 dX1 Z5", 'Z', "5", false}, {"G1 DZ5", 'Z', "5", false},   {"g1 dz(P1 * 2)", 'Z', "(P1 * 2)", true},
        {"G1 dX1", 'Z', "", false},
    };
    for (const auto& c : cases) {
        const source_word::Word word = source_word::FindWord(c.line, c.letter);
        EXPECT_EQ(word.text, c.text) << c.line;
        EXPECT_EQ(word.incremental, c.incremental) << c.line;
    }
    // A line that begins with the letter: the byte before the line is not read as a prefix.
    const std::string_view after = std::string_view("dZ5").substr(1);
    EXPECT_FALSE(source_word::FindWord(after, 'Z').incremental);
    EXPECT_EQ(source_word::FindWord(after, 'Z').text, "5");
}

TEST(SourceWord, OnlyANumberAsItStandsIsALiteral)
{
    for (const char* literal : {"5", "-12.5", "+.5", "3."})
        EXPECT_TRUE(source_word::IsLiteral(literal)) << literal;
    for (const char* other : {"", "-", ".", "P1", "1e5", "(5)", "5 + 1", "1.2.3"})
        EXPECT_FALSE(source_word::IsLiteral(other)) << other;
}

TEST(SourceWord, AValueReadsBackExactly)
{
    EXPECT_EQ(source_word::ValueText(-1e12), "-1e+12");
    EXPECT_EQ(source_word::ValueText(0.1), "0.1");
    EXPECT_EQ(source_word::ValueText(std::numeric_limits<double>::infinity()), "inf");
    EXPECT_EQ(source_word::ValueText(-std::nan("")), "nan");
    const double awkward = 1.0 / 3.0;
    EXPECT_EQ(std::stod(source_word::ValueText(awkward)), awkward);
}

}  // namespace

// The compiler's message table: every id has its text, byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "compiler/messages.h"

using zelvo::compiler::MessageText;

namespace {

// Looks texts up by id and compares them as C strings, so accents, line breaks and format
// placeholders all count. An id without a text must yield an empty string, not null, because
// EXPECT_STREQ tells the two apart.
TEST(CompilerMessages, TextsStandUnderTheirIds)
{
    EXPECT_STREQ(MessageText(3001), "Chybí klíčové slovo END pro %s");
    EXPECT_STREQ(MessageText(3018), "%s(%i): Neznámý text %s");
    EXPECT_STREQ(MessageText(3020), "Neznámý text v G funkci nebo syntaktická chyba:\n%s");
    EXPECT_STREQ(MessageText(3030), "Upozornění: nedostatek fyzické paměti.\nVolná paměť: %u kB\nPožadováno:  %u kB");
    EXPECT_STREQ(MessageText(3032), "Probíhá počáteční kontrola textu...");
    EXPECT_STREQ(MessageText(81), "Preprocessor syntax error: '%s'");
}

TEST(CompilerMessages, UnknownIdsHaveNoText)
{
    // 3019 is a gap inside the range; 3000 lies just below it.
    for (int id : {0, 3000, 3019, 3100, -1})
        EXPECT_STREQ(MessageText(id), "") << id;
}

TEST(CompilerMessages, EveryIdFrom3001To3032HasText)
{
    for (int id = 3001; id <= 3032; ++id) {
        if (id == 3019)
            continue;
        // Wrapping the result in std::string compares characters rather than pointers.
        EXPECT_NE(std::string(MessageText(id)), "") << id;
    }
}

}  // namespace

// The message table and the last error: every id's exact text, the code-to-id rule, and the last
// error kept per thread.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "core/script/interpreter.h"
#include "core/script/script_messages.h"

namespace {

// Each line of the data file is an id, a tab and the text, with ids running from 1 without a gap.
// Both default hooks are fed the same code and must leave the same text behind.
TEST(Messages, EveryIdLoadsItsExactText)
{
    std::ifstream in(ZELVO_TEST_DATA_DIR "/script/messages.txt");
    ASSERT_TRUE(in.good());
    std::string line;
    int expectedId = 1;
    while (std::getline(in, line)) {
        const size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos);
        const int id = std::stoi(line.substr(0, tab));
        const std::string text = line.substr(tab + 1);
        ASSERT_EQ(id, expectedId++);
        EXPECT_STREQ(ScriptMessageText(id), text.c_str()) << id;
        // Codes below 74 are rule numbers (message = code + 1); from 74 on the code is the id.
        const int code = id <= 74 ? id - 1 : id;
        DefaultParserErrorHook("x", 3, code);
        EXPECT_EQ(ScriptLastMessageId(), id);
        EXPECT_EQ(ScriptLastErrorText(), text) << id;
        DefaultInterpreterErrorHook(nullptr, code, kScriptFailure);
        EXPECT_EQ(ScriptLastErrorText(), text) << id;
    }
    // The loop alone would pass on a file that stops early; this check ties the number of lines
    // read to the table's size.
    EXPECT_EQ(expectedId, kScriptMessageCount + 1);
    EXPECT_EQ(ScriptMessageText(0), nullptr);
    EXPECT_EQ(ScriptMessageText(101), nullptr);
}

// The two ranges meet at 74: code 73 gives 73 + 1 and code 74 gives itself, so an id of 74 doesn't
// tell which code it came from.
TEST(Messages, CodeToIdRule)
{
    EXPECT_EQ(ScriptMessageIdFromCode(0), 1);
    EXPECT_EQ(ScriptMessageIdFromCode(26), 27);
    EXPECT_EQ(ScriptMessageIdFromCode(73), 74);
    EXPECT_EQ(ScriptMessageIdFromCode(74), 74);
    EXPECT_EQ(ScriptMessageIdFromCode(97), 97);
}

TEST(Messages, CzechTextsAreUtf8)
{
    // The text of 97 is spelt partly in bytes, so that comparison doesn't rest on how the compiler
    // reads accented source letters.
    EXPECT_STREQ(ScriptMessageText(95), "Parametry P100 - P138 lze pouze číst (nemohou být na levé straně přiřazení)");
    EXPECT_STREQ(ScriptMessageText(96), "Očekáváno číslo nebo výraz s parametry ve tvaru Pxx (P00 - P99)");
    EXPECT_STREQ(ScriptMessageText(97), "D\xC4\x9B"
                                        "len\xC3\xAD nulou");
}

TEST(Messages, UnknownIdStillGivesAText)
{
    DefaultParserErrorHook("", 0, 250);
    EXPECT_EQ(ScriptLastMessageId(), 250);
    EXPECT_EQ(ScriptLastErrorText(), "Script error 250");
}

}  // namespace

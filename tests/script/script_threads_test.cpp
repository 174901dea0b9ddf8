// The script core on two threads at once: parse state and last error belong to each thread.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "core/script/interpreter.h"
#include "core/script/script_messages.h"
#include "tests/script/script_test_util.h"

namespace {

// The run and the help instance compile and evaluate at once: each thread reads its own failure.
TEST(Messages, LastErrorIsKeptPerThread)
{
    constexpr int kRounds = 2000;
    auto worker = [](const char* text, int expectedId, bool* ok) {
        *ok = true;
        for (int i = 0; i < kRounds; ++i) {
            CInterpreter interpreter;
            double result = 0;
            const bool failed =
                interpreter.ParseExpression(text, i) != 0 || interpreter.Evaluate(nullptr, 0, &result) != 0;
            if (!failed || ScriptLastMessageId() != expectedId ||
                ScriptLastErrorText() != ScriptMessageText(expectedId))
                *ok = false;
        }
    };
    bool okDivision = false;
    bool okUnknown = false;
    std::thread a(worker, "1 / 0", 97, &okDivision);
    std::thread b(worker, "foo(1)", 72, &okUnknown);
    a.join();
    b.join();
    EXPECT_TRUE(okDivision);
    EXPECT_TRUE(okUnknown);
}

// The run and the help instance compile one program with the debug switch on: every parse of a
// line still gets a file of its own, holding its own list whole.
TEST(Dumps, TwoThreadsDumpingOneLineNeverShareAFile)
{
    scripttest::ScopedCurrentFolder folder("dump_threads");

    constexpr int kParses = 40;
    auto worker = [](const char* text) {
        for (int i = 0; i < kParses; ++i) {
            CInterpreter interpreter;
            interpreter.ParseExpression(text, 3, true);
        }
    };
    std::thread a(worker, "P1");
    std::thread b(worker, "P2 + 1");
    a.join();
    b.join();

    std::multiset<std::string> contents;
    for (int n = 0; n < 2 * kParses; ++n) {
        std::ifstream in("3." + std::to_string(n) + ".expr");
        std::stringstream text;
        text << in.rdbuf();
        contents.insert(text.str());
    }
    EXPECT_FALSE(std::filesystem::exists("3." + std::to_string(2 * kParses) + ".expr"));
    EXPECT_EQ(contents.count("\tLOAD P1\n\tNOOP \n"), size_t(kParses));
    EXPECT_EQ(contents.count("\tLOAD P2\n\tCONSTINT 1\n\tADD \n\tNOOP \n"), size_t(kParses));
}

}  // namespace

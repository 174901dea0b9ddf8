// Runs of the preprocessor from several threads: each gets its own result; runs are serialised.
#include <gtest/gtest.h>

#include <thread>

#include "tests/cpp/pp_test_util.h"

namespace {

// Runs the preprocessor on two threads at once, first into string sinks and then into the
// compiler's arrays, and checks that neither run mixes text, messages or error lines into the
// other. Each result has one writing thread and is read only after both joins, so the tests add no
// race of their own.
TEST(PreprocessorThreads, ConcurrentRunsGiveOwnResults)
{
    std::string a, b;
    for (int i = 0; i < 2000; ++i) {
        a += "A" + std::to_string(i) + " /* x */\n";
        b += "B" + std::to_string(i) + " // y\n";
    }
    PpResult ra, rb;
    std::thread ta([&] {
        for (int i = 0; i < 5; ++i)
            ra = RunPp(a, "a.kp");
    });
    std::thread tb([&] {
        for (int i = 0; i < 5; ++i)
            rb = RunPp(b + "'\n", "b.kp");
    });
    ta.join();
    tb.join();
    EXPECT_EQ(ra.rc, 0);
    EXPECT_EQ(ra.err, "");
    EXPECT_EQ(rb.rc, 1);
    EXPECT_EQ(rb.err, "b.kp(2001) : unterminated character constant\n");
    EXPECT_EQ(rb.line, 2000);
}

TEST(PreprocessorThreads, CompilerArraysFromTwoThreads)
{
    // The macro makes each run build and use a definition of its own, not just copy text.
    std::string text = "#define MOVE(x) G01 X x\n";
    for (int i = 0; i < 500; ++i)
        text += "MOVE(" + std::to_string(i) + ")\n";
    auto run = [&](std::string* out) {
        for (int i = 0; i < 4; ++i) {
            LinearArray<char> output(4096, 4096, true);
            LinearArray<char> errors(4096, 4096, true);
            int line = 0;
            EXPECT_EQ(Preprocess(text.c_str(), &output, &errors, "t.kp", nullptr, 0, &line), 0);
            *out = output.GetData();
        }
    };
    std::string a, b;
    std::thread ta(run, &a);
    std::thread tb(run, &b);
    ta.join();
    tb.join();
    EXPECT_EQ(a, b);
    EXPECT_NE(a.find("G01 X 499\n"), std::string::npos);
}

}  // namespace

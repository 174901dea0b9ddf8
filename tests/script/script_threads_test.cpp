// The script core on two threads at once: parse state and last error belong to each thread.
#include <gtest/gtest.h>

#include <thread>

#include "interpreter.h"
#include "script_messages.h"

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
            const bool failed = interpreter.ParseExpression(text, i) != 0 ||
                                interpreter.Evaluate(nullptr, 0, &result) != 0;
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

} // namespace

// A child's own exit status is always its result: only a child that could not be set up skips.
#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

bool Prepared()
{
    return true;
}

}  // namespace

// The code under test may end its process with any status, 255 and -1 among them: that is what it
// did, never a reason to skip its test.
TEST(ChildProcess, EveryExitStatusOfTheBodyIsItsResult)
{
    const struct {
        int (*body)();
        int expected;
    } cases[] = {
        {[] { return 0; }, 0},
        {[] { return 3; }, 3},
        {[] { return 254; }, 254},
        {[] { return 255; }, 255},
        {[] { return -1; }, 255},
        {[]() -> int { ::_exit(255); }, 255},
        {[]() -> int { ::_exit(-1); }, 255},
        {[]() -> int { ::raise(SIGKILL); return 0; }, 128 + SIGKILL},
    };
    for (const auto& c : cases) {
        const std::optional<int> result = testsupport::RunInChild(Prepared, c.body);
        ASSERT_TRUE(result.has_value()) << "expected " << c.expected;
        EXPECT_EQ(*result, c.expected);
    }
}

TEST(ChildProcess, OnlyAChildThatCouldNotBeSetUpGivesNoResult)
{
    EXPECT_EQ(testsupport::RunInChild([] { return false; }, [] { return 0; }), std::nullopt);
    EXPECT_EQ(testsupport::RunInChild([]() -> bool { ::_exit(0); }, [] { return 0; }), std::nullopt);
}

// A child's own exit status is always its result: only a child that could not be set up skips; one
// that crashes in its set-up or does not end fails its test.
#include "tests/support/child_process.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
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

// A crash while the child is set up is no set-up that could not be made: the test fails, and the
// result says how the child ended.
TEST(ChildProcess, AChildThatCrashesInItsSetUpFailsItsTest)
{
    for (const int signal : {SIGKILL, SIGABRT, SIGSEGV}) {
        std::optional<int> result;
        EXPECT_NONFATAL_FAILURE(result = testsupport::RunInChild(
                                    [signal] {
                                        const rlimit noCore{0, 0};
                                        ::setrlimit(RLIMIT_CORE, &noCore);
                                        ::signal(signal, SIG_DFL);
                                        return ::raise(signal) == 0;
                                    },
                                    [] { return 0; }),
                                "in its set-up");
        EXPECT_EQ(result, 128 + signal);
    }
}

// A child that never ends, in its set-up or its body, is killed after the bound and fails its test
// instead of holding the whole run. Each of these ends itself by an alarm long after the bound, so
// that a helper that waits without one fails here (the alarm, not the kill) instead of hanging.
TEST(ChildProcess, AChildThatDoesNotEndIsKilledAndFailsItsTest)
{
    constexpr unsigned kSelfEndSeconds = 20;
    const std::function<bool()> hangingPrepare = []() -> bool {
        ::alarm(kSelfEndSeconds);
        for (;;)
            ::pause();
    };
    const std::function<int()> hangingBody = []() -> int {
        ::alarm(kSelfEndSeconds);
        for (;;)
            ::pause();
    };
    const struct {
        std::function<bool()> prepare;
        std::function<int()> body;
    } cases[] = {{Prepared, hangingBody}, {hangingPrepare, [] { return 0; }}};
    for (const auto& c : cases) {
        std::optional<int> result;
        EXPECT_NONFATAL_FAILURE(result = testsupport::RunInChild(c.prepare, c.body, std::chrono::milliseconds(50)),
                                "still running");
        EXPECT_EQ(result, 128 + SIGKILL);
    }
}

// The worker-thread base (start, stop, wait, destruction with a running thread) and the profiler's lines.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/tthread.h"
#include "tests/support/wait_until.h"

namespace {

class Spinner : public TThread {
public:
    // A class whose Run the thread may still be calling stops it before its own part goes.
    ~Spinner() override { Stop(5000); }
    std::atomic<int> laps{0};
    int Run() override
    {
        while (!IsStopRequested())
            ++laps;
        return 7;
    }
};

// A body that ends only on the base's stop flag, in a class that leaves stopping to the base's
// destructor. The body takes what it needs of the derived part at its start (that part is gone
// while the base stops it); the rescue flag only frees a thread a broken destructor never stopped.
class LeftToTheBase : public TThread {
public:
    LeftToTheBase(std::atomic<int>& laps, std::atomic<bool>& ended, std::atomic<bool>& rescue)
        : m_laps(laps), m_ended(ended), m_rescue(rescue)
    {}
    int Run() override
    {
        std::atomic<int>& laps = m_laps;
        std::atomic<bool>& ended = m_ended;
        std::atomic<bool>& rescue = m_rescue;
        while (!IsStopRequested() && !rescue.load())
            ++laps;
        ended.store(true);
        return 7;
    }

private:
    std::atomic<int>& m_laps;
    std::atomic<bool>& m_ended;
    std::atomic<bool>& m_rescue;
};

class Quick : public TThread {
public:
    int Run() override { return 1; }
};

}  // namespace

TEST(ThreadBase, StopEndsTheThreadAndLeavesStateEnded)
{
    Spinner thread;
    EXPECT_EQ(thread.GetState(), TThread::kNotStarted);
    EXPECT_EQ(thread.Stop(10), -1);  // never started: no wait
    EXPECT_NE(thread.Start(), 0u);
    EXPECT_EQ(thread.GetState(), TThread::kRunning);
    EXPECT_EQ(thread.Stop(5000), TThread::kWaitSignalled);
    EXPECT_EQ(thread.GetState(), TThread::kEnded);
    EXPECT_EQ(thread.Wait(0), -1);
    // A second start runs the body again.
    EXPECT_NE(thread.Start(), 0u);
    EXPECT_EQ(thread.Stop(5000), TThread::kWaitSignalled);
}

TEST(ThreadBase, WaitNoticesAThreadThatEndedByItself)
{
    Quick thread;
    thread.Start();
    EXPECT_EQ(thread.Wait(5000), TThread::kWaitSignalled);
    EXPECT_EQ(thread.GetState(), TThread::kEnded);
}

TEST(ThreadBase, DestructorStopsAndJoinsARunningThread)
{
    std::atomic<int> laps{0};
    std::atomic<bool> ended{false};
    std::atomic<bool> rescue{false};
    auto thread = std::make_unique<LeftToTheBase>(laps, ended, rescue);
    thread->SetQuiet(true);
    ASSERT_NE(thread->Start(), 0u);
    // The body is under way when the object goes.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return laps.load() > 0; }));
    EXPECT_FALSE(ended.load());
    std::atomic<bool> destroyed{false};
    std::thread destroyer([&] {
        thread.reset();
        destroyed = true;
    });
    const bool stopped = testsupport::WaitUntil([&] { return destroyed.load(); });
    EXPECT_TRUE(stopped) << "the destructor did not stop the thread";
    if (!stopped)
        rescue = true;
    destroyer.join();
    EXPECT_TRUE(ended.load()) << "the destructor returned before the body did";
}

TEST(Profiler, LinesForEachFlagCombination)
{
    struct Case {
        bool absolute, difference;
        const char* expected;
    };
    const Case cases[] = {
        {false, false, "Compile lasts for 250 ms\n"},
        {true, false, "    12.500 Compile lasts for  250.000 ms\n"},
        {false, true, "DIFF  100.000 ms | Compile takes 250 ms\n"},
        {true, true, "DIFF  100.000 ms |     12.500 Compile takes  250.000 ms\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CSimpleProfiler::FormatLine("Compile", c.absolute, c.difference, 12.5, 12.25, 12.4), c.expected);
}

TEST(Profiler, ReportsOnceThenNothingAfterANullName)
{
    std::vector<std::string> lines;
    {
        CSimpleProfiler profiler("Compile", false, false, [&](const std::string& line) { lines.push_back(line); });
        profiler.Report(nullptr);
        profiler.Report(nullptr);
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Compile lasts for ", 0), 0u);

    lines.clear();
    {
        CSimpleProfiler profiler("First", false, false, [&](const std::string& line) { lines.push_back(line); });
        profiler.Report("Second");
    }  // the destructor reports the second name
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].rfind("Second lasts for ", 0), 0u);
}

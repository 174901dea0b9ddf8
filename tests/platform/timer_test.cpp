// The 1 ms periodic timer: its rate over a second (loose bounds; precise figures are in the
// benchmark), clean stop and join, stopping from the callback, and the counters it sleeps on.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/clock.h"
#include "platform/timer.h"
#include "tests/platform/eventually.h"

using namespace platform;

TEST(Clock, CounterAndMillisecondClockAdvanceTogether)
{
    EXPECT_EQ(CounterFrequency(), 1'000'000'000);
    const std::int64_t c0 = QueryCounter();
    const std::uint64_t m0 = TickCountMs();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::int64_t elapsedMs = (QueryCounter() - c0) * 1000 / CounterFrequency();
    const std::uint64_t tickMs = TickCountMs() - m0;
    EXPECT_GE(elapsedMs, 20);
    EXPECT_GE(tickMs, 19u);
    EXPECT_LE(tickMs, std::uint64_t(elapsedMs) + 1);
}

TEST(PeriodicTimer, DeliversAboutAThousandTicksPerSecond)
{
    std::atomic<int> ticks{0};
    PeriodicTimer timer;
    BeginTimerResolution(1);
    ASSERT_TRUE(timer.Start([&] { ++ticks; }));
    EXPECT_TRUE(timer.Running());
    std::this_thread::sleep_for(std::chrono::seconds(1));
    timer.Stop();
    EndTimerResolution(1);
    EXPECT_FALSE(timer.Running());
    EXPECT_GE(ticks.load(), 500);
    EXPECT_LE(ticks.load(), 1500);
}

TEST(PeriodicTimer, NoTickAfterStopAndRestartWorks)
{
    std::atomic<int> ticks{0};
    PeriodicTimer timer;
    ASSERT_TRUE(timer.Start([&] { ++ticks; }, 2));
    EXPECT_FALSE(timer.Start([] {})) << "already running";
    ASSERT_TRUE(Eventually([&] { return ticks.load() >= 3; }));
    timer.Stop();
    const int atStop = ticks.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(ticks.load(), atStop);
    timer.Stop();  // a second stop does nothing

    ASSERT_TRUE(timer.Start([&] { ++ticks; }));
    EXPECT_TRUE(Eventually([&] { return ticks.load() > atStop; }));
    timer.Stop();
}

TEST(PeriodicTimer, CallbackMayStopItsOwnTimer)
{
    std::atomic<int> ticks{0};
    PeriodicTimer timer;
    ASSERT_TRUE(timer.Start([&] {
        if (++ticks == 5)
            timer.Stop();
    }));
    ASSERT_TRUE(Eventually([&] { return ticks.load() >= 5; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ticks.load(), 5);
    EXPECT_FALSE(timer.Running());
    ASSERT_TRUE(timer.Start([&] { ++ticks; })) << "the stopped thread is joined on restart";
    timer.Stop();
}

TEST(PeriodicTimer, DeadlinesLieOnTheGridAndTicksComeAfterThem)
{
    std::atomic<int> early{0}, ticks{0};
    std::atomic<std::int64_t> lastDeadline{0};
    std::atomic<bool> offGrid{false};
    PeriodicTimer timer;
    ASSERT_TRUE(timer.Start([&] {
        const std::int64_t deadline = timer.CurrentDeadline();
        if (QueryCounter() < deadline)
            ++early;
        const std::int64_t previous = lastDeadline.exchange(deadline);
        if (previous != 0 && ((deadline - previous) % 1'000'000 != 0 || deadline <= previous))
            offGrid = true;
        ++ticks;
    }));
    EXPECT_TRUE(Eventually([&] { return ticks.load() >= 50; }));
    timer.Stop();
    EXPECT_EQ(early.load(), 0);
    EXPECT_FALSE(offGrid.load());
}

TEST(PeriodicTimer, RefusesBadArguments)
{
    PeriodicTimer timer;
    EXPECT_FALSE(timer.Start([] {}, 0));
    EXPECT_FALSE(timer.Start(nullptr));
    EXPECT_FALSE(timer.Running());
}

// A paused timer's thread sleeps until Wake: no tick comes meanwhile, whether the callback paused
// it or another thread did, and Wake (or Stop) ends the pause.
TEST(PeriodicTimer, PauseHoldsTheTicksUntilWake)
{
    std::atomic<int> ticks{0};
    PeriodicTimer timer;
    EXPECT_FALSE(timer.Paused());
    ASSERT_TRUE(timer.Start([&] {
        if (++ticks == 3)
            timer.Pause();  // the callback pauses its own timer
    }));
    // The third tick is counted just before its callback pauses the timer.
    ASSERT_TRUE(Eventually([&] { return timer.Paused(); }));
    EXPECT_EQ(ticks.load(), 3);
    EXPECT_TRUE(timer.Running()) << "paused is still running";
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(ticks.load(), 3) << "no tick while paused";

    timer.Wake();
    EXPECT_FALSE(timer.Paused());
    ASSERT_TRUE(Eventually([&] { return ticks.load() >= 10; })) << "Wake restarts the ticks";

    timer.Pause();  // from this thread: at most the tick in progress still comes
    const int atPause = ticks.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const int afterPause = ticks.load();
    EXPECT_LE(afterPause, atPause + 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(ticks.load(), afterPause);
    timer.Wake();
    timer.Wake();  // a second wake does nothing
    ASSERT_TRUE(Eventually([&] { return ticks.load() > afterPause; }));
    timer.Stop();
}

TEST(PeriodicTimer, StopEndsAPauseAndRestartIsNotPaused)
{
    std::atomic<int> ticks{0};
    PeriodicTimer timer;
    ASSERT_TRUE(timer.Start([&] {
        ++ticks;
        timer.Pause();
    }));
    ASSERT_TRUE(Eventually([&] { return ticks.load() == 1 && timer.Paused(); }));
    timer.Stop();  // joins the sleeping thread: would hang if the pause outlived Stop
    EXPECT_FALSE(timer.Running());

    ASSERT_TRUE(timer.Start([&] { ++ticks; }));
    EXPECT_FALSE(timer.Paused()) << "a start begins unpaused";
    EXPECT_TRUE(Eventually([&] { return ticks.load() >= 3; }));
    timer.Stop();
}

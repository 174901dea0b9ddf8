// Events, multi-waits, semaphores, interlocked operations and the joined thread, alone and across
// threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/sync.h"
#include "tests/platform/eventually.h"

using namespace platform;

TEST(Event, ManualResetStaysSetUntilReset)
{
    Event e(EventReset::Manual);
    EXPECT_FALSE(e.Wait(0));
    e.Set();
    EXPECT_TRUE(e.Wait(0));
    EXPECT_TRUE(e.Wait(10));
    EXPECT_TRUE(e.IsSet());
    e.Reset();
    EXPECT_FALSE(e.Wait(0));
}

TEST(Event, AutoResetIsConsumedByOneWait)
{
    // The second argument creates the event already set.
    Event e(EventReset::Auto, true);
    EXPECT_TRUE(e.IsSet());
    EXPECT_TRUE(e.IsSet()) << "IsSet must not consume";
    EXPECT_TRUE(e.Wait(0));
    EXPECT_FALSE(e.Wait(0));
    e.Set();
    e.Set();  // setting a set event does not count twice
    EXPECT_TRUE(e.Wait(0));
    EXPECT_FALSE(e.Wait(0));
}

TEST(Event, WaitTimesOutWhenNeverSet)
{
    Event e;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(e.Wait(30));
    // Only a lower bound is checked, so a busy machine that wakes the thread late does not fail
    // the test.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

TEST(WaitAny, AnswersIndexOfFirstSetEventAndConsumesOnlyIt)
{
    Event a(EventReset::Auto), b(EventReset::Auto), m(EventReset::Manual);
    EXPECT_EQ(WaitAny({&a, &b, &m}, 0), kWaitTimeout);

    b.Set();
    EXPECT_EQ(WaitAny({&a, &b, &m}, 0), 1);
    EXPECT_FALSE(b.IsSet());

    a.Set();
    b.Set();
    // With a and b both set, the lower index wins and b keeps its signal for the next wait.
    EXPECT_EQ(WaitAny({&a, &b, &m}, 0), 0);
    EXPECT_TRUE(b.IsSet()) << "an event the wait did not return must stay set";
    EXPECT_EQ(WaitAny({&a, &b, &m}, 0), 1);

    m.Set();
    EXPECT_EQ(WaitAny({&a, &b, &m}, 0), 2);
    EXPECT_EQ(WaitAny({&a, &b, &m}, 0), 2) << "a manual-reset event is not consumed";
    // With no events to wait for, the call can only run out of time.
    EXPECT_EQ(WaitAny({}, 5), kWaitTimeout);
}

TEST(WaitAny, WakesWhenAnotherThreadSetsOneEvent)
{
    Event a, b, c;
    // Starts at -2, which is none of the indexes 0 to 2, so an early answer can be told from no
    // answer.
    std::atomic<int> answer{-2};
    Thread waiter([&] { answer = WaitAny({&a, &b, &c}, kInfinite); });
    // Gives the waiter time to block. If it starts later than this, the check below still holds,
    // because no event is set yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(answer.load(), -2);
    c.Set();
    ASSERT_TRUE(waiter.Join(10000));
    EXPECT_EQ(answer.load(), 2);
    // An Event made without arguments is auto-reset, so the successful wait has consumed it.
    EXPECT_FALSE(c.IsSet());
}

TEST(WaitAny, TimesOutWithoutAnEvent)
{
    Event a, b;
    EXPECT_EQ(WaitAny({&a, &b}, 20), kWaitTimeout);
}

TEST(Event, AutoResetReleasesOneWaiterPerSet)
{
    Event e(EventReset::Auto);
    std::atomic<int> woken{0};
    Thread first([&] {
        e.Wait();
        ++woken;
    });
    Thread second([&] {
        e.Wait();
        ++woken;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    e.Set();
    ASSERT_TRUE(Eventually([&] { return woken.load() == 1; }));
    // Leaves the second waiter time to wake wrongly, since a count of 1 seen at once would not
    // prove that it still sleeps.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(woken.load(), 1);
    EXPECT_FALSE(e.IsSet());
    // Frees the remaining waiter. Without this second Set one of the joins would time out.
    e.Set();
    EXPECT_TRUE(first.Join(10000));
    EXPECT_TRUE(second.Join(10000));
    EXPECT_EQ(woken.load(), 2);
}

TEST(Event, ManualResetReleasesEveryWaiter)
{
    Event go(EventReset::Manual);
    std::atomic<int> woken{0};
    std::vector<std::unique_ptr<Thread>> threads;
    for (int i = 0; i < 4; ++i)
        threads.push_back(std::make_unique<Thread>([&] {
            go.Wait();
            ++woken;
        }));
    // May come before some threads have reached Wait. They still pass, because a manual-reset
    // event stays set.
    go.Set();
    for (auto& t : threads)
        EXPECT_TRUE(t->Join(10000));
    EXPECT_EQ(woken.load(), 4);
}

TEST(Semaphore, CountsUnitsAndRespectsItsLimit)
{
    // Starts with 2 units and may hold at most 3.
    Semaphore s(2, 3);
    EXPECT_EQ(s.Count(), 2);
    EXPECT_TRUE(s.Wait(0));
    EXPECT_TRUE(s.Wait(0));
    EXPECT_FALSE(s.Wait(10));

    long previous = -1;
    EXPECT_TRUE(s.Release(2, &previous));
    EXPECT_EQ(previous, 0);
    // 2 held plus 2 released would make 4, over the limit of 3, so the release is refused as a
    // whole and the count stays 2.
    EXPECT_FALSE(s.Release(2)) << "past the limit";
    EXPECT_EQ(s.Count(), 2);
    EXPECT_FALSE(s.Release(0));
    EXPECT_TRUE(s.Release(1, &previous));
    EXPECT_EQ(previous, 2);
    EXPECT_EQ(s.Count(), 3);
}

TEST(Semaphore, HandsEveryUnitToAWaitingThread)
{
    constexpr int kUnits = 2000;
    // Starts empty, so each wait depends on a release. The producer may run far ahead of the
    // consumer, and the units then pile up in the count.
    Semaphore s(0);
    std::atomic<int> taken{0};
    Thread consumer([&] {
        for (int i = 0; i < kUnits; ++i) {
            // The time limit keeps a lost unit from hanging the thread: it shows up as a failed
            // join or a total below kUnits.
            if (s.Wait(10000))
                ++taken;
        }
    });
    for (int i = 0; i < kUnits; ++i)
        s.Release();
    EXPECT_TRUE(consumer.Join(20000));
    EXPECT_EQ(taken.load(), kUnits);
    EXPECT_EQ(s.Count(), 0);
}

TEST(Interlocked, AnswersAndAtomicityMatchTheClassicOperations)
{
    std::atomic<long> v{5};
    EXPECT_EQ(InterlockedIncrement(v), 6);
    EXPECT_EQ(InterlockedDecrement(v), 5);
    EXPECT_EQ(InterlockedExchange(v, 9L), 5);
    EXPECT_EQ(InterlockedExchangeAdd(v, 3L), 9);
    // The argument order is target, new value, expected value. v holds 9 + 3 = 12, not 7, so
    // nothing is stored and the current value comes back.
    EXPECT_EQ(InterlockedCompareExchange(v, 1L, 7L), 12) << "no match: value unchanged";
    EXPECT_EQ(v.load(), 12);
    EXPECT_EQ(InterlockedCompareExchange(v, 1L, 12L), 12);
    EXPECT_EQ(v.load(), 1);

    std::atomic<int> counter{0};
    {
        // Leaving this scope destroys the Thread objects, which waits for their bodies, so the
        // counter is final when it is read.
        std::vector<std::unique_ptr<Thread>> threads;
        for (int t = 0; t < 4; ++t) {
            threads.push_back(std::make_unique<Thread>([&] {
                for (int i = 0; i < 10000; ++i)
                    InterlockedIncrement(counter);
            }));
        }
    }
    EXPECT_EQ(counter.load(), 40000);
}

TEST(Thread, RunsBodyOnAnotherThreadAndJoins)
{
    std::atomic<std::uint32_t> bodyId{0};
    Thread t([&] { bodyId = CurrentThreadId(); });
    EXPECT_NE(t.Id(), 0u);
    EXPECT_NE(t.Id(), CurrentThreadId());
    EXPECT_TRUE(t.Join());
    EXPECT_NE(bodyId.load(), CurrentThreadId());
    EXPECT_FALSE(t.Running());
    EXPECT_EQ(t.Id(), 0u);
    EXPECT_TRUE(t.Join()) << "joining nothing succeeds";
}

TEST(Thread, TimedJoinReportsTimeOutAndKeepsTheThread)
{
    Event release(EventReset::Manual);
    Thread t([&] { release.Wait(); });
    // The body is still blocked on the release event, so this wrapper is busy and refuses a second
    // body.
    EXPECT_FALSE(t.Start([] {})) << "one thread at a time";
    EXPECT_FALSE(t.Join(20));
    EXPECT_TRUE(t.Running());
    EXPECT_FALSE(t.Finished());
    release.Set();
    EXPECT_TRUE(t.Join(10000));
    EXPECT_FALSE(t.Running());
    EXPECT_TRUE(t.Start([] {})) << "a joined wrapper starts again";
}

TEST(Thread, DestructorWaitsForTheBody)
{
    std::atomic<bool> done{false};
    {
        // The body sleeps before it sets the flag, so done can be true right after the scope only
        // if the destructor waited.
        Thread t([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            done = true;
        });
    }
    EXPECT_TRUE(done.load());
}

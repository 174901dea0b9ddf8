// State of the interface bases that one thread writes while another reads it: a driver's
// referenced flags and key state (reference runs and the driver's timer against the views'
// polling), and the calculator's worker pointers (a run start against a break from another thread).
#include <gtest/gtest.h>

#include <thread>

#include "tests/worker/test_calc.h"
#include "tests/worker/test_driver.h"
#include "tests/worker/test_worker.h"

namespace {

constexpr int kRounds = 20000;

TEST(InterfaceThreads, ViewsPollReferencedFlagsAndKeysWhileTheyChange)
{
    StubDriver driver;
    std::thread writer([&driver] {
        for (int i = 0; i < kRounds; ++i) {
            driver.SetAxisReferenced(-1, i & 1);
            driver.SetAxisReferenced(i % CVirtualDriver::kAxisCount, 1);
            driver.HoldKeys(static_cast<uint32_t>(i));
        }
        driver.SetAxisReferenced(-1, 1);
    });
    for (int i = 0; i < kRounds; ++i) {
        const int all = driver.IsAxisReferenced(-1);
        const int x = driver.IsAxisReferenced(0);
        ASSERT_TRUE(all == 0 || all == 1) << all;
        ASSERT_TRUE(x == 0 || x == 1) << x;
        ASSERT_LT(driver.GetKeyState(), kRounds);
    }
    writer.join();
    EXPECT_EQ(driver.IsAxisReferenced(-1), 1);
}

TEST(InterfaceThreads, ABreakFromAnotherThreadReachesAWorkerWhileTheRunSwitchesWorkers)
{
    TestWorker defaultWorker, tester;
    ForwardingCalc calc;
    calc.SetWorker(&defaultWorker);
    std::thread breaker([&calc] {
        for (int i = 0; i < kRounds; ++i)
            calc.Break();
    });
    // The run thread switches between the default worker, the tester and no current worker.
    for (int i = 0; i < kRounds; ++i)
        calc.UseForRun(i % 3 == 0 ? &tester : i % 3 == 1 ? nullptr : &defaultWorker);
    breaker.join();
    // Every break reached one of the two workers: with no current worker it goes to the default.
    EXPECT_EQ(defaultWorker.breaks + tester.breaks, kRounds);
}

}  // namespace

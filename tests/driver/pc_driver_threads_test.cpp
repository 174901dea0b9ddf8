// The PC driver from two threads at once: a hand-mode G92 on one, the run's moves on the other.
#include <gtest/gtest.h>

#include <cmath>
#include <latch>
#include <thread>

#include "include/xexec.h"
#include "tests/driver/pc_driver_rig.h"
#include "tests/support/wait_until.h"

// A G92 takes effect only on an idle machine. Tested apart from its change of the offsets, a move
// queued in between would run to a target computed with the old offsets and end where the new
// ones put it, far from where the program sent it; tested together, the G92 is either refused or
// comes before the move, and the move ends where it was sent.
TEST(DriverThreads, SetPositionBesideAMoveNeverShiftsTheMove)
{
    constexpr int kRounds = 300;
    for (int round = 0; round < kRounds; ++round) {
        DriverRig rig;
        CZelvo_PCDrv2& d = rig.Driver();
        std::latch start(2);
        std::thread run([&] {
            CMD_PARAMS move = DriverRig::Block(1, {5, 0, 0, 0}, 5000);
            start.arrive_and_wait();
            d.LinearMove(&move);
        });
        {
            CMD_PARAMS origin = DriverRig::Block(92, {100, 0, 0, 0});
            start.arrive_and_wait();
            try {
                d.SetPosition(&origin);
            } catch (const xexec& e) {
                EXPECT_EQ(e.m_code, 7001);
            }
        }
        run.join();
        d.Start(2);
        ASSERT_TRUE(rig.RunUntilIdle());
        ASSERT_NEAR(rig.Position()[0], 5.0, 1e-6) << "round " << round;
    }
}

// On its own timer the driver pauses the timer while nothing moves; a move wakes it, runs to its
// end, and the timer pauses again.
TEST(DriverThreads, TimerPausesWhileIdleAndAMoveWakesIt)
{
    CZelvo_PCDrv2 d;
    d.InitFromIni(kMachineIni);
    ASSERT_TRUE(d.TimerRunning());
    d.Init(nullptr, 0, 0, nullptr);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return d.TimerPaused(); }));
    const int64_t before = d.EmulatedTimeUs();

    CMD_PARAMS move = DriverRig::Block(1, {0.2, 0, 0, 0}, 100);
    d.LinearMove(&move);
    d.Start(2);
    EXPECT_TRUE(d.TimerRunning());
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        double p[CZelvo_PCDrv2::kAxes];
        d.ActualPosition(p);
        return std::abs(p[0] - 0.2) < 1e-6 && d.TimerPaused();
    })) << "the move runs to its end and the timer pauses again";
    EXPECT_GT(d.EmulatedTimeUs(), before);
    d.Exit();
    EXPECT_FALSE(d.TimerRunning());
}

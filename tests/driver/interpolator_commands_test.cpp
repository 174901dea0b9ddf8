// The interpolator's commands and waits: refusals the caller sees, the ring, M functions and
// their acknowledgement, the emergency stop, thread starts and backlash.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "tests/driver/interpolator_rig.h"

namespace {

// Drives the interpolator tick by tick and checks what a caller and a machine would see: command
// results, positions, feeds, states and trace lines. A typical test queues moves or M functions,
// sends a start, then ticks while it sets the spindle count, override, input or acknowledgement in
// the status block, and reads the recorded samples. Order matters: a start needs something queued,
// and coordinates are refused while a move is queued or running. End positions are mostly compared
// exactly, since a finished move must land on its target and not just near it.
TEST(Refusal, EveryCommandWithoutEntriesIsRefused)
{
    // With zero entries even commands that add no move, such as parameters and a stop, get the
    // full-buffer result.
    InterpolatorRig rig(0);
    INTERP_COMMAND params{};
    params.m_kind = INTERP_CMD_SET_PARAMS;
    EXPECT_EQ(rig.Interp().Dispatch(params), INTERPOLATOR_ERR_FULL_BUFFER);
    EXPECT_EQ(params.m_result, INTERPOLATOR_ERR_FULL_BUFFER);
    EXPECT_EQ(rig.Line({10}, 600), INTERPOLATOR_ERR_FULL_BUFFER);
    EXPECT_EQ(rig.ArcTo(INTERP_CMD_ARC_CCW, {0, 10}, 0, 0, 600), INTERPOLATOR_ERR_FULL_BUFFER);
    EXPECT_EQ(rig.MFunction(8), INTERPOLATOR_ERR_FULL_BUFFER);
    EXPECT_EQ(rig.Start(), INTERPOLATOR_ERR_FULL_BUFFER);
    EXPECT_EQ(rig.Stop(), INTERPOLATOR_ERR_FULL_BUFFER);
    EXPECT_EQ(rig.SetCoords({1}), INTERPOLATOR_ERR_FULL_BUFFER);
    EXPECT_EQ(rig.Interp().Step(rig.Status()), -1);
}

TEST(Refusal, RefusedCommandsAreTracedAndChangeNothing)
{
    InterpolatorRig rig(16);
    // One accepted line comes first, so the path ends at (10, 0) and the ring head and path length
    // hold values that a half-applied refusal would disturb.
    ASSERT_EQ(rig.Line({10, 0}, 600), INTERPOLATOR_OK);
    const int head = rig.Interp().RingHead();
    const double pathLength = rig.Interp().PathLength();

    struct Refusal {
        const char* what;
        INTERP_COMMAND command;
        int expected;
    };
    // The arcs start at (10, 0) about the centre (0, 0), so the start radius is 10. An end at (0,
    // 10.002) has radius 10.002 and is refused, while the end (0, 10) used in the plane cases
    // fits, leaving the plane axes as their only fault.
    Refusal refusals[] = {
        {"move to where the path ends", rig.LineCommand({10, 0}, 600), INTERPOLATOR_ERR_NO_MOVE},
        {"end radius 0.002 off", rig.ArcCommand(INTERP_CMD_ARC_CCW, {0, 10.002}, 0, 0, 600),
         INTERPOLATOR_ERR_INVALID_CIRC_CENTER},
        {"plane axes reversed", rig.ArcCommand(INTERP_CMD_ARC_CCW, {0, 10}, 0, 0, 600, 1, 0),
         INTERPOLATOR_ERR_INVALID_CIRC_PLANE},
        {"plane axis negative", rig.ArcCommand(INTERP_CMD_ARC_CCW, {0, 10}, 0, 0, 600, -1, 1),
         INTERPOLATOR_ERR_INVALID_CIRC_PLANE},
        {"plane axis beyond the command", rig.ArcCommand(INTERP_CMD_ARC_CCW, {0, 10}, 0, 0, 600, 0, 4),
         INTERPOLATOR_ERR_INVALID_CIRC_PLANE},
        {"unknown kind", rig.LineCommand({20}, 600), INTERPOLATOR_ERR_UNKNOWN_COMMAND},
    };
    // Index 5 is the last row, so this line must follow any change in the order of the table.
    refusals[5].command.m_kind = 4;
    for (Refusal& r : refusals) {
        const size_t traced = rig.TraceLines().size();
        EXPECT_EQ(rig.Interp().Dispatch(r.command), r.expected) << r.what;
        EXPECT_EQ(r.command.m_result, r.expected) << r.what;
        EXPECT_EQ(rig.Interp().RingHead(), head) << r.what;
        EXPECT_EQ(rig.Interp().PathLength(), pathLength) << r.what;
        EXPECT_GT(rig.TraceLines().size(), traced) << r.what << " left no trace";
    }
    // An arc with a direction the dispatcher would never route to it.
    INTERP_COMMAND badDirection = rig.ArcCommand(INTERP_CMD_ARC_CCW, {0, 10}, 0, 0, 600);
    badDirection.m_kind = 5;
    EXPECT_EQ(rig.Interp().Arc(badDirection), INTERPOLATOR_ERR_INVALID_CIRC_DIR);
    EXPECT_STREQ(InterpolatorResultName(INTERPOLATOR_ERR_INVALID_CIRC_CENTER), "INTERPOLATOR_ERR_INVALID_CIRC_CENTER");
    EXPECT_STREQ(InterpolatorResultName(INTERPOLATOR_OK), "INTERPOLATOR_OK");
}

TEST(Refusal, ArcEndWithinTheRadiusToleranceIsAccepted)
{
    InterpolatorRig rig(16);
    ASSERT_EQ(rig.SetCoords({10, 0}), INTERPOLATOR_OK);
    // The radii are 10 and 10.0005. This difference passes where 0.002 is refused in the test
    // above, so the tolerance lies between the two.
    EXPECT_EQ(rig.ArcTo(INTERP_CMD_ARC_CCW, {0, 10.0005}, 0, 0, 600), INTERPOLATOR_OK);
}

TEST(Refusal, StartAndSettingsWhileBusy)
{
    InterpolatorRig rig(16);
    EXPECT_EQ(rig.Start(), INTERPOLATOR_ERR_NO_MOVE);  // nothing queued
    ASSERT_EQ(rig.Line({10}, 600), INTERPOLATOR_OK);
    EXPECT_EQ(rig.Tick().state, INTERP_STATE_QUEUED);
    // Renaming the position under a queued move would move its target.
    EXPECT_EQ(rig.SetCoords({5}), INTERPOLATOR_ERR_BUSY);
    ASSERT_EQ(rig.Start(), INTERPOLATOR_OK);
    // No tick has run since the first start, so the command itself makes the interpolator busy and
    // not the first step of motion.
    EXPECT_EQ(rig.Start(), INTERPOLATOR_ERR_BUSY);
    EXPECT_EQ(rig.SendParams({}), INTERPOLATOR_ERR_BUSY);
    EXPECT_EQ(rig.SetCoords({5}), INTERPOLATOR_ERR_BUSY);
    EXPECT_EQ(rig.Tick().state, INTERP_STATE_RUNNING);
    ASSERT_TRUE(rig.RunUntilIdle());
    // Once idle, the position is renamed without motion, and the next tick reports 5.
    EXPECT_EQ(rig.SetCoords({5}), INTERPOLATOR_OK);
    EXPECT_EQ(rig.Tick().x, 5);
}

TEST(Ring, FullRingRefusesUntilTheMotionFreesASlot)
{
    InterpolatorRig rig(4);
    for (int i = 1; i <= 4; ++i)
        ASSERT_EQ(rig.Line({10.0 * i}, 6000), INTERPOLATOR_OK) << i;
    EXPECT_EQ(rig.Line({50}, 6000), INTERPOLATOR_ERR_FULL_BUFFER);
    EXPECT_EQ(rig.MFunction(8), INTERPOLATOR_ERR_FULL_BUFFER);
    // Four moves of 10 make 40; the refused fifth must not have lengthened the path.
    EXPECT_EQ(rig.Interp().PathLength(), 40);
    ASSERT_EQ(rig.Start(), INTERPOLATOR_OK);
    // Reaching x = 10 ends the first move, which frees the one slot that the next line needs.
    while (rig.Tick().x < 10) {
    }
    EXPECT_EQ(rig.Line({50}, 6000), INTERPOLATOR_OK);
    ASSERT_TRUE(rig.RunUntilIdle());
    EXPECT_EQ(rig.Samples().back().x, 50);
}

TEST(Ring, WrapsAroundOverManyTrajectories)
{
    // Five runs of three moves pass 15 entries through 3 slots. Each run fills the ring
    // completely, so a slot not given back by the run before would make a line fail.
    InterpolatorRig rig(3);
    double x = 0;
    for (int run = 0; run < 5; ++run) {
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(rig.Line({x += 1}, 600), INTERPOLATOR_OK);
        ASSERT_EQ(rig.Start(), INTERPOLATOR_OK);
        ASSERT_TRUE(rig.RunUntilIdle());
        EXPECT_EQ(rig.Samples().back().x, x);
        EXPECT_EQ(rig.Samples().back().state, INTERP_STATE_IDLE);
    }
}

TEST(Ring, KeptFullLosesNoStretchOfThePlan)
{
    // A staircase of right-angle corners gives every move a stretch of its own. A move ends on
    // the tick the path passes its end, but its stretch is let go only on the next one: a driver
    // that tops the ring up at once finds the plan full while the ring has room.
    InterpolatorRig rig(4);
    const int moves = 60;
    int queued = 0;
    auto topUp = [&] {
        while (queued < moves) {
            // Integer division makes x and y take turns: move 0 goes to (0.5, 0), move 1 to (0.5,
            // 0.5), move 2 to (1, 0.5).
            const double x = 0.5 * ((queued + 2) / 2), y = 0.5 * ((queued + 1) / 2);
            // A refusal leaves queued as it is, so the same corner is tried again after the next
            // tick and none is skipped.
            if (rig.Line({x, y}, 600) != INTERPOLATOR_OK)
                break;
            ++queued;
        }
    };
    topUp();
    ASSERT_EQ(rig.Start(), INTERPOLATOR_OK);
    while (queued < moves || rig.Samples().back().state != INTERP_STATE_IDLE) {
        ASSERT_LT(rig.Samples().size(), 100000u) << "queued " << queued;
        const TickSample t = rig.Tick();
        // While moves remain to be queued the state must be running. After that the state is
        // compared with itself, so any state passes and the path may end.
        ASSERT_EQ(t.state, queued < moves ? INTERP_STATE_RUNNING : t.state) << "the path ran dry at " << t.x;
        topUp();
        // The plan covers the whole path queued, stretch after stretch without a gap.
        const CInterpolatorImpl& interp = rig.Interp();
        if (interp.State() != INTERP_STATE_RUNNING)
            continue;
        double end = interp.SpeedEntry(interp.SpeedInProgress()).m_startPos;
        // Walks the plan from the stretch in progress to the last one, wrapping at 4, the ring
        // size given to the rig. Each stretch must start exactly where the one before it ended,
        // and the last must end at the path length.
        for (int i = interp.SpeedInProgress();; i = (i + 1) % 4) {
            ASSERT_EQ(interp.SpeedEntry(i).m_startPos, end) << "stretch " << i << " at x " << t.x;
            end = interp.SpeedEntry(i).m_endPos;
            if (i == interp.SpeedLast())
                break;
        }
        ASSERT_EQ(end, interp.PathLength()) << "at x " << t.x;
    }
    // Sixty moves are thirty steps in each axis, so both end at 15.
    EXPECT_EQ(rig.Samples().back().x, 0.5 * ((moves + 1) / 2));
    EXPECT_EQ(rig.Samples().back().y, 0.5 * (moves / 2));
}

// line to 10, M8 with S 500, line to 20
class MFunctionBetweenMoves : public testing::Test {
protected:
    // The time-out is read here, so a derived fixture must set it before it calls this.
    void SetUp() override
    {
        ASSERT_EQ(rig.Line({10}, 600), INTERPOLATOR_OK);
        ASSERT_EQ(rig.MFunction(8, timeoutUs, 500), INTERPOLATOR_OK);
        ASSERT_EQ(rig.Line({20}, 600), INTERPOLATOR_OK);
        ASSERT_EQ(rig.Start(), INTERPOLATOR_OK);
    }
    // Ticks until the M function is reported; the tick count.
    int RunToMFunction()
    {
        // The bound turns an M function that is never reached into a failure where the test would
        // otherwise hang.
        for (int i = 1; i < 100000; ++i)
            if (rig.Tick().mNumber == 8)
                return i;
        ADD_FAILURE() << "M8 never reported";
        return 0;
    }
    InterpolatorRig rig{16};
    // Zero means no time-out: the wait then lasts until an acknowledgement or a stop.
    int64_t timeoutUs = 0;
};

TEST_F(MFunctionBetweenMoves, WaitsAtTheEndOfTheMoveUntilAcknowledged)
{
    RunToMFunction();
    TickSample reached = rig.Samples().back();
    EXPECT_EQ(reached.x, 10);
    EXPECT_EQ(reached.feed, 0);
    EXPECT_EQ(reached.state, INTERP_STATE_RUNNING);
    EXPECT_EQ(rig.Status().m_letters['S' - 'A'], 500);
    // Without an acknowledgement and without a time-out, it waits.
    for (int i = 0; i < 2000; ++i) {
        // Two thousand ticks are two seconds of machine time, in which number, position and state
        // must not change.
        const TickSample t = rig.Tick();
        ASSERT_EQ(t.mNumber, 8);
        ASSERT_EQ(t.x, 10);
        ASSERT_EQ(t.state, INTERP_STATE_RUNNING);
    }
    AcknowledgeMFunction(rig.Status());
    rig.Tick();
    EXPECT_EQ(rig.Samples().back().mNumber, 0);
    ASSERT_TRUE(rig.RunUntilIdle());
    EXPECT_EQ(rig.Samples().back().x, 20);
}

TEST_F(MFunctionBetweenMoves, PathStopsBeforeTheMFunction)
{
    // Ticks are counted from 1, so the reporting tick is sample reachedAt - 1 and the one before
    // it, whose feed is checked, is reachedAt - 2.
    const int reachedAt = RunToMFunction();
    const auto& s = rig.Samples();
    // The feed has come down to MinimalFeed's order before the M function, not dropped from full.
    EXPECT_LT(s[reachedAt - 2].feed, 1.0);
}

TEST_F(MFunctionBetweenMoves, StopEndsTheWait)
{
    RunToMFunction();
    ASSERT_EQ(rig.Stop(), INTERPOLATOR_OK);
    // The machine already stands, so there is nothing to slow down and ten ticks are enough.
    // RunUntilIdle also takes the emergency-stopped state as an end. The line to 20 is dropped, so
    // x stays at 10.
    ASSERT_TRUE(rig.RunUntilIdle(10));
    EXPECT_EQ(rig.Samples().back().state, INTERP_STATE_EMERGENCY_STOPPED);
    EXPECT_EQ(rig.Samples().back().x, 10);
}

class MFunctionWithTimeout : public MFunctionBetweenMoves {
protected:
    void SetUp() override
    {
        // Set before the base SetUp, which passes it on with the M function. At 1 ms per tick,
        // 200000 µs are 200 ticks.
        timeoutUs = 200000;
        MFunctionBetweenMoves::SetUp();
    }
};

TEST_F(MFunctionWithTimeout, EndsByItselfAfterItsTimeout)
{
    const int reachedAt = RunToMFunction();
    int waited = 0;
    // The tick that ends the loop is not counted: 199 ticks still report M8, and the next one,
    // which has passed it, makes 200.
    while (rig.Tick().mNumber == 8)
        ++waited;
    EXPECT_EQ(waited + 1, 200);  // the wait counts from the tick after the one that reported it
    (void)reachedAt;
    ASSERT_TRUE(rig.RunUntilIdle());
    EXPECT_EQ(rig.Samples().back().x, 20);
}

TEST(MFunction, TrailingMFunctionsAreReachedBeforeTheTrajectoryEnds)
{
    InterpolatorRig rig(16);
    ASSERT_EQ(rig.Line({10}, 600), INTERPOLATOR_OK);
    ASSERT_EQ(rig.MFunction(5), INTERPOLATOR_OK);
    ASSERT_EQ(rig.MFunction(30), INTERPOLATOR_OK);
    ASSERT_EQ(rig.Start(), INTERPOLATOR_OK);
    std::vector<int> reported;
    for (int i = 0; i < 100000 && rig.Samples().size() < 100000; ++i) {
        const TickSample t = rig.Tick();
        if (t.mNumber) {
            reported.push_back(t.mNumber);
            EXPECT_EQ(t.x, 10);
            EXPECT_EQ(t.state, INTERP_STATE_RUNNING);
            // Acknowledged in the tick that reports it, each M function is seen in one tick only.
            // A slower release would put 5 or 30 into the list twice.
            AcknowledgeMFunction(rig.Status());
        }
        if (t.state == INTERP_STATE_IDLE)
            break;
    }
    EXPECT_EQ(reported, (std::vector<int>{5, 30}));
    EXPECT_EQ(rig.Samples().back().state, INTERP_STATE_IDLE);
}

TEST(MFunction, AloneInTheRingIsReportedAndAcknowledged)
{
    InterpolatorRig rig(16);
    ASSERT_EQ(rig.MFunction(3), INTERPOLATOR_OK);
    ASSERT_EQ(rig.Start(), INTERPOLATOR_OK);
    // There is no path to travel, so the very first tick reports the M function.
    EXPECT_EQ(rig.Tick().mNumber, 3);
    AcknowledgeMFunction(rig.Status());
    ASSERT_TRUE(rig.RunUntilIdle(10));
}

TEST(EmergencyStop, DeceleratesAtItsRateAndStopsShortOfTheTarget)
{
    // Feeds are commanded per minute and reported per second: v * 60 = 600 goes in and 10 comes
    // back.
    const double v = 10, emergencyDecel = 200;
    InterpolatorRig rig(16);  // emergency deceleration 200
    ASSERT_EQ(rig.Line({100}, v * 60), INTERPOLATOR_OK);
    ASSERT_EQ(rig.Start(), INTERPOLATOR_OK);
    for (int i = 0; i < 1000; ++i)
        rig.Tick();
    ASSERT_EQ(rig.Samples().back().feed, v);
    const double stopFrom = rig.Samples().back().x;
    ASSERT_EQ(rig.Stop(), INTERPOLATOR_OK);
    EXPECT_EQ(rig.Interp().State(), INTERP_STATE_EMERGENCY_STOPPING);

    int ticks = 0;
    double previous = v;
    TickSample t{};
    do {
        t = rig.Tick();
        ++ticks;
        // Each tick takes 200 * 0.001 = 0.2 off the feed, down to zero and not below.
        EXPECT_NEAR(t.feed, std::max(0.0, previous - emergencyDecel * kTickS), 1e-9);
        previous = t.feed;
    } while (t.state == INTERP_STATE_EMERGENCY_STOPPING && ticks < 1000);
    EXPECT_EQ(t.state, INTERP_STATE_EMERGENCY_STOPPED);
    // From 10 in steps of 0.2 makes 50 ticks. The distance checked below is 100 / 400 = 0.25 mm,
    // give or take one full-speed tick of 0.01 mm.
    EXPECT_NEAR(ticks, v / (emergencyDecel * kTickS), 1);
    // v² / 2E, less the discrete sum's half tick.
    EXPECT_NEAR(t.x - stopFrom, v * v / (2 * emergencyDecel), v * kTickS);
    // The commanded position must follow to the point of rest; if it stayed at the dropped target
    // of 100, the next move would be planned from a place the machine never reached.
    EXPECT_EQ(rig.Interp().CommandedPosition(0), t.x);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(rig.Tick().x, t.x);

    // A stop while stopped clears the emergency; the machine goes on from where it stopped.
    ASSERT_EQ(rig.Stop(), INTERPOLATOR_OK);
    EXPECT_EQ(rig.Interp().State(), INTERP_STATE_IDLE);
    ASSERT_EQ(rig.Line({100}, v * 60), INTERPOLATOR_OK);
    ASSERT_EQ(rig.Start(), INTERPOLATOR_OK);
    ASSERT_TRUE(rig.RunUntilIdle());
    EXPECT_EQ(rig.Samples().back().x, 100);
}

TEST(EmergencyStop, StopCommandMayRaiseTheDeceleration)
{
    InterpolatorRig rig(16);
    ASSERT_EQ(rig.Line({100}, 600), INTERPOLATOR_OK);
    ASSERT_EQ(rig.Start(), INTERPOLATOR_OK);
    for (int i = 0; i < 1000; ++i)
        rig.Tick();
    ASSERT_EQ(rig.Stop(3, 1000), INTERPOLATOR_OK);
    // At 1000 the first tick takes 1 off the feed and leaves 9, where the default rate of 200
    // would leave 9.8.
    EXPECT_NEAR(rig.Tick().feed, 10 - 1000 * kTickS, 1e-9);
}

TEST(EmergencyStop, StopBeforeStartDropsTheQueue)
{
    InterpolatorRig rig(16);
    ASSERT_EQ(rig.Line({10}, 600), INTERPOLATOR_OK);
    ASSERT_EQ(rig.Line({20}, 600), INTERPOLATOR_OK);
    // Nothing moves yet, so the stop goes straight to idle and no emergency state is entered. The
    // end of the path falls back from 20 to 0, and a start finds nothing to run.
    ASSERT_EQ(rig.Stop(), INTERPOLATOR_OK);
    EXPECT_EQ(rig.Interp().State(), INTERP_STATE_IDLE);
    EXPECT_EQ(rig.Interp().CommandedPosition(0), 0);
    EXPECT_EQ(rig.Start(), INTERPOLATOR_ERR_NO_MOVE);
}

TEST(ThreadMove, WaitsForTheSpindleStartWindow)
{
    InterpolatorRig rig(16);
    INTERP_COMMAND thread = rig.LineCommand({0, 0, -2}, 0.5);  // 0.5 mm per revolution
    thread.m_feedType = FEED_THREAD;
    ASSERT_EQ(rig.Interp().Dispatch(thread), INTERPOLATOR_OK);
    const int64_t incPerRev = 0x10000, window = 1000;  // the defaults
    // A count of 5000 is beyond the window of 0 to 1000, and as it does not change, the move must
    // wait.
    rig.Status().m_spindleIncrements = 5000;
    ASSERT_EQ(rig.Start(), INTERPOLATOR_OK);
    for (int i = 0; i < 100; ++i) {
        const TickSample t = rig.Tick();
        ASSERT_EQ(t.z, 0);
        ASSERT_EQ(t.feed, 0);
    }
    // The spindle turns at 600 rpm: 655.36 increments per millisecond.
    int64_t spindle = 5000;
    int startTick = -1;
    for (int i = 0; i < 5000 && rig.Samples().back().state != INTERP_STATE_IDLE; ++i) {
        // A step of 655 is smaller than the window of 1000, so the count cannot jump over it. It
        // first enters on the 93rd step: 5000 + 93 * 655 = 65915, which is 379 into the next
        // revolution.
        spindle += 655;
        rig.Status().m_spindleIncrements = spindle;
        const TickSample t = rig.Tick();
        if (startTick < 0 && t.z != 0) {
            startTick = i;
            EXPECT_LE(spindle % incPerRev, window);
        }
    }
    EXPECT_GT(startTick, 0);
    EXPECT_EQ(rig.Samples().back().z, -2);
}

TEST(FeedPerRevolution, RunsOnSpindleTimeScaledByTheOverride)
{
    InterpolatorRig rig(16);
    INTERP_COMMAND turn = rig.LineCommand({0, 0, -20}, 0.1);  // 0.1 mm per revolution
    turn.m_feedType = FEED_PER_REVOLUTION;
    ASSERT_EQ(rig.Interp().Dispatch(turn), INTERPOLATOR_OK);
    ASSERT_EQ(rig.Start(), INTERPOLATOR_OK);
    rig.Status().m_feedOverride = 0.5;
    const int64_t incPerTick = 655;  // 600 rpm on the default 65536 increments per revolution
    int64_t spindle = 0;
    auto tick = [&] {
        rig.Status().m_spindleIncrements = spindle += incPerTick;
        return rig.Tick();
    };
    // The ramp is left behind first, so that the distance measured below is travelled at the full
    // 0.1 per revolution.
    while (tick().feed < 0.1) {
    }
    const double before = rig.Samples().back().z;
    for (int i = 0; i < 100; ++i)
        tick();
    // Each tick turns 655 / 65536 of a revolution, a whole number of millionths after the override.
    const double revolutionsPerTick = std::round(655.0 / 65536 * 1e6 * 0.5) * 1e-6;
    // One tick is 4997.25 millionths of a revolution at half override, rounded to 4997. A hundred
    // ticks at 0.1 mm per revolution give 0.04997 mm.
    EXPECT_NEAR(before - rig.Samples().back().z, 100 * 0.1 * revolutionsPerTick, 1e-12);
    EXPECT_EQ(rig.Status().m_feed, 0.1);  // per revolution, not converted to per minute
    // A standing spindle stands the move.
    const double standing = rig.Samples().back().z;
    // The spindle count is no longer advanced, so time passes but no revolutions do.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(rig.Tick().z, standing);
}

TEST(Backlash, OffsetFollowsTheDirectionOfMotionUpToItsLimit)
{
    InterpolatorRig rig(16);
    INTERP_COMMAND params{};
    params.m_kind = INTERP_CMD_SET_PARAMS;
    params.m_axisCount = 1;
    params.m_backlash[0] = 0.02;
    params.m_backlashStep[0] = 0.001;
    ASSERT_EQ(rig.Interp().Dispatch(params), INTERPOLATOR_OK);
    ASSERT_EQ(rig.Line({5}, 600), INTERPOLATOR_OK);
    ASSERT_EQ(rig.Start(), INTERPOLATOR_OK);
    rig.Tick();  // the first tick of a cosine ramp does not move yet
    for (int i = 1; i <= 30; ++i) {
        // The offset reaches 0.02 after 20 ticks of 0.001; the last ten ticks check that it stays
        // there.
        rig.Tick();
        ASSERT_NEAR(rig.Status().m_backlashOffset[0], std::min(0.001 * i, 0.02), 1e-12) << i;
    }
    ASSERT_TRUE(rig.RunUntilIdle());
    ASSERT_EQ(rig.Line({0}, 600), INTERPOLATOR_OK);
    ASSERT_EQ(rig.Start(), INTERPOLATOR_OK);
    ASSERT_TRUE(rig.RunUntilIdle());
    EXPECT_EQ(rig.Status().m_backlashOffset[0], 0);  // the negative limit of a positive backlash
}

// The driver sends backlash / 20 as the step, so a negative backlash comes with a negative step.
class SignedBacklash : public testing::TestWithParam<double> {};

TEST_P(SignedBacklash, OffsetStaysBetweenItsLimitsAndTakesTheSideMovedTo)
{
    const double backlash = GetParam();
    const double low = std::min(backlash, 0.0), high = std::max(backlash, 0.0);
    InterpolatorRig rig(16);
    INTERP_COMMAND params{};
    params.m_kind = INTERP_CMD_SET_PARAMS;
    params.m_axisCount = 1;
    params.m_backlash[0] = backlash;
    params.m_backlashStep[0] = backlash / 20;
    ASSERT_EQ(rig.Interp().Dispatch(params), INTERPOLATOR_OK);
    double from = 0;
    // Up, down and up again, so each side is taken in turn and the last move starts from the lower
    // limit.
    for (const double target : {5.0, 0.0, 3.0}) {
        ASSERT_EQ(rig.Line({target}, 600), INTERPOLATOR_OK);
        ASSERT_EQ(rig.Start(), INTERPOLATOR_OK);
        rig.ClearSamples();
        while (rig.Tick().state != INTERP_STATE_IDLE) {
            const double offset = rig.Status().m_backlashOffset[0];
            ASSERT_GE(offset, low - 1e-12) << "on the move to " << target;
            ASSERT_LE(offset, high + 1e-12) << "on the move to " << target;
        }
        // With 0.02 an upward move ends at 0.02 and a downward one at 0. With -0.02 the same moves
        // end at 0 and -0.02.
        EXPECT_NEAR(rig.Status().m_backlashOffset[0], target > from ? high : low, 1e-12)
            << "after the move to " << target;
        from = target;
    }
}

INSTANTIATE_TEST_SUITE_P(Signs, SignedBacklash, testing::Values(0.02, -0.02));

// A spindle that stands (after M5, or before it comes up) holds the moves that follow it, but it
// must neither hold an M function nor keep a stop from ending.
TEST(StandingSpindle, MFunctionAfterAFeedPerRevolutionIsPassed)
{
    InterpolatorRig rig(16);
    INTERP_COMMAND turn = rig.LineCommand({0, 0, -1}, 0.5);
    turn.m_feedType = FEED_PER_REVOLUTION;
    ASSERT_EQ(rig.Interp().Dispatch(turn), INTERPOLATOR_OK);
    ASSERT_EQ(rig.MFunction(5), INTERPOLATOR_OK);
    ASSERT_EQ(rig.Start(), INTERPOLATOR_OK);
    int64_t spindle = 0;
    // The test for empty samples must come first, as back() has no element to return before the
    // first tick.
    while (rig.Samples().empty() || rig.Samples().back().mNumber != 5) {
        ASSERT_LT(rig.Samples().size(), 100000u);
        rig.Status().m_spindleIncrements = spindle += 655;
        rig.Tick();
    }
    AcknowledgeMFunction(rig.Status());  // the spindle stops with M5 and stays stopped
    // The spindle count stands still from here on, so ending within ten ticks shows that passing
    // the M function needs no revolutions.
    ASSERT_TRUE(rig.RunUntilIdle(10));
    EXPECT_EQ(rig.Samples().back().z, -1);
    EXPECT_EQ(rig.Status().m_feedType, FEED_PER_REVOLUTION);  // the M function ran on the move's feed type
}

TEST(StandingSpindle, StopOfASpindleSynchronisedMoveEnds)
{
    for (const int feedType : {FEED_PER_REVOLUTION, FEED_THREAD}) {
        InterpolatorRig rig(16);
        INTERP_COMMAND turn = rig.LineCommand({0, 0, -10}, 0.5);
        turn.m_feedType = feedType;
        ASSERT_EQ(rig.Interp().Dispatch(turn), INTERPOLATOR_OK);
        ASSERT_EQ(rig.Start(), INTERPOLATOR_OK);
        int64_t spindle = 0;
        // 500 steps of 655 are about five revolutions, or 2.5 mm of the 10 mm at most, so the stop
        // comes in mid-move.
        for (int i = 0; i < 500; ++i) {
            rig.Status().m_spindleIncrements = spindle += 655;
            rig.Tick();
        }
        const double stoppedAt = rig.Samples().back().z;
        ASSERT_LT(stoppedAt, 0) << feedType;
        ASSERT_EQ(rig.Stop(), INTERPOLATOR_OK);
        ASSERT_TRUE(rig.RunUntilIdle(10)) << feedType;
        EXPECT_EQ(rig.Samples().back().state, INTERP_STATE_EMERGENCY_STOPPED) << feedType;
        // Without further revolutions the stop covers no distance: the position is exactly that of
        // the last tick before it.
        EXPECT_EQ(rig.Samples().back().z, stoppedAt) << feedType;
        EXPECT_EQ(rig.Interp().CommandedPosition(2), stoppedAt) << feedType;
    }
}

TEST(StandingSpindle, StopWhileAThreadWaitsForItsWindowEnds)
{
    InterpolatorRig rig(16);
    INTERP_COMMAND thread = rig.LineCommand({0, 0, -2}, 0.5);
    thread.m_feedType = FEED_THREAD;
    ASSERT_EQ(rig.Interp().Dispatch(thread), INTERPOLATOR_OK);
    rig.Status().m_spindleIncrements = 5000;  // outside the start window, and not turning
    ASSERT_EQ(rig.Start(), INTERPOLATOR_OK);
    for (int i = 0; i < 10; ++i)
        rig.Tick();
    ASSERT_EQ(rig.Stop(), INTERPOLATOR_OK);
    // The move never started, and the stop must not wait for a start window that a standing
    // spindle will not reach.
    ASSERT_TRUE(rig.RunUntilIdle(10));
    EXPECT_EQ(rig.Samples().back().state, INTERP_STATE_EMERGENCY_STOPPED);
    EXPECT_EQ(rig.Samples().back().z, 0);
}

TEST(FeedPerRevolution, FeedBelowMinimalFeedIsKept)
{
    MachineParams params;
    params.minimalFeed = 1;  // per second: a feed per minute of 60
    InterpolatorRig rig(16, params);
    INTERP_COMMAND turn = rig.LineCommand({0, 0, -20}, 0.2);  // 0.2 mm per revolution
    turn.m_feedType = FEED_PER_REVOLUTION;
    ASSERT_EQ(rig.Interp().Dispatch(turn), INTERPOLATOR_OK);
    ASSERT_EQ(rig.Start(), INTERPOLATOR_OK);
    rig.Tick();
    // Checked against a floor of 60 per minute, 0.2 would be raised. It is a length per
    // revolution, so that floor must not touch it.
    EXPECT_EQ(rig.Status().m_programmedFeed, 0.2);
}

TEST(EmergencyStop, NeverSpeedsTheMachineUpAtALowOverride)
{
    const double feedOverride = 0.1;
    InterpolatorRig rig(16);
    ASSERT_EQ(rig.Line({100}, 600), INTERPOLATOR_OK);
    ASSERT_EQ(rig.Start(), INTERPOLATOR_OK);
    rig.Status().m_feedOverride = feedOverride;
    // The reported feed leaves the override out: it reaches 10 while each tick moves only 0.001
    // mm.
    while (rig.Tick().feed < 10) {
    }
    const auto& s = rig.Samples();
    const double cruiseStep = s[s.size() - 1].x - s[s.size() - 2].x;  // 10 mm/s × 10 % × 1 ms
    ASSERT_NEAR(cruiseStep, 10 * feedOverride * kTickS, 1e-12);
    ASSERT_EQ(rig.Stop(), INTERPOLATOR_OK);
    double previous = s.back().x;
    int ticks = 0;
    while (rig.Interp().State() == INTERP_STATE_EMERGENCY_STOPPING) {
        ASSERT_LT(++ticks, 100000);
        const double x = rig.Tick().x;
        // The stop runs at the override plus 1 %, never faster.
        ASSERT_LE(x - previous, cruiseStep * (feedOverride + 0.01) / feedOverride + 1e-12) << "tick " << ticks;
        previous = x;
    }
    EXPECT_EQ(rig.Interp().State(), INTERP_STATE_EMERGENCY_STOPPED);
}

}  // namespace

namespace {

TEST(Clock, FirstStepAfterStartMeasuresNoTime)
{
    // The driver's counter has run for hours before the interpolator sees it.
    CInterpolatorImpl interp;
    interp.Allocate(16);
    INTERP_COMMAND line{};
    line.m_kind = INTERP_CMD_LINEAR;
    line.m_axisCount = 1;
    line.m_target[0] = 10;
    line.m_feed = 600;
    ASSERT_EQ(interp.Dispatch(line), INTERPOLATOR_OK);
    INTERP_COMMAND start{};
    start.m_kind = INTERP_CMD_START;
    ASSERT_EQ(interp.Dispatch(start), INTERPOLATOR_OK);
    INTERP_STATUS status{};
    status.m_axisCount = 4;
    status.m_feedOverride = 1;
    status.m_timeUs = int64_t{3'600'000'000};
    status.m_spindleIncrements = int64_t{1} << 40;
    // This step only takes the clock and the spindle count as a base. Measured from zero, the
    // elapsed time would be long enough for the whole move.
    interp.Step(status);
    EXPECT_EQ(status.m_position[0], 0);
    status.m_timeUs += kTickUs;
    interp.Step(status);
    // One tick of the default raised-cosine ramp, which starts at rest.
    EXPECT_GT(status.m_position[0], 0);
    // A tick at the full 10 mm/s would cover 0.01 mm, so staying under a tenth of that shows the
    // ramp is followed.
    EXPECT_LT(status.m_position[0], 1e-3);
}

TEST(ExternalInput, MoveWaitsForTheInput)
{
    InterpolatorRig rig(16);
    INTERP_COMMAND probe = rig.LineCommand({0, 0, -5}, 1);  // 1 mm per revolution
    probe.m_feedType = FEED_EXTERNAL_INPUT;
    ASSERT_EQ(rig.Interp().Dispatch(probe), INTERPOLATOR_OK);
    ASSERT_EQ(rig.Start(), INTERPOLATOR_OK);
    int64_t spindle = 0;
    for (int i = 0; i < 50; ++i) {
        // The spindle turns during the wait, so it is the missing input that holds the move and
        // not a lack of revolutions.
        rig.Status().m_spindleIncrements = spindle += 655;
        ASSERT_EQ(rig.Tick().z, 0);
    }
    rig.Status().m_externalInput = 1;
    for (int i = 0; i < 50; ++i) {
        rig.Status().m_spindleIncrements = spindle += 655;
        rig.Tick();
    }
    EXPECT_LT(rig.Samples().back().z, 0);
}

TEST(EmergencyStop, SecondStopBeforeAnyTickEndsItAtOnce)
{
    InterpolatorRig rig(16);
    ASSERT_EQ(rig.Line({10}, 600), INTERPOLATOR_OK);
    ASSERT_EQ(rig.Start(), INTERPOLATOR_OK);
    ASSERT_EQ(rig.Stop(), INTERPOLATOR_OK);
    EXPECT_EQ(rig.Interp().State(), INTERP_STATE_EMERGENCY_STOPPING);
    ASSERT_EQ(rig.Stop(), INTERPOLATOR_OK);  // nothing moves yet: the stop is complete
    EXPECT_EQ(rig.Interp().State(), INTERP_STATE_EMERGENCY_STOPPED);
    // The stop has dropped the queued line, so a tick moves nothing.
    EXPECT_EQ(rig.Tick().x, 0);
    ASSERT_EQ(rig.Line({10}, 600), INTERPOLATOR_OK);  // queuing while stopped clears the emergency
    EXPECT_EQ(rig.Interp().State(), INTERP_STATE_QUEUED);
}

TEST(Trace, PlannerAndWaitsTraceOnlyAtTheirLevel)
{
    for (const int level : {0, 2}) {
        MachineParams params;
        params.traceLevel = level;
        InterpolatorRig rig(16, params);
        ASSERT_EQ(rig.Line({1}, 600), INTERPOLATOR_OK);
        ASSERT_EQ(rig.MFunction(8), INTERPOLATOR_OK);
        ASSERT_EQ(rig.Start(), INTERPOLATOR_OK);
        // Ticking up to M8 makes sure that both the planning and the start of the wait have
        // happened before the trace is read.
        while (rig.Tick().mNumber != 8) {
        }
        bool planned = false, waited = false;
        for (const std::string& line : rig.TraceLines()) {
            // Searching backwards from position 0 can match only at the start, so this tests for a
            // prefix and ignores the rest of the line.
            planned |= line.rfind("FirstMovement: Full speed", 0) == 0;
            waited |= line == "_WAIT_FUNC M 8\n";
        }
        // Both lines must be there at level 2 and absent at level 0.
        EXPECT_EQ(planned, level >= 2) << "level " << level;
        EXPECT_EQ(waited, level >= 2) << "level " << level;
    }
}

}  // namespace

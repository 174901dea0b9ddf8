// Input the interpolator must survive: targets, feeds, rates, clocks and counters that are not
// usable numbers, tiny and empty segments, huge feeds. Nothing may end up at NaN or run forever.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <functional>
#include <limits>

#include "tests/driver/interpolator_rig.h"

namespace {

// Feeds the interpolator unusable or extreme values and checks both the result code and the motion
// that follows. The kBadMoves table builds one command per fresh rig: a refused one must leave the
// rig idle, an accepted one must run to its exact end. The kClocks table bypasses the rig's Tick
// and hands Step odd times and spindle counts directly. The remaining tests cover very short
// segments, settings, coordinates that are not numbers or are left out, and the number format of
// the trace.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A builder only returns its command and the test dispatches it, so that the result code can be
// compared. It needs the rig because axes it leaves out are filled from the rig's position.
struct BadMoveCase {
    const char* name;
    std::function<INTERP_COMMAND(InterpolatorRig&)> build;
    int expected;
    double endX;  // where the motion ends when the command is queued
};

// At 0.01 mm/s these 0.01 mm take about 1000 ticks; 5 mm would take 500000, far over the 20000 the
// test allows.
INTERP_COMMAND LineWithFeed(InterpolatorRig& rig, double feed)
{
    return rig.LineCommand({0.01}, feed);  // short: MinimalFeed covers it in about a second
}

// The two tiny lengths lie on either side of a limit: 1e-12 squared is 1e-24, which a double
// holds, while 1e-310 squared underflows to 0. The end position is not read for refused cases.
const BadMoveCase kBadMoves[] = {
    {"InfiniteTargetIsNoMove", [](InterpolatorRig& r) { return r.LineCommand({kInf}, 600); }, INTERPOLATOR_ERR_NO_MOVE,
     0},
    {"NaNTargetIsNoMove", [](InterpolatorRig& r) { return r.LineCommand({kNaN}, 600); }, INTERPOLATOR_ERR_NO_MOVE, 0},
    {"OverflowingLengthIsNoMove",
     [](InterpolatorRig& r) {
         // Each coordinate is finite, but its square, 1e600, is beyond the largest double of about
         // 1.8e308, so a sum of squares becomes infinite.
         return r.LineCommand({1e300, 1e300}, 600);
     },
     INTERPOLATOR_ERR_NO_MOVE, 0},
    {"ZeroFeedRunsAtMinimalFeed", [](InterpolatorRig& r) { return LineWithFeed(r, 0); }, INTERPOLATOR_OK, 0.01},
    {"NegativeFeedRunsAtMinimalFeed", [](InterpolatorRig& r) { return LineWithFeed(r, -600); }, INTERPOLATOR_OK, 0.01},
    {"NaNFeedRunsAtMinimalFeed", [](InterpolatorRig& r) { return LineWithFeed(r, kNaN); }, INTERPOLATOR_OK, 0.01},
    {"HugeFeed", [](InterpolatorRig& r) { return r.LineCommand({5}, 1e300); }, INTERPOLATOR_OK, 5},
    {"InfiniteFeed", [](InterpolatorRig& r) { return r.LineCommand({5}, kInf); }, INTERPOLATOR_OK, 5},
    {"TinySegment", [](InterpolatorRig& r) { return r.LineCommand({1e-12}, 600); }, INTERPOLATOR_OK, 1e-12},
    {"SegmentWhoseLengthUnderflowsIsNoMove", [](InterpolatorRig& r) { return r.LineCommand({1e-310}, 600); },
     INTERPOLATOR_ERR_NO_MOVE, 0},
    {"NaNAndInfiniteRatesTakeTheDefaults",
     [](InterpolatorRig& r) {
         INTERP_COMMAND c = r.LineCommand({5}, 600);
         // Replaces the 6 that LineCommand sets, since this command brings rates of its own.
         c.m_paramCount = 2;
         c.m_accelMmPerS2 = kInf;
         c.m_decelMmPerS2 = kNaN;
         return c;
     },
     INTERPOLATOR_OK, 5},
    {"ZeroLengthArcIsNoMove",
     [](InterpolatorRig& r) {
         // The target equals the start. That is expected to count as no move, not as a full
         // circle.
         return r.ArcCommand(INTERP_CMD_ARC_CW, {0, 0}, -10, 0, 600);
     },
     INTERPOLATOR_ERR_NO_MOVE, 0},
    {"NaNArcCentreIsRefused",
     [](InterpolatorRig& r) {
         return r.ArcCommand(INTERP_CMD_ARC_CCW, {0, 10}, kNaN, 0, 600);
     },
     INTERPOLATOR_ERR_INVALID_CIRC_CENTER, 0},
    {"InfiniteArcTargetIsRefused",
     [](InterpolatorRig& r) {
         // Unlike a line, whose infinite target is no move, an arc with one in its plane is
         // expected to fail on its centre.
         return r.ArcCommand(INTERP_CMD_ARC_CCW, {kInf, 0}, 0, 0, 600);
     },
     INTERPOLATOR_ERR_INVALID_CIRC_CENTER, 0},
    // Radius 0 with a Z move: a straight plunge along the helix axis.
    {"ZeroRadiusHelixMovesOnlyItsLinearAxis",
     [](InterpolatorRig& r) {
         // Start, target and centre coincide in the plane, so X ends at 0 and only Z travels, to
         // -3.
         return r.ArcCommand(INTERP_CMD_ARC_CCW, {0, 0, -3}, 0, 0, 600);
     },
     INTERPOLATOR_OK, 0},
};

// GoogleTest finds this by argument-dependent lookup and prints the name; otherwise it would dump
// the bytes of the struct.
void PrintTo(const BadMoveCase& c, std::ostream* os)
{
    *os << c.name;
}

class BadMove : public testing::TestWithParam<BadMoveCase> {};

TEST_P(BadMove, IsRefusedOrRunsToItsEnd)
{
    const BadMoveCase& c = GetParam();
    InterpolatorRig rig(16);
    INTERP_COMMAND command = c.build(rig);
    ASSERT_EQ(rig.Interp().Dispatch(command), c.expected);
    if (c.expected != INTERPOLATOR_OK) {
        // A refused command must leave nothing behind, neither a state change nor queued path.
        EXPECT_EQ(rig.Interp().State(), INTERP_STATE_IDLE);
        EXPECT_EQ(rig.Interp().PathLength(), 0);
        return;
    }
    ASSERT_EQ(rig.Start(), INTERPOLATOR_OK);
    ASSERT_TRUE(rig.RunUntilIdle(20000));
    for (const TickSample& t : rig.Samples()) {
        ASSERT_TRUE(std::isfinite(t.x) && std::isfinite(t.y) && std::isfinite(t.z));
        ASSERT_TRUE(std::isfinite(t.feed));
        // From standstill, 50 mm/s² adds at most 0.05 mm/s per tick, so N ticks cannot reach more
        // than 0.05 * N. An ideal ramp over 5 mm peaks near 15.8 mm/s and takes about 632 ticks,
        // for a bound of 31.6; a jump to a huge feed would end in a few ticks and break it.
        ASSERT_LE(t.feed, 50 * kTickS * static_cast<double>(rig.Samples().size()));  // the rates held
    }
    // Compared exactly: with a tolerance, the 1e-12 move would pass without having moved at all.
    EXPECT_EQ(rig.Samples().back().x, c.endX);
    EXPECT_EQ(rig.Samples().back().y, 0);
    // The builder put the current Z into the target if the case gave none, so this holds for plain
    // X moves and for the plunge.
    EXPECT_EQ(rig.Samples().back().z, command.m_target[2]);
}

// GoogleTest accepts only letters, digits and underscores in these names, and each must be unique,
// so the name of a new case must keep to that.
INSTANTIATE_TEST_SUITE_P(Cases, BadMove, testing::ValuesIn(kBadMoves),
                         [](const testing::TestParamInfo<BadMoveCase>& info) { return std::string(info.param.name); });

TEST(BadInput, ManyTinySegmentsReachTheEnd)
{
    // All 2000 moves are queued before Start, so the ring must hold them at once. Even at the
    // MinimalFeed of 0.01 mm/s a tick covers 1e-5 mm, about ten of these segments. Y alternates
    // between 1e-7 and 0, which puts a corner at each junction and ends at 0 because 2000 is even.
    InterpolatorRig rig(2048);
    for (int i = 1; i <= 2000; ++i)
        ASSERT_EQ(rig.Line({i * 1e-6, (i % 2) * 1e-7}, 600), INTERPOLATOR_OK) << i;
    ASSERT_EQ(rig.Start(), INTERPOLATOR_OK);
    ASSERT_TRUE(rig.RunUntilIdle(20000));
    EXPECT_EQ(rig.Samples().back().x, 2000 * 1e-6);
    EXPECT_EQ(rig.Samples().back().y, 0);
}

TEST(BadInput, UnusableSettingsKeepTheOldOnes)
{
    InterpolatorRig rig(16);  // acceleration 50, MinimalFeed 0.01
    INTERP_COMMAND params{};
    params.m_kind = INTERP_CMD_SET_PARAMS;
    params.m_paramCount = 3;
    params.m_accelMmPerS2 = kInf;
    params.m_decelMmPerS2 = kNaN;
    params.m_emergencyDecelMmPerS2 = kInf;
    params.m_inPositionTolerance = kInf;
    params.m_minimalFeed = kNaN;
    // The command as a whole is accepted; its unusable values are passed over rather than
    // reported.
    ASSERT_EQ(rig.Interp().Dispatch(params), INTERPOLATOR_OK);
    ASSERT_EQ(rig.Line({50}, 600), INTERPOLATOR_OK);
    ASSERT_EQ(rig.Start(), INTERPOLATOR_OK);
    // An infinite in-position tolerance would finish the move on its first tick.
    EXPECT_LT(rig.Tick().x, 1);
    ASSERT_TRUE(rig.RunUntilIdle());
    EXPECT_EQ(rig.Samples().back().x, 50);
    // Without ramps the move takes 5000 ticks of 0.01 mm. Ramps at the old rate of 50 add 10 / 50
    // = 0.2 s, about 200 ticks more.
    EXPECT_GT(rig.Samples().size(), 5000u);  // 50 mm at 10 mm/s
}

TEST(BadInput, SetCoordsIgnoresCoordinatesThatAreNotNumbers)
{
    InterpolatorRig rig(16);
    // The bad coordinates do not fail the call or block the good one: Y becomes 4 while X and Z
    // keep their 0.
    ASSERT_EQ(rig.SetCoords({kNaN, 4, kInf}), INTERPOLATOR_OK);
    EXPECT_EQ(rig.Interp().CommandedPosition(0), 0);
    EXPECT_EQ(rig.Interp().CommandedPosition(1), 4);
    EXPECT_EQ(rig.Interp().CommandedPosition(2), 0);
}

// A coordinate the caller leaves out holds 1.7014117331926443e38: that axis stays where it is while
// the others move, in lines, in the linear axes of arcs, and in set coordinates.
TEST(NotGiven, TargetLeavesItsAxisWhereItIs)
{
    constexpr double kNotGiven = 1.7014117331926443e38;
    InterpolatorRig rig(16);
    ASSERT_EQ(rig.SetCoords({3, kNotGiven, -2}), INTERPOLATOR_OK);
    EXPECT_EQ(rig.Interp().CommandedPosition(1), 0);
    // Only Y moves, from 0 to 4, hence the path length of 4 below; a placeholder taken as a
    // coordinate would make it enormous.
    ASSERT_EQ(rig.Line({kNotGiven, 4, kNotGiven}, 600), INTERPOLATOR_OK);
    EXPECT_DOUBLE_EQ(rig.Interp().PathLength(), 4);
    // A half circle of radius 2 about (3, 6), from (3, 4) up to (3, 8), so X stays between 1 and
    // 5. SetTarget fills in its Z.
    ASSERT_EQ(rig.ArcTo(INTERP_CMD_ARC_CCW, {3, 8}, 3, 6, 600), INTERPOLATOR_OK);
    // The way back to (3, 4). Here the command itself carries the placeholder, in the axis outside
    // the plane.
    INTERP_COMMAND helix = rig.ArcCommand(INTERP_CMD_ARC_CW, {3, 4, kNotGiven}, 3, 6, 600);
    ASSERT_EQ(rig.Interp().Dispatch(helix), INTERPOLATOR_OK);
    ASSERT_EQ(rig.Start(), INTERPOLATOR_OK);
    ASSERT_TRUE(rig.RunUntilIdle());
    for (const TickSample& t : rig.Samples()) {
        ASSERT_LT(std::abs(t.x), 10);
        ASSERT_EQ(t.z, -2);
    }
    EXPECT_EQ(rig.Samples().back().x, 3);
    EXPECT_EQ(rig.Samples().back().y, 4);
    // In the plane of an arc the coordinate cannot be left out: there would be no circle.
    INTERP_COMMAND open = rig.ArcCommand(INTERP_CMD_ARC_CW, {kNotGiven, 4}, 3, 6, 600);
    EXPECT_EQ(rig.Interp().Dispatch(open), INTERPOLATOR_ERR_INVALID_CIRC_CENTER);
}

struct ClockCase {
    const char* name;
    double feedOverride;
    std::function<void(INTERP_STATUS&, int tick)> advance;  // sets time and spindle for a tick
};

// In the second case each 50 ticks add 49 ms and take off 1 s, so the clock falls by 951 ms
// overall, and the very first tick already goes back.
const ClockCase kClocks[] = {
    {"NaNOverrideRunsAtOnePercent", kNaN, [](INTERP_STATUS& s, int) { s.m_timeUs += kTickUs; }},
    {"ClockGoingBackMeasuresNoTime", 1.0,
     [](INTERP_STATUS& s, int tick) { s.m_timeUs += tick % 50 == 0 ? -1'000'000 : kTickUs; }},
    {"ClockJumpingAcrossItsWholeRange", 1.0,
     [](INTERP_STATUS& s, int tick) {
         // The difference between these two times does not fit in an int64_t, so a plain
         // subtraction of them would overflow.
         s.m_timeUs = tick % 2 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
     }},
};

void PrintTo(const ClockCase& c, std::ostream* os)
{
    *os << c.name;
}

class OddClock : public testing::TestWithParam<ClockCase> {};

TEST_P(OddClock, MovesForwardOnlyAndStaysFinite)
{
    const ClockCase& c = GetParam();
    InterpolatorRig rig(16);
    ASSERT_EQ(rig.Line({20}, 600), INTERPOLATOR_OK);
    ASSERT_EQ(rig.MFunction(8, 1000), INTERPOLATOR_OK);
    // Feed per revolution ties this move to the spindle count, which the loop below makes jump as
    // well.
    INTERP_COMMAND turn = rig.LineCommand({20, 0, -20}, 0.1);
    turn.m_feedType = FEED_PER_REVOLUTION;
    ASSERT_EQ(rig.Interp().Dispatch(turn), INTERPOLATOR_OK);
    ASSERT_EQ(rig.Start(), INTERPOLATOR_OK);
    INTERP_STATUS& status = rig.Status();
    status.m_feedOverride = c.feedOverride;
    double previousX = 0, previousZ = 0;
    // The moves need not finish in these 3000 ticks; only direction and finiteness are checked.
    // Step is called directly because Tick would replace the time set by the case.
    for (int tick = 0; tick < 3000; ++tick) {
        c.advance(status, tick);
        // The count reads minimum, maximum, maximum and so on, so ticks with an extreme jump mix
        // with ticks where the spindle stands still.
        status.m_spindleIncrements =
            tick % 3 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
        ASSERT_EQ(rig.Interp().Step(status), 1);
        ASSERT_TRUE(std::isfinite(status.m_position[0]) && std::isfinite(status.m_position[2])) << tick;
        ASSERT_TRUE(std::isfinite(status.m_feed)) << tick;
        // Equality is allowed because an axis may stand for a tick, for instance when no time was
        // measured.
        ASSERT_GE(status.m_position[0], previousX) << tick;
        ASSERT_LE(status.m_position[2], previousZ) << tick;
        previousX = status.m_position[0];
        previousZ = status.m_position[2];
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, OddClock, testing::ValuesIn(kClocks),
                         [](const testing::TestParamInfo<ClockCase>& info) { return std::string(info.param.name); });

TEST(Trace, NumbersReadTheSameInACommaLocale)
{
    const char* comma = nullptr;
    for (const char* name : {"cs_CZ.UTF-8", "cs_CZ.utf8", "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
        if (std::setlocale(LC_ALL, name)) {
            comma = name;
            break;
        }
    if (!comma)
        GTEST_SKIP() << "no locale with a decimal comma installed";
    // The rig is built after the locale has changed, so its setup and the queued line both run
    // under the decimal comma.
    MachineParams params;
    params.traceLevel = 2;
    InterpolatorRig rig(16, params);
    ASSERT_EQ(rig.Line({1.5}, 600), INTERPOLATOR_OK);
    // The locale belongs to the whole process, so it goes back before the checks. The expected
    // line must therefore have been traced by now, with no Start or Tick.
    std::setlocale(LC_ALL, "C");
    bool found = false;
    // 600 per minute is 10 mm/s, reached at 50 mm/s² after 10 * 10 / (2 * 50) = 1 mm. Under a
    // comma locale, plain printf formatting would write 1,5 for the last number.
    for (const std::string& line : rig.TraceLines())
        found |= line == "FirstMovement: Full speed 10 at 1, Break at 1.5\n";
    EXPECT_TRUE(found);
}

}  // namespace

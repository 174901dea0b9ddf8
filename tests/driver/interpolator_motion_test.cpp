// Motion along queued paths, tick by tick: feed ramps against closed-form motion, junctions of
// collinear moves and corners, arcs, and the feed override.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "tests/driver/interpolator_rig.h"

namespace {

constexpr double kPi = std::numbers::pi;

// Largest change of feed between two ticks, leaving out the last tick, where the trajectory ends
// and the feed drops to 0 from whatever the discrete final stop left.
double LargestFeedStep(const std::vector<TickSample>& s)
{
    double largest = 0;
    for (size_t i = 1; i + 1 < s.size(); ++i)
        largest = std::max(largest, std::abs(s[i].feed - s[i - 1].feed));
    return largest;
}

double PeakFeed(const std::vector<TickSample>& s)
{
    double peak = 0;
    for (const TickSample& t : s)
        peak = std::max(peak, t.feed);
    return peak;
}

struct SingleMoveCase {
    const char* name;
    double length;
    double accel, decel;
    int ramp;
    double expectedPeak;  // mm/s
    double peakTolerance;
};

// Feed 600 mm/min = 10 mm/s throughout. A move too short for both ramps peaks where the linear
// ramps meet: v² / 2a + v² / 2d = L.
const SingleMoveCase kSingleMoves[] = {
    {"LongLinear", 50, 50, 50, RAMP_LINEAR, 10, 1e-12},
    {"ShortLinearMeets", 1, 50, 50, RAMP_LINEAR, std::sqrt(2 * 1 * 50 * 50 / 100.0), 0.06},
    {"ShortLinearUnequalRates", 1.5, 50, 25, RAMP_LINEAR, std::sqrt(2 * 1.5 * 50 * 25 / 75.0), 0.06},
    {"LongRaisedCosine", 50, 50, 50, RAMP_RAISED_COSINE, 10, 1e-12},
};

void PrintTo(const SingleMoveCase& c, std::ostream* os)
{
    *os << c.name;
}

class SingleMove : public testing::TestWithParam<SingleMoveCase> {};

TEST_P(SingleMove, ReachesItsFeedAndStopsExactlyAtItsEnd)
{
    const SingleMoveCase& c = GetParam();
    MachineParams params;
    params.accel = c.accel;
    params.decel = c.decel;
    params.ramp = c.ramp;
    InterpolatorRig rig(16, params);
    ASSERT_EQ(rig.Line({c.length}, 600), INTERPOLATOR_OK);
    ASSERT_EQ(rig.Start(), INTERPOLATOR_OK);
    ASSERT_TRUE(rig.RunUntilIdle());
    const auto& s = rig.Samples();

    EXPECT_NEAR(PeakFeed(s), c.expectedPeak, c.peakTolerance);
    EXPECT_EQ(s.back().x, c.length);
    EXPECT_EQ(s.back().state, INTERP_STATE_IDLE);
    EXPECT_EQ(rig.Interp().CommandedPosition(0), c.length);
    for (size_t i = 1; i < s.size(); ++i) {
        ASSERT_GE(s[i].x, s[i - 1].x) << "tick " << i;
        ASSERT_LE(s[i].x, c.length) << "tick " << i;
    }
    // The machine's rates bound every change of feed.
    EXPECT_LE(LargestFeedStep(s), std::max(c.accel, c.decel) * kTickS + 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Cases, SingleMove, testing::ValuesIn(kSingleMoves),
                         [](const testing::TestParamInfo<SingleMoveCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(SingleMove, LinearRampsFollowConstantAccelerationAndDeceleration)
{
    const double v = 10, a = 50, d = 25, length = 50;
    MachineParams params;
    params.accel = a;
    params.decel = d;
    InterpolatorRig rig(16, params);
    ASSERT_EQ(rig.Line({length}, v * 60), INTERPOLATOR_OK);
    ASSERT_EQ(rig.Start(), INTERPOLATOR_OK);
    ASSERT_TRUE(rig.RunUntilIdle());
    const auto& s = rig.Samples();

    // Start-up: v(t) = a t, tick k ending at t = k ms.
    size_t k = 0;
    for (; s[k].feed < v; ++k)
        ASSERT_NEAR(s[k].feed, a * (k + 1) * kTickS, 1e-9) << "tick " << k;
    // Cruise, then the final stop: v(t) falls by d per second.
    size_t brake = k;
    while (s[brake + 1].feed == v)
        ++brake;
    for (size_t i = brake + 1; i + 1 < s.size() && s[i].feed > 0.01 + 1e-9; ++i)
        ASSERT_NEAR(s[i].feed, v - d * (i - brake) * kTickS, 1e-9) << "tick " << i;
    // Braking starts where the remaining length is v² / 2d.
    EXPECT_NEAR(s[brake].x, length - v * v / (2 * d), v * kTickS);
    // Trapezoid time L/v + v/2a + v/2d, give or take the ticks the discrete ends cost.
    EXPECT_NEAR(s.size() * kTickS, length / v + v / (2 * a) + v / (2 * d), 0.01);
}

TEST(SingleMove, RaisedCosineStartUpFollowsTheCosine)
{
    const double v = 10, a = 50;
    MachineParams params;
    params.accel = a;
    params.decel = a;
    params.ramp = RAMP_RAISED_COSINE;
    InterpolatorRig rig(16, params);
    ASSERT_EQ(rig.Line({50}, v * 60), INTERPOLATOR_OK);
    ASSERT_EQ(rig.Start(), INTERPOLATOR_OK);
    ASSERT_TRUE(rig.RunUntilIdle());
    const auto& s = rig.Samples();

    // The ramp starts on the first tick and lasts v / (a / (π/2)); its peak rate is a.
    const double rampS = v / (a / (kPi / 2));
    for (size_t k = 0; k * kTickS < rampS; ++k) {
        const double tau = k * kTickS / rampS;
        // The ramp's duration is kept in whole microseconds: 1e-6 relative.
        ASSERT_NEAR(s[k].feed, v * (1 - std::cos(kPi * tau)) / 2, v * 1e-6) << "tick " << k;
    }
    EXPECT_EQ(s[static_cast<size_t>(rampS / kTickS) + 2].feed, v);
}

TEST(SingleMove, ShortRaisedCosineMovePeaksWhereItsStartUpMeetsTheFinalStop)
{
    // The plan accelerates over the whole move to vf = √(2 L a′) on a cosine of duration vf / a′
    // (a′ = a / (π/2)); the final stop begins where the remaining length is v² / 2d′ and brings
    // the feed down on a cosine that ends exactly there.
    const double length = 1, a = 50, rate = a / (kPi / 2);
    const double vf = std::sqrt(2 * length * rate), rampS = vf / rate;
    double lo = 0, hi = 1, meeting = 0;
    for (int i = 0; i < 100; ++i) {
        const double tau = (lo + hi) / 2;
        meeting = vf * (1 - std::cos(kPi * tau)) / 2;
        const double x = vf * rampS / 2 * (tau - std::sin(kPi * tau) / kPi);
        (meeting * meeting / (2 * rate) < length - x ? lo : hi) = tau;
    }
    MachineParams params;
    params.accel = params.decel = a;
    params.ramp = RAMP_RAISED_COSINE;
    InterpolatorRig rig(16, params);
    ASSERT_EQ(rig.Line({length}, 600), INTERPOLATOR_OK);
    ASSERT_EQ(rig.Start(), INTERPOLATOR_OK);
    ASSERT_TRUE(rig.RunUntilIdle());
    const auto& s = rig.Samples();
    EXPECT_NEAR(PeakFeed(s), meeting, a * kTickS);  // ≈ 6.12, within a tick's change of feed
    EXPECT_LE(LargestFeedStep(s), a * kTickS + 1e-9);
    EXPECT_EQ(s.back().x, length);
}

TEST(Junction, CollinearMovesKeepTheirSpeed)
{
    InterpolatorRig single(16);
    ASSERT_EQ(single.Line({50}, 600), INTERPOLATOR_OK);
    ASSERT_EQ(single.Start(), INTERPOLATOR_OK);
    ASSERT_TRUE(single.RunUntilIdle());

    InterpolatorRig split(16);
    ASSERT_EQ(split.Line({20}, 600), INTERPOLATOR_OK);
    ASSERT_EQ(split.Line({50}, 600), INTERPOLATOR_OK);
    // The second move extends the first stretch instead of starting a new one.
    EXPECT_EQ(split.Interp().SpeedLast(), split.Interp().SpeedInProgress());
    EXPECT_EQ(split.Interp().SpeedEntry(0).m_endPos, 50);
    ASSERT_EQ(split.Start(), INTERPOLATOR_OK);
    ASSERT_TRUE(split.RunUntilIdle());

    const auto& a = single.Samples();
    const auto& b = split.Samples();
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i].feed, b[i].feed) << "tick " << i;
        ASSERT_NEAR(a[i].x, b[i].x, 1e-12) << "tick " << i;
    }
    EXPECT_EQ(b.back().x, 50);
}

TEST(Junction, MoveQueuedWhileRunningExtendsThePath)
{
    InterpolatorRig rig(16);
    ASSERT_EQ(rig.Line({20}, 600), INTERPOLATOR_OK);
    ASSERT_EQ(rig.Start(), INTERPOLATOR_OK);
    for (int i = 0; i < 1000; ++i)
        rig.Tick();
    ASSERT_EQ(rig.Samples().back().feed, 10);
    ASSERT_EQ(rig.Line({40}, 600), INTERPOLATOR_OK);
    ASSERT_TRUE(rig.RunUntilIdle());
    const auto& s = rig.Samples();
    for (size_t i = 1000; s[i].x < 38; ++i)
        ASSERT_EQ(s[i].feed, 10) << "tick " << i << " at " << s[i].x;
    EXPECT_EQ(s.back().x, 40);
}

TEST(Junction, MoveQueuedDuringTheFinalStopResumesTheFeed)
{
    InterpolatorRig rig(16);
    ASSERT_EQ(rig.Line({20}, 600), INTERPOLATOR_OK);
    ASSERT_EQ(rig.Start(), INTERPOLATOR_OK);
    while (rig.Interp().FeedState() != FEED_STATE_FINAL_STOP)
        rig.Tick();
    for (int i = 0; i < 20; ++i)
        rig.Tick();
    const double braking = rig.Samples().back().feed;
    ASSERT_LT(braking, 10);
    ASSERT_EQ(rig.Line({40}, 600), INTERPOLATOR_OK);
    const size_t queuedAt = rig.Samples().size();
    ASSERT_TRUE(rig.RunUntilIdle());
    const auto& s = rig.Samples();
    double lowest = braking, highest = 0;
    for (size_t i = queuedAt; i < s.size() && s[i].x < 30; ++i) {
        lowest = std::min(lowest, s[i].feed);
        highest = std::max(highest, s[i].feed);
    }
    EXPECT_GT(lowest, braking - 2 * 50 * kTickS);  // braking ends within a tick of the news
    EXPECT_EQ(highest, 10);
    EXPECT_EQ(s.back().x, 40);
}

struct FeedChangeCase {
    const char* name;
    double firstMm, secondMm;
    double firstFeedPerMin, secondFeedPerMin;
    int preferWantedSpeed;
    double junctionSpeed;  // mm/s
    int stretches;         // in the speed plan once both are queued
};

// Straight on, so only the feeds decide the junction; rates of 50 mm/s².
const FeedChangeCase kFeedChanges[] = {
    {"SlowerMoveIsEnteredAtItsFeed", 20, 20, 600, 300, 0, 5, 2},
    {"FasterMoveAcceleratesAfterTheJunction", 20, 20, 300, 600, 0, 5, 2},
    {"PreferWantedSpeedAcceleratesBeforeIt", 20, 20, 300, 600, 1, 10, 2},
    {"PreferWantedSpeedStillBrakesBeforeASlowerMove", 20, 20, 600, 300, 1, 5, 2},
    // 0.5 mm is too short to reach 10 mm/s: the speed keeps rising through the junction.
    {"ShortMoveAcceleratesThroughTheJunction", 0.5, 20, 600, 1200, 0, std::sqrt(2 * 50 * 0.5), 2},
    {"StretchStillAcceleratingTakesTheNextMoveIn", 0.5, 0.5, 600, 1200, 0, std::sqrt(2 * 50 * 0.5), 1},
};

void PrintTo(const FeedChangeCase& c, std::ostream* os)
{
    *os << c.name;
}

class FeedChange : public testing::TestWithParam<FeedChangeCase> {};

TEST_P(FeedChange, JunctionTakesTheSpeedBothMovesAllow)
{
    const FeedChangeCase& c = GetParam();
    MachineParams params;
    params.preferWantedSpeed = c.preferWantedSpeed;
    InterpolatorRig rig(16, params);
    ASSERT_EQ(rig.Line({c.firstMm}, c.firstFeedPerMin), INTERPOLATOR_OK);
    ASSERT_EQ(rig.Line({c.firstMm + c.secondMm}, c.secondFeedPerMin), INTERPOLATOR_OK);
    EXPECT_EQ(rig.Interp().SpeedLast() - rig.Interp().SpeedInProgress() + 1, c.stretches);
    ASSERT_EQ(rig.Start(), INTERPOLATOR_OK);
    ASSERT_TRUE(rig.RunUntilIdle());
    const auto& s = rig.Samples();
    size_t junction = 0;
    while (s[junction].tail == s[0].tail)
        ++junction;
    EXPECT_NEAR(s[junction - 1].feed, c.junctionSpeed, 2 * 50 * kTickS);
    if (!c.preferWantedSpeed) {
        for (size_t i = 0; i < junction; ++i)
            ASSERT_LE(s[i].feed, c.firstFeedPerMin / 60) << "tick " << i;
    }
    for (size_t i = junction; i < s.size(); ++i)
        ASSERT_LE(s[i].feed, std::max(c.firstFeedPerMin, c.secondFeedPerMin) / 60);
    EXPECT_LE(LargestFeedStep(s), 50 * kTickS + 1e-9);
    EXPECT_EQ(s.back().x, c.firstMm + c.secondMm);
}

INSTANTIATE_TEST_SUITE_P(Cases, FeedChange, testing::ValuesIn(kFeedChanges),
                         [](const testing::TestParamInfo<FeedChangeCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(FeedChange, PreferWantedSpeedAfterAShortStretchStartsFromTheSpeedItReached)
{
    // 0.05 mm from rest reaches only √(2 × 50 × 0.05) ≈ 2.24 mm/s. The faster move after it must
    // be planned from there: planned from its own 20 mm/s, it would start braking for the corner
    // after it far too early, reach MinimalFeed millimetres before the corner and crawl there.
    MachineParams params;
    params.preferWantedSpeed = 1;
    InterpolatorRig rig(16, params);
    ASSERT_EQ(rig.Line({0.05}, 600), INTERPOLATOR_OK);
    ASSERT_EQ(rig.Line({5.05}, 1200), INTERPOLATOR_OK);
    const SPEED_ENTRY& first = rig.Interp().SpeedEntry(rig.Interp().SpeedInProgress());
    const SPEED_ENTRY& second = rig.Interp().SpeedEntry(rig.Interp().SpeedLast());
    EXPECT_NEAR(first.m_endSpeed, std::sqrt(2 * 50 * 0.05), 1e-9);
    EXPECT_EQ(second.m_startSpeed, first.m_endSpeed);
    ASSERT_EQ(rig.Line({5.05, 5}, 600), INTERPOLATOR_OK);  // a right angle: the junction stops
    ASSERT_EQ(rig.Start(), INTERPOLATOR_OK);
    ASSERT_TRUE(rig.RunUntilIdle(100000));
    // About 0.6 s to the corner and 0.6 s after it; a crawl at 0.01 mm/s would take minutes.
    EXPECT_LT(rig.Samples().size(), 2000u);
    EXPECT_EQ(rig.Samples().back().y, 5);
}

// Programs of lines, arcs and M functions with random lengths, feeds, corner angles and rates,
// under both ramps and both re-planning variants: every one ends exactly at its last target, in
// the time its moves need, without exceeding its feeds or the machine's rates.
TEST(RandomProgram, EndsAtItsTargetWithinItsRatesAndTime)
{
    for (int seed = 1; seed <= 80; ++seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> unit(0, 1);
        MachineParams params;
        params.ramp = seed % 2 ? RAMP_RAISED_COSINE : RAMP_LINEAR;
        params.preferWantedSpeed = (seed / 2) % 2;
        params.accel = 20 + 80 * unit(rng);
        params.decel = 20 + 80 * unit(rng);
        const double slowestRate = std::min(params.accel, params.decel) / (kPi / 2);
        InterpolatorRig rig(64, params);
        double x = 0, y = 0, fastest = 0, timeBound = 0;
        const int moves = 5 + static_cast<int>(rng() % 30);
        for (int i = 0; i < moves; ++i) {
            const double kind = unit(rng), feed = 1 + 20 * unit(rng), heading = 2 * kPi * unit(rng);
            if (kind < 0.1) {
                ASSERT_EQ(rig.MFunction(8, 1000), INTERPOLATOR_OK);
                timeBound += 0.01;
                continue;
            }
            double length;
            if (kind > 0.85) {  // an arc of up to ±1.5 rad about a centre beside the path
                const double radius = 1 + 5 * unit(rng), sweep = (unit(rng) - 0.5) * 3;
                const double cx = x + radius * std::cos(heading), cy = y + radius * std::sin(heading);
                const double end = std::atan2(y - cy, x - cx) + sweep;
                const double tx = cx + radius * std::cos(end), ty = cy + radius * std::sin(end);
                INTERP_COMMAND arc =
                    rig.ArcCommand(sweep > 0 ? INTERP_CMD_ARC_CCW : INTERP_CMD_ARC_CW, {tx, ty}, cx, cy, feed * 60);
                if (rig.Interp().Dispatch(arc) != INTERPOLATOR_OK)
                    continue;  // a sweep that rounded to nothing
                x = tx;
                y = ty;
                length = radius * std::abs(sweep);
            } else {
                length = kind < 0.4 ? 0.001 + 0.05 * unit(rng) : 0.1 + 10 * unit(rng);
                const double startDeg = 30 * unit(rng), endDeg = startDeg + 60 * unit(rng);
                x += length * std::cos(heading);
                y += length * std::sin(heading);
                ASSERT_EQ(rig.Line({x, y}, feed * 60, startDeg, endDeg), INTERPOLATOR_OK);
            }
            fastest = std::max(fastest, feed);
            // Stopping at both ends of every move is the slowest it may go, with a little for the
            // creep at MinimalFeed that discrete braking leaves before a stop.
            timeBound += length / feed + 2 * feed / slowestRate + 0.05;
        }
        ASSERT_EQ(rig.Start(), INTERPOLATOR_OK);
        const int tickBound = static_cast<int>(timeBound / kTickS) + 10;
        bool idle = false;
        for (int t = 0; t < tickBound && !idle; ++t) {
            const TickSample s = rig.Tick();
            if (s.mNumber)
                AcknowledgeMFunction(rig.Status());
            idle = s.state == INTERP_STATE_IDLE;
        }
        ASSERT_TRUE(idle) << "seed " << seed << " still running after " << tickBound << " ticks";
        const auto& s = rig.Samples();
        EXPECT_NEAR(s.back().x, x, 1e-9) << "seed " << seed;
        EXPECT_NEAR(s.back().y, y, 1e-9) << "seed " << seed;
        double largestStep = 0;  // leaving out the stops at M functions, which drop the feed to 0
        for (size_t i = 1; i + 1 < s.size(); ++i)
            if (s[i].feed != 0 && s[i - 1].feed != 0)
                largestStep = std::max(largestStep, std::abs(s[i].feed - s[i - 1].feed));
        EXPECT_LE(largestStep, std::max(params.accel, params.decel) * kTickS * (1 + 1e-9)) << "seed " << seed;
        EXPECT_LE(PeakFeed(s), fastest * (1 + 1e-9)) << "seed " << seed;
    }
}

struct CornerCase {
    const char* name;
    double turnDeg;              // direction change at the junction
    double startDeg, endDeg;     // corner angles the second move carries
    double expectedSpeedFactor;  // junction speed over the feed; 0 means MinimalFeed
};

// A corner between the start and end angle slows the junction in proportion; from the end angle
// on, to MinimalFeed.
const CornerCase kCorners[] = {
    {"StraightOn", 0, 30, 60, 1},  {"BelowStartAngle", 20, 30, 60, 1}, {"HalfwayBetweenAngles", 45, 30, 60, 0.5},
    {"RightAngle", 90, 30, 60, 0}, {"Reversal", 180, 30, 60, 0},       {"StraightOnWithZeroAngles", 0, 0, 0, 0},
};

void PrintTo(const CornerCase& c, std::ostream* os)
{
    *os << c.name;
}

class Corner : public testing::TestWithParam<CornerCase> {};

TEST_P(Corner, SlowsTheJunctionByItsAngle)
{
    const CornerCase& c = GetParam();
    const double v = 10, minimalFeed = 0.01, leg = 20, decel = 50;
    InterpolatorRig rig(16);
    const double turn = c.turnDeg * kPi / 180;
    ASSERT_EQ(rig.Line({leg, 0}, v * 60), INTERPOLATOR_OK);
    ASSERT_EQ(rig.Line({leg + leg * std::cos(turn), leg * std::sin(turn)}, v * 60, c.startDeg, c.endDeg),
              INTERPOLATOR_OK);
    const double expected = c.expectedSpeedFactor == 0 ? minimalFeed : c.expectedSpeedFactor * v;
    EXPECT_NEAR(rig.Interp().SpeedEntry(rig.Interp().SpeedInProgress()).m_endSpeed, expected, 1e-9);

    ASSERT_EQ(rig.Start(), INTERPOLATOR_OK);
    ASSERT_TRUE(rig.RunUntilIdle());
    const auto& s = rig.Samples();
    size_t junction = 0;
    while (s[junction].tail == s[0].tail)
        ++junction;
    // Discrete braking reaches the corner within what one tick of travel leaves over.
    const double tolerance = std::sqrt(2 * decel * v * kTickS) + decel * kTickS;
    EXPECT_NEAR(s[junction - 1].feed, expected, tolerance);
    EXPECT_LE(LargestFeedStep(s), decel * kTickS + 1e-9);
    EXPECT_NEAR(s.back().x, leg + leg * std::cos(turn), 1e-12);
    EXPECT_NEAR(s.back().y, leg * std::sin(turn), 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Cases, Corner, testing::ValuesIn(kCorners),
                         [](const testing::TestParamInfo<CornerCase>& info) { return std::string(info.param.name); });

struct ArcCase {
    const char* name;
    int kind;
    double startX, startY, endX, endY, endZ;
    double expectedSweepDeg;  // signed: negative clockwise
};

// Centre (0, 0), radius 10.
const ArcCase kArcs[] = {
    {"QuarterCounterClockwise", INTERP_CMD_ARC_CCW, 10, 0, 0, 10, 0, 90},
    {"ThreeQuartersClockwise", INTERP_CMD_ARC_CW, 10, 0, 0, 10, 0, -270},
    {"HalfClockwise", INTERP_CMD_ARC_CW, 0, 10, 0, -10, 0, -180},
    {"HelixCounterClockwise", INTERP_CMD_ARC_CCW, 10, 0, -10, 0, 5, 180},
};

void PrintTo(const ArcCase& c, std::ostream* os)
{
    *os << c.name;
}

class ArcMove : public testing::TestWithParam<ArcCase> {};

TEST_P(ArcMove, KeepsItsRadiusAndSweepsItsWay)
{
    const ArcCase& c = GetParam();
    const double radius = 10;
    InterpolatorRig rig(16);
    ASSERT_EQ(rig.SetCoords({c.startX, c.startY, 0, 0}), INTERPOLATOR_OK);
    ASSERT_EQ(rig.ArcTo(c.kind, {c.endX, c.endY, c.endZ}, 0, 0, 600), INTERPOLATOR_OK);
    const double sweep = c.expectedSweepDeg * kPi / 180;
    EXPECT_NEAR(rig.Interp().Entry(rig.Interp().RingHead()).m_sweepRad, sweep, 1e-12);
    EXPECT_NEAR(rig.Interp().PathLength(), std::hypot(radius * sweep, c.endZ), 1e-9);

    ASSERT_EQ(rig.Start(), INTERPOLATOR_OK);
    ASSERT_TRUE(rig.RunUntilIdle());
    const double startAngle = std::atan2(c.startY, c.startX);
    for (const TickSample& t : rig.Samples()) {
        ASSERT_NEAR(std::hypot(t.x, t.y), radius, 1e-9);  // far inside the 0.001 the arc is checked to
        // The point lies on the swept side: its angle from the start, taken in the sweep's
        // direction, never exceeds the sweep.
        double turned = std::atan2(t.y, t.x) - startAngle;
        if (sweep > 0) {
            while (turned < -1e-9)
                turned += 2 * kPi;
            ASSERT_LE(turned, sweep + 1e-9);
        } else {
            while (turned > 1e-9)
                turned -= 2 * kPi;
            ASSERT_GE(turned, sweep - 1e-9);
        }
    }
    const TickSample& end = rig.Samples().back();
    EXPECT_EQ(end.x, c.endX);
    EXPECT_EQ(end.y, c.endY);
    EXPECT_EQ(end.z, c.endZ);
}

INSTANTIATE_TEST_SUITE_P(Cases, ArcMove, testing::ValuesIn(kArcs),
                         [](const testing::TestParamInfo<ArcCase>& info) { return std::string(info.param.name); });

TEST(ArcMove, NearlyFullCircleIsRunAllTheWayRound)
{
    // The end lies 1e-7 below the start: a counter-clockwise arc of almost 2π, started from rest
    // on the raised cosine, whose first ticks move less than the in-position tolerance.
    MachineParams params;
    params.ramp = RAMP_RAISED_COSINE;
    InterpolatorRig rig(16, params);
    ASSERT_EQ(rig.SetCoords({10, 0}), INTERPOLATOR_OK);
    ASSERT_EQ(rig.ArcTo(INTERP_CMD_ARC_CCW, {10, -1e-7}, 0, 0, 600), INTERPOLATOR_OK);
    ASSERT_NEAR(rig.Interp().PathLength(), 2 * kPi * 10, 1e-5);
    ASSERT_EQ(rig.Start(), INTERPOLATOR_OK);
    ASSERT_TRUE(rig.RunUntilIdle());
    const auto& s = rig.Samples();
    double lowest = 0;
    for (const TickSample& t : s)
        lowest = std::min(lowest, t.y);
    EXPECT_NEAR(lowest, -10, 1e-3);  // it went round through (0, -10)
    // Time for a 62.8 mm circle at 10 mm/s: the machine moved all of it, it did not wait it out.
    EXPECT_GT(s.size(), 6000u);
    size_t standing = 0;
    for (size_t i = 2; i + 1 < s.size(); ++i)
        standing += s[i].x == s[i - 1].x && s[i].y == s[i - 1].y;
    EXPECT_EQ(standing, 0u);
    EXPECT_EQ(s.back().x, 10);
    EXPECT_EQ(s.back().y, -1e-7);
}

TEST(ArcMove, TangentLineRunsOnWhileACrossingLineStops)
{
    // A line along +Y into (10, 0) meets the counter-clockwise arc about (0, 0) tangentially; a line
    // along +X meets it at a right angle.
    for (const bool tangent : {true, false}) {
        InterpolatorRig rig(16);
        ASSERT_EQ(rig.SetCoords(tangent ? std::initializer_list<double>{10, -10} : std::initializer_list<double>{0, 0}),
                  INTERPOLATOR_OK);
        ASSERT_EQ(rig.Line({10, 0}, 600), INTERPOLATOR_OK);
        ASSERT_EQ(rig.ArcTo(INTERP_CMD_ARC_CCW, {0, 10}, 0, 0, 600), INTERPOLATOR_OK);
        const SPEED_ENTRY& first = rig.Interp().SpeedEntry(rig.Interp().SpeedInProgress());
        if (tangent)
            EXPECT_EQ(rig.Interp().SpeedLast(), rig.Interp().SpeedInProgress());  // one stretch: no slow-down
        else
            EXPECT_NEAR(first.m_endSpeed, 0.01, 1e-12);
    }
}

struct OverrideCase {
    const char* name;
    double feedOverride;
    double effective;  // fraction of the programmed feed the machine moves at
};

void PrintTo(const OverrideCase& c, std::ostream* os)
{
    *os << c.name;
}

class FeedOverride : public testing::TestWithParam<OverrideCase> {};

TEST_P(FeedOverride, ScalesTheSpeedAlongThePath)
{
    const OverrideCase& c = GetParam();
    InterpolatorRig rig(16);
    ASSERT_EQ(rig.Line({100}, 600), INTERPOLATOR_OK);
    ASSERT_EQ(rig.Start(), INTERPOLATOR_OK);
    rig.Status().m_feedOverride = c.feedOverride;
    // Cruise is reached after 1 mm of travel; then each tick moves feed × override × 1 ms.
    while (rig.Tick().feed < 10) {
    }
    const double before = rig.Samples().back().x;
    for (int i = 0; i < 100; ++i)
        rig.Tick();
    EXPECT_NEAR(rig.Samples().back().x - before, 10 * c.effective * 100 * kTickS, 1e-9);
    EXPECT_EQ(rig.Status().m_feed, 600);  // the feed is reported in path terms, without the override
}

INSTANTIATE_TEST_SUITE_P(Cases, FeedOverride,
                         testing::Values(OverrideCase{"Full", 1.0, 1.0}, OverrideCase{"Half", 0.5, 0.5},
                                         OverrideCase{"Above100Percent", 1.2, 1.2},
                                         OverrideCase{"ZeroRunsAtOnePercent", 0.0, 0.01},
                                         OverrideCase{"BelowOnePercent", 0.004, 0.01}),
                         [](const testing::TestParamInfo<OverrideCase>& info) { return std::string(info.param.name); });

}  // namespace

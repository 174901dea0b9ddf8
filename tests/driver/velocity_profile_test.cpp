// Speed profile of one stretch: full speed, meeting speed and the lowered start or end speed
// against the closed-form distances of constant-rate ramps.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "driver/velocity_planner.h"

namespace {

struct ProfileCase {
    const char* name;
    double x0, x1, vs, vw, ve, accel, decel;
    int ramp;
    double expectVs, expectFull, expectVe, expectFullPos, expectBreakPos;
};

// vw = 10 throughout unless a case says otherwise; rates of 50 make a ramp from 0 to 10 take 1 mm.
const ProfileCase kProfileCases[] = {
    {"ReachesWantedSpeed", 0, 100, 0, 10, 0, 50, 50, RAMP_LINEAR, 0, 10, 0, 1, 99},
    {"OffsetStretchKeepsItsPositions", 20, 120, 0, 10, 0, 50, 50, RAMP_LINEAR, 0, 10, 0, 21, 119},
    {"ShortStretchMeetsInTheMiddle", 0, 1, 0, 10, 0, 50, 50, RAMP_LINEAR, 0, std::sqrt(50.0), 0, 0.5, 0.5},
    // (vf² - 0)/100 + vf²/50 = 1.5 gives vf² = 50: acceleration ends at 0.5, braking starts there.
    {"UnequalRatesMeetWhereTheRampsCross", 0, 1.5, 0, 10, 0, 50, 25, RAMP_LINEAR, 0, std::sqrt(50.0), 0, 0.5, 0.5},
    // A stretch entered at speed starts its ramp from there (5² → 10² over 0.75 mm).
    {"MovingStartShortensTheStartUp", 0, 100, 5, 10, 0, 50, 50, RAMP_LINEAR, 5, 10, 0, 0.75, 99},
    // (vf² - 5²)/100 + vf²/100 = 1 gives vf² = 62.5.
    {"MovingStartMeetsTheBrake", 0, 1, 5, 10, 0, 50, 50, RAMP_LINEAR, 5, std::sqrt(62.5), 0, 0.375, 0.375},
    {"TooFastToBrakeLowersStart", 0, 0.4, 8, 10, 0, 50, 50, RAMP_LINEAR, std::sqrt(40.0), std::sqrt(40.0), 0, 0, 0},
    {"TooShortToReachEndLowersEnd", 0, 0.4, 0, 10, 8, 50, 50, RAMP_LINEAR, 0, std::sqrt(40.0), std::sqrt(40.0), 0.4,
     0.4},
    {"EndAtWantedSpeedAccelerates", 0, 5, 0, 10, 10, 50, 50, RAMP_LINEAR, 0, 10, 10, 1, 5},
    {"EndAtWantedSpeedTooShort", 0, 0.5, 0, 10, 10, 50, 50, RAMP_LINEAR, 0, std::sqrt(50.0), std::sqrt(50.0), 0.5, 0.5},
    {"StartAtWantedSpeedBrakes", 0, 5, 10, 10, 0, 50, 50, RAMP_LINEAR, 10, 10, 0, 0, 4},
    {"StartAtWantedSpeedTooShort", 0, 0.5, 10, 10, 0, 50, 50, RAMP_LINEAR, std::sqrt(50.0), std::sqrt(50.0), 0, 0, 0},
    {"AllAtWantedSpeedCruises", 0, 5, 10, 10, 10, 50, 50, RAMP_LINEAR, 10, 10, 10, 0, 5},
    {"SpeedsAboveWantedComeDown", 0, 5, 12, 10, 15, 50, 50, RAMP_LINEAR, 10, 10, 10, 0, 5},
    {"EmptyStretchTakesWantedSpeed", 3, 3, 0, 10, 0, 50, 50, RAMP_LINEAR, 10, 10, 10, 3, 3},
    // A raised-cosine ramp peaking at 2.5 has a mean rate of 2.5 / (π/2): 10² / (2 × 1.59) ≈ 31.4.
    {"RaisedCosinePlansWithMeanRate", 0, 1000, 0, 10, 10, 2.5, 2.5, RAMP_RAISED_COSINE, 0, 10, 10,
     100 / (2 * 2.5 / (std::numbers::pi / 2)), 1000},
};

void PrintTo(const ProfileCase& c, std::ostream* os)
{
    *os << c.name;
}

class SpeedProfile : public testing::TestWithParam<ProfileCase> {};

TEST_P(SpeedProfile, MatchesConstantRateRamps)
{
    const ProfileCase& c = GetParam();
    SPEED_ENTRY s{};
    s.m_startPos = c.x0;
    s.m_endPos = c.x1;
    s.m_startSpeed = c.vs;
    s.m_wantedSpeed = c.vw;
    s.m_endSpeed = c.ve;
    s.m_accelMmPerS2 = c.accel;
    s.m_decelMmPerS2 = c.decel;
    ComputeSpeedProfile(s, c.ramp);
    EXPECT_NEAR(s.m_startSpeed, c.expectVs, 1e-9);
    EXPECT_NEAR(s.m_fullSpeed, c.expectFull, 1e-9);
    EXPECT_NEAR(s.m_endSpeed, c.expectVe, 1e-9);
    EXPECT_NEAR(s.m_fullSpeedPos, c.expectFullPos, 1e-9);
    EXPECT_NEAR(s.m_breakPos, c.expectBreakPos, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Cases, SpeedProfile, testing::ValuesIn(kProfileCases),
                         [](const testing::TestParamInfo<ProfileCase>& info) { return std::string(info.param.name); });

TEST(SpeedProfile, RaisedCosineStartUpDistanceForTheDefaultRate)
{
    EXPECT_NEAR(100 / (2 * PlanningRate(2.5, RAMP_RAISED_COSINE)), 31.4, 0.05);
    EXPECT_EQ(PlanningRate(2.5, RAMP_LINEAR), 2.5);
}

}  // namespace

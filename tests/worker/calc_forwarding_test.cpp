// The calculator interface's forwarding operations: they reach the current worker, fall back to
// the default worker for a break, and do nothing without a worker.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/worker/test_calc.h"
#include "tests/worker/test_worker.h"

namespace {

// Drives ForwardingCalc, partly through its CVirtualMathCalc base, with TestWorker objects that
// record what reaches them. SetWorker installs a worker as both current and default, while
// UseForRun replaces only the current one and may set it to null. Forwards go to the current
// worker, and Break can still reach the default when there is no current one. G-code parameters
// are also kept in the calculator itself, so they survive the time before a worker is set.
TEST(CalcForwarding, WithoutAWorkerEveryForwardDoesNothing)
{
    ForwardingCalc calc;
    CVirtualMathCalc& c = calc;
    // Preloaded with 9 so that a call which zeroed the array without a worker would be noticed.
    double offset[4] = {9, 9, 9, 9};
    c.QueryZeroOffset(54, offset);
    EXPECT_EQ(offset[0], 9.0);
    EXPECT_EQ(c.GetFunctionInfo(nullptr), nullptr);
    double P[50] = {};
    c.GetSystemParameters(P, 50);
    c.HelpStopReached();
    const GCODE_PARAMS params = GCODE_PARAMS::Default();
    EXPECT_EQ(c.SetGCodeParameters(&params), 0);
    EXPECT_EQ(c.Break(), 0);
    const double start[4] = {1, 2, 3, 4};
    c.SetStartPosition(start);
}

TEST(CalcForwarding, ForwardsReachTheCurrentWorker)
{
    TestWorker worker;
    ForwardingCalc calc;
    CVirtualMathCalc& c = calc;
    c.SetWorker(&worker);

    // Starts at zero, so the 57 found at index 2 must have been written through the caller's array
    // during the forward.
    double offset[4] = {};
    c.QueryZeroOffset(55, offset);
    EXPECT_EQ(worker.zeroOffsetG, 55);
    EXPECT_EQ(offset[2], 57.0);
    EXPECT_STREQ(c.GetFunctionInfo(nullptr), "tip");
    double P[50] = {};
    c.GetSystemParameters(P, 50);
    EXPECT_EQ(worker.systemParameterCount, 50);
    c.HelpStopReached();
    EXPECT_EQ(worker.helpStops, 1);
    GCODE_PARAMS params = GCODE_PARAMS::Default();
    params.m_feedRunMode1 = 321.0;
    EXPECT_EQ(c.SetGCodeParameters(&params), 0);
    EXPECT_EQ(worker.gcodeCalls, 1);
    EXPECT_EQ(worker.GCodeParams().m_feedRunMode1, 321.0);
    // Break answers 1 when a worker took it and 0 when there was none, as in the test above.
    EXPECT_EQ(c.Break(), 1);
}

TEST(CalcForwarding, DuringARunTheRunsWorkerIsAskedAndABreakFallsBackToTheDefault)
{
    TestWorker defaultWorker, tester;
    ForwardingCalc calc;
    calc.SetWorker(&defaultWorker);
    // The tester becomes current while defaultWorker stays the default, so both calls below must
    // count on the tester only.
    calc.UseForRun(&tester);

    calc.HelpStopReached();
    EXPECT_EQ(tester.helpStops, 1);
    EXPECT_EQ(defaultWorker.helpStops, 0);
    calc.Break();
    EXPECT_EQ(tester.breaks, 1);
    EXPECT_EQ(defaultWorker.breaks, 0);

    // With no current worker the break goes to the default, whose count rises from 0 to 1.
    calc.UseForRun(nullptr);
    EXPECT_EQ(calc.Break(), 1);
    EXPECT_EQ(defaultWorker.breaks, 1);
    EXPECT_EQ(calc.GetFunctionInfo(nullptr), nullptr);  // the other forwards need a current worker
}

TEST(CalcForwarding, GCodeParametersAreKeptForLaterRunsWithOrWithoutAWorker)
{
    ForwardingCalc calc;
    // A fresh calculator holds an all-zero block with absolute mode on.
    const GCODE_PARAMS fresh = GCODE_PARAMS::Default();
    EXPECT_EQ(std::memcmp(&calc.KeptParams(), &fresh, sizeof fresh), 0);

    GCODE_PARAMS params;
    // Gives neighbouring bytes different values, 5, 18, 31 and so on, wrapping at 256 (byte 20
    // gives 265, stored as 9). A field that is skipped or shifted in the copy then makes memcmp
    // differ.
    auto* bytes = reinterpret_cast<unsigned char*>(&params);
    for (std::size_t i = 0; i < sizeof params; ++i)
        bytes[i] = static_cast<unsigned char>(i * 13 + 5);
    EXPECT_EQ(calc.SetGCodeParameters(&params), 0);  // no worker yet: kept, answer 0
    EXPECT_EQ(std::memcmp(&calc.KeptParams(), &params, sizeof params), 0);

    TestWorker worker;
    calc.SetWorker(&worker);
    EXPECT_EQ(calc.SetGCodeParameters(nullptr), 0);  // no block: both copies stay as they were
    EXPECT_EQ(std::memcmp(&calc.KeptParams(), &params, sizeof params), 0);
    // The null call is still forwarded and counted, although it changes no parameters.
    EXPECT_EQ(worker.gcodeCalls, 1);

    params.m_forcedFeed = 55.0;
    EXPECT_EQ(calc.SetGCodeParameters(&params), 0);
    EXPECT_EQ(std::memcmp(&calc.KeptParams(), &params, sizeof params), 0);
    EXPECT_EQ(std::memcmp(&worker.GCodeParams(), &params, sizeof params), 0);
}

TEST(CalcForwarding, SetWorkerMakesTheWorkerBothCurrentAndDefault)
{
    TestWorker first, second;
    ForwardingCalc calc;
    calc.SetWorker(&first);
    calc.UseForRun(&second);
    // Setting the first worker again must also displace the run's worker; if only the default
    // changed, the break would be counted on second.
    calc.SetWorker(&first);
    calc.Break();
    EXPECT_EQ(first.breaks, 1);
    EXPECT_EQ(second.breaks, 0);
}

}  // namespace

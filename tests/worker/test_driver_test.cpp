// The test driver: its constant answers, the run state it keeps, and the callbacks it calls.
#include <gtest/gtest.h>

#include <vector>

#include "panel/worker/test_driver.h"
#include "panel/worker/tool_places.h"

namespace {

// One callback call, with the fields copied out of the record so that the checks do not depend on
// the record after the callback has returned.
struct Seen {
    int id;
    int function;
    int argument;
    float s;
    double endX;
};

// Kept at file level because the callbacks are plain functions and cannot capture the fixture.
// Both record callbacks append here, so the order across ids 1002 and 1003 can be checked too.
std::vector<Seen> g_seen;
int g_initCalls = 0;

// Stands in for the host at start. The expectation on mode also guards the test that calls Init
// with mode 0: were this callback reached there, that test would fail.
int OnInit(void*, double* P, int count, int mode)
{
    ++g_initCalls;
    EXPECT_EQ(mode, 10);
    // The count is checked first because one test passes 116 entries, where index 124 lies beyond
    // what the driver announced.
    if (count > 124)
        P[124] = 250.0;  // the host changes the feed; the driver reads it back
    return 0;
}

// The context must point to an int that outlives the driver's use of it; its value becomes the
// callback's answer, which lets a test see the answer travel back through SetReference.
int OnMove(void* context, CMD_PARAMS* block)
{
    g_seen.push_back({1002, block->m_function, block->m_argument, block->Letter('S'), block->m_end[0]});
    return *static_cast<int*>(context);
}

int OnFunction(void*, CMD_PARAMS* block)
{
    // The end point is not recorded for function records; endX is simply set to 0.0.
    g_seen.push_back({1003, block->m_function, block->m_argument, block->Letter('S'), 0.0});
    return 0;
}

// Gives every test a fresh driver with all three callbacks registered, and empties the file-level
// records first so nothing carries over from an earlier test.
class TestDriverCallbacks : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_seen.clear();
        g_initCalls = 0;
        // The cast erases the signature, so each function must match exactly what the driver calls
        // under that id; the compiler no longer reports a mismatch.
        driver.SetCallback(1001, nullptr, reinterpret_cast<CallbackFunction>(&OnInit));
        driver.SetCallback(1002, &moveAnswer, reinterpret_cast<CallbackFunction>(&OnMove));
        driver.SetCallback(1003, nullptr, reinterpret_cast<CallbackFunction>(&OnFunction));
    }
    CTestDriver driver;
    int moveAnswer = 42;
};

TEST(TestDriver, ConstantAnswers)
{
    CTestDriver d;
    // The calls run while the table is being built, in the order written, and the loop afterwards
    // only compares. The name in each row tells which answer differed.
    const struct {
        const char* name;
        int answer;
        int expected;
    } cases[] = {
        {"GetTimeout", d.GetTimeout(), 0},
        {"GetUserKey", d.GetUserKey(), 0},
        {"WaitUserKey", d.WaitUserKey(), 0},
        {"GetKeyState", d.GetKeyState(), 0},
        {"WaitKeyState", d.WaitKeyState(), 0},
        {"IsBusy", d.IsBusy(), 0},
        {"GetCurrentCommand", d.GetCurrentCommand(), 0},
        {"SpindleRunUpFlag", d.SpindleRunUpFlag(), 0},
        {"HasToolChanger", d.HasToolChanger(), 0},
        {"CanRunCNC", d.CanRunCNC(), 0},
        {"GetLookAhead", d.GetLookAhead(), 0},
        {"NeedsReference", d.NeedsReference(), 0},
        {"GetAxisFault", d.GetAxisFault(-1, 1), 0},
        {"SetGetPosInterval", d.SetGetPosInterval(50), 0},
        {"QueuesMFunctions", d.QueuesMFunctions(), 0},
        {"RemapArrowKeys", d.RemapArrowKeys(), 1},
        {"AllowsAllPanels", d.AllowsAllPanels(), 1},
        {"G98TargetsFromReference", d.G98TargetsFromReference(), 1},
        {"NeedsToolOffset", d.NeedsToolOffset(), 1},
        {"ShowFunctionInfo", d.ShowFunctionInfo(), 1},
        {"Start", d.Start(2), 1},
        {"WaitStarted", d.WaitStarted(2), 1},
        {"SetWorkMode", d.SetWorkMode(3), 1},
        {"GetTool", d.GetTool(), -1},
        {"GetToolCount", d.GetToolCount(), -1},
        {"GetBufferLoad", d.GetBufferLoad(), -1},
        {"SetMotionMode", d.SetMotionMode(7), 7},
        {"SetCallback 1004", d.SetCallback(1004, nullptr, nullptr), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.answer, c.expected) << c.name;
    EXPECT_EQ(d.GetLogo(), nullptr);
    EXPECT_STREQ(d.GetCaption(), "");
    // Nonzero starting values make an operation that writes nothing visible: a and b would still
    // add up to 11, and out would still be 7.
    int a = 5, b = 6, out = 7;
    d.ReservedPairQuery(&a, &b);
    EXPECT_EQ(a + b, 0);
    EXPECT_EQ(d.GetBreaks(&out, 0, 1, 0), &out);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(d.GetBreaks(nullptr, 0, 1, 0), nullptr);
    // Unlike the answers in the table, the overrides are kept. Two different values would reveal a
    // mix-up between feed and speed.
    d.SetFeedOverride(0.5);
    d.SetSpeedOverride(1.5);
    EXPECT_EQ(d.GetFeedOverride(), 0.5);
    EXPECT_EQ(d.GetSpeedOverride(), 1.5);
}

TEST_F(TestDriverCallbacks, InitFillsTheParametersAndReadsBackWhatTheHostChanged)
{
    CMD_PARAMS move;
    move.Init();
    // Index 0 is X and index 2 is Z. The move and the speed are given before Init, so this also
    // checks that Init reports the existing state instead of clearing it.
    const double target[4] = {12.0, 0.0, -3.0, 0.0};
    move.SetPosition(target);
    driver.LinearMove(&move);
    driver.SetSpindleSpeed(900.0);

    // Filled with -1.0, which matches none of the expected values, so an entry the driver skipped
    // cannot pass by chance.
    std::vector<double> P(150, -1.0);
    driver.Init(P.data(), 150, 10, "p.kp");
    EXPECT_EQ(g_initCalls, 1);
    // The position is written from P[117] on by axis index: X at 117 + 0, Z at 117 + 2.
    EXPECT_EQ(P[117], 12.0);
    EXPECT_EQ(P[119], -3.0);
    EXPECT_EQ(P[115], 17.0);
    EXPECT_EQ(P[112], 900.0);
    // This value comes from OnInit, which changes the array during the Init call.
    EXPECT_EQ(P[124], 250.0);
    EXPECT_TRUE(driver.FeedPerMinute());
    CMD_PARAMS pos;
    pos.Init();
    driver.GetPos(&pos, 1);
    EXPECT_EQ(pos.m_rawStart[0], 12.0);
    EXPECT_EQ(pos.m_start[2], -3.0);
    EXPECT_EQ(pos.Letter('S'), 900.0f);

    // A short array is written only as far as it reaches.
    std::vector<double> shortP(116, -1.0);
    // The vector really holds 130 entries while Init is told 116. Index 115 is the last it may
    // write, and the -9.0 entries behind it show any write past the count without leaving the
    // allocation.
    shortP.resize(130, -9.0);
    driver.Init(shortP.data(), 116, 10, "p.kp");
    EXPECT_EQ(shortP[115], 17.0);
    EXPECT_EQ(shortP[117], -9.0);
}

TEST_F(TestDriverCallbacks, RecordsSentThroughTheCallbacks)
{
    std::vector<double> P(150, 0.0);
    driver.Init(P.data(), 150, 10, "p.kp");
    CMD_PARAMS move;
    move.Init();
    move.m_function = 1;
    const double target[4] = {5.0, 0.0, 1.0, 0.0};
    move.SetPosition(target);
    driver.LinearMove(&move);
    // The sign picks the function: -300 is sent as function 4 with S at -300, and zero as function
    // 5.
    driver.SetSpindleSpeed(-300.0);
    driver.SetSpindleSpeed(0.0);
    driver.FeedPerRevolution();
    driver.ConstantCuttingSpeed();
    driver.NormalFeed();
    // 42 is moveAnswer, returned by OnMove through its context pointer.
    EXPECT_EQ(driver.SetReference(2, &move), 42);
    driver.Stop();
    driver.EndProgram();

    // The rows follow the order of the calls above. Feed modes and the reference go out under id
    // 1002, while spindle, stop and program end use 1003. The 2 in the row for function 98 is
    // SetReference's first argument.
    const struct {
        int id, function, argument;
        float s;
    } expected[] = {
        {1002, 1, 0, 0.0f},  {1003, 4, 0, -300.0f}, {1003, 5, 0, 0.0f}, {1002, 95, 0, 0.0f}, {1002, 96, 0, 0.0f},
        {1002, 90, 0, 0.0f}, {1002, 98, 2, 0.0f},   {1003, 0, 0, 0.0f}, {1003, 30, 0, 0.0f},
    };
    // Has to be an ASSERT: the loop runs to the size of g_seen and indexes expected with it, so a
    // surplus record would read past the table.
    ASSERT_EQ(g_seen.size(), std::size(expected));
    for (size_t i = 0; i < g_seen.size(); ++i) {
        EXPECT_EQ(g_seen[i].id, expected[i].id) << i;
        EXPECT_EQ(g_seen[i].function, expected[i].function) << i;
        EXPECT_EQ(g_seen[i].argument, expected[i].argument) << i;
        EXPECT_EQ(g_seen[i].s, expected[i].s) << i;
    }
    EXPECT_EQ(g_seen[0].endX, 5.0);
    // NormalFeed was the last of the three feed calls, so it must have undone both modes set
    // before it.
    EXPECT_TRUE(driver.FeedPerMinute());
    EXPECT_FALSE(driver.ConstantSpeed());
    EXPECT_EQ(move.m_function, 1);  // SetReference sends a copy
}

TEST_F(TestDriverCallbacks, InitOutsideMode10SwitchesTheCallbacksOff)
{
    // A null array with count 0 must be accepted in this mode.
    driver.Init(nullptr, 0, 0, "p.kp");
    EXPECT_FALSE(driver.CallbacksEnabled());
    CMD_PARAMS move;
    move.Init();
    const double target[4] = {7.0, 0.0, 2.0, 0.0};
    move.SetPosition(target);
    driver.LinearMove(&move);
    driver.SetSpindleSpeed(100.0);
    // OnMove would have answered 42, so 0 shows it was not called. Speed and position are still
    // kept, as the checks below read them back.
    EXPECT_EQ(driver.SetReference(0, &move), 0);
    EXPECT_TRUE(g_seen.empty());
    EXPECT_EQ(driver.GetTurnSpeed(), 100.0);
    CMD_PARAMS pos;
    pos.Init();
    driver.GetPos(&pos, 0);
    EXPECT_EQ(pos.m_rawStart[0], 7.0);
}

TEST(TestDriver, ReferenceWithoutACallbackAnswersZero)
{
    CTestDriver d;
    CMD_PARAMS move;
    move.Init();
    EXPECT_EQ(d.SetReference(1, &move), 0);
}

}  // namespace

namespace {

// Counts of -1, 0 and 150 all lead to a limit of 99, while a count of 10 is used as it is. With 10
// places, the step after 10 is 1 and the step before 1 is 10. Tool 0 steps forward to 1 and back
// to the last place.
TEST(ToolPlaces, StepsWrapWithinTheDriversCountAtMost99)
{
    CTestDriver d;
    const struct {
        int tool, count, next, previous;
    } cases[] = {
        {1, d.GetToolCount(), 2, 99},
        {99, -1, 1, 98},
        {10, 10, 1, 9},
        {1, 10, 2, 10},
        {1, 150, 2, 99},
        {99, 150, 1, 98},
        {0, 0, 1, 99},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tool_places::Next(c.tool, c.count), c.next) << c.tool << "/" << c.count;
        EXPECT_EQ(tool_places::Previous(c.tool, c.count), c.previous) << c.tool << "/" << c.count;
    }
}

}  // namespace

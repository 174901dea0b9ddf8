// Hand mode of the lathe panel worker against the PC driver on the test's clock and keyboard:
// jogs by one increment, held and rapid jogs ended by key release, soft limit and limit switch,
// hand moves, the lathe's key remap, the hand wheel, the tool step, the coolants and the spindle,
// reference runs by switch search and by G98, an aborted search, and the reports of their errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "panel/worker/instruction_info.h"
#include "platform/keystate.h"
#include "platform/prompt.h"
#include "tests/worker/hand_mode_rig.h"
#include "tests/worker/tester_fixture.h"

namespace {

using handrig::HandWorker;
using platform::Key;

constexpr const char* kMachine = R"([CNC]
LSBX=0.01
LSBZ=0.005
FHAND=800
SMAX=3600
HandWheel=1
HandWheelSteps=1,2
[LatheLimits]
Enable=1
MAXX=150
MINX=-150
MAXZ=200
MINZ=-20
[LatheReference]
CodeX=X-
TypeX=ON
DirectionX=-1
FeedX=400
SlowFeedX=10
REFX=100
TimeoutX=20000
CodeZ=Z+
TypeZ=OFF
DirectionZ=1
FeedZ=300
SlowFeedZ=5
REFZ=50
TimeoutZ=10000
)";

constexpr int kZMinus = 1035, kZMinusRapid = 3035, kXPlus = 1032;

class HandModeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        driver.LoadSettings(ini.c_str());
        clock.driver = &driver;
        driver.Tick();
        host.manual = true;
        worker.SetHost(&host, 3);
        worker.SetDriver(&driver);
        worker.SetPanel(&panel);
        log.Clear();
    }
    void TearDown() override
    {
        clock.everyMs = nullptr;
        worker.SetUserKeyOverride(0, 0, 0, 0, 0);
        platform::ReleaseAllKeys();
        platform::SetPromptHandler(nullptr);
    }
    double At(int axis)
    {
        double p[4];
        driver.ActualPosition(p);
        return p[axis];
    }
    // Releases the keys once the condition holds (checked every millisecond).
    void ReleaseWhen(std::function<bool()> condition)
    {
        clock.everyMs = [this, condition](int64_t) {
            if (condition())
                keys.ReleaseAll();
        };
    }

    testerworker::TempFolder folder;
    std::string ini = folder.Write("machine.ini", kMachine).string();
    workerrig::CallLog log;
    workerrig::RunHost host{log, ini};
    workerrig::RecordingPanel panel{log};
    handrig::TickingClock clock;
    handrig::Keyboard keys;
    handrig::RigDriver driver{clock, keys};
    HandWorker worker{clock};
};

TEST_F(HandModeTest, TappedJogKeyMovesOneIncrement)
{
    worker.Jog(kZMinus, 100.0);
    EXPECT_NEAR(At(2), -0.005, 1e-9);
    ASSERT_EQ(driver.moves.size(), 1u);
    EXPECT_FLOAT_EQ(driver.moves[0].feed, 100.0f);
    worker.Jog(kXPlus, 100.0);
    EXPECT_NEAR(At(0), 0.01, 1e-9);
    const CMD_PARAMS motion = worker.CurrentMotion();
    EXPECT_NEAR(motion.m_end[0], 0.01, 1e-9);
    EXPECT_FLOAT_EQ(motion.Letter('F'), 100.0f);
}

TEST_F(HandModeTest, HeldJogKeyMovesOnUntilReleased)
{
    keys.Press(Key::Left);  // the lathe's Z minus
    int64_t movingSince = -1;
    clock.everyMs = [&](int64_t ms) {
        if (movingSince < 0 && driver.moves.size() == 2)
            movingSince = ms;
        if (movingSince >= 0 && ms - movingSince >= 1000)
            keys.ReleaseAll();
    };
    worker.Jog(kZMinus, 300.0);
    ASSERT_EQ(driver.moves.size(), 2u);
    // Not referenced: one travel span (the axis' maximum) from where the jog began.
    EXPECT_NEAR(driver.moves[1].end[2], -200.0, 1e-9);
    EXPECT_FLOAT_EQ(driver.moves[1].feed, 300.0f);
    const double z = At(2);
    EXPECT_LT(z, -0.1);  // well beyond the step
    EXPECT_EQ(driver.IsBusy(), 0);
    clock.everyMs = nullptr;
    clock.SleepMs(200);
    EXPECT_DOUBLE_EQ(At(2), z);                                  // stopped with the key
    EXPECT_NEAR(worker.CurrentMotion().m_end[2], At(2), 0.005);  // to the driver's resolution
}

TEST_F(HandModeTest, PanelsGenericKeyOfTheSameDirectionKeepsAJogGoing)
{
    struct {
        int jog;
        int axis;
        int held;  // the panel's generic minus (993) or plus (994) key
        bool continues;
    } const cases[] = {
        {kZMinus, 2, 993, true},
        {kXPlus, 0, 994, true},
        {kZMinus, 2, 994, false},
        {kXPlus, 0, 993, false},
    };
    for (const auto& c : cases) {
        driver.moves.clear();
        clock.elapsedMs = 0;
        const double from = At(c.axis);
        // The generic key held on the screen: reported while the mouse button is down inside it.
        worker.SetUserKeyOverride(c.held, 0, 0, 10, 10);
        platform::SetCursorPosition(5, 5);
        platform::SetKeyDown(Key::LButton, true);
        int64_t movingSince = -1;
        clock.everyMs = [&](int64_t ms) {
            if (movingSince < 0 && driver.moves.size() == 2)
                movingSince = ms;
            if (ms > 10000 || (movingSince >= 0 && ms - movingSince >= 1000))
                platform::SetKeyDown(Key::LButton, false);
        };
        worker.Jog(c.jog, 300.0);
        clock.everyMs = nullptr;
        platform::SetKeyDown(Key::LButton, false);
        const double moved = std::abs(At(c.axis) - from);
        EXPECT_EQ(driver.moves.size(), c.continues ? 2u : 1u) << c.jog << " with " << c.held;
        if (c.continues)
            EXPECT_GT(moved, 0.1) << c.jog << " with " << c.held;
        else
            EXPECT_NEAR(moved, c.axis == 0 ? 0.01 : 0.005, 1e-9) << c.jog << " with " << c.held;
    }
}

TEST_F(HandModeTest, RapidJogOfAReferencedAxisEndsAtTheSoftLimit)
{
    worker.SetSoftLimit(2, 50.0, 1);  // reference 50 at machine 50: limits in machine coordinates
    worker.m_reference[2].referenced = 1;
    keys.Press(Key::Control);
    keys.Press(Key::Left);
    ASSERT_EQ(worker.GetUserKey(0), kZMinusRapid);
    ReleaseWhen([this] { return driver.IsBusy() == 0 && std::abs(At(2) + 20.0) < 1e-6; });
    worker.Jog(kZMinusRapid, 100.0);
    ASSERT_EQ(driver.moves.size(), 2u);
    EXPECT_NEAR(driver.moves[1].end[2], -20.0, 1e-9);
    EXPECT_FLOAT_EQ(driver.moves[1].feed, 800.0f);  // the hand rapid feed
    EXPECT_NEAR(At(2), -20.0, 1e-6);
}

TEST_F(HandModeTest, LimitSwitchOfTheDirectionStopsAHeldJog)
{
    driver.breakInputs = [this] { return At(2) < -2.0 ? 8192 : 4096; };  // Z- active past -2; Z+ always
    keys.Press(Key::Left);
    ReleaseWhen([this] { return clock.elapsedMs >= 3000; });
    worker.Jog(kZMinus, 300.0);
    EXPECT_LT(At(2), -2.0);
    EXPECT_GT(At(2), -3.0);  // 3 s at 300 mm/min would have gone 15 mm
}

TEST_F(HandModeTest, HandMoveGoesToTheEnteredPosition)
{
    const double from[4] = {0, 0, 0, 0};
    const double to[4] = {2.0, 0, -1.0, 0};
    worker.HandMoveTo(from, from, 200.0f);
    EXPECT_TRUE(driver.moves.empty());  // nowhere to go
    worker.HandMoveTo(from, to, 200.0f);
    ASSERT_EQ(driver.moves.size(), 1u);
    EXPECT_FLOAT_EQ(driver.moves[0].feed, 200.0f);
    EXPECT_NEAR(At(0), 2.0, 1e-9);
    EXPECT_NEAR(At(2), -1.0, 1e-9);
}

TEST_F(HandModeTest, CursorKeysJogTheLathesAxes)
{
    struct {
        std::vector<Key> keys;
        int code;
    } const cases[] = {
        {{Key::Left}, 1035},
        {{Key::Right}, 1036},
        {{Key::Down}, 1032},
        {{Key::Up}, 1031},
        {{Key::PageDown}, 0},
        {{Key::PageUp}, 0},
        {{Key::Control, Key::Left}, 3035},
        {{Key::Control, Key::Down}, 3032},
    };
    for (const auto& c : cases) {
        keys.ReleaseAll();
        for (Key key : c.keys)
            keys.Press(key);
        EXPECT_EQ(worker.GetUserKey(0), c.code) << static_cast<int>(c.keys.back());
    }

    // A key pressed on the screen is the panel's own and is not remapped.
    keys.ReleaseAll();
    worker.SetUserKeyOverride(1033, 0, 0, 100, 100);
    platform::SetKeyDown(Key::LButton, true);
    platform::SetCursorPosition(50, 50);
    EXPECT_EQ(worker.GetUserKey(0), 1033);
    platform::SetCursorPosition(150, 50);
    EXPECT_EQ(worker.GetUserKey(0), 0);
}

TEST_F(HandModeTest, JogErrorIsReportedWithTheHandlersName)
{
    driver.faultyHandMove = true;
    worker.Jog(kZMinus, 100.0);
    const std::string expected = "Hand mode exception at HandLine:\nprog.kp(3): posuv 50 % mimo rozsah";
    ASSERT_FALSE(host.traces.empty());
    EXPECT_EQ(host.traces.back().text, expected);
    EXPECT_EQ(host.traces.back().record.code, 7003);
    EXPECT_EQ(host.traces.back().record.position, 3);
    EXPECT_EQ(host.traces.back().flags, kMsgShowPane | kMsgKindError);

    // In debug mode the operator sees it in a message box.
    host.SetDebugMode(true);
    std::string shown;
    platform::SetPromptHandler([&](const platform::PromptRequest& request) {
        shown = request.text;
        return platform::answer::Ok;
    });
    worker.Jog(kZMinus, 100.0);
    EXPECT_NE(shown.find(expected), std::string::npos) << shown;
}

TEST_F(HandModeTest, HandWheelStepsThroughItsTable)
{
    worker.SetHandWheel(u'Z');
    worker.NextHandWheelStep();
    worker.NextHandWheelStep();  // 2 is the largest step
    EXPECT_DOUBLE_EQ(worker.GetHandWheelStep(), 0.01);
    worker.PrevHandWheelStep();
    EXPECT_DOUBLE_EQ(worker.GetHandWheelStep(), 0.005);
    EXPECT_EQ(driver.Calls("SetHandWheel"), (std::vector<std::string>{"SetHandWheel 2 0.005", "SetHandWheel 2 0.01",
                                                                      "SetHandWheel 2 0.01", "SetHandWheel 2 0.005"}));
}

TEST_F(HandModeTest, ToolStepStaysWithinTheDriversToolCount)
{
    struct {
        int from;
        bool next;
        int to;
    } const cases[] = {{10, true, 1}, {1, false, 10}, {4, true, 5}, {4, false, 3}};
    for (const auto& c : cases) {
        SIMPLE_TOOL_TYPE tool = SIMPLE_TOOL_TYPE::Zero();
        tool.Number = c.from;
        worker.SetMachineState(&tool);
        if (c.next)
            worker.DoHandNextTool();
        else
            worker.DoHandPrevTool();
        EXPECT_EQ(worker.ActiveTool().Number, c.to) << c.from << (c.next ? " next" : " previous");
    }

    // A driver without a tool count of its own has 99 places.
    worker.SetDriver(&worker.OwnTestDriver());
    SIMPLE_TOOL_TYPE first = SIMPLE_TOOL_TYPE::Zero();
    first.Number = 1;
    worker.SetMachineState(&first);
    worker.DoHandPrevTool();
    EXPECT_EQ(worker.ActiveTool().Number, 99);
    worker.SetDriver(&driver);
}

TEST_F(HandModeTest, CoolantKeysSwitchTheirLamps)
{
    struct {
        int key;
        int off;
        const char* call;
        std::vector<std::string> lamps;
    } const cases[] = {
        {1056, 0, "MFunction M8 1", {"panel Indicator 1 1"}},
        {1054, 0, "MFunction M7 1", {"panel Indicator 2 1"}},
        {1056, 1, "MFunction M9 1", {"panel Indicator 2 0", "panel Indicator 1 0"}},
    };
    for (const auto& c : cases) {
        log.Clear();
        driver.calls.clear();
        worker.DoHandCoolOil(c.key, c.off);
        EXPECT_EQ(driver.Calls("MFunction"), std::vector<std::string>{c.call});
        EXPECT_EQ(log.With("panel Indicator"), c.lamps);
    }
}

TEST_F(HandModeTest, SpindleRequestIsLimitedToTheMachinesMaximum)
{
    worker.RequestTurnSpeed(-5000.0);
    EXPECT_DOUBLE_EQ(worker.RequestedTurnSpeed(), -3600.0);
    ASSERT_TRUE(workerrig::WaitFor([&] { return worker.IsRequestPending() == 0; }));
    EXPECT_DOUBLE_EQ(driver.GetTurnSpeed(), -3600.0);
    // Outside hand mode the request is dropped.
    host.manual = false;
    worker.RequestTurnSpeed(100.0);
    EXPECT_DOUBLE_EQ(worker.RequestedTurnSpeed(), -3600.0);
}

TEST_F(HandModeTest, SpindleRunsUpOnThePcDriverWithinItsRequest)
{
    // The PC driver ramps 10 rpm a millisecond while it is asked; the speed is reached when the
    // request ends, so the run-up lamp never lights and nothing waits beyond the ramp and settling.
    struct {
        double rpm;
        int64_t rampMs;
    } const cases[] = {{1500.0, 150}, {-600.0, 210}, {-600.0, 0}};
    for (const auto& c : cases) {
        log.Clear();
        clock.elapsedMs = 0;
        worker.TurnSpeed(c.rpm);
        EXPECT_DOUBLE_EQ(driver.GetTurnSpeed(), c.rpm);
        EXPECT_EQ(log.Count("panel Indicator 4"), 0) << c.rpm;
        EXPECT_GE(clock.elapsedMs, c.rampMs) << c.rpm;
        EXPECT_LE(clock.elapsedMs, c.rampMs + 120) << c.rpm;
    }
}

TEST_F(HandModeTest, HandOperationsWithoutADriverStillEndAtThePanel)
{
    // The driver gone between the request and its handler: nothing moves, the worker's position
    // stays, and the panel is told the operation is over as it would be after a real one.
    worker.Jog(kZMinus, 100.0);
    const CMD_PARAMS before = worker.CurrentMotion();
    worker.SetDriver(nullptr);
    log.Clear();
    panel.fullRefreshes = 0;
    worker.DoHandReference(2);
    EXPECT_EQ(log.With("panel Indicator"), std::vector<std::string>{"panel Indicator 8 2"});
    EXPECT_FALSE(worker.BreakFlag());
    worker.Jog(kZMinus, 100.0);
    EXPECT_EQ(panel.fullRefreshes.load(), 1);
    EXPECT_EQ(std::memcmp(worker.CurrentMotion().m_end, before.m_end, sizeof before.m_end), 0);
    worker.SetDriver(&driver);
}

// A driver that declares the reference itself, asked for one axis: the other axes keep their
// limits, rather than taking the marker of a target not given as their position.
TEST_F(HandModeTest, DeclaredReferenceOfOneAxisLeavesTheOtherAxesLimitsAlone)
{
    driver.needsReference = 2;
    for (int axis = 0; axis < 4; ++axis)
        worker.SetSoftLimit(axis, 30.0, 1);
    SOFT_LIMITS before{};
    worker.GetLimits(&before);
    worker.DoHandReference(0);
    SOFT_LIMITS after{};
    worker.GetLimits(&after);
    EXPECT_EQ(after.m_enabled[0], 0);
    for (int axis = 1; axis < 4; ++axis) {
        EXPECT_EQ(after.m_offset[axis], before.m_offset[axis]) << axis;
        EXPECT_EQ(after.m_enabled[axis], before.m_enabled[axis]) << axis;
    }
}

TEST_F(HandModeTest, SwitchSearchReferencesXThenZ)
{
    driver.needsReference = 3;
    worker.DoHandReference(2);  // the lathe searches X and Z whatever axis was asked for
    EXPECT_EQ(driver.Calls("SearchReference"),
              (std::vector<std::string>{"SearchReference X- ON 20000", "SearchReference X- OFF 2000",
                                        "SearchReference Z+ OFF 10000", "SearchReference Z+ ON 1000"}));
    ASSERT_EQ(driver.moves.size(), 4u);
    // Approach one travel span towards the switch at the reference feed, leave a tenth of it slowly.
    // The leave starts where the approach stopped and goes back a tenth of the span.
    EXPECT_NEAR(driver.moves[0].end[0], -300.0, 1e-6);
    EXPECT_FLOAT_EQ(driver.moves[0].feed, 400.0f);
    EXPECT_LT(driver.moves[1].from[0], 0.0);
    EXPECT_NEAR(driver.moves[1].end[0], driver.moves[1].from[0] + 30.0, 0.01);  // read to the resolution
    EXPECT_FLOAT_EQ(driver.moves[1].feed, 10.0f);
    EXPECT_NEAR(driver.moves[2].end[2], 220.0, 1e-6);
    EXPECT_FLOAT_EQ(driver.moves[2].feed, 300.0f);
    EXPECT_GT(driver.moves[3].from[2], 0.0);
    EXPECT_NEAR(driver.moves[3].end[2], driver.moves[3].from[2] - 22.0, 0.005);
    EXPECT_FLOAT_EQ(driver.moves[3].feed, 5.0f);

    CMD_PARAMS position{};
    position.Init();
    worker.GetPos(&position);
    EXPECT_NEAR(position.m_start[0], 100.0, 1e-6);
    EXPECT_NEAR(position.m_start[2], 50.0, 1e-6);
    EXPECT_EQ(worker.Reference(0).referenced, 1);
    EXPECT_EQ(worker.Reference(2).referenced, 1);
    SOFT_LIMITS limits{};
    worker.GetLimits(&limits);
    EXPECT_TRUE(limits.m_enabled[0] && limits.m_enabled[2]);
}

TEST_F(HandModeTest, AxisWithoutASwitchOrOnItIsNotApproachedButLeavesIt)
{
    struct {
        const char* what;
        std::string code;
        int inputs;
        const char* leave;
    } const cases[] = {
        {"X- already active", "X-", 512, "SearchReference X- OFF 2000"},
        {"no switch named", "", 0, "SearchReference  OFF 2000"},
    };
    for (const auto& c : cases) {
        driver.needsReference = 3;
        driver.moves.clear();
        driver.calls.clear();
        worker.m_reference[0].code = c.code;
        driver.breakInputs = [&c] { return c.inputs; };
        worker.DoHandReference(-1);
        const std::vector<std::string> searches = driver.Calls("SearchReference");
        ASSERT_EQ(searches.size(), 3u) << c.what;
        EXPECT_EQ(searches[0], c.leave) << c.what;
        // X leaves from where it stands, then Z is searched as usual.
        ASSERT_EQ(driver.moves.size(), 3u) << c.what;
        EXPECT_NEAR(driver.moves[0].end[0], driver.moves[0].from[0] + 30.0, 0.01) << c.what;
        EXPECT_FLOAT_EQ(driver.moves[0].feed, 10.0f) << c.what;
        EXPECT_NEAR(driver.moves[1].end[2], driver.moves[1].from[2] + 220.0, 0.005) << c.what;
        EXPECT_EQ(worker.Reference(0).referenced, 1) << c.what;
        EXPECT_NEAR(At(0), 100.0, 1e-6) << c.what;
    }
}

TEST_F(HandModeTest, AbortedSearchStopsTheAxisAndLeavesItUnreferenced)
{
    driver.needsReference = 3;
    clock.everyMs = [this](int64_t ms) {
        if (ms == 500) {  // key 21 pressed on the panel during the approach
            worker.SetUserKeyOverride(21, 0, 0, 10, 10);
            platform::SetKeyDown(Key::LButton, true);
            platform::SetCursorPosition(5, 5);
        }
    };
    worker.DoHandReference(-1);
    EXPECT_EQ(driver.Calls("SearchReference"), std::vector<std::string>{"SearchReference X- ON 20000"});
    EXPECT_EQ(driver.IsBusy(), 0);
    const double x = At(0);
    EXPECT_LT(x, 0.0);
    clock.everyMs = nullptr;
    clock.SleepMs(200);
    EXPECT_DOUBLE_EQ(At(0), x);  // stopped, not coasting on
    EXPECT_EQ(worker.Reference(0).referenced, 0);
    SOFT_LIMITS limits{};
    worker.GetLimits(&limits);
    EXPECT_EQ(limits.m_enabled[0], 0);
}

TEST_F(HandModeTest, AStopEndsASearchOfBothAxesAndTheNextSearchRunsAfresh)
{
    driver.needsReference = 3;
    worker.m_reference[0].referenced = 1;  // X was referenced before
    clock.everyMs = [this](int64_t ms) {
        if (ms == 500)
            worker.Stop();
    };
    worker.DoHandReference(2);  // Z asked for: the lathe searches X first
    EXPECT_EQ(driver.Calls("SearchReference"), std::vector<std::string>{"SearchReference X- ON 20000"});
    EXPECT_EQ(worker.Reference(0).referenced, 0);
    EXPECT_EQ(worker.Reference(2).referenced, 0);

    // The stop is used up: the next search runs through both axes.
    clock.everyMs = nullptr;
    driver.calls.clear();
    worker.DoHandReference(2);
    EXPECT_EQ(driver.Calls("SearchReference").size(), 4u);
    EXPECT_EQ(worker.Reference(0).referenced, 1);
    EXPECT_EQ(worker.Reference(2).referenced, 1);
}

TEST_F(HandModeTest, ReferenceIsDeclaredAtItsValueWhateverTheToolOffset)
{
    driver.needsReference = 3;
    const double tool[4] = {2.0, 0.0, 5.0, 0.0};
    worker.SetToolOffset(tool);
    worker.DoHandReference(2);
    CMD_PARAMS position{};
    position.Init();
    worker.GetPos(&position);
    EXPECT_NEAR(position.m_start[0], 100.0, 1e-6);
    EXPECT_NEAR(position.m_start[2], 50.0, 1e-6);
    double actual[4];
    driver.ActualPosition(actual);
    EXPECT_NEAR(actual[0], 100.0, 1e-6);
    EXPECT_NEAR(actual[2], 50.0, 1e-6);
}

TEST_F(HandModeTest, G98ReferencesFromAProgram)
{
    // The driver sets all axes at once; what the block leaves out comes from the reference values.
    CMD_PARAMS block{};
    block.Init();
    block.m_function = 98;
    block.m_line = 4;
    block.m_file = 1;
    for (double& v : block.m_end)
        v = INVALID_VALUE;
    block.m_end[0] = 20.0;
    worker.G98Move(&block);
    EXPECT_EQ(driver.Calls("SetReference"), std::vector<std::string>{"SetReference -1 X20 Y0 Z50"});
    EXPECT_EQ(worker.Reference(2).referenced, 1);
    EXPECT_NEAR(At(2), 50.0, 1e-6);

    // Searched by switch with the block's feed: approach at F, leave at F / 40.
    driver.needsReference = 3;
    driver.moves.clear();
    block.Letter('F') = 800.0f;
    worker.G98Move(&block);
    ASSERT_EQ(driver.moves.size(), 4u);
    EXPECT_FLOAT_EQ(driver.moves[0].feed, 800.0f);
    EXPECT_FLOAT_EQ(driver.moves[1].feed, 20.0f);
    EXPECT_EQ(log.Count("panel Indicator 7 -1"), 2);
    EXPECT_EQ(log.Count("panel Indicator 8 -1"), 2);
}

// ---- the lathe worker on a scripted driver ----------------------------------------------------

class LatheWorkerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.manual = true;
        worker.SetHost(&host, 1);
        worker.SetDriver(&driver);
        worker.SetPanel(&panel);
        log.Clear();
    }
    void TearDown() override { platform::SetPromptHandler(nullptr); }

    workerrig::CallLog log;
    workerrig::RunHost host{log};
    workerrig::RecordingPanel panel{log};
    workerrig::ScriptedDriver driver{log};
    handrig::TickingClock clock;
    HandWorker worker{clock};
};

TEST_F(LatheWorkerTest, SpindleRunUpLightsItsLampUntilTheSpeedOrTheAllowance)
{
    struct {
        bool instant;
        double rpm;
        int reachedAtMs;  // -1: never
        bool lamp;
        int64_t minMs, maxMs;
    } const cases[] = {
        {false, 1500.0, -1, true, 3500, 3500 + 100 + 120},  // allowance d + 2000
        {false, 30.0, -1, false, 1030, 1030 + 100 + 120},   // allowance d + 1000, no lamp
        {false, 1500.0, 1000, true, 1000, 1000 + 100 + 120},
        {true, 1500.0, -1, false, 120, 120},  // at the speed at once
    };
    for (const auto& c : cases) {
        worker.TurnSpeed(0.0);
        driver.SpindleReached();
        log.Clear();
        driver.spindleInstant = c.instant;
        clock.elapsedMs = 0;
        clock.everyMs = [&](int64_t ms) {
            if (ms == c.reachedAtMs)
                driver.SpindleReached();
        };
        worker.TurnSpeed(c.rpm);
        clock.everyMs = nullptr;
        EXPECT_EQ(log.Count("panel Indicator 4 1"), c.lamp ? 1 : 0) << c.rpm;
        EXPECT_EQ(log.Count("panel Indicator 4 0"), c.lamp ? 1 : 0) << c.rpm;
        EXPECT_GE(clock.elapsedMs, c.minMs) << c.rpm;
        EXPECT_LE(clock.elapsedMs, c.maxMs) << c.rpm;
    }
}

TEST_F(LatheWorkerTest, BreakInBlockOffersContinueInterruptAndEnd)
{
    struct {
        int answer;
        bool stopMeanwhile;
        bool ends;
        const char* state;
    } const cases[] = {
        {platform::answer::Yes, false, false, "host State 0 0 []"},
        {platform::answer::No, false, false, "host State 0 0 [] repeat"},
        {platform::answer::Cancel, false, true, nullptr},
        {platform::answer::Yes, true, true, nullptr},
    };
    for (const auto& c : cases) {
        log.Clear();
        platform::PromptRequest asked;
        platform::SetPromptHandler([&](const platform::PromptRequest& request) {
            asked = request;
            EXPECT_TRUE(worker.BreakDialogOpen());
            if (c.stopMeanwhile)
                worker.Stop();
            return c.answer;
        });
        bool ended = false;
        try {
            worker.BreakInBlock();
        } catch (const xbreak&) {
            ended = true;
        }
        EXPECT_EQ(ended, c.ends) << c.answer;
        EXPECT_FALSE(worker.BreakDialogOpen());
        EXPECT_EQ(asked.caption, "Přerušení v bloku");
        EXPECT_EQ(asked.type & platform::box::ButtonsMask, platform::box::YesNoCancel);
        if (c.state) {
            EXPECT_EQ(log.With("host State"), std::vector<std::string>{c.state}) << c.answer;
        }
        if (c.answer == platform::answer::Cancel) {
            EXPECT_EQ(log.Count("panel End"), 1);
        }
        // A new run starts with the flags cleared.
        double P[150] = {};
        worker.BeginProgram(P, 150, "p.kp", 1);
    }
}

TEST_F(LatheWorkerTest, BreakInBlockShowsTheStoppedBlockAndInterruptHonoursAStopThere)
{
    // "Interrupt" stops at the block; the run goes on from the interrupted move unless the
    // operator presses Stop (and Break again) while it stands there.
    for (const bool stopAtTheBlock : {false, true}) {
        driver.autoFinish = false;
        driver.lookAhead = -10;
        double P[150] = {};
        worker.BeginProgram(P, 150, "p.kp", 1);
        const size_t sentBefore = driver.Received().size();
        for (int line : {10, 11}) {
            CMD_PARAMS move = workerrig::MoveTo(line, line, -1.0);
            worker.LinearMove(&move);
        }
        worker.Break();
        log.Clear();
        platform::SetPromptHandler([](const platform::PromptRequest&) { return platform::answer::No; });
        host.onState = [&] {
            if (stopAtTheBlock) {
                worker.Break();
                worker.Stop();
            }
        };
        bool ended = false;
        try {
            worker.CheckStopBreak(0);  // where a run waiting on the driver finds the break
        } catch (const xbreak&) {
            ended = true;
        }
        host.onState = nullptr;

        // The editor was shown the block at which the machine stopped.
        const std::vector<std::string> blocks = log.With("host Block");
        ASSERT_EQ(blocks.size(), 1u) << stopAtTheBlock;
        EXPECT_EQ(blocks[0].rfind("host Block 10 1 [", 0), 0u) << blocks[0];
        EXPECT_EQ(log.Count("host State"), 1) << stopAtTheBlock;
        EXPECT_EQ(ended, stopAtTheBlock);
        std::vector<int> lines;
        const auto received = driver.Received();
        for (size_t i = sentBefore; i < received.size(); ++i)
            lines.push_back(received[i].second);
        if (stopAtTheBlock) {
            EXPECT_EQ(lines, (std::vector<int>{10, 11}));  // nothing sent again
            EXPECT_FALSE(worker.BreakEventSet());          // nor a second dialog waiting
        } else {
            EXPECT_EQ(lines, (std::vector<int>{10, 11, 10, 11}));
        }
        driver.FinishAll();
        worker.Stop();
    }
}

TEST_F(LatheWorkerTest, ProgrammingModeIndicatorFollowsG24AndG90)
{
    testerworker::TempFolder folder;
    ASSERT_TRUE(LoadPanelMessages(folder.Write("texts.txt", "9024\tPoloměrové programování\n")));
    double P[150] = {};
    worker.BeginProgram(P, 150, "p.kp", 1);
    CMD_PARAMS block = workerrig::MoveTo(7, 0.0, 0.0);
    const struct {
        int g;
        const char* indicator;
        bool reported;  // the radius-programming title goes to the host, which does not stop there
    } cases[] = {
        {24, "panel Indicator 5 0", true}, {90, "panel Indicator 5 1", false}, {24, "panel Indicator 5 0", true}};
    for (const auto& c : cases) {
        log.Clear();
        block.m_function = c.g;
        worker.GFunction(&block);
        const std::vector<std::string> entries = log.Entries();
        const auto lamp = std::find(entries.begin(), entries.end(), c.indicator);
        ASSERT_NE(lamp, entries.end()) << c.g;
        EXPECT_EQ(log.Count("panel Indicator 5"), 1) << c.g;
        const std::vector<std::string> after(lamp + 1, entries.end());
        if (c.reported)
            EXPECT_EQ(after, std::vector<std::string>{"host State 7 1 [Poloměrové programování]"});
        else
            EXPECT_TRUE(after.empty()) << after.front();
    }
}

TEST_F(LatheWorkerTest, ProgrammedToolChangeWithoutChangerStopsAtTheBlock)
{
    const SourceRef place{12, 1};
    SIMPLE_TOOL_TYPE tool = SIMPLE_TOOL_TYPE::Zero();
    tool.Number = 3;
    worker.ProgrammedToolChange(&place, &tool);
    ASSERT_EQ(log.Count("host State"), 1);
    EXPECT_NE(log.With("host State")[0].find(" repeat"), std::string::npos);  // stop here
    EXPECT_EQ(log.Count("panel Indicator 6 0"), 1);

    driver.toolChanger = 1;
    log.Clear();
    worker.ProgrammedToolChange(&place, &tool);
    EXPECT_EQ(log.Count("host State"), 0);  // continuous, no breakpoint
    EXPECT_EQ(log.Count("driver MFunction M6"), 1);
}

// M00 stops the run at its block even in continuous mode, as a tool change by hand does, once the
// machine has done everything up to it, and the run keeps its work mode after the stop. The stop is
// the block's one report, so that a run in block mode stops there once. M01 is reported as any M
// function, without a stop.
TEST_F(LatheWorkerTest, ProgrammedStopWaitsForTheOperatorInContinuousMode)
{
    double P[150] = {};
    worker.BeginProgram(P, 150, "p.kp", 1);
    CMD_PARAMS block = workerrig::MoveTo(9, 0.0, 0.0);
    for (const int m : {0, 1, 0}) {
        log.Clear();
        block.m_function = m;
        worker.MFunction(&block, 0);
        const std::vector<std::string> states = log.With("host State");
        const auto stops = std::count_if(states.begin(), states.end(),
                                         [](const std::string& s) { return s.find(" repeat") != std::string::npos; });
        const std::vector<std::string> entries = log.Entries();
        const auto sent = std::find(entries.begin(), entries.end(), "driver MFunction M" + std::to_string(m) + " #1 line 9");
        ASSERT_NE(sent, entries.end()) << m;
        if (m == 0) {
            EXPECT_EQ(states, std::vector<std::string>{"host State 9 1 [] repeat"});
            EXPECT_NE(std::find(sent, entries.end(), states.front()), entries.end());  // after the machine's M00
        } else {
            EXPECT_EQ(stops, 0) << states.front();
        }
        EXPECT_EQ(worker.WorkMode(), 1) << m;
    }
}

// The calculator follows M00 with the spindle's start in the same block. In block mode that start
// is no second stop after the operator's: it makes no report, while a spindle start of another
// block reports as ever, and so does one after a run restarted at the same block.
TEST_F(LatheWorkerTest, TheSpindleStartAfterAProgramStopIsNoSecondStop)
{
    double P[150] = {};
    worker.SetWorkMode(2);
    worker.BeginProgram(P, 150, "p.kp", 1);
    CMD_PARAMS block = workerrig::MoveTo(9, 0.0, 0.0);
    block.m_function = 0;
    worker.MFunction(&block, 0);
    ASSERT_EQ(log.With("host State"), std::vector<std::string>{"host State 9 1 [] repeat"});
    const SourceRef stopBlock{9, 1}, nextBlock{10, 1};
    log.Clear();
    worker.Spindle(&stopBlock, 500);
    EXPECT_EQ(log.Count("host State"), 0);
    worker.Spindle(&nextBlock, 800);
    EXPECT_EQ(log.With("host State"), std::vector<std::string>{"host State 10 1 []"});

    worker.MFunction(&block, 0);
    worker.BeginProgram(P, 150, "p.kp", 1);
    log.Clear();
    worker.Spindle(&stopBlock, 500);
    EXPECT_EQ(log.With("host State"), std::vector<std::string>{"host State 9 1 []"});
}

}  // namespace

// The simulated lathe through its driver interface: the move intake's errors, positions and zero
// offsets, tool changes, the feed reported back, errors thrown once by the next call, pacing on an
// injected clock and stops at any moment of a run.
#include <algorithm>
#include <iterator>
#include <random>
#include <sstream>
#include <string>

#include "panel/sim/material_removal.h"
#include "tests/sim/sim_rig.h"
#include "tests/support/temp_folder.h"
#include "toolchain/console_script_app.h"

namespace {

using sim::CLatheSimulator;

// The xexec a call throws, or code 0 when it throws none.
template <class F>
xexec Thrown(F call)
{
    try {
        call();
    } catch (const xexec& error) {
        return error;
    }
    return xexec(0, "", -1, -1);
}

TEST_F(SimulatorTest, IntakeRefusesMovesItCannotSimulate)
{
    StartFast();
    struct Case {
        const char* what;
        std::function<void()> prepare;
        std::function<void()> call;
        sim::SimMessage expected;
    };
    const Case cases[] = {
        {"arc without feed", [] {},
         [&] {
             CMD_PARAMS c = ArcRecord(2, 20, 90, 20, 95, 100);
             c.Letter('F') = INVALID_VALUE_F;
             s.CircularMove(&c);
         },
         sim::kMsgNoFeed},
        {"feed move with F 0", [] {},
         [&] {
             CMD_PARAMS c = MoveRecord(1, 40, 150, 0.0);
             s.LinearMove(&c);
         },
         sim::kMsgNoFeed},
        {"feed move with a negative F", [] {},
         [&] {
             CMD_PARAMS c = MoveRecord(1, 40, 150, -2.0);
             s.LinearMove(&c);
         },
         sim::kMsgNoFeed},
        {"arc with F 0", [] {},
         [&] {
             CMD_PARAMS c = ArcRecord(2, 20, 90, 20, 95, 0.0);
             s.CircularMove(&c);
         },
         sim::kMsgNoFeed},
        {"thread without feed", [] {},
         [&] {
             CMD_PARAMS c = MoveRecord(33, 30, 120);
             s.ThreadMove(&c);
         },
         sim::kMsgNoFeed},
        {"feed move with the spindle standing", [&] { s.SetSpindleSpeed(0.0); },
         [&] {
             CMD_PARAMS c = MoveRecord(1, 40, 150, 100);
             s.LinearMove(&c);
         },
         sim::kMsgSpindleStands},
        {"thread with a four-edged cutter", [] {},
         [&] {
             CMD_PARAMS c = MoveRecord(33, 40, 150, 1.5);
             s.ThreadMove(&c);
         },
         sim::kMsgBadThreader},
        {"arc with a tool on the axis", [&] { s.toolOnAxis = true; },
         [&] {
             CMD_PARAMS c = ArcRecord(3, 40, 150, 40, 155, 100);
             s.CircularMove(&c);
         },
         sim::kMsgArcOnAxis},
    };
    for (const Case& c : cases) {
        s.SetSpindleSpeed(1000.0);
        s.toolOnAxis = false;
        Line(0, 40, 160);
        c.prepare();
        const xexec error = Thrown(c.call);
        EXPECT_EQ(error.m_code, c.expected.id) << c.what;
        EXPECT_EQ(error.m_text, c.expected.text) << c.what;  // file index 0: the message alone
        WaitIdle(s);
    }
}

TEST_F(SimulatorTest, ThreadCheckStandsWithoutCollisionCheckAndSpindle)
{
    StartFast();
    s.collisionCheckDefault = false;
    s.Init(nullptr, 0, CLatheSimulator::kInitFastMode, nullptr);  // spindle 0 again
    CMD_PARAMS feed = MoveRecord(1, 40, 150, 100);
    EXPECT_EQ(Thrown([&] { s.LinearMove(&feed); }).m_code, 0);  // no spindle check
    WaitIdle(s);
    SetTool({sim::E2(0, 0, 5, 5)});
    CMD_PARAMS thread = MoveRecord(33, 40, 140, 1.5);
    EXPECT_EQ(Thrown([&] { s.ThreadMove(&thread); }).m_code, sim::kMsgBadThreader.id);
}

// A thread 1 deep from beyond the face of a bar of radius 25 to Z 95. Coarse, it leaves one tooth
// per pitch; with a lead far below a micrometre (tens of thousands of teeth, each adding elements to
// the stock) it leaves the groove its profile sweeps, cut in a bounded number of steps: the face
// to Z 95 at full depth and the flank of the V beyond it.
TEST_F(SimulatorTest, ThreadOfAVanishingLeadCutsTheGrooveItsProfileSweeps)
{
    const struct {
        double lead;
        double removed;
        int maxElements;
    } cases[] = {
        {1.0, 5 * 0.625 + 1.0 / 3.0, 30},  // five whole teeth and the flank of the last
        {0.0001, 5.0 + 1.0 / 3.0, 12},
        {0.0009, 5.0 + 1.0 / 3.0, 12},
        {0.001, 5.0 + 1.0 / 3.0, 12},  // 7,000 teeth
    };
    for (const auto& c : cases) {
        StartFast(50.0, 100.0);
        Line(0, 30, 102);
        SetThreadCutter();
        Line(0, 24, 102);
        CMD_PARAMS thread = MoveRecord(33, 24, 95, c.lead);
        s.ThreadMove(&thread);
        WaitIdle(s);
        EXPECT_NEAR(Area(), 2500.0 - c.removed, 1e-3) << c.lead << "\n" << sim::StockText(s.stock);
        EXPECT_LE(s.stock.GetItemsInContainer(), c.maxElements) << c.lead;
        Line(0, 30, 95);  // out of the groove, clear of the next stock
        s.StopThread();
    }
}

TEST_F(SimulatorTest, CollisionWithTheChuckAsksAndEndsOrGoesOn)
{
    StartFast();
    Line(0, 35, 10);
    {
        ScriptedUser user({platform::answer::Abort});
        CMD_PARAMS into = MoveRecord(0, 35, -30);  // the holder runs into the chuck at Z <= 0
        const xexec error = Thrown([&] { s.LinearMove(&into); });
        EXPECT_EQ(error.m_code, sim::kMsgToolHitsChuck.id);
        ASSERT_EQ(user.Count(), 1u);
        EXPECT_EQ(user.captions[0], sim::kSimErrorCaption);
    }
    {
        ScriptedUser user({platform::answer::Ignore}, true);  // go on, collision test switched off
        CMD_PARAMS into = MoveRecord(0, 35, -30);
        EXPECT_EQ(Thrown([&] { s.LinearMove(&into); }).m_code, 0);
        EXPECT_EQ(user.Count(), 1u);
        EXPECT_FALSE(s.collisionCheck);
        CMD_PARAMS back = MoveRecord(0, 35, 10);
        s.LinearMove(&back);
        EXPECT_EQ(user.Count(), 1u);  // no test until the next Init
    }
    s.Init(nullptr, 0, CLatheSimulator::kInitFastMode, nullptr);
    EXPECT_TRUE(s.collisionCheck);
}

TEST_F(SimulatorTest, HolderThroughTheTailstockMirrorIsCode5)
{
    s.tailstockShown = true;
    s.Shapes().params = {50.0, 0.0, 100.0, 0.0};
    ASSERT_TRUE(s.StartThread());
    s.Init(nullptr, 0, CLatheSimulator::kInitFastMode, nullptr);
    ASSERT_FALSE(s.tailstock.IsEmpty());
    // A tool standing below the axis beyond the stock's end: moved up a little it stays clear; moved
    // up through the axis its holder crosses the centre's mirror image.
    {
        ScriptedUser user({platform::answer::Ignore});
        s.collisionCheck = false;
        CMD_PARAMS at = MoveRecord(0, -60, 140);
        s.LinearMove(&at);
        s.collisionCheck = true;
    }
    SetTool({sim::E2(0, 0, 1, -1)}, {sim::E2(0, -2, 1, -2)});
    const sim::E2 up = sim::LineStep(0.0, 5.0);
    const sim::E2 through = sim::LineStep(0.0, 100.0);
    EXPECT_EQ(s.SweepCollision(up, s.toolHolder), 0);
    EXPECT_EQ(s.SweepCollision(through, s.toolHolder), sim::CUT_TAILSTOCK_HIT);
}

TEST_F(SimulatorTest, PositionFeedAndToolAreReportedAsTheWorkerSetThem)
{
    StartFast();
    CMD_PARAMS pos;
    pos.Init();
    // A G01 without F runs as a rapid move and reports no feed.
    CMD_PARAMS noFeed = MoveRecord(1, 40, 150);
    s.LinearMove(&noFeed);
    WaitIdle(s);
    s.GetPos(&pos, 0);
    EXPECT_FALSE(IsGiven(pos.Letter('F')));
    EXPECT_EQ(s.ToolPathCopy()[s.ToolPathCopy().GetItemsInContainer() - 1].kind, 0);
    EXPECT_DOUBLE_EQ(s.FeedInForce(), CLatheSimulator::kMaxFeed);
    // A record leaving Z out ends at the current Z.
    CMD_PARAMS onlyX = MoveRecord(1, 38, INVALID_VALUE, 9000);
    s.LinearMove(&onlyX);
    WaitIdle(s);
    s.GetPos(&pos, 0);
    EXPECT_DOUBLE_EQ(pos.m_start[CMD_PARAMS::Z], 150.0);
    EXPECT_DOUBLE_EQ(pos.m_rawStart[CMD_PARAMS::X], 38.0);
    EXPECT_FALSE(IsGiven(pos.Letter('F')));  // clipped to the maximum feed: a rapid
    // A rapid move that carries F 0 still moves; only a feed move needs a feed.
    CMD_PARAMS zeroFeed = MoveRecord(0, 36, 150, 0.0);
    s.LinearMove(&zeroFeed);
    WaitIdle(s);
    s.GetPos(&pos, 0);
    EXPECT_DOUBLE_EQ(pos.m_start[CMD_PARAMS::X], 36.0);
    EXPECT_FLOAT_EQ(pos.Letter('S'), 1000.0f);

    // G92: the zero offsets move so that the physical tool stays.
    CMD_PARAMS g92 = MoveRecord(92, 10, 20);
    g92.m_end[CMD_PARAMS::Y] = g92.m_end[CMD_PARAMS::C] = 0.0;
    s.SetPosition(&g92);
    double zero[4], at[4];
    s.GetZeroPoint(zero);
    s.GetToolPosition(at);
    EXPECT_DOUBLE_EQ(at[CMD_PARAMS::X], 10.0);
    EXPECT_DOUBLE_EQ(zero[CMD_PARAMS::X] + at[CMD_PARAMS::X], 36.0);
    EXPECT_DOUBLE_EQ(zero[CMD_PARAMS::Z] + at[CMD_PARAMS::Z], 150.0);
    s.SetPosition(&g92);  // the same position again changes nothing
    double again[4];
    s.GetZeroPoint(again);
    EXPECT_DOUBLE_EQ(again[CMD_PARAMS::X], zero[CMD_PARAMS::X]);

    // Reference: X given as 10 against the reference X 80 gives the zero offset 70.
    CMD_PARAMS ref = MoveRecord(98, 10, INVALID_VALUE);
    s.SetReference(-1, &ref);
    s.GetZeroPoint(zero);
    s.GetToolPosition(at);
    EXPECT_DOUBLE_EQ(zero[CMD_PARAMS::X], 70.0);
    EXPECT_DOUBLE_EQ(zero[CMD_PARAMS::Z], 0.0);
    EXPECT_DOUBLE_EQ(at[CMD_PARAMS::Z], 0.0);
    CMD_PARAMS plain = MoveRecord(98, INVALID_VALUE, INVALID_VALUE);
    s.SetReference(-1, &plain);
    s.GetZeroPoint(zero);
    EXPECT_DOUBLE_EQ(zero[CMD_PARAMS::X], 0.0);

    // M6 with T 3.9 selects tool 3.
    CMD_PARAMS m6;
    m6.Init();
    m6.m_function = 6;
    m6.Letter('T') = 3.9f;
    s.MFunction(&m6, 0);
    EXPECT_EQ(s.GetTool(), 3);
    s.GetPos(&pos, 0);
    EXPECT_EQ(pos.m_tool, 3);
}

// A tool change carries the radius twice: as its letter R, a float, and at full precision in place
// of group 6's C, as every worker fills it from the tool record. The nose is rounded by the latter,
// the radius the calculator offsets a contour by (0.4 is no float); a record that carries only the
// letter is rounded by the letter.
TEST_F(SimulatorTest, TheNoseIsRoundedByTheRadiusTheChangeCarriesAtFullPrecision)
{
    StartFast();
    const auto noseRadius = [&] {
        double radius = -1.0;
        for (const sim::E2& e : s.cutter) {
            if (e.IsArc())
                radius = e.Radius();
        }
        return radius;
    };
    for (const bool full : {true, false}) {
        CMD_PARAMS m6;
        m6.Init();
        m6.m_function = 6;
        m6.Letter('T') = 0.0f;  // the built-in tool
        m6.Letter('R') = 0.4f;
        if (full)
            m6.m_aux[CMD_PARAMS::C] = 0.4;
        s.MFunction(&m6, 0);
        EXPECT_EQ(noseRadius(), full ? 0.4 : double(0.4f)) << full;
    }
}

// Init writes the machine state where every driver writes it (P112 spindle, P115 plane, P117 to
// P119 and P123 the position, P124 the feed) and no other parameter. A new run has no feed yet,
// whatever the run before fed last: the executor would take it as the program's own. Position
// reports keep the last feed.
TEST_F(SimulatorTest, InitInFastModeFillsTheMachineStateWithoutAFeed)
{
    StartFast();
    Line(1, 40, 150, 250.0);
    double P[150];
    std::fill(std::begin(P), std::end(P), 7.0);
    s.Init(P, 150, CLatheSimulator::kInitFastMode, nullptr);
    EXPECT_TRUE(s.FastMode());
    EXPECT_DOUBLE_EQ(P[115], 18.0);
    EXPECT_DOUBLE_EQ(P[112], 0.0);
    EXPECT_DOUBLE_EQ(P[124], 0.0);
    EXPECT_DOUBLE_EQ(P[117], 40.0);
    EXPECT_DOUBLE_EQ(P[119], 150.0);
    for (const int untouched : {0, 4, 5, 6, 100, 113, 114, 116, 120, 125, 149})
        EXPECT_DOUBLE_EQ(P[untouched], 7.0) << untouched;
    EXPECT_EQ(s.ToolPathCopy()[0].kind, sim::TURNMOVE_TOOL_PLACEMENT);
    CMD_PARAMS pos;
    pos.Init();
    s.GetPos(&pos, 0);
    EXPECT_FLOAT_EQ(pos.Letter('F'), 250.0f);

    s.SetSpeedFactor(1000.0);
    s.SetSimSpeed(0);
    EXPECT_TRUE(s.FastMode());
    s.SetSpeedFactor(1.0);
    s.SetSimSpeed(0);
    EXPECT_FALSE(s.FastMode());
}

TEST_F(SimulatorTest, ErrorOnTheThreadIsThrownOnceByTheNextMove)
{
    StartFast();
    Line(0, 30, 102);
    ScriptedUser user({platform::answer::Abort});
    // The holder is driven into the stock: the thread's collision test raises 5501.
    CMD_PARAMS deep = MoveRecord(1, 10, 60, 100);
    s.LinearMove(&deep);
    WaitIdle(s);
    CMD_PARAMS pos;
    pos.Init();
    EXPECT_EQ(Thrown([&] { s.GetPos(&pos, 0); }).m_code, 0);
    EXPECT_EQ(s.IsBusy(), 0);
    CMD_PARAMS next = MoveRecord(0, 30, 102);
    EXPECT_EQ(Thrown([&] { s.LinearMove(&next); }).m_code, sim::kMsgToolHitsStock.id);
    EXPECT_EQ(Thrown([&] { s.LinearMove(&next); }).m_code, 0);
}

TEST_F(SimulatorTest, FeedOverrideIsResetAfterEveryCommand)
{
    StartFast();
    s.SetFeedOverride(0.5);
    EXPECT_DOUBLE_EQ(s.GetFeedOverride(), 0.5);
    Line(1, 40, 150, 100);
    EXPECT_DOUBLE_EQ(s.GetFeedOverride(), 1.0);
}

// Paced moves on an injected clock: the simulated time of 100 mm at F600 is 10 s at the speed
// factor 1 and 1 s at 10, whatever the machine's speed.
TEST_F(SimulatorTest, PacingFollowsFeedAndSpeedFactor)
{
    StepClock clock;
    StartPaced(clock);
    for (const double factor : {1.0, 10.0}) {
        s.SetSpeedFactor(factor);
        CMD_PARAMS away = MoveRecord(1, 100, 250, 600);
        s.LinearMove(&away);  // the tool moves clear of the stock first
        WaitIdle(s);
        CMD_PARAMS move = MoveRecord(1, 100, 350, 600);
        const uint32_t before = clock.now.load();
        s.LinearMove(&move);
        WaitIdle(s);
        const double seconds = (clock.now.load() - before) / 1000.0;
        EXPECT_NEAR(seconds, 10.0 / factor, 0.011) << "factor " << factor;
    }
}

// Short lines in a row go on from one another's last step: each takes one step and its pause, not a
// step of no time and a pause first (which doubled a run of short chords at real speed). After a
// gap longer than a hand-over the clock is read afresh, and the gap's time is not run off at once.
TEST_F(SimulatorTest, PacedLinesInARowTakeOneStepEach)
{
    StepClock clock;
    StartPaced(clock);
    s.SetSpeedFactor(1.0);
    Line(1, 100, 250, 600);  // clear of the stock; F600 is 0.05 mm a pause
    const int before = clock.pauses.load();
    constexpr int kChords = 20;
    for (int i = 1; i <= kChords; ++i)
        Line(1, 100, 250 + 0.01 * i, 600);
    EXPECT_EQ(clock.pauses.load() - before, kChords);

    clock.now += 1000;
    const uint32_t start = clock.now.load();
    Line(1, 100, 251.2, 600);  // 1 mm: 100 ms
    EXPECT_GE(clock.now.load() - start, 100u);
    double at[4];
    s.GetToolPosition(at);
    EXPECT_NEAR(at[CMD_PARAMS::Z], 251.2, 1e-9);
}

// The worker's wait for a move wakes by the driver's idle event: the thread sets it with every
// clearing of the busy flag, once, and never while a command is still in hand.
TEST_F(SimulatorTest, TheIdleEventIsSetWhenTheThreadClearsTheBusyFlag)
{
    StartFast();
    platform::Event* idle = IdleEventOf(&s);
    ASSERT_EQ(idle, &s.IdleEvent());
    idle->Reset();
    for (int i = 0; i < 20; ++i) {
        CMD_PARAMS cut = MoveRecord(1, 40 + i % 2, 150 + i, 100);
        s.LinearMove(&cut);
        ASSERT_TRUE(idle->Wait(platform::kInfinite));
        EXPECT_EQ(s.IsBusy(), 0) << "move " << i;
        EXPECT_FALSE(idle->IsSet()) << "move " << i;  // consumed by the one wait
    }
    // A stop of the thread clears the flag and wakes a waiter too.
    s.StopThread();
    EXPECT_TRUE(idle->Wait(0));
}

TEST_F(SimulatorTest, RapidMoveInFastModeTakesNoCommand)
{
    StartFast();
    CMD_PARAMS rapid = MoveRecord(0, 70, 250);
    s.LinearMove(&rapid);
    EXPECT_EQ(s.IsBusy(), 0);
    double at[4];
    s.GetToolPosition(at);
    EXPECT_DOUBLE_EQ(at[CMD_PARAMS::Z], 250.0);
    CMD_PARAMS thread = MoveRecord(33, 70, 240, 1.5);
    SetThreadCutter();
    s.ThreadMove(&thread);  // a thread runs as a thread command even in fast mode
    WaitIdle(s);
    EXPECT_EQ(s.ToolPathCopy()[s.ToolPathCopy().GetItemsInContainer() - 1].kind, 33 | sim::TURNMOVE_THREAD_BIT);
}

TEST_F(SimulatorTest, ArcRecordHoldsItsCentreAndLineLeavesItOut)
{
    StartFast();
    Line(0, 40, 150);
    Arc(3, 45, 145, 40, 145, 100);
    const sim::ToolPath path = s.ToolPathCopy();
    const int n = path.GetItemsInContainer();
    EXPECT_DOUBLE_EQ(path[n - 1].centreZ, 145.0);
    EXPECT_DOUBLE_EQ(path[n - 1].centreX, 40.0);
    EXPECT_FALSE(IsGiven(path[n - 2].centreX));
}

// A host whose output pane is a string.
class TracedRun : public SimulatorTest {
protected:
    void SetUp() override { s.SetHost(&host); }
    void TearDown() override { s.SetHost(nullptr); }
    bool Told(const char* text) const { return trace.str().find(text) != std::string::npos; }
    void ToolAt(double x, double z)
    {
        double p[4];
        s.GetToolPosition(p);
        EXPECT_DOUBLE_EQ(p[CMD_PARAMS::X], x);
        EXPECT_DOUBLE_EQ(p[CMD_PARAMS::Z], z);
    }

    std::ostringstream trace;
    CConsoleScriptApp host{"", &trace, &trace};
};

// A run of a program without a settings file says so, and on what it runs: the built-in defaults, or
// the settings taken over from the program named, and the stock it cuts.
TEST_F(TracedRun, RunWithoutASettingsFileSaysWhatItRunsOn)
{
    StartFast(40.0, 80.0);
    testsupport::TempFolder folder;
    const std::string program = folder.Write("bare.kp", "M30\n").string();
    const std::string settings = (folder.path() / "bare.SET").string();
    s.missingSettingsFile = settings;
    struct Case {
        const char* source;
        double bore;
        std::string told;
    };
    const std::string head = "Soubor nastavení " + settings + " nebyl nalezen, simulace běží s ";
    const Case cases[] = {
        {"", 0.0, head + "výchozím nastavením, polotovar Ø40 × 80 mm."},
        {"/d/first.kp", 0.0, head + "nastavením převzatým z programu /d/first.kp, polotovar Ø40 × 80 mm."},
        {"/d/first.kp", 12.5,
         head + "nastavením převzatým z programu /d/first.kp, polotovar Ø40 × 80 mm s vnitřním Ø12.5 mm."},
    };
    for (const Case& c : cases) {
        trace.str("");
        s.missingSettingsSource = c.source;
        s.Shapes().params.D1 = c.bore;
        s.Init(nullptr, 0, CLatheSimulator::kInitFastMode, program.c_str());
        EXPECT_TRUE(Told(c.told.c_str())) << trace.str();
    }
    // Once the program has its settings file, a run says nothing of it.
    folder.Write("bare.kp.SET", "[Solid]\nD=40\n");
    trace.str("");
    s.Init(nullptr, 0, CLatheSimulator::kInitFastMode, program.c_str());
    EXPECT_FALSE(Told("Soubor nastavení")) << trace.str();
}

// A run stopped in the middle of a cut leaves the tool in the material, and the next run builds
// the bar anew around it: that run starts the tool from the start position and says so. A tool
// outside the new bar stays where the last run left it.
TEST_F(TracedRun, RunAfterAStopInTheMaterialStartsFromTheStartPosition)
{
    ScriptedUser user({platform::answer::Ignore});
    StartFast();  // a bar 50 x 100
    s.startPositionX = 40.0;
    s.startPositionZ = 110.0;
    Line(0, 30, 50);
    Line(1, 20, 50, 100);
    s.Init(nullptr, 0, CLatheSimulator::kInitFastMode, nullptr);
    ToolAt(40.0, 110.0);
    EXPECT_TRUE(Told(sim::kMsgToolMovedOutOfStock)) << trace.str();
    s.SetSpindleSpeed(1000.0);
    Line(0, 30, 120);
    EXPECT_EQ(user.Count(), 0u) << "the first rapid meets nothing";
    EXPECT_FALSE(Told(sim::kMsgToolStartsInStock)) << trace.str();

    Line(0, 30, 50);
    trace.str("");
    s.Init(nullptr, 0, CLatheSimulator::kInitFastMode, nullptr);
    ToolAt(30.0, 50.0);
    EXPECT_EQ(trace.str(), "");
}

// A run whose tool starts in the material (here a bar thick enough to hold the start position)
// says so at its first move, at that move's line, once; the program still runs.
TEST_F(TracedRun, RunBeginningInTheMaterialSaysSoAtItsFirstMove)
{
    ScriptedUser user({platform::answer::Ignore});
    s.useStartPosition = true;
    s.startPositionX = 60.0;
    s.startPositionZ = 50.0;
    StartFast(400.0, 100.0);
    ToolAt(60.0, 50.0);
    EXPECT_EQ(trace.str(), "") << "the settings put the tool there";
    const int file = host.FileToIndex("bar.nc");
    for (const int line : {7, 8}) {
        CMD_PARAMS move = MoveRecord(1, 60.0, 40.0 - line, 100.0, line, file);
        EXPECT_EQ(Thrown([&] { s.LinearMove(&move); }).m_code, 0);
        WaitIdle(s);
    }
    EXPECT_EQ(trace.str(), std::string("bar.nc(7): ") + sim::kMsgToolStartsInStock + "\n");
    EXPECT_EQ(user.Count(), 0u);
}

// What a run mode leaves behind: the stock, its area and where the tool stands.
struct RunResult {
    std::string stock;
    double area;
    double x, z;
};

class RunModes : public SimulatorTest {
protected:
    // Starts the simulator in fast mode or paced on the step clock, on a fresh stock of D 50 and
    // L 100 (Z 0 to 100, radius 25), the spindle at 1000 and the collision check off.
    void Begin(bool paced)
    {
        s.SetClock(&m_clock);
        s.tailstockShown = false;
        s.collisionCheckDefault = false;
        s.Shapes().params = {50.0, 0.0, 100.0, 0.0};
        if (!s.ThreadRunning()) {
            ASSERT_TRUE(s.StartThread());
        }
        s.Init(nullptr, 0, paced ? 0 : CLatheSimulator::kInitFastMode, nullptr);
        s.SetSpeedFactor(paced ? 20.0 : 1.0);
        s.SetSpindleSpeed(1000.0);
    }
    RunResult Result()
    {
        double at[4];
        s.GetToolPosition(at);
        return {sim::StockText(s.stock), Area(), at[CMD_PARAMS::X], at[CMD_PARAMS::Z]};
    }
    // The next move throws nothing stored by the last one.
    void ExpectNoStoredError(const char* what)
    {
        CMD_PARAMS away = MoveRecord(0, 80, 150);
        EXPECT_EQ(Thrown([&] { s.LinearMove(&away); }).m_code, 0) << what;
        WaitIdle(s);
    }

    StepClock m_clock;
};

// A part-off puts the tool aside and the move ends there, in every mode: paced, the rest of the
// move must not drive the tool from there into the piece that now stands in the chuck.
TEST_F(RunModes, PartOffEndsTheMoveWhereThePartOffPutTheTool)
{
    RunResult results[2];
    for (const bool paced : {false, true}) {
        Begin(paced);
        ScriptedUser user({platform::answer::Yes});
        Line(0, 30, 50);
        SetPartingBlade();
        Line(1, -1, 50, 100);
        EXPECT_EQ(user.Count(), 1u) << "paced " << paced;
        results[paced] = Result();
        EXPECT_DOUBLE_EQ(results[paced].x, 60.0) << "paced " << paced;  // D + 10
        EXPECT_DOUBLE_EQ(results[paced].z, 50.0) << "paced " << paced;
        ExpectNoStoredError(paced ? "paced" : "fast");
    }
    // The same piece, whichever point its outline starts from.
    EXPECT_NEAR(results[1].area, results[0].area, 1e-9);
    EXPECT_EQ(results[1].stock.size(), results[0].stock.size());
}

// A full circle (end point = start point) goes once round, in every mode.
TEST_F(RunModes, FullCircleCutsTheStock)
{
    RunResult results[2];
    for (const bool paced : {false, true}) {
        Begin(paced);
        const double before = Area();
        Line(0, 29, 90);
        Arc(2, 29, 90, 25, 90, 100);  // radius 4 about a centre on the surface
        results[paced] = Result();
        // At least the half of the circle below the surface is gone.
        EXPECT_LT(results[paced].area, before - 3.14159 * 16 / 2) << "paced " << paced;
        EXPECT_NEAR(results[paced].x, 29.0, 1e-9);
        EXPECT_NEAR(results[paced].z, 90.0, 1e-9);
        ExpectNoStoredError(paced ? "paced" : "fast");
    }
    EXPECT_NEAR(results[1].area, results[0].area, 0.05);
}

// A paced arc is cut in steps of the time that passed, but never in coarser steps than the fast
// run's: however long the pauses between its steps last, it leaves the stock of the fast run.
TEST_F(RunModes, PacedArcCutsAsTheFastRunUnderAnyLoad)
{
    double fastArea = 0.0;
    for (const uint32_t load : {0u, 1u, 7u, 60u}) {
        const bool paced = load > 0;
        m_clock.load = paced ? load : 1;
        Begin(paced);
        Line(0, 28.3, 90.7);
        Arc(2, 20.3, 90.7, 24.3, 90.7, 200);  // half a circle down through the surface
        Arc(3, 20.3, 82.7, 20.3, 86.7, 100);  // and one deeper on
        if (!paced)
            fastArea = Area();
        EXPECT_NEAR(Area(), fastArea, 1e-3) << "load " << load;
        ExpectNoStoredError(std::to_string(load).c_str());
    }
    m_clock.load = 1;
}

// Feed per revolution at a tiny spindle speed: the fast arc still ends in a bounded number of
// steps, and the cut is the one of a normal speed, without an inconsistent step.
TEST_F(RunModes, ArcPerRevolutionCutsAlikeAtAnySpindleSpeed)
{
    double reference = 0.0;
    for (const double rpm : {1000.0, 1e-7, 0.01, 0.03, 0.05, 0.1, 1e9}) {
        Begin(false);
        s.FeedPerRevolution();
        s.SetSpindleSpeed(rpm);
        Line(0, 28.3, 90.7);
        const int pausesBefore = m_clock.pauses.load();
        Arc(2, 20.3, 90.7, 24.3, 90.7, 0.2);  // half a circle down through the surface
        EXPECT_LE(m_clock.pauses.load() - pausesBefore, CLatheSimulator::kMaxFastArcSteps + 2) << "S " << rpm;
        ExpectNoStoredError(std::to_string(rpm).c_str());
        if (rpm == 1000.0)
            reference = Area();
        EXPECT_NEAR(Area(), reference, 0.05) << "S " << rpm;
    }
}

TEST(SimulatorThread, CommandPostedWithoutTheThreadIsRefused)
{
    sim::CLatheSimulator s;
    s.fastMode = true;
    s.collisionCheck = false;
    CMD_PARAMS move = MoveRecord(1, 40, 150, 100);
    EXPECT_EQ(Thrown([&] { s.LinearMove(&move); }).m_code, sim::kMsgNotRunning.id);
    EXPECT_EQ(s.IsBusy(), 0);
}

// Stops at random moments of paced moves: each ends the move where its last step put the tool,
// leaves the simulator idle, and throws nothing to the worker.
TEST(SimulatorThread, StopsAtRandomMomentsLeaveTheSimulatorIdle)
{
    sim::CLatheSimulator s;
    s.tailstockShown = false;
    ASSERT_TRUE(s.StartThread());
    s.Init(nullptr, 0, 0, nullptr);
    s.SetSpindleSpeed(1000.0);
    s.SetSpeedFactor(50.0);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> delay(0, 30);
    for (int i = 0; i < 20; ++i) {
        CMD_PARAMS move = MoveRecord(i % 2 ? 1 : 0, 60 + i % 3, i % 2 ? 300 : 220, 3000);
        s.LinearMove(&move);
        std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
        s.StopMotion();
        WaitIdle(s);
        double at[4];
        s.GetToolPosition(at);
        EXPECT_GE(at[CMD_PARAMS::Z], 210.0 - 1e-9);
        EXPECT_LE(at[CMD_PARAMS::Z], 300.0 + 1e-9);
        // The stop is consumed by the move or by the next abort test; either way nothing is thrown.
        CMD_PARAMS m3;
        m3.Init();
        m3.m_function = 3;
        try {
            s.MFunction(&m3, 0);
        } catch (const xbreak&) {
        }
    }
}

// A thousand moves on the injected clock, stopped at random steps from another thread.
TEST(SimulatorThread, ThousandMovesWithRandomStops)
{
    StepClock clock;
    sim::CLatheSimulator s;
    s.SetClock(&clock);
    s.tailstockShown = false;
    ASSERT_TRUE(s.StartThread());
    s.Init(nullptr, 0, 0, nullptr);
    s.SetSpindleSpeed(1000.0);
    s.SetSpeedFactor(20.0);
    std::atomic<bool> done{false};
    std::thread stopper([&] {
        std::mt19937 random(11);
        std::uniform_int_distribution<int> pause(0, 400);
        while (!done.load()) {
            std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
            s.StopMotion();
        }
    });
    std::mt19937 random(3);
    std::uniform_real_distribution<double> z(215.0, 300.0), x(45.0, 80.0);
    int thrown = 0;
    for (int i = 0; i < 1000; ++i) {
        CMD_PARAMS move = MoveRecord(i % 3 ? 1 : 0, x(random), z(random), 2000);
        try {
            s.LinearMove(&move);
        } catch (const xexec&) {
            ++thrown;
        }
        WaitIdle(s);
    }
    done = true;
    stopper.join();
    EXPECT_EQ(thrown, 0);
    EXPECT_EQ(s.IsBusy(), 0);
    s.StopThread();
    EXPECT_FALSE(s.ThreadRunning());
}

}  // namespace

// The run operations of the threaded worker against a scripted driver: the run start with its
// driver choice, look-ahead, queue size, reference check and start parameters; moves, M and G
// functions with their indicators, spindle with its limit and run-up wait, tool change, dwell,
// parameters and the queries that read the worker back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "tests/worker/zelvo_worker_rig.h"

using namespace workerrig;

namespace {

using Rig = RunRig<>;

}  // namespace

// The rig's Begin starts a run on the scripted driver and hands back the P block as the worker
// filled it. Axes 0 and 2 go to P117 and P119, axis 3 to P123.
TEST(RunStart, WritesTheStartPositionAndTheLatheParametersIntoP)
{
    RunRig<TestLatheWorker> rig;
    // Three different values, so that an axis written to the wrong parameter shows up.
    rig.driver.position[0] = 12.0;
    rig.driver.position[2] = 30.0;
    rig.driver.position[3] = 45.0;
    const std::vector<double> P = rig.Begin(0);
    // Doubled on the way into P: 12 becomes 24. GetPos below still reports 12, so the doubling
    // belongs to the parameters and must not leak into the positions.
    EXPECT_EQ(P[117], 24.0);  // the lathe's X is a diameter
    EXPECT_EQ(P[118], INVALID_VALUE);
    EXPECT_EQ(P[119], 30.0);
    EXPECT_EQ(P[123], 45.0);
    EXPECT_EQ(P[125], 1.0);
    EXPECT_EQ(P[114], INVALID_VALUE);
    CMD_PARAMS pos{};
    rig.worker.GetPos(&pos);
    EXPECT_EQ(pos.m_start[0], 12.0);
    EXPECT_EQ(pos.m_start[2], 30.0);
}

// One row of the look-ahead table. The sign of the driver's value selects continuous path and its
// magnitude is the look-ahead: -20 gives 20 with continuous path on, 5 gives 5 with it off.
struct LookAheadCase {
    int driverLookAhead;
    int lookAhead;
    int continuousPath;
    // Expected queue capacity. Small look-aheads, 0 included, share a capacity of 1000; 99990
    // needs a larger one and gets 100000.
    int queue;
};

class RunStartLookAhead : public ::testing::TestWithParam<LookAheadCase> {};

TEST_P(RunStartLookAhead, SizesTheQueueAndSetsContinuousPath)
{
    Rig rig;
    rig.Begin(GetParam().driverLookAhead);
    EXPECT_EQ(rig.worker.LookAhead(), GetParam().lookAhead);
    EXPECT_EQ(rig.worker.GetG09Mode(), GetParam().continuousPath);
    EXPECT_EQ(rig.worker.QueueCapacity(), GetParam().queue);
}

INSTANTIATE_TEST_SUITE_P(Table, RunStartLookAhead,
                         ::testing::Values(LookAheadCase{-20, 20, 1, 1000}, LookAheadCase{-99990, 99990, 1, 100000},
                                           LookAheadCase{5, 5, 0, 1000}, LookAheadCase{0, 0, 0, 1000}));

// The last argument of BeginProgram is the run mode: 1 needs a bound driver, 20 is a check run and
// can do without.
TEST(RunStart, IsRefusedWithoutADriverButACheckRunUsesTheWorkersOwnTestDriver)
{
    HandlerProbe probe;
    TestWorker worker(probe);
    std::vector<double> P(150, 0.0);
    try {
        worker.BeginProgram(P.data(), 150, "a.kp", 1);
        // FAIL returns from the test and does not throw, so the catch below cannot swallow it.
        FAIL() << "a run began without a driver";
    } catch (const xexec& e) {
        EXPECT_EQ(e.m_code, 4520);
        EXPECT_EQ(e.m_text, "Není připojen ovladač stroje, program nelze spustit.");
    }
    // The same worker is used again on purpose: a refused start must not leave it in a state that
    // blocks the next one.
    EXPECT_NO_THROW(worker.BeginProgram(P.data(), 150, "a.kp", 20));
    EXPECT_EQ(worker.ActiveDriver(), &worker.OwnTestDriver());
}

// The choice of driver lasts for one run. Begin swaps the test driver in when the bound driver
// reports that it cannot run a check, and End has to put the bound one back, or the next real run
// would never reach the machine.
TEST(RunStart, ACheckRunOnADriverThatCannotRunOneUsesTheTestDriverUntilItsEnd)
{
    Rig rig;
    rig.Begin(0, 20);
    EXPECT_TRUE(rig.worker.CheckRun());
    EXPECT_EQ(rig.worker.ActiveDriver(), &rig.worker.OwnTestDriver());
    rig.End();
    EXPECT_FALSE(rig.worker.CheckRun());
    EXPECT_EQ(rig.worker.ActiveDriver(), &rig.driver);

    // Once the bound driver says it can run a check itself, the same mode 20 stays on it.
    rig.driver.canRunCnc = 1;
    rig.Begin(0, 20);
    EXPECT_EQ(rig.worker.ActiveDriver(), &rig.driver);
}

// A lathe program's start parameters end with P125; P118 (no Y axis) is cleared with them, and a
// shorter block keeps what the run start wrote there.
TEST(RunStart, TheLatheClearsP118OnlyWithTheWholeStartBlock)
{
    // P125 exists from a count of 126 on, so 125 and 126 are the two sides of the boundary. P118
    // lies inside the block in each case; it is the rule and not the array's size that decides.
    struct {
        int count;
        bool cleared;
    } cases[] = {{120, false}, {125, false}, {126, true}, {150, true}};
    RunRig<TestLatheWorker> rig;
    for (const auto& c : cases) {
        // Filled with 7, which differs from INVALID_VALUE, so a cleared P118 can only come from
        // the run start.
        std::vector<double> P(static_cast<size_t>(c.count), 7.0);
        rig.worker.BeginProgram(P.data(), c.count, "/parts/shaft.kp", 1);
        EXPECT_EQ(P[118] == INVALID_VALUE, c.cleared) << c.count;
        rig.End();
    }
}

// A stop returns to the bound driver; a check run on a worker without one ran on the worker's own
// test driver, and the moves the calculator still sends end the stopped run.
TEST(RunStart, MovesAfterAStopOfACheckRunWithoutABoundDriverEndTheRun)
{
    // Both kinds of stop are tried, each on a fresh worker, because a stopped run would influence
    // the second round.
    for (auto stop : {&CZelvoWorker::Stop, &CZelvoWorker::CentralStop}) {
        HandlerProbe probe;
        TestWorker worker(probe);
        std::vector<double> P(150, 0.0);
        worker.BeginProgram(P.data(), 150, "a.kp", 20);
        (worker.*stop)();
        // The three move operations are called one after the other, since each has to end the run
        // with xbreak by itself. The last argument of MoveTo is the function: 2 for the arc, 33
        // for the thread.
        CMD_PARAMS line = MoveTo(3, 20, -5);
        EXPECT_THROW(worker.LinearMove(&line), xbreak);
        CMD_PARAMS arc = MoveTo(4, 30, -5, 100.0, 2);
        EXPECT_THROW(worker.CircularMove(&arc), xbreak);
        CMD_PARAMS thread = MoveTo(5, 20, -10, 1.0, 33);
        EXPECT_THROW(worker.ThreadMove(&thread), xbreak);
    }
}

// Moves on spindle time (a feed per revolution, a thread) with the spindle standing would wait for
// it for ever on the machine: they end the run at their block, as the simulator's do.
TEST(Moves, OnSpindleTimeAreRefusedWhileTheSpindleStands)
{
    // The thread is refused even with feed mode 1, as its advance is tied to the spindle whatever
    // the mode. A spindle at -800 turns and is accepted, and a rapid passes although its mode says
    // per revolution, because it carries no feed.
    struct Case {
        int function;
        int feedMode;  // 0 per revolution
        double feed;   // 0: not given (rapid)
        double rpm;
        bool refused;
    } cases[] = {
        {1, 0, 0.2, 0, true},      {33, 1, 1.5, 0, true},       {2, 0, 0.2, 0, true},  {1, 0, 0.2, 800, false},
        {33, 1, 1.5, -800, false}, {1, 1, 100.0, 0, false},     {0, 0, 0.0, 0, false},
    };
    // A new rig for each case, so that a spindle speed set by one case cannot let the next one
    // through.
    for (const Case& c : cases) {
        Rig rig;
        rig.Begin(0, 1, true);
        // For 0 the spindle is not commanded at all: the refusal has to work from the state the
        // run start leaves behind.
        if (c.rpm != 0) {
            const SourceRef place{11, rig.file};
            rig.worker.Spindle(&place, c.rpm);
        }
        rig.log.Clear();
        CMD_PARAMS move = MoveTo(12, 20, -10, c.feed, c.function);
        move.m_file = rig.file;
        move.m_feedMode = c.feedMode;
        // A missing F is marked by INVALID_VALUE_F. Leaving 0 there would mean a feed that was
        // given as zero, which is a different case.
        if (c.feed == 0)
            move.Letter('F') = INVALID_VALUE_F;
        // The centre X10 Z-10 lies 10 from the target X20 Z-10, matching the fourth value. Both
        // the raw and the processed group are filled so that they agree.
        if (c.function == 2) {
            const double centre[4] = {10.0, 0.0, -10.0, 10.0};
            std::memcpy(move.m_rawAux, centre, sizeof move.m_rawAux);
            std::memcpy(move.m_aux, centre, sizeof move.m_aux);
        }
        std::string error;
        try {
            if (c.function == 33)
                rig.worker.ThreadMove(&move);
            else
                rig.worker.LinearMove(&move);
        } catch (const xexec& e) {
            EXPECT_EQ(e.m_code, 4522);
            error = e.m_text;
        }
        const std::string what = std::to_string(c.function) + " " + std::to_string(c.feedMode) + " " +
                                 std::to_string(c.rpm);
        // A refused move must fail before the driver sees it. All three driver moves are counted,
        // so it does not matter which of them the worker would have chosen for the block.
        if (c.refused) {
            EXPECT_EQ(error, "/parts/shaft.kp(12): Nelze obrábět - vřeteno se neotáčí") << what;
            EXPECT_EQ(rig.log.Count("driver LinearMove") + rig.log.Count("driver ThreadMove") +
                          rig.log.Count("driver CircularMove"),
                      0)
                << what;
        } else {
            EXPECT_EQ(error, "") << what;
        }
    }
}

// The run start itself succeeds; the missing reference is noticed at the first move. That move is
// not sent, the driver gets one Stop and the worker's stop flag is set.
TEST(Moves, AreRefusedWith4517WhenTheMachineIsNotReferenced)
{
    Rig rig("[LatheReference]\nDirectionX=1\n");
    rig.driver.needsReference = 2;
    rig.Begin(0);
    try {
        rig.Move(14, 10);
        FAIL() << "moved without a reference";
    } catch (const xexec& e) {
        EXPECT_EQ(e.m_code, 4517);
        EXPECT_EQ(e.m_text, "/parts/shaft.kp(14): Před obráběním proveďte nájezd do referenčního bodu.");
    }
    EXPECT_EQ(rig.log.Count("driver LinearMove"), 0);
    EXPECT_EQ(rig.log.Count("driver Stop"), 1);
    EXPECT_TRUE(rig.worker.StopFlag());

    // Axis -1 stands for all axes. The stopped run is not resumed: a new Begin is needed before
    // the move goes through.
    rig.driver.SetAxisReferenced(-1, 1);
    rig.Begin(0);
    EXPECT_EQ(rig.Move(15, 10), 0);
}

TEST(Moves, AMoveWithinTheResolutionOfEveryAxisSendsNothing)
{
    Rig rig("[CNC]\nLSBX=0.01\nLSBY=0.01\nLSBZ=0.01\nLSBC=0.01\n");
    rig.Begin(0, 1, true);
    // A step of 0.005 is below the 0.01 resolution, so Move returns 1 for nothing sent.
    EXPECT_EQ(rig.Move(10, 0.005, 0.0), 1);
    EXPECT_EQ(rig.log.Count("driver"), 0);
    // Exactly one resolution step is sent. It also shows that the skipped move did not shift the
    // remembered position: measured from 0.005 this step would again be only 0.005 and would be
    // lost, and a chain of tiny moves would never arrive.
    EXPECT_EQ(rig.Move(11, 0.01, 0.0), 0);
    EXPECT_EQ(rig.log.Count("driver LinearMove"), 1);
    const double here[4] = {1, 2, 3, 4};
    // Axes without a value count as standing still, so only the second one is compared: 2.005 - 2
    // = 0.005, below 0.01.
    const double notGiven[4] = {INVALID_VALUE, 2.005, INVALID_VALUE, 4};
    const double lsb[4] = {0.01, 0.01, 0.01, 0.01};
    EXPECT_TRUE(TestWorker::IsNegligibleMove(here, notGiven, lsb));
    // With a resolution of zero even a move to the same point is not negligible, so zero turns the
    // skipping off.
    const double none[4] = {};
    EXPECT_FALSE(TestWorker::IsNegligibleMove(here, here, none));
}

// The worker keeps two views of one target: the program's X10 Z5, which GetPos returns, and what
// the driver is sent, shifted by the tool to X11.5 Z3. Mixing them up would apply the tool offset
// twice or not at all.
TEST(Moves, GoToTheDriverWithTheToolOffsetAndTheNextCommandNumber)
{
    Rig rig;
    rig.Begin(0, 1, true);
    SIMPLE_TOOL_TYPE tool = SIMPLE_TOOL_TYPE::Zero();
    tool.Number = 4;
    tool.PrimX = 1.5;
    tool.PrimZ = -2.0;
    tool.R = 0.4;
    const SourceRef place{20, rig.file};
    rig.worker.ToolChange(&place, &tool);
    rig.log.Clear();
    rig.Move(21, 10, 5);
    CMD_PARAMS pos{};
    rig.worker.GetPos(&pos);
    EXPECT_EQ(pos.m_tool, 4);
    EXPECT_EQ(rig.worker.ActiveTool().R, 0.4);
    double offset[4];
    rig.worker.ToolOffset(offset);
    EXPECT_EQ(offset[0], 1.5);
    EXPECT_EQ(offset[2], -2.0);
    // The driver moves the tool's reference point: the target plus the tool offset.
    rig.driver.reportsPosition = false;
    rig.worker.GetPos(&pos);
    EXPECT_EQ(pos.m_end[0], 10.0);
    EXPECT_EQ(pos.m_end[2], 5.0);
    const auto received = rig.log.With("driver LinearMove");
    EXPECT_EQ(received, (std::vector<std::string>{"driver LinearMove #1 line 21"}));
}

TEST(MFunctions, CoolantsLightTheirIndicatorsAndOtherMsAreQueuedAndWaitedFor)
{
    Rig rig;
    rig.Begin(0, 1, true);
    rig.M(5, 8);
    EXPECT_EQ(rig.log.Count("driver MFunction M8"), 1);
    EXPECT_EQ(rig.log.With("panel Indicator"), (std::vector<std::string>{"panel Indicator 1 1"}));
    EXPECT_EQ(rig.worker.QueueCount(), 0);
    rig.M(6, 7);
    rig.M(7, 9);
    // The log keeps its order, so this also fixes the sequence: M7 adds lamp 2 to the lamp 1 lit
    // by M8, and M9 puts out both, 2 first.
    EXPECT_EQ(rig.log.With("panel Indicator"),
              (std::vector<std::string>{"panel Indicator 1 1", "panel Indicator 2 1", "panel Indicator 2 0",
                                        "panel Indicator 1 0"}));
    rig.log.Clear();
    rig.M(8, 5);  // waited for: the driver is idle again when it returns
    EXPECT_EQ(rig.log.Count("driver MFunction M5"), 1);
    EXPECT_EQ(rig.worker.QueueCount(), 0);
    EXPECT_EQ(rig.log.Count("driver SetMotionMode"), 4);  // renumbered before and after
}

// A driver that queues M functions gets them in the stream of moves: M20 takes command number 2,
// right behind the move, and the worker does not wait for the driver to become idle.
TEST(MFunctions, FromM10OnADriverThatQueuesThemGoLikeMoves)
{
    Rig rig;
    rig.driver.queuesM = 1;
    rig.Begin(-10);
    rig.Move(10, 5);
    rig.M(11, 20);
    EXPECT_EQ(rig.log.Count("driver MFunction M20"), 1);
    EXPECT_EQ(rig.driver.Received().back(), (std::pair<int, int>{2, 11}));
    EXPECT_EQ(rig.worker.QueueCount(), 2);  // sent ahead of the driver, which is still on the move
    // Finished by hand before End, since the scripted driver still holds both commands as open.
    rig.driver.FinishAll();
    rig.End();
    EXPECT_EQ(rig.log.With("host State").front(), "host State 11 " + std::to_string(rig.file) + " []");
}

// The speed asked for and the text the driver's log shows for it.
struct SpindleCase {
    double requested;
    const char* sent;
};

class SpindleLimit : public ::testing::TestWithParam<SpindleCase> {};

// SMAX limits the magnitude and keeps the sign: 5000 becomes 3000 and -5000 becomes -3000. The
// whole list is compared, so a second command to the driver would fail too.
TEST_P(SpindleLimit, KeepsTheDirectionWithinSmax)
{
    Rig rig("[CNC]\nSMAX=3000\n");
    rig.Begin(0, 1, true);
    const SourceRef place{9, rig.file};
    rig.worker.Spindle(&place, GetParam().requested);
    EXPECT_EQ(rig.log.With("driver SetSpindleSpeed"),
              std::vector<std::string>{std::string("driver SetSpindleSpeed ") + GetParam().sent});
}

INSTANTIATE_TEST_SUITE_P(Table, SpindleLimit,
                         ::testing::Values(SpindleCase{5000, "3000"}, SpindleCase{-5000, "-3000"},
                                           SpindleCase{1200, "1200"}, SpindleCase{0, "0"},
                                           // No number: the stop its title M05 says, not full speed.
                                           SpindleCase{std::nan(""), "0"}));

// The poll counts are allowances in steps of 100 ms: 55 for 1500 is 5.5 s, 35 for 500 is 3.5 s.
// The direction does not matter, as -2500 gets 6.5 s, and the allowance does not grow evenly with
// the speed.
struct RunUpCase {
    double speed;
    int polls;  // of STOP and break, one each 100 ms of the allowance and at least one
};

class SpindleRunUp : public ::testing::TestWithParam<RunUpCase> {};

TEST_P(SpindleRunUp, WaitsForTheSpindleAtMostItsAllowanceWithTheLampOn)
{
    Rig rig;
    rig.driver.spindleInstant = false;  // the spindle never reports the new speed
    uint64_t now = 0;
    int polls = 0;
    // A clock that advances 100 ms at each read makes seconds of waiting pass in a few polls and
    // the result exact.
    rig.worker.SetClock([&] {
        ++polls;
        return now += 100;
    });
    rig.Begin(0, 1, true);
    rig.log.Clear();
    polls = 0;
    // Taken after Begin, so that clock reads during the run start do not count as part of the
    // wait.
    const uint64_t start = now;
    rig.worker.SetSpindleSpeedAndWait(GetParam().speed);
    // One clock read starts the wait, one follows each 1 ms poll of STOP and break.
    EXPECT_EQ(now - start - 100, 100u * static_cast<uint64_t>(GetParam().polls));
    // The lamp goes out even though the spindle never reported its speed: a wait that times out
    // must not leave it lit.
    EXPECT_EQ(rig.log.With("panel Indicator"),
              (std::vector<std::string>{"panel Indicator 4 1", "panel Indicator 4 0"}));
}

INSTANTIATE_TEST_SUITE_P(Table, SpindleRunUp,
                         ::testing::Values(RunUpCase{1500, 55}, RunUpCase{500, 35}, RunUpCase{15, 1},
                                           RunUpCase{-2500, 65}));

TEST(Spindle, ASpindleThatReportsItsSpeedEndsTheWaitAtOnce)
{
    Rig rig;
    rig.Begin(0, 1, true);
    rig.driver.spindleInstant = false;
    // The call blocks until the speed is reported, so it needs a thread of its own.
    auto run = std::async(std::launch::async, [&] { rig.worker.SetSpindleSpeedAndWait(1500); });
    // The lamp proves that the wait has begun; reporting the speed earlier could be over before
    // anyone waits for it. Should this fail, the future's destructor still waits for the call to
    // end.
    ASSERT_TRUE(WaitFor([&] { return rig.log.Count("panel Indicator 4 1") == 1; }));
    rig.driver.SpindleReached();
    run.get();
    // get above returns after the call has finished, so the lamp's last change is already in the
    // log.
    EXPECT_EQ(rig.log.Count("panel Indicator 4 0"), 1);
}

// GetModalState accepts null for values the caller does not want. The constant-speed flag set by
// G96 is read again only after G90, by which time normal feed has been sent once and lamp 6 is
// out.
TEST(GFunctions, SwitchFeedModesOffsetsAndModalStateWithTheirIndicators)
{
    Rig rig;
    rig.Begin(0, 1, true);
    rig.G(1, 96);
    int absolute = 0, constant = 0;
    rig.worker.GetModalState(&absolute, &constant, nullptr, nullptr);
    EXPECT_EQ(constant, 1);
    rig.G(2, 91);
    rig.worker.GetModalState(&absolute, &constant, nullptr, nullptr);
    EXPECT_EQ(absolute, 0);
    rig.G(3, 90);
    rig.worker.GetModalState(&absolute, &constant, nullptr, nullptr);
    EXPECT_EQ(absolute, 1);
    EXPECT_EQ(constant, 0);
    EXPECT_EQ(rig.log.With("panel Indicator"),
              (std::vector<std::string>{"panel Indicator 6 1", "panel Indicator 6 0"}));
    EXPECT_EQ(rig.log.Count("driver ConstantCuttingSpeed"), 1);
    EXPECT_EQ(rig.log.Count("driver NormalFeed"), 1);
    rig.G(4, 41);  // compensation is the calculator's: nothing happens
    EXPECT_EQ(rig.log.Count("driver SetMotionMode"), 6);

    // G54 takes the block's offsets; positions are then reported without them.
    const double offsets[4] = {10, 0, 5, 0};
    // The driver's X110 Z25 less the offsets X10 Z5 gives X100 Z20 in the program's coordinates.
    // The offsets in force are returned in m_rawAux.
    rig.G(5, 54, offsets);
    rig.driver.position[0] = 110;
    rig.driver.position[2] = 25;
    CMD_PARAMS pos{};
    rig.worker.GetPos(&pos);
    EXPECT_EQ(pos.m_start[0], 100.0);
    EXPECT_EQ(pos.m_start[2], 20.0);
    EXPECT_EQ(pos.m_rawAux[0], 10.0);
    EXPECT_EQ(pos.m_rawStart[0], 110.0);  // group 1 stays the driver's
    // G53 drops the offsets: the same driver position is now reported unchanged as 110.
    rig.G(6, 53);
    rig.worker.GetPos(&pos);
    EXPECT_EQ(pos.m_start[0], 110.0);
    EXPECT_EQ(pos.m_rawAux[0], 0.0);
}

TEST(GFunctions, ContinuousPathAlreadyInForceWaitsForNothing)
{
    Rig rig;
    rig.Begin(-10);
    rig.Move(10, 5);
    const SourceRef place{11, rig.file};
    rig.log.Clear();
    // Were the call to wait for the move, the test would hang here, because only the FinishAll
    // below ends it.
    rig.worker.SetG09Mode(&place, 1);  // already on: the driver still runs the move
    EXPECT_EQ(rig.log.Entries().size(), 0u);
    // The move has to be finished first: a real change of mode may wait for the driver, and no
    // other thread would release it.
    rig.driver.FinishAll();
    rig.worker.SetG09Mode(&place, 0);
    EXPECT_EQ(rig.log.With("driver SetMotionMode"), (std::vector<std::string>{"driver SetMotionMode 0"}));
    EXPECT_EQ(rig.worker.GetG09Mode(), 0);
}

// G92 names the point in program coordinates, so the offsets of G55 are added for the driver: 50 +
// 3 = 53 and 60 + 4 = 64. The worker itself goes on reporting 50 and 60.
TEST(GFunctions, G92SetsThePositionWithBothOffsetsAndIsNotQueued)
{
    Rig rig;
    rig.Begin(0, 1, true);
    const double offsets[4] = {3, 0, 4, 0};
    rig.G(1, 55, offsets);
    CMD_PARAMS g92 = MoveTo(2, 50, 60);
    g92.m_file = rig.file;
    g92.m_function = 92;
    rig.worker.GFunction(&g92);
    EXPECT_EQ(rig.log.With("driver SetPosition"), (std::vector<std::string>{"driver SetPosition X53 Z64"}));
    EXPECT_EQ(rig.worker.QueueCount(), 0);
    rig.driver.reportsPosition = false;
    CMD_PARAMS pos{};
    rig.worker.GetPos(&pos);
    EXPECT_EQ(pos.m_end[0], 50.0);
    EXPECT_EQ(pos.m_end[2], 60.0);
}

TEST(Parameters, AreSetAndControlInstructionsAreMarkedUntilTheMachineGetsThere)
{
    Rig rig;
    // Without block texts the brackets in the reports stay empty, which makes the expected lines
    // below exact.
    rig.driver.showInfo = 0;  // block texts off: the reports carry only the place
    rig.Begin(-10);
    const SourceRef place{7, rig.file};
    rig.worker.SetParameter(&place, 2, 42, 3.5);
    EXPECT_EQ(rig.worker.Parameters()[42], 3.5);
    rig.Move(8, 5);
    const SourceRef call{9, rig.file};
    rig.worker.TraceInstruction(&call, 6, 100);
    EXPECT_EQ(rig.worker.QueueCount(), 2);  // the move and the call's marker
    rig.driver.FinishAll();
    rig.End();
    const std::string file = std::to_string(rig.file);
    EXPECT_EQ(rig.log.With("host Block"), (std::vector<std::string>{"host Block 9 " + file + " []"}));
}

// The first call sends both factors, even a speed factor of 1. The repeat sends nothing, and the
// third call sends only the speed, since the feed is still 0.5.
TEST(Queries, FactorsAreSentOnlyWhenTheyChange)
{
    Rig rig;
    rig.worker.SetFactors(0.5, 1.0);
    rig.worker.SetFactors(0.5, 1.0);
    rig.worker.SetFactors(0.5, 0.8);
    EXPECT_EQ(rig.log.With("driver SetFeedOverride"), (std::vector<std::string>{"driver SetFeedOverride 0.5"}));
    EXPECT_EQ(rig.log.With("driver SetSpeedOverride"),
              (std::vector<std::string>{"driver SetSpeedOverride 1", "driver SetSpeedOverride 0.8"}));
}

// Each query has to answer without a driver, with values that change nothing for the caller:
// factors of 1, a speed of 0, not busy. The feed is the hand feed set before.
TEST(Queries, WithoutADriverReportTheLastTargetAndNeutralValues)
{
    HandlerProbe probe;
    TestWorker worker(probe);
    worker.SetHandFeed(250.0);
    CMD_PARAMS pos{};
    pos.Init();
    worker.GetPos(&pos);
    EXPECT_EQ(pos.Letter('F'), 250.0f);
    EXPECT_EQ(pos.m_feedMode, 1);
    EXPECT_EQ(pos.m_end[0], 0.0);
    EXPECT_EQ(worker.GetFactor1(), 1.0);
    EXPECT_EQ(worker.GetFactor2(), 1.0);
    EXPECT_EQ(worker.GetTurnSpeed(), 0.0);
    EXPECT_EQ(worker.IsBusy(), 0);
    EXPECT_EQ(worker.GetTimeout(), 0);
    EXPECT_EQ(worker.GetRemapArrowKeys(), 1);
    EXPECT_EQ(worker.GetPanelKeyState(0), 0);
    EXPECT_EQ(worker.MessageToPanel(0, 1, 0, 0), 0);
    // Starts at 5 to show that the caller's buffer is really cleared, and not just handed back.
    int breaks = 5;
    EXPECT_EQ(worker.GetBreaks(&breaks, 1), &breaks);
    EXPECT_EQ(breaks, 0);
    EXPECT_EQ(worker.SetWorkMode(3), 1);
    EXPECT_EQ(worker.WorkMode(), 3);
}

// The array starts at P100, so index 17 is P117: X 7 doubled to 14. The query works outside a run,
// as Begin is not called here.
TEST(Queries, SystemParametersFromTheDriverAreTheLathesOwn)
{
    Rig rig;
    rig.driver.position[0] = 7.0;
    rig.driver.position[2] = -3.0;
    std::vector<double> P100(50, 0.0);
    rig.worker.GetSystemParametersFromDriver(P100.data(), 50);
    EXPECT_EQ(P100[17], 14.0);
    EXPECT_EQ(P100[18], INVALID_VALUE);
    EXPECT_EQ(P100[19], -3.0);
    EXPECT_EQ(P100[25], 1.0);
    EXPECT_EQ(P100[30], INVALID_VALUE);
}

TEST(Dwell, ArmsTheDriversCountDownAndRenumbersAfterIt)
{
    Rig rig;
    rig.Begin(0, 1, true);
    // The count-down has to run out by itself, because Dwell waits on this thread and nothing else
    // could end it.
    rig.driver.holdTimeout = false;  // the count-down runs out as it is read
    const SourceRef place{12, rig.file};
    rig.worker.Dwell(&place, 25);
    EXPECT_EQ(rig.log.Count("driver SetTimeout 25"), 1);
    EXPECT_EQ(rig.worker.GetTimeout(), 0);
    EXPECT_EQ(rig.log.Count("driver SetMotionMode"), 2);
}

// The worker's machine settings read from an INI file: clamps, defaults, the hand-wheel step table
// filtered by the finest resolution, the lathe worker's own defaults, and the feed check.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/worker/zelvo_worker_rig.h"

using namespace workerrig;

namespace {

struct Rig {
    explicit Rig(const std::string& ini) : path(folder.Write("Zelvo.ini", ini)), host(log, path.string())
    {
        worker.SetHost(&host, 1);
        worker.SetDriver(&driver);
    }
    CallLog log;
    testerworker::TempFolder folder;
    std::filesystem::path path;
    RunHost host;
    ScriptedDriver driver{log};
    HandlerProbe probe;
    TestWorker worker{probe};
};

std::vector<double> Steps(CZelvoWorker& worker, int count)
{
    return std::vector<double>(worker.HandWheelStepTable(), worker.HandWheelStepTable() + count);
}

}  // namespace

struct StepCase {
    const char* cnc;  // the [CNC] keys
    std::vector<double> steps;
    double current;
};

class HandWheelSteps : public ::testing::TestWithParam<StepCase> {};

TEST_P(HandWheelSteps, AreFilteredByTheFinestResolution)
{
    const StepCase& c = GetParam();
    Rig rig(std::string("[CNC]\n") + c.cnc);
    EXPECT_EQ(Steps(rig.worker, static_cast<int>(c.steps.size())), c.steps);
    EXPECT_EQ(rig.worker.CurrentHandWheelStep(), c.current);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HandWheelSteps,
    ::testing::Values(
        // 100 x 0.005 = 0.5 mm is not above 1 mm.
        StepCase{"HandWheelSteps=1, 10,100\nLSBX=0.005\nLSBY=0.005\nLSBZ=0.005\nLSBC=0.005\n", {1, 10, 100, 0}, 1},
        // 100 x 0.02 = 2 mm: dropped; the walk ends there, so 200 and 500 stay.
        StepCase{
            "HandWheelSteps=1,10,100,200,500\nLSBX=0.02\nLSBY=0.05\nLSBZ=0.05\nLSBC=0.05\n", {1, 10, 0, 200, 500}, 1},
        // Above 1000 is no step; an empty first entry becomes 1.
        StepCase{"HandWheelSteps=5000,2\n", {1, 2, 0}, 1}, StepCase{"HandWheelSteps=\n", {1, 0}, 1},
        StepCase{"HandWheelSteps=x, ,\t4\n", {1, 4, 0}, 1},
        // Without the key: "1,2".
        StepCase{"", {1, 2, 0}, 1},
        // 21 entries: the 21st is ignored.
        StepCase{"HandWheelSteps=2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22\n",
                 {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21},
                 2}));

TEST(WorkerSettings, AStepListLongerThanTheBufferIsCutBeforeANumberItWouldSplit)
{
    // The number "2.255" straddles the 255th character: read cut it would become 2.2.
    const std::string list = "1" + std::string(251, ' ') + "2.255";
    Rig rig("[CNC]\nHandWheelSteps=" + list + "\n");
    EXPECT_EQ(Steps(rig.worker, 2), (std::vector<double>{1, 0}));
}

struct HandLimitCase {
    const char* cnc;
    double fhand;
    double smax;
};

class HandLimits : public ::testing::TestWithParam<HandLimitCase> {};

TEST_P(HandLimits, TakeTheMagnitudeAndAtLeast100)
{
    Rig rig(std::string("[CNC]\n") + GetParam().cnc);
    EXPECT_EQ(rig.worker.HandRapidFeed(), GetParam().fhand);
    EXPECT_EQ(rig.worker.MaxSpindleSpeed(), GetParam().smax);
}

INSTANTIATE_TEST_SUITE_P(Table, HandLimits,
                         ::testing::Values(HandLimitCase{"", 1000.0, 3600.0},
                                           HandLimitCase{"FHAND=-50\nSMAX=100\n", 100.0, 100.0},
                                           HandLimitCase{"FHAND=-2000\nSMAX=-5000\n", 2000.0, 5000.0},
                                           HandLimitCase{"FHAND=abc\nSMAX=150.5\n", 100.0, 150.5}));

TEST(WorkerSettings, TheBuiltIniShowsTheJogArrowsOnTheScreen)
{
    // A desktop without a machine panel jogs with the mouse: the INI the build writes turns the
    // screen's jog arrows on, where the worker's own default is off.
    std::ifstream built(ZELVO_BUILT_INI);
    ASSERT_TRUE(built) << ZELVO_BUILT_INI;
    const std::string text((std::istreambuf_iterator<char>(built)), std::istreambuf_iterator<char>());
    EXPECT_EQ(Rig(text).worker.MoveControls(), 1);
    EXPECT_EQ(Rig("[CNC]\n").worker.MoveControls(), 0);
}

// The increments that size a jog step are read as the driver reads them: a decimal comma as in a part
// program, the number leading other text, a value beyond a bound held at it, and a value the driver
// refuses gives the driver's default, never a step of 0 or 1e308.
TEST(WorkerSettings, IncrementsAreReadAsTheDriverReadsThem)
{
    const struct {
        const char* line;
        double expected;
    } cases[] = {
        {"LSBX=0,002", 0.002}, {"LSBX=0.01 ; scale", 0.01}, {"LSBX=1e308", 1.0},
        {"LSBX=1e-307", 1e-6}, {"LSBX=-0.01", 0.005},       {"LSBX=0x10", 0.0},
        {"LSBX=nan", 0.005},   {"LSBX=0.5 500", 0.5},       {"LSBX=0", 0.0},
    };
    for (const auto& c : cases) {
        Rig rig(std::string("[CNC]\n") + c.line + "\n");
        EXPECT_EQ(rig.worker.Lsb()[0], c.expected) << c.line;
    }
}

TEST(WorkerSettings, ReferenceKeysPerAxisKeepTheirDefaultsWhenMissing)
{
    Rig rig("[LatheReference]\nCodeZ=Z-\nFeedX=250\nDirectionX=0x1\nDirectionZ=0\nTimeoutY=010\nREFC=12.5\n"
            "[CNC]\nLSBX=0.001\nLSBZ=0.002\nHandWheel=1\nMoveControls=2\nAutoShowCalculator=3\nTouchScreen=4\n");
    const CZelvoWorker& w = rig.worker;
    EXPECT_EQ(w.Reference(0).code, "X+");
    EXPECT_EQ(w.Reference(1).code, "Y-");
    EXPECT_EQ(w.Reference(2).code, "Z-");
    EXPECT_EQ(w.Reference(3).code, "");
    EXPECT_EQ(w.Reference(0).type, "OFF");
    EXPECT_EQ(w.Reference(0).feed, 250.0);
    EXPECT_EQ(w.Reference(2).feed, 400.0);
    EXPECT_EQ(w.Reference(2).slowFeed, 10.0);
    EXPECT_EQ(w.Reference(5).feed, 0.0);
    EXPECT_EQ(w.Reference(0).direction, 1);  // hexadecimal
    EXPECT_EQ(w.Reference(1).timeoutMs, 8);  // octal
    EXPECT_EQ(w.Reference(0).timeoutMs, 200000);
    EXPECT_EQ(w.Reference(3).ref, 12.5);
    EXPECT_EQ(w.Lsb()[0], 0.001);
    EXPECT_EQ(w.Lsb()[1], 0.0);
    EXPECT_EQ(w.Lsb()[2], 0.002);
    EXPECT_EQ(rig.worker.GetHandWheel(), 1);
    EXPECT_EQ(w.MoveControls(), 2);
    EXPECT_EQ(w.AutoShowCalculator(), 3);
    EXPECT_EQ(w.TouchScreen(), 4);

    // Axes that need no reference count as referenced in the driver: Z (0), C and the further axes.
    EXPECT_EQ(rig.driver.IsAxisReferenced(0), 0);
    EXPECT_EQ(rig.driver.IsAxisReferenced(1), 0);
    EXPECT_EQ(rig.driver.IsAxisReferenced(2), 1);
    EXPECT_EQ(rig.driver.IsAxisReferenced(3), 1);
    EXPECT_EQ(rig.driver.IsAxisReferenced(7), 1);
}

TEST(WorkerSettings, ALaterReadKeepsWhatTheFileNoLongerSays)
{
    Rig rig("[LatheReference]\nFeedX=250\n");
    std::ofstream(rig.path, std::ios::binary | std::ios::trunc) << "[LatheReference]\nSlowFeedX=5\n";
    rig.worker.ReadWorkerSettings("Lathe");
    EXPECT_EQ(rig.worker.Reference(0).feed, 250.0);
    EXPECT_EQ(rig.worker.Reference(0).slowFeed, 5.0);
}

TEST(WorkerSettings, TheLatheWorkerHasItsOwnReferenceDefaultsAndNoYOrCToReference)
{
    CallLog log;
    HandlerProbe probe;
    TestLatheWorker worker(probe);
    EXPECT_EQ(worker.Reference(0).code, "X+");
    EXPECT_EQ(worker.Reference(1).code, "");
    EXPECT_EQ(worker.Reference(2).code, "Z-");
    EXPECT_EQ(worker.Reference(0).type, "ON");
    EXPECT_EQ(worker.Reference(1).type, "");
    EXPECT_EQ(worker.Reference(2).type, "ON");
    EXPECT_EQ(worker.Reference(2).direction, 1);

    testerworker::TempFolder folder;
    RunHost host(log, folder
                          .Write("Zelvo.ini", "[LatheReference]\nDirectionX=1\nDirectionY=1\nDirectionZ=1\n"
                                              "DirectionC=1\n")
                          .string());
    ScriptedDriver driver(log);
    worker.SetHost(&host, 1);
    worker.SetDriver(&driver);
    EXPECT_EQ(driver.IsAxisReferenced(0), 0);
    EXPECT_EQ(driver.IsAxisReferenced(1), 1);
    EXPECT_EQ(driver.IsAxisReferenced(2), 0);
    EXPECT_EQ(driver.IsAxisReferenced(3), 1);
    EXPECT_NE(worker.GetTesterWorker(), static_cast<CVirtualWorker*>(&worker));
    EXPECT_EQ(worker.CheckRunWorker().GetTesterWorker(), &worker.CheckRunWorker());
}

TEST(WorkerSettings, AFeedOfZeroOrLessIsError4519AtTheBlocksLine)
{
    Rig rig("");
    rig.host.FileToIndex("/parts/shaft.kp");
    for (double feed : {0.0, -5.0}) {
        CMD_PARAMS block = MoveTo(27, 10, 0, feed);
        try {
            rig.worker.CheckFeed(&block);
            ADD_FAILURE() << "no error for F " << feed;
        } catch (const xexec& e) {
            EXPECT_EQ(e.m_code, 4519);
            EXPECT_EQ(e.m_line, 27);
            EXPECT_EQ(e.m_text, "/parts/shaft.kp(27): Nebyla definována rychlost posuvu F");
        }
    }
    for (double feed : {0.001, INVALID_VALUE}) {
        CMD_PARAMS block = MoveTo(28, 10, 0, feed);
        EXPECT_NO_THROW(rig.worker.CheckFeed(&block));
    }
}

// The run control against fake editors and a fake tool chain whose run thread reports a script of
// blocks: block by block and continuous runs, breakpoints in another tab, stop while waiting, errors,
// the emergency stop, start from the caret, and the work modes with their layout.
#include "app/run_control.h"
#include "tests/support/wait_until.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "include/CVirtualPanel.h"
#include "include/xexec.h"

namespace {

struct FakeEditor {
    explicit FakeEditor(std::string p) : path(std::move(p)) {}
    std::string path;
    std::string text = "G01 X1\nG01 X2\nG01 X3\n";
    std::vector<int> breakpoints;
    bool running = false;
    int runLine = -1;
    int caretLine0 = -1;
    int caret = 1;
    int userParamAnswer = 6;
    bool needUserDialog = false;
};

class FakeEditors : public CRunEditors {
public:
    std::vector<FakeEditor> editors;
    int active = 0;
    std::vector<std::string> opened;

    int EditorCount() override { return int(editors.size()); }
    int ActiveEditor() override { return editors.empty() ? -1 : active; }
    std::string Path(int e) override { return editors[size_t(e)].path; }
    std::string Text(int e, int* lines) override
    {
        *lines = 3;
        return editors[size_t(e)].text;
    }
    bool IsModified(int) override { return false; }
    bool Save(int, bool) override { return true; }
    std::vector<int> BreakpointLines(int e) override { return editors[size_t(e)].breakpoints; }
    void SetRunning(int e, bool running) override
    {
        editors[size_t(e)].running = running;
        if (!running)
            editors[size_t(e)].runLine = -1;
    }
    int FindEditor(const std::string& path) override
    {
        for (size_t i = 0; i < editors.size(); ++i)
            if (editors[i].path == path)
                return int(i);
        return -1;
    }
    int OpenFile(const std::string& path) override
    {
        opened.push_back(path);
        if (FindEditor(path) < 0)
            editors.push_back(FakeEditor{path});
        return FindEditor(path);
    }
    void Activate(int e) override { active = e; }
    void MarkRunLine(int e, int line0, bool) override
    {
        editors[size_t(e)].runLine = line0;
        if (auto once = std::exchange(onMark, nullptr))
            once();
    }
    std::function<void()> onMark;  // runs once, inside the next marking of a run line
    void GotoLine(int e, int line0) override { editors[size_t(e)].caretLine0 = line0; }
    void Focus(int) override {}
    int CaretLine(int e) override { return editors[size_t(e)].caret; }
    std::string LineText(int, int line) override { return "line " + std::to_string(line); }
    bool NeedUserParamDialog(int e) override { return editors[size_t(e)].needUserDialog; }
    bool HasUserParams(int e) override { return editors[size_t(e)].needUserDialog; }
    int EditUserParams(int e, bool) override { return editors[size_t(e)].userParamAnswer; }
    void GetUserParamValues(int, double* values, int) override { values[3] = 2.5; }
    std::string Extension(int) override { return ".KP"; }
};

// One block the fake run thread reports: its line and file index; an error text ends the run there.
struct Block {
    int line;
    int file;
    std::string error;
};

class RunControlTest;
RunControlTest* g_test = nullptr;

class RunControlTest : public ::testing::Test {
protected:
    RunControlTest()
    {
        g_test = this;
        editors.editors = {FakeEditor{"/p/main.kp"}, FakeEditor{"/p/sub.kp"}};
        calls.NeedCompile = [](const char*) { return 1; };
        calls.Compile = [](const char* text, int, int, const char*) {
            g_test->compiles.push_back(text ? text : "");
            g_test->outputEvents.push_back("compile");
            return g_test->compileResult;
        };
        calls.DoExecute = [](int entry, int, int mode, const double* values, int) {
            g_test->entryLine = entry;
            g_test->testMode = mode;
            g_test->param3 = values[3];
            g_test->StartRun();
            return 0;
        };
        calls.Stop = [] { ++g_test->stops; };
        calls.CentralStop = [] { ++g_test->centralStops; };
        calls.Break = [] { ++g_test->breaks; };
        calls.SetWorkMode = [](const char*, int mode, intptr_t) {
            g_test->toolChainModes.push_back(mode);
            return g_test->acceptMode;
        };
        calls.GetPanelRect = [](const char*, ScreenRect* rect, int which) {
            *rect = ScreenRect{};
            if (which == 2)
                rect->bottom = g_test->panelHeight;
            rect->right = rect->bottom ? 100 : 0;
        };
        control = std::make_unique<CRunControl>(editors, calls, Hooks());
    }
    RunHooks Hooks()
    {
        RunHooks hooks;
        hooks.fileToIndex = [](const std::string& path) {
            return path == "/p/main.kp" ? 1 : path == "/p/sub.kp" ? 2 : 3;
        };
        hooks.indexToFile = [](int index) {
            return index == 1   ? std::string("/p/main.kp")
                   : index == 2 ? std::string("/p/sub.kp")
                                : std::string("/lib/L5.kp");
        };
        hooks.libraryPath = [] { return std::string("/lib"); };
        hooks.message = [this](const std::string& text) {
            std::lock_guard lock(mutex);
            messages.push_back(text);
        };
        hooks.errorBox = [this](const std::string& text) { boxes.push_back(text); };
        hooks.debugOutput = [this](const std::string& line) { debugLines.push_back(line); };
        hooks.askStartFromLine = [this](int line, const std::string& text) {
            asked.push_back(std::to_string(line) + ":" + text);
            return answerYes;
        };
        hooks.runEnded = [this](const std::string& error) { ended.push_back(error); };
        hooks.clearRunOutput = [this] { outputEvents.push_back("clear"); };
        hooks.answerStop = [this](int line, int file, const std::string& text) {
            if (!answerStops)
                return false;
            if (stopWhenAnswering)
                control->OnStop();  // the stop comes just as the stop is answered
            std::lock_guard lock(mutex);
            stopsAnswered.push_back(std::to_string(file) + ":" + std::to_string(line) + " " + text);
            return true;
        };
        hooks.workArea = [] { return QRect(0, 0, 1000, 800); };
        hooks.setEditorPaneHeight = [this](int height) { paneHeights.push_back(height); };
        return hooks;
    }
    ~RunControlTest() override
    {
        if (control->State() != kRunIdle)
            control->OnStop();
        JoinRun();
        control.reset();
        g_test = nullptr;
    }

    void StartRun()
    {
        JoinRun();
        runThread = std::thread([this] {
            try {
                for (const Block& block : script) {
                    if (!block.error.empty()) {
                        // As the tool chain does: the error report ends the run, without EndOfRun.
                        control->ReportError(block.line, block.file, block.error.c_str());
                        return;
                    }
                    double values[150] = {};
                    control->ReportState(block.line, block.file, "", 0, 0, values, 150);
                    std::lock_guard lock(mutex);
                    reported.push_back(block.line);
                }
            } catch (const xbreak&) {
                std::lock_guard lock(mutex);
                broken = true;
            }
            control->EndOfRun();
        });
    }
    void JoinRun()
    {
        if (runThread.joinable())
            runThread.join();
    }
    template <class Predicate>
    bool ProcessUntil(Predicate done)
    {
        return testsupport::WaitUntil(done, [] {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    }
    bool RunEnded()
    {
        return ProcessUntil([this] { return control->State() == kRunIdle && !ended.empty(); });
    }
    std::vector<int> Reported()
    {
        std::lock_guard lock(mutex);
        return reported;
    }

    FakeEditors editors;
    ToolChainCalls calls;
    std::unique_ptr<CRunControl> control;
    std::vector<Block> script;
    std::thread runThread;
    std::mutex mutex;
    std::vector<int> reported;
    std::vector<std::string> messages, boxes, asked, ended, compiles, debugLines, stopsAnswered;
    std::vector<std::string> outputEvents;  // "clear" of the run's output and "compile", in order
    bool answerStops = false;
    bool stopWhenAnswering = false;
    std::vector<int> toolChainModes, paneHeights;
    bool broken = false;
    int compileResult = 0;
    int entryLine = -1, testMode = -1;
    double param3 = 0;
    int stops = 0, centralStops = 0, breaks = 0;
    int acceptMode = 1;
    int panelHeight = 0;
    bool answerYes = true;
};

TEST_F(RunControlTest, BlockByBlockStopsAtEachShownBlockAndContinuesContinuously)
{
    control->OnSimulationMode();
    script = {{1, 1, ""}, {2, 1, ""}, {3, 1, ""}};
    control->OnSimBlock();
    EXPECT_EQ(param3, 2.5);  // the program's user parameter over the INI values
    EXPECT_EQ(testMode, 0);
    ASSERT_TRUE(ProcessUntil([&] { return control->IsWaiting(); }));
    EXPECT_EQ(control->State(), kRunSimBlock);
    EXPECT_EQ(editors.editors[0].runLine, 0);  // marks count from 0
    EXPECT_TRUE(editors.editors[0].running);
    EXPECT_TRUE(editors.editors[1].running);  // every editor is read-only during the run

    control->OnSimStart();  // goes on continuously to the end
    ASSERT_TRUE(RunEnded());
    JoinRun();
    EXPECT_EQ(Reported(), (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(broken);
    EXPECT_FALSE(editors.editors[0].running);
    EXPECT_EQ(ended, std::vector<std::string>{""});
}

// The last run's output is cleared before the compile of a new run, so that what the compile says of
// the program (its warnings) heads the run's output; a command that resumes a waiting run clears
// nothing.
TEST_F(RunControlTest, ARunsOutputIsClearedBeforeItsCompile)
{
    control->OnSimulationMode();
    script = {{1, 1, ""}, {2, 1, ""}};
    control->OnSimBlock();
    ASSERT_TRUE(ProcessUntil([&] { return control->IsWaiting(); }));
    control->OnSimStart();
    ASSERT_TRUE(RunEnded());
    JoinRun();
    EXPECT_EQ(outputEvents, (std::vector<std::string>{"clear", "compile"}));
}

TEST_F(RunControlTest, ABreakpointInAnotherTabStopsAContinuousRun)
{
    control->OnSimulationMode();
    editors.editors[1].breakpoints = {7};
    script = {{1, 1, ""}, {7, 2, ""}, {8, 2, ""}};
    control->OnSimStart();
    ASSERT_TRUE(ProcessUntil([&] { return control->IsWaiting(); }));
    EXPECT_EQ(Reported(), std::vector<int>{1});
    EXPECT_TRUE(control->IsBreakpoint(7, 2));
    EXPECT_FALSE(control->IsBreakpoint(7, 1));

    // Stop while the run waits: the wait ends the run.
    control->OnStop();
    ASSERT_TRUE(RunEnded());
    JoinRun();
    EXPECT_TRUE(broken);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(control->State(), kRunIdle);
}

// The timer that follows a run's line ticks only during a run: an idle pane has no timer waking it.
TEST_F(RunControlTest, TheLineFollowingTimerRunsOnlyDuringARun)
{
    control->OnSimulationMode();
    EXPECT_FALSE(control->FollowsRun()) << "no timer before the first run";
    editors.editors[0].breakpoints = {2};
    script = {{1, 1, ""}, {2, 1, ""}, {3, 1, ""}};
    control->OnSimStart();
    EXPECT_TRUE(control->FollowsRun());
    ASSERT_TRUE(ProcessUntil([&] { return control->IsWaiting(); }));
    control->OnSimStart();  // on from the breakpoint to the end
    ASSERT_TRUE(RunEnded());
    JoinRun();
    EXPECT_TRUE(ProcessUntil([&] { return !control->FollowsRun(); })) << "the timer stops after the run";
    EXPECT_EQ(Reported(), (std::vector<int>{1, 2, 3}));

    editors.editors[0].breakpoints.clear();
    control->OnSimStart();  // a second run starts it again
    EXPECT_TRUE(control->FollowsRun());
    ASSERT_TRUE(ProcessUntil([&] { return control->State() == kRunIdle && ended.size() == 2; }));
}

TEST_F(RunControlTest, ABlockByBlockRunDoesNotStopInFilesNoEditorShows)
{
    control->OnSimulationMode();
    script = {{4, 3, ""}, {5, 3, ""}, {2, 1, ""}};  // file 3 lies in the library folder
    control->OnSimBlock();
    ASSERT_TRUE(ProcessUntil([&] { return control->IsWaiting(); }));
    EXPECT_EQ(Reported(), (std::vector<int>{4, 5}));
    EXPECT_TRUE(editors.opened.empty());  // library files open only when stepping
    control->OnStop();
    ASSERT_TRUE(RunEnded());
}

TEST_F(RunControlTest, StepOpensACalledLibraryProgramAndStopsInIt)
{
    control->OnSimulationMode();
    script = {{4, 3, ""}, {5, 3, ""}};
    control->OnSimStep();
    ASSERT_TRUE(ProcessUntil([&] { return control->IsWaiting(); }));
    EXPECT_EQ(editors.opened, std::vector<std::string>{"/lib/L5.kp"});
    EXPECT_EQ(editors.active, 2);
    EXPECT_EQ(editors.editors[2].runLine, 3);
    control->OnStop();
    ASSERT_TRUE(RunEnded());
}

// The file a step enters is opened under its whole path, however long (none is cut to the length a
// path once had at most).
TEST_F(RunControlTest, StepOpensTheFileItEntersUnderItsWholePath)
{
    const std::string deep = "/p/" + std::string(250, 'd') + "/" + std::string(250, 'e') + "/sub.kp";
    RunHooks hooks = Hooks();
    hooks.indexToFile = [deep](int index) { return index == 1 ? std::string("/p/main.kp") : deep; };
    control = std::make_unique<CRunControl>(editors, calls, hooks);
    control->OnSimulationMode();
    script = {{4, 2, ""}, {5, 2, ""}};
    control->OnSimStep();
    ASSERT_TRUE(ProcessUntil([&] { return control->IsWaiting(); }));
    EXPECT_EQ(editors.opened, std::vector<std::string>{deep});
    control->OnStop();
    ASSERT_TRUE(RunEnded());
}

// A run error is told once: in a box, or, when the user has read it already in the dialog that
// ended the run (the tool chain's kept error says so), in the output pane alone.
TEST_F(RunControlTest, RunErrorIsShownOnceAndEndsTheRun)
{
    static uint8_t s_keptFlag = 0;
    calls.GetLastErrorInfo = [](xexec* error) { *error = xexec(5502, "main.kp(2): chyba", 2, 1, s_keptFlag); };
    const struct {
        uint8_t flag;
        std::vector<std::string> boxes, lines;
    } cases[] = {{0, {"main.kp(2): chyba"}, {}}, {xexec::kShownFlag, {}, {"main.kp(2): chyba"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.flag));
        s_keptFlag = c.flag;
        std::vector<std::string> lines;
        RunHooks hooks = Hooks();
        hooks.errorLine = [&lines](const std::string& text) { lines.push_back(text); };
        control = std::make_unique<CRunControl>(editors, calls, hooks);
        boxes.clear();
        ended.clear();
        control->OnSimulationMode();
        script = {{1, 1, ""}, {2, 1, "main.kp(2): chyba"}};
        control->OnSimTest();
        EXPECT_EQ(testMode, 1);
        ASSERT_TRUE(RunEnded());
        JoinRun();
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(ended, std::vector<std::string>{"main.kp(2): chyba"});
        EXPECT_EQ(editors.editors[0].caretLine0, 1);  // the caret on the error line
        EXPECT_EQ(editors.editors[0].runLine, 1);     // and the line marked
    }
}

// The error that ends a continuous run arrives while a line of the run is being shown (the
// timer's): the error report's own line shows the error and ends the run with it.
TEST_F(RunControlTest, AnErrorArrivingWhileALineIsShownEndsTheRunWithIt)
{
    control->OnSimulationMode();
    control->SetStateValue(kRunSimContinuous);
    editors.onMark = [this] { control->ReportError(2, 1, "main.kp(2): chyba"); };
    control->OnShowLine(1, 2);
    ASSERT_TRUE(RunEnded());
    EXPECT_EQ(ended, std::vector<std::string>{"main.kp(2): chyba"});
    EXPECT_EQ(boxes, std::vector<std::string>{"main.kp(2): chyba"});
    EXPECT_EQ(editors.editors[0].runLine, 1);  // the error line stays marked
}

// Where nobody can give the Start a stop waits for (an unattended run), the stop is answered and
// the run goes on; otherwise it waits.
TEST_F(RunControlTest, AStopNobodyCanAnswerIsAnsweredAndTheRunGoesOn)
{
    control->OnContinuousMode();
    editors.editors[0].breakpoints = {2};
    script = {{1, 1, ""}, {2, 1, ""}, {3, 1, ""}};
    answerStops = true;
    control->OnCncStart();
    ASSERT_TRUE(RunEnded());
    JoinRun();
    EXPECT_FALSE(broken);
    EXPECT_EQ(Reported(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(stopsAnswered, std::vector<std::string>{"1:2 "});
    EXPECT_EQ(ended, std::vector<std::string>{""});
}

// A stop given while the run is on its way to a stop nobody can answer (an end on a signal: the run
// is stopped, then the process turns unattended) ends the run there: it is never answered as Start.
TEST_F(RunControlTest, AStoppedRunIsNeverAnsweredAsStart)
{
    control->OnContinuousMode();
    editors.editors[0].breakpoints = {2};
    script = {{1, 1, ""}, {2, 1, ""}, {3, 1, ""}};
    answerStops = true;
    stopWhenAnswering = true;
    control->OnCncStart();
    ASSERT_TRUE(RunEnded());
    JoinRun();
    EXPECT_TRUE(broken);
    EXPECT_EQ(Reported(), (std::vector<int>{1}));
}

TEST_F(RunControlTest, FailedCompileLeavesThePaneIdleAndStopsOnlyClearMarks)
{
    control->OnSimulationMode();
    compileResult = 1;
    control->OnSimStart();
    EXPECT_EQ(control->State(), kRunIdle);
    EXPECT_EQ(entryLine, -1);
    ASSERT_EQ(compiles.size(), 1u);
    EXPECT_EQ(compiles[0], editors.editors[0].text);

    // The failed compile, as every compile, leaves its profiler line.
    ASSERT_EQ(debugLines.size(), 1u);
    EXPECT_EQ(debugLines[0].rfind("Compile lasts for ", 0), 0u) << debugLines[0];
    EXPECT_EQ(debugLines[0].substr(debugLines[0].size() - 4), " ms\n");

    control->OnStop();
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(control->State(), kRunIdle);
    control->OnEmergencyStop();
    EXPECT_EQ(centralStops, 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Havarijní zastavení CNC programu (možná ztráta souřadnic a nutnost následné reference)\n"
                        "Havarijní stop");
}

TEST_F(RunControlTest, CncStartFromTheCaretAsksFirst)
{
    control->OnContinuousMode();
    editors.editors[0].caret = 12;
    control->OnStartFromCursor();
    ASSERT_TRUE(control->StartFromCursor());
    answerYes = false;
    control->OnCncStart();
    EXPECT_EQ(asked, std::vector<std::string>{"12:line 12"});
    EXPECT_EQ(entryLine, -1);
    EXPECT_FALSE(control->StartFromCursor());
    EXPECT_EQ(control->State(), kRunIdle);

    answerYes = true;
    control->OnStartFromCursor();
    script = {};
    control->OnCncStart();
    EXPECT_EQ(entryLine, 12);
    EXPECT_EQ(control->StartLine(), 12);
    EXPECT_FALSE(control->StartFromCursor());
    ASSERT_TRUE(RunEnded());
}

TEST_F(RunControlTest, UserParameterDialogNotConfirmedMeansNoRun)
{
    control->OnSimulationMode();
    editors.editors[0].needUserDialog = true;
    editors.editors[0].userParamAnswer = 2;
    control->OnSimStart();
    EXPECT_EQ(entryLine, -1);
    EXPECT_EQ(control->State(), kRunIdle);
    EXPECT_FALSE(editors.editors[0].running);
}

TEST_F(RunControlTest, WorkModesSwitchTheToolChainAndTheLayout)
{
    control->OnSimulationMode();
    control->OnSimulationMode();  // already there: the tool chain is not asked again
    EXPECT_EQ(toolChainModes, std::vector<int>{4});
    EXPECT_EQ(paneHeights.back(), 240);  // the lower rectangle: 3/10 of 800

    control->OnEditorMode();
    EXPECT_TRUE(control->EditorModeOn());
    EXPECT_EQ(paneHeights.back(), 800);
    control->OnEditorMode();  // back: the mode is applied again
    EXPECT_FALSE(control->EditorModeOn());
    EXPECT_EQ(toolChainModes, (std::vector<int>{4, 4}));
    EXPECT_EQ(paneHeights.back(), 240);

    panelHeight = 300;
    control->OnBlockMode();
    EXPECT_EQ(control->WorkMode(), kWorkBlock);
    EXPECT_EQ(toolChainModes.back(), 2);
    EXPECT_EQ(paneHeights.back(), 500);  // below the panel's own height

    control->OnManualMode();
    EXPECT_EQ(control->WorkMode(), kWorkManual);
    EXPECT_EQ(toolChainModes.back(), 3);
    EXPECT_EQ(paneHeights.back(), 0);
    control->OnEditorMode();  // nothing in manual mode
    EXPECT_FALSE(control->EditorModeOn());

    acceptMode = 0;  // a refused change keeps the mode
    control->OnContinuousMode();
    EXPECT_EQ(control->WorkMode(), kWorkManual);

    const QRect lower = control->LowerRect();
    EXPECT_EQ(lower, QRect(0, 560, 1000, 240));
    EXPECT_EQ(control->UpperRect(), QRect(0, 0, 1000, 560));
}

TEST_F(RunControlTest, SwitchingContinuousAndBlockMovesAMachineRun)
{
    control->OnContinuousMode();
    editors.editors[0].breakpoints = {2};
    script = {{1, 1, ""}, {2, 1, ""}, {3, 1, ""}};
    control->OnCncStart();
    ASSERT_TRUE(ProcessUntil([&] { return control->IsWaiting(); }));
    EXPECT_EQ(control->State(), kRunCncContinuous);
    CommandContext context;
    control->FillContext(context);
    EXPECT_EQ(QueryCommandState(cmd::kCncStart, context).text, cmdtext::kCncContinue);
    control->OnBlockMode();
    EXPECT_EQ(control->State(), kRunCncBlock);
    control->OnContinuousMode();
    EXPECT_EQ(control->State(), kRunCncContinuous);
    control->OnCncBreak();  // a continuous machine run: the tool chain breaks
    EXPECT_EQ(breaks, 1);
    control->OnCncStop();
    ASSERT_TRUE(RunEnded());
}

}  // namespace

TEST_F(RunControlTest, SimulationRunsAtTheCaret)
{
    control->OnSimulationMode();
    editors.editors[0].caret = 2;
    // From the caret: continuously, block by block, and its block alone.
    struct Case {
        void (CRunControl::*command)();
        int state;
    };
    const Case cases[] = {{&CRunControl::OnSimFromCursor, kRunSimContinuous},
                          {&CRunControl::OnSimBlockFromCursor, kRunSimBlock},
                          {&CRunControl::OnSimCurrentBlock, kRunSimStep}};
    for (const Case& c : cases) {
        script = {{2, 1, ""}, {3, 1, ""}};
        entryLine = -1;
        ended.clear();
        (control.get()->*c.command)();
        EXPECT_EQ(entryLine, 2) << c.state;
        if (c.state != kRunSimContinuous) {
            ASSERT_TRUE(ProcessUntil([&] { return control->IsWaiting(); }));
            EXPECT_EQ(control->State(), c.state);
            control->OnStop();
        }
        ASSERT_TRUE(RunEnded());
        JoinRun();
    }

    // Up to the caret: from the start, one stop on the caret's line, none on the next run.
    editors.editors[0].caret = 3;
    script = {{1, 1, ""}, {2, 1, ""}, {3, 1, ""}, {4, 1, ""}};
    entryLine = -1;
    reported.clear();
    ended.clear();
    control->OnSimToCursor();
    EXPECT_EQ(entryLine, 0);
    ASSERT_TRUE(ProcessUntil([&] { return control->IsWaiting(); }));
    EXPECT_EQ(Reported(), (std::vector<int>{1, 2}));
    EXPECT_FALSE(control->IsBreakpoint(3, 1));  // the stop was for once
    control->OnStop();
    ASSERT_TRUE(RunEnded());
    JoinRun();
}

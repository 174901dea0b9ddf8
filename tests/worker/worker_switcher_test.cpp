// The worker switcher: which worker the work mode selects, which operations go to the CNC worker,
// the simulator's, both or nobody, and what it answers before the documents exist.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panel/worker/worker_switcher.h"
#include "tests/worker/test_worker.h"

namespace {

// A worker that writes "<name>.<operation> <argument>" into a shared log.
class LoggingWorker : public TestWorker {
public:
    // The log is held by reference: both workers write into the same list, which therefore also
    // shows the order of calls between them.
    LoggingWorker(std::string name, std::vector<std::string>& log) : m_name(std::move(name)), m_log(log) {}

    // When set, SetWorkMode answers 0 but still logs the call, so a refused attempt remains
    // visible.
    bool refuseModes = false;

    CVirtualScriptApp* SetHost(CVirtualScriptApp* host, int mode) override
    {
        Log("SetHost", mode);
        return TestWorker::SetHost(host, mode);
    }
    int SetWorkMode(int mode) override
    {
        Log("SetWorkMode", mode);
        return refuseModes ? 0 : 1;
    }
    void ActivatePanelFrame(int show) override { Log("ActivatePanelFrame", show); }
    void OnEditFileActivate(const char* path) override { Log("OnEditFileActivate", path); }
    // The three values are logged as their sum, so 1, 2, 3 appears as 6.
    void SetPanelOption(int a, int b, int c) override { Log("SetPanelOption", a + b + c); }
    int GetPanelRect(ScreenRect* out, int which) override
    {
        Log("GetPanelRect", which);
        *out = ScreenRect{0, 0, 1, 1};
        return 1;
    }
    // The comma operator logs first and then returns. Each dialog has its own number, so a test
    // sees that the switcher passes on the answer of the right operation.
    int ShowToolDialog() override { return Log("ShowToolDialog"), 11; }
    int ShowSolidDialog() override { return Log("ShowSolidDialog"), 12; }
    int ShowMachineDialog() override { return Log("ShowMachineDialog"), 13; }
    int ShowSimDialog() override { return Log("ShowSimDialog"), 14; }
    int GetUserKey(int wait) override { return Log("GetUserKey", wait), 1031; }
    int IsConfigModified(const char* path) override { return Log("IsConfigModified", path), 1; }
    int SaveConfigFile(const char* path) override { return Log("SaveConfigFile", path), 0; }
    void LoadSolid() override { Log("LoadSolid"); }
    void SaveSolid() override { Log("SaveSolid"); }
    void ResetSimulator() override { Log("ResetSimulator"); }
    void GetSystemParameters(double*, int count) override { Log("GetSystemParameters", count); }
    void GetSystemParametersFromDriver(double*, int count) override { Log("GetSystemParametersFromDriver", count); }
    int LinearMove(CMD_PARAMS*) override { return Log("LinearMove"), 5; }
    void SetFactors(double feed, double speed) override
    {
        // std::to_string writes six decimals, hence "0.500000,1.250000" in the expected log.
        Log("SetFactors", std::to_string(feed) + "," + std::to_string(speed));
    }
    // The 7 differs from the 0 the switcher answers itself, so a forwarded call would show in the
    // result as well as in the log.
    int StartCNC() override { return Log("StartCNC"), 7; }
    int SetCallBack(int id, void* context, CallbackFunction function) override
    {
        Log("SetCallBack", id);
        return TestWorker::SetCallBack(id, context, function);
    }

private:
    void Log(const char* operation, const std::string& argument = "")
    {
        // The space is added only with an argument, so an operation without one ends at its name.
        m_log.push_back(m_name + "." + operation + (argument.empty() ? "" : " " + argument));
    }
    void Log(const char* operation, int argument) { Log(operation, std::to_string(argument)); }

    std::string m_name;
    std::vector<std::string>& m_log;
};

class WorkerSwitcherTest : public ::testing::Test {
protected:
    // Declared before the two workers because they bind to it when they are built.
    std::vector<std::string> log;
    LoggingWorker cnc{"cnc", log};
    LoggingWorker sim{"sim", log};
    CWorkerSwitcher switcher;

    // Hands over the entries and empties the log, so each check covers only the calls since the
    // last Take.
    std::vector<std::string> Take() { return std::exchange(log, {}); }
};

using Log = std::vector<std::string>;

// With no workers set, each call must return a harmless answer of its own: queries that fill a
// caller's block return that same pointer, and SetWorkMode is refused and leaves the mode at 0.
TEST_F(WorkerSwitcherTest, AnswersWithoutWorkersBeforeTheDocumentsExist)
{
    CMD_PARAMS command{};
    command.Init();
    // Starts non-empty, so the later check proves that the switcher cleared it.
    ScreenRect rect{1, 2, 3, 4};
    int breaks = 9;
    EXPECT_EQ(switcher.GetUserKey(0), 0);
    EXPECT_EQ(switcher.SaveConfigFile("a.kp"), 1);
    EXPECT_EQ(switcher.IsConfigModified("a.kp"), 0);
    EXPECT_EQ(switcher.GetToolTip(nullptr), nullptr);
    EXPECT_EQ(switcher.GetTesterWorker(), nullptr);
    EXPECT_EQ(switcher.ShowToolDialog(), CWorkerSwitcher::kNotShown);
    EXPECT_EQ(switcher.ShowSimDialog(), CWorkerSwitcher::kNotShown);
    EXPECT_EQ(switcher.SetWorkMode(1), 0);
    EXPECT_EQ(switcher.Mode(), 0);
    EXPECT_EQ(switcher.LinearMove(&command), 0);
    EXPECT_EQ(switcher.GetPos(&command), &command);
    EXPECT_EQ(switcher.GetBreaks(&breaks, 1), &breaks);
    EXPECT_DOUBLE_EQ(switcher.GetFactor1(), 1.0);
    EXPECT_STREQ(switcher.GetProgramName(), "");
    EXPECT_EQ(switcher.GetPanelRect(&rect, 1), 0);
    EXPECT_TRUE(rect.IsEmpty());
    switcher.EndProgram(nullptr);
    switcher.ActivatePanelFrame(1);
    EXPECT_EQ(switcher.ActiveWorker(), nullptr);
}

TEST_F(WorkerSwitcherTest, WorkModeSelectsTheWorker)
{
    switcher.SetWorkers(&cnc, &sim);
    EXPECT_EQ(switcher.ActiveWorker(), &cnc);
    struct {
        int mode;
        // Mode 4 stands between the CNC modes so that 1, 2 and 3 each have to switch back from the
        // simulator. Mode 7 follows 3 and is accepted, but leaves the CNC worker chosen.
        CVirtualWorker* active;
    } const cases[] = {{4, &sim}, {1, &cnc}, {4, &sim}, {2, &cnc}, {4, &sim}, {3, &cnc}, {7, &cnc}};
    for (const auto& c : cases) {
        ASSERT_EQ(switcher.SetWorkMode(c.mode), 1);
        EXPECT_EQ(switcher.ActiveWorker(), c.active) << "mode " << c.mode;
        EXPECT_EQ(switcher.Mode(), c.mode);
    }
    // Both workers hear of every mode, the CNC worker first.
    EXPECT_EQ(Take()[0], "cnc.SetWorkMode 4");

    // A mode outside 1 to 4 keeps the choice.
    switcher.SetWorkMode(4);
    // This time the simulator is active before the unknown mode, so keeping the choice differs
    // from falling back to the CNC worker.
    switcher.SetWorkMode(9);
    EXPECT_EQ(switcher.ActiveWorker(), &sim);
}

TEST_F(WorkerSwitcherTest, SimulationModeWithoutSimulatorKeepsTheCncWorker)
{
    switcher.SetWorkers(&cnc, nullptr);
    // The mode is accepted on the CNC worker's answer alone; without a simulator there is nothing
    // to change over to.
    EXPECT_EQ(switcher.SetWorkMode(4), 1);
    EXPECT_EQ(switcher.ActiveWorker(), &cnc);
    EXPECT_EQ(switcher.ShowSimDialog(), CWorkerSwitcher::kNotShown);
    EXPECT_EQ(Take(), (Log{"cnc.SetWorkMode 4"}));
}

TEST_F(WorkerSwitcherTest, RefusedWorkModeChangesNothing)
{
    switcher.SetWorkers(&cnc, &sim);
    switcher.SetWorkMode(1);
    // Drops the entries of the setup, so the log below starts with the refused call.
    Take();
    cnc.refuseModes = true;
    EXPECT_EQ(switcher.SetWorkMode(4), 0);
    EXPECT_EQ(switcher.Mode(), 1);
    EXPECT_EQ(switcher.ActiveWorker(), &cnc);
    // The CNC worker is asked first, and its refusal ends the change: the simulator does not hear
    // of mode 4, so the two cannot end up in different modes.
    EXPECT_EQ(Take(), (Log{"cnc.SetWorkMode 4"}));
}

TEST_F(WorkerSwitcherTest, SetHostReachesBothWorkersAndSelectsByANonZeroMode)
{
    switcher.SetWorkers(&cnc, &sim);
    // The mode given with the host selects the worker just as SetWorkMode does, and both workers
    // receive it.
    switcher.SetHost(nullptr, 4);
    EXPECT_EQ(switcher.ActiveWorker(), &sim);
    EXPECT_EQ(Take(), (Log{"cnc.SetHost 4", "sim.SetHost 4"}));
    // Mode 0 keeps the choice made before.
    switcher.SetHost(nullptr, 0);
    EXPECT_EQ(switcher.ActiveWorker(), &sim);
    EXPECT_EQ(switcher.Mode(), 4);
}

TEST_F(WorkerSwitcherTest, OperationsReachTheWorkersTheirRuleNames)
{
    switcher.SetWorkers(&cnc, &sim);
    // With the simulator active, a "cnc" entry below shows an operation bound to the CNC worker or
    // sent to both, not one that follows the mode.
    switcher.SetWorkMode(4);
    Take();
    ScreenRect rect;
    double P[50] = {};
    CMD_PARAMS command{};
    command.Init();

    EXPECT_EQ(switcher.ShowToolDialog(), 11);
    EXPECT_EQ(switcher.ShowMachineDialog(), 13);
    EXPECT_EQ(switcher.ShowSolidDialog(), 12);
    EXPECT_EQ(switcher.ShowSimDialog(), 14);
    EXPECT_EQ(switcher.GetUserKey(1), 1031);
    EXPECT_EQ(switcher.IsConfigModified("p.kp"), 1);
    EXPECT_EQ(switcher.SaveConfigFile("p.kp"), 0);
    // The second argument decides the receiver: 2 goes to the CNC worker, 1 to the simulator.
    switcher.GetPanelRect(&rect, 2);
    switcher.GetPanelRect(&rect, 1);
    // The plain query follows the active worker, while the FromDriver form goes to the CNC worker
    // even in mode 4.
    switcher.GetSystemParameters(P, 50);
    switcher.GetSystemParametersFromDriver(P, 50);
    switcher.LoadSolid();
    // Both workers are called: the active one with the given 1, the other with 0, so that two
    // frames are not shown at once.
    switcher.ActivatePanelFrame(1);
    switcher.OnEditFileActivate("p.kp");
    switcher.SetPanelOption(1, 2, 3);
    EXPECT_EQ(switcher.LinearMove(&command), 5);
    switcher.SetFactors(0.5, 1.25);
    EXPECT_EQ(Take(), (Log{"cnc.ShowToolDialog",
                           "cnc.ShowMachineDialog",
                           "sim.ShowSolidDialog",
                           "sim.ShowSimDialog",
                           "cnc.GetUserKey 1",
                           "cnc.IsConfigModified p.kp",
                           "cnc.SaveConfigFile p.kp",
                           "cnc.GetPanelRect 2",
                           "sim.GetPanelRect 1",
                           "sim.GetSystemParameters 50",
                           "cnc.GetSystemParametersFromDriver 50",
                           "sim.LoadSolid",
                           "sim.ActivatePanelFrame 1",
                           "cnc.ActivatePanelFrame 0",
                           "cnc.OnEditFileActivate p.kp",
                           "sim.OnEditFileActivate p.kp",
                           "sim.SetPanelOption 6",
                           "cnc.SetPanelOption 6",
                           "sim.LinearMove",
                           "sim.SetFactors 0.500000,1.250000"}));

    // In a CNC mode the frame and the system parameters are the CNC worker's.
    switcher.SetWorkMode(3);
    // The mode change itself is logged by both workers and is not part of this check.
    Take();
    switcher.ActivatePanelFrame(1);
    switcher.GetSystemParameters(P, 50);
    // The simulator is again called first, now with 0, and the CNC worker then gets the 1.
    EXPECT_EQ(Take(), (Log{"sim.ActivatePanelFrame 0", "cnc.ActivatePanelFrame 1", "cnc.GetSystemParameters 50"}));
}

// These calls are answered by the switcher although both workers are set. The mode workers are the
// switcher itself, so its callers keep going through it, and the empty log proves that nothing was
// forwarded.
TEST_F(WorkerSwitcherTest, KeepsWhatItAnswersItself)
{
    switcher.SetWorkers(&cnc, &sim);
    switcher.SetWorkMode(1);
    Take();
    EXPECT_EQ(switcher.StartCNC(), 0);
    EXPECT_EQ(switcher.GetG09Mode(), 0);
    EXPECT_EQ(switcher.WorkerForMode20(), &switcher);
    EXPECT_EQ(switcher.WorkerForMode1(), &switcher);
    EXPECT_EQ(switcher.SetCallBack(1002, nullptr, nullptr), 1);
    switcher.ResetSimulator();
    switcher.AfterStartCNC();
    EXPECT_TRUE(Take().empty());
}

TEST_F(WorkerSwitcherTest, WorkersOfClosedDocumentsReceiveNothing)
{
    switcher.SetWorkers(&cnc, &sim);
    switcher.SetWorkMode(4);
    // Both worker objects still exist here, so a call through a pointer kept from before would
    // show up in the log. Mode 4 was chosen earlier and must not bring the simulator back.
    switcher.SetWorkers(nullptr, nullptr);
    Take();
    CMD_PARAMS command{};
    command.Init();
    EXPECT_EQ(switcher.LinearMove(&command), 0);
    EXPECT_EQ(switcher.ActiveWorker(), nullptr);
    EXPECT_TRUE(Take().empty());
}

}  // namespace

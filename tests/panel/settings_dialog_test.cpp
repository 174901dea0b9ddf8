// The settings dialogs' OK and Cancel against the panel's simulated lathe: the lathe shows what the
// settings of its program hold, it stores its state only into the settings it was set up from,
// and a dialog edits the current settings as the lathe left them.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "panel/sim/lathe_simulator.h"
#include "panel/worker/panel_dialogs.h"
#include "panel/worker/panel_document.h"
#include "tests/panel/lathe_site.h"
#include "tests/support/temp_folder.h"


namespace {

using testsupport::SimulatorSite;

// Every dialog is closed at once with the answer given, nothing changed in it.
class UnchangedDialogs final : public CPanelDialogs {
public:
    int answer = kOk;
    int ShowTools(CSimConfig&, CVirtualPanel*) override { return answer; }
    int ShowSimulation(CSimConfig&, CVirtualPanel*) override { return answer; }
    int ShowMachine(CSimConfig&, bool, CVirtualPanel*) override { return answer; }
};

std::string Settings(double diameter, double length, double zeroZ)
{
    return "[Solid]\nD=" + std::to_string(diameter) + "\nL=" + std::to_string(length) +
           "\n[Positions]\nZeroX=0\nZeroZ=" + std::to_string(zeroZ) + "\nX=30\nZ=5\n[Horse]\nVisible=0\n" +
           "[ActiveTool]\nTool=1\n[Tools]\nNItems=1\nTool1=Uberaci,0,0,0,0,0.4,9\n";
}

// The simulator document with its lathe, and the CNC document, over the settings of programs A
// (a 40 x 80 bar, zero point on its face) and B (30 x 60).
class SettingsDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder.Write("Zelvo.INI", "[CNC]\n");
        settings->SetIniPath(folder.path() / "Zelvo.INI");
        folder.Write("A.KP.SET", Settings(40, 80, 80));
        folder.Write("B.KP.SET", Settings(30, 60, 60));
        a = folder.Write("A.KP", "G0 X0\n").string();
        b = folder.Write("B.KP", "G0 X0\n").string();
        lathe.SetSettingsSource(SimulatorSettingsSource(settings));
        lathe.LoadSettings();  // no settings yet: the lathe keeps its own bar
        ASSERT_TRUE(lathe.StartThread());
        simulator.AttachSite(&site);
        simulator.BindSimulator();
        for (CMerkanDoc* document : {&cnc, &simulator})
            document->SetPanelWorkers(&cnc, &simulator);
        SetPanelDialogs(&dialogs);
    }
    void TearDown() override
    {
        SetPanelDialogs(nullptr);
        simulator.AttachSite(nullptr);
        lathe.StopThread();
    }
    double Diameter(const std::string& program) { return settings->Find(program.c_str())->Solid.D; }
    double ToolZ()
    {
        double at[4] = {};
        lathe.GetToolPosition(at);
        return at[CMD_PARAMS::Z];
    }

    testsupport::TempFolder folder{"zelvo_dialogs_"};
    std::shared_ptr<CPanelSettings> settings = std::make_shared<CPanelSettings>();
    sim::CLatheSimulator lathe;
    SimulatorSite site{lathe};
    CMerkanDoc cnc{settings};
    CMerkanDoc simulator{settings};
    UnchangedDialogs dialogs;
    std::string a, b;
};

// The lathe shows program A while the user works on B in the CNC document: OK in a dialog edits
// B's settings, the lathe stores into A's only and shows A's bar again.
TEST_F(SettingsDialogs, OkEditsTheCurrentProgramsSettingsAndTheLatheKeepsItsOwn)
{
    simulator.OnEditFileActivate(a.c_str());
    EXPECT_DOUBLE_EQ(lathe.Shapes().params.D, 40.0);
    cnc.OnEditFileActivate(b.c_str());
    for (auto show : {&CMerkanDoc::ShowToolDialog, &CMerkanDoc::ShowMachineDialog}) {
        EXPECT_EQ((cnc.*show)(), CPanelDialogs::kOk);
        EXPECT_DOUBLE_EQ(Diameter(a), 40.0);
        EXPECT_DOUBLE_EQ(Diameter(b), 30.0);
        EXPECT_TRUE(settings->Current() == settings->Find(b.c_str()));
        EXPECT_DOUBLE_EQ(lathe.Shapes().params.D, 40.0);
        EXPECT_DOUBLE_EQ(lathe.Shapes().params.L, 80.0);
    }
}

// A lathe set up from no settings (its program's were loaded after it) writes its own bar into
// nobody's settings, whether the dialog is cancelled or confirmed; OK then shows the settings' bar.
TEST_F(SettingsDialogs, LatheWithoutSettingsWritesItsBarIntoNone)
{
    cnc.OnEditFileActivate(a.c_str());
    for (int answer : {0, int(CPanelDialogs::kOk)}) {
        dialogs.answer = answer;
        cnc.ShowToolDialog();
        EXPECT_DOUBLE_EQ(Diameter(a), 40.0) << answer;
        EXPECT_DOUBLE_EQ(settings->Find(a.c_str())->ZeroZ, 80.0) << answer;
    }
    EXPECT_DOUBLE_EQ(lathe.Shapes().params.D, 40.0);
    EXPECT_DOUBLE_EQ(lathe.Shapes().params.L, 80.0);
}

// Where the lathe left the tool (a run, the mouse) is what the dialog edits: OK keeps it there.
TEST_F(SettingsDialogs, OkKeepsTheToolWhereTheLatheLeftIt)
{
    simulator.OnEditFileActivate(a.c_str());
    const double zero[4] = {0.0, 0.0, 80.0, 0.0};
    const double to[4] = {30.0, 0.0, 80.0 + 12.0, 0.0};
    lathe.SetZeroPoint(zero, false);
    lathe.MoveToolTo(to, false);
    ASSERT_DOUBLE_EQ(ToolZ(), 12.0);
    EXPECT_EQ(simulator.ShowToolDialog(), CPanelDialogs::kOk);
    EXPECT_DOUBLE_EQ(ToolZ(), 12.0);
    EXPECT_DOUBLE_EQ(lathe.Shapes().params.D, 40.0);
}

}  // namespace

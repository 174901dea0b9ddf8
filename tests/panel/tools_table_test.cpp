// One program, one result, whichever way it reaches the simulated lathe: through the panel's
// simulator document (its worker with the panel's settings of the program, the simulated lathe as
// its driver, the real compiler, executor and calculator; in one process, without windows) and
// through the headless runner zelvo-sim. Both take the tool, and its radius, from the tools table
// of the program's settings.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "include/xexec.h"
#include "panel/sim/lathe_simulator.h"
#include "panel/sim/stock_report.h"
#include "panel/worker/panel_document.h"
#include "tests/support/default_answers.h"
#include "tests/panel/lathe_site.h"
#include "tests/support/temp_folder.h"
#include "toolchain/console_script_app.h"
#include "toolchain/tool_chain.h"

namespace fs = std::filesystem;

namespace {

using testsupport::SimulatorSite;

struct Outcome {
    std::string error;  // empty: the run ended normally
    double area = -1.0;
};

Outcome RunThroughThePanel(const fs::path& ini, const fs::path& program)
{
    testsupport::DefaultAnswers answers;
    std::ostringstream messages;
    CConsoleScriptApp host(ini.string(), &messages, &messages);
    host.SetSystemFolder((fs::path(ZELVO_BIN_DIR) / "System").string());
    auto settings = std::make_shared<CPanelSettings>();
    settings->SetIniPath(ini.string());
    sim::CLatheSimulator lathe;
    lathe.SetHost(&host);
    lathe.Shapes().toolsFolder = host.GetToolsFolder();
    lathe.SetSettingsSource(SimulatorSettingsSource(settings));
    Outcome outcome;
    if (!lathe.StartThread()) {
        outcome.error = "the simulation thread does not start";
        return outcome;
    }
    {
        SimulatorSite site(lathe);
        CMerkanDoc document(settings);
        document.AttachSite(&site);
        document.SetHost(&host, 4);
        document.OnEditFileActivate(program.c_str());
        document.SetWorkMode(4);
        document.BindSimulator();

        CToolChain chain;
        chain.LoadToolChain(&host, ZELVO_PRODUCT_VERSION, ini.c_str());
        for (const auto& entry : chain.Chains())
            entry->worker = &document;
        if (chain.Chains().empty() || !chain.ActivateExt(".KP", 1)) {
            outcome.error = "the tool chain does not load";
        } else if (chain.Compile(nullptr, 0, 0, program.c_str()) != 0) {
            outcome.error = "compile: " + messages.str();
        } else {
            double params[150] = {};
            chain.DoExecute(0, false, 0, params, 150);
            xexec failure;
            if (chain.GetLastError(&failure))
                outcome.error = failure.m_text;
        }
        chain.FreeAll();
        document.AttachSite(nullptr);
    }
    lathe.StopThread();
    outcome.area = sim::ContourArea(lathe.stock);
    return outcome;
}

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

Outcome RunThroughZelvoSim(const fs::path& ini, const fs::path& program)
{
    const fs::path out = program.parent_path() / "out.txt", err = program.parent_path() / "err.txt";
    const std::string command = std::string(ZELVO_BIN_DIR) + "/zelvo-sim --ini " + ini.string() + " " +
                                program.string() + " >" + out.string() + " 2>" + err.string();
    const int status = std::system(command.c_str());
    Outcome outcome;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        outcome.error = ReadAll(err);
        return outcome;
    }
    const std::string report = ReadAll(out);
    const size_t at = report.find("area=");
    if (at != std::string::npos)
        outcome.area = std::stod(report.substr(at + 5));
    return outcome;
}

// The bar of diameter 50 and the tools table's tool 1, the examples' roughing tool (its drawing in
// System/Tools) with a nose of radius 0.4, active from the start.
constexpr const char* kSettings = "[Solid]\nD=50\nL=100\n[Positions]\nZeroX=0\nZeroZ=100\nX=40\nZ=20\n"
                                  "[Horse]\nVisible=0\n[SimParams]\nCheckColision=1\nInitSolid=1\nSimStep=1000\n"
                                  "[ActiveTool]\nTool=1\n[Tools]\nNItems=1\nTool1=Uberaci,0,0,0,0,0.4,9\n";

// A G42 contour with the table's radius and no D, with the tool changed to or as it is: the
// cylinder of radius 20 from Z0 to -20 and the shoulder up to 54 take 100 of the bar's 2500 mm2,
// and the shoulder's inner corner keeps the nose's round, 0.4^2 (1 - pi/4). Without the table's
// radius the contour cannot start (4501).
TEST(ToolsTable, ProgramCutsAlikeThroughThePanelAndZelvoSim)
{
    testsupport::TempFolder folder;
    // The real compiler, executor and calculator; the tool chain's test panel only completes the
    // chain, whose worker each run replaces.
    const std::string bin = ZELVO_BIN_DIR;
    const fs::path ini =
        folder.Write("sim.ini", "[CNC]\n[Modules]\nDefExt=0\nExt0=.KP\nCompiler0=" + bin + "/Zelvo_ZozOvor.so," +
                                    CLSID_COMPILER + "\nExecutor0=" + bin + "/Zelvo_DinExec.so," + CLSID_EXECUTOR +
                                    "\nCalculator0=" + bin + "/Zelvo_SMath.so," + CLSID_CALC +
                                    "\nCNC0=" + ZELVO_TC_FAKE_DIR + "/tc_panel_a.so," + CLSID_PANEL + "\n");
    const double area = 2400.0 + 0.16 * (1.0 - std::acos(-1.0) / 4.0);
    for (const char* change : {"T1 M6\n", ""}) {
        folder.Write("turn.SET", kSettings);
        const fs::path program = folder.Write("turn.kp", std::string("G90 G95 S1000 M3\n") + change +
                                                             "G0 X40 Z5\nG42 G1 Z2 F0.2\nG1 Z-20\nG1 X54\nG40\n"
                                                             "G0 X60\nG0 Z5\nM30\n");
        const Outcome panel = RunThroughThePanel(ini, program);
        const Outcome tool = RunThroughZelvoSim(ini, program);
        EXPECT_EQ(panel.error, "") << change;
        EXPECT_EQ(tool.error, "") << change;
        // The nose is cut as chords: a thousandth of a square millimetre off its arcs.
        EXPECT_NEAR(panel.area, area, 0.003) << change;
        EXPECT_NEAR(tool.area, panel.area, 1e-3) << change;
    }
}

}  // namespace

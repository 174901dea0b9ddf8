// The settings dialogs as the panel library installs them: the panel document's dialogs, and the
// simulation dialog with the simulator views' display page between its own two.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <tuple>

#include "panel/sim/settings_file.h"
#include "panel/sim/sim_config.h"
#include "panel/sim/tool_name.h"
#include "panel/views/dialogs/display_page.h"
#include "panel/views/settings/dialogs.h"
#include "panel/views/settings/settings_dialogs.h"
#include "panel/views/settings/sim_preview.h"
#include "tests/sim/prompt_recorder.h"
#include "tests/support/temp_folder.h"

namespace {

TEST(InstalledDialogs, SimulationDialogCarriesTheDisplayPage)
{
    InstallSettingsDialogs(nullptr);
    EXPECT_NE(dynamic_cast<CSettingsDialogs*>(&PanelDialogs()), nullptr);
    CSimConfig settings;
    settings.ViewType = 4;
    {
        CDlgSim dialog(&settings);
        ASSERT_EQ(dialog.Tabs().PageCount(), 3);
        EXPECT_EQ(dialog.Tabs().TabBar()->tabText(1), QStringLiteral("Zobrazení"));
        EXPECT_NE(qobject_cast<CPPSimSet*>(dialog.Tabs().Page(1)), nullptr);
        dialog.Tabs().SelectTab(1);
        EXPECT_TRUE(dialog.Tabs().Page(1)->isVisibleTo(&dialog.Tabs()));
        dialog.reject();
    }
    EXPECT_EQ(settings.ViewType, 4);
    SetDisplayPageFactory({});
    SetPanelDialogs(nullptr);
}

// The dialog's two previews load the active tool's drawing from the tools folder the dialog is
// given, as a run does: no read error for it, and its own outline, not the stand-in tool's.
TEST(InstalledDialogs, SimulationDialogPreviewsReadTheToolsDrawing)
{
    testsupport::TempFolder folder("zelvo_sim_tools_");
    // A turning tool as the tools folder draws one: a rhombic cutter (colour 1) at the tip and the
    // holder (colour 7) rising from it.
    const double lines[][5] = {{0, 0, 6, 1.5, 1},  {6, 1.5, 8, 8, 1}, {8, 8, 1.5, 6, 1},
                               {1.5, 6, 0, 0, 1},  {8, 8, 10, 12, 7}, {10, 12, 10, 40, 7},
                               {10, 40, 0, 40, 7}, {0, 40, 0, 12, 7}, {0, 12, 1.5, 6, 7}};
    std::string dxf = "0\nSECTION\n2\nENTITIES\n";
    for (const auto& l : lines) {
        char entity[160];
        std::snprintf(entity, sizeof entity, "0\nLINE\n8\n0\n62\n%g\n10\n%g\n20\n%g\n11\n%g\n21\n%g\n", l[4], l[0],
                      l[1], l[2], l[3]);
        dxf += entity;
    }
    folder.Write("Turn.DXF", dxf + "0\nENDSEC\n0\nEOF\n");
    CSimConfig settings;
    SIMPLE_TOOL_TYPE tool = SIMPLE_TOOL_TYPE::Zero();
    SetToolName(tool, "Turn");
    tool.Kind = 3;
    settings.Tools.Add(tool);
    settings.ActiveTool = 1;

    InstallSettingsDialogs(nullptr);
    PromptRecorder prompts;
    {
        CDlgSim dialog(&settings, nullptr, folder.path());
        auto* display = qobject_cast<CPPSimSet*>(dialog.Tabs().Page(1));
        ASSERT_NE(display, nullptr);
        EXPECT_EQ(display->Lathe().cutter.GetItemsInContainer(), 4);
        EXPECT_EQ(display->Lathe().toolHolder.GetItemsInContainer(), 5);
        EXPECT_EQ(dialog.m_coords.Preview()->Simulator().toolHolder.GetItemsInContainer(), 5);
        dialog.reject();
    }
    EXPECT_EQ(prompts.texts, std::vector<std::string>());
    SetDisplayPageFactory({});
    SetPanelDialogs(nullptr);
}

// OK in a dialog the user changed nothing in gives back the settings as their file holds them:
// values as the pages show them (a user's, a program's coordinates) are stored back unchanged.
TEST(InstalledDialogs, OkWithoutAChangeLeavesWhatTheSettingsFileHolds)
{
    CSimConfig settings;
    settings.StartPosX = settings.X = 12.3456789;  // more digits than a field shows
    settings.StartPosZ = settings.Z = -3.125;
    settings.ZeroX = 0.25;
    settings.ZeroZ = 100.123456789;
    settings.ToolPointX = 0.1;
    settings.ToolPointZ = 0.7;
    settings.Solid.D = 40.5;
    settings.Solid.L = 80.25;
    settings.Solid.D1 = 12.2;
    settings.Spindle.Type = 3;
    settings.Spindle.L1 = 21.23456789;
    settings.SimStep = 0.123456789;
    settings.Swap = 1;
    settings.ViewType = 4;
    settings.ShowCuttedArea = 1;
    for (int g = 0; g < 4; ++g)
        settings.ZeroOffsets[g] = {g / 3.0, 0.5 + g, -20.0 - 2.5 * g};
    for (const auto& [name, kind, r, diameter] :
         {std::tuple{"turn", 9, 0.4, 0.0}, std::tuple{"@drill", 10, 0.0, 25.0 / 3},
          std::tuple{"bore", 9, 0.8125, 0.0}}) {
        SIMPLE_TOOL_TYPE tool = SIMPLE_TOOL_TYPE::Zero();
        SetToolName(tool, name);
        tool.Kind = kind;
        tool.PrimX = 12.3456789;
        tool.PrimZ = -0.125;
        tool.SecX = 1.25;
        tool.R = r;
        tool.Diameter = diameter;
        tool.Number = settings.Tools.GetItemsInContainer() + 1;
        settings.Tools.Add(tool);
    }
    settings.ActiveTool = 2;
    const std::string held = simsettings::IniFileText(settings);

    const LatheMachineSettings machine = MachineSettings();
    InstallSettingsDialogs(nullptr);
    testsupport::TempFolder folder("zelvo_ok_unchanged_");
    for (const char* kind : {"tools", "simulation", "machine with chuck", "machine"}) {
        CSimConfig copy(settings);
        const std::string which(kind);
        if (which == "tools") {
            CDlgTools dialog(&copy, nullptr, folder.path());
            dialog.accept();
        } else if (which == "simulation") {
            CDlgSim dialog(&copy, nullptr, folder.path());
            dialog.accept();
        } else {
            CDlgMachine dialog(&copy, which == "machine with chuck");
            dialog.accept();
        }
        EXPECT_EQ(simsettings::IniFileText(copy), held) << kind;
    }
    MachineSettings() = machine;
    SetDisplayPageFactory({});
    SetPanelDialogs(nullptr);
}

}  // namespace

// A part program's settings file: the V1.0 line format with its section order and rewinds, the INI
// format with its tool lists, saving and reading back, and the messages of unreadable files.
#include <sys/stat.h>

#include <clocale>
#include <cmath>
#include <fstream>

#include "panel/sim/settings_file.h"
#include "panel/sim/settings_file_format.h"
#include "platform/file_read.h"
#include "platform/profile.h"
#include "tests/sim/sim_settings_fixture.h"

using namespace simtest;

namespace {

const std::string kV1 = ";TOLVANEX Config Data File V1.0\n";

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override { ResetMachineSettings(); }
    void TearDown() override { ResetMachineSettings(); }

    // Loads text as a program's settings file over the given defaults.
    CSimConfig Load(const std::string& text, const CSimConfig& defaults = CSimConfig())
    {
        CSimConfig config;
        EXPECT_TRUE(config.LoadFromIni(folder.Write("prog.SET", text), folder.path() / "none.ini", defaults));
        return config;
    }

    TempFolder folder;
    CapturedPrompts prompts;
};

TEST_F(SettingsFile, V1FileWithEverySection)
{
    MachineSettings().RefX = 12.0;
    MachineSettings().RefZ = 5.0;
    CSimConfig c;
    EXPECT_TRUE(c.LoadFromIni(DataFile("full_v1.SET"), folder.path() / "none.ini", CSimConfig()));
    EXPECT_TRUE(prompts.requests.empty());

    EXPECT_EQ(c.Swap, 1);
    EXPECT_EQ(c.ToolListActive, 5);
    ASSERT_EQ(c.Tools.GetItemsInContainer(), 2);
    // Tool 1 takes the second correction line, tool 2 the third; the first goes to no tool.
    const SIMPLE_TOOL_TYPE& t1 = c.Tools[0];
    EXPECT_EQ(ToolName(t1), "Roughing");
    EXPECT_EQ(t1.Number, 1);
    EXPECT_EQ(t1.PrimX, 10.0);
    EXPECT_EQ(t1.PrimZ, 20.0);
    EXPECT_EQ(t1.SecX, 30.0);
    EXPECT_EQ(t1.SecZ, 40.0);
    EXPECT_EQ(t1.R, 0.8);
    EXPECT_EQ(t1.Kind, 9);
    EXPECT_EQ(t1.Extra1, 0);
    EXPECT_EQ(t1.Extra2, 3);
    const SIMPLE_TOOL_TYPE& t2 = c.Tools[1];
    EXPECT_EQ(ToolName(t2), "@Drill");
    EXPECT_EQ(t2.Number, 2);
    EXPECT_EQ(t2.PrimX, -1.0);
    EXPECT_EQ(t2.SecX, -3.0);
    EXPECT_EQ(t2.SecZ, 0.0);
    EXPECT_EQ(t2.R, 5.0);
    EXPECT_EQ(t2.Kind, 9);

    EXPECT_EQ(c.ToolPointX, 1.25);
    EXPECT_EQ(c.ToolPointZ, 2.5);
    EXPECT_EQ(c.ZeroX, 3.0);
    EXPECT_EQ(c.ZeroZ, 4.0);
    EXPECT_EQ(c.X, 150.0);
    EXPECT_EQ(c.StartPosX, 150.0);
    EXPECT_EQ(c.Z, 60.0);
    EXPECT_EQ(c.StartPosZ, 60.0);
    EXPECT_EQ(c.UseStartPos, 0);
    EXPECT_EQ(c.ActiveTool, 2);
    EXPECT_EQ(c.Spindle.Type, 3);
    EXPECT_EQ(c.Spindle.L1, 21.0);
    EXPECT_EQ(c.Spindle.D, 13.0);
    EXPECT_EQ(c.Solid.L, 120.0);
    EXPECT_EQ(c.Solid.D, 60.0);
    EXPECT_EQ(c.Solid.D1, 10.0);
    EXPECT_EQ(c.Solid.W, 2.0);
    EXPECT_EQ(c.Visible, 0);
    EXPECT_EQ(c.CheckColision, 0);
    EXPECT_EQ(c.SimStep, 2.5);
    EXPECT_EQ(c.InitSolid, 0);
    EXPECT_EQ(c.FollowTool, 0);
    EXPECT_EQ(c.SolidName, "/tmp/stock.wpc");
    EXPECT_EQ(c.ViewType, 4);
    EXPECT_EQ(c.ShowPath, 0);
    EXPECT_EQ(c.ShowCuttedArea, 1);
    EXPECT_EQ(c.ShowArcCenters, 0);
    EXPECT_EQ(c.Color.Edge, 0x0000FFu);
    EXPECT_EQ(c.Color.Back, 0xC0C0C0u);
    EXPECT_EQ(c.Color.Fill, 0xFF0000u);
    EXPECT_EQ(c.Color.SpindleFille, 0xC0C0C0u);
    EXPECT_EQ(c.Color.Cutter, 0x0000FFu);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(c.ZeroOffsets[i].X, 3 * i + 1.0);
        EXPECT_EQ(c.ZeroOffsets[i].Z, 3 * i + 3.0);
    }

    const LatheMachineSettings& m = MachineSettings();
    EXPECT_EQ(m.WorkDiameter, 200.0);
    EXPECT_EQ(m.MAXZ, 400.0);
    EXPECT_EQ(m.HorseD, 31.0);
    EXPECT_EQ(m.HorseAlfa, 61.0);
    EXPECT_EQ(m.AutoChangeTool, 0);
    EXPECT_EQ(m.ShowFuncInfo, 0);
    // The reference point is reset, whatever the file and the INI file say.
    EXPECT_EQ(m.RefX, 80.0);
    EXPECT_EQ(m.RefZ, 0.0);
}

TEST_F(SettingsFile, V1SectionOrderAndRewinds)
{
    // SwapG2G3 before Corrections is still found: the reader starts again at line 1.
    CSimConfig c = Load(kV1 + "SwapG2G3\n1\nCorrections\n0\n");
    EXPECT_EQ(c.Swap, 1);

    // Solid before Spindle is lost; Machine after them is found again from line 1.
    c = Load(kV1 + "Solid\n1\n2\n3\n4\nSpindle\n6\n1\n2\n3\n4\n5\nMachine\n77\n333\n0\n");
    EXPECT_EQ(c.Spindle.Type, 6);
    EXPECT_EQ(c.Solid.L, 100.0);
    EXPECT_EQ(c.Solid.D, 50.0);
    EXPECT_EQ(MachineSettings().WorkDiameter, 77.0);
    EXPECT_EQ(MachineSettings().MAXZ, 333.0);

    // Without SwapG2G3, SimParams and ZeroOffsets these take 0, an empty name and zeros, while the
    // defaults' other values stay.
    CSimConfig defaults;
    Populate(defaults);
    c = Load(kV1 + "ActiveTool\n4\n", defaults);
    EXPECT_EQ(c.Swap, 0);
    EXPECT_EQ(c.SolidName, "");
    for (const auto& offset : c.ZeroOffsets) {
        EXPECT_EQ(offset.X, 0.0);
        EXPECT_EQ(offset.Y, 0.0);
        EXPECT_EQ(offset.Z, 0.0);
    }
    EXPECT_EQ(c.ActiveTool, 4);
    EXPECT_EQ(c.Tools.GetItemsInContainer(), 3);
    EXPECT_EQ(c.Solid.L, defaults.Solid.L);
    EXPECT_TRUE(prompts.requests.empty());
}

// A tools count beyond the tool lines must not read the sections below as tools: the tools end at
// the next section's heading, which is read as usual, and the count is named in a warning.
TEST_F(SettingsFile, V1ToolsCountBeyondTheFileStopsAtTheNextSection)
{
    for (const char* count : {"3", "1000000", "2147483647"}) {
        prompts.requests.clear();
        const CSimConfig c = Load(kV1 + "[Tools]\n" + count +
                                  "\n1\nSolid carbide\t10\nB\t20\n[Positions]\n1.25\n2.5\n3\n4\n150\n60\n"
                                  "[ActiveTool]\n2\n");
        ASSERT_EQ(c.Tools.GetItemsInContainer(), 2) << count;
        EXPECT_EQ(ToolName(c.Tools[0]), "Solid carbide");
        EXPECT_EQ(c.Tools[1].R, 10.0);
        EXPECT_EQ(c.ToolPointX, 1.25);
        EXPECT_EQ(c.X, 150.0);
        EXPECT_EQ(c.ActiveTool, 2);
        ASSERT_EQ(prompts.requests.size(), 1u) << count;
        EXPECT_NE(prompts.requests[0].text.find("prog.SET(7): počet nástrojů " + std::string(count)), std::string::npos)
            << prompts.requests[0].text;
    }
}

TEST_F(SettingsFile, V1CorrectionsAndToolLines)
{
    std::string text = kV1 + "Corrections\n150\n";
    for (int i = 0; i < 150; ++i)
        text += std::to_string(i) + "\t0\t0\t0\t0\n";
    text += "Tools\n101\n1\n";
    for (int i = 0; i < 101; ++i)
        text += "T" + std::to_string(i) + "\n";
    CSimConfig c = Load(text);
    ASSERT_EQ(c.Tools.GetItemsInContainer(), 101);
    // 100 corrections were read: tool 99 takes the last, tool 100 none.
    EXPECT_EQ(c.Tools[98].PrimX, 99.0);
    EXPECT_EQ(c.Tools[99].PrimX, 0.0);

    c = Load(kV1 + "Corrections\n2\n1\t1\t1\t1\t1\n0.1\t2\t3\nTools\n3\n7\nName\t10\n\nThird\t\t\t4\t5\n");
    ASSERT_EQ(c.Tools.GetItemsInContainer(), 3);
    // A correction line of three numbers: SecX the third, the rest their defaults; single precision.
    EXPECT_EQ(c.Tools[0].PrimX, static_cast<double>(0.1f));
    EXPECT_EQ(c.Tools[0].PrimZ, 2.0);
    EXPECT_EQ(c.Tools[0].SecX, 3.0);
    EXPECT_EQ(c.Tools[0].SecZ, 0.0);
    EXPECT_EQ(ToolName(c.Tools[0]), "Name");
    EXPECT_EQ(c.Tools[0].R, 5.0);
    EXPECT_EQ(c.Tools[0].Extra2, 0);
    EXPECT_EQ(ToolName(c.Tools[1]), "#9");
    EXPECT_EQ(c.Tools[1].PrimX, 0.0);
    // Consecutive tabs count as one separator.
    EXPECT_EQ(ToolName(c.Tools[2]), "Third");
    EXPECT_EQ(c.Tools[2].R, 2.0);
    EXPECT_EQ(c.Tools[2].Extra2, 5);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(c.Tools[i].Kind, 9);
        EXPECT_EQ(c.Tools[i].Number, i + 1);
    }
}

TEST_F(SettingsFile, V1MissingLastValueKeepsTheDefaultAndNamesTheLine)
{
    CSimConfig defaults;
    defaults.Solid.D1 = 7.5;
    defaults.Solid.W = 1.5;
    // Line 4 holds D = 60; D1 (line 5) and W (line 6) are missing.
    const CSimConfig c = Load(kV1 + "Solid\n120\n60", defaults);
    EXPECT_EQ(c.Solid.L, 120.0);
    EXPECT_EQ(c.Solid.D, 60.0);
    EXPECT_EQ(c.Solid.D1, 7.5);
    EXPECT_EQ(c.Solid.W, 1.5);
    ASSERT_EQ(prompts.requests.size(), 1u);
    const std::string& text = prompts.requests[0].text;
    EXPECT_NE(text.find("prog.SET(5)"), std::string::npos) << text;
    EXPECT_NE(text.find("prog.SET(6)"), std::string::npos) << text;
    EXPECT_EQ(prompts.requests[0].type & platform::box::IconMask, platform::box::IconWarning);
}

TEST_F(SettingsFile, SizesAndPositionsThatAreNoNumbersOrBeyondAnyMachineKeepTheirDefaults)
{
    CSimConfig defaults;
    defaults.Solid.L = 30.0;
    defaults.Solid.D = 40.0;
    defaults.Solid.D1 = 5.0;
    defaults.ZeroX = 1.5;
    defaults.ZeroZ = 2.5;
    defaults.SimStep = 3.0;
    const std::string file = (folder.path() / "prog.SET").string();
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> refused;  // each warning, in order, up to the value kept
    } cases[] = {
        {"ini",
         ";Kavor Config Data File V3.0\n[Solid]\nD=nan\nL=-100\nD1=-1\nW=0\n[Positions]\nZeroX=nan\n"
         "ZeroZ=inf\n[SimParams]\nSimStep=0\n",
         {file + ": [Positions] ZeroX=nan: hodnota není číslo, ponechána výchozí hodnota 1.5",
          file + ": [Positions] ZeroZ=inf: hodnota není číslo, ponechána výchozí hodnota 2.5",
          file + ": [Solid] L=-100: hodnota musí být kladná, ponechána výchozí hodnota 30",
          file + ": [Solid] D=nan: hodnota není číslo, ponechána výchozí hodnota 40",
          file + ": [Solid] D1=-1: hodnota nesmí být záporná, ponechána výchozí hodnota 5",
          file + ": [SimParams] SimStep=0: hodnota musí být kladná, ponechána výchozí hodnota 3"}},
        {"v1",
         kV1 + "Positions\n0\n0\nnan\n-inf\n0\n0\nSolid\n-100\n0\nnan\n0\n",
         {file + "(5): [Positions] ZeroX=nan: hodnota není číslo, ponechána výchozí hodnota 1.5",
          file + "(6): [Positions] ZeroZ=-inf: hodnota není číslo, ponechána výchozí hodnota 2.5",
          file + "(10): [Solid] L=-100: hodnota musí být kladná, ponechána výchozí hodnota 30",
          file + "(11): [Solid] D=0: hodnota musí být kladná, ponechána výchozí hodnota 40",
          file + "(12): [Solid] D1=nan: hodnota není číslo, ponechána výchozí hodnota 5"}},
        // Sizes beyond any machine: a bar of 1e20 would run without ever meeting the tool.
        {"beyond_any_machine",
         ";Kavor Config Data File V3.0\n[Spindle]\nS1=1e6\n[Solid]\nD=1e20\nL=300000\nD1=2e5\n",
         {file + ": [Spindle] S1=1e6: hodnota přesahuje 100000 mm, ponechána výchozí hodnota 20",
          file + ": [Solid] L=300000: hodnota přesahuje 100000 mm, ponechána výchozí hodnota 30",
          file + ": [Solid] D=1e20: hodnota přesahuje 100000 mm, ponechána výchozí hodnota 40",
          file + ": [Solid] D1=2e5: hodnota přesahuje 100000 mm, ponechána výchozí hodnota 5"}},
    };
    for (const Case& c : cases) {
        prompts.requests.clear();
        const CSimConfig config = Load(c.text, defaults);
        EXPECT_EQ(config.Solid.L, 30.0) << c.name;
        EXPECT_EQ(config.Solid.D, 40.0) << c.name;
        EXPECT_EQ(config.Solid.D1, 5.0) << c.name;
        EXPECT_EQ(config.ZeroX, 1.5) << c.name;
        EXPECT_EQ(config.ZeroZ, 2.5) << c.name;
        ASSERT_EQ(prompts.requests.size(), 1u) << c.name;
        std::string expected;
        for (const std::string& refused : c.refused)
            expected += refused + "\n";
        EXPECT_EQ(prompts.requests[0].text, expected) << c.name;
    }
}

// Numbers read as a part program writes them: a decimal comma is one, and the number that leads a
// value is its number whatever text follows it, taken without a question. What holds no number, a
// bar below a micrometre and a number beyond the range of double are refused by name, naming the
// value kept.
TEST_F(SettingsFile, NumbersReadAsPartProgramsWriteThem)
{
    CSimConfig defaults;
    defaults.Solid.L = 80.0;
    defaults.Solid.D = 40.0;
    defaults.ZeroX = 1.5;
    const std::string file = (folder.path() / "prog.SET").string();
    const std::string ini = ";Kavor Config Data File V3.0\n";
    struct Case {
        std::string text;
        double d, l, zeroX;
        std::string refused;  // place and key of the warning up to the value kept, or none
    } cases[] = {
        {ini + "[Solid]\nD=40,5\nL=1.5e2\n[Positions]\nZeroX=-0,25 ; mm\n", 40.5, 150.0, -0.25, ""},
        {ini + "[Solid]\nD=30mm\nL=120;bar\n[Positions]\nZeroX=2.5x\n", 30.0, 120.0, 2.5, ""},
        {ini + "[Solid]\nD=1,5e3\n", 1.5, 80.0, 1.5, ""},
        {ini + "[Solid]\nD=1,5,3\n", 1.5, 80.0, 1.5, ""},
        {ini + "[Solid]\nD=abc\n", 40.0, 80.0, 1.5,
         ": [Solid] D=abc: hodnota není číslo, ponechána výchozí hodnota 40"},
        {ini + "[Solid]\nD=mm40\n", 40.0, 80.0, 1.5,
         ": [Solid] D=mm40: hodnota není číslo, ponechána výchozí hodnota 40"},
        {ini + "[Solid]\nD=1e-300\n", 40.0, 80.0, 1.5,
         ": [Solid] D=1e-300: hodnota je menší než 0,001 mm, ponechána výchozí hodnota 40"},
        {ini + "[Solid]\nL=0,0005\n", 40.0, 80.0, 1.5,
         ": [Solid] L=0,0005: hodnota je menší než 0,001 mm, ponechána výchozí hodnota 80"},
        {ini + "[Solid]\nD=2e308\n", 40.0, 80.0, 1.5,
         ": [Solid] D=2e308: hodnota přesahuje 100000 mm, ponechána výchozí hodnota 40"},
        {ini + "[Positions]\nZeroX=2e308\n", 40.0, 80.0, 1.5,
         ": [Positions] ZeroX=2e308: hodnota je příliš velká, ponechána výchozí hodnota 1.5"},
        {kV1 + "Solid\n100,5\n40,25\n0\n0\n", 40.25, 100.5, 1.5, ""},
        {kV1 + "Solid\n100 mm\n1,5e3\n0\n0\n", 1.5, 100.0, 1.5, ""},
        {kV1 + "Solid\n100\nnan\n0\n0\n", 40.0, 100.0, 1.5,
         "(4): [Solid] D=nan: hodnota není číslo, ponechána výchozí hodnota 40"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        prompts.requests.clear();
        const CSimConfig config = Load(c.text, defaults);
        EXPECT_EQ(config.Solid.D, c.d);
        EXPECT_EQ(config.Solid.L, c.l);
        EXPECT_EQ(config.ZeroX, c.zeroX);
        if (c.refused.empty()) {
            EXPECT_TRUE(prompts.requests.empty());
        } else {
            ASSERT_EQ(prompts.requests.size(), 1u);
            EXPECT_EQ(prompts.requests[0].text, file + c.refused + "\n");
        }
    }
}

// The tools table's numbers are read as every other number of the file: a radius or an offset that
// is no number, negative where a size is or beyond any machine is refused by name, naming the file
// and the value taken, instead of reaching the run as a correction that cannot be chosen.
TEST_F(SettingsFile, ToolNumbersAreReadAsEveryNumberOfTheFile)
{
    const std::string file = (folder.path() / "prog.SET").string();
    const std::string ini = ";Kavor Config Data File V3.0\n[Tools]\nNItems=1\nTool1=T1,";
    const std::string kept = ", ponechána výchozí hodnota 0";
    // Tool 1 of a V1.0 file takes the second correction line (line 5) and its tool line is line 9.
    const std::string v1 = kV1 + "Corrections\n2\n0\n";
    struct Case {
        std::string text;
        double primX, primZ, r, diameter;
        std::string refused;  // place and key of the warning up to the value kept, or none
    } cases[] = {
        {ini + "1,2,3,4,0.4mm,9,12 mm\n", 1.0, 2.0, 0.4, 12.0, ""},
        {ini + "1,2,3,4,0,4\n", 1.0, 2.0, 0.0, 0.0, ""},  // commas part fields: R 0, Kind 4
        {ini + "1,2,3,4,inf\n", 1.0, 2.0, 0.0, 0.0, ": [Tools] Tool1 R=inf: hodnota není číslo" + kept},
        {ini + "1,2,3,4,nan\n", 1.0, 2.0, 0.0, 0.0, ": [Tools] Tool1 R=nan: hodnota není číslo" + kept},
        {ini + "1,2,3,4,1e308\n", 1.0, 2.0, 0.0, 0.0, ": [Tools] Tool1 R=1e308: hodnota přesahuje 100000 mm" + kept},
        {ini + "1,2,3,4,1e6\n", 1.0, 2.0, 0.0, 0.0, ": [Tools] Tool1 R=1e6: hodnota přesahuje 100000 mm" + kept},
        {ini + "1,2,3,4,-0.4\n", 1.0, 2.0, 0.0, 0.0, ": [Tools] Tool1 R=-0.4: hodnota nesmí být záporná" + kept},
        {ini + "nan,2,3,4,0.4\n", 0.0, 2.0, 0.4, 0.0, ": [Tools] Tool1 PrimX=nan: hodnota není číslo" + kept},
        {ini + "1,2e400,3,4,0.4\n", 1.0, 0.0, 0.4, 0.0, ": [Tools] Tool1 PrimZ=2e400: hodnota je příliš velká" + kept},
        {ini + "1,2,3,4,0.4,9,-12\n", 1.0, 2.0, 0.4, 0.0,
         ": [Tools] Tool1 Diameter=-12: hodnota nesmí být záporná" + kept},
        {v1 + "1\t2,5mm\t3\t4\t0\nTools\n1\n1\nT1\t0,8mm\n", 1.0, 2.5, 0.4, 0.0, ""},
        {v1 + "1\t2\t3\t4\t0\nTools\n1\n1\nT1\tnan\n", 1.0, 2.0, 0.0, 0.0,
         "(9): [Tools] Tool1 Diameter=nan: hodnota není číslo" + kept},
        {v1 + "1\t2\t3\t4\t0\nTools\n1\n1\nT1\t2e6\n", 1.0, 2.0, 0.0, 0.0,
         "(9): [Tools] Tool1 Diameter=2e6: hodnota přesahuje 100000 mm" + kept},
        {v1 + "nan\t2\t3\t4\t0\nTools\n1\n1\nT1\t0.8\n", 0.0, 2.0, 0.4, 0.0,
         "(5): [Corrections] PrimX=nan: hodnota není číslo" + kept},
        // Beyond single precision, in which corrections are kept.
        {v1 + "1\t1e39\t3\t4\t0\nTools\n1\n1\nT1\t0.8\n", 1.0, 0.0, 0.4, 0.0,
         "(5): [Corrections] PrimZ=1e39: hodnota je příliš velká" + kept},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        prompts.requests.clear();
        const CSimConfig config = Load(c.text);
        ASSERT_EQ(config.Tools.GetItemsInContainer(), 1);
        const SIMPLE_TOOL_TYPE& tool = config.Tools[0];
        EXPECT_EQ(tool.PrimX, c.primX);
        EXPECT_EQ(tool.PrimZ, c.primZ);
        EXPECT_EQ(tool.R, c.r);
        EXPECT_EQ(tool.Diameter, c.diameter);
        if (c.refused.empty()) {
            EXPECT_TRUE(prompts.requests.empty());
        } else {
            ASSERT_EQ(prompts.requests.size(), 1u);
            EXPECT_EQ(prompts.requests[0].text, file + c.refused + "\n");
        }
    }
}

// Sizes each in bound that leave no stock are refused by name: a bore as wide as the stock or
// wider, a centre hole as deep as the stock or deeper. The value the settings had stays when it
// still fits the file's other sizes, else there is none (a bar, no hole).
TEST_F(SettingsFile, StockSizesThatLeaveNoStockAreRefused)
{
    CSimConfig defaults;
    defaults.Solid.D = 40.0;
    defaults.Solid.D1 = 5.0;
    defaults.Solid.W = 0.0;
    const std::string file = (folder.path() / "prog.SET").string();
    const std::string ini = ";Kavor Config Data File V3.0\n[Solid]\n";
    const std::string bore = ": vrtání musí být menší než průměr D";
    const std::string hole = ": středicí důlek musí být mělčí než délka L";
    const std::string kept = ", ponechána výchozí hodnota ";
    struct Case {
        const char* name;
        std::string text;
        double d, d1, w;
        std::vector<std::string> refused;
    } cases[] = {
        {"ini_bore_as_wide", ini + "D=50\nD1=50\n", 50.0, 5.0, 0.0, {"[Solid] D1=50" + bore + kept + "5"}},
        {"ini_bore_wider", ini + "D=50\nD1=80\n", 50.0, 5.0, 0.0, {"[Solid] D1=80" + bore + kept + "5"}},
        // The bore the settings had does not fit the new diameter either: there is none.
        {"ini_old_bore_too_wide", ini + "D=4\n", 4.0, 0.0, 0.0, {"[Solid] D1=5" + bore + ", platí hodnota 0"}},
        {"ini_tube", ini + "D=50\nD1=49.5\n", 50.0, 49.5, 0.0, {}},
        // W 10 drills 20.5 deep.
        {"ini_hole_deeper", ini + "D=50\nL=5\nW=10\n", 50.0, 5.0, 0.0, {"[Solid] W=10" + hole + kept + "0"}},
        {"ini_hole_inside", ini + "D=50\nL=21\nW=10\n", 50.0, 5.0, 10.0, {}},
        {"v1_bore_wider", kV1 + "Solid\n100\n30\n60\n0\n", 30.0, 5.0, 0.0, {"[Solid] D1=60" + bore + kept + "5"}},
        {"v1_hole_deeper", kV1 + "Solid\n20\n50\n0\n10\n", 50.0, 0.0, 0.0, {"[Solid] W=10" + hole + kept + "0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.requests.clear();
        const CSimConfig config = Load(c.text, defaults);
        EXPECT_EQ(config.Solid.D, c.d);
        EXPECT_EQ(config.Solid.D1, c.d1);
        EXPECT_EQ(config.Solid.W, c.w);
        std::string expected;
        for (const std::string& refused : c.refused)
            expected += file + ": " + refused + "\n";
        if (expected.empty()) {
            EXPECT_TRUE(prompts.requests.empty());
            continue;
        }
        ASSERT_EQ(prompts.requests.size(), 1u);
        EXPECT_EQ(prompts.requests[0].text, expected);
    }
}

TEST_F(SettingsFile, V1BadLinesReadAsZeroAndLongLinesSplit)
{
    // CR LF line ends; a value line without a number gives 0; a line of 300 characters is read
    // as two lines of the reader, so the value after it lands one line later.
    const std::string longName = "/" + std::string(299, 'n');
    CSimConfig c = Load(kV1 + "SimParams\r\n\r\n1\r\n1\r\n1\r\n4\r\n1\r\n1\r\n" + longName +
                        "\r\nSimView\r\nfull\r\n1\r\nyes\r\n-7x\r\n");
    EXPECT_EQ(c.ViewType, 0);
    EXPECT_EQ(c.ShowPath, 1);
    EXPECT_EQ(c.ShowCuttedArea, 0);
    EXPECT_EQ(c.ShowArcCenters, 1);
    EXPECT_EQ(c.SimStep, 4.0);
    EXPECT_EQ(c.SolidName, longName.substr(0, 255));
}

TEST_F(SettingsFile, V1FileWithoutItsHeaderIsAnError)
{
    CSimConfig c;
    const simsettings::ReadReport report =
        simsettings::ReadV1File(folder.Write("bad.SET", "Solid\n1\n"), c, MachineSettings());
    EXPECT_NE(report.error.find("bad.SET"), std::string::npos);
    EXPECT_EQ(c.Solid.L, 100.0);
}

// A folder, a file that never ends, a FIFO without a writer (never waited on) and one past the
// settings files' bound (its bytes never written: a sparse file) are each told once, naming the
// file, and leave the loaded settings.
TEST_F(SettingsFile, UnreadableFileIsReportedAndLeavesTheLoadedSettings)
{
    namespace fs = std::filesystem;
    fs::create_directory(folder.path() / "dir.SET");
    fs::create_symlink("/dev/zero", folder.path() / "zero.SET");
    ASSERT_EQ(::mkfifo((folder.path() / "pipe.SET").c_str(), 0600), 0);
    std::ofstream(folder.path() / "huge.SET") << "[Solid]\nL=7\n";
    fs::resize_file(folder.path() / "huge.SET", platform::kMaxDataFileBytes + 1);
    for (const char* name : {"dir.SET", "zero.SET", "pipe.SET", "huge.SET"}) {
        CapturedPrompts told;
        CSimConfig defaults;
        defaults.Solid.L = 42.0;
        CSimConfig c;
        EXPECT_TRUE(c.LoadFromIni(folder.path() / name, folder.path() / "none.ini", defaults));
        EXPECT_EQ(c.Solid.L, 42.0) << name;
        EXPECT_EQ(c.Valid, 1);
        ASSERT_EQ(told.requests.size(), 1u) << name;
        const std::string& text = told.requests[0].text;
        EXPECT_EQ(text.rfind("Chyba při čtení konfiguračního souboru\n" + (folder.path() / name).string() + ": ", 0),
                  0u)
            << text;
        EXPECT_EQ(told.requests[0].type & platform::box::IconMask, platform::box::IconStop);
        // The compiler's look at the same file reads nothing from it either.
        EXPECT_EQ(simsettings::ReadSwapG2G3(folder.path() / name), 0) << name;
    }
}

TEST_F(SettingsFile, IniToolListsAndColours)
{
    CSimConfig c;
    c.LoadFromIni(DataFile("ini_tools.SET"), folder.path() / "none.ini", CSimConfig());
    EXPECT_EQ(c.Swap, 1);
    // Tool2 has no field, Tool6 lies beyond NItems.
    ASSERT_EQ(c.Tools.GetItemsInContainer(), 4);
    const SIMPLE_TOOL_TYPE& rough = c.Tools[0];
    EXPECT_EQ(rough.Number, 1);
    EXPECT_EQ(ToolName(rough), "Roughing");
    EXPECT_EQ(rough.PrimX, 1.5);
    EXPECT_EQ(rough.SecZ, 4.5);
    EXPECT_EQ(rough.R, 0.4);
    EXPECT_EQ(rough.Kind, 9);
    EXPECT_EQ(rough.Extra2, 3);
    // An at sign and a seventh field make a round tool whatever the field says.
    const SIMPLE_TOOL_TYPE& drill = c.Tools[1];
    EXPECT_EQ(drill.Number, 3);
    EXPECT_EQ(drill.Kind, 10);
    EXPECT_EQ(drill.Diameter, 12.0);
    EXPECT_EQ(drill.Extra2, 7);
    const SIMPLE_TOOL_TYPE& small = c.Tools[2];
    EXPECT_EQ(small.Number, 4);
    EXPECT_EQ(small.Kind, 0);
    EXPECT_EQ(small.R, 0.5);
    // An empty field holds no place.
    const SIMPLE_TOOL_TYPE& gap = c.Tools[3];
    EXPECT_EQ(gap.Number, 5);
    EXPECT_EQ(gap.PrimX, 7.0);
    // Colours are colour references here, not palette numbers.
    EXPECT_EQ(c.Color.Edge, 12u);
}

TEST_F(SettingsFile, IniToolCountRules)
{
    CSimConfig defaults;
    Populate(defaults);
    const struct {
        const char* text;
        std::vector<int> numbers;
    } cases[] = {
        {"[Tools]\nNItems=0\nTool1=a\n", {1, 2, 4}},
        {"[Tools]\nNItems=-3\n", {1, 2, 4}},
        {"[Tools]\nNItems=3\nTool1=a\nTool3=c\n", {1, 3}},
        {"[tools]\nnitems=2\ntool2=b\nTOOL1=a\ntool1=ignored\nTool02=x\n", {1, 2}},
        {"[Tools]\nNItems=2000000000\nTool7=g\n", {7}},
    };
    for (const auto& c : cases) {
        const CSimConfig config = Load(c.text, defaults);
        std::vector<int> numbers;
        for (const SIMPLE_TOOL_TYPE& tool : config.Tools)
            numbers.push_back(tool.Number);
        EXPECT_EQ(numbers, c.numbers) << c.text;
    }
    EXPECT_EQ(ToolName(Load("[Tools]\nNItems=2\ntool2=b\nTOOL1=a\ntool1=ignored\n").Tools[0]), "a");
}

TEST_F(SettingsFile, IniFileKeepsWhatItDoesNotName)
{
    CSimConfig defaults;
    Populate(defaults);
    const CSimConfig c = Load(";Kavor Config Data File V3.0\n[Solid]\nL=77\n[Positions]\nZeroX=\n", defaults);
    EXPECT_EQ(c.Solid.L, 77.0);
    EXPECT_EQ(c.ZeroX, defaults.ZeroX);  // present but empty: no number, refused by name
    EXPECT_EQ(c.Solid.D, defaults.Solid.D);
    EXPECT_EQ(c.ZeroOffsets[2].Z, defaults.ZeroOffsets[2].Z);
    EXPECT_EQ(c.Tools.GetItemsInContainer(), 3);
    ASSERT_EQ(prompts.requests.size(), 1u);
    EXPECT_NE(prompts.requests[0].text.find("[Positions] ZeroX=: hodnota není číslo"), std::string::npos)
        << prompts.requests[0].text;
}

// Saves a populated object and loads it back, under the locale the test runs in.
void ExpectRoundTrip(const TempFolder& folder)
{
    CSimConfig saved;
    Populate(saved);
    const auto file = folder.path() / "prog.kp.SET";
    ASSERT_EQ(saved.SetChanged(file, folder.path() / "none.ini"), 1);
    EXPECT_EQ(saved.Changed, 1);
    EXPECT_EQ(saved.Valid, 1);
    CSimConfig loaded;
    loaded.LoadFromIni(file, folder.path() / "none.ini", CSimConfig());
    ExpectSameFileSettings(saved, loaded);
    EXPECT_EQ(simsettings::ReadSwapG2G3(file), 1);
}

TEST_F(SettingsFile, SavedSettingsReadBackExactly)
{
    ExpectRoundTrip(folder);
    EXPECT_TRUE(prompts.requests.empty());
}

TEST_F(SettingsFile, SavedSettingsReadBackExactlyUnderACommaLocale)
{
    const char* used = nullptr;
    for (const char* name : {"cs_CZ.UTF-8", "cs_CZ.utf8", "de_DE.UTF-8", "de_DE.utf8"}) {
        if (std::setlocale(LC_ALL, name) && std::localeconv()->decimal_point[0] == ',') {
            used = name;
            break;
        }
    }
    if (!used)
        GTEST_SKIP() << "no comma locale installed";
    ExpectRoundTrip(folder);
    std::setlocale(LC_ALL, "C");
}

TEST_F(SettingsFile, SavingReplacesAV1FileAndKeepsForeignIniSections)
{
    CSimConfig c;
    Populate(c);
    const auto v1 = folder.Write("v1.SET", kV1 + "SwapG2G3\n0\n");
    ASSERT_EQ(c.SetChanged(v1, {}), 1);
    EXPECT_FALSE(simsettings::IsV1File(v1));
    EXPECT_EQ(simsettings::ReadSwapG2G3(v1), 1);

    const auto ini = folder.Write("ini.SET", ";Kavor Config Data File V3.0\n; mine\n[User]\nNote=keep me\n"
                                             "[solid]\nL=1\n[Tools]\nNItems=9\nTool9=x\n");
    ASSERT_EQ(c.SetChanged(ini, {}), 1);
    EXPECT_EQ(platform::ReadProfileString(ini, "User", "Note"), "keep me");
    CSimConfig loaded;
    loaded.LoadFromIni(ini, {}, CSimConfig());
    ExpectSameFileSettings(c, loaded);
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "ini.SET.saving"));
}

TEST_F(SettingsFile, SaveThatCannotWriteAnswersZeroAndSaysWhy)
{
    CSimConfig c;
    EXPECT_EQ(c.SetChanged(folder.path() / "missing" / "prog.SET", {}), 0);
    EXPECT_EQ(c.Changed, 0);
    EXPECT_EQ(c.Valid, 0);
    ASSERT_EQ(prompts.requests.size(), 1u);
    EXPECT_NE(prompts.requests[0].text.find("prog.SET"), std::string::npos);

    // A settings file that is a folder cannot be replaced either.
    std::filesystem::create_directory(folder.path() / "dir.SET");
    EXPECT_EQ(c.SetChanged(folder.path() / "dir.SET", {}), 0);
    EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "dir.SET"));

    // Nor is a FIFO, which is neither read nor written (nor waited on).
    const std::filesystem::path fifo = folder.path() / "pipe.SET";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(c.SetChanged(fifo, {}), 0);
    ASSERT_EQ(prompts.requests.size(), 3u);
    EXPECT_EQ(prompts.requests[2].text,
              "Chyba při zápisu konfiguračního souboru\n" + fifo.string() + ": není to obyčejný soubor");
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

TEST(SettingsFileFormat, SwapFlagOfEitherFormat)
{
    TempFolder folder;
    const struct {
        const char* text;
        int swap;
    } cases[] = {
        {"[SwapG2G3]\nSwap=1\n", 1},
        {"[swapg2g3]\nswap = 3\n", 3},
        {"[Other]\nSwap=1\n", 0},
        {";TOLVANEX Config Data File V1.0\nSwapG2G3\n1\n", 1},
        {";TOLVANEX Config Data File V1.0\r\nCorrections\r\n0\r\n[SwapG2G3]\r\n 2\r\n", 2},
        {";TOLVANEX Config Data File V1.0\nSwapG2G3\n", 0},
        {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(simsettings::ReadSwapG2G3(folder.Write("p.SET", c.text)), c.swap) << c.text;
    EXPECT_EQ(simsettings::ReadSwapG2G3(folder.path() / "none.SET"), 0);
}

}  // namespace

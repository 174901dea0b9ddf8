// CSimConfig: defaults, copies, the tool record, the palette, and the machine settings that
// LoadFromIni reads from the INI file.
#include <clocale>
#include <cmath>

#include "core/script/number_text.h"
#include "tests/sim/sim_settings_fixture.h"

using namespace simtest;

// SetToolName's result says whether the whole name fitted, not whether anything was stored: a name
// that is too long returns false but still leaves its leading part in the record.
TEST(ToolRecord, NewRecordIsZeroAndTheNameKeepsItsCharacters)
{
    SIMPLE_TOOL_TYPE tool = SIMPLE_TOOL_TYPE::Zero();
    const auto* bytes = reinterpret_cast<const unsigned char*>(&tool);
    // The loop reads the raw bytes of the whole record, so padding between fields has to be zero
    // as well as the fields themselves.
    for (size_t i = 0; i < sizeof tool; ++i)
        ASSERT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(ToolName(tool), "");

    EXPECT_TRUE(SetToolName(tool, "Zápichový nůž 𝔸"));
    EXPECT_EQ(ToolName(tool), "Zápichový nůž 𝔸");
    // Name counts UTF-16 units, not bytes: á takes two bytes in UTF-8 but one unit here, so it
    // sits at index 1, straight after the Z.
    EXPECT_EQ(tool.Name[1], u'á');

    // 255 units fit with the terminator; one more is cut, and a pair is never split.
    EXPECT_TRUE(SetToolName(tool, std::string(255, 'a')));
    EXPECT_EQ(ToolName(tool).size(), 255u);
    EXPECT_FALSE(SetToolName(tool, std::string(300, 'b')));
    EXPECT_EQ(ToolName(tool), std::string(255, 'b'));
    // 254 letters plus a character that needs a surrogate pair make 256 units, one too many.
    // Keeping only the first half would fill unit 254 with a lone surrogate, so the whole pair is
    // dropped and the terminator lands there, over the 'b' left by the previous name.
    EXPECT_FALSE(SetToolName(tool, std::string(254, 'c') + "𝔸"));
    EXPECT_EQ(ToolName(tool), std::string(254, 'c'));
    EXPECT_EQ(tool.Name[254], u'\0');
}

TEST(ToolRecord, ToolChangeCommandReadsTheNamedFields)
{
    // Each field gets a different value, so two fields swapped on their way into the command would
    // fail the checks.
    SIMPLE_TOOL_TYPE tool = SIMPLE_TOOL_TYPE::Zero();
    tool.PrimX = 1.5;
    tool.PrimZ = 3.5;
    tool.SecX = 5.5;
    tool.R = 0.8;
    tool.RAux = 2.0;
    tool.Kind = 9;
    tool.Number = 7;
    tool.Extra1 = 4;
    CMD_PARAMS command;
    command.Init();
    CMD_PARAMS::FillFromTool(&command, &tool);
    EXPECT_EQ(command.m_tool, 7);
    EXPECT_EQ(command.Letter('X'), 1.5f);
    EXPECT_EQ(command.Letter('Z'), 3.5f);
    EXPECT_EQ(command.Letter('A'), 5.5f);
    // The f suffix matters: 0.8 has no exact binary form, so the double from the record equals
    // 0.8f only after being narrowed to float.
    EXPECT_EQ(command.Letter('R'), 0.8f);
    EXPECT_EQ(command.Letter('L'), 2.0f);
    EXPECT_EQ(command.Letter('N'), 9.0f);
    EXPECT_EQ(command.Letter('S'), 4.0f);
}

TEST(SimConfig, DefaultsOfSettingsChuckAndMachine)
{
    const CSimConfig c;
    EXPECT_EQ(c.Valid, 0);
    EXPECT_EQ(c.NewStock, 0);
    EXPECT_EQ(c.Changed, 0);
    EXPECT_EQ(c.Color.Axis, 0xFFFFFFu);
    EXPECT_EQ(c.Color.SpindleFille, 0xC0C0C0u);
    EXPECT_EQ(c.Color.Spindle, 0x00FFFFu);
    EXPECT_EQ(c.Color.Cutter, 0x0000C0u);
    EXPECT_EQ(c.Color.ZeroPoint, 0x00C000u);
    EXPECT_EQ(c.ViewScale, 2.0);
    EXPECT_EQ(c.ViewOriginY, 0x7FFFFFFF);
    EXPECT_EQ(c.ViewType, 1);
    EXPECT_EQ(c.ShowPath, 1);
    EXPECT_EQ(c.ShowArcCenters, 1);
    EXPECT_EQ(c.InitSolid, 1);
    EXPECT_EQ(c.FollowTool, 1);
    EXPECT_EQ(c.Visible, 1);
    EXPECT_EQ(c.ToolListActive, 99);
    EXPECT_EQ(c.SimStep, 1.0);
    EXPECT_EQ(c.Solid.D, 50.0);
    EXPECT_EQ(c.Solid.L, 100.0);
    EXPECT_EQ(c.CheckColision, 1);
    EXPECT_EQ(c.ActiveTool, 1);
    EXPECT_EQ(c.Tools.GetItemsInContainer(), 0);
    EXPECT_EQ(c.StockContour.GetItemsInContainer(), 0);
    // Capacity is checked apart from the item count: a new container is empty yet already reports
    // room.
    EXPECT_EQ(c.StockContour.GetCapacity(), 9);
    EXPECT_EQ(c.TurnMoves.GetCapacity(), 33);
    EXPECT_EQ(c.Spindle.Outline.GetCapacity(), 7);
    EXPECT_EQ(c.Spindle.Type, 1);
    EXPECT_EQ(c.Spindle.L1, 20.0);
    EXPECT_EQ(c.Spindle.S2, 10.0);
    EXPECT_EQ(c.Spindle.D, 10.0);

    // A freshly built object is used instead of the shared MachineSettings(), so values loaded by
    // other tests cannot affect these defaults.
    const LatheMachineSettings m;
    EXPECT_EQ(m.AutoChangeTool, 1);
    EXPECT_EQ(m.ShowFuncInfo, 1);
    EXPECT_EQ(m.HorseD, 30.0);
    EXPECT_EQ(m.HorseL, 50.0);
    EXPECT_EQ(m.HorseAlfa, 60.0);
    EXPECT_EQ(m.WorkDiameter, 160.0);
    EXPECT_EQ(m.MAXZ, 320.0);
    EXPECT_EQ(m.RefX, 80.0);
    EXPECT_EQ(m.ToolBehindAxis, 0);
}

TEST(SimConfig, CopyConstructorAndCopyFromTakeEverySetting)
{
    CSimConfig source;
    Populate(source);
    // The values set from here on mostly differ from the defaults, for example ViewScale 3.5
    // against 2.0 and ToolListActive 4 against 99, so a member that the copy skips shows up.
    source.Valid = 1;
    source.HasSimState = 1;
    source.NewStock = 1;
    source.Changed = 1;
    source.ViewScale = 3.5;
    source.ViewOriginX = 12;
    source.ViewOriginY = 34;
    source.ToolPointY = 9.0;
    source.ToolListActive = 4;
    source.Spindle.JawFlag = 1;
    source.Spindle.Outline.Add(sim::E2(0, 0, 10, 0));
    source.Spindle.Jaws.Add(sim::E2(1, 1, 2, 2));
    source.StockContour.Add(sim::E2(0, 25, -100, 25));
    // The arc continues from the end of the line before it. Its start (-100, 25) and end (-110,
    // 15) both lie 10 from the centre (-100, 15), which matches the radius passed last.
    source.StockContour.Add(sim::E2::Arc(sim::E2_CW, {-100, 25}, {-110, 15}, {-100, 15}, 10.0));
    source.BlankContour.Add(sim::E2(0, 0, 0, 25));
    // Z is left unset on purpose for the check below: a copied move must still hold kNoValue
    // there, not 0.
    sim::TURNMOVE move;
    move.kind = 1;
    move.X = 20.0;
    source.TurnMoves.Add(move);
    source.Roughness.Add(sim::ROUGHNESS{});

    const CSimConfig copy(source);
    CSimConfig target;
    // The target starts with a tool of its own, so CopyFrom must replace the list; appending would
    // leave tool 9 to be found at the end.
    target.Tools.Add(MakeTool(9, "old", 1.0));
    target.CopyFrom(source);
    // The cast gives both pointers the same const type, without which the braced list has no
    // single element type to deduce.
    for (const CSimConfig* c : {&copy, static_cast<const CSimConfig*>(&target)}) {
        ExpectSameFileSettings(source, *c);
        EXPECT_EQ(c->Valid, 1);
        EXPECT_EQ(c->HasSimState, 1);
        EXPECT_EQ(c->NewStock, 1);
        EXPECT_EQ(c->Changed, 1);
        EXPECT_EQ(c->ViewScale, 3.5);
        EXPECT_EQ(c->ViewOriginX, 12);
        EXPECT_EQ(c->ViewOriginY, 34);
        EXPECT_EQ(c->ToolPointY, 9.0);
        EXPECT_EQ(c->ToolListActive, 4);
        EXPECT_EQ(c->Spindle.JawFlag, 1);
        ASSERT_EQ(c->StockContour.GetItemsInContainer(), 2);
        EXPECT_EQ(c->StockContour[1].kind, sim::E2_CW);
        EXPECT_EQ(c->StockContour[1].Radius(), 10.0);
        EXPECT_EQ(c->BlankContour.GetItemsInContainer(), 1);
        ASSERT_EQ(c->TurnMoves.GetItemsInContainer(), 1);
        EXPECT_EQ(c->TurnMoves[0].X, 20.0);
        EXPECT_EQ(c->TurnMoves[0].Z, sim::kNoValue);
        EXPECT_EQ(c->Roughness.GetItemsInContainer(), 1);
        EXPECT_EQ(c->Roughness[0].a, -1);
        EXPECT_EQ(c->Spindle.Outline.GetItemsInContainer(), 1);
        EXPECT_EQ(c->Spindle.Jaws[0].end.x, 2.0);
    }
    // The copy is deep: changing the source's tools leaves the copy's alone.
    source.Tools[0].PrimX = 999.0;
    EXPECT_NE(copy.Tools[0].PrimX, 999.0);
    EXPECT_EQ(ToolName(*target.FindTool(4)), "Zápich");
    EXPECT_EQ(target.FindTool(9), nullptr);
}

// Values 0 to 15 go through the table and others come back unchanged, so 16 stays 16 and -1 keeps
// its bit pattern, 0xFFFFFFFF.
TEST(SimConfig, PaletteMapsSixteenValuesAndPassesOthers)
{
    const struct {
        int32_t value;
        ColorRef colour;
    } cases[] = {{0, 0x000000},  {4, 0x000080},  {7, 0xC0C0C0}, {9, 0xFF0000},
                 {12, 0x0000FF}, {15, 0xFFFFFF}, {16, 16},      {-1, 0xFFFFFFFF}};
    for (const auto& c : cases)
        EXPECT_EQ(PaletteColor(c.value), c.colour) << c.value;
}

// LoadFromIni writes to machine settings that outlive a single test, so they are reset on both
// sides; otherwise a limit loaded here would carry over into the next test.
class LoadFromIni : public ::testing::Test {
protected:
    void SetUp() override { ResetMachineSettings(); }
    void TearDown() override { ResetMachineSettings(); }
    TempFolder folder;
};

TEST_F(LoadFromIni, WithoutSettingsFileTakesTheDefaultsAndMarksTheFlags)
{
    CSimConfig defaults;
    Populate(defaults);
    // Set in the defaults so that the 0 expected after loading proves the flag is cleared rather
    // than copied.
    defaults.HasSimState = 1;
    CSimConfig c;
    EXPECT_TRUE(c.LoadFromIni(folder.path() / "none.SET", folder.path() / "none.ini", defaults));
    ExpectSameFileSettings(defaults, c);
    EXPECT_EQ(c.Valid, 1);
    EXPECT_EQ(c.Changed, 1);
    EXPECT_EQ(c.NewStock, 1);
    EXPECT_EQ(c.HasSimState, 0);
}

TEST_F(LoadFromIni, MachineSettingsFromTheIniFileWithTheirLimits)
{
    // WorkDiameter is twice MAXX but at least 20, and MAXZ is at least 100: MAXX=5 gives 10,
    // raised to 20, while 15 gives 30. Text that is not a number reads as 0 and so ends at the
    // lower limit, whereas a missing key leaves the setting as it was.
    const struct {
        const char* ini;
        double workDiameter;
        double maxZ;
    } cases[] = {
        {"[LatheLimits]\nMAXX=5\nMAXZ=50\n", 20.0, 100.0},
        {"[LatheLimits]\nMAXX=15\nMAXZ=100\n", 30.0, 100.0},
        {"[LatheLimits]\nMAXX=10\nMAXZ=99.5\n", 20.0, 100.0},
        {"[LatheLimits]\nMAXX=abc\n", 20.0, 320.0},
        {"[other]\n", 160.0, 320.0},
    };
    for (const auto& c : cases) {
        // Without this reset the last case, which has no limit keys, would see the 20 left by the
        // case before it instead of 160.
        ResetMachineSettings();
        CSimConfig config;
        config.LoadFromIni({}, folder.Write("m.ini", c.ini), CSimConfig());
        EXPECT_EQ(MachineSettings().WorkDiameter, c.workDiameter) << c.ini;
        EXPECT_EQ(MachineSettings().MAXZ, c.maxZ) << c.ini;
    }
}

TEST_F(LoadFromIni, MissingKeysKeepTheMachineSettingsExactly)
{
    LatheMachineSettings& m = MachineSettings();
    m.RefX = 80.123456789;
    m.WorkDiameter = 123.456789012;
    m.ToolBehindAxis = 1;
    m.P140 = 1.0 / 3.0;
    CSimConfig c;
    // Repeated loads would expose any rounding of the current value used as a fallback. 1.0 / 3.0
    // has no finite decimal form, so the exact comparisons below fail if digits are lost; P141
    // shows that the file really was read.
    for (int run = 0; run < 3; ++run)
        c.LoadFromIni({}, folder.Write("m.ini", "[CNC]\nP141=2.5\n"), CSimConfig());
    EXPECT_EQ(m.RefX, 80.123456789);
    EXPECT_EQ(m.WorkDiameter, 123.456789012);
    EXPECT_EQ(m.ToolBehindAxis, 1);
    EXPECT_EQ(m.P140, 1.0 / 3.0);
    EXPECT_EQ(m.P141, 2.5);
}

TEST_F(LoadFromIni, EveryMachineKeyIsRead)
{
    const auto ini = folder.Write("m.ini", "[CNC]\nP140=1.5\nP141=-2\nP142=3e2\nToolInFrontOfAxis=0\n"
                                           "[Simulation]\nAutoChangeTool=0\nShowFuncInfo=5\n"
                                           "[Horse]\nD=31\nL=52\nAlfa=45.5\n"
                                           "[LatheLimits]\nMAXX=90\nMAXZ=410\n"
                                           "[LatheReference]\nRefX=75.25\nRefZ=-3\n");
    // Both start away from the expected result: ShowFuncInfo must become 1 because 5 counts as on,
    // and WorkZStart must return to 0 although the file has no key for it.
    MachineSettings().ShowFuncInfo = 0;
    MachineSettings().WorkZStart = 7.0;
    CSimConfig c;
    c.LoadFromIni({}, ini, CSimConfig());
    const LatheMachineSettings& m = MachineSettings();
    EXPECT_EQ(m.P140, 1.5);
    EXPECT_EQ(m.P141, -2.0);
    EXPECT_EQ(m.P142, 300.0);
    // The key has the opposite sense to the field: ToolInFrontOfAxis=0 gives 1 here, and the
    // non-zero 2 loaded below gives 0.
    EXPECT_EQ(m.ToolBehindAxis, 1);
    EXPECT_EQ(m.AutoChangeTool, 0);
    EXPECT_EQ(m.ShowFuncInfo, 1);
    EXPECT_EQ(m.HorseD, 31.0);
    EXPECT_EQ(m.HorseL, 52.0);
    EXPECT_EQ(m.HorseAlfa, 45.5);
    EXPECT_EQ(m.WorkDiameter, 180.0);
    EXPECT_EQ(m.MAXZ, 410.0);
    EXPECT_EQ(m.WorkZStart, 0.0);
    EXPECT_EQ(m.RefX, 75.25);
    EXPECT_EQ(m.RefZ, -3.0);

    c.LoadFromIni({}, folder.Write("m.ini", "[CNC]\nToolInFrontOfAxis=2\n"), CSimConfig());
    EXPECT_EQ(m.ToolBehindAxis, 0);
}

TEST(NumberText, ShortestFormReadsBackAndLeadingNumbersReadAsTheCLibraryDoes)
{
    for (double value : {0.1, 1.0 / 3.0, 80.123456789, 1e-300, -2.5e300, 1e20, 0.0})
        EXPECT_EQ(numtext::ParseLeadingDouble(numtext::FormatShortest(value)), value);
    // Reading skips leading blanks and stops at the first character that does not fit, so "3,5"
    // gives 3 and "--5" gives 0. "1e999" is out of range as a double and reads as 0, while the
    // integer reader stops at the e and returns 1. Integers beyond 32 bits are held at the nearest
    // limit.
    const struct {
        const char* text;
        double real;
        int32_t integer;
    } cases[] = {{"  -12.5mm", -12.5, -12},
                 {"+7", 7.0, 7},
                 {"abc", 0.0, 0},
                 {"", 0.0, 0},
                 {"--5", 0.0, 0},
                 {"1e999", 0.0, 1},
                 {"99999999999", 99999999999.0, INT32_MAX},
                 {"-99999999999", -99999999999.0, INT32_MIN},
                 {"\t3,5", 3.0, 3}};
    for (const auto& c : cases) {
        EXPECT_EQ(numtext::ParseLeadingDouble(c.text), c.real) << c.text;
        EXPECT_EQ(numtext::ParseLeadingInt(c.text), c.integer) << c.text;
    }
}

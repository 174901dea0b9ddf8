// Shared pieces of the simulator-settings tests: a temporary folder, captured user prompts, and a
// settings object with a distinct non-default value in every field the settings file holds.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "panel/sim/sim_config.h"
#include "platform/prompt.h"
#include "tests/support/temp_folder.h"

namespace simtest {

// The data folder is a macro the build must define. The path is only put together, not checked, so
// a wrong name shows up when a test opens the file.
inline std::filesystem::path DataFile(const std::string& name)
{
    return std::filesystem::path(ZELVO_TEST_DATA_DIR) / "sim" / name;
}

// The base class has the same name, so it is written qualified; only the folder's name prefix is
// set here.
class TempFolder : public testsupport::TempFolder {
public:
    TempFolder() : testsupport::TempFolder("zelvo_sim_") {}
};

// Every prompt of the test's lifetime, answered Ok.
class CapturedPrompts {
public:
    // The handler captures `this`, so the object must stay at its address while installed. Each
    // one puts back the handler it found, so nested ones must end in reverse order.
    CapturedPrompts()
    {
        m_previous = platform::SetPromptHandler([this](const platform::PromptRequest& request) {
            // Stores a copy, but a `checkState` pointer in it still refers to the caller's
            // variable, which may be gone when a test reads the list. The handler leaves that
            // variable as it was.
            requests.push_back(request);
            return platform::answer::Ok;
        });
    }
    ~CapturedPrompts() { platform::SetPromptHandler(m_previous); }
    std::vector<platform::PromptRequest> requests;

private:
    platform::PromptHandler m_previous;
};

// The machine settings back at their library-load values, so tests do not see each other's.
inline void ResetMachineSettings()
{
    MachineSettings() = LatheMachineSettings{};
}

// The numbers derive from `base`, so tools of different bases differ in several fields: 12.5 gives
// PrimX 12.6, PrimZ 4.1666..., SecX -12.5 and Diameter 3.5714...
inline SIMPLE_TOOL_TYPE MakeTool(int number, const char* name, double base)
{
    // ExpectSameFileSettings compares tools byte by byte, so what is not set below needs a defined
    // value too.
    SIMPLE_TOOL_TYPE tool = SIMPLE_TOOL_TYPE::Zero();
    tool.Number = number;
    SetToolName(tool, name);
    tool.PrimX = base + 0.1;
    tool.PrimZ = base / 3.0;
    tool.SecX = -base;
    // For a base of 12.5 this is 1.25e-06, which six fixed decimals would cut to 0.000001.
    tool.SecZ = 1e-7 * base;
    tool.R = 0.4;
    tool.Kind = 9;
    tool.Diameter = base * 2.0 / 7.0;
    tool.Extra2 = number * 11;
    return tool;
}

// Values that "%g" would not bring back and that differ from every default.
inline void Populate(CSimConfig& c)
{
    c.Swap = 1;
    c.ZeroX = 80.123456789;
    c.ZeroZ = -1.0 / 3.0;
    c.X = 0.1;
    c.Z = 123456.789012;
    // Far below the range of a float, so a detour through single precision would turn it into 0.
    c.ToolPointX = 1e-300;
    c.ToolPointZ = -2.5;
    c.StartPosX = 7.25;
    // Negative zero equals 0.0 under ==, so only the sign bit tells whether it came back.
    c.StartPosZ = -0.0;
    c.UseStartPos = 1;
    c.ActiveTool = 3;
    c.Spindle.Type = 5;
    c.Spindle.L1 = 21.1;
    c.Spindle.L2 = 11.1;
    c.Spindle.S1 = 22.2;
    c.Spindle.S2 = 12.2;
    c.Spindle.D = 13.3;
    c.Solid.L = 99.99;
    c.Solid.D = 48.8;
    c.Solid.D1 = 10.01;
    c.Solid.W = 2.2;
    c.Visible = 0;
    c.CheckColision = 0;
    c.SimStep = 1000.5;
    c.InitSolid = 0;
    // Holds a space, a non-ASCII letter and an extra dot, so quoting, encoding and extension
    // handling all matter.
    c.SolidName = "/tmp/obrobek č.1.wpc";
    c.FollowTool = 0;
    c.ViewType = 4;
    c.ShowPath = 0;
    c.ShowCuttedArea = 1;
    c.ShowArcCenters = 0;
    c.Color.Axis = 0x010203;
    c.Color.Edge = 0x040506;
    c.Color.DarkEdge = 0x070809;
    c.Color.Tool = 0x0A0B0C;
    c.Color.Cutter = 0x0D0E0F;
    c.Color.Spindle = 0x101112;
    c.Color.SpindleFille = 0x131415;
    c.Color.Horse = 0x161718;
    c.Color.Fill = 0x191A1B;
    // All 32 bits are set, unlike the other colours, which leave the top byte zero.
    c.Color.Back = 0xFFFFFFFF;
    c.Color.ZeroPoint = 0x1F2021;
    c.Color.RefPoint = 0x222324;
    c.Color.ToolPoint = 0x252627;
    for (int i = 0; i < CSimConfig::kZeroOffsetCount; ++i)
        c.ZeroOffsets[i] = {0.1 * (i + 1), -0.7 * (i + 1), 1.0 / (i + 3)};
    // Emptied first, so filling an object that already has tools still ends with exactly these
    // three.
    c.Tools.Flush(LinearArray<SIMPLE_TOOL_TYPE>::FlushRelease);
    c.Tools.Add(MakeTool(1, "Hrubovací nůž", 12.5));
    c.Tools.Add(MakeTool(2, "T2", 0.3));
    // The number skips 3, so a reader that numbers tools by their position would be noticed.
    c.Tools.Add(MakeTool(4, "Zápich", 1.0 / 9.0));
}

// Every member the INI-format settings file holds is the same in both.
inline void ExpectSameFileSettings(const CSimConfig& a, const CSimConfig& b)
{
    // Doubles are compared exactly throughout, without a tolerance: a value must come back to the
    // last bit.
    EXPECT_EQ(a.Swap, b.Swap);
    EXPECT_EQ(a.ZeroX, b.ZeroX);
    EXPECT_EQ(a.ZeroZ, b.ZeroZ);
    EXPECT_EQ(a.X, b.X);
    EXPECT_EQ(a.Z, b.Z);
    EXPECT_EQ(a.ToolPointX, b.ToolPointX);
    EXPECT_EQ(a.ToolPointZ, b.ToolPointZ);
    EXPECT_EQ(a.StartPosX, b.StartPosX);
    EXPECT_EQ(std::signbit(a.StartPosZ), std::signbit(b.StartPosZ));
    EXPECT_EQ(a.StartPosZ, b.StartPosZ);
    EXPECT_EQ(a.UseStartPos, b.UseStartPos);
    EXPECT_EQ(a.ActiveTool, b.ActiveTool);
    EXPECT_EQ(a.Spindle.Type, b.Spindle.Type);
    EXPECT_EQ(a.Spindle.L1, b.Spindle.L1);
    EXPECT_EQ(a.Spindle.L2, b.Spindle.L2);
    EXPECT_EQ(a.Spindle.S1, b.Spindle.S1);
    EXPECT_EQ(a.Spindle.S2, b.Spindle.S2);
    EXPECT_EQ(a.Spindle.D, b.Spindle.D);
    EXPECT_EQ(a.Solid.L, b.Solid.L);
    EXPECT_EQ(a.Solid.D, b.Solid.D);
    EXPECT_EQ(a.Solid.D1, b.Solid.D1);
    EXPECT_EQ(a.Solid.W, b.Solid.W);
    EXPECT_EQ(a.Visible, b.Visible);
    EXPECT_EQ(a.CheckColision, b.CheckColision);
    EXPECT_EQ(a.SimStep, b.SimStep);
    EXPECT_EQ(a.InitSolid, b.InitSolid);
    EXPECT_EQ(a.SolidName, b.SolidName);
    EXPECT_EQ(a.FollowTool, b.FollowTool);
    EXPECT_EQ(a.ViewType, b.ViewType);
    EXPECT_EQ(a.ShowPath, b.ShowPath);
    EXPECT_EQ(a.ShowCuttedArea, b.ShowCuttedArea);
    EXPECT_EQ(a.ShowArcCenters, b.ShowArcCenters);
    // Member pointers let one loop compare the colours. A new colour has to be added here and in
    // Populate, or its loss goes unnoticed.
    const ColorRef CSimConfig::Colors::*colors[] = {
        &CSimConfig::Colors::Axis,     &CSimConfig::Colors::SpindleFille, &CSimConfig::Colors::Spindle,
        &CSimConfig::Colors::Horse,    &CSimConfig::Colors::Edge,         &CSimConfig::Colors::Fill,
        &CSimConfig::Colors::DarkEdge, &CSimConfig::Colors::Back,         &CSimConfig::Colors::Tool,
        &CSimConfig::Colors::Cutter,   &CSimConfig::Colors::ZeroPoint,    &CSimConfig::Colors::RefPoint,
        &CSimConfig::Colors::ToolPoint};
    for (const auto colour : colors)
        EXPECT_EQ(a.Color.*colour, b.Color.*colour);
    for (int i = 0; i < CSimConfig::kZeroOffsetCount; ++i) {
        EXPECT_EQ(a.ZeroOffsets[i].X, b.ZeroOffsets[i].X) << i;
        EXPECT_EQ(a.ZeroOffsets[i].Y, b.ZeroOffsets[i].Y) << i;
        EXPECT_EQ(a.ZeroOffsets[i].Z, b.ZeroOffsets[i].Z) << i;
    }
    // Stops here on unequal counts, since the loop would index past the shorter list. It leaves
    // only this function; the calling test runs on.
    ASSERT_EQ(a.Tools.GetItemsInContainer(), b.Tools.GetItemsInContainer());
    for (int i = 0; i < a.Tools.GetItemsInContainer(); ++i) {
        EXPECT_EQ(ToolName(a.Tools[i]), ToolName(b.Tools[i])) << i;
        // Covers every byte of the record, even any padding or bytes after the name's end, so
        // equal fields alone are not enough. The name check above gives the readable message.
        EXPECT_EQ(0, std::memcmp(&a.Tools[i], &b.Tools[i], sizeof(SIMPLE_TOOL_TYPE))) << "tool " << i;
    }
}

}  // namespace simtest

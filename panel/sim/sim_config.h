// The settings of one simulated lathe set-up (CSimConfig, with its chuck SPINDLE) and the panel-wide
// machine settings beside them. The panel document keeps one CSimConfig per part program and loads
// it with LoadFromIni; the settings dialogs, the simulator and its drawing window read and store it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/foundation/linear_array.h"
#include "include/simple_tool.h"
#include "panel/sim/geometry.h"
#include "panel/sim/tool_name.h"
#include "panel/sim/toolpath.h"

// A colour reference 0x00BBGGRR.
using ColorRef = uint32_t;

// The chuck holding the workpiece; the turning model builds its outline and jaws from it.
struct SPINDLE {
    SPINDLE() = default;
    SPINDLE(const SPINDLE&) = default;
    SPINDLE& operator=(const SPINDLE&) = default;
    virtual ~SPINDLE() = default;

    int32_t Type = 1;  // kind of chuck, 1 to 6
    double L1 = 20.0;
    double L2 = 10.0;
    double S1 = 20.0;
    double S2 = 10.0;
    double D = 10.0;
    sim::Contour Outline{7, 1};  // built from the dimensions by the chuck fitting
    int32_t JawFlag = 0;         // the jaw lines are drawn when set
    sim::Contour Jaws{4, 1};
};

// The machine settings shared by every set-up of the panel library: work area, reference point,
// tailstock centre, tool side, two simulation switches and the start values of P140 to P142.
// The loaders overwrite them; the drawing window and the simulator take them over with a CSimConfig.
struct LatheMachineSettings {
    double P140 = 0.0;
    double P141 = 0.0;
    double P142 = 0.0;
    int32_t AutoChangeTool = 1;
    int32_t ShowFuncInfo = 1;
    double HorseD = 30.0;         // tailstock centre diameter
    double HorseL = 50.0;         // tailstock centre length
    double HorseAlfa = 60.0;      // tailstock centre angle in degrees
    double WorkDiameter = 160.0;  // X extent of the work area as a diameter (INI MAXX holds half)
    double MAXZ = 320.0;          // Z extent of the work area
    double WorkZStart = 0.0;      // Z where the work area begins
    double RefX = 80.0;
    double RefZ = 0.0;
    int32_t ToolBehindAxis = 0;  // 1: the tool works behind the turning axis (X mirrored)
};

// The panel library's one set of machine settings. Plain data without a lock: the loaders, the
// settings pages and the drawing window use it from the user-interface thread.
LatheMachineSettings& MachineSettings();

// Colour of a V1.0 settings file value: 0 to 15 through the 16-colour palette, anything else as a
// colour reference unchanged.
ColorRef PaletteColor(int32_t value);

class CSimConfig {
public:
    struct ZeroOffset {
        double X = 0.0;
        double Y = 0.0;
        double Z = 0.0;
    };
    static constexpr int kZeroOffsetCount = 4;  // G54 to G57
    static constexpr int32_t kOriginNotPlaced = 0x7FFFFFFF;

    CSimConfig();
    CSimConfig(const CSimConfig& source);
    CSimConfig& operator=(const CSimConfig& source)
    {
        CopyFrom(source);
        return *this;
    }
    virtual ~CSimConfig();

    // Copies every setting, colour, array and name of source into this object. Takes no lock.
    void CopyFrom(const CSimConfig& source);

    // Fills this object for one part program: a copy of defaults, the machine settings from the
    // INI file, then the settings file when it exists (either format). Always true; a settings
    // file that cannot be read is reported to the user and leaves what was loaded before it.
    // defaultsSource: the program whose settings defaults are; empty for the built-in ones.
    bool LoadFromIni(const std::filesystem::path& settingsFile, const std::filesystem::path& iniFile,
                     const CSimConfig& defaults, const std::string& defaultsSource = std::string());

    // Saves this object into the settings file in the INI format (written beside it, then renamed
    // over it) and marks it Changed and Valid. Answers 1, or 0 when the file could not be written.
    // The file holds the stock's contour and the tools: with program (whose settings they are), it
    // is readable by no one who may not read the program (WriteIniFile).
    int SetChanged(const std::filesystem::path& settingsFile, const std::filesystem::path& iniFile,
                   const std::filesystem::path& program = {});

    // Flags (0 or 1).
    int32_t Valid = 0;
    int32_t HasSimState = 0;
    int32_t NewStock = 0;

    struct Colors {
        ColorRef Axis = 0xFFFFFF;
        ColorRef SpindleFille = 0xC0C0C0;
        ColorRef Spindle = 0x00FFFF;
        ColorRef Horse = 0x00FFFF;
        ColorRef Edge = 0x000000;
        ColorRef Fill = 0xC0C0C0;
        ColorRef DarkEdge = 0x808080;
        ColorRef Back = 0xC0C0C0;
        ColorRef Tool = 0xFFFFFF;
        ColorRef Cutter = 0x0000C0;
        ColorRef ZeroPoint = 0x00C000;
        ColorRef RefPoint = 0x0000C0;
        ColorRef ToolPoint = 0xFFFFFF;
    } Color;

    double ViewScale = 2.0;  // pixels per millimetre
    int32_t ViewOriginX = 0;
    int32_t ViewOriginY = kOriginNotPlaced;  // the drawing window places the origin itself
    int32_t ViewType = 1;                    // 1 outline, 4 half section, any other full section
    int32_t ShowPath = 1;
    int32_t ShowCuttedArea = 0;
    int32_t ShowArcCenters = 1;
    double ToolPointX = 0.0;
    double ToolPointY = 0.0;
    double ToolPointZ = 0.0;
    int32_t InitSolid = 1;
    std::string SolidName;  // workpiece file to start from, UTF-8
    int32_t FollowTool = 1;
    int32_t Visible = 1;  // tailstock shown
    int32_t Swap = 0;     // non-zero: G2 and G3 exchange their directions
    int32_t ToolListActive = 99;
    double SimStep = 1.0;  // simulated ms per real ms; 1000 or more is the fast mode
    ZeroOffset ZeroOffsets[kZeroOffsetCount];
    sim::Contour StockContour{9, 8};  // saved current contour of the stock
    sim::Contour BlankContour{1, 1};  // saved contour of the blank as it was created

    struct Blank {
        double D = 50.0;   // outer diameter
        double D1 = 0.0;   // inner diameter
        double L = 100.0;  // length
        double W = 0.0;    // centre hole in the face; 0 none
    } Solid;

    int32_t CheckColision = 1;
    // A program without settings of its own runs on the default bar: its zero point lies on the
    // bar's face, and the tool starts in front of it, above the chuck (radial X, as the tool position
    // and start position are), so that the first move starts outside the material.
    double ZeroX = 0.0;
    double ZeroZ = 100.0;
    double X = 60.0;  // tool position
    double Z = 20.0;
    double StartPosX = 60.0;
    double StartPosZ = 20.0;
    int32_t UseStartPos = 0;
    int32_t ActiveTool = 1;  // 1-based position in Tools
    SPINDLE Spindle;
    sim::ToolPath TurnMoves{33, 16};
    sim::RoughnessList Roughness{1, 1};
    LinearArray<SIMPLE_TOOL_TYPE> Tools{1, 1};
    int32_t Changed = 0;
    // The settings file LoadFromIni looked for and did not find (UTF-8; empty when the settings
    // came from a file or have been saved into one): a run says that it goes on the defaults, or
    // on the settings taken over from the program named by MissingSettingsSource (UTF-8).
    std::string MissingSettingsFile;
    std::string MissingSettingsSource;

    // The tool of number, or null.
    SIMPLE_TOOL_TYPE* FindTool(int32_t number);
};

// CSimConfig: defaults, copies, and loading one part program's settings over the machine settings
// of the INI file; the panel-wide machine settings and the V1.0 colour palette.
#include "panel/sim/sim_config.h"

#include <cmath>
#include <system_error>

#include "core/script/number_text.h"
#include "panel/sim/settings_file.h"
#include "panel/sim/settings_file_format.h"
#include "platform/profile.h"
#include "platform/prompt.h"

namespace {

// Builds the settings one simulation works with in layers: a copy of the defaults, then the
// machine values from the INI file, then the program's own settings file, each laid over the one
// before. The machine values live in a single object shared by every CSimConfig, so a load changes
// them for all. Failures to read or write a settings file are shown to the user in a message box,
// and saving goes through the INI writer whatever format was loaded.
constexpr ColorRef kPalette[16] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

// A machine setting from the INI file; a missing key keeps the value as it is.
bool ReadIniDouble(const std::filesystem::path& ini, std::string_view section, std::string_view key, double& value)
{
    // A key with an empty value counts as present: it is parsed, and the caller is told true.
    const std::optional<std::string> text = simsettings::ReadIniValue(ini, section, key);
    if (text)
        value = numtext::ParseLeadingDouble(*text);
    return text.has_value();
}

bool ReadIniInt(const std::filesystem::path& ini, std::string_view section, std::string_view key, int32_t& value)
{
    const std::optional<std::string> text = simsettings::ReadIniValue(ini, section, key);
    if (text)
        value = numtext::ParseLeadingInt(*text);
    return text.has_value();
}

void ReadIniFlag(const std::filesystem::path& ini, std::string_view section, std::string_view key, int32_t& flag)
{
    // Normalised only when the key was read, so 5 becomes 1, while a missing key leaves the flag
    // untouched.
    if (ReadIniInt(ini, section, key, flag))
        flag = flag != 0;
}

void ReadMachineSettings(const std::filesystem::path& ini, LatheMachineSettings& m)
{
    ReadIniDouble(ini, "CNC", "P140", m.P140);
    ReadIniDouble(ini, "CNC", "P141", m.P141);
    ReadIniDouble(ini, "CNC", "P142", m.P142);
    ReadIniFlag(ini, "Simulation", "AutoChangeTool", m.AutoChangeTool);
    ReadIniFlag(ini, "Simulation", "ShowFuncInfo", m.ShowFuncInfo);
    ReadIniDouble(ini, "Horse", "D", m.HorseD);
    ReadIniDouble(ini, "Horse", "L", m.HorseL);
    ReadIniDouble(ini, "Horse", "Alfa", m.HorseAlfa);
    // The INI file holds the radius of the work area; the lower limits keep it drawable.
    // A missing key keeps the diameter exactly (no detour through a half and a double).
    double halfDiameter = 0.0;
    // MAXX=150 gives a diameter of 300; MAXX=8 gives 16, which is raised to 20. The limit is
    // applied only to a value just read.
    if (ReadIniDouble(ini, "LatheLimits", "MAXX", halfDiameter)) {
        m.WorkDiameter = halfDiameter * 2.0;
        if (m.WorkDiameter < 20.0)
            m.WorkDiameter = 20.0;
    }
    // MAXZ is a full length and is not doubled; 60 becomes 100.
    if (ReadIniDouble(ini, "LatheLimits", "MAXZ", m.MAXZ) && m.MAXZ < 100.0)
        m.MAXZ = 100.0;
    m.WorkZStart = 0.0;
    ReadIniDouble(ini, "LatheReference", "RefX", m.RefX);
    ReadIniDouble(ini, "LatheReference", "RefZ", m.RefZ);
    int32_t toolInFront = 0;
    // The key has the opposite sense to the member: 0 sets ToolBehindAxis, any other number clears
    // it. The local keeps a missing key from flipping the current setting.
    if (ReadIniInt(ini, "CNC", "ToolInFrontOfAxis", toolInFront))
        m.ToolBehindAxis = toolInFront == 0;
}

void ReportToUser(const std::string& text, unsigned icon)
{
    platform::Prompt(text, {}, platform::box::Ok | icon | platform::box::TopMost, platform::answer::Ok);
}

}  // namespace

LatheMachineSettings& MachineSettings()
{
    // Created on the first call and kept until the program ends; callers get the object itself, so
    // what they write is seen by everyone.
    static LatheMachineSettings settings;
    return settings;
}

ColorRef PaletteColor(int32_t value)
{
    // Numbers 0 to 15 are palette indexes, anything else is already a colour: 9 gives 0xFF0000,
    // while 16 passes through as 0x000010. A direct colour below 16 therefore cannot be expressed.
    if (value >= 0 && value < 16)
        return kPalette[value];
    return static_cast<ColorRef>(value);
}

CSimConfig::CSimConfig() = default;

// The members are first constructed as for a new object, then CopyFrom overwrites them, so copying
// has one member list to maintain.
CSimConfig::CSimConfig(const CSimConfig& source) : StockContour(1, 1), TurnMoves(1, 1)
{
    CopyFrom(source);
}

CSimConfig::~CSimConfig() = default;

// Copies member by member into an existing object. A new member must be added here too, or copies
// and LoadFromIni, which starts from this call, silently keep its old value.
void CSimConfig::CopyFrom(const CSimConfig& source)
{
    if (this == &source)
        return;
    Valid = source.Valid;
    HasSimState = source.HasSimState;
    NewStock = source.NewStock;
    Changed = source.Changed;
    Color = source.Color;
    ViewScale = source.ViewScale;
    ViewOriginX = source.ViewOriginX;
    ViewOriginY = source.ViewOriginY;
    ViewType = source.ViewType;
    ShowPath = source.ShowPath;
    ShowCuttedArea = source.ShowCuttedArea;
    ShowArcCenters = source.ShowArcCenters;
    ToolPointX = source.ToolPointX;
    ToolPointY = source.ToolPointY;
    ToolPointZ = source.ToolPointZ;
    InitSolid = source.InitSolid;
    SolidName = source.SolidName;
    FollowTool = source.FollowTool;
    Visible = source.Visible;
    Swap = source.Swap;
    ToolListActive = source.ToolListActive;
    SimStep = source.SimStep;
    for (int i = 0; i < kZeroOffsetCount; ++i)
        ZeroOffsets[i] = source.ZeroOffsets[i];
    Tools = source.Tools;
    StockContour = source.StockContour;
    BlankContour = source.BlankContour;
    TurnMoves = source.TurnMoves;
    Roughness = source.Roughness;
    Solid = source.Solid;
    CheckColision = source.CheckColision;
    ZeroX = source.ZeroX;
    ZeroZ = source.ZeroZ;
    X = source.X;
    Z = source.Z;
    StartPosX = source.StartPosX;
    StartPosZ = source.StartPosZ;
    UseStartPos = source.UseStartPos;
    ActiveTool = source.ActiveTool;
    Spindle = source.Spindle;
    MissingSettingsFile = source.MissingSettingsFile;
    MissingSettingsSource = source.MissingSettingsSource;
}

SIMPLE_TOOL_TYPE* CSimConfig::FindTool(int32_t number)
{
    // The first match wins if a number occurs twice. The pointer leads into Tools itself, so
    // changes made through it alter this configuration.
    for (SIMPLE_TOOL_TYPE& tool : Tools) {
        if (tool.Number == number)
            return &tool;
    }
    return nullptr;
}

bool CSimConfig::LoadFromIni(const std::filesystem::path& settingsFile, const std::filesystem::path& iniFile,
                             const CSimConfig& defaults, const std::string& defaultsSource)
{
    // Must come first, because it replaces everything, including the state flags and the
    // missing-file texts that are set afterwards. The machine values are read before the settings
    // file so that a V1.0 file can override them.
    CopyFrom(defaults);
    LatheMachineSettings& machine = MachineSettings();
    ReadMachineSettings(iniFile, machine);
    Changed = 1;
    Valid = 1;
    NewStock = 1;
    HasSimState = 0;

    MissingSettingsFile.clear();
    MissingSettingsSource.clear();
    std::error_code ec;
    if (settingsFile.empty())
        return true;
    // A missing file is no failure: the defaults stay in force, and the two texts record which
    // file was absent and where the defaults came from. Passing ec keeps exists from throwing; if
    // the check itself fails, the file counts as missing.
    if (!std::filesystem::exists(settingsFile, ec)) {
        MissingSettingsFile = settingsFile.string();
        MissingSettingsSource = defaultsSource;
        return true;
    }

    // A file that is there but cannot be read is reported, not taken for an empty one.
    const simsettings::ReadReport report = simsettings::ReadSettingsFile(settingsFile, *this, machine);
    // After an error the configuration still holds the defaults, since nothing from the file was
    // applied. The result is true here as well, so only the message tells the user.
    if (!report.error.empty())
        ReportToUser(simsettings::ReadErrorText(report.error), platform::box::IconStop);
    std::string warnings;
    // Joined, one per line, so that a file with many bad values brings up one box rather than a
    // series.
    for (const std::string& warning : report.warnings)
        warnings += warning + "\n";
    if (!warnings.empty())
        ReportToUser(warnings, platform::box::IconWarning);
    return true;
}

int CSimConfig::SetChanged(const std::filesystem::path& settingsFile, const std::filesystem::path& iniFile,
                           const std::filesystem::path& program)
{
    (void)iniFile;  // the machine settings belong to the INI file's own dialogs, not to a program
    std::string error;
    // Written before any member changes, so a failed save leaves the flags and the missing-file
    // texts as they were and returns 0.
    if (!simsettings::WriteIniFile(settingsFile, *this, error, program)) {
        ReportToUser(error, platform::box::IconStop);
        return 0;
    }
    Changed = 1;
    Valid = 1;
    // The settings now exist on disk, so the note that defaults stood in for them no longer holds.
    MissingSettingsFile.clear();
    MissingSettingsSource.clear();
    return 1;
}

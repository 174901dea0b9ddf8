// A part program's settings file: the V1.0 line reader with its fixed section order, and the
// INI-format reader and writer driven by one key table, so that what is written reads back.
#include "panel/sim/settings_file.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <system_error>

#include "core/script/number_text.h"
#include "panel/sim/settings_file_format.h"
#include "panel/sim/sim_config.h"
#include "panel/sim/workpiece.h"
#include "platform/file_read.h"
#include "platform/file_write.h"
#include "platform/profile.h"
#include "platform/text.h"

namespace simsettings {

namespace {

constexpr int kMaxCorrections = 100;
// Default text no INI value can hold: tells a missing key from an empty value.
constexpr std::string_view kMissing = "\x01missing\x01";

// What a number of the settings must be to be used: sizes of the stock, the chuck and the tailstock
// cannot be negative nor beyond any machine, and the stock needs a length and a diameter.
enum class Bound { Finite, Positive, Size, PositiveSize };

// The largest size a setting takes, 100 m: a bar of 1e20 would run without a collision ever being
// found and with an area of hundreds of digits.
constexpr double kLargestSizeMm = 1e5;
// The smallest length or diameter of a bar, 1 µm (the tolerance the workpiece outline is joined
// within): a bar of 1e-300 has no material to cut, as one of 0 has none.
constexpr double kSmallestBarMm = 1e-3;

// Why value cannot stand for its setting, or null when it can. A number beyond the range of double
// comes as infinity.
const char* ValueFault(double value, Bound bound)
{
    const bool size = bound == Bound::Size || bound == Bound::PositiveSize;
    if ((bound == Bound::Positive || bound == Bound::PositiveSize) && !(value > 0.0))
        return "hodnota musí být kladná";
    if (size && value < 0.0)
        return "hodnota nesmí být záporná";
    if (size && value > kLargestSizeMm)
        return "hodnota přesahuje 100000 mm";
    if (bound == Bound::PositiveSize && value < kSmallestBarMm)
        return "hodnota je menší než 0,001 mm";
    if (!std::isfinite(value))
        return "hodnota je příliš velká";
    return nullptr;
}

// A number of the settings as part programs write them, with a decimal point or a decimal comma
// ("40,5" is 40.5): the number that leads the text, whatever follows it ("40mm", "40;bar" and
// "40 mm" are 40; "1,5e3" is 1,5 followed by "e3"). Sets value, or answers why the text cannot
// stand for its setting.
const char* ReadNumber(std::string_view text, Bound bound, double& value)
{
    const std::optional<platform::SettingNumber> number = platform::LeadingSettingNumber(text);
    if (!number)
        return "hodnota není číslo";
    if (const char* fault = ValueFault(number->value, bound))
        return fault;
    value = number->value;
    return nullptr;
}

std::string_view Trim(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The warning on a value refused: the place (file, or file and line), the key as the INI format
// names it, the text as written, and the value the setting keeps (the one it had before the file,
// or with keptDefault false, one that replaces it).
std::string RefusedValue(const std::string& place, std::string_view section, std::string_view key,
                         std::string_view text, const char* fault, double taken, bool keptDefault = true)
{
    return place + ": [" + std::string(section) + "] " + std::string(key) + "=" + std::string(text) + ": " + fault +
           (keptDefault ? ", ponechána výchozí hodnota " : ", platí hodnota ") + numtext::FormatShortest(taken);
}

// Reads text into member under bound; a text that cannot stand for it leaves member as it was, and
// a warning at place names it.
void TakeNumber(std::string_view text, Bound bound, double& member, const std::string& place, std::string_view section,
                std::string_view key, ReadReport& report)
{
    if (const char* fault = ReadNumber(text, bound, member))
        report.warnings.push_back(RefusedValue(place, section, key, Trim(text), fault, member));
}

// Sizes that are each in bound can still leave no stock: a bore as wide as the stock or wider
// leaves no material (the contour would run the wrong way round and every cut end as a
// collision), a centre hole as deep as the stock or deeper makes its outline cross itself. Such a
// size is refused like any other out of its bound, keeping the value the settings had before the
// file, or none when that one no longer fits either.
void CheckStockFits(const std::filesystem::path& file, const CSimConfig::Blank& before, CSimConfig& config,
                    ReadReport& report)
{
    CSimConfig::Blank& solid = config.Solid;
    auto refuse = [&](std::string_view key, double& value, double previous, bool previousFits, const char* fault) {
        const double refused = value;
        value = previousFits ? previous : 0.0;
        report.warnings.push_back(
            RefusedValue(file.string(), "Solid", key, numtext::FormatShortest(refused), fault, value, previousFits));
    };
    if (!(solid.D1 < solid.D))
        refuse("D1", solid.D1, before.D1, before.D1 < solid.D, "vrtání musí být menší než průměr D");
    if (!(sim::CentreHoleDepth(solid.D, solid.D1, solid.W) < solid.L))
        refuse("W", solid.W, before.W, sim::CentreHoleDepth(solid.D, solid.D1, before.W) < solid.L,
               "středicí důlek musí být mělčí než délka L");
}

// ---- V1.0 -------------------------------------------------------------------------------------

class V1Reader {
public:
    V1Reader(const std::filesystem::path& file, ReadReport& report) : m_file(file), m_report(report) {}

    V1Lines lines;

    // The next value line. At the end of the file the member keeps its value and the line that
    // should have held it is named in a warning.
    bool Value(std::string_view& text)
    {
        const int lineNumber = lines.NextLineNumber();
        if (auto line = lines.Next()) {
            text = *line;
            return true;
        }
        m_report.warnings.push_back(Place(lineNumber) + ": chybí hodnota na konci souboru, ponechána výchozí hodnota");
        return false;
    }

    void Int(int32_t& member)
    {
        std::string_view text;
        if (Value(text))
            member = numtext::ParseLeadingInt(text);
    }

    void Flag(int32_t& member)
    {
        std::string_view text;
        if (Value(text))
            member = numtext::ParseLeadingInt(text) != 0;
    }

    // A number that is no number, or out of its bound, leaves the member as it was and is named
    // in a warning with its INI-format section and key.
    void Double(double& member, std::string_view section, std::string_view key, Bound bound = Bound::Finite)
    {
        const int lineNumber = lines.NextLineNumber();
        std::string_view text;
        if (Value(text))
            TakeNumber(text, bound, member, Place(lineNumber), section, key, m_report);
    }

    // The file and a line of it, as warnings name them.
    std::string Place(int lineNumber) const { return m_file.string() + "(" + std::to_string(lineNumber) + ")"; }

    void Color(ColorRef& member)
    {
        std::string_view text;
        if (Value(text))
            member = PaletteColor(numtext::ParseLeadingInt(text));
    }

    void Skip() { lines.Next(); }

private:
    const std::filesystem::path& m_file;
    ReadReport& m_report;
};

// The sections read after the tools, in their order.
constexpr std::string_view kSectionsAfterTools[] = {"Positions", "SimParams", "SimView",  "SimColors",   "ActiveTool",
                                                    "Spindle",   "Solid",     "Machine",  "Horse",       "ZeroOffsets"};

// A line that heads one of those sections: it holds the name, and no tab as every tool line with
// a diameter does.
bool StartsLaterSection(std::string_view line)
{
    if (line.find('\t') != std::string_view::npos)
        return false;
    for (std::string_view name : kSectionsAfterTools)
        if (line.find(name) != std::string_view::npos)
            return true;
    return false;
}

// Fields of text split at any of separators; consecutive separators count as one, so an empty
// field holds no place.
std::vector<std::string_view> SplitFields(std::string_view text, std::string_view separators, size_t maxFields)
{
    std::vector<std::string_view> fields;
    size_t pos = 0;
    while (fields.size() < maxFields) {
        pos = text.find_first_not_of(separators, pos);
        if (pos == std::string_view::npos)
            break;
        const size_t end = text.find_first_of(separators, pos);
        fields.push_back(text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
        if (end == std::string_view::npos)
            break;
        pos = end;
    }
    return fields;
}

// A correction line "PrimX PrimZ SecX SecZ R Kind Extra1" (tab separated; any blanks part the
// values, as they did for the C library's scanf that wrote them). Each value is the number that
// leads its field; the reals are kept in single precision. A value missing at the end keeps its
// default, and so does one that cannot stand for its member: a real is then named in a warning at
// place.
SIMPLE_TOOL_TYPE ParseCorrection(std::string_view line, int index, const std::string& place, ReadReport& report)
{
    SIMPLE_TOOL_TYPE tool = SIMPLE_TOOL_TYPE::Zero();
    tool.Kind = 9;
    tool.Number = index + 1;
    const struct {
        double* member;
        std::string_view key;
        Bound bound;
    } reals[] = {{&tool.PrimX, "PrimX", Bound::Finite},
                 {&tool.PrimZ, "PrimZ", Bound::Finite},
                 {&tool.SecX, "SecX", Bound::Finite},
                 {&tool.SecZ, "SecZ", Bound::Finite},
                 {&tool.R, "R", Bound::Size}};
    int32_t* integers[] = {&tool.Kind, &tool.Extra1};
    const std::vector<std::string_view> fields =
        SplitFields(line, " \t\n\v\f\r", std::size(reals) + std::size(integers));
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i >= std::size(reals)) {
            if (platform::LeadingSettingNumber(fields[i], true))
                *integers[i - std::size(reals)] = numtext::ParseLeadingInt(fields[i]);
            continue;
        }
        double value = 0.0;
        const char* fault = ReadNumber(fields[i], reals[i].bound, value);
        if (!fault && std::fabs(value) > std::numeric_limits<float>::max())
            fault = "hodnota je příliš velká";
        if (fault)
            report.warnings.push_back(
                RefusedValue(place, "Corrections", reals[i].key, fields[i], fault, *reals[i].member));
        else
            *reals[i].member = static_cast<double>(static_cast<float>(value));
    }
    return tool;
}

// ---- INI format: one table for reading and writing ---------------------------------------------

enum class Conv { Int, Flag, Double, Color, Text };

struct IniKey {
    std::string_view section;
    std::string_view key;
    Conv conv;
    void* (*member)(CSimConfig&);
    Bound bound = Bound::Finite;  // of a Double
};

#define SIM_MEMBER(expr) [](CSimConfig& c) -> void* { return &c.expr; }

const IniKey kIniKeys[] = {
    {"SwapG2G3", "Swap", Conv::Int, SIM_MEMBER(Swap)},
    {"Positions", "ZeroX", Conv::Double, SIM_MEMBER(ZeroX)},
    {"Positions", "ZeroZ", Conv::Double, SIM_MEMBER(ZeroZ)},
    {"Positions", "X", Conv::Double, SIM_MEMBER(X)},
    {"Positions", "Z", Conv::Double, SIM_MEMBER(Z)},
    {"Positions", "ToolPointX", Conv::Double, SIM_MEMBER(ToolPointX)},
    {"Positions", "ToolPointZ", Conv::Double, SIM_MEMBER(ToolPointZ)},
    {"Positions", "StartPosX", Conv::Double, SIM_MEMBER(StartPosX)},
    {"Positions", "StartPosZ", Conv::Double, SIM_MEMBER(StartPosZ)},
    {"Positions", "UseStartPos", Conv::Flag, SIM_MEMBER(UseStartPos)},
    {"ActiveTool", "Tool", Conv::Int, SIM_MEMBER(ActiveTool)},
    {"Spindle", "Type", Conv::Int, SIM_MEMBER(Spindle.Type)},
    {"Spindle", "L1", Conv::Double, SIM_MEMBER(Spindle.L1), Bound::Size},
    {"Spindle", "L2", Conv::Double, SIM_MEMBER(Spindle.L2), Bound::Size},
    {"Spindle", "S1", Conv::Double, SIM_MEMBER(Spindle.S1), Bound::Size},
    {"Spindle", "S2", Conv::Double, SIM_MEMBER(Spindle.S2), Bound::Size},
    {"Spindle", "D", Conv::Double, SIM_MEMBER(Spindle.D), Bound::Size},
    {"Solid", "L", Conv::Double, SIM_MEMBER(Solid.L), Bound::PositiveSize},
    {"Solid", "D", Conv::Double, SIM_MEMBER(Solid.D), Bound::PositiveSize},
    {"Solid", "D1", Conv::Double, SIM_MEMBER(Solid.D1), Bound::Size},
    {"Solid", "W", Conv::Double, SIM_MEMBER(Solid.W), Bound::Size},
    {"Horse", "Visible", Conv::Flag, SIM_MEMBER(Visible)},
    {"SimParams", "CheckColision", Conv::Flag, SIM_MEMBER(CheckColision)},
    {"SimParams", "SimStep", Conv::Double, SIM_MEMBER(SimStep), Bound::Positive},
    {"SimParams", "InitSolid", Conv::Flag, SIM_MEMBER(InitSolid)},
    {"SimParams", "SolidName", Conv::Text, SIM_MEMBER(SolidName)},
    {"SimParams", "FollowTool", Conv::Flag, SIM_MEMBER(FollowTool)},
    {"SimView", "Type", Conv::Int, SIM_MEMBER(ViewType)},
    {"SimView", "ShowPath", Conv::Flag, SIM_MEMBER(ShowPath)},
    {"SimView", "ShowCuttedArea", Conv::Flag, SIM_MEMBER(ShowCuttedArea)},
    {"SimView", "ShowArcCenters", Conv::Flag, SIM_MEMBER(ShowArcCenters)},
    {"Colors", "Axis", Conv::Color, SIM_MEMBER(Color.Axis)},
    {"Colors", "Edge", Conv::Color, SIM_MEMBER(Color.Edge)},
    {"Colors", "DarkEdge", Conv::Color, SIM_MEMBER(Color.DarkEdge)},
    {"Colors", "Tool", Conv::Color, SIM_MEMBER(Color.Tool)},
    {"Colors", "Cutter", Conv::Color, SIM_MEMBER(Color.Cutter)},
    {"Colors", "Spindle", Conv::Color, SIM_MEMBER(Color.Spindle)},
    {"Colors", "SpindleFille", Conv::Color, SIM_MEMBER(Color.SpindleFille)},
    {"Colors", "Horse", Conv::Color, SIM_MEMBER(Color.Horse)},
    {"Colors", "Fill", Conv::Color, SIM_MEMBER(Color.Fill)},
    {"Colors", "Back", Conv::Color, SIM_MEMBER(Color.Back)},
    {"Colors", "ZeroPoint", Conv::Color, SIM_MEMBER(Color.ZeroPoint)},
    {"Colors", "RefPoint", Conv::Color, SIM_MEMBER(Color.RefPoint)},
    {"Colors", "ToolPoint", Conv::Color, SIM_MEMBER(Color.ToolPoint)},
    {"ZeroOffsets", "X1", Conv::Double, SIM_MEMBER(ZeroOffsets[0].X)},
    {"ZeroOffsets", "Y1", Conv::Double, SIM_MEMBER(ZeroOffsets[0].Y)},
    {"ZeroOffsets", "Z1", Conv::Double, SIM_MEMBER(ZeroOffsets[0].Z)},
    {"ZeroOffsets", "X2", Conv::Double, SIM_MEMBER(ZeroOffsets[1].X)},
    {"ZeroOffsets", "Y2", Conv::Double, SIM_MEMBER(ZeroOffsets[1].Y)},
    {"ZeroOffsets", "Z2", Conv::Double, SIM_MEMBER(ZeroOffsets[1].Z)},
    {"ZeroOffsets", "X3", Conv::Double, SIM_MEMBER(ZeroOffsets[2].X)},
    {"ZeroOffsets", "Y3", Conv::Double, SIM_MEMBER(ZeroOffsets[2].Y)},
    {"ZeroOffsets", "Z3", Conv::Double, SIM_MEMBER(ZeroOffsets[2].Z)},
    {"ZeroOffsets", "X4", Conv::Double, SIM_MEMBER(ZeroOffsets[3].X)},
    {"ZeroOffsets", "Y4", Conv::Double, SIM_MEMBER(ZeroOffsets[3].Y)},
    {"ZeroOffsets", "Z4", Conv::Double, SIM_MEMBER(ZeroOffsets[3].Z)},
};

#undef SIM_MEMBER

constexpr std::string_view kToolsSection = "Tools";
constexpr int kToolFields = 9;  // name, PrimX, PrimZ, SecX, SecZ, R, Kind, Diameter, Extra2

void ReadIniKey(const std::filesystem::path& file, const platform::ProfileText& profile, const IniKey& entry,
                CSimConfig& config, ReadReport& report)
{
    const std::optional<std::string> value = profile.Value(entry.section, entry.key);
    if (!value)
        return;
    const std::string& text = *value;
    void* member = entry.member(config);
    switch (entry.conv) {
    case Conv::Int:
        *static_cast<int32_t*>(member) = numtext::ParseLeadingInt(text);
        break;
    case Conv::Flag:
        *static_cast<int32_t*>(member) = numtext::ParseLeadingInt(text) != 0;
        break;
    case Conv::Double:
        TakeNumber(text, entry.bound, *static_cast<double*>(member), file.string(), entry.section, entry.key, report);
        break;
    case Conv::Color:
        // A colour reference as the 32-bit signed number it is written as (no palette here).
        *static_cast<ColorRef*>(member) = static_cast<ColorRef>(numtext::ParseLeadingInt(text));
        break;
    case Conv::Text:
        *static_cast<std::string*>(member) = text;
        break;
    }
}

std::string FormatIniValue(const IniKey& entry, const CSimConfig& config)
{
    // The table's accessors take a mutable object; reading through them changes nothing.
    void* member = entry.member(const_cast<CSimConfig&>(config));
    switch (entry.conv) {
    case Conv::Int:
    case Conv::Flag:
        return std::to_string(*static_cast<int32_t*>(member));
    case Conv::Double:
        return numtext::FormatShortest(*static_cast<double*>(member));
    case Conv::Color:
        return std::to_string(static_cast<int32_t>(*static_cast<ColorRef*>(member)));
    case Conv::Text:
        return *static_cast<std::string*>(member);
    }
    return {};
}

void ReadIniTools(const std::filesystem::path& file, const platform::ProfileText& profile, CSimConfig& config,
                  ReadReport& report)
{
    const int count = profile.Int(kToolsSection, "NItems", 0);
    if (count <= 0)
        return;
    config.Tools.Flush(LinearArray<SIMPLE_TOOL_TYPE>::FlushKeepBlock);
    // Only the keys Tool1 .. Tool<count> that are there, in number order: a huge count costs
    // nothing beyond the keys present.
    std::vector<int> present;
    for (const std::string& line : profile.Section(kToolsSection)) {
        const std::string_view key = Trim(std::string_view(line).substr(0, line.find('=')));
        if (key.size() < 5 || !platform::EqualsNoCase(key.substr(0, 4), "Tool"))
            continue;
        const int32_t number = numtext::ParseDecimalPrefix(key.substr(4));
        if (number >= 1 && number <= count && std::to_string(number) == key.substr(4))
            present.push_back(number);
    }
    std::sort(present.begin(), present.end());
    present.erase(std::unique(present.begin(), present.end()), present.end());
    for (const int i : present) {
        const std::string value = profile.Value(kToolsSection, "Tool" + std::to_string(i)).value_or("");
        const std::vector<std::string_view> fields = SplitFields(value, ",\r\n", kToolFields);
        if (fields.empty())
            continue;
        SIMPLE_TOOL_TYPE tool = SIMPLE_TOOL_TYPE::Zero();
        tool.Number = i;
        // A name beyond the record's 255 characters is cut; the rest of the tool still counts.
        SetToolName(tool, fields[0]);
        // The reals by their field: PrimX to R are the second to sixth, Diameter the eighth.
        const struct {
            size_t field;
            double* member;
            std::string_view key;
            Bound bound;
        } reals[] = {{1, &tool.PrimX, "PrimX", Bound::Finite}, {2, &tool.PrimZ, "PrimZ", Bound::Finite},
                     {3, &tool.SecX, "SecX", Bound::Finite},   {4, &tool.SecZ, "SecZ", Bound::Finite},
                     {5, &tool.R, "R", Bound::Size},           {7, &tool.Diameter, "Diameter", Bound::Size}};
        for (const auto& real : reals) {
            if (real.field < fields.size())
                TakeNumber(fields[real.field], real.bound, *real.member, file.string(), kToolsSection,
                           "Tool" + std::to_string(i) + " " + std::string(real.key), report);
        }
        if (fields.size() > 6)
            tool.Kind = fields[0].starts_with('@') ? 10 : numtext::ParseLeadingInt(fields[6]);
        if (fields.size() > 8)
            tool.Extra2 = numtext::ParseLeadingInt(fields[8]);
        config.Tools.Add(tool);
    }
}

std::string FormatTool(const SIMPLE_TOOL_TYPE& tool)
{
    std::string name = ToolName(tool);
    // An empty name would hold no place among the fields and shift the numbers after it.
    if (name.empty())
        name = "#9";
    std::string text = name;
    for (double value : {tool.PrimX, tool.PrimZ, tool.SecX, tool.SecZ, tool.R}) {
        text += ',';
        numtext::AppendShortest(text, value);
    }
    text += ',' + std::to_string(tool.Kind) + ',';
    numtext::AppendShortest(text, tool.Diameter);
    text += ',' + std::to_string(tool.Extra2);
    return text;
}

// The key numbers of the tools: their own numbers when those are distinct and positive (a tool
// list with gaps reads back with its numbers), else their positions.
std::vector<int> ToolKeyNumbers(const CSimConfig& config)
{
    std::vector<int> numbers;
    for (const SIMPLE_TOOL_TYPE& tool : config.Tools)
        numbers.push_back(tool.Number);
    std::vector<int> sorted = numbers;
    std::sort(sorted.begin(), sorted.end());
    const bool usable =
        sorted.empty() || (sorted.front() > 0 && std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end());
    if (!usable) {
        for (size_t i = 0; i < numbers.size(); ++i)
            numbers[i] = static_cast<int>(i) + 1;
    }
    return numbers;
}

bool IsOwnSection(std::string_view name)
{
    if (platform::EqualsNoCase(name, kToolsSection))
        return true;
    for (const IniKey& entry : kIniKeys) {
        if (platform::EqualsNoCase(name, entry.section))
            return true;
    }
    return false;
}

// The lines of an INI-format file outside the sections the settings own, to be written after them.
std::string ForeignSections(const std::filesystem::path& file)
{
    std::string bytes;
    if (ReadSettingsBytes(file, bytes) || IsV1Text(bytes))
        return {};
    std::istringstream in(bytes);
    std::string kept;
    bool keep = true;
    bool inSection = false;
    std::string line;
    while (std::getline(in, line)) {
        const std::string_view trimmed = Trim(line);
        if (trimmed.starts_with('[')) {
            const size_t close = trimmed.find(']');
            const std::string_view name =
                Trim(trimmed.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
            keep = !IsOwnSection(name);
            inSection = true;
        } else if (!inSection && trimmed.starts_with(kIniHeader)) {
            continue;
        }
        if (keep && (inSection || !trimmed.empty()))
            kept += line + "\n";
    }
    return kept;
}

}  // namespace

std::optional<std::string> ReadIniValue(const std::filesystem::path& file, std::string_view section,
                                        std::string_view key)
{
    std::string text = platform::ReadProfileString(file, section, key, kMissing);
    if (text == kMissing)
        return std::nullopt;
    return text;
}

std::string ReadErrorText(const std::string& reason)
{
    std::string text = "Chyba při čtení konfiguračního souboru\n" + reason;
    // The message box's text held at most 519 characters; cut on a character boundary.
    if (text.size() > 519) {
        size_t length = 519;
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
        text.resize(length);
    }
    return text;
}

namespace {

ReadReport ReadV1Lines(const std::filesystem::path& file, V1Lines&& text, CSimConfig& config,
                       LatheMachineSettings& machine)
{
    ReadReport report;
    const CSimConfig::Blank before = config.Solid;
    V1Reader r(file, report);
    V1Lines& lines = r.lines;
    lines = std::move(text);
    if (!lines.HasV1Header()) {
        report.error = file.string() + ": " + "not a V1.0 settings file";
        return report;
    }

    // Corrections, searched from line 2. Tool k takes the (k + 1)-th correction line below; files
    // written for this layout rely on it.
    std::vector<SIMPLE_TOOL_TYPE> corrections;
    lines.Next();
    if (lines.FindSection("Corrections")) {
        int32_t count = 0;
        r.Int(count);
        const int wanted = std::min(count, kMaxCorrections);
        for (int i = 0; i < wanted; ++i) {
            const int lineNumber = lines.NextLineNumber();
            const auto line = lines.Next();
            if (!line)
                break;
            corrections.push_back(ParseCorrection(*line, i, r.Place(lineNumber), report));
        }
    }

    // The reference point of a V1.0 file is not used: it is reset whether the section is there or not.
    if (lines.FindSection("ReferencePoint")) {
        r.Skip();
        r.Skip();
    }
    lines.Rewind();
    machine.RefX = 80.0;
    machine.RefZ = 0.0;

    if (lines.FindSection("SwapG2G3"))
        r.Int(config.Swap);
    else
        config.Swap = 0;

    lines.Rewind();
    if (lines.FindSection("Tools")) {
        config.Tools.Flush(LinearArray<SIMPLE_TOOL_TYPE>::FlushKeepBlock);
        int32_t count = 0;
        r.Int(count);
        r.Int(config.ToolListActive);
        for (int k = 1; k <= count; ++k) {
            if (const auto next = lines.Peek(); next && StartsLaterSection(*next)) {
                // A count beyond the tool lines would read the sections below as tools.
                report.warnings.push_back(file.string() + "(" + std::to_string(lines.NextLineNumber()) +
                                          "): počet nástrojů " + std::to_string(count) +
                                          " přesahuje řádky nástrojů v souboru, načteno " + std::to_string(k - 1));
                break;
            }
            const int lineNumber = lines.NextLineNumber();
            const auto line = lines.Next();
            if (!line)
                break;
            SIMPLE_TOOL_TYPE tool = static_cast<size_t>(k) < corrections.size() ? corrections[static_cast<size_t>(k)]
                                                                                : SIMPLE_TOOL_TYPE::Zero();
            const std::vector<std::string_view> fields = SplitFields(*line, "\t", 3);
            SetToolName(tool, fields.empty() ? std::string_view("#9") : fields[0]);
            tool.Kind = 9;
            double diameter = 0.0;
            if (fields.size() > 1)
                TakeNumber(fields[1], Bound::Size, diameter, r.Place(lineNumber), kToolsSection,
                           "Tool" + std::to_string(k) + " Diameter", report);
            tool.R = diameter / 2.0;
            tool.Extra2 = fields.size() > 2 ? numtext::ParseLeadingInt(fields[2]) : 0;
            tool.Number = k;
            config.Tools.Add(tool);
        }
    }

    if (lines.FindSection("Positions")) {
        r.Double(config.ToolPointX, "Positions", "ToolPointX");
        r.Double(config.ToolPointZ, "Positions", "ToolPointZ");
        r.Double(config.ZeroX, "Positions", "ZeroX");
        r.Double(config.ZeroZ, "Positions", "ZeroZ");
        r.Double(config.X, "Positions", "X");
        config.StartPosX = config.X;
        r.Double(config.Z, "Positions", "Z");
        config.StartPosZ = config.Z;
        config.UseStartPos = 0;
    }
    if (lines.FindSection("ActiveTool"))
        r.Int(config.ActiveTool);
    if (lines.FindSection("Spindle")) {
        r.Int(config.Spindle.Type);
        r.Double(config.Spindle.L1, "Spindle", "L1", Bound::Size);
        r.Double(config.Spindle.L2, "Spindle", "L2", Bound::Size);
        r.Double(config.Spindle.S1, "Spindle", "S1", Bound::Size);
        r.Double(config.Spindle.S2, "Spindle", "S2", Bound::Size);
        r.Double(config.Spindle.D, "Spindle", "D", Bound::Size);
    }
    if (lines.FindSection("Solid")) {
        r.Double(config.Solid.L, "Solid", "L", Bound::PositiveSize);
        r.Double(config.Solid.D, "Solid", "D", Bound::PositiveSize);
        r.Double(config.Solid.D1, "Solid", "D1", Bound::Size);
        r.Double(config.Solid.W, "Solid", "W", Bound::Size);
    }
    if (lines.FindSection("Machine")) {
        // Taken as written: this file holds the diameter itself, and no lower limit applies.
        r.Double(machine.WorkDiameter, "Machine", "WorkDiameter");
        r.Double(machine.MAXZ, "Machine", "MAXZ");
        r.Skip();
        machine.WorkZStart = 0.0;
    }
    if (lines.FindSection("Horse")) {
        r.Double(machine.HorseD, "Horse", "D", Bound::Size);
        r.Double(machine.HorseL, "Horse", "L", Bound::Size);
        r.Double(machine.HorseAlfa, "Horse", "Alfa");
        r.Flag(config.Visible);
    }
    if (lines.FindSection("SimParams")) {
        r.Skip();
        r.Flag(machine.AutoChangeTool);
        r.Flag(machine.ShowFuncInfo);
        r.Flag(config.CheckColision);
        r.Double(config.SimStep, "SimParams", "SimStep", Bound::Positive);
        r.Int(config.InitSolid);
        r.Int(config.FollowTool);
        std::string_view name;
        if (r.Value(name))
            config.SolidName = std::string(name);
    } else {
        config.SolidName.clear();
    }
    if (lines.FindSection("SimView")) {
        r.Int(config.ViewType);
        r.Flag(config.ShowPath);
        r.Flag(config.ShowCuttedArea);
        r.Flag(config.ShowArcCenters);
    }
    if (lines.FindSection("SimColors")) {
        r.Color(config.Color.Edge);
        r.Color(config.Color.Back);
        r.Color(config.Color.Fill);
        config.Color.RefPoint = 0x0000C0;
        config.Color.ZeroPoint = 0x00C000;
        config.Color.ToolPoint = 0xFFFFFF;
        config.Color.Axis = 0xFFFFFF;
        config.Color.SpindleFille = config.Color.Back;
        config.Color.Spindle = 0x00FFFF;
        config.Color.Horse = 0x00FFFF;
        config.Color.DarkEdge = 0x808080;
        config.Color.Tool = 0xFFFFFF;
        config.Color.Cutter = 0x0000FF;
    }
    if (lines.FindSection("ZeroOffsets")) {
        for (CSimConfig::ZeroOffset& offset : config.ZeroOffsets) {
            const std::string n = std::to_string(&offset - config.ZeroOffsets + 1);
            r.Double(offset.X, "ZeroOffsets", "X" + n);
            r.Double(offset.Y, "ZeroOffsets", "Y" + n);
            r.Double(offset.Z, "ZeroOffsets", "Z" + n);
        }
    } else {
        for (CSimConfig::ZeroOffset& offset : config.ZeroOffsets)
            offset = {};
    }
    machine.RefZ -= machine.WorkZStart;
    CheckStockFits(file, before, config, report);
    return report;
}

// Parsed once: every key is found in constant time, so a long tools table reads in linear time.
ReadReport ReadIniText(const std::filesystem::path& file, std::string_view bytes, CSimConfig& config)
{
    ReadReport report;
    const CSimConfig::Blank before = config.Solid;
    const platform::ProfileText profile(bytes);
    ReadIniKey(file, profile, kIniKeys[0], config, report);  // SwapG2G3 comes before the tools
    ReadIniTools(file, profile, config, report);
    for (size_t i = 1; i < std::size(kIniKeys); ++i)
        ReadIniKey(file, profile, kIniKeys[i], config, report);
    CheckStockFits(file, before, config, report);
    return report;
}

// The report of a file that could not be read at all.
ReadReport Unreadable(const std::filesystem::path& file, const std::error_code& error)
{
    ReadReport report;
    report.error = file.string() + ": " + error.message();
    return report;
}

}  // namespace

ReadReport ReadV1File(const std::filesystem::path& file, CSimConfig& config, LatheMachineSettings& machine)
{
    V1Lines lines;
    std::error_code error;
    if (!lines.Load(file, error))
        return Unreadable(file, error);
    return ReadV1Lines(file, std::move(lines), config, machine);
}

ReadReport ReadIniFile(const std::filesystem::path& file, CSimConfig& config)
{
    std::string bytes;
    if (const std::error_code error = ReadSettingsBytes(file, bytes))
        return Unreadable(file, error);
    return ReadIniText(file, bytes, config);
}

ReadReport ReadSettingsFile(const std::filesystem::path& file, CSimConfig& config, LatheMachineSettings& machine)
{
    std::string bytes;
    if (const std::error_code error = ReadSettingsBytes(file, bytes))
        return Unreadable(file, error);
    V1Lines lines;
    lines.SetText(bytes);
    if (lines.HasV1Header())
        return ReadV1Lines(file, std::move(lines), config, machine);
    return ReadIniText(file, bytes, config);
}

std::string IniFileText(const CSimConfig& config)
{
    std::string text(kIniHeader);
    text += "\n";
    std::string_view section;
    auto openSection = [&](std::string_view name) {
        if (name == section)
            return;
        section = name;
        text += "\n[";
        text += name;
        text += "]\n";
    };
    for (const IniKey& entry : kIniKeys) {
        openSection(entry.section);
        text += entry.key;
        text += '=';
        text += FormatIniValue(entry, config);
        text += '\n';
        if (entry.section == "SwapG2G3") {
            openSection(kToolsSection);
            const std::vector<int> numbers = ToolKeyNumbers(config);
            const int count = numbers.empty() ? 0 : *std::max_element(numbers.begin(), numbers.end());
            text += "NItems=" + std::to_string(count) + "\n";
            for (int i = 0; i < config.Tools.GetItemsInContainer(); ++i)
                text +=
                    "Tool" + std::to_string(numbers[static_cast<size_t>(i)]) + "=" + FormatTool(config.Tools[i]) + "\n";
        }
    }
    return text;
}

bool WriteIniFile(const std::filesystem::path& file, const CSimConfig& config, std::string& error,
                  const std::filesystem::path& program)
{
    std::string text = IniFileText(config);
    const std::string foreign = ForeignSections(file);
    if (!foreign.empty())
        text += "\n" + foreign;

    // Written beside the file and renamed over it: a failed write leaves the old file whole.
    if (const std::error_code failure = platform::ReplaceFileContents(file, text, program)) {
        error = "Chyba při zápisu konfiguračního souboru\n" + file.string() + ": " +
                platform::WriteErrorText(file, failure);
        return false;
    }
    return true;
}

}  // namespace simsettings

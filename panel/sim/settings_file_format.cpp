// Format detection, the V1.0 line reader and the swap flag of a part program's settings file.
#include "panel/sim/settings_file_format.h"

#include <algorithm>
#include <iterator>

#include "core/script/number_text.h"
#include "platform/file_read.h"
#include "platform/profile.h"

namespace simsettings {

// Splits a settings file's text into lines held in memory and tells the format from the first of
// them. The functions that take a path go through this bounded read, then work on the bytes alone.
// V1Lines must be filled by Load or SetText before a search; FindSection and Next then share one
// position, so a section is found first and its values are read in order after it.
std::error_code ReadSettingsBytes(const std::filesystem::path& file, std::string& bytes)
{
    return platform::ReadFileBounded(file, platform::kMaxDataFileBytes, bytes);
}

bool V1Lines::Load(const std::filesystem::path& file, std::error_code& error)
{
    std::string text;
    error = ReadSettingsBytes(file, text);
    if (error)
        return false;
    SetText(text);
    return true;
}

void V1Lines::SetText(std::string_view text)
{
    m_lines.clear();
    m_next = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        // A line of the reader's buffer: up to and including '\n', at most kMaxLine characters.
        const size_t end = text.find('\n', pos);
        // The length counts the line end, so 300 characters plus '\n' give pieces of 255 and 46,
        // stored as lines of 255 and 45 characters. Exactly 255 characters plus '\n' leave an
        // extra empty line.
        size_t length = (end == std::string_view::npos ? text.size() : end + 1) - pos;
        if (length > kMaxLine)
            length = kMaxLine;
        std::string_view line = text.substr(pos, length);
        pos += length;
        if (!line.empty() && line.back() == '\n')
            line.remove_suffix(1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        m_lines.emplace_back(line);
    }
}

bool V1Lines::HasV1Header() const
{
    return !m_lines.empty() && m_lines[0].find(kV1Header) != std::string::npos;
}

bool V1Lines::FindSection(std::string_view name)
{
    while (m_next < m_lines.size()) {
        if (m_lines[m_next++].find(name) != std::string::npos)
            return true;
    }
    // No wrap-around: a section above the start position is missed by this call, but the rewind
    // lets the next call find it.
    m_next = 0;
    return false;
}

std::optional<std::string_view> V1Lines::Next()
{
    if (m_next >= m_lines.size()) {
        // Counted on past the end, so that each missing line has its own number.
        ++m_next;
        return std::nullopt;
    }
    return std::string_view(m_lines[m_next++]);
}

std::optional<std::string_view> V1Lines::Peek() const
{
    if (m_next >= m_lines.size())
        return std::nullopt;
    return std::string_view(m_lines[m_next]);
}

bool IsV1Text(std::string_view text)
{
    // Without a '\n', find gives npos and the minimum falls back to kMaxLine.
    const std::string_view first = text.substr(0, std::min(text.find('\n'), V1Lines::kMaxLine));
    return first.find(kV1Header) != std::string_view::npos;
}

bool IsV1File(const std::filesystem::path& file)
{
    std::string bytes;
    return !ReadSettingsBytes(file, bytes) && IsV1Text(bytes);
}

int ReadSwapG2G3(const std::filesystem::path& file)
{
    std::string bytes;
    if (ReadSettingsBytes(file, bytes))
        return 0;
    V1Lines lines;
    lines.SetText(bytes);
    if (lines.HasV1Header()) {
        if (!lines.FindSection("SwapG2G3"))
            return 0;
        const auto value = lines.Next();
        return value ? numtext::ParseLeadingInt(*value) : 0;
    }
    return platform::ProfileText(bytes).Int("SwapG2G3", "Swap", 0);
}

}  // namespace simsettings

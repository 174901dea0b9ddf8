// The two formats of a part program's settings file (".SET"): telling them apart, the line reader of
// the older line-oriented format, and the G2/G3 swap flag that the compiler reads from either.
// Linked into the panel's settings loader and into the compiler, so both read the flag alike.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace simsettings {

// The bytes of a settings file, read up to the bound; the system's error (file_too_large past the
// bound) when it cannot be read.
std::error_code ReadSettingsBytes(const std::filesystem::path& file, std::string& bytes);

// Line 1 of a V1.0 file holds this anywhere; every other file is read as an INI file.
inline constexpr std::string_view kV1Header = ";TOLVANEX Config Data File V1.0";
// Line 1 of the INI-format files this system writes (an INI comment, never tested on reading).
inline constexpr std::string_view kIniHeader = ";Kavor Config Data File V3.0";

// A file read line by line as the V1.0 reader takes it: a line holds at most 255 characters
// including its line end (a longer one reads as several), CR LF counts as one line end.
class V1Lines {
public:
    static constexpr size_t kMaxLine = 255;

    // Reads the whole file (up to the bound); false with the system's error when it cannot be read.
    bool Load(const std::filesystem::path& file, std::error_code& error);
    // Splits text as if it had been read from a file.
    void SetText(std::string_view text);

    // Line 1 holds the V1.0 header.
    bool HasV1Header() const;

    // Searches from the current position for a line containing name (with case); the matched
    // line is consumed. Not found: the position goes back to line 1 and the answer is false.
    bool FindSection(std::string_view name);
    // The next line without its line end, or nothing at the end of the file (each read there
    // still moves the line number on).
    std::optional<std::string_view> Next();
    // The line the next read takes, without taking it; nothing at the end of the file.
    std::optional<std::string_view> Peek() const;
    // The next read takes line 1 again.
    void Rewind() { m_next = 0; }
    // 1-based number of the line the next read takes.
    int NextLineNumber() const { return static_cast<int>(m_next) + 1; }
    bool AtEnd() const { return m_next >= m_lines.size(); }

private:
    std::vector<std::string> m_lines;  // without their line ends
    size_t m_next = 0;
};

// True when the first line of a file's text, as V1Lines takes it, holds the V1.0 header.
bool IsV1Text(std::string_view text);
// True when the file's first line holds the V1.0 header. False for a missing or unreadable file.
bool IsV1File(const std::filesystem::path& file);

// The G2/G3 swap value of a settings file in either format ("SwapG2G3" then the value line in a
// V1.0 file, key "Swap" of section "SwapG2G3" in an INI file); 0 when the file or value is missing.
int ReadSwapG2G3(const std::filesystem::path& file);

}  // namespace simsettings

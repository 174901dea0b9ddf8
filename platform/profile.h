// The INI profile API: reads and writes of "key=value" lines in "[section]"s, with the desktop
// system's profile semantics that stored INI and settings files rely on. Safe from any thread.
//
// Section and key names compare without regard to ASCII case; the first section of a name is the
// only one searched, and the first key of a name in it wins. Lines whose first non-blank character
// is ';' are comments. Blanks around names and values are trimmed; a value enclosed in a matching
// pair of quotes (" or ') loses them. Backslashes are ordinary characters. A missing file, section
// or key gives the default, and so does a file that cannot be read (ProfileReadError says why).
// Text is bytes (UTF-8); numbers never depend on the user's locale.
#pragma once

#include <cstddef>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/platform_api.h"

namespace platform {

// Why the reads of file give their defaults although it exists: it cannot be read (no regular
// file, larger than kMaxDataFileBytes, no permission). Empty for a file that reads, or none.
PLATFORM_API std::error_code ProfileReadError(const std::filesystem::path& file);

// The value of key in section, or defaultValue.
PLATFORM_API std::string ReadProfileString(const std::filesystem::path& file, std::string_view section,
                                           std::string_view key, std::string_view defaultValue = {});
// The leading decimal integer of the value (optional sign, e.g. " 12abc" -> 12, "-5" -> -5), or
// defaultValue when the key is missing or the value does not start with a number. Values beyond
// the int range saturate.
PLATFORM_API int ReadProfileInt(const std::filesystem::path& file, std::string_view section, std::string_view key,
                                int defaultValue);
// The leading decimal number of the value ("1.5", "-2e3", "7mm" -> 7; '.' is the decimal point
// whatever the locale), or defaultValue when the key is missing, holds no number or one out of range.
PLATFORM_API double ReadProfileDouble(const std::filesystem::path& file, std::string_view section, std::string_view key,
                                      double defaultValue);
// What a number read with ReadProfileNumber must be.
enum class ProfileNumber {
    kFinite,       // any finite number
    kNotNegative,  // finite, 0 or above
    kPositive,     // finite, above 0
};
// The number the value states when it is what the rule asks for and not above highest. The value
// is one decimal number, with '.' or ',' as its decimal point (a part program's "1,5"), alone or
// followed by blanks and a remark (one that does not go on as a number: "1 500" is none); text glued to the number ("0x10", "7mm", "1,5,3") makes it no
// number. A missing key gives defaultValue; so does a value that is no number, breaks the rule or
// lies above highest, and then *complaint (when given) receives the text that names the key
// (ProfileValueComplaint). *complaint is left alone otherwise.
PLATFORM_API double ReadProfileNumber(const std::filesystem::path& file, std::string_view section, std::string_view key,
                                      double defaultValue, ProfileNumber rule, std::string* complaint,
                                      double highest = std::numeric_limits<double>::infinity());
// The number a value's text states, read as ReadProfileNumber reads it (for values a reader gets as
// text through a host), or nothing when it states none.
PLATFORM_API std::optional<double> StatedNumber(std::string_view value);
// The text that names a key whose value a reader refused (Czech, as the user sees it):
// "Hodnota KEY v sekci [SECTION] souboru INI není číslo." when it is no number, "... je větší než
// HIGHEST." above highest, otherwise as the rule says: "... nesmí být záporná.", "... není kladné
// číslo." or, for a positive value below a lowest one the reader needs, "... je menší než LOWEST.".
PLATFORM_API std::string ProfileValueComplaint(std::string_view section, std::string_view key, ProfileNumber rule,
                                               bool isNumber, double value = 0, double lowest = 0,
                                               double highest = std::numeric_limits<double>::infinity());
// The lines of the section in file order as "key=value" (trimmed, quotes kept); lines without '='
// come as they stand; comments and blank lines are left out. Empty when file or section is missing.
PLATFORM_API std::vector<std::string> ReadProfileSection(const std::filesystem::path& file, std::string_view section);
// A profile parsed once from a file's bytes, with the reads above: for a reader that takes many
// keys of one file, each in constant time.
class PLATFORM_API ProfileText {
public:
    explicit ProfileText(std::string_view bytes);
    ~ProfileText();
    ProfileText(const ProfileText&) = delete;
    ProfileText& operator=(const ProfileText&) = delete;

    // The value of key in section (quotes taken off as ReadProfileString does), or nothing.
    std::optional<std::string> Value(std::string_view section, std::string_view key) const;
    // The value's leading integer as ReadProfileInt takes it.
    int Int(std::string_view section, std::string_view key, int defaultValue) const;
    // The section's lines as ReadProfileSection gives them.
    std::vector<std::string> Section(std::string_view section) const;

private:
    struct Index;
    std::unique_ptr<Index> m_index;
};

// Sets key in section to value, keeping every other line of the file (comments, other sections,
// order, line ends); creates the key, section or file when missing. The file is replaced at once
// (written beside it, then renamed). false when the file cannot be read or written (read-only
// included), or when a name or the value would break the file's lines (a line break; '=' in a
// key; ']' in a section; an empty name; a key starting with ';' or '[').
PLATFORM_API bool WriteProfileString(const std::filesystem::path& file, std::string_view section, std::string_view key,
                                     std::string_view value);

}  // namespace platform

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
// A number as a setting's value writes it: blanks, an optional sign, digits with '.' or ',' as the
// decimal point (a part program's "1,5"), and after digits without a comma an exponent ("2.5e-3";
// "1,5e3" is 1,5 followed by "e3"). Text without a digit ("", "abc", "nan", "inf") holds none.
struct SettingNumber {
    double value = 0;       // +-infinity for a number beyond the range of double, +-0 below it
    std::string_view rest;  // what follows the number, blanks trimmed
    // Nothing follows, or after blanks a remark that does not go on as a number: "5000 mm/min" is
    // whole, "1 500", "300mm" and "1,5e3" are not.
    bool whole = false;
};
// The number that leads value, or nothing when none does. With integer, only digits count: a point
// or an exponent is text after the number ("10.5" is 10 followed by ".5").
PLATFORM_API std::optional<SettingNumber> LeadingSettingNumber(std::string_view value, bool integer = false);

// What a number read with ReadProfileNumber must be.
enum class ProfileNumber {
    kFinite,       // any number
    kNotNegative,  // 0 or above
    kPositive,     // above 0
};
// The numbers a key takes: one against its sign gives the default; one the sign takes but outside
// [lowest, highest] is held at the nearer bound. Under kNotNegative 0 stands whatever lowest says:
// there it means none, or keep what there was.
struct ProfileNumberRule {
    ProfileNumber sign = ProfileNumber::kFinite;
    double lowest = -std::numeric_limits<double>::infinity();
    double highest = std::numeric_limits<double>::infinity();
    bool integer = false;  // digits only (see LeadingSettingNumber), held within the int range
    // The key whose value lowest is (EndAngle's lowest is StartAngle's value), named with it where
    // the value is held at it ("je menší než StartAngle (45)"); null: lowest is a bound of its own.
    const char* lowestKey = nullptr;
    // A switch: a number that rounds (half away from zero) to 0 is off, any other on; taken as 0 or
    // 1, any other value named ("není 0 ani 1").
    bool onOff = false;
};
// The number a key's value (nothing for a missing key) gives under rule: the number that leads it,
// held within the rule's bounds. A missing key gives defaultValue; so do a value without a number
// (empty, "abc", "nan", "inf"), a number against the rule's sign and one beyond the range of
// double on a side without a bound. Whenever the value is not taken as one whole number as written,
// *complaint (when given) receives the Czech text that names the key, what is wrong with the value
// and the value taken ("Hodnota FMAX v sekci [CNC] souboru INI je větší než 1000000. Platí největší
// hodnota 1000000."); it is left alone otherwise.
PLATFORM_API double TakeProfileNumber(std::string_view section, std::string_view key,
                                      std::optional<std::string_view> value, double defaultValue,
                                      const ProfileNumberRule& rule, std::string* complaint);
// TakeProfileNumber on the value of key in section of file.
PLATFORM_API double ReadProfileNumber(const std::filesystem::path& file, std::string_view section, std::string_view key,
                                      double defaultValue, const ProfileNumberRule& rule, std::string* complaint);
// The text that names a key whose value holds no number (Czech, as the user sees it):
// "Hodnota KEY v sekci [SECTION] souboru INI není číslo.".
PLATFORM_API std::string NoNumberComplaint(std::string_view section, std::string_view key);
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

// The INI profile API over the file's lines: every read parses the file afresh (files are small
// and may be changed by the user or another deliverable at any time); a write edits the one line
// it concerns and replaces the file whole.
#include "platform/profile.h"
#include "platform/file_read.h"
#include "platform/file_write.h"
#include "platform/text.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <iterator>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace platform {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kBlanks = " \t\r\v\f";

// The file as lines without their '\n' (a '\r' of a CRLF end stays on its line and is trimmed
// away where a line is parsed, so rewritten files keep their line ends).
struct IniText {
    std::string bom;
    std::vector<std::string> lines;
    bool crlf = false;         // line end for new lines
    bool finalLineEnd = true;  // whether the last line ended with '\n'
};

std::string_view Trim(std::string_view s)
{
    const size_t first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(kBlanks) - first + 1);
}

// The name of a "[name]" line (text after ']' is ignored), or nothing for other lines.
std::optional<std::string_view> SectionName(std::string_view trimmed)
{
    if (trimmed.empty() || trimmed.front() != '[')
        return std::nullopt;
    trimmed.remove_prefix(1);
    return Trim(trimmed.substr(0, trimmed.find(']')));
}

struct KeyLine {
    std::string_view name, value;
};

std::optional<KeyLine> ParseKeyLine(std::string_view trimmed)
{
    if (trimmed.empty() || trimmed.front() == ';')
        return std::nullopt;
    const size_t eq = trimmed.find('=');
    if (eq == std::string_view::npos)
        return std::nullopt;
    return KeyLine{Trim(trimmed.substr(0, eq)), Trim(trimmed.substr(eq + 1))};
}

// Splits a file's bytes into text's lines.
void Parse(std::string_view rest, IniText& text)
{
    if (rest.starts_with(kBom)) {
        text.bom = kBom;
        rest.remove_prefix(kBom.size());
    }
    const size_t firstEnd = rest.find('\n');
    text.crlf = firstEnd != std::string_view::npos && firstEnd > 0 && rest[firstEnd - 1] == '\r';
    text.finalLineEnd = rest.empty() || rest.back() == '\n';
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        text.lines.emplace_back(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
}

// The bytes of file; a missing file has none. The error when it exists but cannot be read (no
// regular file, larger than any INI file, no permission).
std::error_code LoadBytes(const fs::path& file, std::string& bytes)
{
    const std::error_code error = ReadFileBounded(file, kMaxDataFileBytes, bytes);
    if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory)
        return {};
    return error;
}

// Reads file into text; a missing file is an empty text. false when it exists but cannot be read.
bool Load(const fs::path& file, IniText& text)
{
    std::string bytes;
    if (LoadBytes(file, bytes))
        return false;
    Parse(bytes, text);
    return true;
}

// Line range [begin, end) of the body of the first section named name, after its header line.
struct SectionRange {
    size_t header, end;
};

std::optional<SectionRange> FindSection(const IniText& text, std::string_view name)
{
    for (size_t i = 0; i < text.lines.size(); ++i) {
        auto found = SectionName(Trim(text.lines[i]));
        if (!found || !EqualsNoCase(*found, Trim(name)))
            continue;
        size_t end = i + 1;
        while (end < text.lines.size() && !SectionName(Trim(text.lines[end])))
            ++end;
        return SectionRange{i, end};
    }
    return std::nullopt;
}

// Index of the first line of the section that sets key.
std::optional<size_t> FindKey(const IniText& text, const SectionRange& range, std::string_view key)
{
    for (size_t i = range.header + 1; i < range.end; ++i) {
        auto line = ParseKeyLine(Trim(text.lines[i]));
        if (line && EqualsNoCase(line->name, Trim(key)))
            return i;
    }
    return std::nullopt;
}

// A key line's value with a matching pair of enclosing quotes taken off.
std::string_view Unquoted(std::string_view value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return value;
}

std::optional<std::string> FindValue(const fs::path& file, std::string_view section, std::string_view key)
{
    IniText text;
    if (!Load(file, text))
        return std::nullopt;
    auto range = FindSection(text, section);
    if (!range)
        return std::nullopt;
    auto index = FindKey(text, *range, key);
    if (!index)
        return std::nullopt;
    return std::string(Unquoted(ParseKeyLine(Trim(text.lines[*index]))->value));
}

std::string FoldedName(std::string_view name)
{
    std::string folded(Trim(name));
    for (char& c : folded)
        c = AsciiLower(c);
    return folded;
}

// The section lines of a profile as ReadProfileSection gives them.
std::vector<std::string> SectionLines(const IniText& text, const SectionRange& range)
{
    std::vector<std::string> lines;
    for (size_t i = range.header + 1; i < range.end; ++i) {
        std::string_view trimmed = Trim(text.lines[i]);
        if (trimmed.empty() || trimmed.front() == ';')
            continue;
        if (auto line = ParseKeyLine(trimmed))
            lines.push_back(std::string(line->name) + '=' + std::string(line->value));
        else
            lines.emplace_back(trimmed);
    }
    return lines;
}

bool HasLineBreak(std::string_view s)
{
    return s.find_first_of("\r\n") != std::string_view::npos;
}

// Writes within this process are serialised so that two read-modify-write cycles never lose one
// another's key.
std::mutex g_writeMutex;

}  // namespace

std::error_code ProfileReadError(const fs::path& file)
{
    std::string bytes;
    return LoadBytes(file, bytes);
}

std::string ReadProfileString(const fs::path& file, std::string_view section, std::string_view key,
                              std::string_view defaultValue)
{
    auto value = FindValue(file, section, key);
    return value ? std::move(*value) : std::string(defaultValue);
}

namespace {

int IntOf(const std::optional<std::string>& value, int defaultValue)
{
    if (!value)
        return defaultValue;
    std::string_view s = Trim(*value);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // An empty value counts as missing; any other value without a leading number reads as 0, as the
    // profile API converts whatever text the key holds.
    if (Trim(*value).empty())
        return defaultValue;
    if (s.empty() || s.front() < '0' || s.front() > '9')
        return 0;
    long long magnitude = 0;
    auto ec = std::from_chars(s.data(), s.data() + s.size(), magnitude).ec;
    if (ec == std::errc::result_out_of_range || magnitude > 1LL + INT_MAX)
        return negative ? INT_MIN : INT_MAX;
    const long long result = negative ? -magnitude : magnitude;
    return result > INT_MAX ? INT_MAX : int(result);
}

}  // namespace

int ReadProfileInt(const fs::path& file, std::string_view section, std::string_view key, int defaultValue)
{
    return IntOf(FindValue(file, section, key), defaultValue);
}

namespace {

// The leading number of a value ("+5" and "5mm" read as 5); nothing where none leads or it is out
// of range.
std::optional<double> LeadingNumber(std::string_view value)
{
    std::string_view s = Trim(value);
    if (s.starts_with('+') && !s.substr(1).starts_with('-'))
        s.remove_prefix(1);
    double result = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), result);
    if (end == s.data() || ec == std::errc::result_out_of_range)
        return std::nullopt;
    return result;
}

}  // namespace

double ReadProfileDouble(const fs::path& file, std::string_view section, std::string_view key, double defaultValue)
{
    auto value = FindValue(file, section, key);
    if (!value)
        return defaultValue;
    return LeadingNumber(*value).value_or(defaultValue);
}

namespace {

size_t DigitsFrom(std::string_view s, size_t pos)
{
    while (pos < s.size() && IsAsciiDigit(s[pos]))
        ++pos;
    return pos;
}

// The decimal order of magnitude of a number's digits and exponent: positive for a number of 1 or
// more, so that a number beyond the range of double tells overflow from underflow.
long long Magnitude(std::string_view integerDigits, std::string_view fraction, std::string_view exponent)
{
    long long exp = 0;
    const bool negative = exponent.starts_with('-');
    if (!exponent.empty() && (exponent.front() == '-' || exponent.front() == '+'))
        exponent.remove_prefix(1);
    for (char c : exponent)
        exp = std::min(exp * 10 + (c - '0'), 1LL << 40);
    if (negative)
        exp = -exp;
    const size_t significant = integerDigits.find_first_not_of('0');
    if (significant != std::string_view::npos)
        return exp + static_cast<long long>(integerDigits.size() - significant);
    const size_t leadingZeros = fraction.find_first_not_of('0');
    return exp - static_cast<long long>(leadingZeros == std::string_view::npos ? fraction.size() : leadingZeros);
}

// A number as the user reads it: a round figure as one ("1000000", "0.000001"), not "1e+06".
std::string NumberText(double value)
{
    char number[400];
    auto end = std::to_chars(std::begin(number), std::end(number), value, std::chars_format::fixed).ptr;
    if (end - number > 24)
        end = std::to_chars(std::begin(number), std::end(number), value).ptr;
    return std::string(number, end);
}

}  // namespace

std::optional<SettingNumber> LeadingSettingNumber(std::string_view value, bool integer)
{
    const std::string_view s = Trim(value);
    size_t pos = 0;
    const bool negative = pos < s.size() && s[pos] == '-';
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-'))
        ++pos;
    const size_t integerFrom = pos;
    pos = DigitsFrom(s, pos);
    const std::string_view integerDigits = s.substr(integerFrom, pos - integerFrom);
    std::string_view fraction;
    char point = 0;
    if (!integer && pos < s.size() && (s[pos] == '.' || s[pos] == ',')) {
        point = s[pos];
        const size_t fractionEnd = DigitsFrom(s, pos + 1);
        fraction = s.substr(pos + 1, fractionEnd - pos - 1);
        // A point with no digit on either side ("." or "-,") is no number.
        if (!integerDigits.empty() || !fraction.empty())
            pos = fractionEnd;
    }
    if (integerDigits.empty() && fraction.empty())
        return std::nullopt;
    std::string_view exponent;
    if (!integer && point != ',' && pos < s.size() && (s[pos] == 'e' || s[pos] == 'E')) {
        size_t from = pos + 1;
        if (from < s.size() && (s[from] == '+' || s[from] == '-'))
            ++from;
        const size_t end = DigitsFrom(s, from);
        if (end > from) {
            exponent = s.substr(pos + 1, end - pos - 1);
            pos = end;
        }
    }
    std::string number(s.substr(integerFrom, pos - integerFrom));
    if (point == ',')
        number[integerDigits.size()] = '.';
    SettingNumber result;
    const auto [stop, ec] = std::from_chars(number.data(), number.data() + number.size(), result.value);
    if (ec == std::errc::result_out_of_range)
        result.value = Magnitude(integerDigits, fraction, exponent) > 0 ? HUGE_VAL : 0.0;
    if (negative)
        result.value = -result.value;
    result.rest = Trim(s.substr(pos));
    // A remark may follow the number after blanks, but not more of a number: "1 500" written with a
    // thousands gap is no 1.
    const bool blankBefore = pos < s.size() && kBlanks.find(s[pos]) != std::string_view::npos;
    result.whole = result.rest.empty() || (blankBefore && !IsAsciiDigit(result.rest.front()) &&
                                           result.rest.front() != ',' && result.rest.front() != '.');
    return result;
}

std::string NoNumberComplaint(std::string_view section, std::string_view key)
{
    return "Hodnota " + std::string(key) + " v sekci [" + std::string(section) + "] souboru INI není číslo.";
}

double TakeProfileNumber(std::string_view section, std::string_view key, std::optional<std::string_view> value,
                         double defaultValue, const ProfileNumberRule& rule, std::string* complaint)
{
    if (!value)
        return defaultValue;
    double lowest = rule.lowest, highest = rule.highest;
    if (rule.integer) {
        lowest = std::max(lowest, double(INT_MIN));
        highest = std::min(highest, double(INT_MAX));
    }
    const std::optional<SettingNumber> number = LeadingSettingNumber(*value, rule.integer);
    std::vector<std::string> faults;
    if (number && !number->whole)
        faults.push_back("má za číslem text „" + std::string(number->rest) + "“");
    // What the value gives, and the sentence that names it.
    double taken = defaultValue;
    std::string takenText = "Platí výchozí hodnota ";
    const double n = number ? number->value : 0.0;
    const bool zeroStands = rule.sign == ProfileNumber::kNotNegative && n == 0;
    if (!number) {
        faults.push_back("není číslo");
    } else if (rule.sign == ProfileNumber::kNotNegative && n < 0) {
        faults.push_back("nesmí být záporná");
    } else if (rule.sign == ProfileNumber::kPositive && !(n > 0)) {
        faults.push_back("není kladné číslo");
    } else if (n > highest) {  // so highest is finite
        faults.push_back("je větší než " + NumberText(highest));
        taken = highest;
        takenText = "Platí největší hodnota ";
    } else if (n < lowest && !zeroStands) {
        faults.push_back("je menší než " + (rule.lowestKey
                                                ? std::string(rule.lowestKey) + " (" + NumberText(lowest) + ")"
                                                : NumberText(lowest)));
        taken = lowest;
        takenText = "Platí nejmenší hodnota ";
    } else if (rule.onOff && n != 0 && n != 1) {
        faults.push_back("není 0 ani 1");
        taken = std::round(n) != 0 ? 1 : 0;  // std::round rounds half away from zero
        takenText = "Platí hodnota ";
    } else if (!std::isfinite(n)) {  // beyond double where the rule sets no bound
        faults.push_back("je mimo rozsah čísel");
    } else {
        taken = rule.integer ? std::trunc(n) : n;
        takenText = "Platí hodnota ";
    }
    if (complaint && !faults.empty()) {
        std::string text = "Hodnota " + std::string(key) + " v sekci [" + std::string(section) + "] souboru INI ";
        for (size_t i = 0; i < faults.size(); ++i)
            text += (i ? " a " : "") + faults[i];
        *complaint = text + ". " + takenText + NumberText(taken) + ".";
    }
    return taken;
}

double ReadProfileNumber(const fs::path& file, std::string_view section, std::string_view key, double defaultValue,
                         const ProfileNumberRule& rule, std::string* complaint)
{
    const std::optional<std::string> value = FindValue(file, section, key);
    return TakeProfileNumber(section, key, value ? std::optional<std::string_view>(*value) : std::nullopt, defaultValue,
                             rule, complaint);
}

std::vector<std::string> ReadProfileSection(const fs::path& file, std::string_view section)
{
    IniText text;
    if (!Load(file, text))
        return {};
    auto range = FindSection(text, section);
    if (!range)
        return {};
    return SectionLines(text, *range);
}

struct ProfileText::Index {
    IniText text;
    // Folded section name -> the first section of that name; in it, folded key -> its first line.
    struct Section {
        SectionRange range;
        std::unordered_map<std::string, size_t> keys;
    };
    std::unordered_map<std::string, Section> sections;
};

ProfileText::ProfileText(std::string_view bytes) : m_index(std::make_unique<Index>())
{
    IniText& text = m_index->text;
    Parse(bytes, text);
    Index::Section* current = nullptr;
    for (size_t i = 0; i < text.lines.size(); ++i) {
        const std::string_view trimmed = Trim(text.lines[i]);
        if (auto name = SectionName(trimmed)) {
            if (current)
                current->range.end = i;
            auto [entry, added] = m_index->sections.try_emplace(FoldedName(*name));
            // A later section of the same name is never searched.
            current = added ? &entry->second : nullptr;
            if (current)
                current->range = {i, text.lines.size()};
            continue;
        }
        if (!current)
            continue;
        if (auto line = ParseKeyLine(trimmed))
            current->keys.try_emplace(FoldedName(line->name), i);
    }
    if (current)
        current->range.end = text.lines.size();
}

ProfileText::~ProfileText() = default;

std::optional<std::string> ProfileText::Value(std::string_view section, std::string_view key) const
{
    const auto found = m_index->sections.find(FoldedName(section));
    if (found == m_index->sections.end())
        return std::nullopt;
    const auto line = found->second.keys.find(FoldedName(key));
    if (line == found->second.keys.end())
        return std::nullopt;
    return std::string(Unquoted(ParseKeyLine(Trim(m_index->text.lines[line->second]))->value));
}

int ProfileText::Int(std::string_view section, std::string_view key, int defaultValue) const
{
    return IntOf(Value(section, key), defaultValue);
}

std::vector<std::string> ProfileText::Section(std::string_view section) const
{
    const auto found = m_index->sections.find(FoldedName(section));
    if (found == m_index->sections.end())
        return {};
    return SectionLines(m_index->text, found->second.range);
}

bool WriteProfileString(const fs::path& file, std::string_view section, std::string_view key, std::string_view value)
{
    section = Trim(section);
    key = Trim(key);
    if (section.empty() || key.empty() || HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value) ||
        section.find(']') != std::string_view::npos || key.find('=') != std::string_view::npos || key.front() == ';' ||
        key.front() == '[')
        return false;

    std::lock_guard lock(g_writeMutex);
    IniText text;
    if (!Load(file, text))
        return false;
    const std::string cr = text.crlf ? "\r" : "";
    auto newLine = [&](std::string_view k) { return std::string(k) + '=' + std::string(value) + cr; };

    if (auto range = FindSection(text, section)) {
        if (auto index = FindKey(text, *range, key)) {
            std::string& line = text.lines[*index];
            const std::string name(ParseKeyLine(Trim(line))->name);
            line = newLine(name);
        } else {
            // After the section's last key, so blank lines and the next section's leading comments
            // stay where they are.
            size_t at = range->header + 1;
            for (size_t i = range->header + 1; i < range->end; ++i) {
                if (ParseKeyLine(Trim(text.lines[i])))
                    at = i + 1;
            }
            if (at == text.lines.size())
                text.finalLineEnd = true;
            text.lines.insert(text.lines.begin() + std::ptrdiff_t(at), newLine(key));
        }
    } else {
        if (!text.lines.empty() && !Trim(text.lines.back()).empty())
            text.lines.push_back(cr);
        text.lines.push_back("[" + std::string(section) + "]" + cr);
        text.lines.push_back(newLine(key));
        text.finalLineEnd = true;
    }

    std::string data = text.bom;
    for (size_t i = 0; i < text.lines.size(); ++i) {
        data += text.lines[i];
        if (i + 1 < text.lines.size() || text.finalLineEnd)
            data += '\n';
    }
    return !ReplaceFileContents(file, data);
}

}  // namespace platform

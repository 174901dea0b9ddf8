// Locale-free number conversions: std::to_chars / std::from_chars behave as printf and strtod do
// in the C locale, whatever locale the program runs under.
#include "core/script/number_text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/text.h"

namespace numtext {

namespace {

// The result code of to_chars goes unread because the buffer always has room: a sign, 309 digits,
// the point and precision digits come to 311 + precision, below the 330 + precision reserved.
// Precision must not be negative; the callers here pass 6 or an already adjusted count.
void AppendFormatted(std::string& out, double value, std::chars_format format, int precision)
{
    // Fixed notation of 1e308 needs 309 digits before the point.
    char small[400];
    const size_t needed = 330 + static_cast<size_t>(precision);
    // Up to 70 decimals fit the stack buffer (330 + 70 = 400); from 71 on the text is built on the
    // heap.
    if (needed <= sizeof small) {
        auto result = std::to_chars(small, small + sizeof small, value, format, precision);
        out.append(small, result.ptr);
        return;
    }
    std::vector<char> buffer(needed);
    auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format, precision);
    out.append(buffer.data(), result.ptr);
}

// The value of a digit of any base up to 16; 99 (above every base) for a character that is none.
int DigitValue(char c)
{
    const int value = platform::HexDigitValue(c);
    return value < 0 ? 99 : value;
}

// Takes no sign or blanks, and answers 0 when no digit stands at pos or pos is the end of the
// text.
int32_t ParseDigits(std::string_view text, size_t pos, int base)
{
    int64_t value = 0;
    for (; pos < text.size(); ++pos) {
        const int digit = DigitValue(text[pos]);
        // Ends at a digit too large for the base as well as at other characters: in base 8, "19"
        // yields 1.
        if (digit >= base)
            break;
        // Can't overflow: value is at most 2147483647 here, and 16 times that plus 15 fits easily
        // in 64 bits.
        value = value * base + digit;
        if (value > std::numeric_limits<int32_t>::max())
            value = std::numeric_limits<int32_t>::max();  // saturate; keeps value small
    }
    return static_cast<int32_t>(value);
}

}  // namespace

void AppendFixed(std::string& out, double value, int decimals)
{
    // A negative count means six decimals, as printf does without a precision.
    AppendFormatted(out, value, std::chars_format::fixed, decimals < 0 ? 6 : decimals);
}

std::string FormatFixed(double value, int decimals)
{
    std::string out;
    AppendFixed(out, value, decimals);
    return out;
}

void AppendGeneral(std::string& out, double value)
{
    // Six significant digits, not decimals: 1234567 becomes 1.23457e+06.
    AppendFormatted(out, value, std::chars_format::general, 6);
}

std::string FormatGeneral(double value)
{
    std::string out;
    AppendGeneral(out, value);
    return out;
}

void AppendShortest(std::string& out, double value)
{
    // The shortest text that reads back as the same double has at most 24 characters, so 64 are
    // enough.
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

std::string FormatShortest(double value)
{
    std::string out;
    AppendShortest(out, value);
    return out;
}

// Reads the longest number at the start and ignores what follows. A leading minus is accepted, a
// plus or blank is not. On failure, including a number out of range such as 1e999, value is 0 and
// the cause is returned.
std::errc ParseDoublePrefix(std::string_view text, double& value)
{
    value = 0;
    double parsed = 0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), parsed, std::chars_format::general);
    if (result.ec == std::errc())
        value = parsed;
    return result.ec;
}

int32_t ParseIntAutoBase(std::string_view text)
{
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return ParseDigits(text, 2, 16);
    // The leading zero selects octal: "017" gives 15, while "08" and a lone "0" give 0.
    if (!text.empty() && text[0] == '0')
        return ParseDigits(text, 1, 8);
    return ParseDigits(text, 0, 10);
}

int32_t ParseDecimalPrefix(std::string_view text)
{
    return ParseDigits(text, 0, 10);
}

namespace {

// Skips the blanks strtod and strtol skip, then one sign; answers true for a minus.
bool SkipBlanksAndSign(std::string_view& text)
{
    size_t pos = 0;
    while (pos < text.size() && (text[pos] == ' ' || (text[pos] >= '\t' && text[pos] <= '\r')))
        ++pos;
    bool negative = false;
    // Only one sign is taken; a second one stays in text for the callers to deal with.
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
        negative = text[pos++] == '-';
    text.remove_prefix(pos);
    return negative;
}

}  // namespace

double ParseLeadingDouble(std::string_view text)
{
    const bool negative = SkipBlanksAndSign(text);
    // A second sign ("--5") is no number; from_chars would take the minus itself.
    if (!text.empty() && (text[0] == '+' || text[0] == '-'))
        return 0.0;
    double value = 0.0;
    if (ParseDoublePrefix(text, value) != std::errc())
        return 0.0;
    return negative ? -value : value;
}

// Blanks around the number are allowed, but nothing else may follow it. Value is written only on
// success.
bool ParseWholeDouble(std::string_view text, double& value)
{
    const bool negative = SkipBlanksAndSign(text);
    while (!text.empty() && (text.back() == ' ' || (text.back() >= '\t' && text.back() <= '\r')))
        text.remove_suffix(1);
    if (text.empty() || text[0] == '+' || text[0] == '-')
        return false;
    double parsed = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), parsed, std::chars_format::general);
    // from_chars also accepts "inf" and "nan", hence the finite check; the pointer check refuses
    // "1.5x".
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || !std::isfinite(parsed))
        return false;
    value = negative ? -parsed : parsed;
    return true;
}

int32_t ParseLeadingInt(std::string_view text)
{
    const bool negative = SkipBlanksAndSign(text);
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c - '0');
        // The cap is one above the largest int32_t, so that "-2147483648" keeps its exact value
        // when negated; the positive case is cut to 2147483647 at the end.
        if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1)
            value = int64_t(std::numeric_limits<int32_t>::max()) + 1;  // saturate; keeps value small
    }
    if (negative)
        return static_cast<int32_t>(-value);
    return value > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                       : static_cast<int32_t>(value);
}

}  // namespace numtext

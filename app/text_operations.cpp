// Comment, uncomment and renumbering of program lines, and the scan of a program's user parameters.
#include "app/text_operations.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "core/script/number_text.h"
#include "platform/text.h"

namespace textops {

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Returns the index of the first non-blank at or after p, or line.size() when there is none, so
// callers may pass the result to substr without a check.
size_t SkipBlanks(std::string_view line, size_t p = 0)
{
    while (p < line.size() && IsBlank(line[p]))
        ++p;
    return p;
}

bool StartsWithNoCase(std::string_view text, std::string_view word)
{
    return text.size() >= word.size() && platform::EqualsNoCase(text.substr(0, word.size()), word);
}

// Blanks may stand between the letter and the number, and the number is compared by value, so
// "G29", "g 29" and "G29.0" match while "G291" does not.
bool IsG29(std::string_view text)
{
    if (text.empty() || (text[0] != 'G' && text[0] != 'g'))
        return false;
    text.remove_prefix(1);
    while (!text.empty() && IsBlank(text[0]))
        text.remove_prefix(1);
    double value = 0;
    return numtext::ParseDoublePrefix(text, value) == std::errc{} && value == 29;
}

}  // namespace

// Each piece keeps its own line end, so joining the pieces gives the text back unchanged. The
// pieces are views, valid only while the caller's text lives. "a\r\n\nb" gives "a\r\n", "\n" and
// "b"; an empty text gives no pieces.
std::vector<std::string_view> SplitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || text[i] == '\r') {
            // CR LF counts as one line end; without this step the LF would become an extra empty
            // line.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            lines.push_back(text.substr(start, i + 1 - start));
            start = i + 1;
        }
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

std::string WithLineEnds(std::string_view text, std::string_view lineEnd)
{
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (std::string_view line : SplitLines(text)) {
        const size_t end = line.find_first_of("\r\n");
        out += line.substr(0, end);
        // A last line without a line end gets none added.
        if (end != std::string_view::npos)
            out += lineEnd;
    }
    return out;
}

// The marker goes in front of the indentation, so UncommentLine can restore the line exactly: "
// X1" becomes "//  X1" and then "  X1" again. Lines already commented and G29 lines come back
// unchanged.
std::string CommentLine(std::string_view line)
{
    const std::string_view text = line.substr(SkipBlanks(line));
    if (text.starts_with("//") || StartsWithNoCase(text, "REM") || IsG29(text))
        return std::string(line);
    return "//" + std::string(line);
}

// Removes one marker at most and keeps the blanks before and after it; a line without a marker
// comes back as it was.
std::string UncommentLine(std::string_view line)
{
    const size_t p = SkipBlanks(line);
    const std::string_view text = line.substr(p);
    size_t cut = 0;
    if (text.starts_with("//"))
        cut = 2;
    else if (StartsWithNoCase(text, "REM"))
        cut = 3;
    return std::string(line.substr(0, p)) + std::string(text.substr(cut));
}

std::string CommentLines(std::string_view lines)
{
    std::string out;
    out.reserve(lines.size() + 64);
    for (std::string_view line : SplitLines(lines))
        out += CommentLine(line);
    return out;
}

std::string UncommentLines(std::string_view lines)
{
    std::string out;
    out.reserve(lines.size());
    for (std::string_view line : SplitLines(lines))
        out += UncommentLine(line);
    return out;
}

// Replaces or inserts the N word of each line. With start 10, step 10 and 4 digits, "N5 G0 X1"
// becomes "N 0010 G0 X1" and a following "NEXT" becomes "N 0020 NEXT".
std::string RenumberLines(std::string_view lines, int start, int step, int digits)
{
    digits = std::clamp(digits, kMinDigits, kMaxDigits);
    std::string out;
    out.reserve(lines.size() + lines.size() / 4);
    // Wider than the int parameters, so that adding the step over many lines does not overflow.
    long long number = start;
    for (std::string_view line : SplitLines(lines)) {
        size_t p = SkipBlanks(line);
        std::string_view rest = line;
        if (p < line.size() && (line[p] == 'N' || line[p] == 'n')) {
            // Only an N word: N, blanks, at least one digit, blanks. A word such as NEXT stays whole.
            size_t q = SkipBlanks(line, p + 1);
            const size_t digitsStart = q;
            while (q < line.size() && platform::IsAsciiDigit(line[q]))
                ++q;
            if (q > digitsStart) {
                p = SkipBlanks(line, q);
                rest = line.substr(p);
            }
        }
        // Two views of the line: this one starts behind the blanks and any old number, so an
        // indented "//" is recognised, while rest keeps the indentation of a line that had no
        // number.
        const std::string_view at = line.substr(std::min(p, line.size()));
        const unsigned char first = rest.empty() ? 0 : static_cast<unsigned char>(rest[0]);
        // Comment lines, empty lines and lines starting with a byte above 127 get no number and
        // use none up. An old number in front of a comment is still dropped: "N5 // a" becomes "//
        // a".
        if (!at.starts_with("//") && ((first >= 32 && first <= 127) || first == '\t')) {
            char word[32];
            std::snprintf(word, sizeof word, "N %0*lld ", digits, number);
            out += word;
            number += step;
        }
        out += rest;
    }
    return out;
}

}  // namespace textops

// ---- user parameters ----

namespace {

// Line breaks count as blanks here, so the parts of a parameter may stand on separate lines. A
// zero byte stops the skip.
size_t SkipControlsAndBlanks(std::string_view text, size_t p)
{
    while (p < text.size() && static_cast<unsigned char>(text[p]) >= 1 && static_cast<unsigned char>(text[p]) <= 32)
        ++p;
    return p;
}

// The quoted text at p (after blanks), and the position after its closing quote.
std::string QuotedAt(std::string_view text, size_t& p)
{
    p = SkipControlsAndBlanks(text, p);
    if (p >= text.size() || text[p] != '"')
        return std::string();
    ++p;
    const size_t begin = p;
    // Any control character also ends the text, so a missing closing quote cannot swallow the
    // following lines.
    while (p < text.size() && text[p] != '"' && static_cast<unsigned char>(text[p]) >= 32)
        ++p;
    std::string result(text.substr(begin, p - begin));
    if (p < text.size() && text[p] == '"')
        ++p;
    return result;
}

// The semicolon is optional, and at most one is skipped.
size_t SkipSeparator(std::string_view text, size_t p)
{
    p = SkipControlsAndBlanks(text, p);
    if (p < text.size() && text[p] == ';')
        ++p;
    return SkipControlsAndBlanks(text, p);
}

}  // namespace

std::string CUserParams::ParseQuotedText(std::string_view text)
{
    size_t p = 0;
    return QuotedAt(text, p);
}

int CUserParams::ParseUserParam(std::string_view text, USER_PAR& parameter)
{
    size_t p = 0;
    parameter.label = QuotedAt(text, p);
    p = SkipSeparator(text, p);
    if (p < text.size() && text[p] == 'P') {
        ++p;
        // A decimal integer as strtol reads it: blanks, a sign, digits; nothing read gives 0.
        size_t q = SkipControlsAndBlanks(text, p);
        if (q < text.size() && (text[q] == '+' || text[q] == '-'))
            ++q;
        const size_t digitsStart = q;
        while (q < text.size() && platform::IsAsciiDigit(text[q]))
            ++q;
        if (q > digitsStart) {
            parameter.number = numtext::ParseLeadingInt(text.substr(p, q - p));
            p = q;
        } else {
            parameter.number = 0;
        }
    }
    p = SkipSeparator(text, p);
    const int offset = int(p);
    if (p < text.size() && (platform::IsAsciiDigit(text[p]) || text[p] == '+' || text[p] == '-' || text[p] == '.'))
        parameter.value = numtext::ParseLeadingDouble(text.substr(p));
    // The unsigned cast turns a negative number into a huge one, so a single comparison rejects
    // both ends of the range.
    if (parameter.label.empty() || static_cast<unsigned>(parameter.number) >= unsigned(kMaxNumber))
        return -1;
    return offset;
}

// Returns 0 for a rejected parameter. That cannot be mistaken for success, since a valid one has a
// quoted label and so an offset above 0.
int CUserParams::Add(std::string_view text)
{
    USER_PAR parsed;
    const int offset = ParseUserParam(text, parsed);
    if (offset < 0)
        return 0;
    for (USER_PAR& entry : m_params) {
        // A known number takes the new label but keeps its current value, so scanning again does
        // not reset values to those in the text.
        if (entry.number == parsed.number) {
            entry.label = parsed.label;
            entry.stale = 0;
            return offset;
        }
    }
    m_params.push_back(parsed);
    return offset;
}

// Marks all entries stale, lets Add clear the mark on those found again, then erases the rest. The
// bitmap is reset on each scan, while the caption stays when the text has no caption marker.
void CUserParams::Scan(std::string_view text, const std::string& folder)
{
    for (USER_PAR& entry : m_params)
        entry.stale = 1;

    m_bitmap.clear();
    if (const size_t at = text.find(kBitmapMarker); at != text.npos) {
        const std::string name = ParseQuotedText(text.substr(at + std::string_view(kBitmapMarker).size()));
        if (!name.empty()) {
            std::string unified = name;
            // Backslashes separate folders only on Windows, so they are unified before filename()
            // cuts the path: "img\a.bmp" gives "a.bmp". The name is appended directly, so folder
            // must bring its own trailing separator.
            std::replace(unified.begin(), unified.end(), '\\', '/');
            m_bitmap = folder + std::filesystem::path(unified).filename().string();
        }
    }
    if (const size_t at = text.find(kCaptionMarker); at != text.npos)
        m_caption = ParseQuotedText(text.substr(at + std::string_view(kCaptionMarker).size()));

    const size_t markerLength = std::string_view(kParamMarker).size();
    for (size_t at = text.find(kParamMarker); at != text.npos;) {
        const size_t after = at + markerLength;
        const int offset = Add(text.substr(after));
        // Resumes at the value, behind the label, so marker text inside an accepted label is not
        // taken for another parameter. After a rejected one the offset is 0 and the search still
        // moves past the marker.
        at = text.find(kParamMarker, after + size_t(offset));
    }

    std::erase_if(m_params, [](const USER_PAR& entry) { return entry.stale != 0; });
}

// Writes only the slots that have an entry; the others keep their contents, so the caller must
// initialise the array.
void CUserParams::GetValues(double* values, int count) const
{
    for (const USER_PAR& entry : m_params) {
        if (static_cast<unsigned>(entry.number) < static_cast<unsigned>(count))
            values[entry.number] = entry.value;
    }
}

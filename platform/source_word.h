// The text of one word of a part-program block as its line writes it ("Z-12.5", "X P1", "Z P10 + 1"),
// for messages that name a value the way the program gives it.
#pragma once

#include <cctype>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <system_error>

namespace source_word {

namespace detail {

inline bool IsLetter(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}
inline bool IsDigit(char c)
{
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// Whether the letter at line[i] begins a word of the block: a letter on its own (not within a name
// such as SIN, nor a parameter's P followed by its number). As the compiler reads a block, an E
// after a number is a word of its own: Z-1e12 is Z-1 and E12.
inline bool BeginsWord(std::string_view line, size_t i)
{
    const char c = line[i];
    if (!IsLetter(c))
        return false;
    const char before = i > 0 ? line[i - 1] : ' ';
    const char after = i + 1 < line.size() ? line[i + 1] : ' ';
    // "dZ" writes an incremental Z.
    const char beforeThat = i > 1 ? line[i - 2] : ' ';
    const bool incremental = (before == 'd' || before == 'D') && !IsLetter(beforeThat) && beforeThat != '_';
    if ((IsLetter(before) && !incremental) || IsLetter(after) || before == '_' || after == '_')
        return false;
    // A P right after an operator or an opening bracket is a parameter within an expression.
    return !((c == 'P' || c == 'p') && IsDigit(after) && before != ' ' && before != '\t' && !IsDigit(before));
}

inline std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

}  // namespace detail

// A word of a block as its line writes it: what follows the letter, and whether the letter has the
// incremental prefix ("dZ P1").
struct Word {
    std::string_view text;
    bool incremental = false;
};

// The word of the letter (case ignored) on line: its text without blanks around it, "-12.5" for
// Z-12.5, "P1" for X P1 and dX P1, "P10 + 1" for Z P10 + 1; an empty text when the line has no such
// word. A word ends where the next word's letter begins, at a comment (';') or at the end of the
// line; brackets keep what they hold together. As the compiler has it, only a lower-case d before
// the letter makes the word incremental. A line that writes the letter in two words ("G0 Z5 G1 dZ
// P1", two blocks on one line) does not tell which one a message is about: nothing is found.
inline Word FindWord(std::string_view line, char letter)
{
    using namespace detail;
    const char wanted = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    int depth = 0;
    size_t start = std::string_view::npos;
    bool incremental = false;
    Word found;
    bool ended = false;  // found holds the word, which the next word's letter ended
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ';' && depth == 0)
            break;
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            depth = depth > 0 ? depth - 1 : 0;
        } else if (depth == 0 && BeginsWord(line, i)) {
            // In "P10" that opens a word's text (X P10) the P is the parameter, not a word.
            if (start != std::string_view::npos && !ended && (c == 'P' || c == 'p') &&
                Trimmed(line.substr(start, i - start)).empty())
                continue;
            if (start != std::string_view::npos && !ended) {
                found = {Trimmed(line.substr(start, i - start)), incremental};
                ended = true;
            }
            if (std::toupper(static_cast<unsigned char>(c)) == wanted) {
                if (start != std::string_view::npos)
                    return {};
                start = i + 1;
                incremental = i > 0 && line[i - 1] == 'd';
            }
        }
    }
    if (start == std::string_view::npos)
        return {};
    if (ended)
        return found;
    const size_t comment = line.find(';', start);
    return {Trimmed(line.substr(start, comment == std::string_view::npos ? std::string_view::npos : comment - start)),
            incremental};
}

// What the block on line writes after the letter (FindWord's text).
inline std::string_view WordText(std::string_view line, char letter)
{
    return FindWord(line, letter).text;
}

// Whether a word's text is a number written as it stands ("-12.5", "5", ".5"), not an expression.
inline bool IsLiteral(std::string_view text)
{
    if (!text.empty() && (text.front() == '+' || text.front() == '-'))
        text.remove_prefix(1);
    bool digit = false;
    bool point = false;
    for (const char c : text) {
        if (c == '.' && !point)
            point = true;
        else if (detail::IsDigit(c))
            digit = true;
        else
            return false;
    }
    return digit;
}

// A value as the shortest text that reads back as the same double ("-1e+12", "0.1", "inf", "nan").
inline std::string ValueText(double value)
{
    if (std::isnan(value))
        return "nan";
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc{} ? std::string(buffer, end) : std::string("?");
}

}  // namespace source_word

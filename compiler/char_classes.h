// Byte classes the compiler's scanner works with; the text is taken as bytes.
#pragma once

#include <array>
#include <cstdint>

#include "platform/text.h"

namespace zelvo::compiler {

struct CharClasses {
    std::array<bool, 256> wordLetter{};      // 'A'-'Z', 'a'-'z' and the bytes 128 to 255
    std::array<bool, 256> valueStop{};       // word letters that end a value, all but 'P' and 'p'
    std::array<bool, 256> expressionChar{};  // bytes that make a value an expression
};

constexpr CharClasses MakeCharClasses()
{
    CharClasses t;
    for (int c = 0; c < 256; ++c) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 128;
        t.wordLetter[c] = letter;
        t.valueStop[c] = letter && c != 'P' && c != 'p';
        const bool numeric =
            (c >= '0' && c <= '9') || c == '.' || c == ',' || c == '+' || c == '-' || c == ' ' || c == '\t' || c == 'E';
        t.expressionChar[c] = !numeric;
    }
    return t;
}

inline constexpr CharClasses kChars = MakeCharClasses();

inline bool IsWordLetter(uint8_t c)
{
    return kChars.wordLetter[c];
}
inline bool IsValueStop(uint8_t c)
{
    return kChars.valueStop[c];
}
inline bool IsExpressionChar(uint8_t c)
{
    return kChars.expressionChar[c];
}
inline bool IsDigit(uint8_t c)
{
    return platform::IsAsciiDigit(static_cast<char>(c));
}
inline bool IsBlank(uint8_t c)
{
    return c == ' ' || c == '\t';
}
inline bool IsLineEnd(uint8_t c)
{
    return c == '\r' || c == '\n' || c == 0;
}
// Letters of names and labels: word letters, digits and '_'.
inline bool IsNameChar(uint8_t c)
{
    return IsWordLetter(c) || IsDigit(c) || c == '_';
}
inline bool IsAsciiLetter(uint8_t c)
{
    return platform::IsAsciiLetter(static_cast<char>(c));
}
inline char ToUpper(uint8_t c)
{
    return platform::AsciiUpper(static_cast<char>(c));
}

}  // namespace zelvo::compiler

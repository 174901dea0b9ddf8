// Small scanning steps shared by the compiler's statement readers.
#pragma once

#include <cstdint>
#include <string>

#include "compiler/char_classes.h"

namespace zelvo::compiler {

using Pos = const unsigned char*;

inline Pos SkipBlanks(Pos p)
{
    while (IsBlank(*p))
        ++p;
    return p;
}

// Stops on the CR or LF that ends the line, or on the text's closing NUL.
inline Pos SkipToLineEnd(Pos p)
{
    while (!IsLineEnd(*p))
        ++p;
    return p;
}

// Reads at most maxDigits decimal digits. The value saturates just above INT32_MAX, so a caller
// can refuse a number that does not fit a 32-bit field. Returns the number of digits read.
inline int ReadDigits(Pos& p, int maxDigits, int64_t& value)
{
    constexpr int64_t kSaturated = int64_t{INT32_MAX} + 1;
    value = 0;
    int count = 0;
    while (count < maxDigits && IsDigit(*p)) {
        if (value < kSaturated)
            value = value * 10 + (*p - '0');
        if (value > kSaturated)
            value = kSaturated;
        ++p;
        ++count;
    }
    return count;
}

inline bool FitsInt32(int64_t value)
{
    return value <= INT32_MAX;
}

inline std::string Text(Pos begin, Pos end)
{
    return std::string(reinterpret_cast<const char*>(begin), static_cast<size_t>(end - begin));
}

inline std::string UpperCase(std::string s)
{
    for (char& c : s)
        c = ToUpper(static_cast<uint8_t>(c));
    return s;
}

// A run of name characters (word letters, digits, '_') of at most maxLength bytes.
inline std::string ReadName(Pos& p, size_t maxLength)
{
    Pos begin = p;
    while (IsNameChar(*p) && static_cast<size_t>(p - begin) < maxLength)
        ++p;
    return Text(begin, p);
}

}  // namespace zelvo::compiler

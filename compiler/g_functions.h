// The G numbers the run side (executor, calculator, workers) gives a meaning, and the letters of a
// block that it never reads. The compiler warns with these about blocks that lose words.
#pragma once

#include <cstdint>
#include <string>

namespace zelvo::compiler {

// Bit i stands for the letter 'A' + i of a word block.
using LetterSet = uint32_t;

constexpr LetterSet LetterBit(char letter)
{
    return LetterSet{1} << (letter - 'A');
}

inline constexpr LetterSet kAxisLetters = LetterBit('X') | LetterBit('Y') | LetterBit('Z') | LetterBit('C');
inline constexpr LetterSet kAllLetters = (LetterSet{1} << 26) - 1;

struct GFunction {
    int32_t number;
    LetterSet ignored;  // letters the run side never evaluates in its blocks
};

// The entry of a G number, or null when nothing on the run side serves it.
const GFunction* FindGFunction(int64_t number);

// G numbers that move the tool to the block's coordinates.
bool IsMotionG(int64_t number);

// "X, Z": the letters of the set in alphabetical order.
std::string LetterList(LetterSet letters);

}  // namespace zelvo::compiler

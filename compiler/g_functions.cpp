// What the run side does with each G number, as far as the compiler needs to know it: which
// numbers have a meaning at all, and which letters of their blocks are read.
#include "compiler/g_functions.h"

#include <algorithm>
#include <iterator>

namespace zelvo::compiler {
namespace {

// Sorted by number. A G number missing here reaches the calculator and the worker as a function
// record that none of them acts on. The sets follow the executor's evaluation of each number:
// planes, compensation and G53 evaluate no letter at all; feed, speed and mode switches evaluate
// the letters but never the axes; G04 reads X as its time.
constexpr GFunction kFunctions[] = {
    {0, 0},
    {1, 0},
    {2, 0},
    {3, 0},
    {4, LetterBit('Y') | LetterBit('Z') | LetterBit('C')},
    {8, LetterBit('X') | LetterBit('Y') | LetterBit('Z')},  // C is the corner ramp
    {9, LetterBit('X') | LetterBit('Y') | LetterBit('Z')},  // A, B, C are the corner angles and ramp
    {17, kAllLetters},
    {18, kAllLetters},
    {19, kAllLetters},
    {24, kAxisLetters},
    {25, kAllLetters},                                       // the block becomes a call of the label
    {26, kAllLetters & ~(LetterBit('J') | LetterBit('H'))},  // J or H is the repeat count
    {27, kAllLetters},
    {29, kAllLetters},
    {33, 0},
    {40, kAllLetters},
    {41, kAllLetters},
    {42, kAllLetters},
    {53, kAllLetters},
    {54, LetterBit('C')},  // X, Y, Z are the offset
    {55, LetterBit('C')},
    {56, LetterBit('C')},
    {57, LetterBit('C')},
    {90, LetterBit('C')},
    {91, LetterBit('C')},
    {92, 0},
    {94, kAxisLetters},
    {95, kAxisLetters},
    {96, kAxisLetters},
    {97, kAxisLetters},
    {98, 0},
};

static_assert(std::is_sorted(std::begin(kFunctions), std::end(kFunctions),
                             [](const GFunction& a, const GFunction& b) { return a.number < b.number; }));

}  // namespace

const GFunction* FindGFunction(int64_t number)
{
    const auto* it = std::lower_bound(std::begin(kFunctions), std::end(kFunctions), number,
                                      [](const GFunction& f, int64_t n) { return f.number < n; });
    return it != std::end(kFunctions) && it->number == number ? it : nullptr;
}

bool IsMotionG(int64_t number)
{
    return number == 0 || number == 1 || number == 2 || number == 3 || number == 33;
}

std::string LetterList(LetterSet letters)
{
    std::string list;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        if (!(letters & LetterBit(letter)))
            continue;
        if (!list.empty())
            list += ", ";
        list += letter;
    }
    return list;
}

}  // namespace zelvo::compiler

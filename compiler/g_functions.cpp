// What the run side does with each G number, as far as the compiler needs to know it: which
// numbers have a meaning at all, and which letters of their blocks are read.
#include "compiler/g_functions.h"

#include <algorithm>
#include <iterator>

namespace zelvo::compiler {
namespace {

// What the executor evaluates of a block is all that the calculator and the worker ever see: a
// letter it does not evaluate has no effect, not even an error in its expression. It never evaluates
// N and P; most numbers evaluate every other letter (the axes as the new position, also where
// nothing moves: "G97 X10" puts X at 10 for the next move), planes, compensation and G53 none at
// all, feed, speed and mode switches all but the axes, zero offsets and G90/G91 all but C, and G04
// all but Y, Z and C (X is its time).
constexpr LetterSet kNeverEvaluated = LetterBit('N') | LetterBit('P');

// Sorted by number. A G number missing here reaches the calculator and the worker as a function
// record that none of them acts on; tests/compiler compares this table with the run side.
constexpr GFunction kFunctions[] = {
    {0, kNeverEvaluated},
    {1, kNeverEvaluated},
    {2, kNeverEvaluated},
    {3, kNeverEvaluated},
    {4, LetterBit('Y') | LetterBit('Z') | LetterBit('C') | kNeverEvaluated},
    {8, kNeverEvaluated},  // A, B and C are the corner angles and ramp
    {9, kNeverEvaluated},
    {17, kAllLetters},
    {18, kAllLetters},
    {19, kAllLetters},
    {24, kNeverEvaluated},
    {25, kAllLetters},                                       // the block becomes a call of the label
    {26, kAllLetters & ~(LetterBit('J') | LetterBit('H'))},  // J or H is the repeat count
    {27, kAllLetters},
    {29, kAllLetters},
    {33, kNeverEvaluated},
    {40, kAllLetters},
    {41, kAllLetters},
    {42, kAllLetters},
    {53, kAllLetters},
    {54, LetterBit('C') | kNeverEvaluated},  // X, Y, Z are the offset
    {55, LetterBit('C') | kNeverEvaluated},
    {56, LetterBit('C') | kNeverEvaluated},
    {57, LetterBit('C') | kNeverEvaluated},
    {90, LetterBit('C') | kNeverEvaluated},
    {91, LetterBit('C') | kNeverEvaluated},
    {92, kNeverEvaluated},
    {94, kAxisLetters | kNeverEvaluated},
    {95, kAxisLetters | kNeverEvaluated},
    {96, kAxisLetters | kNeverEvaluated},
    {97, kNeverEvaluated},
    {98, kNeverEvaluated},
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

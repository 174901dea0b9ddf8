// What the evaluator's checked steps (interpreter.cpp) and its proved plan (evaluation_plan.cpp)
// share: the zero-divisor bound, the processor-style integer conversion, fused comparisons and the
// operations that have no effect. Private to the script core.
#pragma once

#include <climits>
#include <cstdint>

#include "core/script/instruction.h"

namespace evalops {

// Divisors below this magnitude count as zero.
inline constexpr double kZeroDivisor = 1e-10;

// A double truncated to a 32-bit integer as the processor's conversion does it: NaN and values
// outside the range give INT32_MIN (the "integer indefinite" value) instead of undefined behaviour.
inline int32_t TruncateToInt32(double value)
{
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// The test of a branch whose comparison (GE to NE) was fused into it: a is the value below b.
inline bool Compare(int comparison, double a, double b)
{
    switch (comparison) {
    case GE:
        return a >= b;
    case LE:
        return a <= b;
    case LT:
        return a < b;
    case GT:
        return a > b;
    case EQ:
        return a == b;
    default:
        return a != b;
    }
}

inline bool IsComparison(int opcode)
{
    return opcode >= GE && opcode <= NE;
}

// Operations the evaluator runs through without an effect.
inline bool HasNoEffect(int opcode)
{
    switch (opcode) {
    case LEFT_SHIFT:
    case RIGHT_SHIFT:
    case POS:
    case RET:
    case NOOP:
    case PUSH:
    case POP:
    case IMMEDIATE:
    case DEFERRED:
    case LAST_EXECUTABLE_OP:
        return true;
    default:
        return false;
    }
}

}  // namespace evalops

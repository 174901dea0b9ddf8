// Arithmetic of the pocket calculator. Numbers are printed through the locale-free conversions of the
// script core, so a comma locale changes nothing but the chosen decimal separator.
#include "widgets/calculator_engine.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "core/script/number_text.h"

namespace widgets {

namespace {

// Keeps a two-register calculator: m_operand holds the number being typed, m_accumulator the
// running result, and m_typing says which of the two is shown. Digit, point and sign keys edit the
// operand; an operator key folds it into the accumulator through Calculate, which ends typing, and
// then waits in m_pending for the next number. Chains therefore run left to right: 2 + 3 * 4 =
// gives 20. A pick is bracketed by BeginPick, which sets the start value, and FinishPick, which
// returns the accumulator.
constexpr double kPi = 3.141592653589793;
// Beyond this many multiplications the power is taken from pow(), which agrees to the last bits.
constexpr double kMaxPowerSteps = 4096;

// The value rounded to the given number of decimals as a digit string without leading zeros, with
// the position of the decimal point in it (may be 0 or negative) and the sign.
struct FixedDigits {
    std::string digits;
    int pointPosition = 0;
    bool negative = false;
};

// Splits the printed text so that FormatValue can place its own separator. 0.05 with 2 decimals
// gives the digits 005, which lose two zeros, so the result is digits "5" with pointPosition 1 - 2
// = -1. Zero leaves digits empty.
FixedDigits ToFixedDigits(double value, int decimals)
{
    FixedDigits result;
    result.negative = std::signbit(value);
    const std::string text = numtext::FormatFixed(std::fabs(value), decimals < 0 ? 0 : decimals);
    const size_t point = text.find('.');
    const size_t integerLength = point == std::string::npos ? text.size() : point;
    std::string digits = text.substr(0, integerLength);
    if (point != std::string::npos)
        digits += text.substr(point + 1);
    size_t leadingZeros = 0;
    while (leadingZeros < digits.size() && digits[leadingZeros] == '0')
        ++leadingZeros;
    result.digits = digits.substr(leadingZeros);
    result.pointPosition = int(integerLength) - int(leadingZeros);
    return result;
}

double IntegerPart(double value)
{
    return std::trunc(value);
}

}  // namespace

// Converting a double outside the 64-bit range is undefined in C++, so the bounds are tested
// before the cast. The upper test is >= because 2^63 is exact as a double while INT64_MAX is not.
long long CalcSaturatedInteger(double value)
{
    if (std::isnan(value))
        return 0;
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    if (value >= kLimit)
        return INT64_MAX;
    if (value <= -kLimit)
        return INT64_MIN;
    return static_cast<long long>(value);
}

double CalcPowerByMultiplication(double base, double exponent)
{
    const double n = IntegerPart(exponent);
    if (std::isnan(n) || std::isnan(base))
        return std::nan("");
    if (n < 1)
        return 1;
    if (n > kMaxPowerSteps)
        return std::pow(base, n);
    double product = 1;
    for (double step = 0; step < n; ++step) {
        const double next = product * base;
        // An unchanged product stays unchanged from here on; a base of 1 stops at the first step.
        if (std::isinf(next) || next == 0 || next == product)
            return next;
        product = next;
    }
    return product;
}

double CalcFactorial(double value)
{
    const double n = IntegerPart(value);
    if (std::isnan(n))
        return n;
    if (n == 0)
        return 0;
    double product = 1;
    // 5 runs through 5, 20, 60 and 120 and returns at factor 1, where the product no longer
    // changes. From 171 on the product overflows to infinity, which ends even a huge operand after
    // few steps.
    for (double factor = n; factor >= 1; --factor) {
        const double next = product * factor;
        if (std::isinf(next) || next == product)
            return next;
        product = next;
    }
    return product;
}

CalculatorEngine::CalculatorEngine(double value) : m_accumulator(value)
{
    // The start value counts as typed, so a digit pressed next extends it: 5 followed by 3 gives
    // 53. BeginPick differs in this, as its value is replaced by the first digit.
    SetOperand(value, true);
}

int CalculatorEngine::Radix() const
{
    // Indexed by CalcBase, so the order must follow the enumerators.
    static constexpr int kRadix[] = {10, 16, 8, 2};
    return kRadix[int(m_base)];
}

int CalculatorEngine::LargestDigit() const
{
    return Radix() - 1;
}

int CalculatorEngine::CountIntegerDigits(double value)
{
    // A value below 1 has no integer digits here, so the 0 before the point takes none of the
    // kMaxDecimalDigits places in AddDigit.
    double integer = std::fabs(IntegerPart(value));
    if (std::isnan(integer) || integer == 0)
        return 0;
    if (std::isinf(integer))
        return 309;  // more than any finite double has
    int digits = 0;
    while (integer >= 1) {
        integer = IntegerPart(integer / 10);
        ++digits;
    }
    return digits;
}

// Prints with the full m_decimalsLimit and drops the zeros at the end: 2.5 with a limit of 6
// prints 2.500000 and counts 1. Decimals beyond the limit are rounded away before counting.
int CalculatorEngine::CountDecimals(double value) const
{
    if (!std::isfinite(value))
        return 0;
    const std::string text = numtext::FormatFixed(value, m_decimalsLimit);
    const size_t point = text.find('.');
    if (point == std::string::npos)
        return 0;
    size_t end = text.size();
    while (end > point + 1 && text[end - 1] == '0')
        --end;
    return int(end - point - 1);
}

std::string CalculatorEngine::FormatValue(double value, int decimals) const
{
    switch (m_base) {
    case CalcBase::Decimal: {
        if (!std::isfinite(value))
            return numtext::FormatGeneral(value);
        if (decimals == -1)
            decimals = CountDecimals(value);
        FixedDigits fixed = ToFixedDigits(value, decimals);
        // Also reached when a small value rounds to nothing: -0.04 with 1 decimal shows 0 and the
        // separator, without a minus.
        if (fixed.digits.empty())
            return std::string("0") + m_decimalSeparator;
        std::string text = fixed.digits;
        int position = fixed.pointPosition;
        // For 0.05 the position -1 takes two zeros, giving 005, and the separator then goes in at
        // index 1. A whole number has its position at the end, so 7 is shown with the separator
        // after it.
        while (position < 1) {
            text.insert(text.begin(), '0');
            ++position;
        }
        text.insert(size_t(position), 1, m_decimalSeparator);
        if (fixed.negative)
            text.insert(text.begin(), '-');
        return text;
    }
    case CalcBase::Hexadecimal:
    case CalcBase::Octal:
    case CalcBase::Binary: {
        // The low 32 bits of the integer; the binary base shows them as decimal digits.
        static constexpr const char* kFormat[] = {"", "%x", "%o", "%u"};
        // Negative values appear in two's complement: -1 in hexadecimal is ffffffff. The longest
        // text, 11 octal digits, fits the buffer.
        const auto low =
            static_cast<unsigned>(static_cast<unsigned long long>(CalcSaturatedInteger(value)) & 0xFFFFFFFFu);
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, kFormat[int(m_base)], low);
        return buffer;
    }
    }
    return {};
}

std::string CalculatorEngine::DisplayText() const
{
    // A typed number keeps the decimals entered, so 1.50 stays 1.50; a result passes -1 and shows
    // only the decimals it needs.
    return m_typing ? FormatValue(m_operand, m_typedDecimals) : FormatValue(m_accumulator, -1);
}

// Answers for the buttons only: the operations of the engine do not consult it.
bool CalculatorEngine::IsEnabled(CalcEnable rule) const
{
    switch (rule) {
    case CalcEnable::Always:
        return true;
    case CalcEnable::Scientific:
        return m_scientific;
    case CalcEnable::DecimalBase:
        return m_base == CalcBase::Decimal;
    case CalcEnable::NotBinary:
        return m_base != CalcBase::Binary;
    case CalcEnable::DecimalOrHex:
        return m_base == CalcBase::Decimal || m_base == CalcBase::Hexadecimal;
    case CalcEnable::ScientificHex:
        return m_scientific && m_base == CalcBase::Hexadecimal;
    }
    return false;
}

// With typed set, the point and the decimal count are derived from the value, so AddDigit and
// Backspace carry on as if it had been keyed in: 2.5 gets one decimal, and a following 4 makes
// 2.54. Otherwise both keep their earlier state.
void CalculatorEngine::SetOperand(double value, bool typed)
{
    m_operand = value;
    m_typing = true;
    if (typed) {
        if (value == IntegerPart(value) || !std::isfinite(value)) {
            m_point = false;
            m_typedDecimals = 0;
        } else {
            m_point = true;
            m_typedDecimals = std::min(CountDecimals(value), m_decimalsLimit);
        }
    }
}

void CalculatorEngine::AddDigit(int digit)
{
    if (digit < 0 || digit > LargestDigit())
        return;
    // The first digit after a result starts a new number; m_point may still be set from the
    // previous one.
    if (!m_typing) {
        m_operand = 0;
        m_point = false;
        m_typing = true;
        m_typedDecimals = 0;
    }
    // Digits grow away from zero: -12 and 3 give -123. The sign bit is read, not a comparison with
    // 0, so a sign change on a typed 0 also carries over to the digits that follow.
    const double sign = std::signbit(m_operand) ? -1 : 1;
    if (m_base == CalcBase::Decimal) {
        if (CountIntegerDigits(m_operand) + m_typedDecimals >= kMaxDecimalDigits)
            return;
        if (m_point) {
            // With 1.2 shown, one decimal is typed, so a 5 adds 5 * 10^-2 and gives 1.25. A typed
            // 0 leaves the value alone but still counts as a decimal.
            m_operand += sign * digit * std::pow(10.0, -(m_typedDecimals + 1));
            ++m_typedDecimals;
        } else {
            m_operand = m_operand * 10 + sign * digit;
        }
    } else {
        m_operand = m_operand * Radix() + sign * digit;
    }
    m_typing = true;
}

void CalculatorEngine::Backspace()
{
    if (!m_typing)
        return;
    if (m_base == CalcBase::Decimal && m_point) {
        const int d = m_typedDecimals;
        const double integer = IntegerPart(m_operand);
        // The typed decimals as a whole number, rounded so that 12.57 gives 57 and not 56.99...
        const double typed = std::round((m_operand - integer) * std::pow(10.0, d));
        // For 12.57, d is 2 and typed is 57: (5.7 - 0.7) * 10^-1 + 12 gives 12.5. Removing the
        // last decimal removes the point too.
        m_operand = (typed / 10 - std::fmod(typed, 10) / 10) * std::pow(10.0, 1 - d) + integer;
        m_typedDecimals = std::max(0, d - 1);
        if (m_typedDecimals == 0)
            m_point = false;
    } else {
        const double radix = Radix();
        // Drops the last digit in the current base: 123 becomes 12.3 - 0.3 = 12, and hexadecimal
        // 1f becomes 1.
        m_operand = m_operand / radix - std::fmod(m_operand, radix) / radix;
    }
    m_typing = true;
}

// The binary operations take the accumulator as left operand and m_operand as right one; the unary
// ones read m_operand alone. m_operand is left as it was, which lets Equals repeat an operation,
// and clearing m_pending is up to the caller.
void CalculatorEngine::Calculate()
{
    const double a = m_accumulator;
    const double x = m_operand;
    switch (m_pending) {
    case kCalcNone:
        m_accumulator = x;
        break;
    case kCalcAdd:
        m_accumulator = x + a;
        break;
    case kCalcSubtract:
        m_accumulator = a - x;
        break;
    case kCalcMultiply:
        m_accumulator = x * a;
        break;
    case kCalcDivide:
        m_accumulator = a / x;
        break;
    case kCalcRemainder:
        m_accumulator = std::fmod(a, x);
        break;
    case kCalcPower:
        m_accumulator = CalcPowerByMultiplication(a, x);
        break;
    case kCalcSine:
        m_accumulator = std::sin(x);
        break;
    case kCalcCosine:
        m_accumulator = std::cos(x);
        break;
    case kCalcTangent:
        m_accumulator = std::tan(x);
        break;
    case kCalcHyperbolicTangent:
        m_accumulator = std::tanh(x);
        break;
    case kCalcFactorial:
        m_accumulator = CalcFactorial(x);
        break;
    case kCalcCommonLog:
        m_accumulator = std::log10(x);
        break;
    case kCalcNaturalLog:
        m_accumulator = std::log(x);
        break;
    case kCalcReciprocal:
        m_accumulator = 1 / x;
        break;
    case kCalcSquareRoot:
        m_accumulator = std::sqrt(x);
        break;
    default:
        break;
    }
    m_last = m_pending;
    m_typing = false;
}

void CalculatorEngine::BinaryOperation(int operation)
{
    // Folds in the operation already waiting. Without a typed number nothing is computed, so a
    // second operator key merely replaces the first.
    if (m_typing)
        Calculate();
    m_pending = operation;
    // Lets "=" directly after an operator use the shown value on both sides: 5 + = gives 10.
    if (!m_typing)
        m_operand = m_accumulator;
}

void CalculatorEngine::UnaryOperation(int operation)
{
    m_pending = operation;
    if (!m_typing)
        m_operand = m_accumulator;
    Calculate();
    m_pending = kCalcNone;
    m_last = kCalcNone;
}

// 2 + 3 = leaves 5 with the operand still 3 and m_last at addition; a second "=" adds 3 again and
// gives 8.
void CalculatorEngine::Equals()
{
    if (!m_typing && m_pending == kCalcNone)
        m_pending = m_last;  // a repeated "=" repeats the last operation with the same operand
    // Before anything is typed in a pick there is no operand: the shown value stands for it, as it
    // does for an operation key, rather than the mark.
    if (m_operand == kNoOperandMark)
        m_operand = m_accumulator;
    Calculate();
    m_pending = kCalcNone;
}

void CalculatorEngine::ChangeSign()
{
    if (m_typing) {
        // Negating a typed 0 gives -0.0, which keeps the sign for AddDigit.
        m_operand = -m_operand;
    } else {
        m_accumulator = -m_accumulator;
        m_typedDecimals = 0;
    }
}

void CalculatorEngine::Clear()
{
    m_accumulator = 0;
    m_typing = false;
    m_typedDecimals = 0;
    m_operand = 0;
}

void CalculatorEngine::ClearEntry()
{
    if (m_typing) {
        // Only the number being typed goes; the accumulator and the waiting operation stay, so 8 +
        // 5, clear entry, 3 = gives 11.
        SetOperand(0, true);
    } else {
        m_accumulator = 0;
        m_typing = false;
        m_typedDecimals = 0;
    }
}

void CalculatorEngine::DecimalPoint()
{
    if (m_base != CalcBase::Decimal)
        return;
    if (!m_typing) {
        m_typing = true;
        m_operand = 0;
        // A new number starts with no decimals, whatever the previous one had.
        m_typedDecimals = 0;
    }
    m_point = true;
}

void CalculatorEngine::Pi()
{
    // The operand keeps the full constant while the display rounds it, to 3.141593 at the limit of
    // 6 decimals.
    if (m_base == CalcBase::Decimal)
        SetOperand(kPi, true);
}

void CalculatorEngine::SetDisplayBase(CalcBase base)
{
    // Choosing the current base again must not end the typing.
    if (base == m_base)
        return;
    m_base = base;
    // The typed number becomes the shown value, so it appears in the new base and the next digit
    // starts afresh.
    if (m_typing) {
        m_accumulator = m_operand;
        m_typing = false;
        m_typedDecimals = 0;
    }
    if (base != CalcBase::Decimal)
        m_point = false;
}

void CalculatorEngine::SetScientific(bool on)
{
    m_scientific = on;
    m_decimalsLimit = on ? 12 : 6;
    // The other bases go with scientific mode, so leaving it returns to decimal.
    if (!on && m_base != CalcBase::Decimal)
        SetDisplayBase(CalcBase::Decimal);
}

void CalculatorEngine::BeginPick(double value)
{
    m_accumulator = value;
    m_typing = false;
    m_typedDecimals = 0;
    // The mark tells Equals and FinishPick that no operand has been entered yet. The base and the
    // scientific mode carry over from the previous pick.
    m_operand = kNoOperandMark;
    m_pending = kCalcNone;
    m_last = kCalcNone;
}

// A waiting operation is not carried out here: 2 + 3 without "=" returns 2.
double CalculatorEngine::FinishPick()
{
    // Only a number still being typed replaces the result: after a unary operation the display shows
    // the result, not the operand it was applied to.
    if (m_typing && m_pending == kCalcNone && m_last == kCalcNone && m_operand != kNoOperandMark)
        Calculate();
    return m_accumulator;
}

}  // namespace widgets

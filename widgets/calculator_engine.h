// The pocket calculator's arithmetic and display text, apart from its buttons: digit entry in four
// bases, the pending and last operation, and the display format. The calculator control
// (calculator_ctrl.h) drives one engine per popup; tests drive it directly.
#pragma once

#include <string>

namespace widgets {

enum class CalcBase { Decimal = 0, Hexadecimal = 1, Octal = 2, Binary = 3 };

// Operation codes; a binary one waits for its second operand, a unary one acts at once.
enum CalcOperation {
    kCalcNone = 0,
    kCalcAdd = 1,
    kCalcSubtract = 2,
    kCalcMultiply = 3,
    kCalcDivide = 4,
    kCalcRemainder = 5,
    kCalcPower = 6,
    kCalcSine = 7,
    kCalcCosine = 8,
    kCalcTangent = 9,
    kCalcHyperbolicTangent = 10,
    kCalcFactorial = 11,
    kCalcCommonLog = 12,
    kCalcNaturalLog = 13,
    kCalcReciprocal = 14,
    kCalcSquareRoot = 15,
};

// When a button may be pressed.
enum class CalcEnable { Always, Scientific, DecimalBase, NotBinary, DecimalOrHex, ScientificHex };

class CalculatorEngine {
public:
    // The operand of a pick before anything is typed: larger than any typed number can be.
    static constexpr double kNoOperandMark = 3.4028234663852886e38;
    static constexpr int kMaxDecimalDigits = 13;  // integer digits plus typed decimals

    explicit CalculatorEngine(double value = 0);

    void AddDigit(int digit);
    void Backspace();
    void BinaryOperation(int operation);
    void UnaryOperation(int operation);
    void Equals();
    void ChangeSign();
    void Clear();
    void ClearEntry();
    void DecimalPoint();
    void Pi();
    void SetDisplayBase(CalcBase base);
    void SetScientific(bool on);
    void SetOperand(double value, bool typed);
    void Calculate();

    // A pick starts from the given value with nothing typed and nothing pending; Finish takes a
    // number typed without an operation as the result and returns it.
    void BeginPick(double value);
    double FinishPick();

    std::string DisplayText() const;
    std::string FormatValue(double value, int decimals) const;
    int CountDecimals(double value) const;
    static int CountIntegerDigits(double value);
    bool IsEnabled(CalcEnable rule) const;

    void SetDecimalSeparator(char separator) { m_decimalSeparator = separator; }
    void SetGroupSeparator(char separator) { m_groupSeparator = separator; }

    double Accumulator() const { return m_accumulator; }
    double Operand() const { return m_operand; }
    bool IsTyping() const { return m_typing; }
    bool HasPoint() const { return m_point; }
    int TypedDecimals() const { return m_typedDecimals; }
    int DecimalsLimit() const { return m_decimalsLimit; }
    int PendingOperation() const { return m_pending; }
    int LastOperation() const { return m_last; }
    CalcBase DisplayBase() const { return m_base; }
    bool IsScientific() const { return m_scientific; }

private:
    int Radix() const;
    int LargestDigit() const;

    CalcBase m_base = CalcBase::Decimal;
    bool m_scientific = false;
    double m_accumulator = 0;
    double m_operand = 0;
    bool m_typing = false;
    bool m_point = false;
    int m_pending = kCalcNone;
    int m_last = kCalcNone;
    char m_decimalSeparator = '.';
    char m_groupSeparator = ',';  // kept for callers; the display groups no digits
    int m_typedDecimals = 0;
    int m_decimalsLimit = 6;
};

// Power and factorial as the calculator computes them: by repeated multiplication, stopping once the
// product is infinite, 0 or no longer changes, so no operand can make them loop for long.
double CalcPowerByMultiplication(double base, double exponent);
double CalcFactorial(double value);

// A value as a 64-bit integer, truncated toward zero and saturated; NaN gives 0.
long long CalcSaturatedInteger(double value);

}  // namespace widgets

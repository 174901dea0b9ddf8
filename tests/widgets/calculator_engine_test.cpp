// The calculator's arithmetic driven key by key, as its buttons drive it.
#include "widgets/calculator_engine.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <sstream>
#include <string>

using namespace widgets;

namespace {

// Presses the keys of a script: digits 0-9 and a-f, ". + - * / % ^ =", "bs" backspace, "ce", "c",
// "neg", "pi", "sqrt", "fact", "sin", "inv", "sci", "nosci", "dec", "hex", "oct", "bin".
void Press(CalculatorEngine& engine, const std::string& script)
{
    // An unknown word fails the test and ends the script there, since FAIL returns from this
    // function; the caller carries on with the engine as it stands.
    std::istringstream words(script);
    std::string key;
    while (words >> key) {
        // "c" is also a hexadecimal digit, but here it means Clear, so a script cannot type the
        // digit 12. The cast keeps isxdigit defined for characters with a negative value.
        if (key.size() == 1 && std::isxdigit(static_cast<unsigned char>(key[0])) && key != "c")
            engine.AddDigit(std::stoi(key, nullptr, 16));
        else if (key == "c")
            engine.Clear();
        else if (key == ".")
            engine.DecimalPoint();
        else if (key == "+")
            engine.BinaryOperation(kCalcAdd);
        else if (key == "-")
            engine.BinaryOperation(kCalcSubtract);
        else if (key == "*")
            engine.BinaryOperation(kCalcMultiply);
        else if (key == "/")
            engine.BinaryOperation(kCalcDivide);
        else if (key == "%")
            engine.BinaryOperation(kCalcRemainder);
        else if (key == "^")
            engine.BinaryOperation(kCalcPower);
        else if (key == "=")
            engine.Equals();
        else if (key == "bs")
            engine.Backspace();
        else if (key == "ce")
            engine.ClearEntry();
        else if (key == "neg")
            engine.ChangeSign();
        else if (key == "pi")
            engine.Pi();
        else if (key == "sqrt")
            engine.UnaryOperation(kCalcSquareRoot);
        else if (key == "fact")
            engine.UnaryOperation(kCalcFactorial);
        else if (key == "sin")
            engine.UnaryOperation(kCalcSine);
        else if (key == "cos")
            engine.UnaryOperation(kCalcCosine);
        else if (key == "tan")
            engine.UnaryOperation(kCalcTangent);
        else if (key == "tanh")
            engine.UnaryOperation(kCalcHyperbolicTangent);
        else if (key == "log")
            engine.UnaryOperation(kCalcCommonLog);
        else if (key == "ln")
            engine.UnaryOperation(kCalcNaturalLog);
        else if (key == "inv")
            engine.UnaryOperation(kCalcReciprocal);
        else if (key == "sci")
            engine.SetScientific(true);
        else if (key == "nosci")
            engine.SetScientific(false);
        else if (key == "dec")
            engine.SetDisplayBase(CalcBase::Decimal);
        else if (key == "hex")
            engine.SetDisplayBase(CalcBase::Hexadecimal);
        else if (key == "oct")
            engine.SetDisplayBase(CalcBase::Octal);
        else if (key == "bin")
            engine.SetDisplayBase(CalcBase::Binary);
        else
            FAIL() << "unknown key " << key;
    }
}

// Some rows worked out: in "2 + 3 = =" the second "=" repeats "+ 3", so 5 becomes 8. "2 ^ 3 . 7 ="
// counts the exponent as 3 and gives 8. After thirteen digits a fourteenth is ignored. A digit too
// large for the base, as 8 in octal, is ignored too.
struct DisplayCase {
    const char* keys;
    const char* display;
};

// Every row runs as a test of its own, so one failing row does not hide the others.
class CalculatorDisplay : public testing::TestWithParam<DisplayCase> {};

// In hexadecimal the display is the low 32 bits in two's complement, so "2 neg" shows fffffffe.
// The point is ignored there, which is why ". 5" shows 5 with no fraction.
TEST_P(CalculatorDisplay, ShowsWhatTheKeysMake)
{
    CalculatorEngine engine(0);
    engine.Clear();
    Press(engine, GetParam().keys);
    // The script is added to the message, because the row's number alone does not tell which keys
    // failed.
    EXPECT_EQ(engine.DisplayText(), GetParam().display) << GetParam().keys;
}

// Expected texts as printf("%.*f") gives the values, with the point kept after integers.
INSTANTIATE_TEST_SUITE_P(
    Table, CalculatorDisplay,
    testing::Values(
        // digit entry and backspace
        DisplayCase{"1 2 . 5", "12.5"}, DisplayCase{"1 2 . 5 7", "12.57"}, DisplayCase{"1 2 . 5 7 bs", "12.5"},
        DisplayCase{"1 2 . bs 5", "125."}, DisplayCase{"1 2 3 bs", "12."}, DisplayCase{"0 . 0 5", "0.05"},
        DisplayCase{"1 2 3 4 5 6 7 8 9 0 1 2 3", "1234567890123."},
        DisplayCase{"1 2 3 4 5 6 7 8 9 0 1 2 3 4", "1234567890123."},
        DisplayCase{"1 . 2 3 4 5 6 7 8 9 0 1 2 3", "1.234567890123"}, DisplayCase{"5 neg bs", "0."},
        DisplayCase{"4 5 neg 6", "-456."},
        // binary and unary operations
        DisplayCase{"2 + 3 =", "5."}, DisplayCase{"2 + 3 = =", "8."}, DisplayCase{"9 sqrt", "3."},
        DisplayCase{"2 + 9 sqrt", "3."}, DisplayCase{"2 + 9 sqrt =", "9."}, DisplayCase{"7 - 1 0 =", "-3."},
        DisplayCase{"6 * 7 =", "42."}, DisplayCase{"1 / 4 =", "0.25"}, DisplayCase{"1 0 % 4 =", "2."},
        DisplayCase{"2 ^ 3 . 7 =", "8."}, DisplayCase{"2 ^ 0 =", "1."}, DisplayCase{"5 fact", "120."},
        DisplayCase{"0 fact", "0."}, DisplayCase{". 5 fact", "0."}, DisplayCase{"3 neg fact", "1."},
        DisplayCase{"4 inv", "0.25"}, DisplayCase{"1 0 0 log", "2."}, DisplayCase{"1 ln", "0."},
        DisplayCase{"0 sin", "0."}, DisplayCase{"0 cos", "1."}, DisplayCase{"0 tanh", "0."},
        DisplayCase{"1 / 3 =", "0.333333"}, DisplayCase{"sci 1 / 3 =", "0.333333333333"}, DisplayCase{"pi", "3.141593"},
        DisplayCase{"2 + 3 = neg", "-5."},
        // clear and clear entry
        DisplayCase{"2 + 3 ce", "0."}, DisplayCase{"2 + 3 ce 4 =", "6."}, DisplayCase{"2 + 3 = c", "0."},
        DisplayCase{"2 + 3 = ce", "0."},
        // a new number after an operation starts without the old one's decimals
        DisplayCase{"1 . 5 + . 5 =", "2."},
        // bases
        DisplayCase{"sci hex f f", "ff"}, DisplayCase{"sci hex f f dec", "255."}, DisplayCase{"sci bin 1 0 1", "5"},
        DisplayCase{"sci oct 1 7", "17"}, DisplayCase{"sci oct 8", "0"}, DisplayCase{"sci bin 2", "0"},
        DisplayCase{"sci hex 1 f bs", "1"}, DisplayCase{"sci oct 1 7 nosci", "15."},
        DisplayCase{"sci hex 2 neg", "fffffffe"}, DisplayCase{"sci hex . 5", "5"}, DisplayCase{"sci hex pi", "0"}));

TEST(CalculatorEngine, SwitchingScientificOffReturnsToDecimal)
{
    CalculatorEngine engine;
    Press(engine, "sci oct");
    EXPECT_TRUE(engine.IsEnabled(CalcEnable::Scientific));
    Press(engine, "nosci");
    // Switching off has to reset the base as well: the octal chosen above would otherwise remain
    // with the mode that offers it gone.
    EXPECT_EQ(engine.DisplayBase(), CalcBase::Decimal);
    EXPECT_FALSE(engine.IsEnabled(CalcEnable::Scientific));
    // The limit of six decimals is what makes "1 / 3 =" show 0.333333 in the table above, against
    // twelve decimals in scientific mode.
    EXPECT_EQ(engine.DecimalsLimit(), 6);
}

// The flags are in the order of the IsEnabled checks below, and a row holds the whole expected
// state after its keys.
struct EnableCase {
    const char* keys;
    bool scientific, decimal, notBinary, decimalOrHex, scientificHex;
};

TEST(CalculatorEngine, EnableTableFollowsBaseAndMode)
{
    // The empty script shows the state of a new engine. The "sci" row differs from it in the
    // scientific flag alone, so switching the mode on leaves the base decimal.
    const EnableCase cases[] = {
        {"", false, true, true, true, false},          {"sci", true, true, true, true, false},
        {"sci hex", true, false, true, true, true},    {"sci oct", true, false, true, false, false},
        {"sci bin", true, false, false, false, false},
    };
    for (const EnableCase& c : cases) {
        // Mode and base persist in an engine, so a shared one would carry a row's settings into
        // the next.
        CalculatorEngine engine;
        Press(engine, c.keys);
        EXPECT_TRUE(engine.IsEnabled(CalcEnable::Always)) << c.keys;
        EXPECT_EQ(engine.IsEnabled(CalcEnable::Scientific), c.scientific) << c.keys;
        EXPECT_EQ(engine.IsEnabled(CalcEnable::DecimalBase), c.decimal) << c.keys;
        EXPECT_EQ(engine.IsEnabled(CalcEnable::NotBinary), c.notBinary) << c.keys;
        EXPECT_EQ(engine.IsEnabled(CalcEnable::DecimalOrHex), c.decimalOrHex) << c.keys;
        EXPECT_EQ(engine.IsEnabled(CalcEnable::ScientificHex), c.scientificHex) << c.keys;
    }
}

TEST(CalculatorEngine, DecimalSeparatorIsShownInPlaceOfThePoint)
{
    CalculatorEngine engine;
    // The separator affects only the shown text: the script still presses "." for the decimal
    // point.
    engine.SetDecimalSeparator(',');
    Press(engine, "c 1 2 . 5");
    EXPECT_EQ(engine.DisplayText(), "12,5");
    // Goes on from the 12,5 on the display. The sum 13,5 shows that the arithmetic still reads the
    // number as 12.5 and that the separator outlasts an operation.
    Press(engine, "+ 1 =");
    EXPECT_EQ(engine.DisplayText(), "13,5");
}

// The start value is what the pick opens with, and the result is what FinishPick hands back after
// the keys.
struct PickCase {
    double start;
    const char* keys;
    double result;
};

TEST(CalculatorEngine, PickTakesATypedNumberOnlyWithoutAnOperation)
{
    // "4 * 5" without "=" gives 4, since the typed 5 belongs to an unfinished operation. With "="
    // it gives 20, and a 6 typed after that is not taken. The start value serves as an operand: 3
    // with "+ 4 =" gives 7, and 9 with "sqrt" gives 3.
    const PickCase cases[] = {
        {0, "4 * 5", 4}, {0, "4 * 5 =", 20}, {0, "7", 7},      {2.5, "", 2.5},
        {3, "+ 4 =", 7}, {9, "sqrt", 3},     {0, "9 sqrt", 3}, {0, "4 * 5 = 6", 20},
    };
    for (const PickCase& c : cases) {
        CalculatorEngine engine;
        engine.BeginPick(c.start);
        Press(engine, c.keys);
        EXPECT_DOUBLE_EQ(engine.FinishPick(), c.result) << c.keys;
    }
}

TEST(CalculatorEngine, EachPickStartsWithNothingPending)
{
    CalculatorEngine engine;
    engine.BeginPick(0);
    Press(engine, "4 * 5 =");
    EXPECT_DOUBLE_EQ(engine.FinishPick(), 20);
    // The next pick's "=" before any typing must not repeat "* 5" on the mark.
    engine.BeginPick(3);
    // Both must be cleared: the pending operation would wait for an operand, and the last one
    // would be repeated by "=".
    EXPECT_EQ(engine.PendingOperation(), kCalcNone);
    EXPECT_EQ(engine.LastOperation(), kCalcNone);
    Press(engine, "=");
    // With "* 5" left over from the first pick this would be 15.
    EXPECT_DOUBLE_EQ(engine.FinishPick(), 3);
    // This pick is abandoned with "+ 2" open and no FinishPick. The next BeginPick must drop it,
    // or the typed 8 would count as an operand and would not be taken as the result.
    engine.BeginPick(1);
    Press(engine, "+ 2");
    engine.BeginPick(1);
    Press(engine, "8");
    EXPECT_DOUBLE_EQ(engine.FinishPick(), 8);
}

TEST(CalculatorEngine, PowerAndFactorialStopOnceTheProductSettles)
{
    // Counting up to 1e300 would never end in practice, so the loop has to stop once the product
    // is infinite. A double already overflows at 171 factorial, which covers 200 as well.
    EXPECT_TRUE(std::isinf(CalcFactorial(1e300)));
    EXPECT_TRUE(std::isinf(CalcFactorial(200)));
    EXPECT_DOUBLE_EQ(CalcFactorial(10), 3628800);
    EXPECT_TRUE(std::isnan(CalcFactorial(std::numeric_limits<double>::quiet_NaN())));
    // The product stays at 1 from the start, so further steps cannot change it. In the next line
    // halving reaches 0 by underflow after some 1075 steps, and in the one after it the product
    // reaches infinity.
    EXPECT_DOUBLE_EQ(CalcPowerByMultiplication(1, 1e300), 1);
    EXPECT_DOUBLE_EQ(CalcPowerByMultiplication(0.5, 1e18), 0);
    EXPECT_TRUE(std::isinf(CalcPowerByMultiplication(10, 1e18)));
    // Here the product flips between 1 and -1 and never settles, so waiting for an unchanged value
    // is not enough. The exponent is odd, hence -1.
    EXPECT_DOUBLE_EQ(CalcPowerByMultiplication(-1, 1e9 + 1), -1);
    EXPECT_DOUBLE_EQ(CalcPowerByMultiplication(3, 4), 81);
    EXPECT_DOUBLE_EQ(CalcPowerByMultiplication(3, -2), 1);
}

TEST(CalculatorEngine, HugeAndNonFiniteValuesShowInEveryBase)
{
    // Converting a double outside the integer's range is undefined in C++, so such values are held
    // at the nearest limit and NaN becomes 0.
    EXPECT_EQ(CalcSaturatedInteger(1e300), INT64_MAX);
    EXPECT_EQ(CalcSaturatedInteger(-1e300), INT64_MIN);
    EXPECT_EQ(CalcSaturatedInteger(std::numeric_limits<double>::quiet_NaN()), 0);
    // The fraction is cut toward zero; rounding down would give -3.
    EXPECT_EQ(CalcSaturatedInteger(-2.9), -2);
    CalculatorEngine engine;
    Press(engine, "c 1 / 0 =");
    EXPECT_EQ(engine.DisplayText(), "inf");
    Press(engine, "sci hex");
    // Infinity is held at INT64_MAX, and the low 32 bits of that are all ones.
    EXPECT_EQ(engine.DisplayText(), "ffffffff");
    // Typing on in a small base until the number overflows never hangs or traps.
    for (int i = 0; i < 400; ++i)
        engine.AddDigit(15);
    // Asks only for some text, leaving open what an overflowed number looks like.
    EXPECT_FALSE(engine.DisplayText().empty());
    // Infinity counts like the largest double, about 1.8e308, which has 309 digits before the
    // point.
    EXPECT_EQ(CalculatorEngine::CountIntegerDigits(std::numeric_limits<double>::infinity()), 309);
    EXPECT_EQ(CalculatorEngine::CountIntegerDigits(12345.6), 5);
    // A value below 1 has no integer digits, so the leading zero on the display is not counted.
    EXPECT_EQ(CalculatorEngine::CountIntegerDigits(0.7), 0);
}

}  // namespace

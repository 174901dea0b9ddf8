// Locale-free number text, and the whole expression path under a comma locale.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "core/script/interpreter.h"
#include "core/script/number_text.h"

namespace {

// A negative precision falls back to six decimals. The long results show that nothing is cut:
// 1e300 with one decimal takes 301 digits, a point and one more digit, 303 in all. The general
// form keeps six significant digits and turns to an exponent from a million up, so 100000 is still
// written out.
TEST(NumberText, FixedAndGeneralMatchTheCLocalePrintf)
{
    EXPECT_EQ(numtext::FormatFixed(2.5, 6), "2.500000");
    EXPECT_EQ(numtext::FormatFixed(-0.125, 2), "-0.12");  // round half to even, as printf
    EXPECT_EQ(numtext::FormatFixed(1.0, 0), "1");
    EXPECT_EQ(numtext::FormatFixed(3.0, -1), "3.000000");
    EXPECT_EQ(numtext::FormatFixed(1e300, 1).size(), 303u);
    EXPECT_EQ(numtext::FormatFixed(1.0 / 3, 500).size(), 502u);
    EXPECT_EQ(numtext::FormatGeneral(0.5), "0.5");
    EXPECT_EQ(numtext::FormatGeneral(1e-5), "1e-05");
    EXPECT_EQ(numtext::FormatGeneral(123456789.0), "1.23457e+08");
    EXPECT_EQ(numtext::FormatGeneral(100000.0), "100000");
}

// Reading stops at the first character that can't belong to the number, so "1e" is 1. On failure
// the value is set to 0 and the old content is lost, unlike ParseWholeDouble below. For integers
// the prefix picks the base: "017" is 8 + 7 = 15, "09" stops at the 9 that octal lacks and gives
// 0, and too large a number is held at 2147483647.
TEST(NumberText, ParsingReadsTheLeadingNumber)
{
    double value = -1;
    EXPECT_EQ(numtext::ParseDoublePrefix("1e", value), std::errc());
    EXPECT_EQ(value, 1);
    EXPECT_EQ(numtext::ParseDoublePrefix("1.5e3f", value), std::errc());
    EXPECT_EQ(value, 1500);
    EXPECT_EQ(numtext::ParseDoublePrefix(".", value), std::errc::invalid_argument);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(numtext::ParseDoublePrefix("1e400", value), std::errc::result_out_of_range);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(numtext::ParseIntAutoBase("0x1Fu"), 31);
    EXPECT_EQ(numtext::ParseIntAutoBase("017"), 15);
    EXPECT_EQ(numtext::ParseIntAutoBase("09"), 0);
    EXPECT_EQ(numtext::ParseIntAutoBase("0x"), 0);
    EXPECT_EQ(numtext::ParseIntAutoBase("4294967296"), 2147483647);
    EXPECT_EQ(numtext::ParseDecimalPrefix("12X"), 12);
}

TEST(NumberText, WholeNumberTakesOnlyATextThatIsOneFiniteNumber)
{
    const struct {
        const char* text;
        bool taken;
        double value;
    } cases[] = {
        {"2.5", true, 2.5}, {" -2.5 ", true, -2.5}, {"+1e2", true, 100.0}, {".5", true, 0.5}, {"", false, 0},
        {"  ", false, 0},   {"abc", false, 0},      {"1.5x", false, 0},    {"1,5", false, 0}, {"--5", false, 0},
        {"inf", false, 0},  {"nan", false, 0},      {"1e999", false, 0},   {"- 5", false, 0},
    };
    for (const auto& c : cases) {
        // None of the cases yields -7, so finding it afterwards proves that a refused text wrote
        // nothing.
        double value = -7.0;
        EXPECT_EQ(numtext::ParseWholeDouble(c.text, value), c.taken) << c.text;
        EXPECT_EQ(value, c.taken ? c.value : -7.0) << c.text;  // a refused text leaves the value alone
    }
}

// Sets the first comma-decimal locale the machine has; restores "C" at the end.
class CommaLocale : public ::testing::Test {
protected:
    // Returning early leaves the comma locale set for the test body. A name that can be set but
    // has no decimal comma doesn't end the search, which is why "C" is put back before skipping.
    void SetUp() override
    {
        for (const char* name : {"cs_CZ.UTF-8", "cs_CZ.utf8", "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"}) {
            if (std::setlocale(LC_ALL, name)) {
                const std::lconv* conv = std::localeconv();
                if (conv && conv->decimal_point && conv->decimal_point[0] == ',')
                    return;
            }
        }
        std::setlocale(LC_ALL, "C");
        GTEST_SKIP() << "no comma-decimal locale installed";
    }
    // The locale belongs to the whole process, so leaving it set would change number output in
    // later tests.
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

// Parsing, evaluating and instruction text all run under the comma locale: 1.25 + 1.5 + 20 gives
// 22.75, and 0.125 still prints with a point.
TEST_F(CommaLocale, ExpressionsReadAndPrintPointsRegardless)
{
    EXPECT_EQ(numtext::FormatFixed(2.5, 3), "2.500");
    EXPECT_EQ(numtext::FormatGeneral(0.25), "0.25");
    CInterpreter interpreter;
    ASSERT_EQ(interpreter.ParseExpression("1.25 + 1,5 + 2e1", 0), 0);
    double result = 0;
    ASSERT_EQ(interpreter.Evaluate(nullptr, 0, &result), 0);
    EXPECT_EQ(result, 22.75);
    CInstruction constant(CONSTDBL);
    constant.m_double = 0.125;
    EXPECT_EQ(constant.Format(), "CONSTDBL 0.125");
}

}  // namespace

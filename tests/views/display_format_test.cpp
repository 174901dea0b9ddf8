// Texts of the panel's status displays and the steps of its operator tables.
#include <clocale>
#include <gtest/gtest.h>

#include "include/cmd_params.h"
#include "panel/views/display_format.h"

using namespace panel_text;

TEST(DisplayFormat, SpindleSpeedTexts)
{
    // Values are rounded with halves going away from zero, then signed and padded to four
    // characters. The sign follows the rounded value, so -0.4 gives "  +0", while an exact zero is
    // a bare "0". 1e12 is held at the largest 32-bit integer, and an invalid value of either sign
    // gives an empty text.
    struct Case {
        double rpm;
        const char* text;
    } const cases[] = {
        {1499.5, "+1500"},
        {-1499.5, "-1500"},
        {-0.4, "  +0"},
        {0.0, "0"},
        {12, " +12"},
        {0.5, "  +1"},
        {-0.5, "  -1"},
        {1e12, "+2147483647"},
        {INVALID_VALUE, ""},
        {-INVALID_VALUE, ""},
        {static_cast<double>(INVALID_VALUE_F), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SpindleText(c.rpm), c.text) << c.rpm;
}

TEST(DisplayFormat, AxisFeedOverrideAndStepTexts)
{
    // Axis positions are padded to eight characters, and longer ones such as "-1234.568" are not
    // cut. For feeds the second argument picks the unit: 0 gives mm/ot with trailing zeros
    // trimmed, 1 gives mm/min with one decimal.
    struct Case {
        std::string text;
        const char* expected;
    } const cases[] = {
        {AxisText(0.0), "0.000"},
        {AxisText(12.5), " +12.500"},
        {AxisText(-3.25), "  -3.250"},
        {AxisText(-1234.5678), "-1234.568"},
        {FeedText(INVALID_VALUE, 1), "Rychloposuv"},
        {FeedText(INVALID_VALUE, 0), "Rychloposuv"},
        {FeedText(0.25, 0), "0.25 mm/ot"},
        {FeedText(3.0, 0), "3 mm/ot"},
        {FeedText(1500, 1), "1500.0 mm/min"},
        {FeedText(8, 1), "  8.0 mm/min"},
        {FeedPerMinuteText(100), "100.0 mm/min"},
        {HandWheelStepText(0.01), "Krok 0.01 mm"},
        {HandWheelStepText(1.0), "Krok 1 mm"},
        {OverrideText(1.0), "100%"},
        {OverrideText(1.05), "105%"},
        {OverrideText(0.07), "7%"},
        {OverrideText(0.01), "1%"},
        {Trimmed(12.5, "%.3f"), "12.5"},
        {Trimmed(3.0, "%.3f"), "3"},
        {Trimmed(100.0), "100"},  // no point: nothing is trimmed
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, c.expected);
}

TEST(DisplayFormat, TextsIgnoreACommaLocale)
{
    // The string is copied because a later setlocale call may overwrite the buffer it returned.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "cs_CZ.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "no comma locale installed";
    EXPECT_EQ(AxisText(12.5), " +12.500");
    EXPECT_EQ(FeedText(0.25, 0), "0.25 mm/ot");
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    std::setlocale(LC_NUMERIC, previous.c_str());
}

TEST(DisplayFormat, OverrideStepsStayWithinTheTable)
{
    // A value outside the table goes to the nearest end whichever way it steps: 0.005 gives 0.01
    // both up and down. A step of +2 moves two entries, from 0.07 over 0.08 to 0.1.
    struct Case {
        double current;
        int step;
        double next;
    } const cases[] = {
        {1.25, +1, 1.25}, {0.01, -1, 0.01},  {0.9, +1, 0.91},   {1.1, +1, 1.12}, {1.0, -1, 0.99}, {1.0, +1, 1.01},
        {0.1, -1, 0.08},  {0.005, +1, 0.01}, {0.005, -1, 0.01}, {2.0, +1, 1.25}, {0.07, +2, 0.1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NextOverride(c.current, c.step), c.next) << c.current << " " << c.step;
    EXPECT_EQ(kOverrideSteps.size(), 64u);
    // Strictly rising order also rules out duplicates, on which a step would appear to do nothing.
    for (size_t i = 1; i < kOverrideSteps.size(); ++i)
        EXPECT_LT(kOverrideSteps[i - 1], kOverrideSteps[i]);
}

TEST(DisplayFormat, HandFeedStepsStayWithinTheTable)
{
    // The table runs from 1 to 800 with uneven gaps: from 100 it goes up to 200 but down to 80.
    // Values beyond an end land on that end, so 900 gives 800 in both directions.
    struct Case {
        double current;
        bool up;
        double next;
    } const cases[] = {
        {800, true, 800}, {1, false, 1},    {100, true, 200},  {100, false, 80}, {4, true, 8},
        {4, false, 3},    {900, true, 800}, {900, false, 800}, {0.5, false, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NextHandFeed(c.current, c.up), c.next) << c.current << " " << c.up;
}

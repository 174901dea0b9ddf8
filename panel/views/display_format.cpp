// Texts and table steps of the panel's status displays.
#include "panel/views/display_format.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "include/cmd_params.h"
#include "toolchain/message_format.h"

namespace panel_text {

double NextOverride(double current, int step)
{
    // Index of the last entry not greater than current (-1 below the table).
    const auto above = std::upper_bound(kOverrideSteps.begin(), kOverrideSteps.end(), current);
    // A current value between two entries counts as the lower one, so the two directions differ:
    // from 0.78 the base is 0.77, a step of +1 gives 0.8 and a step of -1 gives 0.75. Below the
    // table the base is -1, and a step of +1 lands on the first entry, 0.01.
    const long index = static_cast<long>(above - kOverrideSteps.begin()) - 1 + step;
    if (index < 0)
        return kOverrideSteps.front();
    if (index >= static_cast<long>(kOverrideSteps.size()))
        return kOverrideSteps.back();
    return kOverrideSteps[static_cast<size_t>(index)];
}

double NextHandFeed(double current, bool up)
{
    // Between two entries the base is the upper one, the reverse of NextOverride: from 25 it is
    // 30, so up gives 50 and down gives 20. Above 800 the base is one past the end, and the clamp
    // below makes both directions give 800.
    const auto found = std::lower_bound(kHandFeedSteps.begin(), kHandFeedSteps.end(), current);
    long index = static_cast<long>(found - kHandFeedSteps.begin()) + (up ? 1 : -1);
    index = std::clamp(index, 0L, static_cast<long>(kHandFeedSteps.size()) - 1);
    return kHandFeedSteps[static_cast<size_t>(index)];
}

std::string Trimmed(double value, const char* format)
{
    std::string text = host_text::Format(format, value);
    // Without this test a whole number such as "100" would lose its own zeros.
    if (text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0')
            text.pop_back();
        if (!text.empty() && text.back() == '.')
            text.pop_back();
    }
    return text;
}

std::string SpindleText(double rpm)
{
    // NaN gets its own test because it compares unequal to everything, itself included.
    if (!IsGiven(std::fabs(rpm)) || std::isnan(rpm))
        return std::string();
    if (rpm == 0.0)
        return "0";
    // Halves away from zero; whatever the driver reports stays within the integer's range.
    const double rounded = std::trunc(rpm + (rpm > 0.0 ? 0.5 : -0.5));
    constexpr double kMax = std::numeric_limits<int>::max();
    // Converting a double outside the range of int is undefined behaviour, hence the clamp before
    // the cast. A speed of -120.5 becomes -121.
    const int whole = static_cast<int>(std::clamp(rounded, -kMax, kMax));
    return host_text::Format("%+4d", whole);
}

std::string AxisText(double value)
{
    // The comparison is exact: 0.0001 is not caught here and reads "+0.000" with two leading
    // spaces.
    if (value == 0.0)
        return "0.000";
    return host_text::Format("%+8.3f", value);  // a '+' flag outranks a ' ' flag: "%+ 8.3f" reads the same
}

std::string FeedText(double feed, int perMinute)
{
    // This test comes first, so a rapid traverse reads the same whatever perMinute says.
    if (feed >= INVALID_VALUE)
        return "Rychloposuv";
    if (perMinute)
        return FeedPerMinuteText(feed);
    return Trimmed(feed, "%.3f") + " mm/ot";
}

std::string FeedPerMinuteText(double feed)
{
    return host_text::Format("%5.1f mm/min", feed);
}

std::string HandWheelStepText(double stepMm)
{
    return "Krok " + Trimmed(stepMm, "%.3f") + " mm";
}

std::string OverrideText(double factor)
{
    // Six significant digits hide the binary residue of the product, so 0.07 reads "7%".
    return host_text::Format("%g%%", factor * 100.0);
}

}  // namespace panel_text

// Texts and steps of the CNC panel's status displays: spindle speed, coordinates, feed, override
// and the two operator tables (feed override, hand feed). Pure functions, locale-free.
#pragma once

#include <array>
#include <string>

namespace panel_text {

// The feed override factors, 1 % to 125 %.
inline constexpr std::array<double, 64> kOverrideSteps = {
    0.01, 0.02, 0.05, 0.07, 0.08, 0.1,  0.12, 0.15, 0.17, 0.2,  0.22, 0.25, 0.27, 0.3,  0.32, 0.35,
    0.37, 0.4,  0.42, 0.45, 0.47, 0.5,  0.52, 0.55, 0.57, 0.6,  0.62, 0.65, 0.67, 0.7,  0.72, 0.75,
    0.77, 0.8,  0.82, 0.85, 0.87, 0.9,  0.91, 0.92, 0.93, 0.94, 0.95, 0.96, 0.97, 0.98, 0.99, 1.0,
    1.01, 1.02, 1.03, 1.04, 1.05, 1.06, 1.07, 1.08, 1.09, 1.1,  1.12, 1.15, 1.17, 1.2,  1.22, 1.25};

// Hand feeds in mm/min.
inline constexpr std::array<double, 15> kHandFeedSteps = {1, 2, 3, 5, 8, 10, 20, 30, 50, 80, 100, 200, 300, 500, 800};

// The override `step` entries away from the last entry not greater than current, held within
// the table.
double NextOverride(double current, int step);
// The hand feed one entry up or down from the first entry not smaller than current, held within
// the table.
double NextHandFeed(double current, bool up);

// The value in the printf format (C locale); when the text holds a '.', zeros at its end go, and
// the '.' too when it is left last ("12.500" -> "12.5", "3.000" -> "3").
std::string Trimmed(double value, const char* format = "%g");

// Spindle speed: "0" for 0, else the speed to the nearest whole number (halves away from zero)
// as "%+4d"; a speed that is not given shows nothing.
std::string SpindleText(double rpm);
// Coordinate or coordinate difference: "0.000" for 0, else signed in 8 columns with 3 decimals.
std::string AxisText(double value);
// Feed of the automatic modes: rapid traverse, mm/min, or mm per revolution.
std::string FeedText(double feed, int perMinute);
// Feed in mm/min as "%5.1f mm/min".
std::string FeedPerMinuteText(double feed);
// The hand wheel's step: "Krok %s mm".
std::string HandWheelStepText(double stepMm);
// Override factor in percent: "%g%%" of factor x 100.
std::string OverrideText(double factor);

}  // namespace panel_text

// Locale-free formatting for the host's messages, traces and INI defaults.
#include "toolchain/message_format.h"

#include "core/script/number_text.h"
#include "platform/text_format.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace host_text {

std::string TimeStamp(std::time_t when)
{
    std::tm local{};
    int day = -1, month = -1, year = -1, hour = -1, minute = -1, second = -1;
    if (localtime_r(&when, &local)) {
        day = local.tm_mday;
        month = local.tm_mon + 1;
        year = local.tm_year + 1900;
        hour = local.tm_hour;
        minute = local.tm_min;
        second = local.tm_sec;
    }
    return Format("%02d.%02d.%4.4d  %02i:%02i:%02i - ", day, month, year, hour, minute, second);
}

std::string DoubleToText(double value)
{
    // The shortest text that reads back as the same double: 2.5 -> "2.5", 3.0 -> "3", 1e20 -> "1e+20".
    return numtext::FormatShortest(value);
}

double TextToDouble(const std::string& text)
{
    platform::CLocaleScope cLocale;
    return std::strtod(text.c_str(), nullptr);
}

int TextToInt(const std::string& text)
{
    const long value = std::strtol(text.c_str(), nullptr, 0);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

}  // namespace host_text

// The worker's machine settings from the INI file (reference per axis, resolutions, hand feed,
// spindle limit, hand wheel and panel options), and the feed check of the motion operations.
#include <cmath>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "core/script/number_text.h"
#include "include/CVirtualScriptApp.h"
#include "include/driver_api.h"
#include "panel/worker/worker_messages.h"
#include "panel/worker/zelvo_worker.h"
#include "platform/profile.h"

namespace {

constexpr char kAxisLetters[CZelvoWorker::kSettingAxes] = {'X', 'Y', 'Z', 'C', 'B', 'U', 'V', 'W'};
constexpr double kMinHandFeed = 100.0;        // FHAND and SMAX below this are raised to it
constexpr double kMaxHandWheelStep = 1000.0;  // a larger step counts as no step
constexpr double kLongestStepMm = 1.0;        // no step may move the finest axis further
constexpr const char* kDefaultSteps = "1,2";

std::string AxisKey(const char* key, int axis)
{
    return std::string(key) + kAxisLetters[axis];
}

// |value|, at least the minimum.
double HandLimit(double value)
{
    const double magnitude = std::fabs(value);
    return magnitude <= kMinHandFeed ? kMinHandFeed : magnitude;
}

// The step list as the 255 characters that fit the worker's buffer. A number that the cut would
// split is left out whole rather than read as a different, shorter number.
std::string CutStepList(std::string text)
{
    const size_t fit = CZelvoWorker::kHandWheelStepsChars - 1;
    if (text.size() <= fit)
        return text;
    const bool splitsToken = std::string_view(", \t").find(text[fit]) == std::string_view::npos;
    text.resize(fit);
    if (splitsToken) {
        const size_t lastSeparator = text.find_last_of(", \t");
        text.resize(lastSeparator == std::string::npos ? 0 : lastSeparator + 1);
    }
    return text;
}

}  // namespace

void CZelvoWorker::ReadIncrements()
{
    if (!m_host)
        return;
    for (int axis = 0; axis < static_cast<int>(std::size(m_lsb)); ++axis) {
        const std::string text = m_host->GetIniString("CNC", AxisKey("LSB", axis), "");
        if (text.empty())
            continue;  // a missing key keeps the increment of the last read
        // Taken as the driver takes it, which names a value it does not take as written.
        const double lsb = platform::TakeProfileNumber(
            "CNC", AxisKey("LSB", axis), text, driver_api::kDefaultLsbMm,
            {platform::ProfileNumber::kNotNegative, driver_api::kLowestLsbMm, driver_api::kHighestLsbMm}, nullptr);
        if (lsb != 0)
            m_lsb[axis] = lsb;
    }
}

void CZelvoWorker::ReadWorkerSettings(const char* prefix)
{
    if (m_host) {
        const std::string section = std::string(prefix ? prefix : "") + "Reference";
        // Missing keys keep the values of the last read (the construction defaults at first).
        for (int axis = 0; axis < kSettingAxes; ++axis) {
            AxisReference& r = m_reference[axis];
            r.code = m_host->GetIniString(section, AxisKey("Code", axis), r.code.c_str());
        }
        for (int axis = 0; axis < kSettingAxes; ++axis) {
            AxisReference& r = m_reference[axis];
            r.type = m_host->GetIniString(section, AxisKey("Type", axis), r.type.c_str());
        }
        for (int axis = 0; axis < kSettingAxes; ++axis)
            m_reference[axis].feed = m_host->GetIniDouble(section, AxisKey("Feed", axis), m_reference[axis].feed);
        for (int axis = 0; axis < kSettingAxes; ++axis)
            m_reference[axis].slowFeed =
                m_host->GetIniDouble(section, AxisKey("SlowFeed", axis), m_reference[axis].slowFeed);
        for (int axis = 0; axis < kSettingAxes; ++axis)
            m_reference[axis].ref = m_host->GetIniDouble(section, AxisKey("REF", axis), m_reference[axis].ref);
        for (int axis = 0; axis < kSettingAxes; ++axis)
            m_reference[axis].direction =
                m_host->GetIniInt(section, AxisKey("Direction", axis), m_reference[axis].direction);
        for (int axis = 0; axis < kSettingAxes; ++axis)
            m_reference[axis].timeoutMs =
                m_host->GetIniInt(section, AxisKey("Timeout", axis), m_reference[axis].timeoutMs);
    }
    ReadIncrements();

    // An axis that needs no reference counts as referenced in the driver.
    if (CVirtualDriver* driver = m_activeDriver.load()) {
        for (int axis = 0; axis < kSettingAxes; ++axis) {
            if (driver->IsAxisReferenced(axis) == 0 && m_reference[axis].direction == 0)
                driver->SetAxisReferenced(axis, 1);
        }
    }

    m_fhand = HandLimit(m_host ? m_host->GetIniDouble("CNC", "FHAND", 1000.0) : 1000.0);
    m_smax = HandLimit(m_host ? m_host->GetIniDouble("CNC", "SMAX", 3600.0) : 3600.0);
    m_handWheelStep = 1.0;
    if (m_host) {
        m_handWheel = m_host->GetIniInt("CNC", "HandWheel", 0);
        m_moveControls = m_host->GetIniInt("CNC", "MoveControls", 0);
        m_autoShowCalculator = m_host->GetIniInt("CNC", "AutoShowCalculator", 0);
    } else {
        m_handWheel = m_moveControls = m_autoShowCalculator = 0;
    }

    // The step table: numbers in the order written, separated by commas, blanks or tabs.
    for (double& step : m_handWheelSteps)
        step = 0.0;
    const std::string list =
        CutStepList(m_host ? m_host->GetIniString("CNC", "HandWheelSteps", kDefaultSteps) : kDefaultSteps);
    int count = 0;
    size_t at = 0;
    while (count < kHandWheelSteps) {
        at = list.find_first_not_of(", \t", at);
        if (at == std::string::npos)
            break;
        const size_t end = list.find_first_of(", \t", at);
        const std::string_view token = std::string_view(list).substr(at, end == std::string::npos ? end : end - at);
        const double value = numtext::ParseLeadingDouble(token);
        m_handWheelSteps[count++] = value > kMaxHandWheelStep ? 0.0 : value;
        if (end == std::string::npos)
            break;
        at = end;
    }
    if (m_handWheelSteps[0] == 0.0)
        m_handWheelSteps[0] = 1.0;
    // The first step longer than a millimetre on the finest axis is dropped.
    double finest = m_lsb[0];
    for (int axis = 1; axis < 4; ++axis)
        finest = std::fmin(finest, m_lsb[axis]);
    for (double& step : m_handWheelSteps) {
        if (step * finest > kLongestStepMm) {
            step = 0.0;
            break;
        }
    }
    if (m_handWheelSteps[0] == 0.0)
        m_handWheelSteps[0] = 1.0;
    m_handWheelStep = m_handWheelSteps[0];

    m_touchScreen = m_host ? m_host->GetIniInt("CNC", "TouchScreen", 0) : 0;
}

int CZelvoWorker::GetHandWheel()
{
    return m_handWheel;
}

void CZelvoWorker::CheckFeed(const CMD_PARAMS* block)
{
    if (!block || block->Letter('F') > 0.0f)
        return;
    SetFatal(true);
    ReportTesterError(block->m_line, block->m_file, worker_messages::kMissingFeed);
}

// The PC driver emulator: driver calls become interpolator commands under one lock, and the 1 ms
// tick steps the interpolator on the time that really passed and publishes what it reached.
#include "include/driver_api.h"
#include "driver/pc_driver.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <tuple>

#include "driver/driver_logo.h"
#include "include/CVirtualScriptApp.h"
#include "include/cmd_params.h"
#include "include/xexec.h"
#include "platform/profile.h"
#include "platform/source_word.h"
#include "platform/text_format.h"

namespace {

constexpr const char* kSection = "CNC";
constexpr const char* kLsbKeys[CZelvo_PCDrv2::kAxes] = {"LSBX", "LSBY", "LSBZ", "LSBC"};
constexpr const char* kBacklashKeys[CZelvo_PCDrv2::kAxes] = {"BacklashX", "BacklashY", "BacklashZ", "BacklashC"};
constexpr double kDefaultMaxFeed = 1000;
// Bounds of the INI values: a value beyond one is held at it and the key named. Every FMAX up to
// 100 mm/min, 0 and below included, gives 100.
constexpr double kLowestMaxFeed = 100;
// Slower rates are no machine's: at 1 mm/s/s an axis already needs 17 s to stop from 1000 mm/min,
// and a rate of millionths leaves a short program moving for hours as if the run hung. A slower
// rate runs at this one.
constexpr double kLowestRateMmPerS2 = 1;
// Values beyond any lathe (the increments' bounds are the panel worker's too, in driver_api): a
// feed above 1000 m/min (MinimalFeed is per second, and 10 m/s is beyond any lathe too), a rate
// above 100 m/s/s (10 g), an in-position window or a backlash above a millimetre (an EMAX of 1e308
// takes every move for done the moment it starts).
constexpr double kHighestFeedMmPerMin = 1e6;
constexpr double kHighestMinimalFeedMmPerS = 1e4;
constexpr double kHighestRateMmPerS2 = 1e5;
constexpr double kHighestInPositionMm = 1;
constexpr double kHighestBacklashMm = 1;
constexpr double kUnbounded = std::numeric_limits<double>::infinity();
constexpr int kBacklashStepDivisor = 20;       // the backlash is taken up over 20 ticks
constexpr double kSpindleRampStepRpm = 10;     // per millisecond
constexpr double kHighestSpindleRpm = 100000;  // beyond any spindle; keeps the ramp finite
constexpr int kStopWaitMs = 1000;
constexpr int kPollPauseMs = 5;
constexpr double kHandMoveTolerance = 1e-6;
constexpr int kReferenceTimeoutMinMs = 1000;
constexpr int kReferenceTimeoutMaxMs = 1999;
// The spindle encoder's count at switch-on: any of 2^40, far more than the increments of a turn, so
// that where a turn begins on the count is anywhere in the turn.
constexpr int kEncoderStartBits = 40;

// The record of the warnings about the driver's INI keys: no file, no line.
constexpr MESSAGE_RECORD kSettingRecord{-1, 0, 0, -1};

struct MessageText {
    int id;
    const char* text;
};
// The driver's string table.
constexpr MessageText kMessages[] = {
    {CZelvo_PCDrv2::kBusyForG, "Zelvo PC Driver busy for G%d"},
    {CZelvo_PCDrv2::kBusyForThread, "Zelvo PC Driver busy or in G09 mode for G33"},
    {CZelvo_PCDrv2::kRefusedG, "Zelvo PC Driver refused G%d: %s"},
    {CZelvo_PCDrv2::kRefusedM, "Zelvo PC Driver refused M%d: %s"},
    {CZelvo_PCDrv2::kThreadStartMissed,
     "Zelvo PC Driver: the spindle (%s rpm) did not reach the start window of G33 within %d revolutions or %d s; "
     "see SPINDLE_INC_PER_REV=%d and SPINDLE_START_PULSE_WINDOW=%d in [CNC] of the INI file"},
    {CZelvo_PCDrv2::kParametersRefused,
     "Zelvo PC Driver refused %c%d: the interpolator did not take the machine parameters of [CNC] in the INI file "
     "(ACC, DEC, EMERGENCY_DEC, Ramp, PreferWantedSpeed, Backlash, EMAX, MinimalFeed, SPINDLE_INC_PER_REV, "
     "SPINDLE_START_PULSE_WINDOW, Log) while the machine moved (%s), and nothing may run on the previous ones: "
     "the machine was stopped"},
    {CZelvo_PCDrv2::kTargetRefused, "Zelvo PC Driver refused G%d: the target %s %s"},
};

const char* MessageFormat(int id)
{
    for (const MessageText& m : kMessages)
        if (m.id == id)
            return m.text;
    return "";
}

std::string FormatMessage(int id, int function, const char* detail = "")
{
    return platform::Format(MessageFormat(id), function, detail);
}

// The G word of a move as the program writes it: the calculator hands a rapid move on as a linear
// one (function 1) without a feed.
int WrittenMove(const CMD_PARAMS& block)
{
    if (block.m_function == 1 && !IsGiven(block.Letter('F')))
        return 0;
    return block.m_function;
}

// Keyboard of the PC standing in for the machine panel: the first key held down gives its code.
using platform::Key;
enum class Needs { kNothing, kCtrl, kShift };
struct KeyCode {
    Key key;
    Needs needs;
    int code;
    int ctrlCode;  // the code while Ctrl is held; 0 when Ctrl makes no difference
};
constexpr KeyCode kKeyCodes[] = {
    {Key::Numpad0, Needs::kCtrl, 1005, 0},      {Key::Left, Needs::kNothing, 1031, 3031},
    {Key::Right, Needs::kNothing, 1032, 3032},  {Key::Down, Needs::kNothing, 1033, 3033},
    {Key::Up, Needs::kNothing, 1034, 3034},     {Key::PageDown, Needs::kNothing, 1035, 3035},
    {Key::PageUp, Needs::kNothing, 1036, 3036}, {Key::F2, Needs::kNothing, 1003, 0},
    {Key::F3, Needs::kNothing, 1002, 0},        {Key::F4, Needs::kNothing, 1001, 0},
    {Key::F9, Needs::kNothing, 8, 0},           {Key::F12, Needs::kShift, 1005, 0},
    {Key::F11, Needs::kShift, 1004, 0},         {Key('H'), Needs::kCtrl, 1054, 0},
    {Key('M'), Needs::kCtrl, 1056, 0},          {Key('F'), Needs::kCtrl, 1051, 0},
};

// With Alt and Shift held, the first of these keys held down changes the key-state word.
struct KeyStateChange {
    Key key;
    uint32_t clear;
    uint32_t set;
};
constexpr uint32_t kLowByte = 0xFF;
constexpr uint32_t kBit20 = 1u << 20, kBit21 = 1u << 21;
constexpr KeyStateChange kKeyStateChanges[] = {
    {Key::F8, kLowByte, 4},   {Key::F7, kLowByte, 2},    {Key::F6, kLowByte, 1},    {Key::F9, kLowByte, 32},
    {Key('W'), kLowByte, 16}, {Key::F2, kBit21, kBit20}, {Key::F3, kBit20, kBit21},
};

// The plane word of an arc: its two axes (X 0, Y 1, Z 2).
struct PlaneAxes {
    int plane;
    int a, b;
};
constexpr PlaneAxes kPlanes[] = {{17, 0, 1}, {18, 0, 2}, {19, 1, 2}};

bool IsRunningState(int state)
{
    return state == INTERP_STATE_RUNNING || state == INTERP_STATE_QUEUED || state == INTERP_STATE_EMERGENCY_STOPPING;
}

// Whether two parameter commands set the interpolator alike: the values its set-parameters command
// takes (the corner angles come with each move instead).
bool SameParameters(const INTERP_COMMAND& a, const INTERP_COMMAND& b)
{
    const auto values = [](const INTERP_COMMAND& c) {
        return std::tie(c.m_paramCount, c.m_accelMmPerS2, c.m_decelMmPerS2, c.m_emergencyDecelMmPerS2, c.m_ramp,
                        c.m_preferWantedSpeed, c.m_axisCount, c.m_inPositionTolerance, c.m_minimalFeed,
                        c.m_spindleIncPerRev, c.m_spindleStartWindow, c.m_traceLevel);
    };
    return values(a) == values(b) && std::equal(std::begin(a.m_backlash), std::end(a.m_backlash), b.m_backlash) &&
           std::equal(std::begin(a.m_backlashStep), std::end(a.m_backlashStep), b.m_backlashStep);
}

// A driver reads and writes only the first bytes of a block; the rest of a copy stays empty.
CMD_PARAMS DriverCopy(const CMD_PARAMS& block)
{
    CMD_PARAMS copy{};
    std::memcpy(static_cast<void*>(&copy), &block, CMD_PARAMS::kDriverBytes);
    return copy;
}

}  // namespace

// Holds the driver's lock. The interpolator's trace lines gathered meanwhile go to the host only
// once the lock is released: the host's trace may wait for a thread that is itself waiting for the
// driver.
class CZelvo_PCDrv2::Locked {
public:
    explicit Locked(CZelvo_PCDrv2& driver) : m_driver(driver), m_lock(driver.m_lock) {}
    ~Locked()
    {
        std::vector<std::string> lines;
        lines.swap(m_driver.m_pendingTrace);
        // Settings read before the host was set wait for it.
        CVirtualScriptApp* host = m_driver.m_host.load();
        std::vector<std::string> complaints;
        if (host)
            complaints.swap(m_driver.m_settingComplaints);
        m_lock.unlock();
        for (const std::string& line : lines)
            m_driver.DebugTrace("%s", line.c_str());
        for (const std::string& text : complaints)
            host->Trace(&kSettingRecord, kMsgKindError, "%s", text.c_str());
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    CZelvo_PCDrv2& m_driver;
    std::unique_lock<std::mutex> m_lock;
};

CZelvo_PCDrv2::CZelvo_PCDrv2(DriverClock& clock, DriverKeyboard& keyboard, int capacity, uint32_t seed)
    : m_clock(clock), m_keyboard(keyboard), m_capacity(capacity), m_random(seed)
{
    // An incremental encoder counts from wherever the spindle stood when it was switched on, so the
    // start window of a thread lies anywhere on its count. A count from 0 would put the window at
    // the origin, and a spindle whose emulated time runs in exact fractions of a turn (1200 rpm on
    // 1 ms ticks turns a fiftieth) would meet it at every whole turn, however narrow the window.
    // Drawn from the generator's own words, which every library gives alike.
    const uint64_t high = m_random() & ((uint64_t{1} << (kEncoderStartBits - 32)) - 1);
    m_spindleIncrements = static_cast<double>((high << 32) | m_random());
    m_interp.SetTraceSink(&CZelvo_PCDrv2::InterpolatorTrace, this);
    m_status.m_axisCount = kStatusAxes;
    m_status.m_feedOverride = 1.0;
    m_paramCommand.m_kind = INTERP_CMD_SET_PARAMS;
    m_paramCommand.m_axisCount = kStatusAxes;
    m_paramCommand.m_startAngleDeg = m_iniStartAngle;
    m_paramCommand.m_endAngleDeg = m_iniEndAngle;
    m_paramCommand.m_ramp = m_iniRamp;
    m_arcCommand.m_axisCount = kAxes;
    Locked lock(*this);
    PublishLocked();
}

CZelvo_PCDrv2::~CZelvo_PCDrv2()
{
    m_timer.Stop();
}

// ---- Entry points ------------------------------------------------------------------------------

void CZelvo_PCDrv2::LoadSettings(const char* iniPath)
{
    Locked lock(*this);
    m_iniPath = iniPath ? iniPath : "";
    m_settingsTold.clear();
    m_interp.Allocate(m_capacity);  // capacity 0 when the memory is not there: every command is refused
    for (int axis = 0; axis < kAxes; ++axis) {
        const double lsb = ReadSettingLocked(
            kLsbKeys[axis], driver_api::kDefaultLsbMm,
            {platform::ProfileNumber::kNotNegative, driver_api::kLowestLsbMm, driver_api::kHighestLsbMm});
        if (lsb != 0)
            m_resolution[axis] = 1 / lsb;  // 0 keeps the resolution there was
    }
    m_maxFeed = ReadSettingLocked("FMAX", kDefaultMaxFeed,
                                  {platform::ProfileNumber::kFinite, kLowestMaxFeed, kHighestFeedMmPerMin});
    PublishLocked();
}

void CZelvo_PCDrv2::InitFromIni(const char* iniPath)
{
    LoadSettings(iniPath);
    platform::BeginTimerResolution(1);
    if (!m_timer.Running())
        m_timer.Start([this] { Tick(); });
}

void CZelvo_PCDrv2::Exit()
{
    const bool running = m_timer.Running();
    m_timer.Stop();
    if (running)
        platform::EndTimerResolution(1);
}

CVirtualScriptApp* CZelvo_PCDrv2::SetScriptApp(CVirtualScriptApp* host)
{
    m_host.store(host);
    Locked lock(*this);  // hands the host what the settings read before it had to say
    return host;
}

double CZelvo_PCDrv2::ReadSettingLocked(const char* key, double defaultValue, const platform::ProfileNumberRule& rule)
{
    std::string complaint;
    const double value = platform::ReadProfileNumber(m_iniPath, kSection, key, defaultValue, rule, &complaint);
    if (!complaint.empty())
        TellSettingLocked(key, complaint);
    return value;
}

void CZelvo_PCDrv2::TellSettingLocked(const char* key, const std::string& text)
{
    // Each key is told once per reading of the INI file, not at every run start.
    if (m_settingsTold.insert(key).second)
        m_settingComplaints.push_back(text);
}

int CZelvo_PCDrv2::SetDebugMode(int debug)
{
    m_debug.store(debug);
    return debug;
}

template <class... Args>
void CZelvo_PCDrv2::DebugTrace(const char* format, Args... args)
{
    CVirtualScriptApp* host = m_host.load();
    if (m_debug.load() && host)
        host->Trace(nullptr, 0, format, args...);
}

// Called by the interpolator, so always under the driver's lock.
void CZelvo_PCDrv2::InterpolatorTrace(void* context, const char* line)
{
    CZelvo_PCDrv2& driver = *static_cast<CZelvo_PCDrv2*>(context);
    if (driver.m_debug.load() && driver.m_host.load())
        driver.m_pendingTrace.emplace_back(line);
}

// ---- The tick ----------------------------------------------------------------------------------

void CZelvo_PCDrv2::Tick()
{
    Locked lock(*this);
    // The timer comes late or skips ticks on a loaded machine: each step takes the time that really
    // passed, bounded so that a stall of the whole process cannot make the axes jump.
    const int64_t now = m_clock.NowUs();
    int64_t stepUs = 0;
    if (m_clockStarted)
        stepUs = std::clamp<int64_t>(now - m_lastClockUs, 0, kMaxTickStepUs);
    m_clockStarted = true;
    m_lastClockUs = now;
    m_asleep = false;
    StepLocked(stepUs);
    SleepWhenIdleLocked();
}

void CZelvo_PCDrv2::StepLocked(int64_t stepUs)
{
    const int64_t emulatedUs = m_emulatedUs.load(std::memory_order_relaxed) + stepUs;
    m_emulatedUs.store(emulatedUs, std::memory_order_relaxed);

    // The count-down runs on the same clock. Its expiry stops the motion here and now: waiting for
    // the stop would wait for ticks that this very thread has to deliver.
    m_countdownRemainderUs += stepUs;
    const int64_t elapsedMs = m_countdownRemainderUs / 1000;
    m_countdownRemainderUs %= 1000;
    if (elapsedMs > 0) {
        const int elapsed = static_cast<int>(std::min<int64_t>(elapsedMs, std::numeric_limits<int>::max()));
        int remaining = m_timeoutMs.load();
        while (remaining > 0 && !m_timeoutMs.compare_exchange_weak(remaining, std::max(0, remaining - elapsed))) {
        }
        if (remaining > 0 && remaining <= elapsed)
            StopLocked();
    }

    // The spindle's encoder turns by what the present speed covers in this step, so a change of
    // speed changes how fast it turns, never where it stands.
    const double turns = m_spindleRpm.load() / 60.0 * static_cast<double>(stepUs) / 1e6;
    m_spindleIncrements += turns * static_cast<double>(m_spindleIncPerRev);
    constexpr double kEncoderLimit = 9.0e18;
    m_spindleIncrements = std::clamp(m_spindleIncrements, -kEncoderLimit, kEncoderLimit);

    m_status.m_feedOverride = m_feedOverride.load();
    m_status.m_axisCount = kStatusAxes;
    m_status.m_timeUs = emulatedUs;
    m_status.m_spindleIncrements = static_cast<int64_t>(m_spindleIncrements);
    m_interp.Step(m_status);
    // Nothing on the emulated machine carries out M functions, so nothing would ever end a wait
    // without a time-out: such a function is done at once. One with a time-out waits it out (or
    // until a stop), as on a machine that does not answer.
    if (m_status.m_mNumber != 0 && !WaitsForMFunctionTimeoutLocked())
        AcknowledgeMFunction(m_status);
    WatchThreadStartLocked(stepUs);
    if (m_interp.Capacity() > 0)
        m_feedPerMinute.store(m_status.m_feedType == FEED_PER_MINUTE ? 1 : 0);
    PublishLocked();
}

bool CZelvo_PCDrv2::WaitsForMFunctionTimeoutLocked() const
{
    if (m_interp.Capacity() <= 0)
        return false;
    const MOTION_ENTRY& entry = m_interp.Entry(m_interp.RingTail());
    return entry.m_state == MOTION_M_WAITING && entry.m_mFunctionTimeoutUs > 0;
}

// A thread starts only once the spindle's encoder has come to the start of a turn (its window, or
// the first tick past a whole turn), and a standing or crawling spindle takes its time to come
// round. That would hold the run for good, so the wait is bounded, and beyond the bound the
// spindle has a fault that ends the run.
void CZelvo_PCDrv2::WatchThreadStartLocked(int64_t stepUs)
{
    const bool waiting = m_interp.Capacity() > 0 && m_interp.State() == INTERP_STATE_RUNNING &&
                         m_interp.Entry(m_interp.RingTail()).m_state == MOTION_WAIT_SPINDLE;
    if (!waiting) {
        m_threadStart = {};
        return;
    }
    const int commandId = m_interp.Entry(m_interp.RingTail()).m_commandId;
    if (!m_threadStart.watching || m_threadStart.commandId != commandId) {
        m_threadStart = {true, commandId, m_spindleIncrements, 0, false};
        return;
    }
    m_threadStart.waitedUs += stepUs;
    // Counted to the half increment: the count at switch-on is large, and its sum carries rounding.
    const double turned = std::abs(m_spindleIncrements - m_threadStart.startIncrements) + 0.5;
    if (turned >= kThreadStartRevolutions * static_cast<double>(m_spindleIncPerRev) ||
        m_threadStart.waitedUs >= kThreadStartWaitUs)
        m_threadStart.missed = true;
}

int CZelvo_PCDrv2::GetAxisFault(int source, int raise)
{
    if (source != -1 && source != kSpindleUnit)
        return 0;
    if (!ReadSnapshot().threadStartMissed)
        return 0;
    if (!raise)
        return 1;
    CMD_PARAMS block{};
    int incPerRev, window;
    {
        Locked lock(*this);
        block.m_line = m_threadLine;
        block.m_file = m_threadFile;
        incPerRev = static_cast<int>(m_spindleIncPerRev);
        window = m_paramCommand.m_spindleStartWindow;
    }
    char rpm[32];
    const auto written = std::to_chars(rpm, rpm + sizeof rpm - 1, m_spindleRpm.load(), std::chars_format::general, 6);
    *written.ptr = 0;
    Raise(block, kThreadStartMissed,
          platform::Format(MessageFormat(kThreadStartMissed), rpm, kThreadStartRevolutions,
                           static_cast<int>(kThreadStartWaitUs / 1'000'000), incPerRev, window));
}

void CZelvo_PCDrv2::SleepWhenIdleLocked()
{
    // A machine that stands (idle, queued for a start, or stopped) steps nothing; only a count-down
    // still needs the clock.
    if (m_asleep || IsRunningState(m_interp.State()) || m_timeoutMs.load() > 0)
        return;
    m_asleep = true;
    m_timer.Pause();
}

void CZelvo_PCDrv2::WakeLocked()
{
    if (!m_asleep)
        return;
    m_asleep = false;
    // One step over the whole sleep, taken while the machine still stands: the emulated time and
    // the spindle count it, and the interpolator's first step after the wake measures only what
    // follows.
    const int64_t now = m_clock.NowUs();
    const int64_t sleptUs = m_clockStarted ? std::max<int64_t>(now - m_lastClockUs, 0) : 0;
    m_clockStarted = true;
    m_lastClockUs = now;
    StepLocked(sleptUs);
    m_timer.Wake();
}

bool CZelvo_PCDrv2::Asleep()
{
    Locked lock(*this);
    return m_asleep;
}

void CZelvo_PCDrv2::PublishLocked()
{
    Snapshot s;
    for (int i = 0; i < kAxes; ++i)
        s.position[i] = m_status.m_position[i] + m_offset[i];
    s.feed = m_status.m_feed;
    if (m_interp.Capacity() > 0) {
        // Straight from the interpolator, so a command queued since the last tick shows at once.
        s.state = m_interp.State();
        s.ringHead = m_interp.RingHead();
        s.ringTail = m_interp.RingTail();
        s.currentCommand = m_interp.Entry(s.ringTail).m_commandId;
        s.busyCommand = BusyCommandLocked();
    }
    s.capacity = m_interp.Capacity();
    std::copy_n(m_resolution, kAxes, s.resolution);
    s.threadStartMissed = m_threadStart.missed;
    std::lock_guard lock(m_snapshotLock);
    m_snapshot = s;
}

int CZelvo_PCDrv2::BusyCommandLocked()
{
    if (m_interp.Capacity() <= 0 || !IsRunningState(m_interp.State()))
        return 0;
    return m_interp.Entry(m_interp.RingTail()).m_commandId;
}

CZelvo_PCDrv2::Snapshot CZelvo_PCDrv2::ReadSnapshot()
{
    std::lock_guard lock(m_snapshotLock);
    return m_snapshot;
}

int CZelvo_PCDrv2::InterpolatorState()
{
    return ReadSnapshot().state;
}

void CZelvo_PCDrv2::ActualPosition(double (&position)[kAxes])
{
    const Snapshot s = ReadSnapshot();
    std::copy_n(s.position, kAxes, position);
}

int CZelvo_PCDrv2::IsBusy()
{
    return ReadSnapshot().busyCommand;
}

int CZelvo_PCDrv2::GetCurrentCommand()
{
    return ReadSnapshot().currentCommand;
}

int CZelvo_PCDrv2::GetBufferLoad()
{
    const Snapshot s = ReadSnapshot();
    if (s.capacity <= 0)
        return -1;
    const int64_t queued = s.ringHead - s.ringTail + (s.ringHead < s.ringTail ? s.capacity : 0);
    return static_cast<int>(queued * 100 / s.capacity);
}

INTERP_COMMAND CZelvo_PCDrv2::LastCommand()
{
    Locked lock(*this);
    return m_lastCommand;
}

INTERP_COMMAND CZelvo_PCDrv2::LastBlockCommand()
{
    Locked lock(*this);
    return m_lastBlockCommand;
}

INTERP_COMMAND CZelvo_PCDrv2::ParameterCommand()
{
    Locked lock(*this);
    return m_paramCommand;
}

// ---- Sending commands --------------------------------------------------------------------------

int CZelvo_PCDrv2::DispatchToInterpolator(CInterpolatorImpl& interpolator, INTERP_COMMAND& command)
{
    return interpolator.Dispatch(command);
}

int CZelvo_PCDrv2::DispatchLocked(INTERP_COMMAND& command)
{
    WakeLocked();
    const int result = DispatchToInterpolator(m_interp, command);
    command.m_result = result;
    m_lastCommand = command;
    PublishLocked();
    return result;
}

void CZelvo_PCDrv2::StopLocked()
{
    INTERP_COMMAND stop{};
    stop.m_kind = INTERP_CMD_STOP;
    DispatchLocked(stop);
    m_motionMode = 0;
    m_commandCounter = 0;
}

void CZelvo_PCDrv2::SendParametersLocked()
{
    INTERP_COMMAND parameters = m_paramCommand;
    const int result = DispatchLocked(parameters);
    if (result == INTERPOLATOR_OK) {
        m_appliedParams = m_paramCommand;
        m_paramsApplied = true;
        m_paramsPending = false;
        return;
    }
    // Refused while the machine moves (the interpolator traces it): a set it already holds changes
    // nothing; any other must reach it before it runs another motion.
    if (result == INTERPOLATOR_ERR_BUSY)
        m_paramsPending = !m_paramsApplied || !SameParameters(m_paramCommand, m_appliedParams);
}

void CZelvo_PCDrv2::ApplyPendingParameters(const CMD_PARAMS& block, int message, int function)
{
    for (int waited = 0;; ++waited) {
        {
            Locked lock(*this);
            if (!m_paramsPending)
                return;
            if (m_interp.State() != INTERP_STATE_RUNNING && m_interp.State() != INTERP_STATE_EMERGENCY_STOPPING)
                SendParametersLocked();
            if (!m_paramsPending)
                return;
        }
        if (waited >= kStopWaitMs)
            break;
        m_clock.SleepMs(1);  // a machine that still stops, as after a stop the run did not wait out
    }
    // Still moving on the set before, as long after as a stop takes: what runs is stopped, and has
    // come to a stand, before the run hears that its motion is refused; the run's error then ends it.
    StopMotion();
    Raise(block, kParametersRefused,
          platform::Format(MessageFormat(kParametersRefused), message == kRefusedM ? 'M' : 'G', function,
                           InterpolatorResultName(INTERPOLATOR_ERR_BUSY)));
}

void CZelvo_PCDrv2::ReadMotionParametersLocked()
{
    using Rule = platform::ProfileNumber;
    const auto number = [this](const char* key, double defaultValue, Rule sign = Rule::kFinite,
                               double highest = kUnbounded, double lowest = -kUnbounded) {
        return ReadSettingLocked(key, defaultValue, {sign, lowest, highest});
    };
    const auto rate = [&number](const char* key, double defaultValue) {
        return number(key, defaultValue, Rule::kPositive, kHighestRateMmPerS2, kLowestRateMmPerS2);
    };
    const auto integer = [this](const char* key, int defaultValue, Rule sign) {
        return static_cast<int>(ReadSettingLocked(key, defaultValue, {sign, -kUnbounded, kUnbounded, true}));
    };
    INTERP_COMMAND c{};
    c.m_kind = INTERP_CMD_SET_PARAMS;
    c.m_axisCount = kStatusAxes;
    c.m_paramCount = 7;
    c.m_accelMmPerS2 = rate("ACC", 2.5);
    c.m_decelMmPerS2 = rate("DEC", 2.5);
    // A stop never brakes more gently than a move: the interpolator raises a lower rate to DEC, so
    // a lower one written is named with the rate it gets.
    c.m_emergencyDecelMmPerS2 =
        ReadSettingLocked("EMERGENCY_DEC", std::max(10.0, c.m_decelMmPerS2),
                          {Rule::kPositive, c.m_decelMmPerS2, kHighestRateMmPerS2, false, "DEC"});
    c.m_ramp = number("Ramp", 2);
    m_iniRamp = static_cast<int>(std::clamp(c.m_ramp, -1e9, 1e9));
    m_iniStartAngle = number("StartAngle", 30);
    // A corner's slow-down ends no sooner than it starts: a lower end angle is the start angle.
    m_iniEndAngle = ReadSettingLocked("EndAngle", std::max(60.0, m_iniStartAngle),
                                      {Rule::kFinite, m_iniStartAngle, kUnbounded, false, "StartAngle"});
    c.m_startAngleDeg = m_iniStartAngle;
    c.m_endAngleDeg = m_iniEndAngle;
    c.m_preferWantedSpeed =
        ReadSettingLocked("PreferWantedSpeed", 0, {Rule::kFinite, -kUnbounded, kUnbounded, false, nullptr, true});
    for (int axis = 0; axis < kAxes; ++axis) {
        // A negative backlash is taken up on the way down, a positive one on the way up.
        c.m_backlash[axis] = number(kBacklashKeys[axis], 0, Rule::kFinite, kHighestBacklashMm, -kHighestBacklashMm);
        c.m_backlashStep[axis] = c.m_backlash[axis] / kBacklashStepDivisor;
    }
    c.m_inPositionTolerance = number("EMAX", 1e-5, Rule::kPositive, kHighestInPositionMm);
    c.m_minimalFeed = number("MinimalFeed", 0, Rule::kNotNegative, kHighestMinimalFeedMmPerS);
    c.m_spindleIncPerRev = integer("SPINDLE_INC_PER_REV", 10000, Rule::kPositive);
    c.m_spindleStartWindow = integer("SPINDLE_START_PULSE_WINDOW", 1000, Rule::kPositive);
    c.m_traceLevel = integer("Log", 0, Rule::kFinite);
    m_spindleIncPerRev = c.m_spindleIncPerRev;
    m_mFunctionTimeoutUs = integer("MFUNC_TIMEOUT", 0, Rule::kNotNegative);
    m_paramCommand = c;
}

bool CZelvo_PCDrv2::BuildMoveLocked(const CMD_PARAMS& block, INTERP_COMMAND& c)
{
    const double f = block.Letter('F');
    const bool feedGiven = IsGiven(f);
    const double feed = feedGiven && f < m_maxFeed ? f : m_maxFeed;
    c.m_axisCount = kAxes;
    for (int axis = 0; axis < kAxes; ++axis) {
        m_lastTarget[axis] = block.m_end[axis];
        // A coordinate left out stays out: the interpolator keeps that axis where the path ends.
        c.m_target[axis] = IsGiven(block.m_end[axis]) ? block.m_end[axis] - m_offset[axis] : INVALID_VALUE;
    }
    c.m_feed = feed > 0 ? feed : 1;
    c.m_feedType = FEED_PER_MINUTE;
    c.m_paramCount = 6;
    c.m_accelMmPerS2 = c.m_decelMmPerS2 = 0;  // the interpolator's own rates
    c.m_emergencyDecelMmPerS2 = m_paramCommand.m_emergencyDecelMmPerS2;
    c.m_ramp = m_paramCommand.m_ramp;
    c.m_startAngleDeg = m_paramCommand.m_startAngleDeg;
    c.m_endAngleDeg = m_paramCommand.m_endAngleDeg;
    c.m_letterCount = INTERP_LETTERS;
    c.m_commandId = ++m_commandCounter;
    return feedGiven;
}

// A feed per revolution runs on spindle time: the machine's rates are scaled to a revolution.
void CZelvo_PCDrv2::SetSpindleAcceleration(const CMD_PARAMS& block, INTERP_COMMAND& c)
{
    c.m_feedType = FEED_PER_REVOLUTION;
    // Without S the spindle's own speed counts; the marker of a letter left out is no speed.
    const double s = IsGiven(block.Letter('S')) ? std::abs(double{block.Letter('S')}) : std::abs(m_spindleRpm.load());
    const double h = s > 0 ? 60 / s : 1;
    c.m_accelMmPerS2 = h * m_paramCommand.m_accelMmPerS2;
    c.m_decelMmPerS2 = h * m_paramCommand.m_decelMmPerS2;
}

int CZelvo_PCDrv2::SendBlockCommandLocked(INTERP_COMMAND& c, const CMD_PARAMS& block, int message)
{
    const int result = DispatchLocked(c);
    m_lastBlockCommand = c;
    // A move without length is done at once; its number stays taken, as the worker counted it.
    if (result >= INTERPOLATOR_ERR_NO_MOVE)
        return result;
    --m_commandCounter;  // the command does not exist for the machine
    const int function = message == kRefusedM ? c.m_mNumber : WrittenMove(block);
    Raise(block, message, FormatMessage(message, function, InterpolatorResultName(result)));
}

void CZelvo_PCDrv2::Raise(const CMD_PARAMS& block, int message, const std::string& text)
{
    // The program's file and line where the run knows them, else the driver's own name.
    CVirtualScriptApp* host = m_host.load();
    std::string place =
        host != nullptr && block.m_file >= 1 && block.m_line >= 1 ? host->IndexToFile(block.m_file) : std::string();
    if (place.empty())
        place = "Zelvo_PCDrv";
    throw xexec(message, SourceMessage(place, block.m_line, text), block.m_line, block.m_file, 0);
}

std::string CZelvo_PCDrv2::WrittenTarget(const CMD_PARAMS& block, char letter, double value) const
{
    // A number written as it stands is named as written: the block carries it rounded to a float.
    CVirtualScriptApp* host = m_host.load();
    if (host != nullptr && block.m_file >= 1 && block.m_line >= 1) {
        std::unique_ptr<char[]> line;
        try {
            line = host->GetFileLine(host->IndexToFile(block.m_file), block.m_line, nullptr);
        } catch (const std::exception&) {
            // An unreadable program leaves the value as the block holds it.
        }
        if (line) {
            const source_word::Word word = source_word::FindWord(line.get(), letter);
            // An incremental word ("dZ P1") gives the increment, not the target it leads to.
            const std::string name = (word.incremental ? "of the increment d" : "") + std::string(1, letter);
            if (source_word::IsLiteral(word.text))
                return name + std::string(word.text);
            // Written through a parameter or an expression: its text; the run that evaluated it
            // adds its value.
            if (!word.text.empty())
                return name + " " + std::string(word.text);
        }
    }
    // Ten digits: a coordinate up to the count's bound reads as the program has it (to the micrometre).
    return std::string(1, letter) + platform::Format("%.10g", value);
}

void CZelvo_PCDrv2::CheckTargetLocked(const CMD_PARAMS& block, int axis, double value, double offset, bool centre)
{
    if (value == INVALID_VALUE)
        return;
    const double increments = std::abs((value - offset) * m_resolution[axis]);
    if (std::isfinite(value) && increments <= kLargestIncrementCount)
        return;
    static constexpr char kAxisLetters[kAxes] = {'X', 'Y', 'Z', 'C'};
    const std::string reason = std::isfinite(value)
                                   ? platform::Format("lies beyond the machine's count of %.0f increments of %.10g mm",
                                                      kLargestIncrementCount, 1 / m_resolution[axis])
                                   : std::string("is no finite number");
    // An arc's centre is no word of the line: its coordinate is named as the calculator gave it.
    const std::string what = centre ? platform::Format("of the arc's centre %c%.10g", kAxisLetters[axis], value)
                                    : WrittenTarget(block, kAxisLetters[axis], value);
    Raise(block, kTargetRefused,
          platform::Format(MessageFormat(kTargetRefused), WrittenMove(block), what.c_str(), reason.c_str()));
}

void CZelvo_PCDrv2::CheckMoveTargetsLocked(const CMD_PARAMS& block)
{
    for (int axis = 0; axis < kAxes; ++axis)
        CheckTargetLocked(block, axis, block.m_end[axis], m_offset[axis]);
}

void CZelvo_PCDrv2::AutoStartCheck()
{
    if (!m_autoStartArmed.load())
        return;
    if (m_clock.NowMs() - m_autoStartMs.load() < kAutoStartDelayMs)
        return;
    if (m_autoStartArmed.exchange(false))
        Start(1);
}

// ---- Driver operations -------------------------------------------------------------------------

int CZelvo_PCDrv2::Init(double* P, int count, int, const char*)
{
    const uint64_t nowMs = m_clock.NowMs();
    {
        Locked lock(*this);
        m_motionMode = 0;
        m_plane = 17;
        if (P && count > 0) {
            const Snapshot s = ReadSnapshot();
            const struct {
                int index;
                double value;
            } machineState[] = {
                {117, s.position[0]}, {118, s.position[1]}, {119, s.position[2]},       {123, s.position[3]},
                {124, s.feed},        {115, 17.0},          {112, m_spindleRpm.load()},
            };
            // Only what the caller's array holds.
            for (const auto& p : machineState)
                if (p.index < count)
                    P[p.index] = p.value;
        }
        ReadMotionParametersLocked();
        SendParametersLocked();
    }
    m_autoStartMs.store(nowMs);
    m_autoStartArmed.store(true);
    m_feedPerMinute.store(1);
    m_constantCuttingSpeed.store(0);
    return static_cast<int>(static_cast<uint32_t>(nowMs));
}

int CZelvo_PCDrv2::EndProgram()
{
    return Stop();
}

// Builds the command of a block under the lock, sends it (a refusal is raised) and lets the first
// command half a second after Init start the motion.
template <class Build>
int CZelvo_PCDrv2::SendBlock(const CMD_PARAMS& block, int message, Build build)
{
    ApplyPendingParameters(block, message, message == kRefusedM ? block.m_function : WrittenMove(block));
    int result;
    {
        Locked lock(*this);
        INTERP_COMMAND c = build();
        result = SendBlockCommandLocked(c, block, message);
    }
    AutoStartCheck();
    return result;
}

void CZelvo_PCDrv2::TraceMoveBlock(const CMD_PARAMS& block)
{
    DebugTrace("G%02d X %g Y %g Z %g C %g F %g\n", block.m_function, block.m_end[0], block.m_end[1], block.m_end[2],
               block.m_end[3], double{block.Letter('F')});
}

int CZelvo_PCDrv2::MFunction(CMD_PARAMS* block, int)
{
    if (!block)
        return 0;
    DebugTrace("M%02d\n", block->m_function);
    if (block->m_function == 6) {
        const float t = block->Letter('T');
        if (IsGiven(t) && std::isfinite(t))
            m_tool.store(static_cast<int>(std::clamp(t, -2.0e9f, 2.0e9f)));
        AutoStartCheck();
        return INTERPOLATOR_OK;
    }
    return SendBlock(*block, kRefusedM, [&] {
        INTERP_COMMAND c{};
        c.m_kind = INTERP_CMD_M_FUNCTION;
        c.m_axisCount = kAxes;
        for (int axis = 0; axis < kAxes; ++axis)
            c.m_target[axis] = INVALID_VALUE;
        c.m_mNumber = block->m_function;
        c.m_letterCount = INTERP_LETTERS;
        for (int i = 0; i < INTERP_LETTERS; ++i)
            c.m_letters[i] = block->m_letters[i];
        c.m_mFunctionTimeoutUs = m_mFunctionTimeoutUs;
        c.m_commandId = ++m_commandCounter;
        return c;
    });
}

int CZelvo_PCDrv2::LinearMove(CMD_PARAMS* block)
{
    if (!block)
        return 0;
    TraceMoveBlock(*block);
    return SendBlock(*block, kRefusedG, [&] {
        CheckMoveTargetsLocked(*block);
        INTERP_COMMAND c{};
        c.m_kind = INTERP_CMD_LINEAR;
        const bool feedGiven = BuildMoveLocked(*block, c);
        if (block->m_feedMode == 0 && feedGiven)
            SetSpindleAcceleration(*block, c);
        if (!feedGiven)
            c.m_startAngleDeg = c.m_endAngleDeg = 0;  // a rapid move stops at its junction
        return c;
    });
}

void CZelvo_PCDrv2::HandMove(CMD_PARAMS* block)
{
    if (!block)
        return;
    bool moves = false;
    for (int axis = 0; axis < kAxes; ++axis)
        moves |= !(std::abs(block->m_end[axis] - block->m_start[axis]) <= kHandMoveTolerance);
    if (!moves)
        return;
    {
        Locked lock(*this);
        m_paramCommand.m_ramp = m_iniRamp;  // a ramp set by SetCornerParams does not hold for jogging
        SendParametersLocked();
    }
    LinearMove(block);
    Start(2);
    WaitStarted(2);
}

int CZelvo_PCDrv2::ThreadMove(CMD_PARAMS* block)
{
    if (!block)
        return 0;
    if (IsBusy() != 0)
        Raise(*block, kBusyForThread, MessageFormat(kBusyForThread));
    TraceMoveBlock(*block);
    return SendBlock(*block, kRefusedG, [&] {
        CheckMoveTargetsLocked(*block);
        INTERP_COMMAND c{};
        c.m_kind = INTERP_CMD_LINEAR;
        BuildMoveLocked(*block, c);
        c.m_feedType = FEED_THREAD;
        m_threadLine = block->m_line;
        m_threadFile = block->m_file;
        return c;
    });
}

int CZelvo_PCDrv2::CircularMove(CMD_PARAMS* block)
{
    if (!block)
        return 0;
    TraceMoveBlock(*block);
    return SendBlock(*block, kRefusedG, [&] {
        CheckMoveTargetsLocked(*block);
        for (const PlaneAxes& p : kPlanes)
            if (p.plane == block->m_argument)
                for (const int axis : {p.a, p.b})
                    CheckTargetLocked(*block, axis, block->m_aux[axis], m_offset[axis], true);
        INTERP_COMMAND& c = m_arcCommand;  // keeps its plane when the block names none
        c.m_kind = block->m_function;
        const bool feedGiven = BuildMoveLocked(*block, c);
        c.m_accelMmPerS2 = c.m_decelMmPerS2 = 0;
        if (block->m_feedMode == 0 && feedGiven)
            SetSpindleAcceleration(*block, c);
        for (const PlaneAxes& p : kPlanes) {
            if (p.plane != block->m_argument)
                continue;
            c.m_planeAxes[0] = p.a;
            c.m_planeAxes[1] = p.b;
            c.m_arcCentre[0] = CentreCoordinate(block->m_aux[p.a], p.a);
            c.m_arcCentre[1] = CentreCoordinate(block->m_aux[p.b], p.b);
        }
        // An arc needs both coordinates of its plane: one left out is where the path already ends.
        for (int axis : c.m_planeAxes)
            if (axis >= 0 && axis < kAxes && !IsGiven(c.m_target[axis]))
                c.m_target[axis] = m_interp.CommandedPosition(axis);
        return c;
    });
}

// A centre coordinate in the interpolator's terms; one left out is where the path already ends.
double CZelvo_PCDrv2::CentreCoordinate(double value, int axis) const
{
    return IsGiven(value) ? value - m_offset[axis] : m_interp.CommandedPosition(axis);
}

void CZelvo_PCDrv2::FillNotGiven(CMD_PARAMS& copy)
{
    double actual[kAxes];
    ActualPosition(actual);
    for (int axis = 0; axis < kAxes; ++axis)
        if (!IsGiven(copy.m_end[axis]))
            copy.m_end[axis] = actual[axis];
}

int CZelvo_PCDrv2::SetPosition(CMD_PARAMS* block)
{
    if (!block)
        return 0;
    CMD_PARAMS copy = DriverCopy(*block);
    {
        // The position the machine is called: a number its count of increments holds.
        Locked lock(*this);
        for (int axis = 0; axis < kAxes; ++axis)
            CheckTargetLocked(*block, axis, copy.m_end[axis], 0);
    }
    FillNotGiven(copy);
    {
        Locked lock(*this);
        // Tested under the lock: a command queued between a test and the lock would run with
        // the offsets changed under it.
        if (BusyCommandLocked() != 0)
            Raise(*block, kBusyForG, FormatMessage(kBusyForG, WrittenMove(*block)));
        for (int axis = 0; axis < kAxes; ++axis) {
            m_offset[axis] = copy.m_end[axis] - m_status.m_position[axis];
            m_lastTarget[axis] = copy.m_end[axis];
        }
        m_commandCounter = 0;
        PublishLocked();
    }
    NormalFeed();
    DebugTrace("G%02d X %g Y %g Z %g C %g\n", copy.m_function, copy.m_end[0], copy.m_end[1], copy.m_end[2],
               copy.m_end[3]);
    return 0;
}

int CZelvo_PCDrv2::SetReference(int axis, CMD_PARAMS* block)
{
    if (!block)
        return 0;
    CMD_PARAMS copy = DriverCopy(*block);
    {
        Locked lock(*this);
        for (int a = 0; a < kAxes; ++a)
            if (a == axis || axis < 0 || axis >= kAxes)
                CheckTargetLocked(*block, a, copy.m_end[a], 0);
    }
    FillNotGiven(copy);
    if (axis >= 0 && axis < kAxes) {
        Locked lock(*this);
        m_offset[axis] = copy.m_end[axis] - m_status.m_position[axis];
        PublishLocked();
        return 0;
    }
    copy.m_function = 92;
    SetPosition(&copy);
    return 0;
}

void CZelvo_PCDrv2::SetSpindleSpeed(double rpm)
{
    const float narrowed = static_cast<float>(rpm);
    if (!std::isfinite(narrowed))
        return;  // no speed: the spindle keeps turning as it does
    const double target = std::clamp(double{narrowed}, -kHighestSpindleRpm, kHighestSpindleRpm);
    double speed = m_spindleRpm.load();
    while (std::abs(target - speed) > kSpindleRampStepRpm) {
        speed = std::round(speed + (target > speed ? kSpindleRampStepRpm : -kSpindleRampStepRpm));
        m_spindleRpm.store(speed);
        m_clock.SleepMs(1);
    }
    m_spindleRpm.store(target);
}

void CZelvo_PCDrv2::SetTimeout(int ms)
{
    Locked lock(*this);
    WakeLocked();  // first: the time slept must not count the new count-down down
    m_timeoutMs.store(ms);
}

int CZelvo_PCDrv2::ClearError()
{
    m_autoStartMs.store(m_clock.NowMs());
    m_autoStartArmed.store(true);
    return 0;
}

int CZelvo_PCDrv2::Stop()
{
    StopMotion();
    m_spindleRpm.store(0);
    Locked lock(*this);
    m_motionMode = 0;
    m_commandCounter = 0;
    return 0;
}

int CZelvo_PCDrv2::CentralStop()
{
    return Stop();
}

void CZelvo_PCDrv2::StopMotion()
{
    {
        Locked lock(*this);
        StopLocked();
    }
    for (int i = 0; i < kStopWaitMs; ++i) {
        const int state = InterpolatorState();
        if (state == INTERP_STATE_IDLE || state == INTERP_STATE_EMERGENCY_STOPPED)
            break;
        m_clock.SleepMs(1);
    }
    Locked lock(*this);
    m_motionMode = 0;
    m_commandCounter = 0;
}

int CZelvo_PCDrv2::SetMotionMode(int mode)
{
    Locked lock(*this);
    m_motionMode = mode;
    m_commandCounter = 0;
    return mode;
}

void CZelvo_PCDrv2::FeedPerRevolution()
{
    m_feedPerMinute.store(0);
}

void CZelvo_PCDrv2::ConstantCuttingSpeed()
{
    m_constantCuttingSpeed.store(1);
}

void CZelvo_PCDrv2::NormalFeed()
{
    m_feedPerMinute.store(1);
    m_constantCuttingSpeed.store(0);
}

void CZelvo_PCDrv2::SetFeedOverride(double factor)
{
    m_feedOverride.store(factor);
}

void CZelvo_PCDrv2::SetSpeedOverride(double factor)
{
    m_speedOverride.store(factor);
}

int CZelvo_PCDrv2::SearchReference(const char*, const char*, int)
{
    // A simulated reference switch: it is reached 1000 to 1999 ms after the search is armed.
    int timeoutMs;
    {
        Locked lock(*this);
        timeoutMs = std::uniform_int_distribution<int>(kReferenceTimeoutMinMs, kReferenceTimeoutMaxMs)(m_random);
    }
    SetTimeout(timeoutMs);
    return 0;
}

// To whole increments, half away from zero.
double CZelvo_PCDrv2::Round(double resolution, double value)
{
    if (!IsGiven(value))
        return value;  // a coordinate left out stays the marker
    return std::round(value * resolution) / resolution;
}

int CZelvo_PCDrv2::GetPos(CMD_PARAMS* block, int wait)
{
    if (wait)
        m_clock.SleepMs(kPollPauseMs);
    if (!block)
        return m_feedPerMinute.load();
    const Snapshot s = ReadSnapshot();
    for (int axis = 0; axis < kAxes; ++axis) {
        block->m_rawStart[axis] = block->m_start[axis] = Round(s.resolution[axis], s.position[axis]);
        block->m_rawEnd[axis] = block->m_end[axis] = Round(s.resolution[axis], block->m_end[axis]);
    }
    block->Letter('S') = static_cast<float>(m_spindleRpm.load());
    block->Letter('F') = static_cast<float>(s.feed);
    block->m_feedMode = m_feedPerMinute.load();
    return block->m_feedMode;
}

int* CZelvo_PCDrv2::GetBreaks(int* out, int, int wait, int)
{
    if (wait)
        m_clock.SleepMs(kPollPauseMs);
    if (out)
        *out = 0;
    return out;
}

int CZelvo_PCDrv2::Start(int)
{
    Locked lock(*this);
    const int state = m_interp.State();
    if (state == INTERP_STATE_RUNNING || state == INTERP_STATE_IDLE)
        return 1;
    INTERP_COMMAND start{};
    start.m_kind = INTERP_CMD_START;
    DispatchLocked(start);
    return 1;
}

void CZelvo_PCDrv2::SetCornerParams(double startDeg, double endDeg, double ramp)
{
    Locked lock(*this);
    INTERP_COMMAND& c = m_paramCommand;
    if (!IsGiven(startDeg))
        c.m_startAngleDeg = m_iniStartAngle;
    else if (startDeg >= 0)
        c.m_startAngleDeg = startDeg;
    if (!IsGiven(endDeg))
        c.m_endAngleDeg = m_iniEndAngle;
    else if (endDeg >= 0)
        c.m_endAngleDeg = endDeg;
    c.m_endAngleDeg = std::max(c.m_endAngleDeg, c.m_startAngleDeg);
    if (IsGiven(ramp)) {
        c.m_ramp = std::lround(std::clamp(ramp, -1e9, 1e9)) == 2 ? RAMP_RAISED_COSINE : RAMP_LINEAR;
        SendParametersLocked();
    }
}

const DriverLogo* CZelvo_PCDrv2::GetLogo()
{
    return PcDriverLogo();
}

// ---- Keyboard ----------------------------------------------------------------------------------

int CZelvo_PCDrv2::GetUserKey()
{
    const bool ctrl = m_keyboard.IsKeyDown(Key::Control);
    const bool shift = m_keyboard.IsKeyDown(Key::Shift);
    for (const KeyCode& k : kKeyCodes) {
        if ((k.needs == Needs::kCtrl && !ctrl) || (k.needs == Needs::kShift && !shift))
            continue;
        if (!m_keyboard.IsKeyDown(k.key))
            continue;
        return ctrl && k.ctrlCode ? k.ctrlCode : k.code;
    }
    UpdateKeyStateWord();
    return 0;
}

void CZelvo_PCDrv2::UpdateKeyStateWord()
{
    if (!m_keyboard.IsKeyDown(Key::Menu) || !m_keyboard.IsKeyDown(Key::Shift))
        return;
    for (const KeyStateChange& change : kKeyStateChanges) {
        if (!m_keyboard.IsKeyDown(change.key))
            continue;
        uint32_t word = m_keyState.load();
        while (!m_keyState.compare_exchange_weak(word, (word & ~change.clear) | change.set)) {
        }
        return;
    }
}

int CZelvo_PCDrv2::WaitUserKey()
{
    m_clock.SleepMs(kPollPauseMs);
    return GetUserKey();
}

int CZelvo_PCDrv2::WaitKeyState()
{
    m_clock.SleepMs(kPollPauseMs);
    return GetKeyState();
}

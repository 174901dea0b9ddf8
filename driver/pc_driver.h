// CZelvo_PCDrv2, the PC driver emulator: turns the worker's driver calls into interpolator commands
// and steps the interpolator on a 1 ms timer, emulating a machine's motion controller. With nothing
// to do (no motion, no count-down) the driver falls asleep and pauses the timer; the next command
// or count-down wakes it. The plug-in
// Zelvo_PCDrv2 holds one; tests make their own with a clock and keyboard of their choice.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "driver/driver_environment.h"
#include "driver/interpolator.h"
#include "include/CVirtualDriver.h"
#include "platform/profile.h"
#include "platform/timer.h"

class CVirtualScriptApp;

// Tests derive from it to watch or stage single operations; a derived class that starts the timer
// must stop it (Exit) in its own destructor, before its members go.
class CZelvo_PCDrv2 : public CVirtualDriver {
public:
    static constexpr int kAxes = 4;  // X, Y, Z, C
    static constexpr int kCapacity = 100000;
    static constexpr int kStatusAxes = 8;
    // The longest time one tick may move the machine on: the timer can come late or skip ticks,
    // and motion follows the time that really passed, but a stall of the whole process must not
    // make the axes jump.
    static constexpr int64_t kMaxTickStepUs = 10'000;
    static constexpr uint64_t kAutoStartDelayMs = 500;

    // Messages of the driver's string table.
    enum Message : int {
        kBusyForG = 7001,           // SetPosition while the machine moves
        kBusyForThread = 7002,      // ThreadMove while the machine moves
        kRefusedG = 7003,           // a move the interpolator refused
        kRefusedM = 7004,           // an M function the interpolator refused
        kThreadStartMissed = 7005,  // a thread's spindle never reached its start window
        kParametersRefused = 7006,  // a motion that would run on parameters the interpolator refused
        kTargetRefused =
            kDriverTargetRefused,  // a target that is no number, or beyond the machine's count of increments
    };
    // The count of increments a position of the machine keeps (32 bits): ±10.7 km at the default
    // increment of 5 µm, ±2.1 m at the finest of 1 nm.
    static constexpr double kLargestIncrementCount = 2147483647;
    // The fault source of the spindle (GetAxisFault, ResetFault).
    static constexpr int kSpindleUnit = 100;
    // A thread waits for the start of its spindle's turn at most this long: the interpolator
    // starts it within a revolution and a tick of a turning spindle, so two revolutions show an
    // encoder gone wrong, and a spindle slower than a revolution a minute would hold the run for
    // as long.
    static constexpr int kThreadStartRevolutions = 2;
    static constexpr int64_t kThreadStartWaitUs = 60'000'000;

    // seed: of the simulated chance (the spindle encoder's count at switch-on, the reference
    // switches); tests give a fixed one.
    explicit CZelvo_PCDrv2(DriverClock& clock = SystemDriverClock(), DriverKeyboard& keyboard = SystemDriverKeyboard(),
                           int capacity = kCapacity, uint32_t seed = std::random_device{}());
    ~CZelvo_PCDrv2() override;  // stops and joins the timer before anything it uses goes

    // Entry points of the plug-in.
    void InitFromIni(const char* iniPath);  // LoadSettings, then the timer
    void Exit();                            // stops the timer
    CVirtualScriptApp* SetScriptApp(CVirtualScriptApp* host);
    int SetDebugMode(int debug);

    // Allocates the interpolator and reads the axis keys, without starting the timer.
    void LoadSettings(const char* iniPath);
    // One timer tick: the count-down, the clock and spindle, one interpolator step, the copy-back;
    // then, when nothing moves and nothing counts down, the driver falls asleep.
    void Tick();
    bool TimerRunning() const { return m_timer.Running(); }
    // True while the driver sleeps (its timer paused) until a command or a count-down wakes it.
    bool Asleep();
    bool TimerPaused() const { return m_timer.Paused(); }
    // Time of the emulated machine: the sum of the (bounded) steps the ticks took, and of the
    // whole times the driver slept, counted when it wakes.
    int64_t EmulatedTimeUs() const { return m_emulatedUs.load(std::memory_order_relaxed); }
    int Capacity() const { return m_capacity; }
    double Resolution(int axis) const { return m_resolution[axis]; }
    double MaximalFeed() const { return m_maxFeed; }
    // The last command record sent to the interpolator, the last one a block made (a move or an
    // M function), and the parameter command.
    INTERP_COMMAND LastCommand();
    INTERP_COMMAND LastBlockCommand();
    INTERP_COMMAND ParameterCommand();

    int Init(double* P, int count, int mode, const char* program) override;
    int EndProgram() override;
    int MFunction(CMD_PARAMS* block, int flag) override;
    int LinearMove(CMD_PARAMS* block) override;
    void HandMove(CMD_PARAMS* block) override;
    int ThreadMove(CMD_PARAMS* block) override;
    int CircularMove(CMD_PARAMS* block) override;
    int SetPosition(CMD_PARAMS* block) override;
    void SetSpindleSpeed(double rpm) override;
    void SetTimeout(int ms) override;
    int ClearError() override;
    int Stop() override;
    void StopMotion() override;
    int CentralStop() override;
    int SetMotionMode(int mode) override;
    void FeedPerRevolution() override;
    void ConstantCuttingSpeed() override;
    void NormalFeed() override;
    void SetFeedOverride(double factor) override;
    void SetSpeedOverride(double factor) override;
    void SetHandWheel(int, double) override {}
    void ReservedDoubleA(double) override {}
    void ReservedDoubleB(double) override {}
    int SetReference(int axis, CMD_PARAMS* block) override;
    int SearchReference(const char* code, const char* level, int timeoutMs) override;
    void ReservedWordA(int) override {}
    void ReservedWordB(int) override {}
    void ReservedWordC(int) override {}
    int GetPos(CMD_PARAMS* block, int wait) override;
    double GetTurnSpeed() override { return m_spindleRpm.load(); }
    int* GetBreaks(int* out, int word, int wait, int word2) override;
    int* ReservedJogPoll(int* out, int, int) override { return out; }
    int* ReservedPairQuery(int* a, int*) override { return a; }
    int GetTimeout() override { return m_timeoutMs.load(); }
    int GetUserKey() override;
    int WaitUserKey() override;
    int GetKeyState() override { return static_cast<int>(m_keyState.load()); }
    int WaitKeyState() override;
    double GetFeedOverride() override { return m_feedOverride.load(); }
    double GetSpeedOverride() override { return m_speedOverride.load(); }
    int IsBusy() override;
    int GetCurrentCommand() override;
    int RemapArrowKeys() override { return 1; }
    int SpindleRunUpFlag() override { return 0; }
    int GetTool() override { return m_tool.load(); }
    int GetToolCount() override { return 10; }
    int HasToolChanger() override { return 0; }
    int GetLookAhead() override { return 10 - m_capacity; }
    int AllowsAllPanels() override { return 0; }
    int NeedsReference() override { return 2; }
    int IsAxisReferenced(int) override { return 1; }
    // The spindle (kSpindleUnit, or -1 for any source) has a fault while a thread waits for its
    // start window beyond the bound; with raise the fault is thrown as the run's error.
    int GetAxisFault(int source, int raise) override;
    void ResetFault(int) override {}
    int SetGetPosInterval(int) override { return 0; }
    int Start(int mode) override;
    int WaitStarted(int) override { return 1; }
    int SetWorkMode(int) override { return 1; }
    const DriverLogo* GetLogo() override;
    const char* GetCaption() override { return "Movara"; }
    int QueuesMFunctions() override { return 1; }
    void SetCornerParams(double startDeg, double endDeg, double ramp) override;
    int GetBufferLoad() override;

    // The interpolator state of the last tick or command (INTERP_STATE_*; 0 before the first).
    int InterpolatorState();
    // X, Y, Z, C of the last tick, axis offsets included.
    void ActualPosition(double (&position)[kAxes]);

protected:
    // Under the driver's lock: hands one command to the interpolator and returns its result. Tests
    // override it to stage a refusal the interpolator would give only in a rare moment (a parameter
    // set while the machine still moves).
    virtual int DispatchToInterpolator(CInterpolatorImpl& interpolator, INTERP_COMMAND& command);

private:
    // What the tick copies back for the other threads; read and written whole, under its own lock.
    struct Snapshot {
        double position[kAxes] = {};  // with the axis offsets
        double feed = 0;              // per minute for feed per minute
        int busyCommand = 0;
        int currentCommand = 0;
        int state = 0;
        int ringHead = 0;
        int ringTail = 0;
        int capacity = 0;               // of the interpolator's ring; 0 before it is allocated
        double resolution[kAxes] = {};  // increments per unit, for GetPos
        bool threadStartMissed = false;
    };
    // The wait of the thread in progress for its spindle's start window.
    struct ThreadStartWatch {
        bool watching = false;
        int commandId = 0;
        double startIncrements = 0;  // the encoder when the wait began
        int64_t waitedUs = 0;
        bool missed = false;  // the wait went beyond the bound
    };

    class Locked;
    Snapshot ReadSnapshot();
    // Under m_lock: moves the emulated machine on by elapsedUs (count-down, spindle, one
    // interpolator step) and publishes what it reached.
    void StepLocked(int64_t elapsedUs);
    // Under m_lock: ends a sleep before the driver is given work, counting the time slept, and
    // restarts the timer; nothing when awake.
    void WakeLocked();
    // Under m_lock: falls asleep when nothing moves and nothing counts down.
    void SleepWhenIdleLocked();
    // Under m_lock: the entry in progress is an M function waiting for its time-out to run out.
    bool WaitsForMFunctionTimeoutLocked() const;
    // Under m_lock, after a step of stepUs: follows the wait of a thread for its start window.
    void WatchThreadStartLocked(int64_t stepUs);
    // Under m_lock: refreshes the snapshot from the status record and the interpolator.
    void PublishLocked();
    // Under m_lock: the number of the command in progress, 0 while the machine is idle.
    int BusyCommandLocked();
    int DispatchLocked(INTERP_COMMAND& command);
    void StopLocked();
    void ReadMotionParametersLocked();
    // Under m_lock: a number of the driver's INI section as the rule takes it; the complaint about
    // a value not taken as written, naming the key and the value taken, goes to the host's trace.
    double ReadSettingLocked(const char* key, double defaultValue, const platform::ProfileNumberRule& rule);
    // Under m_lock: says text about key on the host's trace, once per reading of the INI file.
    void TellSettingLocked(const char* key, const std::string& text);
    // Under m_lock: sends the parameter command. A refusal (the machine still moves) of a set the
    // interpolator does not hold yet leaves it pending.
    void SendParametersLocked();
    // Before a motion command: a pending parameter set reaches the interpolator once the machine
    // stands (waiting as long as a stop may), or the machine is stopped, waited for to stand, and
    // the command is refused, raised naming the set.
    void ApplyPendingParameters(const CMD_PARAMS& block, int message, int function);
    // Fills the move fields shared by lines, arcs and threads; false when F was not given.
    bool BuildMoveLocked(const CMD_PARAMS& block, INTERP_COMMAND& command);
    void SetSpindleAcceleration(const CMD_PARAMS& block, INTERP_COMMAND& command);
    int SendBlockCommandLocked(INTERP_COMMAND& command, const CMD_PARAMS& block, int message);
    template <class Build>
    int SendBlock(const CMD_PARAMS& block, int message, Build build);
    void TraceMoveBlock(const CMD_PARAMS& block);
    // Under m_lock: raises 7007 for a coordinate of the block (the machine's, value - offset) that
    // is given but no finite number, or whose count of increments is beyond kLargestIncrementCount;
    // only the exact marker counts as left out. `centre`: the value is the coordinate of an arc's
    // centre, not a target the line writes.
    void CheckTargetLocked(const CMD_PARAMS& block, int axis, double value, double offset, bool centre = false);
    void CheckMoveTargetsLocked(const CMD_PARAMS& block);
    double CentreCoordinate(double value, int axis) const;
    void AutoStartCheck();
    [[noreturn]] void Raise(const CMD_PARAMS& block, int message, const std::string& text);
    // The target of an axis as the block's line writes it: the letter and the number as written, or
    // the text of the parameter or expression that gives it; "of the increment dZ P1" where the word
    // is incremental; the letter and value where the line is not known.
    std::string WrittenTarget(const CMD_PARAMS& block, char letter, double value) const;
    void FillNotGiven(CMD_PARAMS& copy);
    void ApplyOffsetsLocked(const CMD_PARAMS& block, int onlyAxis);
    static double Round(double resolution, double value);
    void UpdateKeyStateWord();
    // To the host's trace in debug mode; the host formats, whatever the locale.
    template <class... Args>
    void DebugTrace(const char* format, Args... args);
    static void InterpolatorTrace(void* context, const char* line);

    DriverClock& m_clock;
    DriverKeyboard& m_keyboard;
    const int m_capacity;

    // Command dispatch and the tick are serialised by m_lock: every member below it up to the
    // snapshot belongs to whoever holds it.
    std::mutex m_lock;
    CInterpolatorImpl m_interp;
    INTERP_STATUS m_status{};
    INTERP_COMMAND m_paramCommand{};
    INTERP_COMMAND m_appliedParams{};  // the last parameter command the interpolator took
    bool m_paramsApplied = false;      // false: the interpolator runs on its own defaults
    bool m_paramsPending = false;      // m_paramCommand was refused and the interpolator holds other values
    INTERP_COMMAND m_arcCommand{};
    INTERP_COMMAND m_lastCommand{};
    INTERP_COMMAND m_lastBlockCommand{};
    std::string m_iniPath;
    std::vector<std::string> m_pendingTrace;       // interpolator lines for the host, sent once unlocked
    std::vector<std::string> m_settingComplaints;  // refused INI values, sent once unlocked with a host
    std::set<std::string> m_settingsTold;          // keys refused since the INI file was last read
    double m_offset[kAxes] = {};
    double m_lastTarget[kAxes] = {};
    double m_resolution[kAxes] = {1000, 1000, 1000, 1000};
    double m_maxFeed = 1000;
    double m_iniStartAngle = 30;
    double m_iniEndAngle = 60;
    int m_iniRamp = 2;
    int64_t m_mFunctionTimeoutUs = 0;
    int64_t m_spindleIncPerRev = 10000;
    int m_motionMode = 0;
    int m_plane = 17;
    int m_commandCounter = 0;
    bool m_clockStarted = false;
    bool m_asleep = false;  // the timer is paused until WakeLocked
    int64_t m_lastClockUs = 0;
    int64_t m_countdownRemainderUs = 0;  // emulated time not yet counted down in whole ms
    double m_spindleIncrements = 0;      // the encoder, integrated tick by tick from its count at switch-on
    ThreadStartWatch m_threadStart;
    int32_t m_threadLine = 0;  // where the last thread was programmed
    int32_t m_threadFile = 0;
    std::mt19937 m_random;

    std::mutex m_snapshotLock;
    Snapshot m_snapshot;

    // Single values other threads set or read at any time.
    std::atomic<int> m_timeoutMs{0};
    std::atomic<double> m_spindleRpm{0};
    std::atomic<double> m_feedOverride{1.0};
    std::atomic<double> m_speedOverride{1.0};
    std::atomic<int> m_feedPerMinute{1};
    std::atomic<int> m_constantCuttingSpeed{0};
    std::atomic<int> m_debug{0};
    std::atomic<int> m_tool{1};
    std::atomic<uint64_t> m_autoStartMs{0};
    std::atomic<bool> m_autoStartArmed{false};
    std::atomic<int64_t> m_emulatedUs{0};
    std::atomic<CVirtualScriptApp*> m_host{nullptr};

    platform::PeriodicTimer m_timer;  // last: stopped first when the driver goes
};

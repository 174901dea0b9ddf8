// The machine-driver interface: how the worker, the panel views and the tool chain make the
// machine move and read its position, spindle, keys and state. Implemented by the PC driver
// emulator, the lathe simulator and the worker's test driver; its operation order is fixed.
#pragma once

#include <atomic>
#include <cstdint>

struct CMD_PARAMS;

// A callback registered by a host: a plain C function that takes its context first. It is
// stored untyped and called with the signature that belongs to its id.
using CallbackFunction = void (*)();
// Callback 1001: (context, run parameters P0.., their count, the Init mode).
using ParamsCallback = int (*)(void* context, double* P, int count, int mode);
// Callbacks 1002 and 1003: (context, the command record).
using BlockCallback = int (*)(void* context, CMD_PARAMS* block);

struct CallbackRegistration {
    CallbackFunction function = nullptr;  // null: not registered
    void* context = nullptr;
};

// The code of a driver's refusal of a move's target (beyond the machine's count of increments, or
// no number). Its text names the target as the block's line writes it; where the target is written
// through a parameter or an expression, the executor that evaluated the block adds the value.
inline constexpr int kDriverTargetRefused = 7007;

// A driver's logo: an encoded image (PNG) in memory that the driver owns for its whole life.
struct DriverLogo {
    const unsigned char* data;
    unsigned size;
};

// Threads in the notes below: run = the tool chain's run thread; worker = the panel worker's own
// thread (hand mode, reference runs); ui = the user-interface thread; any = any of them.
// Drivers get no common lock from their callers: each guards what its own timer or thread
// shares. "block" is a CMD_PARAMS of which a driver reads and writes the first 328 bytes;
// coordinates in mm (C in degrees), feeds in mm/min or mm/rev, speeds in rpm, times in ms.
class CVirtualDriver {
public:
    static constexpr int kAxisCount = 16;  // referenced flags: 0 X, 1 Y, 2 Z, 3 C, further axes
    enum CallbackId : int { kCallbackInit = 1001, kCallbackMove = 1002, kCallbackFunction = 1003 };

    CVirtualDriver() = default;
    CVirtualDriver(const CVirtualDriver&) = delete;
    CVirtualDriver& operator=(const CVirtualDriver&) = delete;

    virtual ~CVirtualDriver() = default;
    // (Re)initialise at a run start (the worker's BeginProgram arguments) or when a worker binds
    // the driver (all 0); with P and count > 0 writes P112 rpm, P115 plane, P117..P119 X, Y, Z,
    // P123 C, P124 feed. Answer without fixed meaning. [run, ui]
    virtual int Init(double* P, int count, int mode, const char* program) = 0;
    // End of a program run. [run]
    virtual int EndProgram() = 0;
    // An M function (block's m_function); a refused one throws xexec. [run; worker for hand mode]
    virtual int MFunction(CMD_PARAMS* block, int flag) = 0;
    // Rapid or linear move to group 4 (m_end) at F; throws xexec when refused. [run, worker]
    virtual int LinearMove(CMD_PARAMS* block) = 0;
    // Immediate jog move to group 4, started at once. [worker]
    virtual void HandMove(CMD_PARAMS* block) = 0;
    // G33 thread move synchronised with the spindle, F the lead in mm/rev; may refuse while busy. [run]
    virtual int ThreadMove(CMD_PARAMS* block) = 0;
    // G02/G03 arc (m_function 2 or 3) in plane m_argument (17..19), centre in group 6. [run]
    virtual int CircularMove(CMD_PARAMS* block) = 0;
    // G92: the current position is called group 4; may refuse while busy. [run, worker]
    virtual int SetPosition(CMD_PARAMS* block) = 0;
    // Spindle speed in rpm; the sign is the direction, 0 stops. [run, worker]
    virtual void SetSpindleSpeed(double rpm) = 0;
    // Arms a count-down of ms; at its end the driver stops the motion (dwell). [run]
    virtual void SetTimeout(int ms) = 0;
    // Clears the driver's error state before a run. [run]
    virtual int ClearError() = 0;
    // STOP: stop motion and spindle. [any]
    virtual int Stop() = 0;
    // Decelerate and stop the axes. [any]
    virtual void StopMotion() = 0;
    // CENTRAL STOP. [any]
    virtual int CentralStop() = 0;
    // The worker's continuous-path word; restarts command numbering at 1; answers the word. [run]
    virtual int SetMotionMode(int mode) = 0;
    // G95: F is per spindle revolution. [run, worker]
    virtual void FeedPerRevolution() = 0;
    // G96: constant cutting speed. [run, worker]
    virtual void ConstantCuttingSpeed() = 0;
    // Leaves G95 and G96. [run, worker]
    virtual void NormalFeed() = 0;
    // Feed override factor, 1.0 = 100 %. [ui, run]
    virtual void SetFeedOverride(double factor) = 0;
    // Spindle override factor, 1.0 = 100 %. [ui, run]
    virtual void SetSpeedOverride(double factor) = 0;
    // Hand wheel on axis 0..3 (X, Y, Z, C) or -1 (off), step distance in mm. [ui, worker]
    virtual void SetHandWheel(int axis, double stepMm) = 0;
    // Nothing calls it. [-]
    virtual void ReservedDoubleA(double value) = 0;
    // Nothing calls it. [-]
    virtual void ReservedDoubleB(double value) = 0;
    // Reference value of axis 0..3, or of all axes, from group 4. [worker]
    virtual int SetReference(int axis, CMD_PARAMS* block) = 0;
    // Arms the search for a reference switch: input code ("X+"..), level that ends it ("ON"/"OFF"), time-out ms. [worker]
    virtual int SearchReference(const char* code, const char* level, int timeoutMs) = 0;
    // Nothing calls it. [-]
    virtual void ReservedWordA(int word) = 0;
    // Nothing calls it. [-]
    virtual void ReservedWordB(int word) = 0;
    // Nothing calls it. [-]
    virtual void ReservedWordC(int word) = 0;
    // Fills groups 1 to 4, F, S and the feed mode of the block; wait non-zero: sleep 5 ms first; answer unused. [any]
    virtual int GetPos(CMD_PARAMS* block, int wait) = 0;
    // Actual spindle speed in rpm. [any]
    virtual double GetTurnSpeed() = 0;
    // Break inputs into *out when out is given; wait non-zero: sleep 5 ms first; answers out. [run, worker, ui]
    virtual int* GetBreaks(int* out, int word, int wait, int word2) = 0;
    // Called by the hand jog as (null, 0, 1); its answer is unused. [worker]
    virtual int* ReservedJogPoll(int* out, int word, int word2) = 0;
    // Nothing calls it. [-]
    virtual int* ReservedPairQuery(int* a, int* b) = 0;
    // Remaining count-down in ms. [run]
    virtual int GetTimeout() = 0;
    // Key code of the machine panel, 0 when none. [ui, worker]
    virtual int GetUserKey() = 0;
    // The same after a 5 ms pause. [ui, worker]
    virtual int WaitUserKey() = 0;
    // The key-state word (bits of panel keys held down). [ui, worker]
    virtual int GetKeyState() = 0;
    // The same after a 5 ms pause. [ui, worker]
    virtual int WaitKeyState() = 0;
    // Value of SetFeedOverride. [any]
    virtual double GetFeedOverride() = 0;
    // Value of SetSpeedOverride. [any]
    virtual double GetSpeedOverride() = 0;
    // Number of the command in progress, 0 when idle. [any]
    virtual int IsBusy() = 0;
    // Number of the last command the driver reported. [any]
    virtual int GetCurrentCommand() = 0;
    // 1: the lathe worker re-maps cursor keys; the feed override reaches the driver only at 1 or 2. [any]
    virtual int RemapArrowKeys() = 0;
    // 0 in every driver: the worker works out its spindle run-up allowance only then. [any]
    virtual int SpindleRunUpFlag() = 0;
    // The tool in the spindle. [any]
    virtual int GetTool() = 0;
    // Number of tool places (the worker caps it at 99). [any]
    virtual int GetToolCount() = 0;
    // Non-zero: the driver changes tools itself (M6 goes to MFunction, GetTool is read back). [run]
    virtual int HasToolChanger() = 0;
    // Non-zero: the driver may run a check run (worker mode 20); base 0. [run]
    virtual int CanRunCNC() { return 0; }
    // Simulation-speed flag: 0 normal, 1 fast; base no effect. [run]
    virtual void SetSimSpeed(int fast) { (void)fast; }
    // Commands the worker may send ahead of the motion; negative: its magnitude, and continuous
    // path on at each program start. [run]
    virtual int GetLookAhead() = 0;
    // Non-zero: the tool chain loads chains for every extension. [ui]
    virtual int AllowsAllPanels() = 0;
    // 0 no reference run; 1 SetReference per axis, 2 for all at once, 3 the worker searches switches. [any]
    virtual int NeedsReference() = 0;
    // Non-zero: G98 takes missing targets from the reference values; base 1. [run]
    virtual int G98TargetsFromReference() { return 1; }
    // Flag of axis 0..15; -1: 1 only when every flag has its lowest bit set; other axes 0. [any]
    virtual int IsAxisReferenced(int axis);
    // Sets the flag of axis 0..15 (answers the axis) or all with -1 (answers the flag). [worker]
    virtual int SetAxisReferenced(int axis, int flag);
    // Non-zero while source 0..3 (X, Y, Z, C), 100..102 or -1 (any) has a fault; raise non-zero
    // may throw xexec. [run, worker, ui]
    virtual int GetAxisFault(int source, int raise) = 0;
    // Resets the fault of one source. [ui]
    virtual void ResetFault(int source) = 0;
    // Position-polling interval in ms while in hand mode. [ui]
    virtual int SetGetPosInterval(int ms) = 0;
    // Starts the queued motion: mode 1 one command, 2 the whole queue; answers 1. [run]
    virtual int Start(int mode) = 0;
    // Waits until the motion runs; same modes; answers 1. [run]
    virtual int WaitStarted(int mode) = 0;
    // Work mode 1 continuous, 2 block, 3 hand, 4 simulation; 0 refuses it. [ui]
    virtual int SetWorkMode(int mode) = 0;
    // The driver's logo, or null; base null. [ui]
    virtual const DriverLogo* GetLogo() { return nullptr; }
    // The driver's caption (UTF-8); base "". [ui]
    virtual const char* GetCaption() { return ""; }
    // Resets the simulated workpiece; base no effect. [ui]
    virtual void ResetSimulation() {}
    // Reloads the simulation settings; base no effect. [ui]
    virtual void RefreshSimulation() {}
    // Loads a simulated workpiece; base no effect. [ui]
    virtual void LoadSolid() {}
    // Saves the simulated workpiece; base no effect. [ui]
    virtual void SaveSolid() {}
    // Non-zero: the worker applies the active tool's offsets; base 1. [run]
    virtual int NeedsToolOffset() { return 1; }
    // Non-zero: M functions from M10 up go out without waiting for the motion queue; base 0. [run]
    virtual int QueuesMFunctions() { return 0; }
    // Non-zero: the worker reports the title of every G and M function it sends; base 1. [run]
    virtual int ShowFunctionInfo() { return 1; }
    // Corner slow-down start and end angle (degrees) and ramp shape; a value >= INVALID_VALUE
    // keeps that setting; base no effect. [ui]
    virtual void SetCornerParams(double startDeg, double endDeg, double ramp)
    {
        (void)startDeg;
        (void)endDeg;
        (void)ramp;
    }
    // Fill of the command queue in percent; -1 without a queue (base). [ui]
    virtual int GetBufferLoad() { return -1; }
    // Registers callback 1001, 1002 or 1003 (answers 1); other ids answer 0 and change nothing. [ui]
    virtual int SetCallback(int id, void* context, CallbackFunction function);

protected:
    // Callback 1001 when registered: its answer, else 0.
    int CallParamsCallback(double* P, int count, int mode) const;
    // Callback 1002 or 1003 when registered: its answer, else 0.
    int CallBlockCallback(int id, CMD_PARAMS* block) const;
    bool HasCallback(int id) const;

    // The key state and the referenced flags are written by one thread (the driver's timer, the
    // worker's reference runs) while the views poll them from the user-interface thread.
    std::atomic<uint32_t> m_keyState{0};  // panel keys held down (written by the PC driver)
    std::atomic<int32_t> m_axisReferenced[kAxisCount] = {};
    CallbackRegistration m_callbacks[3];  // ids 1001, 1002, 1003

private:
    const CallbackRegistration* Registration(int id) const
    {
        return id >= kCallbackInit && id <= kCallbackFunction ? &m_callbacks[id - kCallbackInit] : nullptr;
    }
};

static_assert(std::atomic<int32_t>::is_always_lock_free && sizeof(std::atomic<int32_t>) == 4);
static_assert(std::atomic<uint32_t>::is_always_lock_free && sizeof(std::atomic<uint32_t>) == 4);

inline int CVirtualDriver::IsAxisReferenced(int axis)
{
    if (axis >= 0 && axis < kAxisCount)
        return m_axisReferenced[axis].load();
    if (axis != -1)
        return 0;
    int all = 1;
    for (const std::atomic<int32_t>& flag : m_axisReferenced)
        all &= flag.load();
    return all;
}

inline int CVirtualDriver::SetAxisReferenced(int axis, int flag)
{
    if (axis == -1) {
        for (std::atomic<int32_t>& f : m_axisReferenced)
            f.store(flag);
        return flag;
    }
    if (axis >= 0 && axis < kAxisCount)
        m_axisReferenced[axis].store(flag);
    return axis;
}

inline int CVirtualDriver::SetCallback(int id, void* context, CallbackFunction function)
{
    if (Registration(id) == nullptr)
        return 0;
    m_callbacks[id - kCallbackInit] = CallbackRegistration{function, context};
    return 1;
}

inline bool CVirtualDriver::HasCallback(int id) const
{
    const CallbackRegistration* r = Registration(id);
    return r != nullptr && r->function != nullptr;
}

inline int CVirtualDriver::CallParamsCallback(double* P, int count, int mode) const
{
    const CallbackRegistration& r = m_callbacks[0];
    if (r.function == nullptr)
        return 0;
    return reinterpret_cast<ParamsCallback>(r.function)(r.context, P, count, mode);
}

inline int CVirtualDriver::CallBlockCallback(int id, CMD_PARAMS* block) const
{
    if (id != kCallbackMove && id != kCallbackFunction)
        return 0;
    const CallbackRegistration* r = Registration(id);
    if (r->function == nullptr)
        return 0;
    return reinterpret_cast<BlockCallback>(r->function)(r->context, block);
}

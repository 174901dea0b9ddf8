// CZelvoWorker: the worker that drives a machine (or the lathe simulator, or its own test driver)
// through the driver interface. The run operations execute on the tool chain's run thread and keep
// the worker's command queue in step with the driver; the operator's hand-mode requests execute on
// the worker's own thread, which this object owns from construction to destruction.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>

#include "core/foundation/thread_lock.h"
#include "include/CVirtualDriver.h"
#include "include/CVirtualPanel.h"
#include "include/cmd_params.h"
#include "include/xexec.h"
#include "panel/worker/fixed_queue.h"
#include "panel/worker/instruction_info.h"
#include "panel/worker/lathe_tester_worker.h"
#include "panel/worker/test_driver.h"
#include "platform/sync.h"

class CZelvoWorker : public CLatheTesterWorker {
public:
    // Axes of the per-axis settings: X, Y, Z, C, B, U, V, W.
    static constexpr int kSettingAxes = 8;
    static constexpr int kHandWheelSteps = 20;
    // The hand-wheel step list is read into a buffer of this many characters, terminator included.
    static constexpr size_t kHandWheelStepsChars = 256;
    static constexpr int kThreadEndMs = 10000;
    static constexpr int kThreadJoinSliceMs = 10;  // events run between the waits for the thread's end
    static constexpr int kReportIntervalMs = 500;

    // Work modes of the host and the driver.
    enum : int { kModeContinuous = 1, kModeBlock = 2, kModeHand = 3, kModeSimulation = 4 };

    // Marker entries of the queue: instructions reported when the machine reaches them.
    enum MarkerKind : int32_t { kMarkerLibraryG = -5, kMarkerCall = -6, kMarkerReturn = -7 };
    // Queued M functions carry this plus their number.
    static constexpr int32_t kQueuedMBase = 10000;

    // The wait slots of the worker thread: quit first, then one per panel request.
    enum RequestSlot : int {
        kSlotQuit = 0,
        kSlotHandLine,
        kSlotTurnSpeed,
        kSlotNextTool,
        kSlotPrevTool,
        kSlotReference,
        kSlotCoolant2,
        kSlotCoolant1,
        kSlotCoolantOff,
        kSlotHandMove,
        kSlotCount
    };

    // Reference settings of one axis (read from the INI file, used by the reference runs).
    struct AxisReference {
        std::string code;        // reference switch input ("X+", ...), empty for none
        std::string type;        // switch state that ends the search ("ON" or "OFF")
        double feed = 0.0;       // approach feed, mm/min
        double slowFeed = 0.0;   // feed while leaving the switch, mm/min
        double ref = 0.0;        // reference value of the axis, mm
        int32_t timeoutMs = 0;   // handed to the driver's reference search
        int32_t direction = 0;   // +1 / -1 approach direction, 0: the axis needs no reference
        int32_t referenced = 0;  // set by a successful reference run
    };

    // The panel's mouse-emulated key: reported by GetUserKey while its mouse button is held with
    // the cursor inside the rectangle.
    struct UserKeyOverride {
        int32_t code = 0;
        int32_t mouseButton = 1;  // 1 left, 2 right
        ScreenRect rect{};
    };

    // Builds the worker and starts its thread. ThreadStarted() tells whether the system gave one.
    CZelvoWorker();
    // Stops and joins the worker thread before any member goes.
    ~CZelvoWorker() override;

    // ---- operations of the worker interface --------------------------------------------------
    int BeginProgram(double* P, int count, const char* program, int mode) override;
    void EndProgram(const SourceRef* source) override;
    void GFunction(CMD_PARAMS* command) override;
    void MFunction(CMD_PARAMS* command, int immediate) override;
    int LinearMove(CMD_PARAMS* command) override;
    int ThreadMove(CMD_PARAMS* command) override;
    int CircularMove(CMD_PARAMS* command) override;
    void G98Move(CMD_PARAMS* command) override;
    void SetPosition(CMD_PARAMS* command) override;
    void ToolChange(const SourceRef* source, const SIMPLE_TOOL_TYPE* tool) override;
    void Dwell(const SourceRef* source, int ms) override;
    void Spindle(const SourceRef* source, double rpm) override;
    void SetTimeout(const SourceRef* source, int ms) override;
    int Stop() override;
    int CentralStop() override;
    int Break() override;
    void SetG09Mode(const SourceRef* source, int on) override;
    void SetFactors(double feedFactor, double speedFactor) override;
    int GFunctionWithParams(const SourceRef* source, int g, const float* letters, int count) override;
    CMD_PARAMS* GetPos(CMD_PARAMS* out) override;
    double GetTurnSpeed() override;
    void GetMachineState(SIMPLE_TOOL_TYPE* out) override;
    void SetMachineState(const SIMPLE_TOOL_TYPE* tool) override;
    double GetFactor2() override;
    double GetFactor1() override;
    void GetModalState(int* absolute, int* constantSpeed, int* radiusMode, int* continuousPath) override;
    int* GetBreaks(int* out, int count) override;
    int GetTimeout() override;
    int IsBusy() override;
    void SetParameter(const SourceRef* source, int kind, int index, double value) override;
    int TraceInstruction(const SourceRef* source, int kind, int argument) override;
    void ShowMessage(const SourceRef* source, const char* text) override;
    int SpecialFunc(const SourceRef* source, int number, const float* letters, int letterCount, double* P,
                    int count) override;
    int SetWorkMode(int mode) override;
    int MessageToPanel(int post, unsigned message, uintptr_t wParam, intptr_t lParam) override;
    int GetUserKey(int wait) override;
    void LoadSolid() override;
    void SaveSolid() override;
    int LoadProgramInfo(const char* libraryPath, const char* extension) override;
    const char* GetToolTip(const OPCODE* record) override;
    void GetSystemParametersFromDriver(double* P100, int count) override;
    int GetG09Mode() override;

    // ---- the worker's own operations, in their fixed order ----------------------------------
    // Binds the driver the runs use (null: no driver; nothing is initialised). [ui]
    virtual void SetDriver(CVirtualDriver* driver);
    // Lets go of the driver without a word to it or to the host, either of which may be going
    // (the library's end at process exit). [ui]
    void ReleaseDriver();
    // Hand-mode requests: store the arguments and wake the worker thread. One request at a time;
    // a request that finds another pending, or fails its gate, is dropped. [ui]
    virtual void RequestHandLine(int keyCode, double feed);
    virtual void RequestHandMove(const CMD_PARAMS* target);
    virtual void RequestNextTool();
    virtual void RequestPrevTool();
    virtual void RequestHandReference(int axis);
    // Declares the coordinates of one axis (0..3) or all (-1). [ui]
    virtual void SetCoords(const CMD_PARAMS* wanted, int axis);
    // Feed override to the driver; the second value is not used. [ui]
    virtual void SetOverride(double feedOverride, double unused);
    // Hand spindle request: rpm, negative reverse. [ui]
    virtual void RequestTurnSpeed(double rpm);
    // Hand-wheel axis 'X', 'Y', 'Z', 'C' or 0 (off). [ui]
    virtual void SetHandWheel(char16_t axisLetter);
    virtual void NextHandWheelStep();
    virtual void PrevHandWheelStep();
    // The hand-wheel step in mm. [ui]
    virtual double GetHandWheelStep();
    // The HandWheel setting: non-zero when the hand-wheel operations act. [ui]
    virtual int GetHandWheel();
    // The driver's key-state word (wait: the waiting variant); 0 without a driver. [ui, worker]
    virtual int GetPanelKeyState(int wait);
    // One key of the machine panel; 1 when it was a mode key passed to the host (or found none). [ui]
    virtual int HandlePanelKey(int code);
    // The driver's RemapArrowKeys, 1 without a driver. [any]
    virtual int GetRemapArrowKeys();
    // Coolant requests; off 1 switches the coolant off. [ui]
    virtual void RequestCoolant1(int off);
    virtual void RequestCoolant2(int off);
    // Hand feed per minute reported by GetPos from now on. [ui]
    virtual void SetHandFeed(double feed);
    // Switches constant cutting speed on or off in hand mode, waiting briefly for the driver. [ui]
    virtual void RequestConstantCuttingSpeed(int on);
    // Reads the machine settings of the sections prefix + "Reference" and "CNC" (null: no prefix).
    virtual void ReadWorkerSettings(const char* prefix);
    // Error 4519 (fatal) for a block whose feed is 0 or negative. [run]
    virtual void CheckFeed(const CMD_PARAMS* block);
    // The active driver of a run's move; without one the run ends (xbreak after a stop).
    CVirtualDriver* RunDriver();
    // Refuses a move on spindle time while the active driver's spindle stands.
    void CheckSpindleTurns(const CMD_PARAMS* command);
    // Searches the reference switch of the block's axis; 0 done, -1 aborted. [worker, run]
    virtual int ReferenceSearch(const CMD_PARAMS* block);
    // The stop at a programmed tool change. [run]
    virtual void ProgrammedToolChange(const SourceRef* source, const SIMPLE_TOOL_TYPE* tool) = 0;
    // M00 with the machine standing at it: reported as any M function. [run]
    virtual void ProgrammedStop(const char* text);
    // Spindle to rpm, waiting for its run-up (stop and break polled). [run]
    virtual void SetSpindleSpeedAndWait(double rpm);
    // The break dialog while the run waits on the driver; returns to resume or throws xbreak. [run]
    virtual void BreakInBlock() = 0;
    // The handlers the worker thread runs for the panel requests. [worker]
    virtual void DoHandNextTool() = 0;
    virtual void DoHandPrevTool() = 0;
    virtual void DoHandReference(int axis) = 0;
    virtual void DoHandLine();
    virtual void DoHandTurnSpeed();
    virtual void DoHandCoolOil(int key, int off);
    virtual int DoHandMove();

    // ---- further operations ------------------------------------------------------------------
    // Forgets the block the report throttle of the library's workers reported last.
    static void ResetReportThrottle();
    // Sets the panel's mouse-emulated key (code 0: off). The button is the right one when the
    // system swaps the mouse buttons. [ui, worker]
    void SetUserKeyOverride(int code, int left, int top, int right, int bottom);
    // Whether a panel request is being executed (read under the request lock). [any]
    int IsRequestPending();
    // The driver's position with the tool offset taken off; pause: 50 ms sleep first. [worker, ui]
    void ReadDriverPos(CMD_PARAMS* record, bool pause);
    // The panel view that shows this worker (may be null). [ui]
    void SetPanel(CVirtualPanel* panel) { m_panel.store(panel); }
    CVirtualPanel* Panel() const { return m_panel.load(); }

    // State for the panel views and tests.
    bool ThreadStarted() const { return m_threadStarted; }
    CVirtualDriver* ActiveDriver() const { return m_activeDriver.load(); }
    CVirtualDriver* BoundDriver() const { return m_boundDriver.load(); }
    CTestDriver& OwnTestDriver() { return m_testDriver; }
    int TouchScreen() const { return m_touchScreen; }
    int MoveControls() const { return m_moveControls; }
    int AutoShowCalculator() const { return m_autoShowCalculator; }
    const double* Lsb() const { return m_lsb; }
    double HandRapidFeed() const { return m_fhand; }
    double MaxSpindleSpeed() const { return m_smax; }
    const AxisReference& Reference(int axis) const { return m_reference[axis]; }
    const double* HandWheelStepTable() const { return m_handWheelSteps; }
    double CurrentHandWheelStep() const { return m_handWheelStep; }
    int LookAhead() const { return m_lookAhead; }
    // Commands the queue holds at most.
    int QueueCapacity() const { return m_queue.MaxCount(); }
    int QueueCount() const { return m_queue.Count(); }
    bool StopFlag() const { return m_stopFlag.load() != 0; }
    bool BreakFlag() const { return m_breakFlag.load() != 0; }
    bool CheckRun() const { return m_checkRun.load() != 0; }
    int LastPanelKey() const { return m_lastPanelKey.load(); }
    bool BreakDialogOpen() const { return m_breakDialogOpen.load() != 0; }
    // A copy of the current-motion record, consistent as a whole. [any]
    CMD_PARAMS CurrentMotion() const;
    // Copies of the offsets, each consistent as a whole. [any]
    void ToolOffset(double out[4]) const;
    void WorkOffset(double out[4]) const;

protected:
    // Stops and joins the worker thread (idempotent). A derived class whose handlers use its own
    // members calls it first in its destructor.
    void StopThread();

    // ---- queue synchronisation with the driver (run thread) ----------------------------------
    // Work mode 2 or 4.
    bool IsStepMode() const;
    // Reports the current block to the host's ReportState and applies the simulation speed it
    // answers. atStops: only in step modes or at a breakpoint.
    void ReportStep(const char* text, bool atStops, int repeat);
    // Takes finished entries off the queue up to command upTo (0: all) and reports them.
    int RetireCommands(int upTo, bool throughState);
    // Break inputs and axis faults of the driver; a driver error becomes a STOP and goes on.
    void CheckDriverFaults();
    // Waits up to ms for STOP (throws xbreak) or break (answers 1 after the break dialog). A
    // driver's idle event, when given, ends the wait early like a time-out (answer 0): a wait for
    // the driver then goes on as soon as its command ends.
    int CheckStopBreak(int ms, platform::Event* driverIdle = nullptr);
    // Waits until the driver is idle, retiring and reporting on the way; renumber restarts the
    // command numbering. reportSteps: the blocks retired go to the host's ReportState (where a
    // run may stop), else only to its ReportBlock.
    void WaitDriverQueue(bool renumber, bool reportSteps = true);
    // Waits until the driver is idle without reporting, polling STOP every millisecond.
    void DrainOrAbort(bool renumber);
    // Starts what the driver holds, unless the run was stopped: then xbreak, and nothing moves.
    void StartDriver(CVirtualDriver* driver, int mode);
    // Before a command is sent: queue ahead of the driver or wait for it.
    void ThrottleQueue(const CMD_PARAMS* next);
    // Re-sends the commands the driver has not finished.
    void ResendQueue();
    void ResendCommand(CMD_PARAMS* entry, bool wait, bool repeat);
    // Restarts the command numbering of worker and driver (SetMotionMode twice).
    void Renumber();
    // The block text of a queue entry or function number (empty while block texts are off).
    const char* BlockTextOf(int32_t function);

    // Stores a command sent to the driver now (numbered by the sequence counter); a marker; a
    // whole record. A full queue first waits for the driver to retire commands.
    void QueueCommand(const CMD_PARAMS& command);
    void QueueMarker(const SourceRef* source, int32_t kind, int32_t argument);
    void QueueRecord(const CMD_PARAMS& record);
    // Makes room in a full queue by waiting for the driver (stop and break polled).
    void WaitForQueueRoom();

    // ---- run start and machine functions (run thread) ----------------------------------------
    // True when every axis moves less than its resolution (a coordinate not given does not move).
    static bool IsNegligibleMove(const double current[4], const double target[4], const double lsb[4]);
    // Error 4517 (fatal) when the driver needs a reference and not every axis has one.
    void CheckReference(int32_t line, int32_t file);
    // Call-chain bookkeeping of a control instruction: 5 G subprogram, 6 L subprogram, 7 return.
    void ApplyInstructionInfo(int kind, int argument);
    // The driver's copy of a move: tool offset added, next command number.
    CMD_PARAMS BuildDriverMove(const CMD_PARAMS& command);
    // The next command number (the tester's command count plus one, counted).
    int32_t NextCommandNumber();
    void SetIndicator(int kind, int value);
    // The last retired record takes a block's source place.
    void TakeRetiredSource(int32_t line, int32_t file);
    void TakeRetiredSource(const SourceRef* source);
    // Motion state shared with the polling threads, under m_motionLock.
    void SetCurrentMotion(const CMD_PARAMS& record);
    void SetCurrentTarget(const double target[4]);
    // The driver was stopped: it runs no coolant any more and its axes stand where they stopped.
    // The panel's coolant lamps go off and the current target becomes the stopped position, so
    // that no distance to go is left over from the move the stop ended. Any thread.
    void TakeStoppedMachine(CVirtualDriver* driver);
    void SetToolOffset(const double offset[4]);
    void SetWorkOffset(const double offset[4]);
    // The tester's active tool record, taken over whole (the views read its number).
    void SetActiveTool(const SIMPLE_TOOL_TYPE& tool);

    // ---- hand mode (worker thread; the direct operations on the caller's thread) --------------
    // The pauses of the hand-mode handlers and the clock of their allowances; a test that drives
    // the machine's time itself takes them over.
    virtual void HandPause(int ms);
    virtual uint64_t HandClockMs();
    // Waits up to ms for one of the events (an auto-reset one is consumed); its index in the list,
    // or -1 when none was set.
    virtual int WaitHandEvents(std::initializer_list<platform::Event*> events, int ms);
    // A hand operation is to end: the worker is quitting, or a break or stop request came (a break
    // request is consumed). Tested without waiting.
    bool HandInterrupted();
    // Reports an error of a hand-mode handler: "Hand mode exception at <where>:" and its text, as a
    // message box in debug mode, else as a trace line of the host.
    void ReportHandModeError(const char* where, const xexec& error);
    // Declares the coordinates wanted (program coordinates) with current as the position they
    // replace; axis 0..3 is then marked referenced (-1: none). Errors are reported, not thrown.
    void ApplyCoords(const CMD_PARAMS* wanted, const CMD_PARAMS* current, int axis);
    // The two moves of a reference search: arm the driver for the switch and send the move.
    void StartReferenceApproach(int axis, const CMD_PARAMS* record);
    void StartReferenceLeave(int axis, const CMD_PARAMS* record);
    // A search move with the tool offset, sent and started.
    void SendReferenceMove(const CMD_PARAMS* record);
    // Waits until the driver ended a search phase: 0, or -1 when key 21 or a stop aborted it.
    int WaitReferencePhase();
    // The override key when its mouse button is held inside its rectangle, else 0.
    int PressedOverrideKey();

    // ---- requests ----------------------------------------------------------------------------
    // The hand-mode gate of the panel requests.
    bool HandGate(bool needsDriver);
    // Admits one request: false when another is pending; store runs under the request lock.
    template <class Store>
    bool AdmitRequest(Store store);
    void SignalRequest(RequestSlot slot, int pauseMs);
    // Clears the request-pending flag (the worker thread, after each handler).
    void ClearRequestPending();

    // ---- members -----------------------------------------------------------------------------
    // Threads: the run thread owns the queue, the counters, the records (except as noted) and the
    // modal flags it writes; the atomics below are read or written by other threads too.
    platform::Event m_requestEvents[kSlotCount];  // auto-reset; [0] is the quit event
    platform::Event m_threadFinished;
    platform::Thread m_thread;
    bool m_threadStarted = false;
    std::atomic<int32_t> m_running{1};
    std::atomic<int32_t> m_requestPending{0};  // written under the request lock
    int32_t m_touchScreen = 0;
    // Read again at every program's start on the run thread while the panel reads them.
    std::atomic<int32_t> m_moveControls{0};
    std::atomic<int32_t> m_autoShowCalculator{0};
    std::atomic<int32_t> m_checkRun{0};
    // Hand-line request: written while no request is pending, read by its handler.
    int32_t m_handLineKey = 0;
    double m_handLineFeed = 0.0;
    CThreadLock m_requestLock;  // guards the request arguments and the request-pending flag
    double m_lsb[4] = {};       // mm per increment
    double m_fhand = 1000.0;    // hand rapid feed, mm/min
    double m_smax = 3600.0;     // maximum spindle speed, rpm
    std::atomic<double> m_requestedTurnSpeed{0.0};
    // Override factors last sent to the driver (first SetFactors always sends).
    double m_sentFeedFactor = INVALID_VALUE;
    double m_sentSpeedFactor = INVALID_VALUE;
    int32_t m_lookAhead = 0;
    int32_t m_continuousPathDefault = 0;
    std::mutex m_overrideLock;  // guards m_userKeyOverride
    UserKeyOverride m_userKeyOverride;
    std::atomic<int32_t> m_switchToBlock{0};
    int32_t m_threadInProgress = 0;
    SourceRef m_programStopBlock{0, 0};  // the block of the last M00 stop; line 0: none [run]
    std::atomic<int32_t> m_reportedLine{0};
    std::atomic<int32_t> m_reportedFile{0};
    std::atomic<int32_t> m_continuousPath{0};
    std::atomic<int32_t> m_constantCuttingSpeed{0};
    std::atomic<int32_t> m_absolute{1};
    platform::Event m_breakEvent;  // auto-reset
    std::atomic<int32_t> m_breakFlag{0};
    platform::Event m_stopEvent;  // auto-reset
    std::atomic<int32_t> m_stopFlag{0};
    std::mutex m_startLock;  // a start of the driver against the stop flag's setting
    std::atomic<int32_t> m_lastPanelKey{0};
    std::atomic<int32_t> m_breakDialogOpen{0};
    COpcodeToInfo m_info;
    std::atomic<CVirtualDriver*> m_activeDriver{nullptr};  // switched by Stop from any thread
    std::atomic<CVirtualDriver*> m_boundDriver{nullptr};
    CTestDriver m_testDriver;
    std::atomic<CVirtualPanel*> m_panel{nullptr};
    CFixedCMDQueue m_queue;
    int32_t m_sequenceCounter = 0;
    CMD_PARAMS m_lastRetired;
    // The motion the driver executes or executed last, and the offsets that turn program into
    // machine coordinates: written by the run and worker threads, read by the polling views.
    mutable std::mutex m_motionLock;
    CMD_PARAMS m_currentMotion;
    double m_toolOffset[4] = {};
    double m_workOffset[4] = {};
    // The active tool's number for GetPos; the record itself is written under m_motionLock.
    std::atomic<int32_t> m_activeToolNumber{0};
    AxisReference m_reference[kSettingAxes];
    int32_t m_handReferenceAxis = -1;
    // Hand wheel: the HandWheel setting, axis letter, current step and the step table, in
    // increments of the axis resolution. The setting is read again at every program's start on the
    // run thread while the panel asks for it.
    std::atomic<int32_t> m_handWheel{0};
    char16_t m_handWheelAxis = 0;
    double m_handWheelStep = 0.0;
    double m_handWheelSteps[kHandWheelSteps] = {};
    CMD_PARAMS m_handMove;  // hand-move request: written while no request is pending

private:
    void ThreadLoop();
    void RunHandler(int slot);
    // The increments LSBX..LSBC of [CNC], read as the driver reads them.
    void ReadIncrements();
};

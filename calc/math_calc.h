// CMathCalc: the general machining calculator behind the executor. Each public operation writes
// its dump line and calls a protected operation; it holds the work queue, hands parameters,
// traces and messages to the current worker, and raises the calculator's errors. The lathe's own
// rules (blocks, letters, start state) are CLatheCalc's.
#pragma once

#include <atomic>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <string>
#include <system_error>

#include "calc/tool_state.h"
#include "calc/work_queue.h"
#include "include/CVirtualMathCalc.h"

class CMathCalc : public CVirtualMathCalc {
public:
    // The mode of a help run (silent run up to the editor's cursor).
    static constexpr int kHelpRunMode = -20;

    // help: a second calculator that carries help runs, so that a help run started on another
    // thread never touches the state of a run in progress (null: help runs use this object).
    // writesDump: false for that help calculator, whose runs are silent.
    explicit CMathCalc(CMathCalc* help = nullptr, bool writesDump = true);
    ~CMathCalc() override;

    void Init(CVirtualScriptApp* host, CVirtualWorker* worker) override;
    void StartProgram(double* P, int count, const char* programName, int mode) override;
    void UpdateParams(double* P, int count) override;
    void RefreshAllParams(double* P, int count) override;
    void EndProgram(const OPCODE* r) override;
    void MotionBlock(const OPCODE* r, const CALC_BLOCK* b) override;
    void MFunctionBlock(const OPCODE* r, const CALC_BLOCK* b) override;
    void TraceInstruction(const OPCODE* r) override;
    void GFunction(const OPCODE* r, const CALC_BLOCK* b) override;
    void SetParameter(const OPCODE* r, int index, double value) override;
    void Message(const OPCODE* r, const char* text) override;
    void SpecialFunction(const OPCODE* r, const CALC_BLOCK* b, double* P, int count) override;
    void QueryZeroOffset(int g, double* out) override;
    // While a run is under way its current worker stays; only the default worker changes.
    void SetWorker(CVirtualWorker* worker) override;
    const char* GetFunctionInfo(const OPCODE* r) override;
    void GetSystemParameters(double* P100, int count) override;
    void HelpStopReached() override;
    int SetGCodeParameters(const GCODE_PARAMS* params) override;

    // State the tests look at.
    int QueueMode() const { return m_queueMode; }
    const CMD_PARAMS& LastMove() const { return m_last; }
    const CWorkQueue& Queue() const { return m_queue; }
    CVirtualWorker* CurrentWorker() const { return m_worker.load(); }
    double Speed() const { return m_speed; }
    const double* Offset() const { return m_offset; }

protected:
    // Run-start state of the machine (lathe).
    virtual void DoStartProgram(double* P, int count) = 0;
    // Flushes the queue and ends the current worker's run.
    virtual void DoEndProgram(const OPCODE* r) = 0;
    // The end of a run (r: where it ends) closes a contour that is still open.
    virtual void EndOpenContour(const OPCODE*) {}
    virtual void DoMotionBlock(const OPCODE* r, const CALC_BLOCK* b) = 0;
    virtual void DoMFunction(const OPCODE* r, const CALC_BLOCK* b) = 0;
    virtual void DoGFunction(const OPCODE* r, const CALC_BLOCK* b);
    virtual void DoUpdateParams(double* P, int count) = 0;
    virtual void DoRefreshAllParams(double* P, int count);
    virtual void DoTraceInstruction(const OPCODE* r);
    virtual void DoSetParameter(const OPCODE* r, int index, double value);
    virtual void DoMessage(const OPCODE* r, const char* text);
    // G53 to G57 here; every other number is the machine's. Answers 1 when handled.
    virtual int DoSpecialFunction(const OPCODE* r, const CALC_BLOCK* b, double* P, int count);
    // A letter's value into out when given (X halved in diameter mode); out unchanged otherwise.
    virtual void ReadLetter(double* out, const CALC_BLOCK* b, char letter) = 0;
    // base - v with mirror, base + v without, v read as ReadLetter does; out unchanged when not given.
    virtual void ReadAxisLetter(double* out, const CALC_BLOCK* b, char letter, int mirror, double base) = 0;
    // The extra M numbers of a G block, and the spindle start an S word implies.
    virtual void DoBlockMFunctions(const OPCODE* r, const CALC_BLOCK* b) = 0;

    // Work queue.
    // A new held call of the kind for the source place; the caller fills in what it carries.
    WORK_DATA& QueueCall(int32_t kind, const SourceRef& source);
    void QueueRecord(const CMD_PARAMS& record, int32_t key);
    void QueueMFunction(const CMD_PARAMS& record);
    void UpdateQueued(const CMD_PARAMS& element, int32_t key);
    // The queued record, or null when no record has the key.
    WORK_DATA* InsertAfterKey(const CMD_PARAMS& element, int32_t key);
    void FlushWorkQueue();
    void ClearWorkQueue();

    // Error: ends the dump and the worker's run (queued calls first), then throws xexec with
    // "file(line): text". The arguments fill the message's template (doubles for %g, int for %i).
    [[noreturn]] void RaiseError(const OPCODE* r, int messageId, ...);

    // Dump.
    void OpenDump(const char* programName);
    // Closes the dump; one that could not be written to the end is reported to the host as an
    // error message (not from the destructor, whose host may be gone).
    void CloseDump(bool reportFailure = true);
    void ReportDumpNotWritten(const std::error_code& cause);
    // Keeps the cause of the dump's first failed write.
    void NoteDumpFailure();
    void DumpPrefix(const OPCODE* r);
    void DumpInstruction(const OPCODE* r);
    void DumpLetters(const OPCODE* r, const CALC_BLOCK* b, char tag, char separator);
    void PollDumpCancel(const OPCODE* r);

    // The current worker; a run operation without one is refused with an xexec.
    CVirtualWorker& Worker();
    // m_offset from the block's X, Y, Z when any is given, else from the worker's zero offset g.
    void LoadZeroOffset(const CALC_BLOCK* b);
    // A function record to the worker as GFunction, or queued while a contour is open.
    void SendFunctionRecord(CMD_PARAMS& record);

    static SourceRef SourceOf(const OPCODE* r);
    // A block with only a number and the letters the caller sets.
    static CALC_BLOCK MakeBlock(int number);

    CVirtualScriptApp* m_host = nullptr;
    CWorkQueue m_queue;
    CMD_PARAMS m_last;           // last move: m_rawEnd programmed, m_end the tool, F, S, plane
    CMD_PARAMS m_held;           // the contour element held back for the next corner
    ToolState m_toolState;       // the tool in the spindle; its radius is the compensation radius
    int32_t m_queueMode = 0;     // 0, or 41 / 42 while a compensated contour is open
    int32_t m_approach = 1;      // 1: the next compensated move approaches the contour
    int32_t m_elementCount = 1;  // running key of queued moves
    int32_t m_firstElement = 0;  // 1: the contour has no element yet
    double m_speed = 0;          // rpm with direction: >= 0 clockwise, < 0 counter-clockwise
    int32_t m_feedMode = 1;      // 1 per minute (G94), 0 per revolution (G95)
    int32_t m_plane = 0;         // 17, 18 or 19
    int32_t m_mirrorX = 0;
    int32_t m_mirrorZ = 0;
    double m_offset[3] = {0, 0, 0};  // zero offset X, Y, Z in force
    int32_t m_startMode = 0;
    // G92, G98 or a tool change (same nose) inside a contour leave compensation (m_queueMode 0)
    // with the contour still undecided in the queue: the side it had, else 0. A G41 or G42 after
    // them goes on with it; a move without compensation, G40, a special function or the run's end
    // decide it. Every worker call waits in the queue meanwhile.
    int32_t m_suspendedSide = 0;
    // How far the G92 blocks held in the queue moved the coordinates since the held contour began,
    // Z and X: its elements are worked out in its first coordinates, its moves reach the worker in
    // those they were programmed in.
    double m_queueShift[2] = {0, 0};
    // Whatever the calculator hands the worker waits in the queue.
    bool Holding() const { return m_queueMode != 0 || m_suspendedSide != 0; }

    // Dump of a run in the host's debug mode.
    std::ofstream m_dump;
    std::string m_dumpPath;
    std::error_code m_dumpError;  // why a write of the open dump failed
    int32_t m_dumpOpen = 0;
    int32_t m_dumpDetailed = 0;
    uint64_t m_nextPoll = 0;  // ms of the platform clock after which Esc and progress are due
    int32_t m_dumpLines = 0;

private:
    // The help calculator when this thread's latest run start on this object was a help run.
    CMathCalc* HelpRoute() const;

    CMathCalc* m_help;  // null for the help calculator itself
    bool m_dumps;       // false for the help calculator
    // The last run started is a help run: the default worker is neither begun nor ended for it.
    bool m_spareDefault = false;
    std::atomic<bool> m_runOpen{false};  // between a run start and its end
    std::mutex m_paramsMutex;            // m_gcodeParams, written from the ui and the run thread
};

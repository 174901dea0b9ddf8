// CExecute: runs a compiled program in place, record by record, and hands every block, parameter
// assignment and message to the machining calculator. The executor library keeps two of them: the
// run instance (program runs on the tool chain's run thread) and the help instance (help pages and
// tool tips on the host's help thread).
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include "core/foundation/linear_array.h"
#include "executor/executor_messages.h"
#include "include/calc_records.h"
#include "include/opcode.h"
#include "include/xexec.h"

class CVirtualMathCalc;
class CVirtualScriptApp;

using CompiledProgram = LinearArray<OPCODE>;

// Check numbers of one kind of word evaluation (machine_blocks.cpp).
struct WordChecks;

class CExecute {
public:
    static constexpr int kParamCount = 150;        // P00 .. P149
    static constexpr int kAssignableParams = 100;  // P00 .. P99; the rest belongs to the machine side
    static constexpr int kCallStackSize = 1000;
    static constexpr int kCallDepthLimit = 999;     // a CALL or LOOP that reaches this depth fails
    static constexpr int kSnapshotStoreSize = 999;  // a PUSH that fills the store to this count fails
    static constexpr int kStartValueCount = 8;
    static constexpr int kHistoryLines = 11;  // innermost call entries shown in an error text

    // Run modes of StartCNC (and the modes a run is started in).
    static constexpr int kModeEditor = 0;
    static constexpr int kModeHelp = -20;
    static constexpr int kModeReplay = 1;     // replays silently with the mode-1 feed
    static constexpr int kModeRunOnFeed = 2;  // runs on with the mode-2 feed
    static constexpr int kModeBlock = 10;
    static constexpr int kModeTest = 20;

    struct CALL_ENTRY {
        int32_t target;       // first record of the called subprogram
        int32_t returnIndex;  // record behind the CALL or LOOP
        int32_t repeatCount;  // runs of the subprogram still to come, this one included
        int32_t line;         // the calling record's place, for the call history
        int32_t fileIndex;
    };

    // One PUSH: the parameters and the incremental mode, restored by the matching POP.
    struct PARAM_SNAPSHOT {
        double params[kParamCount];
        int32_t incremental;
    };

    CExecute();
    virtual ~CExecute();
    CExecute(const CExecute&) = delete;
    CExecute& operator=(const CExecute&) = delete;

    // Runs from record 0 up to the record m_IP held at entry, without progress or end report.
    virtual void RunSilent(CompiledProgram& program);
    // Runs from m_IP with the break test before every record, progress and the end report.
    virtual void RunWithProgress(CompiledProgram& program);

    // Binds host (may be null) and calculator and clears the run position, call stack, break flag
    // and parameters. Modal state, start values, run mode, forced feed and G-code block are kept.
    void Init(CVirtualScriptApp* host, CVirtualMathCalc* calc);

    // A run from the editor: parameters (may be null) copied in, the calculator started, the run
    // begins at the first record of the start line of the main file (start line 0: at m_IP).
    void Execute(CompiledProgram* program, unsigned startLine, int mode, const double* params, int count);
    // The start-and-continue interface of an outside controller; a start when m_IP is 0, else a
    // continuation. Returns 0, or -1 for a refused call (no program, no calculator).
    int StartCNC(CompiledProgram* program, int mode);
    // Next StartCNC starts afresh; the first min(count, 8) values become the start values.
    int ResetCNC(int count, const double* values);
    // Keeps a copy of the block; answers the calculator's answer, 0 without a calculator.
    int SetGCodeParameters(const GCODE_PARAMS* params);

    // The information text of the record a tool tip is about; null when there is none.
    const char* GetToolTip(CompiledProgram* program, CVirtualMathCalc* calc);
    // The help page for the cursor line (counted from 0) after a silent run up to it; fills the
    // letter values of the block and P100 on of params. Null when the line holds no block.
    const char* GetHTMLHelp(int fileIndex, int line, CompiledProgram* program, double* letters, int letterCount,
                            double* params, int paramCount);

    // Asks a run on another thread to end before its next record (any thread): a help run ends by
    // the break xexec.
    void RequestBreak() { m_break.store(kBreakHelp, std::memory_order_relaxed); }
    // Asks the program run to end before its next record as the operator's stop ends it, by xbreak
    // {0, 0} (any thread): a program that moves nothing (a WHILE loop of assignments) never waits on
    // the worker, where a stop is otherwise taken. The start of a run clears the request.
    void RequestStop() { m_break.store(kBreakStop, std::memory_order_relaxed); }
    // A stop asked for before this run began was meant for the one before it.
    void ClearStopRequest()
    {
        int stop = kBreakStop;
        m_break.compare_exchange_strong(stop, 0, std::memory_order_relaxed);
    }

    // State, for the entry points and tests.
    unsigned GetIP() const { return m_IP; }
    void SetIP(unsigned ip) { m_IP = ip; }
    void SetStop(int ip, int fileIndex)
    {
        m_stopIP = ip;
        m_stopFile = fileIndex;
    }
    int GetDepth() const { return m_depth; }
    int GetRunMode() const { return m_runMode; }
    int GetSnapshotCount() const { return m_snapshotCount; }
    const double* GetParams() const { return m_params; }
    double* GetParams() { return m_params; }
    const double* GetStartValues() const { return m_startValues; }
    const GCODE_PARAMS& GetGCodeParams() const { return m_gcodeParams; }

    // The modal state of the G-code words.
    struct ModalState {
        int incremental;    // 1 while G91 is in force
        int defaultG;       // G number of a block without one
        double pos[4];      // X, Y, Z, C
        double lastFeed;    // last valid F
        int plane;          // 17, 18, 19
        int compensation;   // 40, 41, 42
        int feedPerMinute;  // 1 after G94, 0 after G95
        int constSpeed;     // 1 after G96
        double zeroOffset[4];
    };
    ModalState GetModalState() const;

    // Ends the run with an error of the executor's message table (formatted with the arguments),
    // after the calculator has ended its program. Never returns.
    [[noreturn]] void RaiseFault(const OPCODE& r, int messageId, std::initializer_list<MessageArg> args = {});
    // The same with the text as given and code -1 (script core failures and the ERROR keyword).
    [[noreturn]] void ThrowError(const OPCODE& r, const std::string& text);
    // The active calls, innermost first, as appended to every error text.
    std::string CallHistory();

private:
    // Which run loop a check belongs to; a few checks carry a different number in each.
    enum class LoopKind { Progress, Silent };

    void RunLoop(CompiledProgram& program, LoopKind loop);
    void Dispatch(CompiledProgram& program, const OPCODE& r, LoopKind loop);
    [[noreturn]] void ThrowBreak();
    // The record a run's calculator program is ended with when no record of the program applies.
    static OPCODE EndRecord();
    [[noreturn]] void RaiseCheck(const OPCODE& r, int messageId, const char* condition, int checkNumber);
    void CheckJumpTarget(CompiledProgram& program, const OPCODE& r, int checkNumber);
    std::string ProgramName(const CompiledProgram& program);
    void BeginRun(CompiledProgram& program);

    // Control flow and parameters.
    void DoAssignment(const OPCODE& r, LoopKind loop);
    void DoIf(const OPCODE& r);
    // `loopBack`: reached by the jump back from the loop's own body (END or CONTINUE).
    void DoFor(const OPCODE& r, bool loopBack);
    void DoCall(const OPCODE& r, int repeatCount);
    void DoLoop(const OPCODE& r);
    void DoReturn(const OPCODE& r);
    void DoJump(CompiledProgram& program, const OPCODE& r, LoopKind loop);
    void DoBreak(CompiledProgram& program, const OPCODE& r, LoopKind loop);
    void DoPush(const OPCODE& r);
    void DoPop(const OPCODE& r);
    [[noreturn]] void DoErrorKeyword(const OPCODE& r);
    void DoPrint(const OPCODE& r);
    std::string FormatPrintList(const OPCODE& r);

    // Machine blocks and modal state.
    // A word's value; a written word without a single-precision value is refused at its block.
    double Word(const OPCODE& r, const LETTER_ENTRY& e, double defValue, bool axis, const WordChecks& checks);
    // "P1 = 1e+300": the text of a word as the block's line writes it (its letter where the line is
    // not known) and the value it gives (an incremental word's increment).
    std::string WordValueText(const OPCODE& r, const LETTER_ENTRY& e);
    // Adds to a driver's refusal of a target of this block, written through a parameter or an
    // expression, the value the run gave it; for an increment (dZ, or G91) says so and adds the
    // target it led to.
    void NameRefusedTargetValues(const OPCODE& r, xexec& error);
    // Whether the word's value is added to the position: written with d, or (an axis word) in
    // incremental mode.
    bool IsIncrement(const LETTER_ENTRY& e, bool axis) const;
    double WordValue(const OPCODE& r, const LETTER_ENTRY& e, double defValue, bool axis, const WordChecks& checks);
    double PlainWord(const OPCODE& r, const LETTER_ENTRY& e, double defValue);
    // The value unchecked: function numbers check their own, help runs show what there is.
    double PlainWordValue(const OPCODE& r, const LETTER_ENTRY& e, double defValue);
    double AxisWord(const OPCODE& r, const LETTER_ENTRY& e, double defValue);
    void EvalAxes(const OPCODE& r, CALC_BLOCK& b);
    void EvalLetters(const OPCODE& r, CALC_BLOCK& b);
    void EvalAll(const OPCODE& r, CALC_BLOCK& b);
    void PlainXYZ(const OPCODE& r, CALC_BLOCK& b);
    int GNumber(const OPCODE& r);
    int MNumber(const OPCODE& r);
    // A G or M number written as an expression, rounded; a value that is not finite ends the run.
    int FunctionNumber(const OPCODE& r, double value, const char* letter);
    void DoGBlock(const OPCODE& r);
    void DoKind4(CompiledProgram& program, const OPCODE& r);
    void DoKind5(const OPCODE& r);
    void DoStorePosition(const OPCODE& r);
    void ZeroOffset(const OPCODE& r, CALC_BLOCK& b, int g);
    void ResetModalState(double x, double y, double z, double c, double feed);

    // Help runs.
    int FindBlockOnLine(const CompiledProgram& program, int fileIndex, int kind, int line, int limit) const;
    int FindLCallFrom(const CompiledProgram& program, int fileIndex, int line, int limit) const;
    static int FindLastOfKind(const CompiledProgram& program, int kind);
    static int FindLastStatement(const CompiledProgram& program);
    int LastRecordUpToLine(const CompiledProgram& program, int fileIndex, int line) const;
    void HelpRun(CompiledProgram& program, int fileIndex, int stopIndex, double* params, int paramCount);

    GCODE_PARAMS m_gcodeParams;
    double m_startValues[kStartValueCount] = {};
    double m_forcedFeed = 0;
    int m_useForcedFeed = 0;
    int m_runMode = 0;
    CVirtualScriptApp* m_host = nullptr;
    CVirtualMathCalc* m_calc = nullptr;
    unsigned m_IP = 0;
    // The record just run was the jump back from a FOR loop's body to its head: the head runs the
    // next pass. Reached any other way, a FOR starts anew from its start value.
    bool m_loopBack = false;
    int m_stopIP = -1;
    int m_stopFile = -1;
    // Set by another thread (Executor_BreakExecute, Executor_StopRun), polled by the run before each
    // record: 0 none, else how the run ends.
    static constexpr int kBreakHelp = 1;
    static constexpr int kBreakStop = 2;
    std::atomic<int> m_break{0};
    int m_progress = 0;
    double m_params[kParamCount] = {};
    CALL_ENTRY m_stack[kCallStackSize] = {};
    int m_depth = 0;

    // Modal state.
    int m_incremental = 0;
    int m_defaultG = 1;
    double m_pos[4] = {};
    double m_lastFeed = 0;
    int m_plane = 17;
    int m_compensation = 40;
    int m_feedPerMinute = 1;
    int m_constSpeed = 0;
    double m_zeroOffset[4] = {};

    // PUSH/POP store of this instance, emptied at every run start.
    std::unique_ptr<PARAM_SNAPSHOT[]> m_snapshots;
    int m_snapshotCount = 0;
};

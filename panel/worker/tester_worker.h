// CZelvoTesterWorker: the worker that carries a run without a machine. It keeps what a machine
// would hold (position, feed, spindle, tool, parameters, soft limits), answers queries from it,
// writes the ".work" trace of a run in debug mode, and owns the workers' error routine. Abstract:
// the lathe tester completes it, and the real panel worker derives from that.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>

#include "include/CVirtualWorker.h"
#include "include/simple_tool.h"
#include "include/soft_limits.h"

class CZelvoTesterWorker : public CVirtualWorker {
public:
    static constexpr int kParameterCount = 150;
    static constexpr int kProgressEveryCalls = 1000;
    static constexpr uint64_t kProgressIntervalMs = 500;

    CZelvoTesterWorker();
    ~CZelvoTesterWorker() override;

    int LoadProgramInfo(const char* libraryPath, const char* extension) override;
    int BeginProgram(double* P, int count, const char* program, int mode) override;
    void ReservedIntNotify(int value) override;
    void EndProgram(const SourceRef* source) override;
    const char* GetProgramName() override;
    void MFunction(CMD_PARAMS* command, int immediate) override;
    int LinearMove(CMD_PARAMS* command) override;
    int ThreadMove(CMD_PARAMS* command) override;
    void G98Move(CMD_PARAMS* command) override;
    void SetPosition(CMD_PARAMS* command) override;
    void ToolChange(const SourceRef* source, const SIMPLE_TOOL_TYPE* tool) override;
    void Dwell(const SourceRef* source, int ms) override;
    void Spindle(const SourceRef* source, double rpm) override;
    void SetTimeout(const SourceRef* source, int ms) override;
    int Stop() override;
    int CentralStop() override;
    int Break() override;
    int StartCNC() override;
    void AfterStartCNC() override;
    void SetG09Mode(const SourceRef* source, int on) override;
    void SetSoftLimit(int axis, double valueMm, int enable) override;
    void SetFactors(double feedFactor, double speedFactor) override;
    int GFunctionWithParams(const SourceRef* source, int g, const float* letters, int count) override;
    CMD_PARAMS* GetPos(CMD_PARAMS* out) override;
    double GetTurnSpeed() override;
    void GetMachineState(SIMPLE_TOOL_TYPE* out) override;
    double GetFactor2() override;
    double GetFactor1() override;
    void QueryTool(SIMPLE_TOOL_TYPE* tool) override;
    void SetMachineState(const SIMPLE_TOOL_TYPE* tool) override;
    void QueryZeroOffset(int g, double* out) override;
    int* GetBreaks(int* out, int count) override;
    int GetTimeout() override;
    int IsBusy() override;
    int GetCurrentLine() override;
    int GetCurrentFile() override;
    SOFT_LIMITS* GetLimits(SOFT_LIMITS* out) override;
    void SetParameter(const SourceRef* source, int kind, int index, double value) override;
    void SetParameters(const double* P, int count) override;
    int TraceInstruction(const SourceRef* source, int kind, int argument) override;
    void ShowMessage(const SourceRef* source, const char* text) override;
    int SpecialFunc(const SourceRef* source, int number, const float* letters, int letterCount, double* P,
                    int count) override;
    int ShowToolDialog() override;
    int ShowSolidDialog() override;
    int ShowMachineDialog() override;
    int ShowSimDialog() override;
    int SetWorkMode(int mode) override;
    void ActivatePanelFrame(int show) override;
    void OnEditFileActivate(const char* path) override;
    int GetPanelRect(ScreenRect* out, int which) override;
    void SetPanelOption(int a, int b, int c) override;
    int IsConfigModified(const char* programPath) override;
    int SaveConfigFile(const char* programPath) override;
    void GetSystemParameters(double* P100, int count) override;

    // The lathe operations behind the interface, completed by the lathe tester (the real worker
    // inherits them).
    // Reads the soft limits and the reference point from the INI file.
    virtual void ReadLatheSettings() = 0;
    // Reports a target outside the enabled limits (fatal).
    virtual void CheckLimits(const CMD_PARAMS* command) = 0;
    // Reports an arc that crosses an enabled limit (fatal).
    virtual void CheckArcLimits(const CMD_PARAMS* command) = 0;
    // Moves the command's target into the enabled limits.
    virtual void ClampToLimits(CMD_PARAMS* command) = 0;
    // The lathe's values of the system parameters in a P block from P100.
    virtual void GetLatheParameters(double* P100, int count) = 0;
    // The coordinate words of a traced straight move or arc; they end the trace line.
    virtual void WriteCoordinates(const CMD_PARAMS* command) = 0;
    virtual void WriteArcCoordinates(const CMD_PARAMS* command) = 0;

    // Operations the derived workers use.

    // The move's target becomes the position, its programmed end the programmed end point, its F
    // the feed (1000 mm/min when the move carries none).
    void TakeMoveTarget(const CMD_PARAMS* command);
    // Reads prefix + X, Y, Z, C from the INI section through the host into values (the current
    // values as defaults): the number that leads each value, a decimal comma read as in a part
    // program. A value without a finite number keeps its slot, and the first such key goes to
    // *noNumberKey when that is empty. Nothing without a host.
    void ReadAxisQuad(const char* prefix, const char* section, double values[4], std::string* noNumberKey);
    // The error routine: formats message number with the arguments, names file and line, traces
    // it, sends it to the host, and throws xexec when the fatal flag is set.
    void ReportTesterError(int line, int fileIndex, int number, ...);

    // State for the views and tests.
    bool TraceOpen() const { return m_traceOpen.load(); }
    bool Detailed() const { return m_detailed.load(); }
    const double* Position() const { return m_position; }
    const double* ProgrammedEnd() const { return m_programmedEnd; }
    double Feed() const { return m_feed; }
    const double* Parameters() const { return m_parameters; }
    int WorkMode() const { return m_workMode; }
    const SIMPLE_TOOL_TYPE& ActiveTool() const { return m_activeTool; }
    void SetFatal(bool fatal) { m_fatal = fatal; }
    bool Fatal() const { return m_fatal; }
    // The millisecond clock of the progress messages (tests replace it).
    void SetClock(std::function<uint64_t()> clock);

protected:
    // The millisecond clock (the platform's unless a test set its own).
    uint64_t NowMs() const { return m_clock(); }
    // Takes line and file of a call that carries them (0 keeps the current one).
    void TakeSource(int32_t line, int32_t file);
    void TakeSource(const SourceRef* source);

    // Trace lines. A line is assembled on the run thread and written whole, under the trace lock,
    // so a line from another thread (a stop) never lands inside it.
    // Starts a line with the line prefix of (line, file), then the progress tick.
    void TraceBegin(int32_t line, int32_t file);
    // The same without the progress tick.
    void TraceBeginNoTick(int32_t line, int32_t file);
    void TraceAppend(std::string_view text);
    void TraceAppendNumber(double value);  // the stream's default notation (as "%g")
    void TraceAppendInt(long long value);
    // Ends the line (CR LF) and writes it.
    void TraceEnd();
    // Writes text and a line end as one line of its own, from any thread.
    void TraceWholeLine(std::string_view text);
    // The instruction line of TraceInstruction and SetParameter.
    void TraceInstructionLine(int32_t line, int32_t file, int kind, int argument);

    // Parts of the run state that the lathe tester and the real worker read and write.
    std::string m_programName;
    // The current block, the work mode and the retired count are read by the polling views
    // while the run thread writes them.
    std::atomic<int32_t> m_currentLine{0};
    std::atomic<int32_t> m_currentFile{0};
    double m_position[4] = {};
    // What the program has set (the no-value marker until it has): its last end point and feed.
    double m_programmedEnd[4] = {INVALID_VALUE, INVALID_VALUE, INVALID_VALUE, INVALID_VALUE};
    double m_programFeed = INVALID_VALUE;
    double m_feed = 0.0;
    double m_spindleRpm = 0.0;
    double m_feedFactor = 1.0;
    double m_speedFactor = 1.0;
    bool m_fatal = false;
    std::atomic<int32_t> m_workMode{1};
    bool m_progressRun = false;
    SIMPLE_TOOL_TYPE m_activeTool;
    double m_parameters[kParameterCount] = {};
    SOFT_LIMITS m_limits;
    int32_t m_commandCount = 0;
    std::atomic<int32_t> m_retiredCount{0};
    int32_t m_compensationSide = 0;  // 0, 41 or 42; kept by the lathe tester's G-function trace

private:
    void OpenTrace();
    // Closes the trace; one that could not be written to the end is reported to the host as an
    // error message (not from the destructor, whose host may be gone).
    void CloseTrace(bool reportFailure = true);
    void ReportTraceNotWritten(const std::error_code& cause);
    void ProgressTick();
    void WriteToTrace(const std::string& text);

    std::mutex m_traceLock;  // guards m_trace and every write to it
    std::FILE* m_trace = nullptr;
    std::string m_tracePath;     // of the last trace opened
    std::error_code m_traceError;  // why the trace could not be opened, or its first failed write
    std::atomic<bool> m_traceOpen{false};
    std::atomic<bool> m_detailed{false};
    std::string m_line;  // the line being assembled (run thread only)
    uint64_t m_nextProgressMs = 0;
    int32_t m_nextProgressCount = 0;
    int32_t m_callCount = 0;
    std::function<uint64_t()> m_clock;
};

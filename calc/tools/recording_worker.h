// CRecordingWorker: a panel worker that only records. Every call the calculator makes into it
// becomes one text line ("LinearMove 1 10.000000 - -5.000000 100.000000 800.000000 1": the
// operation, then for a machine command its function, target X Y Z, F, S and feed mode). The
// developer tool zelvo-exec prints the lines (--calc); the calculator's tests compare them. It keeps
// a small tool table and the tool in the spindle, as a worker does for tool changes.
#pragma once

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "include/CVirtualWorker.h"

class CRecordingWorker : public CVirtualWorker {
public:
    struct Tool {
        double radius = 0;
        int32_t kind = 0;
    };

    // Lines go to the stream when one is given (it must outlive the worker), and are kept when
    // keepLines is set.
    explicit CRecordingWorker(std::ostream* out = nullptr, bool keepLines = true);

    // Set before a run.
    std::map<int, Tool> tools;                       // the tool table by tool number
    std::map<int, std::vector<double>> zeroOffsets;  // X, Y, Z of G53..G57
    double turnSpeed = 0;                            // GetTurnSpeed
    std::map<int, double> beginWrites;               // parameters BeginProgram writes
    CVirtualWorker* tester = nullptr;                // GetTesterWorker (null: itself)
    CVirtualWorker* mode20 = nullptr;                // WorkerForMode20 (null: itself)
    std::string name = "";                           // written before each line when not empty
    // Called with each line before it is recorded; may throw to act as a failing worker.
    std::function<void(const std::string&)> onCall;

    // The lines so far (only while keepLines).
    const std::vector<std::string>& Lines() const { return m_lines; }
    // The machine commands so far, whole (only while keepLines).
    const std::vector<CMD_PARAMS>& Commands() const { return m_commands; }
    std::vector<std::string> TakeLines();
    // Lines that begin with the prefix.
    std::vector<std::string> LinesStartingWith(const std::string& prefix) const;
    // The tool in the spindle.
    void SetCurrentTool(int number, double radius, int32_t kind = 0);
    const unsigned char* CurrentToolBytes() const { return m_currentTool; }
    // The last G-code parameter block handed over.
    const GCODE_PARAMS& GCodeParams() const { return m_gcodeParams; }

    // Numbers in the lines: "%.6f", and "-" for a value that is not given.
    static std::string Number(double value);

    int LoadProgramInfo(const char*, const char*) override { return 0; }
    int BeginProgram(double* P, int count, const char* program, int mode) override;
    void EndProgram(const SourceRef* source) override;
    const char* GetProgramName() override { return m_program.c_str(); }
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
    void SetTimeout(const SourceRef*, int) override {}
    int Stop() override { return 0; }
    int CentralStop() override { return 0; }
    int Break() override { return 0; }
    void SetG09Mode(const SourceRef*, int) override {}
    void SetSoftLimit(int, double, int) override {}
    void SetFactors(double, double) override {}
    int GFunctionWithParams(const SourceRef* source, int g, const float* letters, int count) override;
    CMD_PARAMS* GetPos(CMD_PARAMS* out) override { return out; }
    double GetTurnSpeed() override;
    void GetMachineState(SIMPLE_TOOL_TYPE* out) override;
    double GetFactor2() override { return 1.0; }
    double GetFactor1() override { return 1.0; }
    void GetModalState(int*, int*, int*, int*) override {}
    void QueryTool(SIMPLE_TOOL_TYPE* tool) override;
    void SetMachineState(const SIMPLE_TOOL_TYPE*) override {}
    void QueryZeroOffset(int g, double* out) override;
    int* GetBreaks(int* out, int) override { return out; }
    int GetTimeout() override { return 0; }
    int IsBusy() override { return 0; }
    int GetCurrentLine() override { return 0; }
    int GetCurrentFile() override { return 0; }
    SOFT_LIMITS* GetLimits(SOFT_LIMITS* out) override { return out; }
    void SetParameter(const SourceRef* source, int kind, int index, double value) override;
    void SetParameters(const double* P, int count) override;
    int TraceInstruction(const SourceRef* source, int kind, int argument) override;
    void ShowMessage(const SourceRef* source, const char* text) override;
    int SpecialFunc(const SourceRef* source, int number, const float* letters, int letterCount, double* P,
                    int count) override;
    int ShowToolDialog() override { return 2; }
    int ShowSolidDialog() override { return 2; }
    int ShowMachineDialog() override { return 2; }
    int ShowSimDialog() override { return 2; }
    int SetWorkMode(int mode) override { return mode; }
    void ActivatePanelFrame(int) override {}
    int MessageToPanel(int, unsigned, uintptr_t, intptr_t) override { return 0; }
    void OnEditFileActivate(const char*) override {}
    int GetPanelRect(ScreenRect* out, int) override
    {
        *out = ScreenRect{};
        return 0;
    }
    int GetUserKey(int) override { return 0; }
    void SetPanelOption(int, int, int) override {}
    int IsConfigModified(const char*) override { return 0; }
    int SaveConfigFile(const char*) override { return 1; }
    const char* GetToolTip(const OPCODE*) override { return nullptr; }
    void GetSystemParameters(double*, int) override {}
    void GetSystemParametersFromDriver(double*, int) override {}
    int SetGCodeParameters(const GCODE_PARAMS* params) override;
    CVirtualWorker* GetTesterWorker() override { return tester != nullptr ? tester : this; }
    CVirtualWorker* WorkerForMode20() override { return mode20 != nullptr ? mode20 : this; }

private:
    void Record(std::string line);
    void RecordCommand(const char* operation, const CMD_PARAMS* command, std::string tail = {});

    std::ostream* m_out;
    bool m_keepLines;
    std::vector<std::string> m_lines;
    std::vector<CMD_PARAMS> m_commands;
    std::string m_program;
    alignas(8) unsigned char m_currentTool[776] = {};
};

// A worker for tests: every pure operation answers at once and the calls that the calculator
// forwards are counted, so the base behaviour can be watched through the interface.
#pragma once

#include "include/CVirtualWorker.h"

// The counters are plain public fields that this class never resets, so a test either takes a new
// worker or compares against an earlier reading. Most operations ignore their arguments;
// HelpStopReached and SetGCodeParameters count the call and then run the base version, so its
// effects remain observable.
class TestWorker : public CVirtualWorker {
public:
    // What the forwarding operations saw.
    int zeroOffsetG = 0;
    int toolTipCalls = 0;
    // Holds the count passed in the latest GetSystemParameters call, not the number of calls.
    int systemParameterCount = 0;
    int helpStops = 0;
    int gcodeCalls = 0;
    int breaks = 0;
    // Only the pointer is stored, so a text assigned here must stay alive as long as GetToolTip
    // may be called.
    const char* toolTip = "tip";

    // These accessors open state inherited from the base class to the test. The two references
    // show later changes too and must not be used after the worker is gone.
    CVirtualScriptApp* Host() const { return m_host; }
    const GCODE_PARAMS& GCodeParams() const { return m_gcodeParams; }
    // The index goes straight into the array, so it must be a valid position in m_callbacks.
    const CallbackRegistration& Registration(int i) const { return m_callbacks[i]; }

    int LoadProgramInfo(const char*, const char*) override { return 0; }
    int BeginProgram(double*, int, const char*, int) override { return 0; }
    void EndProgram(const SourceRef*) override {}
    const char* GetProgramName() override { return ""; }
    void GFunction(CMD_PARAMS*) override {}
    void MFunction(CMD_PARAMS*, int) override {}
    int LinearMove(CMD_PARAMS*) override { return 0; }
    int ThreadMove(CMD_PARAMS*) override { return 0; }
    int CircularMove(CMD_PARAMS*) override { return 0; }
    void G98Move(CMD_PARAMS*) override {}
    void SetPosition(CMD_PARAMS*) override {}
    void ToolChange(const SourceRef*, const SIMPLE_TOOL_TYPE*) override {}
    void Dwell(const SourceRef*, int) override {}
    void Spindle(const SourceRef*, double) override {}
    void SetTimeout(const SourceRef*, int) override {}
    int Stop() override { return 0; }
    int CentralStop() override { return 0; }
    // Answers with the running total including this call: 1 the first time, 2 the second.
    int Break() override { return ++breaks; }
    void SetG09Mode(const SourceRef*, int) override {}
    void SetSoftLimit(int, double, int) override {}
    void SetFactors(double, double) override {}
    int GFunctionWithParams(const SourceRef*, int, const float*, int) override { return 0; }
    // Returns the caller's record unchanged, so its contents are whatever the caller put there.
    CMD_PARAMS* GetPos(CMD_PARAMS* out) override { return out; }
    double GetTurnSpeed() override { return 0.0; }
    void GetMachineState(SIMPLE_TOOL_TYPE*) override {}
    double GetFactor2() override { return 1.0; }
    double GetFactor1() override { return 1.0; }
    void GetModalState(int*, int*, int*, int*) override {}
    void QueryTool(SIMPLE_TOOL_TYPE*) override {}
    void SetMachineState(const SIMPLE_TOOL_TYPE*) override {}
    // Derives the three values from g so that a test can tell both which offset was asked for and
    // whether the axes kept their order: g = 54 gives 54, 55 and 56. The array must have room for
    // three doubles.
    void QueryZeroOffset(int g, double* out) override
    {
        zeroOffsetG = g;
        for (int i = 0; i < 3; ++i)
            out[i] = g + i;
    }
    int* GetBreaks(int* out, int) override { return out; }
    int GetTimeout() override { return 0; }
    int IsBusy() override { return 0; }
    int GetCurrentLine() override { return 0; }
    int GetCurrentFile() override { return 0; }
    SOFT_LIMITS* GetLimits(SOFT_LIMITS* out) override { return out; }
    void SetParameter(const SourceRef*, int, int, double) override {}
    void SetParameters(const double*, int) override {}
    int TraceInstruction(const SourceRef*, int, int) override { return 0; }
    void ShowMessage(const SourceRef*, const char*) override {}
    int SpecialFunc(const SourceRef*, int, const float*, int, double*, int) override { return 0; }
    // The four dialog calls open nothing and return at once with the same answer, so a test never
    // blocks on input.
    int ShowToolDialog() override { return 2; }
    int ShowSolidDialog() override { return 2; }
    int ShowMachineDialog() override { return 2; }
    int ShowSimDialog() override { return 2; }
    int SetWorkMode(int mode) override { return mode; }
    void ActivatePanelFrame(int) override {}
    int MessageToPanel(int, unsigned, uintptr_t, intptr_t) override { return 0; }
    void OnEditFileActivate(const char*) override {}
    // Unlike GetPos, this writes its result, a zeroed rectangle, so the pointer must not be null.
    int GetPanelRect(ScreenRect* out, int) override
    {
        *out = ScreenRect{};
        return 0;
    }
    int GetUserKey(int) override { return 0; }
    void SetPanelOption(int, int, int) override {}
    int IsConfigModified(const char*) override { return 0; }
    // Answers 1 although no file is written, so a test cannot look for one afterwards.
    int SaveConfigFile(const char*) override { return 1; }
    // The instruction is ignored; each call is counted and gets whatever toolTip points to at that
    // moment.
    const char* GetToolTip(const OPCODE*) override
    {
        ++toolTipCalls;
        return toolTip;
    }
    // Records the size only and leaves the array as it was, so the caller must not expect values
    // in it.
    void GetSystemParameters(double*, int count) override { systemParameterCount = count; }
    void GetSystemParametersFromDriver(double*, int) override {}
    void HelpStopReached() override
    {
        ++helpStops;
        CVirtualWorker::HelpStopReached();
    }
    // The base class's answer is passed on unchanged, and a test can look at the stored parameters
    // through GCodeParams.
    int SetGCodeParameters(const GCODE_PARAMS* params) override
    {
        ++gcodeCalls;
        return CVirtualWorker::SetGCodeParameters(params);
    }
    // The worker names itself, so code that asks for the tester worker ends up at this same object
    // and its counters.
    CVirtualWorker* GetTesterWorker() override { return this; }
};

// CWorkerSwitcher: the one worker the panel library hands the tool chain. It passes each operation
// on to the worker of the current work mode (the CNC document's for modes 1 to 3, the simulator
// document's for mode 4 when there is one), to both, or answers itself; before the documents exist
// it answers with the "nothing there" value of each operation.
#pragma once

#include <atomic>

#include "include/CVirtualWorker.h"

class CWorkerSwitcher : public CVirtualWorker {
public:
    CWorkerSwitcher() = default;
    ~CWorkerSwitcher() override = default;

    // The panel library's one switcher, alive from load to unload.
    static CWorkerSwitcher& Instance();

    // The documents' workers (either may be null); the active worker still null becomes the CNC
    // worker. [ui]
    void SetWorkers(CVirtualWorker* cnc, CVirtualWorker* simulator);
    CVirtualWorker* ActiveWorker() const { return m_active.load(); }
    CVirtualWorker* CncWorker() const { return m_cnc.load(); }
    CVirtualWorker* SimulatorWorker() const { return m_simulator.load(); }
    int Mode() const { return m_mode.load(); }

    CVirtualScriptApp* SetHost(CVirtualScriptApp* host, int workMode) override;
    int LoadProgramInfo(const char* libraryPath, const char* extension) override;
    int BeginProgram(double* P, int count, const char* program, int mode) override;
    void ReservedIntNotify(int value) override;
    void EndProgram(const SourceRef* source) override;
    const char* GetProgramName() override;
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
    void GetModalState(int* absolute, int* constantSpeed, int* radiusMode, int* continuousPath) override;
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
    int MessageToPanel(int post, unsigned message, uintptr_t wParam, intptr_t lParam) override;
    void OnEditFileActivate(const char* path) override;
    int GetPanelRect(ScreenRect* out, int which) override;
    int GetUserKey(int wait) override;
    void SetPanelOption(int a, int b, int c) override;
    int IsConfigModified(const char* programPath) override;
    int SaveConfigFile(const char* programPath) override;
    void ResetSimulator() override;
    void RefreshSimulator() override;
    void LoadSolid() override;
    void SaveSolid() override;
    const char* GetToolTip(const OPCODE* record) override;
    void GetSystemParameters(double* P100, int count) override;
    void GetSystemParametersFromDriver(double* P100, int count) override;
    void HelpStopReached() override;
    CVirtualWorker* GetTesterWorker() override;
    int GetG09Mode() override;

    // The answer of a dialog operation that shows nothing.
    static constexpr int kNotShown = 2;

private:
    // The active worker follows the work mode: 1 to 3 the CNC worker, 4 the simulator's when
    // there is one; other modes keep the choice; a choice still empty becomes the CNC worker.
    void Select();
    // The worker of the current mode: the simulator's in mode 4 when there is one, else the CNC's.
    CVirtualWorker* ModeWorker() const;
    // The simulator's worker when there is one, else the CNC's.
    CVirtualWorker* SimulatorOrCnc() const;

    // Set on the ui thread, read by the run thread through the forwarded operations.
    std::atomic<CVirtualWorker*> m_active{nullptr};
    std::atomic<CVirtualWorker*> m_cnc{nullptr};
    std::atomic<CVirtualWorker*> m_simulator{nullptr};
    std::atomic<int> m_mode{0};
};

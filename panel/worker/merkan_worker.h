// CMerkanWorker: the lathe panel's worker. A CZelvoWorker with the lathe's reference defaults, the
// lathe's Y and C axes counted as referenced, and an embedded lathe tester worker that carries the
// help runs up to the cursor without moving the machine.
#pragma once

#include "panel/worker/lathe_tester_worker.h"
#include "panel/worker/zelvo_worker.h"

class CMerkanWorker : public CZelvoWorker {
public:
    CMerkanWorker();
    // The worker thread stops before the lathe's members go.
    ~CMerkanWorker() override;

    CVirtualScriptApp* SetHost(CVirtualScriptApp* host, int workMode) override;
    int BeginProgram(double* P, int count, const char* program, int mode) override;
    CVirtualWorker* GetTesterWorker() override;
    void ReadWorkerSettings(const char* prefix) override;
    // Cursor keys of the PC keyboard mapped onto the lathe's X and Z (when the driver asks for it).
    int GetUserKey(int wait) override;
    // The programming-mode indicator after G24 (radius) and G90.
    void GFunction(CMD_PARAMS* command) override;
    // G98: the reference run of a program.
    void G98Move(CMD_PARAMS* command) override;
    void ProgrammedToolChange(const SourceRef* source, const SIMPLE_TOOL_TYPE* tool) override;
    // M00 stops the run at the block until the operator's Start.
    void ProgrammedStop(const char* text) override;
    // Asks the operator whether to continue, end or interrupt the run stopped in a block.
    void BreakInBlock() override;
    void DoHandNextTool() override;
    void DoHandPrevTool() override;
    void DoHandReference(int axis) override;

    // The answers of the break-in-block choice.
    enum BreakChoice : int { kBreakContinue = 2048, kBreakEnd = 2049, kBreakInterrupt = 2050 };
    // The caption of the break-in-block question (Yes continue, No interrupt, Cancel end): what
    // the program's dialogs recognise it by.
    static constexpr const char* kBreakCaption = "Přerušení v bloku";
    // The operator's choice through the platform's user prompt.
    virtual int AskBreakInBlock();

    // The check-run worker (also what GetTesterWorker answers).
    CLatheTesterWorker& CheckRunWorker() { return m_checkRunWorker; }

protected:
    // Asks the host whether to stop at the current block (step modes and breakpoints).
    void ChooseBreakAction(const char* text);
    // Stops the run at the current block until the operator's Start (a tool change by hand, M00);
    // without a driver or a host nothing stops.
    void StopForOperator(const char* text);
    // The tool step of the hand mode: to the next or previous place of the turret.
    void StepTool(bool next, const char* where);
    // X, then (when X succeeded) Z searched to the two targets; search carries position and feed.
    void SearchLatheAxes(CMD_PARAMS& search, double xTarget, double zTarget);
    // One axis (0..3) referenced: marked so in worker and driver, its offsets cleared.
    void AxisReferenced(int axis);
    // Every axis referenced at once, the soft limits at the given targets.
    void AllAxesReferenced(const CMD_PARAMS& targets);

    CLatheTesterWorker m_checkRunWorker;
};

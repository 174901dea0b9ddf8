// The machining-calculator interface: the executor hands it every evaluated block of a run and it
// turns them into the worker's machine commands. Its operation order is fixed; the forwarding
// operations have their bodies here.
#pragma once

#include <atomic>

#include "include/CVirtualWorker.h"
#include "include/calc_records.h"

class CVirtualScriptApp;
struct OPCODE;

// Threads: run = the thread that runs the executor (the tool chain's run thread, or the caller's
// thread outside a run); the object has no lock and must not run on two threads at once, except
// Break, which may come from any thread. r is the block's compiled record, b its CALC_BLOCK,
// P the run parameters P00 on with their count (the executor passes 150). Strings are UTF-8.
class CVirtualMathCalc {
public:
    CVirtualMathCalc() = default;
    CVirtualMathCalc(const CVirtualMathCalc&) = delete;
    CVirtualMathCalc& operator=(const CVirtualMathCalc&) = delete;

    virtual ~CVirtualMathCalc()
    {
        m_worker = nullptr;
        m_defaultWorker = nullptr;
    }
    // Binds host and worker: current worker = default worker = worker. [ui]
    virtual void Init(CVirtualScriptApp* host, CVirtualWorker* worker) = 0;
    // Run start: picks the run's worker by mode (-20, 1, 10, 20), starts it; writes P115 = 18,
    // P118 = INVALID_VALUE. [run]
    virtual void StartProgram(double* P, int count, const char* programName, int mode) = 0;
    // Start position X, Y, Z, C in mm of a StartCNC start; base does nothing. [run]
    virtual void SetStartPosition(const double position[4]) { (void)position; }
    // Refreshes P112 rpm, P113 tool kind, P114 tool radius from the worker. [run]
    virtual void UpdateParams(double* P, int count) = 0;
    // Flushes held commands, then hands all parameters to the worker. [run]
    virtual void RefreshAllParams(double* P, int count) = 0;
    // Run end: flushes held commands and ends the worker's run (and the default worker's). [run]
    virtual void EndProgram(const OPCODE* r) = 0;
    // A G block (moves and modal G functions). [run]
    virtual void MotionBlock(const OPCODE* r, const CALC_BLOCK* b) = 0;
    // An M block. [run]
    virtual void MFunctionBlock(const OPCODE* r, const CALC_BLOCK* b) = 0;
    // An executed control instruction. [run]
    virtual void TraceInstruction(const OPCODE* r) = 0;
    // A G cycle with letters (library G call). [run]
    virtual void GFunction(const OPCODE* r, const CALC_BLOCK* b) = 0;
    // Parameter assignment P index = value. [run]
    virtual void SetParameter(const OPCODE* r, int index, double value) = 0;
    // A message of the program. [run]
    virtual void Message(const OPCODE* r, const char* text) = 0;
    // A special function (G53..G57 and the lathe's own) with the run parameters. [run]
    virtual void SpecialFunction(const OPCODE* r, const CALC_BLOCK* b, double* P, int count) = 0;
    // Work offset of G54..G57 (g 53..57) from the current worker into out (mm); nothing without one. [run]
    virtual void QueryZeroOffset(int g, double* out)
    {
        if (CVirtualWorker* worker = m_worker.load())
            worker->QueryZeroOffset(g, out);
    }
    // Current worker = default worker = worker. [ui; the thread of a tool-tip or help request]
    virtual void SetWorker(CVirtualWorker* worker)
    {
        m_defaultWorker = worker;
        m_worker = worker;
    }
    // Information text of a compiled instruction from the current worker; null without one. [ui, run]
    virtual const char* GetFunctionInfo(const OPCODE* r)
    {
        CVirtualWorker* worker = m_worker.load();
        return worker != nullptr ? worker->GetToolTip(r) : nullptr;
    }
    // Machine system parameters into a P block (P100 on) from the current worker. [run]
    virtual void GetSystemParameters(double* P100, int count)
    {
        if (CVirtualWorker* worker = m_worker.load())
            worker->GetSystemParameters(P100, count);
    }
    // A help run reached the cursor: told to the current worker. [run, ui]
    virtual void HelpStopReached()
    {
        if (CVirtualWorker* worker = m_worker.load())
            worker->HelpStopReached();
    }
    // Keeps a copy of the 392-byte block for the worker of every later run (null keeps the
    // previous copy), hands it to the current worker and answers its answer, 0 without one. [run, ui]
    virtual int SetGCodeParameters(const GCODE_PARAMS* params)
    {
        if (params != nullptr)
            m_gcodeParams = *params;
        CVirtualWorker* worker = m_worker.load();
        return worker != nullptr ? worker->SetGCodeParameters(params) : 0;
    }
    // Break request to the current (else the default) worker; its answer, 0 without either. [any]
    virtual int Break()
    {
        CVirtualWorker* worker = m_worker.load();
        if (worker == nullptr)
            worker = m_defaultWorker.load();
        return worker != nullptr ? worker->Break() : 0;
    }

protected:
    // Written on the run thread, read by Break from any thread.
    std::atomic<CVirtualWorker*> m_worker{nullptr};         // the worker of the current run
    std::atomic<CVirtualWorker*> m_defaultWorker{nullptr};  // the worker bound by Init or SetWorker
    // The last block given to SetGCodeParameters; it outlives runs and each run start hands it to
    // the run's worker. Until one is given: all zero with absolute mode on.
    GCODE_PARAMS m_gcodeParams = GCODE_PARAMS::Default();
};

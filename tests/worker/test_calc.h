// A calculator for tests with only the interface's own behaviour; it can switch its current worker
// the way a run start does.
#pragma once

#include "include/CVirtualMathCalc.h"

class ForwardingCalc : public CVirtualMathCalc {
public:
    void UseForRun(CVirtualWorker* worker) { m_worker = worker; }
    const GCODE_PARAMS& KeptParams() const { return m_gcodeParams; }

    void Init(CVirtualScriptApp*, CVirtualWorker* worker) override { SetWorker(worker); }
    void StartProgram(double*, int, const char*, int) override {}
    void UpdateParams(double*, int) override {}
    void RefreshAllParams(double*, int) override {}
    void EndProgram(const OPCODE*) override {}
    void MotionBlock(const OPCODE*, const CALC_BLOCK*) override {}
    void MFunctionBlock(const OPCODE*, const CALC_BLOCK*) override {}
    void TraceInstruction(const OPCODE*) override {}
    void GFunction(const OPCODE*, const CALC_BLOCK*) override {}
    void SetParameter(const OPCODE*, int, double) override {}
    void Message(const OPCODE*, const char*) override {}
    void SpecialFunction(const OPCODE*, const CALC_BLOCK*, double*, int) override {}
};

// CRecordingCalc: a machining calculator that only records: one text line per call the executor
// makes into it ("MotionBlock 3 1 X10.000000 F100.000000"). The developer tool zelvo-exec prints
// the lines; the executor's tests compare them. It can also answer the few questions a worker
// would (zero offsets, system parameters, function information) and stop a run the way a worker
// does, by throwing xbreak from its next call after Break.
#pragma once

#include <atomic>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "include/CVirtualMathCalc.h"

class CRecordingCalc : public CVirtualMathCalc {
public:
    // Lines go to the stream when one is given (it must outlive the calculator), and are kept when
    // keepLines is set.
    explicit CRecordingCalc(std::ostream* out = nullptr, bool keepLines = true);

    void Init(CVirtualScriptApp* host, CVirtualWorker* worker) override;
    void StartProgram(double* P, int count, const char* programName, int mode) override;
    void SetStartPosition(const double position[4]) override;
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
    const char* GetFunctionInfo(const OPCODE* r) override;
    void GetSystemParameters(double* P100, int count) override;
    void HelpStopReached() override;
    int SetGCodeParameters(const GCODE_PARAMS* params) override;
    // Makes the next call of the run throw xbreak (any thread).
    int Break() override;

    // What the calculator answers and does, set before a run.
    // Parameters StartProgram writes, as a lathe worker does (P115 = 18, P118 not given, ...).
    std::map<int, double> startWrites;
    // Zero offsets X, Y, Z, C of QueryZeroOffset by G number.
    std::map<int, std::vector<double>> zeroOffsets;
    // Values GetSystemParameters writes: index from P100 on to value.
    std::map<int, double> systemParams;

    // The lines so far (only while keepLines), and the number of calls.
    const std::vector<std::string>& Lines() const { return m_lines; }
    std::vector<std::string> TakeLines();
    long Calls() const { return m_calls.load(); }
    // Lines that begin with the prefix (whole operation names: "SetParameter ").
    std::vector<std::string> LinesStartingWith(const std::string& prefix) const;

    // The text of a block's given letters: " A1.000000 X10.000000" (extra M numbers as " +M3").
    static std::string Letters(const CALC_BLOCK* b);
    static std::string Number(double value);

private:
    void Record(std::string line);

    std::ostream* m_out;
    bool m_keepLines;
    std::vector<std::string> m_lines;  // run thread only
    std::string m_info;                // the text GetFunctionInfo hands out
    std::atomic<long> m_calls{0};
    std::atomic<bool> m_stopRequested{false};
};

// A lathe calculator on a console host and a recording worker, with helpers that build the
// compiled records and blocks the executor would hand it.
#pragma once

#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "calc/lathe_calc.h"
#include "calc/tools/recording_worker.h"
#include "include/opcode.h"
#include "toolchain/console_script_app.h"

// The calculator with its protected operations open to the tests.
class TestLatheCalc : public CLatheCalc {
public:
    using CLatheCalc::CLatheCalc;
    using CLatheCalc::ReadAxisLetter;
    using CLatheCalc::ReadAxisLetterF;
    using CLatheCalc::ReadLetter;
    using CLatheCalc::ReadLetterF;
    using CMathCalc::FlushWorkQueue;
    using CMathCalc::InsertAfterKey;
    using CMathCalc::QueueMFunction;
    using CMathCalc::QueueRecord;
    using CMathCalc::UpdateQueued;

    void SetXRadius(int on) { m_xRadius = on; }
    // The next dump line checks Esc and reports progress, whatever the clock says.
    void PollNow() { m_nextPoll = 0; }
};

inline OPCODE Op(int line, int kind = OP_G_BLOCK, int file = 1)
{
    OPCODE r{};
    r.m_line = line;
    r.m_fileIndex = file;
    r.m_blockNumber = -1;
    r.m_link = -1;
    r.m_index = -1;
    r.m_kind = kind;
    return r;
}

inline CALC_BLOCK Block(int number, std::initializer_list<std::pair<char, float>> letters = {},
                        std::initializer_list<int> extraM = {})
{
    CALC_BLOCK b;
    b.Init();
    b.m_number = number;
    for (const auto& [letter, value] : letters)
        b.Letter(letter) = value;
    int i = 0;
    for (int m : extraM)
        b.m_extraM[i++] = m;
    return b;
}

struct CalcRig {
    static constexpr int kParamCount = 150;

    std::ostringstream trace;
    std::ostringstream messages;
    CConsoleScriptApp host{std::string(), &trace, &messages};
    CRecordingWorker worker;
    TestLatheCalc calc;
    double P[kParamCount] = {};
    int file = 0;
    std::string program = "prog.kp";

    CalcRig()
    {
        file = host.FileToIndex(program);
        calc.Init(&host, &worker);
    }

    // A run in radius (P125 = 0) or diameter programming from X, Z.
    void Start(bool diameter = false, double x = 0, double z = 0, int mode = 0)
    {
        P[125] = diameter ? 1.0 : 0.0;
        P[117] = x;
        P[119] = z;
        calc.StartProgram(P, kParamCount, program.c_str(), mode);
        worker.TakeLines();
    }

    void G(int line, int number, std::initializer_list<std::pair<char, float>> letters = {},
           std::initializer_list<int> extraM = {})
    {
        const OPCODE r = Op(line, OP_G_BLOCK, file);
        const CALC_BLOCK b = Block(number, letters, extraM);
        calc.MotionBlock(&r, &b);
    }

    void M(int line, int number, std::initializer_list<std::pair<char, float>> letters = {})
    {
        const OPCODE r = Op(line, OP_M_BLOCK, file);
        const CALC_BLOCK b = Block(number, letters);
        calc.MFunctionBlock(&r, &b);
    }

    // A run in radius programming from (x, z) with a tool of that radius, a compensated contour
    // opened at line 1 (G41 or G42) and its approach move to (approachX, approachZ) at line 2.
    void OpenContour(int side, double toolRadius, double x, double z, float approachX, float approachZ)
    {
        worker.SetCurrentTool(1, toolRadius);
        Start(false, x, z);
        G(1, side);
        G(2, 1, {{'X', approachX}, {'Z', approachZ}});
    }

    void End(int line)
    {
        const OPCODE r = Op(line, OP_END, file);
        calc.EndProgram(&r);
    }
};

// Starting runs: Execute (a run from the editor), StartCNC (start and continue for an outside
// controller, and the help run), the start values and the G-code parameter block.
#include <algorithm>
#include <cstring>

#include "executor/execute.h"
#include "include/CVirtualMathCalc.h"
#include "include/CVirtualScriptApp.h"

std::string CExecute::ProgramName(const CompiledProgram& program)
{
    if (m_host == nullptr)
        return "exec1";
    return m_host->IndexToFile(program.GetData()[0].m_fileIndex);
}

void CExecute::BeginRun(CompiledProgram& program)
{
    // A run starts with every FOR loop at its start value, whatever way an earlier run left it
    // (BREAK, an error, a stop), and with none of an earlier run's PUSHes or calls open.
    OPCODE* records = program.GetData();
    for (int i = 0, n = program.GetItemsInContainer(); i < n; ++i)
        if (records[i].m_kind == OP_FOR && records[i].m_forPars != nullptr)
            records[i].m_forPars->firstEntry = 1;
    m_snapshotCount = 0;
    m_depth = 0;
    m_loopBack = false;
}

void CExecute::Execute(CompiledProgram* program, unsigned startLine, int mode, const double* params, int count)
{
    if (program == nullptr || m_calc == nullptr)
        return;
    ClearStopRequest();
    m_progress = mode != 0 ? 1 : 0;
    // An editor run hands every M function on and takes every F as written, whatever an outside
    // controller's StartCNC set before.
    m_runMode = kModeEditor;
    m_useForcedFeed = 0;
    const int recordCount = program->GetItemsInContainer();
    if (recordCount == 0)
        return;
    const OPCODE* records = program->GetData();
    const std::string name = ProgramName(*program);
    if (params != nullptr && count > 0)
        std::memcpy(m_params, params, sizeof(double) * static_cast<size_t>(std::min(count, kParamCount)));
    BeginRun(*program);
    m_calc->StartProgram(m_params, kParamCount, name.c_str(), mode != 0 ? kModeTest : kModeEditor);

    if (startLine > 0) {
        const int mainFile = records[0].m_fileIndex;
        for (int i = 0; i < recordCount; ++i) {
            if (records[i].m_fileIndex == mainFile && records[i].m_line >= 0 &&
                static_cast<unsigned>(records[i].m_line) >= startLine) {
                m_IP = static_cast<unsigned>(i);
                break;
            }
        }
    }

    m_incremental = 0;
    ResetModalState(m_params[117], m_params[118], m_params[119], m_params[123], m_params[124]);

    if (mode != 0 && m_host != nullptr && m_stopIP == -1) {
        const MESSAGE_RECORD record{kMsgTestRunning, 0, 0, records[0].m_fileIndex};
        m_host->Message(&record, 0, "%s", ExecutorMessageText(kMsgTestRunning));
    }
    RunWithProgress(*program);
}

int CExecute::StartCNC(CompiledProgram* program, int mode)
{
    if (program == nullptr || m_calc == nullptr)
        return -1;
    ClearStopRequest();
    m_runMode = mode;
    m_progress = mode == kModeTest ? 1 : 0;
    if (program->GetItemsInContainer() == 0)
        return 0;
    m_forcedFeed = m_gcodeParams.m_forcedFeed;
    m_useForcedFeed = m_gcodeParams.m_forcedFeedOn;

    if (m_IP == 0) {  // a start, not a continuation
        BeginRun(*program);
        const std::string name = ProgramName(*program);
        m_calc->StartProgram(m_params, kParamCount, name.c_str(), mode);
        m_incremental = m_gcodeParams.m_absolute == 0 ? 1 : 0;
        ResetModalState(m_startValues[0], m_startValues[1], m_startValues[2], m_startValues[3], m_forcedFeed);
        m_calc->SetStartPosition(m_pos);
    }

    switch (mode) {
    case kModeHelp:
    case kModeEditor:
    case kModeBlock:
    case kModeTest:
        RunWithProgress(*program);
        break;
    case kModeReplay:
        m_forcedFeed = m_lastFeed = m_gcodeParams.m_feedRunMode1;
        m_useForcedFeed = 1;
        RunSilent(*program);
        break;
    case kModeRunOnFeed:
        m_forcedFeed = m_lastFeed = m_gcodeParams.m_feedRunMode2;
        m_useForcedFeed = 1;
        RunWithProgress(*program);
        break;
    default:  // an unknown mode runs nothing, but M functions stay off until a known one
        break;
    }
    return 0;
}

int CExecute::ResetCNC(int count, const double* values)
{
    m_IP = 0;
    if (values != nullptr && count > 0)
        std::memcpy(m_startValues, values, sizeof(double) * static_cast<size_t>(std::min(count, kStartValueCount)));
    return 0;
}

int CExecute::SetGCodeParameters(const GCODE_PARAMS* params)
{
    if (params == nullptr)
        return -1;
    m_gcodeParams = *params;
    return m_calc != nullptr ? m_calc->SetGCodeParameters(params) : 0;
}

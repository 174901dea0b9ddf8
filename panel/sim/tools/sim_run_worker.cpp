// The run worker of the headless simulator: the tester worker's checks and traces, then the lathe.
#include "panel/sim/tools/sim_run_worker.h"

#include <cstring>

#include "panel/sim/sim_config.h"

namespace {

constexpr int kToolChange = 6;
constexpr int kSetPosition = 92;
constexpr int kAllAxes = -1;
constexpr int kAxisX = 0, kAxisZ = 2;
constexpr int kFeedPerMinute = 94;
constexpr int kFeedPerRevolution = 95;
constexpr int kConstantCuttingSpeed = 96;

}  // namespace

CSimRunWorker::CSimRunWorker(sim::CLatheSimulator& lathe, CSimConfig& settings, Pacing pacing)
    : m_lathe(lathe), m_settings(settings), m_pacing(pacing)
{
    // The settings' active tool, which each run starts with (filled from the table then).
    m_activeTool.Number = settings.ActiveTool;
}

void CSimRunWorker::WaitForLathe()
{
    m_lathe.WaitIdle();
}

void CSimRunWorker::TakeLathePosition()
{
    double at[4], zero[4];
    m_lathe.GetToolPosition(at);
    m_lathe.GetZeroPoint(zero);
    std::memcpy(m_position, at, sizeof at);
    std::memcpy(m_programmedEnd, at, sizeof at);
    // A limit coordinate is the program coordinate plus the offset, and SetSoftLimit makes the
    // offset the reference minus the value given.
    for (const int axis : {kAxisX, kAxisZ})
        SetSoftLimit(axis, m_limits.m_reference[axis] - zero[axis], 1);
}

int CSimRunWorker::BeginProgram(double* P, int count, const char* program, int mode)
{
    WaitForLathe();
    const bool paced = m_pacing == Pacing::Paced;
    m_lathe.Init(nullptr, 0, paced ? 0 : sim::CLatheSimulator::kInitFastMode, program);
    if (paced)
        m_lathe.SetSimSpeed(0);  // the speed factor alone decides, as the simulator view's speed table does
    ReadLatheSettings();
    TakeLathePosition();
    return CLatheTesterWorker::BeginProgram(P, count, program, mode);
}

void CSimRunWorker::EndProgram(const SourceRef* source)
{
    CLatheTesterWorker::EndProgram(source);
    WaitForLathe();
    m_lathe.EndProgram();
}

void CSimRunWorker::GFunction(CMD_PARAMS* command)
{
    if (command->m_function == kSetPosition) {
        SetPosition(command);  // G92 comes as a G function, as it does to the panel's worker
        return;
    }
    CLatheTesterWorker::GFunction(command);
    switch (command->m_function) {
    case kFeedPerMinute:
        m_lathe.NormalFeed();
        break;
    case kFeedPerRevolution:
        m_lathe.FeedPerRevolution();
        break;
    case kConstantCuttingSpeed:
        m_lathe.ConstantCuttingSpeed();
        break;
    default:
        break;
    }
}

void CSimRunWorker::MFunction(CMD_PARAMS* command, int immediate)
{
    CLatheTesterWorker::MFunction(command, immediate);
    if (immediate != 0 || command->m_function == kToolChange)
        return;  // tool changes arrive through ToolChange
    WaitForLathe();
    m_lathe.MFunction(command, 0);
}

int CSimRunWorker::LinearMove(CMD_PARAMS* command)
{
    CLatheTesterWorker::LinearMove(command);
    WaitForLathe();
    return m_lathe.LinearMove(command);
}

int CSimRunWorker::ThreadMove(CMD_PARAMS* command)
{
    CLatheTesterWorker::ThreadMove(command);
    WaitForLathe();
    return m_lathe.ThreadMove(command);
}

int CSimRunWorker::CircularMove(CMD_PARAMS* command)
{
    CLatheTesterWorker::CircularMove(command);
    WaitForLathe();
    return m_lathe.CircularMove(command);
}

void CSimRunWorker::SetPosition(CMD_PARAMS* command)
{
    CLatheTesterWorker::SetPosition(command);
    WaitForLathe();
    m_lathe.SetPosition(command);
    TakeLathePosition();
}

void CSimRunWorker::G98Move(CMD_PARAMS* command)
{
    CLatheTesterWorker::G98Move(command);
    WaitForLathe();
    m_lathe.SetReference(kAllAxes, command);
    TakeLathePosition();
}

void CSimRunWorker::ToolChange(const SourceRef* source, const SIMPLE_TOOL_TYPE* tool)
{
    CLatheTesterWorker::ToolChange(source, tool);
    if (!tool)
        return;
    // The change block as the panel's worker hands it to its driver: the tool's number, radius
    // and geometry.
    CMD_PARAMS change;
    change.Init();
    CMD_PARAMS::FillFromTool(&change, tool);
    change.m_function = kToolChange;
    if (source) {
        change.m_line = source->m_line;
        change.m_file = source->m_file;
    }
    WaitForLathe();
    m_lathe.MFunction(&change, 0);
}

void CSimRunWorker::QueryTool(SIMPLE_TOOL_TYPE* tool)
{
    if (!tool)
        return;
    if (const SIMPLE_TOOL_TYPE* found = m_settings.FindTool(tool->Number); found && found != tool)
        *tool = *found;
}

void CSimRunWorker::Spindle(const SourceRef* source, double rpm)
{
    CLatheTesterWorker::Spindle(source, rpm);
    WaitForLathe();
    m_lathe.SetSpindleSpeed(rpm);
}

int CSimRunWorker::Stop()
{
    m_lathe.Stop();
    return CLatheTesterWorker::Stop();
}

int CSimRunWorker::CentralStop()
{
    m_lathe.CentralStop();
    return CLatheTesterWorker::CentralStop();
}

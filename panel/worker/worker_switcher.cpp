// The worker switcher of the panel library: selection by work mode and the routing of every
// worker operation to the CNC worker, the simulator's worker, both, or nobody.
#include "panel/worker/worker_switcher.h"

#include <utility>

namespace {

// Calls op on worker, or answers fallback when there is no worker yet.
template <class R, class... Params, class... Args>
R Call(CVirtualWorker* worker, R fallback, R (CVirtualWorker::*op)(Params...), Args&&... args)
{
    // R is deduced from both fallback and op, and the two must agree exactly. That is why callers
    // pass 0.0 for a double answer and cast nullptr to the pointer type: a plain 0 or nullptr
    // would not compile. The caller loads the atomic once into worker, so the pointer tested here
    // is the one called, even if another thread changes the selection meanwhile.
    return worker ? (worker->*op)(std::forward<Args>(args)...) : fallback;
}

// Operations without a result need this second template because a fallback parameter of type void
// cannot exist. Without a worker the call is dropped: nothing is queued for a worker that is set
// later, and output buffers keep what the caller put in them.
template <class... Params, class... Args>
void Call(CVirtualWorker* worker, void (CVirtualWorker::*op)(Params...), Args&&... args)
{
    if (worker)
        (worker->*op)(std::forward<Args>(args)...);
}

}  // namespace

// The local static is built on the first call, and the language guarantees that this happens once
// even if two threads arrive together.
CWorkerSwitcher& CWorkerSwitcher::Instance()
{
    static CWorkerSwitcher switcher;
    return switcher;
}

// The switcher keeps plain pointers and never deletes them, so a worker has to be withdrawn here
// before it is destroyed. Example: with the simulator's worker active, SetWorkers(cnc, nullptr)
// clears m_active and then makes cnc active. The work mode is not consulted here; that is left to
// Select.
void CWorkerSwitcher::SetWorkers(CVirtualWorker* cnc, CVirtualWorker* simulator)
{
    m_cnc = cnc;
    m_simulator = simulator;
    CVirtualWorker* active = m_active.load();
    // A worker of a document that is gone may no longer receive anything.
    if (active != cnc && active != simulator)
        m_active = nullptr;
    // Loaded again because the test above may just have cleared it. With a null cnc it stays null,
    // and the forwarded operations give their fallbacks.
    if (!m_active.load())
        m_active = cnc;
}

void CWorkerSwitcher::Select()
{
    // Read once, so that both tests judge the same mode. A mode such as 0 or 7 matches neither
    // branch and leaves m_active as it was.
    const int mode = m_mode.load();
    if (mode >= 1 && mode <= 3)
        m_active = m_cnc.load();
    else if (mode == 4)
        m_active = m_simulator.load() ? m_simulator.load() : m_cnc.load();
    // This matters for a mode that kept an empty choice. After either branch above, an empty
    // m_active already means that there was no CNC worker to take.
    if (!m_active.load())
        m_active = m_cnc.load();
}

// Worked out from the mode, not from m_active, and the two can differ: going from mode 4 to mode 5
// leaves the simulator's worker in m_active, while this answers the CNC worker.
CVirtualWorker* CWorkerSwitcher::ModeWorker() const
{
    CVirtualWorker* simulator = m_simulator.load();
    return m_mode.load() == 4 && simulator ? simulator : m_cnc.load();
}

// Ignores the work mode: the simulator's worker is chosen even in modes 1 to 3.
CVirtualWorker* CWorkerSwitcher::SimulatorOrCnc() const
{
    CVirtualWorker* simulator = m_simulator.load();
    return simulator ? simulator : m_cnc.load();
}

// ---- selection and the operations for both workers ----

CVirtualScriptApp* CWorkerSwitcher::SetHost(CVirtualScriptApp* host, int workMode)
{
    // The base class gets the host as well, for the switcher is itself a worker. Both workers are
    // then told whatever the mode, so a later switch finds neither without the host.
    CVirtualWorker::SetHost(host, workMode);
    Call(m_cnc.load(), static_cast<CVirtualScriptApp*>(nullptr), &CVirtualWorker::SetHost, host, workMode);
    Call(m_simulator.load(), static_cast<CVirtualScriptApp*>(nullptr), &CVirtualWorker::SetHost, host, workMode);
    // A work mode of 0 means no change: m_mode is kept and only an empty choice is filled. Any
    // other value is stored without asking whether a worker accepts it, unlike in SetWorkMode.
    if (workMode != 0) {
        m_mode = workMode;
        Select();
    } else if (!m_active.load()) {
        m_active = m_cnc.load();
    }
    // The caller gets back its own argument; the answers of the two workers are not used.
    return host;
}

// The CNC worker decides. If it answers 0, the mode, the active worker and the simulator's worker
// all stay untouched, so a refusal leaves no half-made switch.
int CWorkerSwitcher::SetWorkMode(int mode)
{
    CVirtualWorker* cnc = m_cnc.load();
    // Without a CNC worker nobody could carry the mode: refused like a CNC worker's refusal.
    if (!cnc || cnc->SetWorkMode(mode) == 0)
        return 0;
    // Must be stored before Select, which reads the mode from here. The simulator's worker is
    // informed next, but its answer cannot undo the switch.
    m_mode = mode;
    Call(m_simulator.load(), 0, &CVirtualWorker::SetWorkMode, mode);
    Select();
    return 1;
}

// The worker that is not current is always sent 0, so one call both shows the right frame and
// hides the other. In mode 4 with both workers, show = 1 gives the simulator's worker 1 and the
// CNC worker 0.
void CWorkerSwitcher::ActivatePanelFrame(int show)
{
    CVirtualWorker* current = ModeWorker();
    CVirtualWorker* simulator = m_simulator.load();
    CVirtualWorker* cnc = m_cnc.load();
    if (simulator)
        simulator->ActivatePanelFrame(simulator == current ? show : 0);
    if (cnc)
        cnc->ActivatePanelFrame(cnc == current ? show : 0);
}

void CWorkerSwitcher::OnEditFileActivate(const char* path)
{
    Call(m_cnc.load(), &CVirtualWorker::OnEditFileActivate, path);
    Call(m_simulator.load(), &CVirtualWorker::OnEditFileActivate, path);
}

void CWorkerSwitcher::SetPanelOption(int a, int b, int c)
{
    Call(m_simulator.load(), &CVirtualWorker::SetPanelOption, a, b, c);
    Call(m_cnc.load(), &CVirtualWorker::SetPanelOption, a, b, c);
}

int CWorkerSwitcher::GetPanelRect(ScreenRect* out, int which)
{
    // A which of 2 asks for the CNC worker's rectangle in every mode; other values follow the
    // mode.
    CVirtualWorker* worker = which == 2 ? m_cnc.load() : ModeWorker();
    if (!worker) {
        // The rectangle is reset so that a caller ignoring the 0 does not use stale coordinates. A
        // null out is accepted on this path.
        if (out)
            *out = ScreenRect{};
        return 0;
    }
    return worker->GetPanelRect(out, which);
}

// ---- dialogs and document services ----

int CWorkerSwitcher::ShowToolDialog()
{
    return Call(m_cnc.load(), kNotShown, &CVirtualWorker::ShowToolDialog);
}

int CWorkerSwitcher::ShowMachineDialog()
{
    return Call(m_cnc.load(), kNotShown, &CVirtualWorker::ShowMachineDialog);
}

int CWorkerSwitcher::ShowSolidDialog()
{
    return Call(SimulatorOrCnc(), kNotShown, &CVirtualWorker::ShowSolidDialog);
}

int CWorkerSwitcher::ShowSimDialog()
{
    // Only the simulator has a simulation dialog; the CNC worker's tool dialog is no stand-in.
    return Call(m_simulator.load(), kNotShown, &CVirtualWorker::ShowSimDialog);
}

int CWorkerSwitcher::GetUserKey(int wait)
{
    return Call(m_cnc.load(), 0, &CVirtualWorker::GetUserKey, wait);
}

int CWorkerSwitcher::IsConfigModified(const char* programPath)
{
    return Call(m_cnc.load(), 0, &CVirtualWorker::IsConfigModified, programPath);
}

int CWorkerSwitcher::SaveConfigFile(const char* programPath)
{
    // Falls back to 1 without a CNC worker, whereas IsConfigModified falls back to 0.
    return Call(m_cnc.load(), 1, &CVirtualWorker::SaveConfigFile, programPath);
}

const char* CWorkerSwitcher::GetToolTip(const OPCODE* record)
{
    return Call(m_cnc.load(), static_cast<const char*>(nullptr), &CVirtualWorker::GetToolTip, record);
}

CVirtualWorker* CWorkerSwitcher::GetTesterWorker()
{
    return Call(m_cnc.load(), static_cast<CVirtualWorker*>(nullptr), &CVirtualWorker::GetTesterWorker);
}

void CWorkerSwitcher::GetSystemParametersFromDriver(double* P100, int count)
{
    Call(m_cnc.load(), &CVirtualWorker::GetSystemParametersFromDriver, P100, count);
}

void CWorkerSwitcher::GetSystemParameters(double* P100, int count)
{
    // Follows the mode, while GetSystemParametersFromDriver goes to the CNC worker in every mode.
    // Without a worker P100 is not written, so callers should fill it beforehand.
    Call(ModeWorker(), &CVirtualWorker::GetSystemParameters, P100, count);
}

void CWorkerSwitcher::LoadSolid()
{
    // Chosen as in ShowSolidDialog and SaveSolid, so all three reach the same worker while the
    // workers stay the same.
    Call(SimulatorOrCnc(), &CVirtualWorker::LoadSolid);
}

void CWorkerSwitcher::SaveSolid()
{
    Call(SimulatorOrCnc(), &CVirtualWorker::SaveSolid);
}

// ---- answered by the switcher itself ----

void CWorkerSwitcher::ReservedIntNotify(int) {}

void CWorkerSwitcher::AfterStartCNC() {}

void CWorkerSwitcher::ResetSimulator() {}

void CWorkerSwitcher::RefreshSimulator() {}

void CWorkerSwitcher::HelpStopReached() {}

// Does not start anything through a worker, even when one is active; the answer is a constant.
int CWorkerSwitcher::StartCNC()
{
    return 0;
}

int CWorkerSwitcher::GetG09Mode()
{
    return 0;
}

// ---- passed on to the active worker ----

int CWorkerSwitcher::LoadProgramInfo(const char* libraryPath, const char* extension)
{
    return Call(m_active.load(), 0, &CVirtualWorker::LoadProgramInfo, libraryPath, extension);
}

int CWorkerSwitcher::BeginProgram(double* P, int count, const char* program, int mode)
{
    // m_active is read afresh for each operation, so BeginProgram, the moves and EndProgram reach
    // the same worker only while the selection stays unchanged between them.
    return Call(m_active.load(), 0, &CVirtualWorker::BeginProgram, P, count, program, mode);
}

void CWorkerSwitcher::EndProgram(const SourceRef* source)
{
    Call(m_active.load(), &CVirtualWorker::EndProgram, source);
}

const char* CWorkerSwitcher::GetProgramName()
{
    // The fallback is an empty string rather than null, so the result can be read as text without
    // a worker.
    return Call(m_active.load(), "", &CVirtualWorker::GetProgramName);
}

void CWorkerSwitcher::GFunction(CMD_PARAMS* command)
{
    Call(m_active.load(), &CVirtualWorker::GFunction, command);
}

void CWorkerSwitcher::MFunction(CMD_PARAMS* command, int immediate)
{
    Call(m_active.load(), &CVirtualWorker::MFunction, command, immediate);
}

int CWorkerSwitcher::LinearMove(CMD_PARAMS* command)
{
    return Call(m_active.load(), 0, &CVirtualWorker::LinearMove, command);
}

int CWorkerSwitcher::ThreadMove(CMD_PARAMS* command)
{
    return Call(m_active.load(), 0, &CVirtualWorker::ThreadMove, command);
}

int CWorkerSwitcher::CircularMove(CMD_PARAMS* command)
{
    return Call(m_active.load(), 0, &CVirtualWorker::CircularMove, command);
}

void CWorkerSwitcher::G98Move(CMD_PARAMS* command)
{
    Call(m_active.load(), &CVirtualWorker::G98Move, command);
}

void CWorkerSwitcher::SetPosition(CMD_PARAMS* command)
{
    Call(m_active.load(), &CVirtualWorker::SetPosition, command);
}

void CWorkerSwitcher::ToolChange(const SourceRef* source, const SIMPLE_TOOL_TYPE* tool)
{
    Call(m_active.load(), &CVirtualWorker::ToolChange, source, tool);
}

void CWorkerSwitcher::Dwell(const SourceRef* source, int ms)
{
    Call(m_active.load(), &CVirtualWorker::Dwell, source, ms);
}

void CWorkerSwitcher::Spindle(const SourceRef* source, double rpm)
{
    Call(m_active.load(), &CVirtualWorker::Spindle, source, rpm);
}

void CWorkerSwitcher::SetTimeout(const SourceRef* source, int ms)
{
    Call(m_active.load(), &CVirtualWorker::SetTimeout, source, ms);
}

// Stop, CentralStop and Break reach the active worker alone; the other one is not told.
int CWorkerSwitcher::Stop()
{
    return Call(m_active.load(), 0, &CVirtualWorker::Stop);
}

int CWorkerSwitcher::CentralStop()
{
    return Call(m_active.load(), 0, &CVirtualWorker::CentralStop);
}

int CWorkerSwitcher::Break()
{
    return Call(m_active.load(), 0, &CVirtualWorker::Break);
}

void CWorkerSwitcher::SetG09Mode(const SourceRef* source, int on)
{
    Call(m_active.load(), &CVirtualWorker::SetG09Mode, source, on);
}

void CWorkerSwitcher::SetSoftLimit(int axis, double valueMm, int enable)
{
    Call(m_active.load(), &CVirtualWorker::SetSoftLimit, axis, valueMm, enable);
}

void CWorkerSwitcher::SetFactors(double feedFactor, double speedFactor)
{
    Call(m_active.load(), &CVirtualWorker::SetFactors, feedFactor, speedFactor);
}

int CWorkerSwitcher::GFunctionWithParams(const SourceRef* source, int g, const float* letters, int count)
{
    return Call(m_active.load(), 0, &CVirtualWorker::GFunctionWithParams, source, g, letters, count);
}

CMD_PARAMS* CWorkerSwitcher::GetPos(CMD_PARAMS* out)
{
    // Without a worker the caller's own pointer comes back with its contents unchanged, so a
    // non-null result does not prove that the record was filled. GetBreaks and GetLimits behave
    // alike.
    return Call(m_active.load(), out, &CVirtualWorker::GetPos, out);
}

double CWorkerSwitcher::GetTurnSpeed()
{
    return Call(m_active.load(), 0.0, &CVirtualWorker::GetTurnSpeed);
}

void CWorkerSwitcher::GetMachineState(SIMPLE_TOOL_TYPE* out)
{
    Call(m_active.load(), &CVirtualWorker::GetMachineState, out);
}

double CWorkerSwitcher::GetFactor2()
{
    // The fallback is 1.0 because a value multiplied by it stays as it is, where 0 would wipe it
    // out. GetFactor1 does the same.
    return Call(m_active.load(), 1.0, &CVirtualWorker::GetFactor2);
}

double CWorkerSwitcher::GetFactor1()
{
    return Call(m_active.load(), 1.0, &CVirtualWorker::GetFactor1);
}

void CWorkerSwitcher::GetModalState(int* absolute, int* constantSpeed, int* radiusMode, int* continuousPath)
{
    // The four outputs are not written without a worker; callers should initialise them.
    Call(m_active.load(), &CVirtualWorker::GetModalState, absolute, constantSpeed, radiusMode, continuousPath);
}

void CWorkerSwitcher::QueryTool(SIMPLE_TOOL_TYPE* tool)
{
    Call(m_active.load(), &CVirtualWorker::QueryTool, tool);
}

void CWorkerSwitcher::SetMachineState(const SIMPLE_TOOL_TYPE* tool)
{
    Call(m_active.load(), &CVirtualWorker::SetMachineState, tool);
}

void CWorkerSwitcher::QueryZeroOffset(int g, double* out)
{
    Call(m_active.load(), &CVirtualWorker::QueryZeroOffset, g, out);
}

int* CWorkerSwitcher::GetBreaks(int* out, int count)
{
    return Call(m_active.load(), out, &CVirtualWorker::GetBreaks, out, count);
}

int CWorkerSwitcher::GetTimeout()
{
    return Call(m_active.load(), 0, &CVirtualWorker::GetTimeout);
}

int CWorkerSwitcher::IsBusy()
{
    // With no worker the answer is 0, so a loop waiting for the end of work does not hang.
    return Call(m_active.load(), 0, &CVirtualWorker::IsBusy);
}

int CWorkerSwitcher::GetCurrentLine()
{
    return Call(m_active.load(), 0, &CVirtualWorker::GetCurrentLine);
}

int CWorkerSwitcher::GetCurrentFile()
{
    return Call(m_active.load(), 0, &CVirtualWorker::GetCurrentFile);
}

SOFT_LIMITS* CWorkerSwitcher::GetLimits(SOFT_LIMITS* out)
{
    return Call(m_active.load(), out, &CVirtualWorker::GetLimits, out);
}

void CWorkerSwitcher::SetParameter(const SourceRef* source, int kind, int index, double value)
{
    Call(m_active.load(), &CVirtualWorker::SetParameter, source, kind, index, value);
}

void CWorkerSwitcher::SetParameters(const double* P, int count)
{
    Call(m_active.load(), &CVirtualWorker::SetParameters, P, count);
}

int CWorkerSwitcher::TraceInstruction(const SourceRef* source, int kind, int argument)
{
    return Call(m_active.load(), 0, &CVirtualWorker::TraceInstruction, source, kind, argument);
}

void CWorkerSwitcher::ShowMessage(const SourceRef* source, const char* text)
{
    Call(m_active.load(), &CVirtualWorker::ShowMessage, source, text);
}

int CWorkerSwitcher::SpecialFunc(const SourceRef* source, int number, const float* letters, int letterCount, double* P,
                                 int count)
{
    // Pointers and counts go through as they came; the switcher checks none of them.
    return Call(m_active.load(), 0, &CVirtualWorker::SpecialFunc, source, number, letters, letterCount, P, count);
}

int CWorkerSwitcher::MessageToPanel(int post, unsigned message, uintptr_t wParam, intptr_t lParam)
{
    // Goes by m_active, not by ModeWorker as ActivatePanelFrame does, so in a mode outside 1 to 4
    // the message and the frame may belong to different workers.
    return Call(m_active.load(), 0, &CVirtualWorker::MessageToPanel, post, message, wParam, lParam);
}

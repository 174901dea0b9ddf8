// The run commands, the compile and start of a run, the run thread's reports and the marking of the
// running block.
#include "app/run_control.h"

#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <filesystem>

#include "app/tthread.h"
#include "core/script/script_messages.h"
#include "include/xexec.h"
#include "platform/text.h"

namespace {

constexpr const char* kEmergencyStopText =
    "Havarijní zastavení CNC programu (možná ztráta souřadnic a nutnost následné reference)\nHavarijní stop";
// How long a simulated run in block or step mode waits for the interface to show the block before
// deciding whether to stop there: long enough for a busy machine, so that no block is run through
// unseen; a stop or the end of the run ends the wait at once.
constexpr int kSimLineShownMs = 5000;

std::string UpperFolder(const std::string& path)
{
    std::string unified = path;
    std::replace(unified.begin(), unified.end(), '\\', '/');
    std::string folder = std::filesystem::path(unified).lexically_normal().parent_path().string();
    for (char& c : folder)
        c = platform::AsciiUpper(c);
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

}  // namespace

CRunControl::CRunControl(CRunEditors& editors, ToolChainCalls calls, RunHooks hooks, QObject* parent)
    : QObject(parent), m_editors(editors), m_calls(calls), m_hooks(std::move(hooks))
{
    // Runs only while a run goes on: started with the run, it stops itself once the run ended.
    m_timer.setInterval(kTimerMs);
    connect(&m_timer, &QTimer::timeout, this, &CRunControl::OnTimer);
}

CRunControl::~CRunControl()
{
    m_state = kRunClosing;
}

void CRunControl::Close()
{
    m_state = kRunClosing;
    m_timer.stop();
}

// ---- commands ----

void CRunControl::RunCommand(int targetState)
{
    if (m_state == kRunClosing)
        return;
    if (Compile(targetState)) {
        Execute(targetState, 0);
        return;
    }
    if (m_state == kRunIdle) {
        NoRun();  // nothing to run, or the compile failed
        return;
    }
    // A run exists: a waiting one goes on in the new state, a running one takes it at its next report.
    m_state = targetState;
    m_timer.start();
    RebuildBreakpoints();
    m_resume.Set();
}

void CRunControl::OnCncStart()
{
    if (m_state == kRunClosing || m_editorMode)
        return;
    const int target = m_workMode == kWorkContinuous ? kRunCncContinuous : kRunCncBlock;
    if (!Compile(target)) {
        if (m_state != kRunIdle) {
            m_state = target;
            m_timer.start();
            RebuildBreakpoints();
            m_resume.Set();
        } else {
            NoRun();
        }
        return;
    }
    int startLine = 0;
    if (m_startFromCursor) {
        const int editor = m_editors.ActiveEditor();
        const int line = editor >= 0 ? m_editors.CaretLine(editor) : 0;
        const std::string text = editor >= 0 ? m_editors.LineText(editor, line) : std::string();
        if (!m_hooks.askStartFromLine || !m_hooks.askStartFromLine(line, text)) {
            m_startFromCursor = false;
            FocusActive();
            return;
        }
        startLine = line;
    }
    m_startFromCursor = false;
    Execute(target, startLine);
}

void CRunControl::NoRun()
{
    // A failed compile that reported its error ends with the error's line; a command that found
    // nothing to run, or a compile refused without a report, ends here.
    {
        CThreadLock::Guard guard(m_lock);
        if (!m_errorText.empty())
            return;
    }
    std::string failure;
    if (m_compileFailed) {
        xexec error;
        if (m_calls.GetLastErrorInfo)
            m_calls.GetLastErrorInfo(&error);
        failure = !error.m_text.empty() ? error.m_text : "Překlad programu se nezdařil";
    }
    m_compileFailed = false;
    if (m_hooks.runEnded)
        m_hooks.runEnded(failure);
}

void CRunControl::SetStateValue(int state)
{
    m_state = state;
}

void CRunControl::SetWorkModeValue(int mode)
{
    m_workMode = mode;
}

void CRunControl::OnSimBreakAfterBlock()
{
    int expected = kRunSimContinuous;
    m_state.compare_exchange_strong(expected, kRunSimBlock);
}

void CRunControl::RunFromCaret(int targetState)
{
    if (m_state != kRunIdle || m_editorMode)
        return;
    if (!Compile(targetState)) {
        NoRun();
        return;
    }
    const int editor = m_editors.ActiveEditor();
    Execute(targetState, editor >= 0 ? m_editors.CaretLine(editor) : 0);
}

void CRunControl::OnSimToCursor()
{
    if (m_state != kRunIdle || m_editorMode)
        return;
    const int editor = m_editors.ActiveEditor();
    if (editor < 0)
        return;
    {
        CThreadLock::Guard guard(m_lock);
        m_runToFile = m_hooks.fileToIndex ? m_hooks.fileToIndex(m_editors.Path(editor)) : 0;
        m_runToLine = m_editors.CaretLine(editor);
    }
    RunCommand(kRunSimContinuous);
    if (m_state == kRunIdle) {  // nothing runs: no stop is left over for a later run
        CThreadLock::Guard guard(m_lock);
        m_runToLine = 0;
    }
}

void CRunControl::OnStartFromCursor()
{
    if (m_state == kRunClosing || m_editorMode)
        return;
    m_startFromCursor = !m_startFromCursor;
}

void CRunControl::OnCncBreak()
{
    if (m_state == kRunClosing)
        return;
    const int state = m_state;
    if (state == kRunCncContinuous || (state == kRunCncBlock && !m_waiting) || m_workMode == kWorkManual) {
        if (m_calls.Break)
            m_calls.Break();
    }
    m_startFromCursor = false;
}

void CRunControl::OnStop()
{
    if (m_state == kRunClosing)
        return;
    {
        CThreadLock::Guard guard(m_lock);
        m_runToLine = 0;
    }
    if (m_hooks.setInterrupt)
        m_hooks.setInterrupt();
    if (m_calls.Stop)
        m_calls.Stop();
    if (m_state == kRunIdle)
        ClearRunMarks();
    m_state = kRunIdle;
}

void CRunControl::OnCncStop()
{
    if (m_state == kRunClosing)
        return;
    OnStop();
    m_startFromCursor = false;
    PostShowLine(m_shownFile, m_lastLine);
}

void CRunControl::OnEmergencyStop()
{
    if (m_state == kRunClosing)
        return;
    if (m_hooks.setInterrupt)
        m_hooks.setInterrupt();
    if (m_calls.CentralStop)
        m_calls.CentralStop();
    m_state = kRunIdle;
    m_startFromCursor = false;
    if (m_hooks.errorBox)
        m_hooks.errorBox(kEmergencyStopText);
    if (m_hooks.emergencyStopShown)
        m_hooks.emergencyStopShown();
}

bool CRunControl::Compile(int)
{
    const int state = m_state;
    if (state != kRunIdle && state != kRunError)
        return false;
    // Its line is written when the compile returns, whichever way.
    CSimpleProfiler profiler("Compile", false, false, [this](const std::string& line) {
        if (m_hooks.debugOutput)
            m_hooks.debugOutput(line);
    });
    const int editor = m_editors.ActiveEditor();
    if (editor < 0)
        return false;
    // The last run's output goes before the compile, not when the run starts: what the compile
    // says of the program (its warnings) heads the new run's output.
    if (m_hooks.clearRunOutput)
        m_hooks.clearRunOutput();
    if (m_calls.BreakHelp)
        m_calls.BreakHelp();
    m_compileFailed = false;
    const std::string path = m_editors.Path(editor);
    int result = -1;
    if (m_calls.Compile) {
        int lineCount = 0;
        std::string text;
        const bool need = m_calls.NeedCompile && m_calls.NeedCompile(path.c_str()) != 0;
        if (need)
            text = m_editors.Text(editor, &lineCount);
        if (need && !text.empty())
            result = m_calls.Compile(text.c_str(), int(text.size() + 1), lineCount, path.c_str());
        else
            result = m_calls.Compile(nullptr, 0, 0, "");  // binds the chain of the last compile
    }
    if (result == 0) {
        RebuildBreakpoints();
        CThreadLock::Guard guard(m_lock);
        m_errorText.clear();
        return true;
    }
    m_state = kRunIdle;
    m_compileFailed = true;
    return false;
}

void CRunControl::Execute(int state, int startLine)
{
    PrepareRun();
    m_state = state;
    m_startLine = startLine;
    m_lastLine = 0;
    m_lastFile = 0;
    m_timerLine = -1;
    m_timerFile = -1;
    m_timer.start();
    m_resume.Reset();
    m_ack.Reset();

    const int editor = m_editors.ActiveEditor();
    if (editor >= 0 && m_editors.NeedUserParamDialog(editor)) {
        m_dialogOpen = true;
        const int answer = m_editors.EditUserParams(editor, true);
        m_dialogOpen = false;
        if (answer != 6) {
            ClearRunMarks();
            m_state = kRunIdle;
            return;
        }
    }

    double values[kParameterCount] = {};
    if (m_hooks.readIniParameters)
        m_hooks.readIniParameters(values, kParameterCount);
    if (editor >= 0)
        m_editors.GetUserParamValues(editor, values, kParameterCount);
    if (m_hooks.setParameterValues)
        m_hooks.setParameterValues(values, kParameterCount);

    const int test = (state == kRunSimTest || state == kRunCncTest) ? 1 : 0;
    if (!m_calls.DoExecute || m_calls.DoExecute(startLine, 1, test, values, kParameterCount) != 0) {
        ScriptDebugOutput("ToolChain::DoExecute in separate thread error...\n");
        ClearRunMarks();  // the state stays; Stop returns the pane to idle
    }
}

void CRunControl::PrepareRun()
{
    const bool save = m_hooks.saveBeforeRun && m_hooks.saveBeforeRun();
    const bool backup = m_hooks.createBackup && m_hooks.createBackup();
    if (save && m_hooks.pauseFileWatcher)
        m_hooks.pauseFileWatcher(true);
    for (int i = 0; i < m_editors.EditorCount(); ++i) {
        if (save && m_editors.IsModified(i))
            m_editors.Save(i, backup);
        m_editors.SetRunning(i, true);
    }
    if (save) {
        if (m_calls.UpdateLibrary)
            m_calls.UpdateLibrary();
        if (m_hooks.pauseFileWatcher)
            m_hooks.pauseFileWatcher(false);
    }
}

void CRunControl::ClearRunMarks()
{
    for (int i = 0; i < m_editors.EditorCount(); ++i)
        m_editors.SetRunning(i, false);
}

void CRunControl::RebuildBreakpoints()
{
    // Built on the GUI thread from the editors; the run thread only reads the list.
    std::vector<BREAKPOINT_FILE> list;
    const int active = m_editors.ActiveEditor();
    auto collect = [&](int editor) {
        BREAKPOINT_FILE record;
        record.lines = m_editors.BreakpointLines(editor);
        if (record.lines.empty())
            return;
        record.fileIndex = m_hooks.fileToIndex ? m_hooks.fileToIndex(m_editors.Path(editor)) : 0;
        list.push_back(std::move(record));
    };
    if (active >= 0)
        collect(active);
    for (int i = 0; i < m_editors.EditorCount(); ++i) {
        if (i != active)
            collect(i);
    }
    CThreadLock::Guard guard(m_lock);
    m_breakpoints = std::move(list);
}

// ---- reports (run thread) ----

void CRunControl::PostShowLine(int file, int line, bool errorReport)
{
    QPointer<CRunControl> self(this);
    const uint64_t number = ++m_linesPosted;
    QMetaObject::invokeMethod(
        this,
        [self, file, line, number, errorReport] {
            if (!self)
                return;
            self->ShowLine(file, line, errorReport);
            uint64_t shown = self->m_linesShown.load();
            while (shown < number && !self->m_linesShown.compare_exchange_weak(shown, number)) {
            }
            self->m_lineShown.Set();
        },
        Qt::QueuedConnection);
}

void CRunControl::WaitLinesShown(int timeoutMs)
{
    const uint64_t wanted = m_linesPosted.load();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (m_linesShown.load() < wanted) {
        if (m_state == kRunIdle || m_state == kRunClosing)
            return;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return;
        m_lineShown.Wait(static_cast<int>(std::min<long long>(left.count(), 50)));
    }
}

void CRunControl::SetPendingText(const char* text)
{
    CThreadLock::Guard guard(m_lock);
    m_pendingText = text;
}

int CRunControl::ReportState(int line, int file, const char* text, int noStop, int force, const double* values,
                             int count)
{
    if (line == m_lastLine && file == m_lastFile && file != -1 && !force)
        return m_state;  // a position is reported once
    m_lastLine = line;
    const bool hasText = text && *text;
    if (file == -1 || file == -2) {
        if (hasText && m_hooks.message)
            m_hooks.message(text);
        if (file == -1 && line != 0) {
            PostShowLine(m_lastFile, line);
            if (m_state != kRunSimTest && m_state != kRunCncTest)
                m_ack.Wait(100);
        }
        if (m_hooks.setParameterValues)
            m_hooks.setParameterValues(values, count);
        return m_state;
    }
    m_lastFile = file;
    auto stop = [&] {
        if (m_hooks.setParameterValues)
            m_hooks.setParameterValues(values, count);
        WaitForUser(line, file, text);
    };
    const int state = m_state;
    switch (state) {
    case kRunCncTest:
        return state;
    case kRunSimTest:
        if (IsBreakpoint(line, file)) {
            PostShowLine(file, line);
            if (m_hooks.setParameterValues)
                m_hooks.setParameterValues(values, count);
            if (m_hooks.testBreakpointReached) {
                QMetaObject::invokeMethod(this, m_hooks.testBreakpointReached, Qt::QueuedConnection);
            }
            WaitForUser(line, file, text);
        }
        return m_state;
    default:
        break;
    }
    const bool continuous = state == kRunSimContinuous || state == kRunCncContinuous;
    if (hasText) {
        if (continuous)
            SetPendingText(text);
        else if (m_hooks.message)
            m_hooks.message(text);
    }
    if (line >= 1 && file >= 1 && !continuous)
        PostShowLine(file, line);
    switch (state) {
    case kRunSimContinuous:
        if (IsBreakpoint(line, file) || force)
            stop();
        break;
    case kRunSimBlock:
        WaitLinesShown(kSimLineShownMs);
        if (m_shownFile == file || force)
            stop();
        break;
    case kRunSimStep:
        WaitLinesShown(kSimLineShownMs);
        stop();
        break;
    case kRunCncContinuous:
        if (!noStop && (IsBreakpoint(line, file) || force))
            stop();
        break;
    case kRunCncBlock:
        WaitLinesShown(100);
        if (m_shownFile == file || force)
            stop();
        break;
    default:
        break;
    }
    if (force) {
        m_lastLine = 0;
        m_lastFile = 0;
    }
    return m_state;
}

void CRunControl::WaitForUser(int line, int file, const char* text)
{
    // A stopped run never goes on: not even when nobody is there to give the Start (a signal's end
    // stops the run and then turns the process unattended, and the stop may meet this on the way).
    const auto stopped = [this] { return m_state == kRunIdle || m_state == kRunClosing; };
    if (stopped())
        throw xbreak(0, 0);
    if (m_hooks.answerStop && m_hooks.answerStop(line, file, text ? text : "")) {
        if (stopped())
            throw xbreak(0, 0);
        return;  // on in the same state, as Start in the run's own work mode goes on
    }
    struct Waiting {
        std::atomic<bool>& flag;
        explicit Waiting(std::atomic<bool>& f) : flag(f) { flag = true; }
        ~Waiting() { flag = false; }
    } waiting(m_waiting);
    while (!stopped()) {
        if (m_resume.Wait(100))
            return;  // the breakpoints were rebuilt by the command that resumed
    }
    throw xbreak(0, 0);
}

void CRunControl::ReportBlock(int line, int file, const char* text)
{
    const int state = m_state;
    if (state == kRunSimTest || state == kRunCncTest)
        return;
    if (text && *text) {
        if (state == kRunSimContinuous || state == kRunCncContinuous)
            SetPendingText(text);
        else if (m_hooks.message)
            m_hooks.message(text);
    }
    if (line >= 1 && file >= 1) {
        m_lastLine = line;
        m_lastFile = file;
        PostShowLine(file, line);
    }
}

bool CRunControl::IsBreakpoint(int line, int file)
{
    CThreadLock::Guard guard(m_lock);
    if (m_runToLine > 0 && line == m_runToLine && file == m_runToFile) {
        m_runToLine = 0;  // stops once
        return true;
    }
    for (const BREAKPOINT_FILE& record : m_breakpoints) {
        if (record.fileIndex == file)
            return std::find(record.lines.begin(), record.lines.end(), line) != record.lines.end();
    }
    return false;
}

void CRunControl::ReportError(int line, int file, const char* text)
{
    // Only the GUI thread sets the acknowledgement: a compile error reported there does not wait.
    if (QThread::currentThread() != thread())
        m_ack.Wait(1000);
    // The tool chain keeps the error it reports: its flag tells whether the user has seen it.
    xexec kept;
    if (m_calls.GetLastErrorInfo)
        m_calls.GetLastErrorInfo(&kept);
    {
        // The text and the state change together: a line shown meanwhile sees both or neither.
        CThreadLock::Guard guard(m_lock);
        m_errorText = text ? text : "";
        m_errorShown = kept.m_flag == xexec::kShownFlag;
        m_state = kRunError;
    }
    PostShowLine(file, line, true);
}

void CRunControl::EndOfRun()
{
    {
        CThreadLock::Guard guard(m_lock);
        m_runToLine = 0;
    }
    m_state = kRunIdle;
    const int line = m_lastLine;
    const int file = m_lastFile;
    if (line > 0 && file > 0)
        PostShowLine(file, line);
    else
        PostShowLine(0, 0);
}

bool CRunControl::IsStepping() const
{
    const int state = m_state;
    return state == kRunSimBlock || state == kRunSimStep || state == kRunCncBlock;
}

// ---- GUI thread ----

void CRunControl::OnShowLine(int file, int line)
{
    ShowLine(file, line, false);
}

void CRunControl::ShowLine(int file, int line, bool errorReport)
{
    // An error is shown, and the run it ended comes to its end, by the error report's own line
    // only: a line of the run (the timer's, an earlier report's) that arrives while the error waits
    // for it is dropped, so that it can neither take the error's text nor end the run without it.
    std::string error;
    bool errorShown = false;
    {
        CThreadLock::Guard guard(m_lock);
        if (errorReport) {
            error.swap(m_errorText);
            errorShown = m_errorShown;
        } else if (m_state == kRunError || !m_errorText.empty()) {
            m_ack.Set();
            return;
        }
    }
    const bool errorPending = !error.empty();
    std::string name;
    if (file > 0 && m_hooks.indexToFile) {
        name = m_hooks.indexToFile(file);
        const int state = m_state;
        if (state == kRunSimStep || errorPending) {
            const bool debug = m_hooks.isDebugMode && m_hooks.isDebugMode();
            const bool inLibrary = m_hooks.libraryPath && !m_hooks.libraryPath().empty() &&
                                   UpperFolder(name) == UpperFolder(m_hooks.libraryPath() + "/x");
            if (!inLibrary || debug || state == kRunSimStep)
                m_editors.OpenFile(name);
        }
    }
    if (errorReport) {
        int expected = kRunError;
        m_state.compare_exchange_strong(expected, kRunIdle);
    }
    if (m_state == kRunIdle)
        ClearRunMarks();
    if (!name.empty() && line > 0) {
        const int editor = m_editors.FindEditor(name);
        if (editor >= 0) {
            if (editor != m_editors.ActiveEditor())
                m_editors.Activate(editor);
            const int state = m_state;
            if (state != kRunIdle) {
                m_editors.MarkRunLine(editor, line - 1, state != kRunSimContinuous);
            } else {
                m_editors.GotoLine(editor, line - 1);
                // The line of an error keeps its mark until the next run clears the marks.
                if (errorPending)
                    m_editors.MarkRunLine(editor, line - 1, true);
            }
            m_shownFile = file;
        }
    }
    m_ack.Set();
    // One error, one message: an error the user has read in the dialog that ended the run is only
    // written to the output pane.
    const auto& tell = errorShown ? m_hooks.errorLine : m_hooks.errorBox;
    if (!error.empty() && tell)
        tell(error);
    if (m_state == kRunIdle) {
        FocusActive();
        if (m_hooks.runEnded)
            m_hooks.runEnded(error);
    }
}

void CRunControl::OnTimer()
{
    const int state = m_state;
    if (state == kRunIdle || state == kRunError || state == kRunClosing) {
        m_timer.stop();  // the run ended: nothing to follow until the next one
        return;
    }
    if (state != kRunSimContinuous && state != kRunCncContinuous)
        return;
    const int line = m_lastLine;
    const int file = m_lastFile;
    if (line == m_timerLine && file == m_timerFile)
        return;
    m_timerLine = line;
    m_timerFile = file;
    m_ack.Reset();
    OnShowLine(file, line);
    std::string text;
    {
        CThreadLock::Guard guard(m_lock);
        text.swap(m_pendingText);
    }
    if (!text.empty() && m_hooks.message)
        m_hooks.message(text);
}

void CRunControl::FocusActive()
{
    const int editor = m_editors.ActiveEditor();
    if (editor >= 0)
        m_editors.Focus(editor);
}

void CRunControl::FillContext(CommandContext& context)
{
    const int editor = m_editors.ActiveEditor();
    context.workMode = m_workMode;
    context.runState = m_state;
    context.waiting = m_waiting;
    context.dialogOpen = m_dialogOpen;
    context.editorMode = m_editorMode;
    context.startFromCursor = m_startFromCursor;
    context.hasActiveEditor = editor >= 0;
    context.activeHasUserParams = editor >= 0 && m_editors.HasUserParams(editor);
    context.driverBusy = m_calls.IsDriverBusy ? m_calls.IsDriverBusy() : 0;
}

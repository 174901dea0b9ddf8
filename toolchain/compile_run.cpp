// Compiling and running through the active chain: the busy state, the run thread, the handlers that
// turn every error, break and fault of a compile or run into a result, the last error and break,
// machine runs, and the tool-tip and help requests under the help lock.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>

#include "core/script/script_messages.h"
#include "include/CVirtualMathCalc.h"
#include "include/CVirtualWorker.h"
#include "platform/prompt.h"
#include "toolchain/fault_translation.h"
#include "toolchain/file_to_buffer.h"
#include "toolchain/message_format.h"
#include "toolchain/tool_chain.h"
#include "toolchain/toolchain_messages.h"

namespace {

// A file the compile was asked to read that cannot be read.
constexpr const char* kFileUnreadable = "Soubor nelze přečíst: %s";

// Tells the worker that the program ended where the tool chain aborted it ("__end__", line 0). An
// error of the worker's own clean-up must not replace the one that ended the run.
void EndAbortedProgram(CVirtualWorker* worker, bool stop)
{
    if (!worker)
        return;
    try {
        if (stop)
            worker->Stop();
        const SourceRef end{0, kFileIndexEnd};
        worker->EndProgram(&end);
    } catch (...) {
        ScriptDebugOutput("CToolChain: the worker failed to end an aborted program\n");
    }
}

}  // namespace

// ---- busy state and the last error ----

bool CToolChain::Claim(Activity activity)
{
    // The exchange writes the value it found into its first argument, so the expected 0 needs a
    // local. Only one of several threads claiming at once gets true; a caller that gets false
    // holds nothing and must not call Release.
    int idle = 0;
    return m_activity.compare_exchange_strong(idle, activity);
}

void CToolChain::ClearLastError()
{
    // One lock covers the record and both flags, so a reader never sees a flag that belongs to
    // another record. The two break words stay as they are here, unlike at the start of
    // RunHandlers.
    std::lock_guard lock(m_lastMutex);
    m_lastError = xexec::Cleared();
    m_errorFlag = false;
    m_breakFlag = false;
}

void CToolChain::KeepError(const xexec& error)
{
    std::lock_guard lock(m_lastMutex);
    m_lastError = error;
    m_errorFlag = true;
    m_breakFlag = false;
}

void CToolChain::KeepBreak(const xbreak& stop)
{
    // The flags exclude each other: keeping a break drops the error flag, and KeepError drops the
    // break flag. m_lastError itself is not touched.
    std::lock_guard lock(m_lastMutex);
    m_lastBreak[0] = stop.m_first;
    m_lastBreak[1] = stop.m_second;
    m_breakFlag = true;
    m_errorFlag = false;
}

void CToolChain::ReportKeptError()
{
    // Works on a copy, so the lock is already released when the host is called and the host may
    // ask for the last error from inside ReportError. The text pointer it gets belongs to this
    // local and ends with the call.
    xexec error;
    if (!GetLastError(&error) || !m_host)
        return;
    const MESSAGE_RECORD record{error.m_code, 0, error.m_line, error.m_fileIndex};
    m_host->ReportError(error.m_line, error.m_fileIndex, error.m_text.c_str(), &record);
}

bool CToolChain::GetLastError(xexec* out) const
{
    // A null out just asks whether there is an error. When the answer is false, out is left
    // unchanged.
    std::lock_guard lock(m_lastMutex);
    if (!m_errorFlag)
        return false;
    if (out)
        *out = m_lastError;
    return true;
}

xexec CToolChain::LastErrorRecord() const
{
    std::lock_guard lock(m_lastMutex);
    return m_lastError;
}

bool CToolChain::GetLastBreak(int32_t words[2]) const
{
    // The words are filled in even when the answer is false, so the return value alone tells
    // whether they belong to a current break.
    std::lock_guard lock(m_lastMutex);
    words[0] = m_lastBreak[0];
    words[1] = m_lastBreak[1];
    return m_breakFlag;
}

// ---- the run thread ----

template <class Body>
int CToolChain::StartThread(int claim, Body body)
{
    // A start has to pass two gates: the thread flag first, then the activity. Whoever fails at
    // the second must give the first back, or no run thread could ever start again.
    bool none = false;
    if (!m_threadActive.compare_exchange_strong(none, true))
        return -1;
    if (!Claim(static_cast<Activity>(claim))) {
        m_threadActive.store(false);
        return -1;
    }
    // The previous run thread has ended its work (it cleared the flag); collect it.
    if (m_runThread.joinable())
        m_runThread.join();
    // std::thread throws system_error when the system cannot start a thread. The body that would
    // have cleared both gates then never runs, so the handler clears them here.
    try {
        m_runThread = std::thread([this, body]() {
            m_runThreadId.store(static_cast<uint64_t>(std::hash<std::thread::id>()(std::this_thread::get_id())));
            // Compile and Run enable this on the caller's thread, but CompileClaimed and
            // RunClaimed do not, so the new thread has to do it before its body.
            EnableFaultTranslation();
            // The body must handle its own exceptions: one that left the thread function would end
            // the process through std::terminate. That is why the bodies go through CompileClaimed
            // and RunHandlers.
            body();
            // The thread flag goes first: whoever sees the tool chain idle may start the next thread.
            m_threadActive.store(false);
            Release();
        });
    } catch (const std::system_error&) {
        Release();
        m_threadActive.store(false);
        return -1;
    }
    // Zero means only that the thread has started. How the work ended is learnt from the last
    // error or break and from the host's reports.
    return 0;
}

void CToolChain::JoinRunThread()
{
    // A thread cannot join itself, so a call made from the run thread, such as from a host
    // callback, returns without waiting.
    if (m_runThread.joinable() && m_runThread.get_id() != std::this_thread::get_id())
        m_runThread.join();
}

void CToolChain::StopAndJoinRunThread()
{
    if (!m_runThread.joinable() || m_runThread.get_id() == std::this_thread::get_id())
        return;
    // A request can land before the run has begun (or between its compile and its run) and be
    // forgotten when the run starts: it is repeated until the thread says its work is done.
    constexpr auto kRepeatEvery = std::chrono::milliseconds(5);
    while (HasRunThread()) {
        if (IsCompiling() && m_host)
            m_host->SetInterrupt(true);
        // StopCNC does nothing unless a run is under way, while StopRun stops the worker in any
        // state, so repeating both while the thread is still compiling or finishing is expected.
        StopCNC();
        StopRun(false);
        std::this_thread::sleep_for(kRepeatEvery);
    }
    m_runThread.join();
}

// ---- compile ----

int CToolChain::Compile(const char* text, int length, int lineCount, const char* path)
{
    EnableFaultTranslation();
    ClearLastError();  // a refused compile leaves the last error cleared too
    // The first check keeps a busy tool chain from being reactivated under its current work. Claim
    // below is what decides, because another thread may claim between the two.
    if (IsBusy())
        return -1;
    ActivateDefault();
    if (!Claim(kCompiling))
        return -1;
    const int result = CompileClaimed(text, length, lineCount, path);
    Release();
    return result;
}

// The caller must already hold the activity and releases it afterwards. Answers 0 for success, 1
// for a compile error, 2 for a break, and -1 for no active chain, a fault, lack of memory or any
// other exception.
int CToolChain::CompileClaimed(const char* text, int length, int lineCount, const char* path)
{
    TOOL_CHAIN* chain = m_activeChain;
    if (!chain)
        return -1;
    // Owns the text read from disk. It is declared outside the inner block because text points
    // into it until the compiler has returned.
    std::unique_ptr<char[]> fileText;
    try {
        // The inner block catches only the file error and throws a source error in its place to
        // the handlers below. Without it, filesystem_error would reach the std::exception handler
        // and show a box instead of being reported at the file.
        try {
            // Only a null text means "read the file". An empty but non-null text is compiled as an
            // empty program, even when a path is given.
            if (!text && length == 0 && path && *path) {
                // Asked to compile a file from disk: one that cannot be read is an error of the
                // compile, never an empty program compiled with success.
                fileText = CFileToBuffer().Read(path, &length, &lineCount);
                text = fileText.get();
            }
        } catch (const std::filesystem::filesystem_error& error) {
            const int fileIndex = m_host ? m_host->FileToIndex(path) : kFileIndexEnd;
            const std::string message = host_text::Format(kFileUnreadable, error.code().message().c_str());
            throw MakeSourceError(m_host, -1, fileIndex, 0, message, path);
        }
        if (text) {
            const int fileIndex = m_host ? m_host->FileToIndex(path ? path : "") : kFileIndexEnd;
            // Clears an interrupt left from an earlier request. One that lands just before this
            // line is wiped too, which is why StopAndJoinRunThread keeps repeating its own.
            if (chain->host)
                chain->host->SetInterrupt(false);
            chain->compiler->Init(chain->host);
            chain->compiler->Compile(text, length, lineCount, fileIndex);
        }
        BindChain(chain, 0);
        return 0;
    } catch (const xexec& error) {
        // The error has to be kept before it is reported, because ReportKeptError reads the kept
        // copy.
        KeepError(error);
        ReportKeptError();
        chain->compiler->Flush();
        return 1;
    } catch (const xbreak& stop) {
        KeepBreak(stop);
        chain->compiler->Flush();
        return 2;
    } catch (const COXSEHException& fault) {
        DescribeFault(fault.GetFaultCode());
        chain->compiler->Flush();
        // Sets the error flag with a default record, so GetLastError answers true although nothing
        // goes through ReportError. The same holds for the two handlers below.
        KeepError(xexec());
        return -1;
    } catch (const std::bad_alloc&) {
        if (m_host) {
            const MESSAGE_RECORD record{toolchain_text::kOutOfMemory, 0, 0, -1};
            m_host->Trace(&record, kMsgShowPane, "%s", m_outOfMemoryText.c_str());
        }
        chain->compiler->Flush();
        KeepError(xexec());
        return -1;
    } catch (const std::exception& error) {
        platform::Prompt(error.what(), {}, platform::box::IconStop | platform::box::TopMost, platform::answer::Ok);
        chain->compiler->Flush();
        KeepError(xexec());
        return -1;
    }
}

int CToolChain::NeedCompile(const char* path)
{
    // When the question cannot be put to a compiler, the answer is 1, so the caller is told to
    // compile rather than to rely on an old program.
    if (IsBusy() || !m_activeChain || !m_host)
        return 1;
    m_activeChain->compiler->Init(m_activeChain->host);
    return m_activeChain->compiler->NeedCompile(m_host->FileToIndex(path ? path : ""));
}

// ---- run ----

template <class Body>
int CToolChain::RunHandlers(Body body)
{
    {
        // Every run starts with no error and no break, so what is found afterwards comes from this
        // run. The break words are zeroed as well.
        std::lock_guard lock(m_lastMutex);
        m_lastError = xexec::Cleared();
        m_errorFlag = m_breakFlag = false;
        m_lastBreak[0] = m_lastBreak[1] = 0;
    }
    TOOL_CHAIN* chain = m_activeChain;
    CVirtualWorker* worker = chain ? chain->worker : nullptr;
    try {
        // With no active chain the body is skipped, yet the host still gets EndOfRun and the
        // answer is 0.
        if (chain)
            body(chain);
        // Called inside the try block, so an exception thrown by the host's EndOfRun is handled
        // like an error of the run itself.
        if (m_host)
            m_host->EndOfRun();
        return 0;
    } catch (const xexec& error) {
        // The worker is stopped and its program ended before the error is kept and reported, so
        // that has been attempted by the time the host hears of the failure.
        EndAbortedProgram(worker, true);
        KeepError(error);
        ReportKeptError();  // the error report ends the run for the host: no EndOfRun
        return 1;
    } catch (const xbreak& stop) {
        KeepBreak(stop);
        // A break ends the program without the Stop that the error handlers ask for, and the host
        // gets the ordinary EndOfRun.
        EndAbortedProgram(worker, false);
        if (m_host)
            m_host->EndOfRun();
        return 2;
    } catch (const COXSEHException& fault) {
        // A fault ends the run as an error: the host hears of it as of any error, never as a
        // normal end.
        EndAbortedProgram(worker, true);
        DescribeFault(fault.GetFaultCode());
        std::string text = FaultText(fault.GetFaultCode());
        if (text.empty())
            text = fault.ClassName();
        KeepError(xexec(xexec::kDefaultCode, text, -1, -1));
        ReportKeptError();
        return -1;
    } catch (const std::bad_alloc&) {
        EndAbortedProgram(worker, true);
        // The -1 values give neither a line nor a file, since the failure has no known place in
        // the program. This handler must stand before the std::exception one, as bad_alloc derives
        // from it.
        KeepError(xexec(xexec::kDefaultCode, m_outOfMemoryText, -1, -1));
        ReportKeptError();
        return -1;
    } catch (const std::exception& error) {
        EndAbortedProgram(worker, true);
        KeepError(xexec(xexec::kDefaultCode, error.what(), -1, -1));
        ReportKeptError();
        return -1;
    }
}

int CToolChain::Run(int entryLine, int mode)
{
    EnableFaultTranslation();
    if (!Claim(kRunning))
        return -1;
    const int result = RunClaimed(entryLine, mode);
    Release();
    return result;
}

int CToolChain::RunClaimed(int entryLine, int mode)
{
    // Capturing by reference works because RunHandlers calls the body before it returns. The
    // bodies given to StartThread outlive their caller's frame and so capture by value.
    return RunHandlers([&](TOOL_CHAIN* chain) {
        chain->executor->Execute(chain->compiler->GetBinary(), static_cast<unsigned>(entryLine), mode, m_runParams,
                                 kParamCount);
    });
}

int CToolChain::DoExecute(int entryLine, bool inThread, int mode, const double* params, int count)
{
    // Checked before the copy below, so that a refused call cannot change the parameters a current
    // run is using.
    if (IsBusy() || HasRunThread())
        return -1;
    // A count above kParamCount is cut to it. A smaller one replaces only the first entries: with
    // a count of 2, entries 0 and 1 change and the rest keep their earlier values, and the
    // executor is still given all kParamCount.
    const unsigned copied = std::min(static_cast<unsigned>(count), static_cast<unsigned>(kParamCount));
    if (params && copied > 0)
        std::memcpy(m_runParams, params, copied * sizeof(double));
    if (inThread)
        return StartThread(kRunning, [this, entryLine, mode]() { RunClaimed(entryLine, mode); });
    return Run(entryLine, mode);
}

int CToolChain::CompileAndExecuteAll(const char* text, int length, int lineCount, const char* path, bool inThread)
{
    if (IsBusy() || HasRunThread())
        return -1;
    if (!inThread) {
        const int result = Compile(text, length, lineCount, path);
        return result == 0 ? Run(0, 0) : result;
    }
    ActivateDefault();
    // Remembered separately because the copy below turns a null text into an empty string, and
    // CompileClaimed treats the two differently: null with a path reads the file.
    const bool hasText = text != nullptr;
    // The thread may outlive the caller's buffers, so it gets its own copies. A length of 5 copies
    // five bytes; a length of 0 or less copies up to the terminating zero.
    std::string textCopy =
        hasText ? std::string(text, length > 0 ? static_cast<size_t>(length) : std::strlen(text)) : std::string();
    const bool hasPath = path != nullptr;
    std::string pathCopy = hasPath ? path : "";
    return StartThread(kCompiling, [this, textCopy, hasText, lineCount, pathCopy, hasPath]() {
        ClearLastError();
        const int result = CompileClaimed(hasText ? textCopy.c_str() : nullptr, static_cast<int>(textCopy.size()),
                                          lineCount, hasPath ? pathCopy.c_str() : nullptr);
        if (result != 0)
            return;
        m_activity.store(kRunning);  // from compiling straight to running: no request slips in between
        RunClaimed(0, 0);
    });
}

int CToolChain::CompileFromFile(const char* path)
{
    if (IsBusy())
        return 1;
    // Without a path there is nothing to read: Compile runs on the calling thread, clears the last
    // error and binds the chain without compiling anything.
    if (!path)
        return Compile(nullptr, 0, 0, nullptr);
    ActivateDefault();
    std::string pathCopy = path;
    return StartThread(kCompiling, [this, pathCopy]() {
        ClearLastError();
        CompileClaimed(nullptr, 0, 0, pathCopy.c_str());
    });
}

// ---- machine runs ----

int CToolChain::StartCNC(int mode)
{
    if (IsCompiling())
        return -1;
    // During a run the request goes to the active worker. Only an idle tool chain starts a new run
    // thread, and there mode takes effect.
    if (IsRunning()) {
        CVirtualWorker* worker = m_activeWorker;
        return worker ? worker->StartCNC() : -1;
    }
    return StartThread(kRunning, [this, mode]() { CNCRunClaimed(mode); });
}

int CToolChain::CNCRunClaimed(int mode)
{
    return RunHandlers([&](TOOL_CHAIN* chain) {
        static constexpr int kStartModes[] = {0, 1, 2, 10, 20};
        // A mode outside the list, such as 3, starts nothing, but RunHandlers still ends it as a
        // normal run: EndOfRun and the answer 0.
        if (std::find(std::begin(kStartModes), std::end(kStartModes), mode) == std::end(kStartModes))
            return;
        chain->executor->StartCNC(chain->compiler->GetBinary(), mode);
        if (mode == 1 && m_activeWorker)
            m_activeWorker->AfterStartCNC();
    });
}

int CToolChain::ResetCNC(int count, const double* values)
{
    // What a reset does depends on the state: a compile is only interrupted, a run only has its
    // worker stopped, and the executor's reset is reached only when idle. Both busy cases answer 0
    // although count and values were not used.
    if (IsCompiling()) {
        if (m_host)
            m_host->SetInterrupt(true);
        return 0;
    }
    ActivateDefault();
    CVirtualWorker* worker = ActiveChainWorker();
    if (IsRunning()) {
        if (worker)
            worker->Stop();
        return 0;
    }
    if (worker)
        worker->Stop();
    return m_activeChain ? m_activeChain->executor->ResetCNC(count, values) : -1;
}

int CToolChain::SetGCodeParameters(const GCODE_PARAMS* block)
{
    ActivateDefault();
    return m_activeChain ? m_activeChain->executor->SetGCodeParameters(block) : -1;
}

void CToolChain::StopRun(bool central)
{
    // The executor is told only while a run is active, but the worker is stopped in every state;
    // central chooses which of its two stops is used.
    if (IsRunning() && m_activeChain)
        m_activeChain->executor->StopRun();
    if (CVirtualWorker* worker = ActiveChainWorker())
        central ? worker->CentralStop() : worker->Stop();
}

void CToolChain::StopCNC()
{
    if (!IsRunning() || !m_activeChain)
        return;
    // Only one of the two gets the break: the calculator when the chain has one, otherwise the
    // worker.
    if (m_activeChain->calc)
        m_activeChain->calc->Break();
    else if (m_activeChain->worker)
        m_activeChain->worker->Break();
}

// ---- help ----

namespace {

template <class Body>
const char* HelpRequest(CThreadLock& lock, const char* what, Body body)
{
    // Held for the whole request, so tool-tip and help requests take turns on the compilers and
    // executors. A failure goes only to the debug output and answers null, leaving the last error
    // of the real compile or run alone.
    CThreadLock::Guard guard(lock);
    EnableFaultTranslation();
    try {
        return body();
    } catch (const xexec& error) {
        ScriptDebugOutput(("CToolChain::" + std::string(what) + " exception:\n" + error.m_text + "\n").c_str());
    } catch (const COXSEHException& fault) {
        DescribeFault(fault.GetFaultCode());
    } catch (const std::exception&) {
        ScriptDebugOutput(("CToolChain::" + std::string(what) + " CException\n").c_str());
    }
    return nullptr;
}

}  // namespace

TOOL_CHAIN* CToolChain::FindChain(const char* extension) const
{
    // A null extension matches nothing, and the first matching chain wins. The pointer is
    // borrowed: m_chains keeps the ownership.
    for (const auto& chain : m_chains) {
        if (extension && chain->extension == extension)
            return chain.get();
    }
    return nullptr;
}

const char* CToolChain::GetToolTip(const char* text, int cursorOffset, const char* extension)
{
    return HelpRequest(m_helpLock, "GetToolTip", [&]() -> const char* {
        TOOL_CHAIN* chain = FindChain(extension);
        if (!chain || !text)
            return nullptr;
        if (chain->calc)
            chain->calc->SetWorker(chain->worker);
        // The text is compiled as a single line of file 0, with the cursor given as an offset into
        // it.
        CompiledProgram* program =
            chain->compiler->CompileForHelp(chain->host, 0, text, static_cast<int>(std::strlen(text)), 1, cursorOffset);
        return chain->executor->GetToolTip(program, chain->calc);
    });
}

const char* CToolChain::GetHTMLHelp(int fileIndex, const char* text, int length, int lineCount, int cursorOffset,
                                    const char* extension, double* letters, int letterCount, double* params,
                                    int paramCount)
{
    return HelpRequest(m_helpLock, "GetHTMLHelp", [&]() -> const char* {
        TOOL_CHAIN* chain = FindChain(extension);
        if (!chain)
            return nullptr;
        if (chain->calc)
            chain->calc->SetWorker(chain->worker);
        CompiledProgram* program =
            chain->compiler->CompileForHelp(chain->host, fileIndex, text, length, lineCount, cursorOffset);
        // The executor is given the last line counted from zero: a text of 10 lines passes 9.
        return chain->executor->GetHTMLHelp(fileIndex, lineCount - 1, program, chain->host, chain->calc, letters,
                                            letterCount, params, paramCount);
    });
}

void CToolChain::BreakHelp()
{
    // Takes no help lock, because the request to be broken is holding it and waiting would deliver
    // the break too late. Every chain is told, since nothing here records which one is serving the
    // request.
    for (auto& chain : m_chains) {
        chain->compiler->BreakCompile();
        chain->executor->BreakExecute();
    }
}

void CToolChain::FreeCompilers()
{
    for (auto& chain : m_chains)
        chain->compiler->FreeResources();
}

// Module objects of the plug-in libraries: identity check from the file, loading, binding by name
// and the calls with their answers for missing entry points.
#include "toolchain/dll_module.h"

#include <filesystem>
#include <string>

#include "core/script/script_messages.h"
#include "include/CVirtualScriptApp.h"
#include "platform/prompt.h"
#include "toolchain/toolchain_messages.h"

namespace fs = std::filesystem;

namespace {

constexpr MESSAGE_RECORD kRefusalRecord{-1, 0, 0, -1};
constexpr unsigned kStopBox = platform::box::IconStop | platform::box::TopMost;

}  // namespace

// The deliverables' identifiers, as the build writes them into each plug-in and the default INI file.
const platform::ClassId CPanelDllModule::kSlotClassId = *platform::ParseClassId(ZELVO_CLASSID_PANEL);
// Parsed during static initialisation and dereferenced without a check, so each identifier macro
// must hold a text that ParseClassId accepts.
const platform::ClassId CDriverDllModule::kSlotClassId = *platform::ParseClassId(ZELVO_CLASSID_DRIVER);
const platform::ClassId CCompilerDllModule::kSlotClassId = *platform::ParseClassId(ZELVO_CLASSID_COMPILER);
const platform::ClassId CExecDllModule::kSlotClassId = *platform::ParseClassId(ZELVO_CLASSID_EXECUTOR);
const platform::ClassId CMathDllModule::kSlotClassId = *platform::ParseClassId(ZELVO_CLASSID_CALC);

// ---- version block ----

CProjectRCVersion::CProjectRCVersion(const std::string& file)
{
    ScriptDebugOutput(("CProjectRCVersion::CProjectRCVersion: " + file + "\n").c_str());
    m_block = platform::ReadVersionBlock(fs::path(file));
    if (!m_block)
        return;
    // Copied into strings of this object, so that Value can hand out zero-terminated pointers that
    // stay valid as long as the object lives.
    if (auto value = m_block->Value("ProductVersion"))
        m_values[0] = std::string(*value);
    if (auto value = m_block->Value("SpecialBuild"))
        m_values[1] = std::string(*value);
}

bool CProjectRCVersion::Value(const char* name, const char** out) const
{
    // Returns false and leaves out unchanged when there is no block or no such entry. Any name
    // other than ProductVersion is answered from slot 1, so a third name would need a slot of its
    // own.
    if (!m_block || !m_block->Value(name))
        return false;
    *out = m_values[std::string_view(name) == "ProductVersion" ? 0 : 1].c_str();
    return true;
}

bool CProjectRCVersion::GetProductVersion(const char** out) const
{
    ScriptDebugOutput("CProjectRCVersion::GetProductVersion\n");
    return Value("ProductVersion", out);
}

bool CProjectRCVersion::GetSpecialBuild(const char** out) const
{
    return Value("SpecialBuild", out);
}

// ---- loading and refusals ----

bool CVirtualDllModule::ReportBadClassId(CVirtualScriptApp* host, std::string_view file,
                                         const platform::ClassId& expected, const platform::ClassId& found)
{
    // The refusal helpers all answer false, so Load can return their result directly. Without a
    // host the refusal is silent. The views are copied to strings because the format needs
    // zero-terminated text; the temporaries live until the call is over.
    if (host) {
        host->MessageBox(&kRefusalRecord, kMsgShowPane, kStopBox, toolchain_text::kBadClassId,
                         std::string(file).c_str(), platform::FormatClassId(expected).c_str(),
                         platform::FormatClassId(found).c_str());
    }
    return false;
}

bool CVirtualDllModule::ReportBadVersion(CVirtualScriptApp* host, std::string_view file, std::string_view expected,
                                         std::string_view found)
{
    if (host) {
        host->MessageBox(&kRefusalRecord, kMsgShowPane, kStopBox, toolchain_text::kBadVersion,
                         std::string(file).c_str(), std::string(expected).c_str(), std::string(found).c_str());
    }
    return false;
}

bool CVirtualDllModule::ReportNotFound(CVirtualScriptApp* host, std::string_view file)
{
    if (host) {
        host->MessageBox(&kRefusalRecord, kMsgShowPane, kStopBox, toolchain_text::kLibraryNotFound,
                         std::string(file).c_str());
    }
    return false;
}

bool CVirtualDllModule::ReportRefusal(CVirtualScriptApp* host, const char* format, std::string_view file,
                                      std::string_view detail)
{
    if (host)
        host->MessageBox(&kRefusalRecord, kMsgShowPane, kStopBox, format, std::string(file).c_str(),
                         std::string(detail).c_str());
    return false;
}

void* CVirtualDllModule::GetProc(CVirtualScriptApp* host, std::string_view file, const char* name)
{
    // A null host suppresses the message but not the lookup, which is how an optional entry point
    // is bound quietly.
    void* entry = m_library.Symbol(name);
    if (!entry && host) {
        host->MessageBox(&kRefusalRecord, kMsgShowPane, kStopBox, toolchain_text::kEntryPointMissing, name,
                         std::string(file).c_str());
    }
    return entry;
}

bool CVirtualDllModule::Load(CVirtualScriptApp* host, const std::string& file, std::string_view version,
                             const platform::ClassId* expected)
{
    const fs::path path = platform::ResolveModulePath(file);
    std::error_code error;
    // The overload with an error code does not throw. A path whose status cannot be read does not
    // count as existing and is reported as not found.
    const fs::file_status status = fs::status(path, error);
    if (!fs::exists(status))
        return ReportNotFound(host, file);
    // Asked before the regular-file test, which a folder would fail too, so that the user gets the
    // more exact message.
    if (fs::is_directory(status))
        return ReportRefusal(host, toolchain_text::kLibraryIsFolder, file);
    if (!fs::is_regular_file(status))
        return ReportRefusal(host, toolchain_text::kLibraryNotAFile, file);

    // The identity comes from the file itself: a library that is not the one the INI line means is
    // refused before the loader runs any of its code.
    const CProjectRCVersion block(path.string());
    // A file without a version block is refused even when no version is demanded, with an empty
    // text as the version found.
    if (!block.HasBlock())
        return ReportBadVersion(host, file, version, "");
    const char* found = nullptr;
    // An empty version accepts any, and a block without a ProductVersion passes as well. The
    // comparison is of text, not numbers: "2.1" and "2.10" differ. found points into block, which
    // must outlive its use.
    if (!version.empty() && block.GetProductVersion(&found) && version != found)
        return ReportBadVersion(host, file, version, found);
    const char* special = nullptr;
    // A library without a SpecialBuild entry skips the identity check. One whose entry cannot be
    // parsed is refused even if the caller expects no particular identifier.
    if (block.GetSpecialBuild(&special) && special) {
        const std::optional<platform::ClassId> id = platform::ParseClassId(special);
        // Only for the message: with no expected identifier, the default value stands in its
        // place.
        const platform::ClassId wanted = expected ? *expected : platform::ClassId{};
        if (!id)
            return ReportBadClassId(host, file, wanted, platform::ClassId{});
        if (expected && *id != *expected)
            return ReportBadClassId(host, file, wanted, *id);
    }
    if (!m_library.Load(path)) {
        ScriptDebugOutput((m_library.Error() + "\n").c_str());
        // The loader's own explanation goes both to the debug output and into the box the user
        // sees.
        return ReportRefusal(host, toolchain_text::kLibraryNotLoaded, file, m_library.Error());
    }
    return true;
}

void TraceLoading(CVirtualScriptApp* host, std::string_view file)
{
    if (!host)
        return;
    const MESSAGE_RECORD record{toolchain_text::kLoading, 0, 0, -1};
    host->Trace(&record, kMsgKindLoading, toolchain_text::Text(toolchain_text::kLoading), std::string(file).c_str());
}

// ---- panel ----

bool CPanelDllModule::Bind(CVirtualScriptApp* host, std::string_view file)
{
    // Everything is bound before the result is decided, so one attempt tells of every missing
    // entry point instead of stopping at the first.
    BindOne(host, file, m_loadDocView, panel_api::kLoadDocView.name);
    BindOne(host, file, m_openDocView, panel_api::kOpenDocView.name);
    BindOne(host, file, m_setDriver, panel_api::kSetDriver.name);
    BindOne(host, file, m_getWorker, panel_api::kGetWorker.name);
    BindOne(host, file, m_freeResources, panel_api::kFreeResources.name);
    BindOne(host, file, m_getIcon, panel_api::kGetIcon.name);
    BindOne(host, file, m_activateFrame, panel_api::kActivateFrame.name);
    // Without these the panel gives no worker, so no run of its extension can reach the machine.
    return m_loadDocView && m_openDocView && m_setDriver && m_getWorker;
}

void CPanelDllModule::LoadDocView(CVirtualScriptApp* host, void* application, const char* iniPath)
{
    if (m_loadDocView)
        m_loadDocView(host, application, iniPath);
}

void* CPanelDllModule::OpenDocView(intptr_t reserved, int makeVisible, void* modelFrame, void** simulatorFrame,
                                   void** simulatorBar)
{
    // Cleared before the call, so the caller does not read an old pointer when the panel lacks the
    // entry point or leaves the value unset.
    if (simulatorFrame)
        *simulatorFrame = nullptr;
    return m_openDocView ? m_openDocView(reserved, makeVisible, modelFrame, simulatorFrame, simulatorBar) : nullptr;
}

void CPanelDllModule::SetDriver(CVirtualDriver* driver)
{
    if (m_setDriver)
        m_setDriver(driver);
}

CVirtualWorker* CPanelDllModule::GetWorker()
{
    return m_getWorker ? m_getWorker() : nullptr;
}

void CPanelDllModule::FreeResources()
{
    if (m_freeResources)
        m_freeResources();
}

void* CPanelDllModule::GetIcon()
{
    return m_getIcon ? m_getIcon() : nullptr;
}

void CPanelDllModule::ActivateFrame(void* frame)
{
    // A null frame is stopped here, so the panel's function is never called with one.
    if (m_activateFrame && frame)
        m_activateFrame(frame);
}

// ---- driver ----

bool CDriverDllModule::Bind(CVirtualScriptApp* host, std::string_view file)
{
    BindOne(host, file, m_getDriver, driver_api::kGetDriver.name);
    BindOne(host, file, m_setScriptApp, driver_api::kSetScriptApp.name);
    BindOne(host, file, m_setDebugMode, driver_api::kSetDebugMode.name);
    BindOne(host, file, m_initFromIni, driver_api::kInitFromIni.name);
    BindOne(host, file, m_exit, driver_api::kExit.name);
    // Only GetDriver is required. The absence of the others is told to the host, but the library
    // is still accepted, and their calls then do nothing.
    return m_getDriver != nullptr;
}

CVirtualDriver* CDriverDllModule::GetDriver()
{
    return m_getDriver ? m_getDriver() : nullptr;
}

void CDriverDllModule::SetScriptApp(CVirtualScriptApp* host)
{
    if (m_setScriptApp)
        m_setScriptApp(host);
}

void CDriverDllModule::SetDebugMode(bool debug)
{
    // Passed as an int, with exactly 1 or 0, rather than as a C++ bool.
    if (m_setDebugMode)
        m_setDebugMode(debug ? 1 : 0);
}

void CDriverDllModule::InitFromIni(const char* iniPath)
{
    if (m_initFromIni)
        m_initFromIni(iniPath);
}

void CDriverDllModule::Exit()
{
    if (m_exit)
        m_exit();
}

// ---- compiler ----

bool CCompilerDllModule::Bind(CVirtualScriptApp* host, std::string_view file)
{
    // The order in which missing entry points are told.
    BindOne(host, file, m_init, compiler_api::kInit.name);
    // Optional, like the other entry points that the return below does not test; the matching
    // methods supply an answer when the pointer is null.
    BindOne(host, file, m_needCompile, compiler_api::kNeedCompile.name);
    BindOne(host, file, m_compile, compiler_api::kCompile.name);
    BindOne(host, file, m_getBinary, compiler_api::kGetBinary.name);
    BindOne(host, file, m_freeResources, compiler_api::kFreeResources.name);
    BindOne(host, file, m_flush, compiler_api::kFlush.name);
    BindOne(host, file, m_compileForHelp, compiler_api::kCompileForHelp.name);
    BindOne(host, file, m_breakCompile, compiler_api::kBreakCompile.name);
    // A compiler without the compiled program runs the empty one: that is its documented answer.
    return m_init && m_compile;
}

void CCompilerDllModule::Init(CVirtualScriptApp* host)
{
    if (m_init)
        m_init(host);
}

void CCompilerDllModule::Compile(const char* text, int length, int lineCount, int fileIndex)
{
    if (m_compile)
        m_compile(text, length, lineCount, fileIndex);
}

CompiledProgram* CCompilerDllModule::GetBinary()
{
    // Never answers null: a missing entry point or a null program gives the empty program, so
    // Execute gets a valid pointer. That program belongs to this object and must not be used after
    // it is gone.
    CompiledProgram* program = m_getBinary ? m_getBinary() : nullptr;
    return program ? program : &m_emptyProgram;
}

int CCompilerDllModule::NeedCompile(int fileIndex)
{
    // Without the entry point the answer is 0, the opposite of the 1 that CToolChain::NeedCompile
    // gives when it has no compiler to ask.
    return m_needCompile ? m_needCompile(fileIndex) : 0;
}

CompiledProgram* CCompilerDllModule::CompileForHelp(CVirtualScriptApp* host, int fileIndex, const char* text,
                                                    int length, int lineCount, int cursorOffset)
{
    // Falls back to the same empty program as GetBinary, so a help request can go on to the
    // executor without a null check.
    CompiledProgram* program =
        m_compileForHelp ? m_compileForHelp(host, fileIndex, text, length, lineCount, cursorOffset) : nullptr;
    return program ? program : &m_emptyProgram;
}

void CCompilerDllModule::Flush()
{
    // Called from every failure handler of a compile, so a missing entry point has to be harmless
    // there.
    if (m_flush)
        m_flush();
}

void CCompilerDllModule::FreeResources()
{
    if (m_freeResources)
        m_freeResources();
}

void CCompilerDllModule::BreakCompile()
{
    // Reached through CToolChain::BreakHelp without the help lock, so it can arrive while
    // m_compileForHelp is still working on another thread.
    if (m_breakCompile)
        m_breakCompile();
}

// ---- executor ----

bool CExecDllModule::Bind(CVirtualScriptApp* host, std::string_view file)
{
    BindOne(host, file, m_init, executor_api::kInit.name);
    BindOne(host, file, m_execute, executor_api::kExecute.name);
    BindOne(host, file, m_getToolTip, executor_api::kGetToolTip.name);
    BindOne(host, file, m_getHTMLHelp, executor_api::kGetHTMLHelp.name);
    BindOne(host, file, m_breakExecute, executor_api::kBreakExecute.name);
    // Not one of the executor's original entry points: an executor built before it has none, and
    // then a stop still reaches the run through the worker alone, so its absence is not told.
    BindOne(nullptr, file, m_stopRun, executor_api::kStopRun.name);
    BindOne(host, file, m_setGCodeParameters, executor_api::kSetGCodeParameters.name);
    BindOne(host, file, m_startCNC, executor_api::kStartCNC.name);
    BindOne(host, file, m_resetCNC, executor_api::kResetCNC.name);
    BindOne(host, file, m_connectCNC, executor_api::kConnectCNC.name);
    // Init and Execute are enough for a usable executor. Without the tool-tip, help or machine
    // entry points it still loads, and those calls answer null or -1.
    return m_init && m_execute;
}

void CExecDllModule::Init(CVirtualScriptApp* host, CVirtualMathCalc* calc)
{
    if (m_init)
        m_init(host, calc);
}

void CExecDllModule::Execute(CompiledProgram* program, unsigned entryLine, int mode, const double* params, int count)
{
    if (m_execute)
        m_execute(program, entryLine, mode, params, count);
}

const char* CExecDllModule::GetToolTip(CompiledProgram* program, CVirtualMathCalc* calc)
{
    // Null is also what a failed help request answers, so callers need to handle only one "no tip"
    // case.
    return m_getToolTip ? m_getToolTip(program, calc) : nullptr;
}

const char* CExecDllModule::GetHTMLHelp(int fileIndex, int line, CompiledProgram* program, CVirtualScriptApp* host,
                                        CVirtualMathCalc* calc, double* letters, int letterCount, double* params,
                                        int paramCount)
{
    return m_getHTMLHelp ? m_getHTMLHelp(fileIndex, line, program, host, calc, letters, letterCount, params, paramCount)
                         : nullptr;
}

void CExecDllModule::BreakExecute()
{
    if (m_breakExecute)
        m_breakExecute();
}

void CExecDllModule::StopRun()
{
    // Silently does nothing in an executor without this entry point; CToolChain::StopRun goes on
    // to stop the worker either way.
    if (m_stopRun)
        m_stopRun();
}

int CExecDllModule::SetGCodeParameters(const GCODE_PARAMS* block)
{
    // -1 is the answer for a missing entry point here and in StartCNC and ResetCNC, the same value
    // CToolChain gives when it has no active chain.
    return m_setGCodeParameters ? m_setGCodeParameters(block) : -1;
}

int CExecDllModule::StartCNC(CompiledProgram* program, int mode)
{
    return m_startCNC ? m_startCNC(program, mode) : -1;
}

int CExecDllModule::ResetCNC(int count, const double* values)
{
    return m_resetCNC ? m_resetCNC(count, values) : -1;
}

// ---- calculator ----

bool CMathDllModule::Bind(CVirtualScriptApp* host, std::string_view file)
{
    BindOne(host, file, m_init, calc_api::kInitDLLMath.name);
    BindOne(host, file, m_getMathCalc, calc_api::kGetMathCalcDLLMath.name);
    // Both are required, as neither is of use alone: one passes in the host and the worker, the
    // other hands out the calculator.
    return m_init && m_getMathCalc;
}

void CMathDllModule::Init(CVirtualScriptApp* host, CVirtualWorker* worker)
{
    if (m_init)
        m_init(host, worker);
}

CVirtualMathCalc* CMathDllModule::GetMathCalc()
{
    // May be null when the entry point is missing or gives nothing, so the result has to be
    // checked before use.
    return m_getMathCalc ? m_getMathCalc() : nullptr;
}

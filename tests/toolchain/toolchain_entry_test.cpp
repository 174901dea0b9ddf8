// The tool chain library as its hosts see it: its exported entry points, their answers with nothing
// loaded, and a plain-C host that loads everything from an INI file and is called back. The library
// keeps one tool chain per process, so the cases run in the order written.
#include <elf.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

#include "include/CVirtualPanel.h"
#include "include/calc_records.h"
#include "include/cmd_params.h"
#include "include/toolchain_api.h"
#include "platform/module.h"
#include "tests/support/wait_until.h"
#include "tests/toolchain/toolchain_fixture.h"

namespace {

// One path serves both views of the library: ExportedFunctions parses the file's bytes without
// loading it, and TheLibrary loads it and binds its functions, so the names compared and the
// functions called come from the same file.
const std::string kLibrary = std::string(ZELVO_BIN_DIR) + "/Zelvo_TCh.so";

// The names of the functions a shared library exports (its defined global function symbols).
std::set<std::string> ExportedFunctions(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    // The whole image stays in memory until the return, as the header, section, string and symbol
    // pointers below all point into it.
    const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(image.data());
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(image.data() + header->e_shoff);
    std::set<std::string> names;
    for (int i = 0; i < header->e_shnum; ++i) {
        // The dynamic symbol table is the one the loader resolves names against, so a function
        // found only in the ordinary symbol table does not count as exported.
        if (sections[i].sh_type != SHT_DYNSYM)
            continue;
        // For a symbol table sh_link is the index of the section with its strings, and each
        // st_name is an offset into that section.
        const char* strings = image.data() + sections[sections[i].sh_link].sh_offset;
        const auto* symbols = reinterpret_cast<const Elf64_Sym*>(image.data() + sections[i].sh_offset);
        // The section stores its size in bytes, not a count: 240 bytes of 24-byte entries are 10
        // symbols. Entry 0 is ELF's reserved null symbol, which the SHN_UNDEF check drops.
        for (size_t s = 0; s < sections[i].sh_size / sizeof(Elf64_Sym); ++s) {
            // An undefined section index marks an import, such as a libc function the library
            // calls. The type and binding checks also drop data objects and weak symbols, for
            // instance inline functions from C++ headers.
            if (symbols[s].st_shndx != SHN_UNDEF && ELF64_ST_TYPE(symbols[s].st_info) == STT_FUNC &&
                ELF64_ST_BIND(symbols[s].st_info) == STB_GLOBAL)
                names.insert(strings + symbols[s].st_name);
        }
    }
    return names;
}

// The library, loaded once for the whole program, with every entry point bound.
struct Library {
    platform::Module module;
// Makes one member per entry point: IsBusy becomes "toolchain_api::IsBusyFn IsBusy = nullptr;".
// The list macro drives both this and the binding below, so the two cannot drift apart.
#define TC_FIELD(name) toolchain_api::name##Fn name = nullptr;
    ZELVO_TOOLCHAIN_ENTRY_POINTS(TC_FIELD)
#undef TC_FIELD
    Library()
    {
        // After a failed load every pointer stays null and the module keeps the reason, which
        // AnswersWithNothingLoaded prints.
        if (!module.Load(kLibrary))
            return;
// The member name plus the ToolChain_ prefix is the exported name, so IsBusy is bound to
// ToolChain_IsBusy.
#define TC_BIND(name) name = module.Bind<toolchain_api::name##Fn>("ToolChain_" #name);
        ZELVO_TOOLCHAIN_ENTRY_POINTS(TC_BIND)
#undef TC_BIND
    }
};

// The load happens at the first call, when the first EntryPoints fixture is constructed. Later
// fixtures get the same object, so whatever a test leaves in the library is what the next one
// meets.
Library& TheLibrary()
{
    static Library library;
    return library;
}

// What the plain-C host's callbacks saw.
struct CallbackLog {
    // A run goes on after DoExecute has returned, so callbacks can arrive while the test reads the
    // log. OnDebug takes no lock because debug keeps its initial value.
    std::mutex mutex;
    std::vector<std::string> traces;
    std::vector<std::string> errors;
    std::vector<MESSAGE_RECORD> errorRecords;
    int endsOfRun = 0;
    int debug = 1;
};

// Stores "code/flags text", with code 0 when no record comes along; a message with code 2022 and
// flags 3 starts with "2022/3 ".
void OnTrace(void* context, int flags, const char* text, const MESSAGE_RECORD* record)
{
    auto* log = static_cast<CallbackLog*>(context);
    std::lock_guard lock(log->mutex);
    log->traces.push_back(std::to_string(record ? record->code : 0) + "/" + std::to_string(flags) + " " + text);
}
int OnDebug(void* context)
{
    return static_cast<CallbackLog*>(context)->debug;
}
void OnError(void* context, int line, int file, const char* text, const MESSAGE_RECORD* record)
{
    auto* log = static_cast<CallbackLog*>(context);
    std::lock_guard lock(log->mutex);
    log->errors.push_back(std::to_string(line) + ":" + std::to_string(file) + " " + text);
    log->errorRecords.push_back(*record);
}
void OnEndOfRun(void* context)
{
    auto* log = static_cast<CallbackLog*>(context);
    std::lock_guard lock(log->mutex);
    ++log->endsOfRun;
}
// Serves only as a function to register under identifier 1001; no test looks for a call of it.
int OnWorkerCallback(void*, double*, int, int)
{
    return 0;
}

// SetCallBack takes one function type for every callback, so the real signature is lost here. The
// identifier alone tells the library how to call the function: a mismatched pair compiles all the
// same.
template <class F>
toolchain_api::CallbackFunction AsCallback(F function)
{
    return reinterpret_cast<toolchain_api::CallbackFunction>(function);
}

class EntryPoints : public ToolChainTest {
protected:
    // The library lives for the whole process and keeps the host's callbacks: a test's log ends with
    // the test, so each test leaves them pointing at a log that lives as long as the library.
    void TearDown() override
    {
        static CallbackLog processLog;
        tc.SetCallBack(toolchain_api::kOutputTrace, &processLog, AsCallback(&OnTrace));
        tc.SetCallBack(toolchain_api::kIsDebugMode, &processLog, AsCallback(&OnDebug));
        tc.SetCallBack(toolchain_api::kReportError, &processLog, AsCallback(&OnError));
        tc.SetCallBack(toolchain_api::kEndOfRun, &processLog, AsCallback(&OnEndOfRun));
        // Comes after the callbacks are repointed: the test's local log is already destroyed, so
        // anything reported during the base tear-down has to reach processLog.
        ToolChainTest::TearDown();
    }

    Library& tc = TheLibrary();
    // Compiling and running go on after the call that starts them, so results are checked only
    // after this wait. A timeout fails the test, but the assertion returns from this helper only.
    void WaitIdle()
    {
        ASSERT_TRUE(testsupport::WaitUntil([&] { return tc.IsBusy() == 0; }));
    }
};

TEST_F(EntryPoints, TheLibraryExportsExactlyItsEntryPoints)
{
    std::set<std::string> exported;
    // Only names with the ToolChain_ prefix are compared; other global functions the library
    // exports do not fail the test.
    for (const std::string& name : ExportedFunctions(kLibrary)) {
        if (name.rfind("ToolChain_", 0) == 0)
            exported.insert(name);
    }
    const std::set<std::string> declared(std::begin(toolchain_api::kEntryPointNames),
                                         std::end(toolchain_api::kEntryPointNames));
    // Pins the count apart from the declared list: an entry point added to both the library and
    // the list still fails here until the number is changed.
    EXPECT_EQ(exported.size(), 58u);
    EXPECT_EQ(exported, declared);
}

TEST_F(EntryPoints, AnswersWithNothingLoaded)
{
    ASSERT_TRUE(tc.module.IsLoaded()) << tc.module.Error();
    EXPECT_EQ(tc.IsBusy(), 0);
    EXPECT_EQ(tc.IsDriverBusy(), 0);
    EXPECT_EQ(tc.GetUserKey(), 0);
    EXPECT_EQ(tc.ShowToolDialog(), 0);
    EXPECT_EQ(tc.MessageToActivePanel(0, 1, 2, 3), 0);
    EXPECT_EQ(tc.IsConfigModified("a.kp"), 0);
    EXPECT_EQ(tc.SaveConfigFile("a.kp"), 1);
    EXPECT_STREQ(tc.GetDefaultExt(), ".KP");
    // The outputs in this test start with values no cleared answer would have, so a call that
    // leaves its output untouched can be told from one that resets it.
    std::string filter = "stale";
    EXPECT_EQ(tc.GetExtAndFileFilter(0, &filter), nullptr);
    EXPECT_EQ(filter, "");
    EXPECT_EQ(tc.GetSimBar(".KP"), nullptr);
    EXPECT_EQ(tc.GetIcon(".KP"), nullptr);
    EXPECT_EQ(tc.GetDriverLogo(), nullptr);
    EXPECT_STREQ(tc.GetDriverCaption(), "");
    int32_t record[4] = {9, 9, 9, 9};
    EXPECT_EQ(tc.GetLastError(record), 0);
    EXPECT_EQ(record[0], 9) << "nothing written without an error";
    // A null record answers -1, which keeps a bad argument apart from 0, no error.
    EXPECT_EQ(tc.GetLastError(nullptr), -1);
    xexec info(5, "stale", 5, 5, 0);
    tc.GetLastErrorInfo(&info);
    EXPECT_EQ(info.m_code, -1);
    EXPECT_EQ(info.m_flag, 1) << "the cleared record";
    int32_t breakWords[2] = {3, 3};
    tc.GetLastBreakInfo(breakWords);
    EXPECT_EQ(breakWords[0], 0);
    EXPECT_EQ(tc.GetPos(nullptr), -1);
    CMD_PARAMS position{};
    EXPECT_EQ(tc.GetPos(&position), 0);
    EXPECT_EQ(tc.ConnectCNC(1.0, 0, nullptr), -1);
    EXPECT_EQ(tc.StopCNC(), 0);
    EXPECT_EQ(tc.InterruptCompile(), 0);
    EXPECT_EQ(tc.FileToIdx(nullptr), -1);
    // The reserved name has an index of its own, -3, that maps back to the name; -1 is the answer
    // to a null name.
    EXPECT_EQ(tc.FileToIdx("__stop__"), -3);
    EXPECT_STREQ(tc.IdxToFile(-3), "__stop__");
    EXPECT_EQ(tc.Compile("G1", 2, 1, "a.kp"), -1) << "no chain to compile with";
    EXPECT_EQ(tc.NeedCompile("a.kp"), 1);
    EXPECT_EQ(tc.CompileFromFile(nullptr), -1);
    EXPECT_EQ(tc.SetGCodeParameters(nullptr), -1);
    EXPECT_EQ(tc.ResetCNC(1, nullptr), -1);
    EXPECT_EQ(tc.ResetCNC(0, nullptr), -1);
    ScreenRect rect{1, 1, 5, 5};
    tc.GetPanelRect(nullptr, &rect, 1);
    EXPECT_TRUE(rect.IsEmpty());
    EXPECT_EQ(tc.SetWorkMode(".KP", 1, 0), 1);
    EXPECT_EQ(tc.FinishDriver(), 0);
    EXPECT_EQ(tc.FreeAll(), 0);
}

TEST_F(EntryPoints, CallbacksAreStoredByTheirIdentifiers)
{
    CallbackLog log;
    EXPECT_EQ(tc.SetCallBack(1, &log, nullptr), -1);
    // 24 and 0 are turned down with 1 while 23 is stored, and a null function answers -1 even
    // under identifier 1.
    EXPECT_EQ(tc.SetCallBack(24, &log, AsCallback(&OnTrace)), 1);
    EXPECT_EQ(tc.SetCallBack(0, &log, AsCallback(&OnTrace)), 1);
    EXPECT_EQ(tc.SetCallBack(23, &log, AsCallback(&OnEndOfRun)), 0);
    EXPECT_EQ(tc.SetCallBack(1001, &log, AsCallback(&OnWorkerCallback)), 1) << "no worker and no driver";
}

TEST_F(EntryPoints, IniWithoutDriverLoadsNoChain)
{
    // The chain itself is complete and only the driver's module is tc_none, so the null filter
    // below shows that a failed driver keeps the chain out too.
    WriteIni(Line("tc_none", CLSID_DRIVER), FakeChain(0, ".KP"));
    EXPECT_EQ(tc.LoadFromIni(m_iniPath.c_str()), 1);
    EXPECT_EQ(tc.GetExtAndFileFilter(0, nullptr), nullptr);
    EXPECT_EQ(tc.FreeAll(), 0);
}

TEST_F(EntryPoints, PlainCHostLoadsEverythingAndIsCalledBack)
{
    CallbackLog log;
    // Registered before LoadFromIni because loading already uses them: it traces each module and
    // asks for the debug mode it passes to the driver.
    tc.SetCallBack(toolchain_api::kOutputTrace, &log, AsCallback(&OnTrace));
    tc.SetCallBack(toolchain_api::kIsDebugMode, &log, AsCallback(&OnDebug));
    tc.SetCallBack(toolchain_api::kReportError, &log, AsCallback(&OnError));
    tc.SetCallBack(toolchain_api::kEndOfRun, &log, AsCallback(&OnEndOfRun));
    WriteIni(Line("tc_driver", CLSID_DRIVER), FakeChain(0, ".kp"));
    ASSERT_EQ(tc.LoadFromIni(m_iniPath.c_str()), 0);

    EXPECT_STREQ(tc.GetExtAndFileFilter(0, nullptr), ".KP");
    EXPECT_TRUE(Recorded("driver.SetDebugMode 1")) << "callback 3 sets the driver's debug mode";
    EXPECT_TRUE(Recorded("a.worker.SetHost host mode=1"));
    EXPECT_EQ(FakeGet("a.hostExt0"), ".kp") << "the host reads INI keys from the file given";
    {
        std::lock_guard lock(log.mutex);
        ASSERT_FALSE(log.traces.empty());
        EXPECT_EQ(log.traces[1], "2022/3 Načítá se " + Fake("tc_compiler") + "...");
    }
    EXPECT_EQ(tc.SetCallBack(1001, &log, AsCallback(&OnWorkerCallback)), 0);
    EXPECT_TRUE(Recorded("a.worker.SetCallBack 1001"));
    EXPECT_STREQ(tc.GetDriverCaption(), "Fake driver");
    // With nothing loaded this call and GetUserKey both answered 0; the new values show that the
    // loaded modules are now asked.
    EXPECT_EQ(tc.IsDriverBusy(), 42);
    EXPECT_EQ(tc.GetUserKey(), 1005);

    const std::string path = m_folder.Write("part.kp", "G1 X5\n");
    ASSERT_EQ(tc.CompileFromFile(path.c_str()), 0);
    WaitIdle();
    EXPECT_TRUE(Recorded("compiler.Compile G1 X5\n lines=1 file=" + std::to_string(tc.FileToIdx(path.c_str()))));
    EXPECT_EQ(tc.StartCNC(-20), 0);
    WaitIdle();
    // One end of run in total for the compile and the StartCNC run together.
    EXPECT_EQ(log.endsOfRun, 1);

    FakeSet("run.throw", "error");
    const double params[150] = {};
    ASSERT_EQ(tc.DoExecute(0, 1, 0, params, 150), 0);
    WaitIdle();
    int32_t record[4] = {};
    EXPECT_EQ(tc.GetLastError(record), 1);
    EXPECT_EQ(record[0], -1) << "the ERROR keyword's code reaches the host";
    EXPECT_EQ(record[2], 3);
    EXPECT_EQ(record[3], 1);
    xexec info;
    tc.GetLastErrorInfo(&info);
    EXPECT_EQ(info.m_text, "prog.kp(3): Klíčové slovo ERROR: x");
    {
        std::lock_guard lock(log.mutex);
        ASSERT_EQ(log.errors.size(), 1u);
        EXPECT_EQ(log.errors[0], "3:1 prog.kp(3): Klíčové slovo ERROR: x");
        EXPECT_EQ(log.errorRecords[0].code, -1);
        EXPECT_EQ(log.endsOfRun, 1) << "an error ends the run for the host without EndOfRun";
    }

    FakeSet("run.throw", "xbreak");
    ASSERT_EQ(tc.DoExecute(0, 1, 0, params, 150), 0);
    WaitIdle();
    EXPECT_EQ(tc.GetLastError(record), 2);
    EXPECT_EQ(record[3], -1);

    CMD_PARAMS position{};
    EXPECT_EQ(tc.GetPos(&position), 0);
    EXPECT_EQ(position.m_end[0], 7.0) << "the active worker's position";

    // Drops the records of the load and the runs, so that the list below holds only what
    // DestroyCNC causes.
    FakeClear();
    EXPECT_EQ(tc.DestroyCNC(), 0);
    // The worker must stop before anything is freed. The compiler's resources are freed twice,
    // before and after the driver's exit, and both calls are expected.
    EXPECT_EQ(RecordsOf({"a.worker.Stop", "compiler.FreeResources", "driver.Exit", "a.FreeResources"}),
              (std::vector<std::string>{"a.worker.Stop", "compiler.FreeResources", "driver.Exit",
                                        "compiler.FreeResources", "a.FreeResources"}));
    EXPECT_EQ(tc.GetExtAndFileFilter(0, nullptr), nullptr);
}

TEST_F(EntryPoints, FramesAreRaisedByThePanelLibraryByPanelName)
{
    WriteIni(Line("tc_driver", CLSID_DRIVER), Merge(FakeChain(0, ".kp"), FakeChain(1, ".b", "tc_panel_b")));
    ASSERT_EQ(tc.LoadFromIni(m_iniPath.c_str()), 0);
    FakeClear();
    // The panel was declared as ".kp" and is found as ".KP". Of the four calls, the unknown name
    // and the null one raise nothing, which leaves two records.
    tc.ActivateCNCFrame(".KP");
    tc.ActivateSimFrame(".b");
    tc.ActivateCNCFrame(".none");
    tc.ActivateSimFrame(nullptr);
    EXPECT_EQ(RecordsOf({"a.ActivateFrame", "b.ActivateFrame"}),
              (std::vector<std::string>{"a.ActivateFrame cnc", "b.ActivateFrame sim"}));
    EXPECT_EQ(tc.FreeAll(), 0);
}

TEST_F(EntryPoints, DestroyEndsTheRunBeforeTheCompiledProgramIsFreed)
{
    WriteIni(Line("tc_driver", CLSID_DRIVER), FakeChain(0, ".kp"));
    ASSERT_EQ(tc.LoadFromIni(m_iniPath.c_str()), 0);
    FakeSet("run.wait", "1");
    FakeSet("run.linger", "1");  // the run still reads its program after the stop
    const double params[150] = {};
    ASSERT_EQ(tc.DoExecute(0, 1, 0, params, 150), 0);
    // Without this wait DestroyCNC could come before the executor has started, and the order
    // checked below would prove nothing about a live run.
    ASSERT_TRUE(testsupport::WaitUntil([] { return Recorded("executor.waits"); }));
    EXPECT_EQ(tc.DestroyCNC(), 0);
    EXPECT_EQ(tc.IsBusy(), 0);
    // Had the program been freed under the running executor, compiler.FreeResources would stand
    // before executor.ends.
    EXPECT_EQ(RecordsOf({"executor.ends", "compiler.FreeResources"}),
              (std::vector<std::string>{"executor.ends", "compiler.FreeResources", "compiler.FreeResources"}));
}

}  // namespace

// zelvo-exec: the developers' command-line runner. Loads the compiler and executor plug-ins by file
// name with a console host and a recording calculator, compiles one part program, runs it, and
// prints one line for every call the executor makes into the calculator. With --calc the real
// calculator plug-in runs instead, bound to a recording worker, and the lines are the worker calls;
// With --tester the real calculator drives the lathe tester worker instead, and nothing is printed;
// the machine's limits and reference point come from the INI file beside the program (its name
// with ".ini") or from --ini FILE. --debug and --verbose switch the host's debug and verbose modes
// for the run (the calculator then writes its dump "<program>.math" next to the program, and the
// tester worker its trace "<program>.work", detailed with --verbose). Errors go to stderr as
// "file(line): message", every further line of one with the same place, one that names no place as
// "zelvo-exec: text".
// Exit: 0 the run ended normally, 1 compile or run error, a dump or standard output that could not be
// written, 2 usage error.
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "calc/calc_messages.h"
#include "calc/tools/recording_worker.h"
#include "executor/tools/recording_calc.h"
#include "include/calc_api.h"
#include "include/compiler_api.h"
#include "include/executor_api.h"
#include "include/xexec.h"
#include "panel/worker/lathe_tester_worker.h"
#include "panel/worker/worker_messages.h"
#include "platform/file_descriptor.h"
#include "platform/file_size_signal.h"
#include "platform/module.h"
#include "platform/tool_args.h"
#include "toolchain/console_script_app.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage =
    "usage: zelvo-exec [--calc | --tester [--ini FILE]] [--debug] [--verbose] [--param N=VALUE]... FILE\n";
constexpr int kParamCount = 150;

// Errors reach stderr through ReportError; the host's other messages (progress, notices) are
// left out so that stdout holds only the calculator's lines, except a dump or trace that could
// not be written: that goes to stderr and fails the run.
class ToolHost : public CConsoleScriptApp {
public:
    using CConsoleScriptApp::CConsoleScriptApp;
    int OutputMessage(const MESSAGE_RECORD* record, int flags, std::string_view text) override
    {
        const bool lostOutput =
            record != nullptr && (flags & kMsgKindMask) == kMsgKindError &&
            (record->code == kMsgDumpNotWritten || record->code == worker_messages::kTraceNotWritten);
        if (lostOutput) {
            std::cerr << "zelvo-exec: " << text << "\n";
            m_outputLost = true;
        }
        return 0;
    }
    bool OutputLost() const { return m_outputLost; }

private:
    bool m_outputLost = false;
};

template <class Entry>
bool BindAll(platform::Module& module, typename Entry::Function& function, const Entry& entry)
{
    function = module.Bind(entry);
    return function != nullptr;
}

void Report(ToolHost& host, const xexec& error)
{
    const MESSAGE_RECORD record{error.m_code, 0, error.m_line, error.m_fileIndex};
    host.ReportError(error.m_line, error.m_fileIndex, error.m_text.c_str(), &record);
}

}  // namespace

int main(int argc, char** argv)
{
    platform::HoldClosedStandardDescriptors();
    platform::FailWritesPastTheFileSizeLimit();
    double params[kParamCount] = {};
    std::string file;
    bool realCalc = false;
    bool tester = false;
    std::string iniFile;
    bool debug = false;
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--calc") {
            realCalc = true;
        } else if (arg == "--tester") {
            tester = true;
        } else if (arg == "--ini" && i + 1 < argc) {
            iniFile = argv[++i];
        } else if (arg == "--debug") {
            debug = true;
        } else if (arg == "--verbose") {
            verbose = true;
        } else if (arg == "--param" && i + 1 < argc) {
            if (!tool_args::ParseParam(argv[++i], params, kParamCount, "zelvo-exec")) {
                std::cerr << "zelvo-exec: bad parameter " << argv[i] << "\n" << kUsage;
                return 2;
            }
        } else if (arg.rfind("--param=", 0) == 0) {
            if (!tool_args::ParseParam(std::string_view(arg).substr(8), params, kParamCount, "zelvo-exec")) {
                std::cerr << "zelvo-exec: bad parameter " << arg << "\n" << kUsage;
                return 2;
            }
        } else if (arg.rfind("-", 0) == 0 || !file.empty()) {
            std::cerr << kUsage;
            return 2;
        } else {
            file = arg;
        }
    }
    if (file.empty() || (tester && realCalc) || (!iniFile.empty() && !tester)) {
        std::cerr << kUsage;
        return 2;
    }
    realCalc = realCalc || tester;
    const fs::path program = tool_args::ReadableProgram(file, "zelvo-exec");
    if (program.empty())
        return 2;

    platform::Module compiler;
    platform::Module executor;
    platform::Module calculator;
    std::vector<std::pair<platform::Module*, const char*>> plugins{{&compiler, "Zelvo_ZozOvor.so"},
                                                                   {&executor, "Zelvo_DinExec.so"}};
    if (realCalc)
        plugins.emplace_back(&calculator, "Zelvo_SMath.so");
    for (auto [module, name] : plugins) {
        const fs::path path = platform::ProgramFolder() / name;
        if (!module->Load(path)) {
            std::cerr << "zelvo-exec: cannot load " << path.string() << ": " << module->Error() << "\n";
            return 2;
        }
    }
    compiler_api::InitFn compilerInit = nullptr;
    compiler_api::CompileFn compile = nullptr;
    compiler_api::GetBinaryFn getBinary = nullptr;
    compiler_api::FreeResourcesFn freeResources = nullptr;
    executor_api::InitFn executorInit = nullptr;
    executor_api::ExecuteFn execute = nullptr;
    if (!BindAll(compiler, compilerInit, compiler_api::kInit) || !BindAll(compiler, compile, compiler_api::kCompile) ||
        !BindAll(compiler, getBinary, compiler_api::kGetBinary) ||
        !BindAll(compiler, freeResources, compiler_api::kFreeResources) ||
        !BindAll(executor, executorInit, executor_api::kInit) || !BindAll(executor, execute, executor_api::kExecute)) {
        std::cerr << "zelvo-exec: a plug-in lacks its entry points\n";
        return 2;
    }
    calc_api::InitDLLMathFn initMath = nullptr;
    calc_api::GetMathCalcDLLMathFn getMathCalc = nullptr;
    if (realCalc && (!BindAll(calculator, initMath, calc_api::kInitDLLMath) ||
                     !BindAll(calculator, getMathCalc, calc_api::kGetMathCalcDLLMath))) {
        std::cerr << "zelvo-exec: a plug-in lacks its entry points\n";
        return 2;
    }

    std::error_code ec;
    if (tester && iniFile.empty()) {
        // The machine's INI file beside the program, when there is one.
        fs::path beside = program;
        beside.replace_extension(".ini");
        if (fs::is_regular_file(beside, ec))
            iniFile = beside.string();
    } else if (tester && !tool_args::ReadableIni(iniFile, "zelvo-exec")) {
        return 2;
    }
    ToolHost host(iniFile.empty() ? CBaseScriptApp::FindIniFile() : iniFile);
    host.SetErrorSource("zelvo-exec");
    const int fileIndex = host.FileToIndex(program.string());
    int length = 0;
    int breaks = 0;
    const std::unique_ptr<char[]> text = tool_args::ProgramText(host, program, file, &length, &breaks, "zelvo-exec");
    if (!text)
        return 2;

    CRecordingCalc recordingCalc(&std::cout, false);
    CRecordingWorker recordingWorker(&std::cout, false);
    CLatheTesterWorker testerWorker;
    CVirtualWorker* worker = &recordingWorker;
    if (tester) {
        worker = &testerWorker;
        testerWorker.SetHost(&host, 1);
        testerWorker.ReadLatheSettings();
        // The machine stands at its reference point: machine and limit coordinates are the same,
        // and the limits of X and Z apply when the INI file switches them on.
        SOFT_LIMITS limits;
        testerWorker.GetLimits(&limits);
        testerWorker.SetSoftLimit(0, limits.m_reference[0], 1);
        testerWorker.SetSoftLimit(2, limits.m_reference[2], 1);
    }
    CVirtualMathCalc* calc = &recordingCalc;
    if (realCalc) {
        initMath(&host, worker);
        calc = getMathCalc();
    }
    int result = 0;
    compilerInit(&host);
    try {
        compile(text.get(), length, breaks + 1, fileIndex);
        // The switches take effect for the run only: the compile writes no listing beside the program.
        host.SetDebugMode(debug);
        host.SetVerbose(verbose);
        executorInit(&host, calc);
        execute(getBinary(), 0, 0, params, kParamCount);
    } catch (const xexec& error) {
        Report(host, error);
        result = 1;
        // As the tool chain does on its error path: the trace ends with the error and M30.
        if (tester && testerWorker.TraceOpen()) {
            const SourceRef aborted{0, kFileIndexEnd};
            testerWorker.EndProgram(&aborted);
        }
    } catch (const xbreak&) {
        std::cerr << "zelvo-exec: the run was stopped\n";
        result = 1;
    } catch (const std::exception& error) {
        std::cerr << "zelvo-exec: " << error.what() << "\n";
        result = 1;
    }
    const bool written = tool_args::StandardOutputWritten("zelvo-exec");
    freeResources();
    return result == 0 && (host.OutputLost() || !written) ? 1 : result;
}

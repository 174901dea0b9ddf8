// zelvo-run: the developers' end-to-end runner, a plain-C host of the tool chain. Loads Zelvo_TCh.so
// from its own folder, registers its callbacks, loads every plug-in from the INI file, compiles one
// part program, runs it on the tool chain's run thread and prints the run's messages, then the final
// position "X=%.3f Z=%.3f". Errors go to stderr as "file(line): message", every further line of one
// with the same place, warnings and errors that name no place as "zelvo-run: text", the lines of a
// box (a plug-in refused) as "zelvo-run prompt: text". It reads no settings file: a tool has a
// radius only when its change block gives one as D.
// Exit: 0 normal end, 1 compile or run error, 2 usage error, a chain that does not load or output
// that cannot be written.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "calc/calc_messages.h"
#include "include/CVirtualScriptApp.h"
#include "include/cmd_params.h"
#include "include/toolchain_api.h"
#include "platform/file_size_signal.h"
#include "platform/module.h"
#include "platform/prompt.h"
#include "platform/tool_args.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage = "usage: zelvo-run [--ini FILE] [--param N=VALUE]... FILE\n";
constexpr int kParamCount = 150;

std::mutex g_outputMutex;

// Said after the error of a G41/G42 that finds no tool radius: this host reads no settings file, so
// no tools table gives a tool its radius.
constexpr const char* kNoSettingsFile =
    "zelvo-run: no settings file (.SET) is read here, so no tools table gives the tool a radius: for G41/G42 "
    "give it as D, the nose diameter, in the block of the tool change (T2 M6 D0.4 for a radius of 0.2)\n";

// Every line of the run on stderr goes through here, whole lines at once, each saying where it is
// from: "file(line): " for a place in the program, "zelvo-run: " for the runner's own.
void WriteStandardError(const std::string& lines)
{
    std::lock_guard lock(g_outputMutex);
    std::fwrite(lines.data(), 1, lines.size(), stderr);
}

// A line of the run: the warnings (a plug-in's INI key that does not hold, a program's doubtful
// line, a limit that is not used) to stderr as the runner's; any other line to stdout.
void WriteRunLine(int flags, const char* text)
{
    if ((flags & kMsgKindMask) == kMsgKindError) {
        WriteStandardError(platform::PrefixedLines("zelvo-run: ", text));
        return;
    }
    std::lock_guard lock(g_outputMutex);
    std::printf("%s\n", text);
    std::fflush(stdout);
}

// Trace lines of the run (the loading notices left out) and messages, one a line.
void OnTrace(void*, int flags, const char* text, const MESSAGE_RECORD*)
{
    if ((flags & kMsgKindMask) == kMsgKindLoading || !text)
        return;
    WriteRunLine(flags, text);
}

int OnMessage(void*, int flags, const char* text, const MESSAGE_RECORD*)
{
    if (flags == kMsgProgressFlags || !text)
        return 0;
    WriteRunLine(flags, text);
    return 0;
}

void OnError(void*, int, int, const char* text, const MESSAGE_RECORD* record)
{
    std::string lines = tool_args::ErrorLines(text ? text : "", "zelvo-run");
    if (record && record->code == kMsgNoToolRadius)
        lines += kNoSettingsFile;
    WriteStandardError(lines);
}

// The tool chain's entry points this host uses.
struct ToolChain {
    platform::Module library;
#define ZELVO_RUN_BIND(name) toolchain_api::name##Fn name = nullptr;
    ZELVO_RUN_BIND(SetCallBack)
    ZELVO_RUN_BIND(LoadFromIni) ZELVO_RUN_BIND(GetExtAndFileFilter) ZELVO_RUN_BIND(Compile) ZELVO_RUN_BIND(DoExecute)
        ZELVO_RUN_BIND(IsBusy) ZELVO_RUN_BIND(GetLastError) ZELVO_RUN_BIND(GetPos) ZELVO_RUN_BIND(DestroyCNC)
#undef ZELVO_RUN_BIND

            bool Load()
    {
        if (!library.Load(platform::ProgramFolder() / "Zelvo_TCh.so"))
            return false;
#define ZELVO_RUN_BIND(name) name = library.Bind<toolchain_api::name##Fn>("ToolChain_" #name);
        ZELVO_RUN_BIND(SetCallBack)
            ZELVO_RUN_BIND(LoadFromIni) ZELVO_RUN_BIND(GetExtAndFileFilter) ZELVO_RUN_BIND(Compile)
                ZELVO_RUN_BIND(DoExecute) ZELVO_RUN_BIND(IsBusy) ZELVO_RUN_BIND(GetLastError) ZELVO_RUN_BIND(GetPos)
                    ZELVO_RUN_BIND(DestroyCNC)
#undef ZELVO_RUN_BIND
                        return SetCallBack &&
            LoadFromIni && GetExtAndFileFilter && Compile && DoExecute && IsBusy && GetLastError && GetPos &&
            DestroyCNC;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    platform::FailWritesPastTheFileSizeLimit();
    double params[kParamCount] = {};
    std::string ini = (platform::ProgramFolder() / "Zelvo.INI").string();
    std::string file;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--ini" && i + 1 < argc) {
            ini = argv[++i];
        } else if (arg == "--param" && i + 1 < argc) {
            if (!tool_args::ParseParam(argv[++i], params, kParamCount, "zelvo-run")) {
                std::cerr << "zelvo-run: bad parameter " << argv[i] << "\n" << kUsage;
                return 2;
            }
        } else if (arg.rfind("-", 0) == 0 || !file.empty()) {
            std::cerr << kUsage;
            return 2;
        } else {
            file = arg;
        }
    }
    if (file.empty()) {
        std::cerr << kUsage;
        return 2;
    }
    const fs::path program = tool_args::ReadableProgram(file, "zelvo-run");
    if (program.empty())
        return 2;
    if (!tool_args::ReadableIni(ini, "zelvo-run"))
        return 2;

    // Unattended: every box the chain shows (a plug-in refused, a fault) goes to stderr as the
    // runner's and gets its default answer.
    platform::SetPromptHandler([](const platform::PromptRequest& request) {
        WriteStandardError(platform::PrefixedLines("zelvo-run prompt: ", request.text));
        return request.defaultAnswer;
    });

    ToolChain chain;
    if (!chain.Load()) {
        std::cerr << "zelvo-run: cannot load the tool chain: " << chain.library.Error() << "\n";
        return 2;
    }
    using toolchain_api::CallbackFunction;
    chain.SetCallBack(toolchain_api::kOutputTrace, nullptr, reinterpret_cast<CallbackFunction>(&OnTrace));
    chain.SetCallBack(toolchain_api::kOutputMessage, nullptr, reinterpret_cast<CallbackFunction>(&OnMessage));
    chain.SetCallBack(toolchain_api::kReportError, nullptr, reinterpret_cast<CallbackFunction>(&OnError));

    if (chain.LoadFromIni(ini.c_str()) != 0 || !chain.GetExtAndFileFilter(0, nullptr)) {
        std::cerr << "zelvo-run: the tool chain does not load from " << ini << "\n";
        chain.DestroyCNC();
        return 2;
    }

    int exitCode = 0;
    if (chain.Compile(nullptr, 0, 0, program.c_str()) != 0) {
        exitCode = 1;
    } else if (chain.DoExecute(0, 1, 0, params, kParamCount) != 0) {
        std::cerr << "zelvo-run: the run does not start\n";
        exitCode = 1;
    } else {
        // The run thread clears the busy state last, after the end of run or the error was reported.
        while (chain.IsBusy())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        int32_t record[4] = {};
        if (chain.GetLastError(record) != 0)
            exitCode = 1;
    }
    if (exitCode == 0) {
        CMD_PARAMS position{};
        position.Init();
        chain.GetPos(&position);
        std::printf("X=%.3f Z=%.3f\n", position.m_rawStart[CMD_PARAMS::X], position.m_rawStart[CMD_PARAMS::Z]);
    }
    chain.DestroyCNC();
    if (!tool_args::StandardOutputWritten("zelvo-run") && exitCode == 0)
        exitCode = 2;
    return exitCode;
}

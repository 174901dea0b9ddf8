// zelvo-run: the developers' end-to-end runner, a plain-C host of the tool chain. Loads Zelvo_TCh.so
// from its own folder, registers its callbacks, loads every plug-in from the INI file, compiles one
// part program, runs it on the tool chain's run thread and prints the run's messages, then the final
// position "X=%.3f Z=%.3f". Errors go to stderr as "file(line): message", every further line of one
// with the same place, warnings and errors that name no place as "zelvo-run: text", the lines of a
// box (a plug-in refused) as "zelvo-run prompt: text". It reads no settings file: a tool has a
// radius only when its change block gives one as D.
// SIGTERM, SIGINT and SIGHUP stop the run in order: "zelvo-run: the run was interrupted by SIGTERM;
// it did not end by itself" on stderr, the position where the machine stopped, exit 128 + the
// signal; a second SIGTERM or SIGINT 3 s after a first that has not ended the process ends it at once.
// Exit: 0 normal end, 1 compile or run error, 2 usage error, a chain that does not load or output
// that cannot be written, 128 + signal when a signal ended the run.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include <poll.h>

#include "calc/calc_messages.h"
#include "include/CVirtualScriptApp.h"
#include "include/cmd_params.h"
#include "include/toolchain_api.h"
#include "platform/end_signals.h"
#include "platform/file_descriptor.h"
#include "platform/file_size_signal.h"
#include "platform/module.h"
#include "platform/prompt.h"
#include "platform/tool_args.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage = "usage: zelvo-run [--ini FILE] [--param N=VALUE]... FILE\n";
constexpr int kParamCount = 150;
// A repeated SIGTERM or SIGINT this long after a first that the runner has not ended on (a stop that
// hangs, a compile under way) ends it at once; as in the main program.
constexpr int kEndGraceMs = 3000;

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
    ZELVO_RUN_BIND(LoadFromIni)
    ZELVO_RUN_BIND(GetExtAndFileFilter) ZELVO_RUN_BIND(Compile) ZELVO_RUN_BIND(DoExecute) ZELVO_RUN_BIND(IsBusy)
        ZELVO_RUN_BIND(Stop) ZELVO_RUN_BIND(GetLastError) ZELVO_RUN_BIND(GetPos) ZELVO_RUN_BIND(DestroyCNC)
#undef ZELVO_RUN_BIND

            bool Load()
    {
        if (!library.Load(platform::ProgramFolder() / "Zelvo_TCh.so"))
            return false;
#define ZELVO_RUN_BIND(name) name = library.Bind<toolchain_api::name##Fn>("ToolChain_" #name);
        ZELVO_RUN_BIND(SetCallBack)
        ZELVO_RUN_BIND(LoadFromIni)
            ZELVO_RUN_BIND(GetExtAndFileFilter) ZELVO_RUN_BIND(Compile) ZELVO_RUN_BIND(DoExecute) ZELVO_RUN_BIND(IsBusy)
                ZELVO_RUN_BIND(Stop) ZELVO_RUN_BIND(GetLastError) ZELVO_RUN_BIND(GetPos) ZELVO_RUN_BIND(DestroyCNC)
#undef ZELVO_RUN_BIND
                    return SetCallBack &&
            LoadFromIni && GetExtAndFileFilter && Compile && DoExecute && IsBusy && Stop && GetLastError && GetPos &&
            DestroyCNC;
    }
};

// The termination signals, taken between the runner's steps and while it waits for the run: the run
// they interrupt is stopped in order and its end waited for. Nothing is left to keep, so a repeated
// one after the grace ends the process at once.
class EndSignals {
public:
    EndSignals()
    {
        for (size_t i = 0; i < std::size(platform::end_signals::kRepeatedSignals); ++i) {
            const int signal = platform::end_signals::kRepeatedSignals[i];
            m_atOnce[i] = "zelvo-run: a second SIG" + std::string(sigabbrev_np(signal)) + " came " +
                          std::to_string(kEndGraceMs / 1000) + " s after the first; it ended at once\n";
            platform::end_signals::SetEndAtOnceText(signal, &m_atOnce[i]);
        }
        platform::end_signals::Install(kEndGraceMs);
    }
    // The first signal taken, 0 while none has come; it is said on stderr as it is taken. Every
    // call takes what came since, so that the wait below waits again.
    int Take()
    {
        const int taken = platform::end_signals::Take();
        if (taken != 0 && m_first == 0) {
            m_first = taken;
            WriteStandardError(std::string("zelvo-run: the run was interrupted by SIG") + sigabbrev_np(taken) +
                               "; it did not end by itself\n");
        }
        return m_first;
    }
    // Waits up to ms for a signal to come.
    static void Wait(int ms)
    {
        pollfd descriptor{platform::end_signals::Descriptor(), POLLIN, 0};
        if (descriptor.fd < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        else
            ::poll(&descriptor, 1, ms);
    }

private:
    std::string m_atOnce[std::size(platform::end_signals::kRepeatedSignals)];
    int m_first = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    platform::HoldClosedStandardDescriptors();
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

    EndSignals signals;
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

    // A signal while the chain loads or the program compiles leaves the run unstarted, the machine
    // where it stands; one during the run stops it as the operator's stop does, and the run ends by
    // that break. Once the run has ended by itself, a signal changes nothing.
    int exitCode = 0;
    int signal = signals.Take();
    if (signal == 0 && chain.Compile(nullptr, 0, 0, program.c_str()) != 0)
        exitCode = 1;
    else if (signal == 0 && (signal = signals.Take()) == 0) {
        if (chain.DoExecute(0, 1, 0, params, kParamCount) != 0) {
            std::cerr << "zelvo-run: the run does not start\n";
            exitCode = 1;
        } else {
            // The run thread clears the busy state last, after the end of run or the error was
            // reported. The stop is asked again now and then: one that came as the run began could
            // have been taken for the run before it.
            constexpr int kStopAgainAfterWaits = 100;
            int waits = 0;
            while (chain.IsBusy()) {
                const int taken = signals.Take();  // and any further one, so that the wait waits again
                if (signal == 0 && taken != 0)
                    signal = taken;
                if (signal != 0 && waits++ % kStopAgainAfterWaits == 0)
                    chain.Stop();
                EndSignals::Wait(1);
            }
            int32_t record[4] = {};
            if (chain.GetLastError(record) != 0 && signal == 0)
                exitCode = 1;
        }
    }
    if (signal != 0 && exitCode == 0)
        exitCode = 128 + signal;
    if (exitCode == 0 || exitCode > 128) {
        CMD_PARAMS position{};
        position.Init();
        chain.GetPos(&position);
        std::printf("X=%.3f Z=%.3f\n", position.m_rawStart[CMD_PARAMS::X], position.m_rawStart[CMD_PARAMS::Z]);
    }
    chain.DestroyCNC();
    if (!tool_args::StandardOutputWritten("zelvo-run") && (exitCode == 0 || exitCode > 128))
        exitCode = 2;
    return exitCode;
}

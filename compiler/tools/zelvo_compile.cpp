// zelvo-compile: the developers' command-line compiler. Loads the compiler plug-in by file name
// with a console host, compiles one part program with the run instance, and prints the errors and
// warnings (and with --listing the compiled program's listing). Exit: 0 compiled, 1 compile
// errors or output (a debug file, the listing, standard output) not written, 2 usage error or
// unreadable file.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <random>
#include <sstream>
#include <string>

#include "compiler/messages.h"
#include "core/foundation/linear_array.h"
#include "include/compiler_api.h"
#include "include/opcode.h"
#include "platform/file_read.h"
#include "platform/file_size_signal.h"
#include "platform/module.h"
#include "platform/tool_args.h"
#include "toolchain/console_script_app.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage = "usage: zelvo-compile [--listing] [--debug] FILE\n";

// Errors and warnings go to stderr as the host shows them; progress lines are left out, except a
// debug file that could not be written: that goes to stderr and fails the compile's result.
class ToolHost : public CConsoleScriptApp {
public:
    using CConsoleScriptApp::CConsoleScriptApp;
    int OutputMessage(const MESSAGE_RECORD* record, int, std::string_view text) override
    {
        if (record && record->code == zelvo::compiler::kMsgFileNotWritten) {
            std::cerr << "zelvo-compile: " << text << "\n";
            m_outputLost = true;
        }
        return 0;
    }
    bool OutputLost() const { return m_outputLost; }

private:
    bool m_outputLost = false;
};

// The folder the expression dumps of a debug compile are written to while only a listing is
// wanted; removed afterwards.
class ScratchFolder {
public:
    ScratchFolder()
    {
        std::random_device random;
        path_ = fs::temp_directory_path() / ("zelvo-compile-" + std::to_string(random()));
        fs::create_directories(path_);
        previous_ = fs::current_path();
        fs::current_path(path_);
    }
    ~ScratchFolder()
    {
        std::error_code ec;
        fs::current_path(previous_, ec);
        fs::remove_all(path_, ec);
    }

private:
    fs::path path_;
    fs::path previous_;
};

}  // namespace

int main(int argc, char** argv)
{
    platform::FailWritesPastTheFileSizeLimit();
    bool listing = false;
    bool debug = false;
    std::string file;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--listing") {
            listing = true;
        } else if (arg == "--debug") {
            debug = true;
        } else if (arg.rfind("--", 0) == 0 || !file.empty()) {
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
    const fs::path program = tool_args::ReadableProgram(file, "zelvo-compile");
    if (program.empty())
        return 2;
    std::error_code ec;

    platform::Module plugin;
    const fs::path pluginPath = platform::ProgramFolder() / "Zelvo_ZozOvor.so";
    if (!plugin.Load(pluginPath)) {
        std::cerr << "zelvo-compile: cannot load " << pluginPath.string() << ": " << plugin.Error() << "\n";
        return 2;
    }
    auto init = plugin.Bind(compiler_api::kInit);
    auto compile = plugin.Bind(compiler_api::kCompile);
    auto freeResources = plugin.Bind(compiler_api::kFreeResources);
    if (!init || !compile || !freeResources) {
        std::cerr << "zelvo-compile: " << pluginPath.string() << " lacks the compiler's entry points\n";
        return 2;
    }

    ToolHost host(CBaseScriptApp::FindIniFile());
    // The listing is the compiler's debug dump; without --debug it is removed after printing.
    host.SetDebugMode(debug || listing);
    const int fileIndex = host.FileToIndex(program.string());
    int length = 0;
    int breaks = 0;
    std::unique_ptr<char[]> text;
    try {
        text = host.GetFileText(program.string(), &length, &breaks);
    } catch (const std::exception&) {
    }
    if (!text) {
        std::cerr << "zelvo-compile: cannot read " << file << "\n";
        return 2;
    }
    const std::string expFile = host.IndexToFile(fileIndex) + ".exp";
    const std::string preprocessorOutput = host.IndexToFile(fileIndex) + ".o";
    const bool hadPreprocessorOutput = fs::exists(preprocessorOutput, ec);

    int result = 0;
    {
        std::unique_ptr<ScratchFolder> scratch;
        if (!debug)
            scratch = std::make_unique<ScratchFolder>();
        init(&host);
        try {
            compile(text.get(), length, breaks + 1, fileIndex);
        } catch (const xexec& e) {
            const MESSAGE_RECORD record{e.m_code, 0, e.m_line, e.m_fileIndex};
            host.ReportError(e.m_line, e.m_fileIndex, e.m_text.c_str(), &record);
            result = 1;
        } catch (const std::exception& e) {
            std::cerr << "zelvo-compile: " << e.what() << "\n";
            result = 1;
        }
        freeResources();
    }
    if (listing && result == 0) {
        // The listing the compile has just written: its size needs no bound, but what stands under
        // its name may be no file (a FIFO the compile refused to write) and is never waited on.
        std::string dump;
        if (const std::error_code error = platform::ReadFileBounded(expFile, dump.max_size(), dump)) {
            std::cerr << "zelvo-compile: no listing was written (" << expFile << ": " << error.message() << ")\n";
            result = 1;
        } else {
            std::cout << dump;
        }
    }
    if (listing && !debug) {
        // Only asked for the listing: the debug compile's files next to the program go again.
        fs::remove(expFile, ec);
        if (!hadPreprocessorOutput)
            fs::remove(preprocessorOutput, ec);
    }
    // What was asked for and not written (a debug file, standard output) fails the run.
    const bool written = tool_args::StandardOutputWritten("zelvo-compile");
    return result == 0 && (host.OutputLost() || !written) ? 1 : result;
}

// zelvo-compile: the developers' command-line compiler. Loads the compiler plug-in by file name
// with a console host, compiles one part program with the run instance, and prints the errors and
// warnings (and with --listing the compiled program's listing). Exit: 0 compiled, 1 compile
// errors or output (a debug file, standard output) not written, 2 usage error or unreadable file.
#include <filesystem>
#include <iostream>
#include <string>

#include "compiler/messages.h"
#include "compiler/program_listing.h"
#include "core/foundation/linear_array.h"
#include "include/compiler_api.h"
#include "include/opcode.h"
#include "platform/file_descriptor.h"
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

}  // namespace

int main(int argc, char** argv)
{
    platform::HoldClosedStandardDescriptors();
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

    platform::Module plugin;
    const fs::path pluginPath = platform::ProgramFolder() / "Zelvo_ZozOvor.so";
    if (!plugin.Load(pluginPath)) {
        std::cerr << "zelvo-compile: cannot load " << pluginPath.string() << ": " << plugin.Error() << "\n";
        return 2;
    }
    auto init = plugin.Bind(compiler_api::kInit);
    auto compile = plugin.Bind(compiler_api::kCompile);
    auto getBinary = plugin.Bind(compiler_api::kGetBinary);
    auto freeResources = plugin.Bind(compiler_api::kFreeResources);
    if (!init || !compile || !getBinary || !freeResources) {
        std::cerr << "zelvo-compile: " << pluginPath.string() << " lacks the compiler's entry points\n";
        return 2;
    }

    ToolHost host(CBaseScriptApp::FindIniFile());
    // Only --debug writes files beside the program: the listing is printed from the compiled program.
    host.SetDebugMode(debug);
    const int fileIndex = host.FileToIndex(program.string());
    int length = 0;
    int breaks = 0;
    const std::unique_ptr<char[]> text = tool_args::ProgramText(host, program, file, &length, &breaks, "zelvo-compile");
    if (!text)
        return 2;

    int result = 0;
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
    if (listing && result == 0) {
        if (const LinearArray<OPCODE>* compiled = getBinary())
            std::cout << zelvo::compiler::ProgramListing(*compiled);
    }
    freeResources();
    // What was asked for and not written (a debug file, standard output) fails the run.
    const bool written = tool_args::StandardOutputWritten("zelvo-compile");
    return result == 0 && (host.OutputLost() || !written) ? 1 : result;
}

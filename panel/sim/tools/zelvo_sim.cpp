// zelvo-sim: the developers' headless simulator runner. Compiles a part program and runs it through
// the tool chain (the compiler, executor and calculator the INI file names) into a simulated lathe
// in fast mode, set up from the INI file and the program's settings file, then prints the final
// stock contour, one element per line ("kind startZ startX endZ endX [centreZ centreX]"), and
// "area=%.3f" of the remaining half section. Errors go to stderr as "file(line): message", every
// further line of one with the same place, one that names no place as "zelvo-sim: text".
// With --png OUT.png [--size WxH] it also renders the simulator window offscreen (zoomed to fit,
// in the view type of the settings) into OUT.png after the run. With --paced N the moves run on the simulation thread
// paced at the speed factor N (0.1 at the slowest; from 1000 on: fast mode), as a run shown in the
// simulator view.
// Every question and warning goes to stderr with its default answer taken.
// Exit: 0 normal end, 1 compile or run error, 2 usage error, a chain that does not load or output
// (the image, standard output) that cannot be written.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QString>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "core/script/number_text.h"
#include "panel/sim/lathe_simulator.h"
#include "panel/sim/sim_config.h"
#include "panel/sim/stock_report.h"
#include "panel/sim/tools/sim_run_worker.h"
#include "panel/sim/view/scene_painter.h"
#include "platform/file_descriptor.h"
#include "platform/file_size_signal.h"
#include "platform/file_write.h"
#include "platform/module.h"
#include "platform/paths.h"
#include "platform/prompt.h"
#include "platform/text.h"
#include "platform/tool_args.h"
#include "toolchain/console_script_app.h"
#include "toolchain/tool_chain.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage = "usage: zelvo-sim [--ini FILE] [--paced N] [--png OUT.png [--size WxH]] FILE\n";
constexpr int kParamCount = 150;

// The settings file of a program: "name.ext.SET" when it exists, else "name.SET".
fs::path SettingsFileOf(const fs::path& program)
{
    fs::path full = program;
    full += ".SET";
    std::error_code error;
    if (fs::exists(full, error))
        return full;
    fs::path plain = program;
    plain.replace_extension(".SET");
    return plain;
}

std::string Fixed3(double value)
{
    return numtext::FormatFixed(value, 3);
}

// "WxH" with both at least 1 and at most 10000.
bool ParseSize(std::string_view text, int& width, int& height)
{
    const size_t x = text.find('x');
    if (x == std::string_view::npos)
        return false;
    const auto w = std::from_chars(text.data(), text.data() + x, width);
    const auto h = std::from_chars(text.data() + x + 1, text.data() + text.size(), height);
    return w.ec == std::errc() && w.ptr == text.data() + x && h.ec == std::errc() &&
           h.ptr == text.data() + text.size() && width >= 1 && height >= 1 && width <= 10000 && height <= 10000;
}

// A speed factor: a finite number, at least the slowest one whose paced run ends.
bool ParseSpeedFactor(std::string_view text, double& factor)
{
    const auto result = std::from_chars(text.data(), text.data() + text.size(), factor);
    return result.ec == std::errc() && result.ptr == text.data() + text.size() && std::isfinite(factor) &&
           factor >= sim::CLatheSimulator::kMinSpeedFactor;
}

// The run's notices and warnings go to stderr, each line saying it is the simulator's; the errors
// keep their "file(line): message" line, and each further line of one carries the same place.
class SimHost : public CConsoleScriptApp {
public:
    explicit SimHost(std::string ini) : CConsoleScriptApp(std::move(ini), &std::cerr, &std::cerr)
    {
        SetErrorSource("zelvo-sim");
    }
    void OutputTrace(const MESSAGE_RECORD* record, int flags, std::string_view text) override
    {
        if (const std::string lines = platform::PrefixedLines("zelvo-sim: ", text); !lines.empty())
            CConsoleScriptApp::OutputTrace(record, flags, lines);
    }
    int OutputMessage(const MESSAGE_RECORD* record, int flags, std::string_view text) override
    {
        if (flags == kMsgProgressFlags)
            return 0;
        if (const std::string lines = platform::PrefixedLines("zelvo-sim: ", text); !lines.empty())
            CConsoleScriptApp::OutputMessage(record, flags, lines);
        return 0;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    platform::HoldClosedStandardDescriptors();
    platform::FailWritesPastTheFileSizeLimit();
    std::string ini = (platform::ProgramFolder() / "Zelvo.INI").string();
    std::string file;
    std::string png;
    int width = 800, height = 600;
    bool sizeGiven = false;
    bool pngGiven = false;
    double speedFactor = 0.0;  // 0: fast mode
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--ini" && i + 1 < argc) {
            ini = argv[++i];
        } else if (arg == "--png" && i + 1 < argc) {
            pngGiven = true;
            png = argv[++i];
        } else if (arg == "--paced" && i + 1 < argc) {
            if (!ParseSpeedFactor(argv[++i], speedFactor)) {
                std::cerr << "zelvo-sim: bad speed factor " << argv[i] << " (a number from "
                          << numtext::FormatShortest(sim::CLatheSimulator::kMinSpeedFactor) << " on)\n"
                          << kUsage;
                return 2;
            }
        } else if (arg == "--size" && i + 1 < argc) {
            sizeGiven = true;
            if (!ParseSize(argv[++i], width, height)) {
                std::cerr << "zelvo-sim: bad size " << argv[i] << "\n" << kUsage;
                return 2;
            }
        } else if (arg.rfind("-", 0) == 0 || !file.empty()) {
            std::cerr << kUsage;
            return 2;
        } else {
            file = arg;
        }
    }
    if (file.empty() || (sizeGiven && !pngGiven) || (pngGiven && png.empty())) {
        std::cerr << kUsage;
        return 2;
    }
    const fs::path program = tool_args::ReadableProgram(file, "zelvo-sim");
    if (program.empty())
        return 2;
    if (!tool_args::ReadableIni(ini, "zelvo-sim"))
        return 2;

    // Unattended: every question and warning is written to stderr and gets its default answer (a
    // collision ends the run, a parted-off piece is kept as the new stock).
    platform::SetPromptHandler([](const platform::PromptRequest& request) {
        const std::string lines = platform::PrefixedLines("zelvo-sim prompt: ", request.text);
        std::fwrite(lines.data(), 1, lines.size(), stderr);
        return request.defaultAnswer;
    });

    SimHost host(ini);
    // Tool drawings and library subprograms where the main program finds them: System/Tools, System/Lib.
    host.SetSystemFolder((platform::ProgramFolder() / "System").string());

    CSimConfig settings;
    settings.LoadFromIni(SettingsFileOf(program), ini, CSimConfig());
    sim::CLatheSimulator lathe;
    lathe.SetHost(&host);
    lathe.Shapes().toolsFolder = host.GetToolsFolder();
    lathe.SetSettingsSource([&settings](const char*) { return &settings; });
    lathe.LoadSettings();
    if (speedFactor > 0.0)
        lathe.SetSpeedFactor(speedFactor);
    if (!lathe.StartThread()) {
        std::cerr << "zelvo-sim: the simulation thread does not start\n";
        return 2;
    }
    CSimRunWorker worker(lathe, settings,
                         speedFactor > 0.0 ? CSimRunWorker::Pacing::Paced : CSimRunWorker::Pacing::Fast);

    CToolChain chain;
    chain.LoadToolChain(&host, ZELVO_PRODUCT_VERSION, ini.c_str());
    for (const auto& entry : chain.Chains())
        entry->worker = &worker;
    std::string extension = program.extension().string();
    for (char& c : extension)
        c = platform::AsciiUpper(c);
    if (!chain.FindChain(extension.c_str()))
        extension = chain.DefaultExtension();
    if (chain.Chains().empty() || !chain.ActivateExt(extension, 1)) {
        std::cerr << "zelvo-sim: the tool chain does not load from " << ini << "\n";
        return 2;
    }

    int exitCode = 0;
    double params[kParamCount] = {};
    if (chain.Compile(nullptr, 0, 0, program.c_str()) != 0) {
        exitCode = 1;
    } else {
        chain.DoExecute(0, false, 0, params, kParamCount);
        xexec failure;
        if (chain.GetLastError(&failure))
            exitCode = 1;
    }
    lathe.StopThread();
    if (pngGiven) {
        const QImage image =
            simview::RenderLatheImage(lathe, width, height, settings.ViewType, simview::ColoursOf(settings.Color));
        // Encoded first, then written whole (platform::ReplaceFileContents): a full disk, a file
        // without write access or a FIFO under the name is an error, never a half-written image,
        // and a file that was there stays as it was.
        QByteArray encoded;
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::WriteOnly);
        std::error_code failure =
            image.save(&buffer, "PNG") ? std::error_code() : std::make_error_code(std::errc::io_error);
        if (!failure)
            failure = platform::ReplaceFileContents(png, std::string_view(encoded.constData(), size_t(encoded.size())));
        if (failure) {
            std::cerr << "zelvo-sim: cannot write " << png << ": " << failure.message() << "\n";
            exitCode = exitCode == 0 ? 2 : exitCode;
        }
    }
    const double area = sim::ContourArea(lathe.stock);
    if (exitCode == 0 && !std::isfinite(area)) {
        // A stock with no numbers in it is no result to print as one.
        std::cerr << program.string() << ": the stock's contour has no finite area\n";
        exitCode = 1;
    }
    if (exitCode == 0) {
        std::cout << sim::StockText(lathe.stock) << "area=" << Fixed3(area) << "\n";
    }
    chain.FreeAll();
    if (!tool_args::StandardOutputWritten("zelvo-sim") && exitCode == 0)
        exitCode = 2;
    return exitCode;
}

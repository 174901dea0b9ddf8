// Loading a program's settings file with a tools table of 1,000, 10,000 and 100,000 tools, in both
// formats: the load should grow linearly with the tools.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "panel/sim/sim_config.h"
#include "platform/prompt.h"

namespace {

namespace fs = std::filesystem;

// A settings file of `tools` tools in the INI format (v1: the V1.0 line format) in the temporary folder.
fs::path SettingsFile(int tools, bool v1)
{
    const fs::path file = fs::temp_directory_path() / ("zelvo_settings_bench_" + std::to_string(::getpid()) + "_" +
                                                       std::to_string(tools) + (v1 ? "_v1" : "") + ".SET");
    std::ofstream out(file);
    if (v1) {
        out << ";TOLVANEX Config Data File V1.0\nTools\n" << tools << "\n1\n";
        for (int i = 1; i <= tools; ++i)
            out << "Tool" << i << "\t0.8\t0\n";
        out << "Solid\n100\n50\n0\n0\n";
    } else {
        out << ";Kavor Config Data File V3.0\n[Tools]\nNItems=" << tools << "\n";
        for (int i = 1; i <= tools; ++i)
            out << "Tool" << i << "=Uberaci,0,0,0,0,0.4,9,0,0\n";
        out << "[Solid]\nL=100\nD=50\n";
    }
    return file;
}

template <bool v1>
void LoadSettings(benchmark::State& state)
{
    platform::SetPromptHandler([](const platform::PromptRequest& r) { return r.defaultAnswer; });
    const int tools = int(state.range(0));
    const fs::path file = SettingsFile(tools, v1);
    const fs::path ini = fs::temp_directory_path() / "zelvo_settings_bench_none.ini";
    for (auto _ : state) {
        CSimConfig config;
        config.LoadFromIni(file, ini, CSimConfig());
        if (config.Tools.GetItemsInContainer() != tools)
            state.SkipWithError("the tools were not all read");
    }
    fs::remove(file);
    state.SetItemsProcessed(state.iterations() * tools);
    state.SetComplexityN(tools);
}
BENCHMARK(LoadSettings<false>)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(LoadSettings<true>)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

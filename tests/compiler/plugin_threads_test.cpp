// The help instance compiles on one thread while the run instance compiles on another.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "tests/compiler/compiler_fixture.h"

using namespace compiler_test;

namespace {

// Runs compileForHelp and compile of one plug-in on two threads, three rounds each, over programs
// long enough for the work to overlap. The record counts are compared only after the join, so a
// record lost or added in the final round of either side shows up.
TEST(PluginThreads, HelpAndRunInstancesCompileAtOnce)
{
    TempFolder folder;
    RecordingHost host;
    CompilerPlugin plugin;
    plugin.init(&host);
    std::string runText;
    std::string helpText;
    for (int i = 0; i < 3000; ++i) {
        runText += "G01 X" + std::to_string(i) + " Z P1+1\nIF P2 > 3 THEN\nP3 = P3 + 1\nEND\n";
        helpText += "FOR P5 = 1 TO 3\nG00 X sin(P5)\nEND\n";
    }
    const std::string path = folder.Write("run.kp", runText);
    const int index = host.FileToIndex(path);
    std::atomic<int> helpRecords{0};
    std::thread helper([&] {
        for (int round = 0; round < 3; ++round) {
            // The cursor offset 1 << 30 lies far beyond the text, so the whole of it is compiled.
            LinearArray<OPCODE>* help =
                plugin.compileForHelp(&host, 0, helpText.data(), static_cast<int>(helpText.size()), 9000, 1 << 30);
            helpRecords = help->GetItemsInContainer();
        }
    });
    for (int round = 0; round < 3; ++round)
        plugin.compile(runText.data(), static_cast<int>(runText.size()), 12000, index);
    helper.join();
    // Each run block gives three records (G01, IF, assignment), as its END adds none; the closing
    // END makes 9001.
    EXPECT_EQ(plugin.getBinary()->GetItemsInContainer(), 3000 * 3 + 1);
    EXPECT_EQ(helpRecords.load(), 3000 * 3 + 1);
}

}  // namespace

// The instruction texts are read by every worker and the simulator while the panel loads the texts
// again or rescans the library: readers see a whole table, old or new, never a torn one.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "panel/worker/instruction_info.h"
#include "tests/compiler/compiler_fixture.h"

using namespace compiler_test;

namespace {

TEST(InstructionInfoThreads, ReadersSeeWholeTablesWhileTheyAreReloaded)
{
    const auto textsFile = std::filesystem::path(ZELVO_BIN_DIR) / "System" / kInstructionTextsFile;
    ASSERT_TRUE(LoadPanelMessages(textsFile));
    TempFolder folder;
    RecordingHost host;
    folder.Write("L100.kp", ";$$Info: odjezd");
    folder.Write("G81.kp", ";$$Info: Vrtání\n;$$ToolTip: vrtani");
    ASSERT_EQ(ScanProgramInfo(folder.path().string(), ".kp", &host), 0);

    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r) {
        readers.emplace_back([&] {
            COpcodeToInfo info;  // each worker owns its own
            while (!stop.load()) {
                if (std::string(StraightMoveTitle(1)) != "Lineární interpolace")
                    ++wrong;
                if (std::string(LSubprogramInfo(100)) != "odjezd")
                    ++wrong;
                if (std::string(GFunctionInfo(81)) != "vrtani")
                    ++wrong;
                info.Reset();
                info.PushCall('G', 81);
                if (std::string(info.LineText(1)) != "Vrtání (G81): Lineární interpolace")
                    ++wrong;
            }
        });
    }
    // The panel's thread loads the texts and rescans the library (in another case) meanwhile.
    for (int round = 0; round < 50; ++round) {
        EXPECT_TRUE(LoadPanelMessages(textsFile));
        EXPECT_EQ(ScanProgramInfo(folder.path().string(), round % 2 ? ".kp" : ".KP", &host), 0);
    }
    stop = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(wrong.load(), 0);
    FreeLibraryInfo();
}

}  // namespace

// The host called from threads other than its own: the file table, INI reads and traces from several
// threads at once, the message pump's owner rule, and the per-thread floating-point set-up.
#include <gtest/gtest.h>

#include <cfenv>

#include <algorithm>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/prompt.h"
#include "toolchain/console_script_app.h"
#include "toolchain/fault_translation.h"

namespace {

TEST(HostThreads, ThreadsNamingTheSameFilesAgreeOnTheirIndices)
{
    CBaseScriptApp host("none.ini");
    constexpr int kThreads = 4, kFiles = 50;
    std::vector<std::vector<int>> seen(kThreads, std::vector<int>(kFiles));
    std::vector<std::thread> threads;
    constexpr int kStride[kThreads] = {1, 3, 7, 11};  // prime to kFiles: each thread visits every file
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int f = 0; f < kFiles; ++f) {
                const int file = (f * kStride[t]) % kFiles;  // each thread in its own order
                seen[t][file] = host.FileToIndex("dir/file" + std::to_string(file) + ".kp");
                host.IndexToFile(seen[t][file]);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    std::vector<bool> used(kFiles + 1, false);
    for (int f = 0; f < kFiles; ++f) {
        const int index = seen[0][f];
        ASSERT_GE(index, 1);
        ASSERT_LE(index, kFiles);
        EXPECT_FALSE(used[index]);
        used[index] = true;
        for (int t = 1; t < kThreads; ++t)
            EXPECT_EQ(seen[t][f], index);
        EXPECT_EQ(host.IndexToFile(index), "dir/file" + std::to_string(f) + ".kp");
    }
}

TEST(HostThreads, IniReadsAndTracesFromSeveralThreads)
{
    std::ostringstream traces;
    CConsoleScriptApp host(std::string(ZELVO_TEST_DATA_DIR) + "/toolchain/host.ini", &traces, &traces);
    std::vector<std::thread> threads;
    std::vector<int> hex(4);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                hex[t] = host.GetIniInt("CNC", "Hex", 0);
                host.Trace(nullptr, 0, "thread %i", t);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int value : hex)
        EXPECT_EQ(value, 16);
    const std::string lines = traces.str();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 80);
}

TEST(MessagePump, WorksOnlyOnTheThreadThatMadeTheHost)
{
    int calls = 0, filter = 0;
    auto previous = platform::SetPumpHandler([&](int message) {
        ++calls;
        filter = message;
    });
    CBaseScriptApp host("none.ini");
    host.PumpMessages(0x0113);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(filter, 0x0113);
    std::thread other([&] { host.PumpMessages(-1); });
    other.join();
    EXPECT_EQ(calls, 1);
    platform::SetPumpHandler(previous);
}

TEST(Faults, EnablingOnAThreadMasksTrapsOnceAndKeepsTheEarlierSet)
{
    // On a thread of its own, so no other test's thread changes its floating-point set-up.
    std::thread([] {
        feenableexcept(FE_DIVBYZERO);
        EXPECT_TRUE(EnableFaultTranslation());
        EXPECT_EQ(fegetexcept(), 0);
        EXPECT_EQ(CurrentFaultState().previousTraps, FE_DIVBYZERO);
        feenableexcept(FE_INVALID);
        EXPECT_FALSE(EnableFaultTranslation());  // the second entry does not install again
        EXPECT_EQ(CurrentFaultState().previousTraps, FE_DIVBYZERO);
        fedisableexcept(FE_ALL_EXCEPT);
    }).join();
    EXPECT_FALSE(CurrentFaultState().installed);  // the state is the thread's own
}

}  // namespace

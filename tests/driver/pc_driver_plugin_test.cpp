// The driver plug-in as the tool chain uses it: loaded by file name, bound by name, run on the
// platform's real 1 ms timer, and unloaded with or without Exit.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "include/CVirtualDriver.h"
#include "include/cmd_params.h"
#include "include/driver_api.h"
#include "platform/module.h"
#include "tests/support/wait_until.h"

namespace {

// Keeps the loaded library together with the five entry points bound from it. Load must succeed
// before any pointer is called. The pointers, and the driver that getDriver returns, lead into the
// library's own code and data, so none of them may be used after module.Unload().
struct Plugin {
    platform::Module module;
    driver_api::GetDriverFn getDriver = nullptr;
    driver_api::InitFromIniFn initFromIni = nullptr;
    driver_api::SetScriptAppFn setScriptApp = nullptr;
    driver_api::SetDebugModeFn setDebugMode = nullptr;
    driver_api::ExitFn exit = nullptr;

    bool Load()
    {
        if (!module.Load(std::filesystem::path(ZELVO_BIN_DIR) / "Zelvo_PCDrv2.so"))
            return false;
        getDriver = module.Bind(driver_api::kGetDriver);
        initFromIni = module.Bind(driver_api::kInitFromIni);
        setScriptApp = module.Bind(driver_api::kSetScriptApp);
        setDebugMode = module.Bind(driver_api::kSetDebugMode);
        exit = module.Bind(driver_api::kExit);
        // One entry point left unbound fails the whole load, so the tests call the pointers
        // without checking each one.
        return getDriver && initFromIni && setScriptApp && setDebugMode && exit;
    }
};

// Builds a block with function 1 and targets for X (index 0) and Z (index 2) only; the other axes
// stay as Init leaves them, which is why Init has to come first.
CMD_PARAMS Move(double x, double z)
{
    CMD_PARAMS b;
    b.Init();
    b.m_function = 1;
    b.m_end[0] = x;
    b.m_end[2] = z;
    b.Letter('F') = 3000;
    return b;
}

// Whether the library is still mapped into the process.
bool Mapped()
{
    // Linux lists the path of each mapped file here, so the library's name disappears from the
    // list only once it is really unmapped.
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("Zelvo_PCDrv2.so") != std::string::npos)
            return true;
    return false;
}

// Polls until the condition holds; a generous bound only keeps a broken driver from hanging the run.
template <class Condition>
bool WaitFor(Condition condition)
{
    return testsupport::WaitUntil(condition);
}

TEST(DriverPlugin, RunsMovesAndADwellOnTheRealTimerAndUnloadsCleanly)
{
    Plugin plugin;
    ASSERT_TRUE(plugin.Load()) << plugin.module.Error();
    CVirtualDriver* driver = plugin.getDriver();
    ASSERT_NE(driver, nullptr);
    plugin.initFromIni(ZELVO_TEST_DATA_DIR "/driver/fast.ini");
    EXPECT_EQ(plugin.setScriptApp(nullptr), nullptr);
    EXPECT_EQ(plugin.setDebugMode(0), 0);
    driver->Init(nullptr, 0, 0, nullptr);
    driver->SetMotionMode(1);
    CMD_PARAMS moves[] = {Move(1, 0), Move(1, -1), Move(2, -1.5)};
    for (CMD_PARAMS& m : moves)
        driver->LinearMove(&m);
    // Start has not been called yet: the queued moves alone must make the driver report busy.
    EXPECT_GT(driver->IsBusy(), 0);
    // The views poll from their own thread while the timer moves the machine.
    std::atomic<bool> polling{true};
    // The polling thread only records a step back; the test thread judges it after the join.
    std::atomic<bool> wentBack{false};
    std::thread view([&] {
        double lastX = 0;
        while (polling.load()) {
            CMD_PARAMS p;
            p.Init();
            driver->GetPos(&p, 0);
            // The X targets are 1, 1 and 2, and the middle move changes Z alone, so a reading may
            // repeat but not fall.
            if (p.m_start[0] < lastX)
                wentBack.store(true);
            lastX = p.m_start[0];
            (void)driver->IsBusy();
            (void)driver->GetCurrentCommand();
            (void)driver->GetBufferLoad();
            (void)driver->GetTurnSpeed();
        }
    });
    driver->Start(2);
    EXPECT_TRUE(WaitFor([&] { return driver->IsBusy() == 0; }));
    // The thread calls into the library, so it has to end before the unload below.
    polling.store(false);
    view.join();
    EXPECT_FALSE(wentBack.load()) << "X only moves forward in this program";
    // The moves are done by now, so this count-down shows that the timer also serves a standing
    // machine.
    driver->SetTimeout(20);
    EXPECT_TRUE(WaitFor([&] { return driver->GetTimeout() <= 0; }));
    CMD_PARAMS position;
    position.Init();
    driver->GetPos(&position, 1);
    EXPECT_EQ(position.m_start[0], 2);
    EXPECT_EQ(position.m_start[2], -1.5);
    // The std::string makes this compare characters, not addresses.
    EXPECT_EQ(driver->GetCaption(), std::string("Movara"));
    plugin.exit();
    plugin.module.Unload();
    EXPECT_FALSE(Mapped());
}

TEST(DriverPlugin, UnloadWithoutExitStopsTheTimer)
{
    // The second round loads the library again after the first one unloaded it in mid-move.
    for (int round = 0; round < 2; ++round) {
        Plugin plugin;
        ASSERT_TRUE(plugin.Load()) << plugin.module.Error();
        plugin.initFromIni(ZELVO_TEST_DATA_DIR "/driver/fast.ini");
        CVirtualDriver* driver = plugin.getDriver();
        driver->Init(nullptr, 0, 0, nullptr);
        CMD_PARAMS m = Move(5, 0);
        driver->LinearMove(&m);
        driver->Start(2);
        // Taken as millimetres a minute, F 3000 is 50 mm/s, so 5 mm last at least 100 ms and the
        // move is still under way after 20.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // A timer left running would call into unmapped code and crash the process.
        plugin.module.Unload();  // while the machine still moves
        EXPECT_FALSE(Mapped());
    }
}

}  // namespace

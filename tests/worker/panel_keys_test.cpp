// The machine-panel keys as the worker hands them to the host, the mouse-emulated key of the
// panel's user-key override, and the constant-cutting-speed request of hand mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keystate.h"
#include "tests/worker/zelvo_worker_rig.h"

using namespace workerrig;

namespace {

using Rig = RunRig<>;

// The key state is the process's: each test starts and ends with nothing held.
class PanelKeys : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        platform::ReleaseAllKeys();
        platform::SetCursorPosition(0, 0);
        platform::SetMouseButtonsSwapped(false);
    }
};

struct KeyCase {
    int workMode;
    std::vector<int> keys;  // pressed in this order
    std::vector<int> answers;
    std::vector<std::string> host;  // what reached the host
};

class PanelKeyTable : public PanelKeys, public ::testing::WithParamInterface<KeyCase> {};

}  // namespace

TEST_P(PanelKeyTable, ReachTheHostAsTheirKindAndModeAllow)
{
    const KeyCase& c = GetParam();
    Rig rig;
    rig.worker.SetWorkModeDirect(c.workMode);
    std::vector<int> answers;
    for (int key : c.keys)
        answers.push_back(rig.worker.HandlePanelKey(key));
    EXPECT_EQ(answers, c.answers);
    EXPECT_EQ(rig.log.With("host"), c.host);
    EXPECT_EQ(rig.worker.LastPanelKey(), c.keys.back());
}

INSTANTIATE_TEST_SUITE_P(Table, PanelKeyTable,
                         ::testing::Values(
                             // Mode keys: 1013 is ignored in continuous mode, 1014 in block mode, 1011 in hand mode.
                             KeyCase{1, {1013}, {0}, {}}, KeyCase{2, {1013}, {1}, {"host ModeKey 1013"}},
                             KeyCase{2, {1014}, {0}, {}}, KeyCase{3, {1011}, {0}, {}},
                             KeyCase{1, {1011, 1011}, {1, 1}, {"host ModeKey 1011", "host ModeKey 1011"}},
                             // 1012 and 1015 reach the host only when they differ from the last key.
                             KeyCase{1, {1012, 1012, 1015}, {1, 1, 1}, {"host ModeKey 1012", "host ModeKey 1015"}},
                             // Action keys once per press.
                             KeyCase{1, {1004, 1004, 996}, {0, 0, 0}, {"host ActionKey 1004", "host ActionKey 996"}},
                             // The break-or-stop key: once for two presses; refused in hand mode and in block mode
                             // with the machine standing.
                             KeyCase{1, {1005, 1005}, {0, 0}, {"host ActionKey 1005"}},
                             KeyCase{3, {1005}, {0}, {"host ActionKey -1005"}},
                             KeyCase{2, {1005}, {0}, {"host ActionKey -1005"}},
                             // The central stop every time, even as the last key again.
                             KeyCase{1, {-1, -1}, {0, 0}, {"host ActionKey -1", "host ActionKey -1"}},
                             // Other codes are only remembered.
                             KeyCase{1, {1031, 0}, {0, 0}, {}}));

TEST_F(PanelKeys, TheCentralStopKeyStopsTheRunAndTheDriver)
{
    Rig rig;
    rig.worker.HandlePanelKey(-1);
    EXPECT_TRUE(rig.worker.StopFlag());
    EXPECT_EQ(rig.log.Count("driver CentralStop"), 1);
}

TEST_F(PanelKeys, AStopOrBreakInForceRefusesTheBreakKey)
{
    Rig rig;
    rig.worker.Break();
    rig.worker.HandlePanelKey(1005);
    EXPECT_EQ(rig.log.With("host"), (std::vector<std::string>{"host ActionKey -1005"}));
}

TEST_F(PanelKeys, WhileTheBreakDialogIsOpenKeysAreOnlyRemembered)
{
    Rig rig;
    rig.worker.SetBreakDialogOpen(true);
    EXPECT_EQ(rig.worker.HandlePanelKey(-1), 0);
    EXPECT_EQ(rig.worker.HandlePanelKey(1012), 0);
    EXPECT_EQ(rig.log.Entries().size(), 0u);
    EXPECT_EQ(rig.worker.LastPanelKey(), 1012);
    EXPECT_FALSE(rig.worker.StopFlag());
}

TEST_F(PanelKeys, TheUserKeyOverrideAnswersWhileItsButtonIsHeldInsideItsRectangle)
{
    Rig rig;
    rig.driver.userKey = 1032;
    rig.worker.SetUserKeyOverride(1036, 10, 20, 110, 70);
    platform::SetCursorPosition(50, 40);
    EXPECT_EQ(rig.worker.GetUserKey(0), 1032);  // no button held: the driver's key
    platform::SetKeyDown(platform::Key::LButton, true);
    EXPECT_EQ(rig.worker.GetUserKey(0), 1036);
    EXPECT_EQ(rig.worker.GetUserKey(1), 1036);
    // Right and bottom edges lie outside, left and top inside.
    platform::SetCursorPosition(110, 40);
    EXPECT_EQ(rig.worker.GetUserKey(0), 1032);
    platform::SetCursorPosition(10, 20);
    EXPECT_EQ(rig.worker.GetUserKey(0), 1036);
    platform::SetCursorPosition(50, 70);
    EXPECT_EQ(rig.worker.GetUserKey(0), 1032);
    // The right button does not count unless the buttons are swapped.
    platform::SetCursorPosition(50, 40);
    platform::SetKeyDown(platform::Key::LButton, false);
    platform::SetKeyDown(platform::Key::RButton, true);
    EXPECT_EQ(rig.worker.GetUserKey(0), 1032);
    platform::SetMouseButtonsSwapped(true);
    rig.worker.SetUserKeyOverride(1036, 10, 20, 110, 70);
    EXPECT_EQ(rig.worker.GetUserKey(0), 1036);
    // Code 0 switches the override off.
    rig.worker.SetUserKeyOverride(0, 10, 20, 110, 70);
    EXPECT_EQ(rig.worker.GetUserKey(0), 1032);
}

TEST_F(PanelKeys, WithoutADriverOnlyTheOverrideGivesAKey)
{
    HandlerProbe probe;
    TestWorker worker(probe);
    EXPECT_EQ(worker.GetUserKey(0), 0);
    worker.SetUserKeyOverride(77, 0, 0, 10, 10);
    platform::SetCursorPosition(5, 5);
    platform::SetKeyDown(platform::Key::LButton, true);
    EXPECT_EQ(worker.GetUserKey(1), 77);
}

TEST_F(PanelKeys, ConstantCuttingSpeedIsSwitchedAtOnceUnlessARequestIsPending)
{
    Rig rig;
    rig.worker.RequestConstantCuttingSpeed(1);
    int constant = 0;
    rig.worker.GetModalState(nullptr, &constant, nullptr, nullptr);
    EXPECT_EQ(constant, 1);
    EXPECT_EQ(rig.worker.IsRequestPending(), 0);
    rig.worker.RequestConstantCuttingSpeed(0);
    rig.worker.GetModalState(nullptr, &constant, nullptr, nullptr);
    EXPECT_EQ(constant, 0);
    EXPECT_EQ(rig.log.With("driver"), (std::vector<std::string>{"driver ConstantCuttingSpeed", "driver NormalFeed"}));

    rig.host.manual = true;
    rig.probe.hold = true;
    rig.worker.RequestNextTool();
    ASSERT_TRUE(WaitFor([&] { return rig.probe.holding.load(); }));
    rig.worker.RequestConstantCuttingSpeed(1);  // dropped
    rig.probe.hold = false;
    ASSERT_TRUE(WaitFor([&] { return rig.worker.IsRequestPending() == 0; }));
    rig.worker.GetModalState(nullptr, &constant, nullptr, nullptr);
    EXPECT_EQ(constant, 0);
}

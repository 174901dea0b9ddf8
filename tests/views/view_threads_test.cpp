// The worker drives the view from its own threads: every call lands on the user-interface thread,
// and SetMode answers at once.
#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <thread>

#include "panel/views/controls/button_st.h"
#include "panel/views/controls/marked_static.h"
#include "panel/views/panel_animation.h"
#include "tests/views/view_rig.h"
#include "widgets/calculator_edit.h"

namespace {

// Lets the user-interface thread run the queued calls until the condition holds; the limit only
// ends a test that would otherwise hang.
template <class Condition>
bool ProcessUntil(Condition condition)
{
    return QTest::qWaitFor(condition, 20000);
}

}  // namespace

TEST(ViewThreads, WorkerThreadCallsReachTheViewOnTheInterfaceThread)
{
    ViewRig rig;
    rig.worker.position.Letter('S') = 750.0f;
    const int before = rig.worker.getPosCalls.load();
    std::atomic<int> modeAnswer{-1};
    std::thread worker([&] {
        rig.view.UpdatePosition(1, 1);
        rig.view.SetIndicator(1, 1);
        rig.view.SetIndicator(3, 1);
        rig.view.OnProgramStart("/parts/flange.kp");
        modeAnswer = rig.view.SetMode(1);
        for (int i = 0; i < 50; ++i)
            rig.view.UpdatePosition(0, 0);
    });
    worker.join();
    EXPECT_EQ(modeAnswer.load(), 1);  // answered without the interface thread
    EXPECT_EQ(rig.view.Mode(), 1);
    ASSERT_TRUE(ProcessUntil([&] { return rig.view.IsRunning() && rig.view.AnimationId() == 251; }));
    ProcessUntil([&] { return rig.worker.getPosCalls.load() >= before + 51; });
    EXPECT_EQ(rig.worker.getPosOffGui.load(), 0);
    EXPECT_GE(rig.worker.getPosCalls.load(), before + 51);
    EXPECT_EQ(rig.view.Display(CZelvoView::kIdSpindle)->Text(), QStringLiteral("+750"));
    EXPECT_TRUE(rig.view.Button(CZelvoView::kIdFloodButton)->GetCheck());
    EXPECT_FALSE(rig.view.Control(CZelvoView::kIdToolChange)->isHidden());
    EXPECT_EQ(rig.view.Display(CZelvoView::kIdProgram)->Text(), QStringLiteral("flange"));
    EXPECT_TRUE(rig.view.Animation()->IsPlaying());

    std::thread ender([&] { rig.view.OnProgramEnd(); });
    ender.join();
    ASSERT_TRUE(ProcessUntil([&] { return !rig.view.IsRunning(); }));
    EXPECT_TRUE(rig.view.Control(CZelvoView::kIdToolChange)->isHidden());
}

TEST(ViewThreads, SetModeFromAWorkerThreadIsRefusedWhileAHandRequestIsPending)
{
    ViewRig rig;
    rig.link.pending = 1;
    int answer = -1;
    std::thread worker([&] { answer = rig.view.SetMode(3); });
    worker.join();
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(rig.view.Mode(), 4);
}

TEST(ViewThreads, SentMessageFromAnotherThreadWaitsForItsAnswer)
{
    ViewRig rig;
    rig.host.manual = false;
    std::atomic<int> answer{-1};
    std::thread worker(
        [&] { answer = rig.view.SendPanelMessage(0, panel_message::kKeyDown, panel_message::kVirtualKeyAdd, 0); });
    worker.join();
    EXPECT_EQ(answer.load(), 1);
    ASSERT_TRUE(ProcessUntil([&] { return rig.view.Override() == 1.01; }));
    std::thread sender([&] { answer = rig.view.SendPanelMessage(0, panel_message::kRefresh, 111, 1); });
    EXPECT_TRUE(ProcessUntil([&] { return answer.load() == 0; }));
    sender.join();  // answered: the sender no longer waits for this thread
}

// Work carried to the user-interface thread from another thread: it runs there while the caller
// waits, and never once the caller's reason to give up has come, whichever thread sees it first.
#include "tests/support/wait_until.h"
#include "widgets/gui_call.h"

#include <QApplication>
#include <QTest>
#include <QThread>
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace {

TEST(GuiCallThreads, WorkFromAnotherThreadRunsOnTheObjectsThreadWhileTheCallerWaits)
{
    QThread* ran = nullptr;
    std::atomic<int> sent{-1};
    std::thread caller([&] {
        sent = gui_call::Send(
                   qApp, [&] { ran = QThread::currentThread(); }, [] { return false; })
                   ? 1
                   : 0;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return sent.load() != -1; }, 20000));
    caller.join();
    EXPECT_EQ(sent.load(), 1);
    EXPECT_EQ(ran, qApp->thread());
}

// The caller has queued the work and waits; the reason to give up comes before the object's thread
// reaches the work (a nested event loop while it shuts down, say). The caller here never gives up
// by itself, so only the object's thread can see it.
TEST(GuiCallThreads, QueuedWorkReachedAfterTheReasonToGiveUpNeverRuns)
{
    const std::thread::id gui = std::this_thread::get_id();
    std::atomic<bool> waiting{false};
    std::atomic<bool> over{false};
    bool ran = false;
    std::atomic<int> sent{-1};
    std::thread caller([&] {
        sent = gui_call::Send(
                   qApp, [&] { ran = true; },
                   [&] {
                       if (std::this_thread::get_id() == gui)
                           return over.load();
                       waiting = true;  // between two slices of its wait: the work is queued
                       return false;
                   })
                   ? 1
                   : 0;
    });
    EXPECT_TRUE(testsupport::WaitUntil([&] { return waiting.load(); }));
    over = true;
    QCoreApplication::processEvents();
    caller.join();
    EXPECT_FALSE(ran);
    EXPECT_EQ(sent.load(), 0);
}

TEST(GuiCallThreads, WorkLeftBehindByACallerThatGaveUpNeverRunsLater)
{
    std::atomic<bool> over{false};
    bool ran = false;
    std::atomic<int> sent{-1};
    std::thread caller([&] {
        sent = gui_call::Send(
                   qApp, [&] { ran = true; }, [&] { return over.load(); })
                   ? 1
                   : 0;
    });
    over = true;
    caller.join();
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
    EXPECT_EQ(sent.load(), 0);
}

}  // namespace

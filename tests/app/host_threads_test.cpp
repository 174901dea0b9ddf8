// Host services called from other threads while the user-interface thread is busy: status texts
// wait until shown, the emergency stop returns only after its command ran, and nothing deadlocks
// when the user-interface thread holds the host lock meanwhile.
#include <QCoreApplication>
#include <atomic>
#include <thread>

#include "app/program_editor.h"
#include "tests/app/app_fixture.h"
#include "tests/support/temp_folder.h"

using HostThreads = AppFixture;

TEST_F(HostThreads, StatusTextFromAnotherThreadReturnsOnlyOnceShown)
{
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        app->Message(nullptr, 0, "hello %d", 5);
        returned = true;
    });
    // The user-interface thread is busy: the sender must still be waiting, whatever the timing.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(returned.load());
    EXPECT_NE(frame->StatusText(0), "hello 5");
    ASSERT_TRUE(PumpUntil([&] { return returned.load(); }));
    EXPECT_EQ(frame->StatusText(0), "hello 5");
    worker.join();
}

TEST_F(HostThreads, EmergencyStopKeyReturnsAfterTheCommandRan)
{
    std::atomic<bool> ran{false};
    QObject::connect(frame, &CMainFrame::commandReceived, frame, [&](int id) {
        if (id == 33006)
            ran = true;
    });
    std::atomic<bool> sawRun{false}, returned{false};
    std::thread worker([&] {
        app->PanelActionKey(-1);
        sawRun = ran.load();
        returned = true;
    });
    ASSERT_TRUE(PumpUntil([&] { return returned.load(); }));
    worker.join();
    EXPECT_TRUE(sawRun.load());
}

TEST_F(HostThreads, ReadsAndReportsWhileTheUiThreadHoldsTheHostLock)
{
    testsupport::TempFolder folder;
    const std::string path = folder.Write("a.kp", "G00 X1\n").string();
    Pane()->OpenFile(path);
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i) {
            auto text = app->GetFileText(path, nullptr, nullptr);
            EXPECT_NE(text, nullptr);
            app->FileToIndex(path);
            app->Message(nullptr, 0, "step %d", i);
            app->SetProgress(i);
            app->Trace(nullptr, 0, "trace %d", i);
            app->PumpMessages(-1);  // off the owner thread it only yields
        }
        done = true;
    });
    // The user-interface thread takes the host lock between its event rounds.
    ASSERT_TRUE(PumpUntil([&] {
        CThreadLock::Guard guard(*app->GetLock());
        app->FileToIndex(path);
        return done.load();
    }));
    worker.join();
}

TEST_F(HostThreads, CallsDuringShutdownDoNotWaitForTheUiThread)
{
    // Once the program is ending, the user-interface thread may be joining the caller: a status
    // text then gives up instead of waiting, though nobody handles it.
    std::thread worker([&] {
        app->Message(nullptr, 0, "%s", "late");
        app->SetProgress(10);
        app->PanelActionKey(-1);
    });
    app->BeginExit();
    worker.join();  // returns without a single event processed here
    SUCCEED();
}

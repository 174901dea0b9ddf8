// Host services called from other threads while the user-interface thread is busy: status texts
// wait until shown, the emergency stop returns only after its command ran, and nothing deadlocks
// when the user-interface thread holds the host lock meanwhile.
#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "app/program_editor.h"
#include "tests/app/app_fixture.h"
#include "tests/support/temp_folder.h"

using HostThreads = AppFixture;

TEST_F(HostThreads, StatusTextFromAnotherThreadReturnsOnlyOnceShown)
{
    std::atomic<bool> calling{false}, returned{false};
    std::thread worker([&] {
        calling = true;
        app->Message(nullptr, 0, "hello %d", 5);
        returned = true;
    });
    // The user-interface thread is busy: once the sender has called, it must still be waiting
    // after a while, whatever the timing.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return calling.load(); }));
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
    // text, the progress and the emergency stop then give up instead of waiting, though nobody
    // handles them.
    std::atomic<bool> stopIssued{false};
    QObject::connect(frame, &CMainFrame::commandReceived, frame, [&](int id) {
        if (id == 33006)
            stopIssued = true;
    });
    std::atomic<bool> calling{false};
    auto calls = std::async(std::launch::async, [&] {
        calling = true;
        app->Message(nullptr, 0, "%s", "late");
        app->SetProgress(10);
        app->PanelActionKey(-1);
    });
    ASSERT_TRUE(testsupport::WaitUntil([&] { return calling.load(); }));
    app->BeginExit();
    // Not a single event is processed here while the calls come back.
    const bool returned = calls.wait_for(testsupport::kWaitBound) == std::future_status::ready;
    EXPECT_TRUE(returned) << "a call waited for the user-interface thread";
    if (!returned)  // let it go, so that the test ends
        PumpUntil([&] { return calls.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    calls.get();
    EXPECT_NE(frame->StatusText(0), "late") << "nobody showed the text";
    EXPECT_FALSE(stopIssued.load()) << "nobody ran the command";
}

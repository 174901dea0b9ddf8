// The threaded worker with other threads: its own thread running the panel's requests one at a
// time, destruction while a handler runs, STOP and break from another thread while the run thread
// waits in a dwell or on a long move, and a full queue that waits for the driver.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/worker/zelvo_worker_rig.h"

using namespace workerrig;

namespace {

struct Rig : RunRig<> {
    // Runs body as the run thread; the future holds "done", "xbreak" or the error text.
    std::future<std::string> RunThread(std::function<void()> body)
    {
        return std::async(std::launch::async, [body] {
            try {
                body();
                return std::string("done");
            } catch (const xbreak&) {
                return std::string("xbreak");
            } catch (const xexec& e) {
                return e.m_text;
            }
        });
    }
};

}  // namespace

TEST(WorkerThread, AFreshWorkerRunsItsThreadAndStartsAbsoluteWithoutContinuousPath)
{
    HandlerProbe probe;
    TestWorker worker(probe);
    EXPECT_TRUE(worker.ThreadStarted());
    int absolute = -1, constant = -1, radius = -1, path = -1;
    worker.GetModalState(&absolute, &constant, &radius, &path);
    EXPECT_EQ(absolute, 1);
    EXPECT_EQ(constant, 0);
    EXPECT_EQ(radius, 0);
    EXPECT_EQ(path, 0);
    worker.GetModalState(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(worker.QueueCapacity(), 1000);
}

TEST(WorkerThread, ASecondRequestIsDroppedWhileTheFirstRunsAndAcceptedAfterIt)
{
    Rig rig;
    rig.host.manual = true;
    rig.probe.hold = true;
    rig.worker.RequestNextTool();
    ASSERT_TRUE(WaitFor([&] { return rig.probe.holding.load(); }));
    EXPECT_EQ(rig.worker.IsRequestPending(), 1);
    rig.worker.RequestPrevTool();   // dropped: a request is pending
    rig.worker.RequestCoolant1(0);  // dropped as well, though it has no hand-mode gate
    rig.probe.hold = false;
    ASSERT_TRUE(WaitFor([&] { return rig.worker.IsRequestPending() == 0; }));
    EXPECT_EQ(rig.probe.calls[CZelvoWorker::kSlotPrevTool].load(), 0);
    EXPECT_EQ(rig.probe.calls[CZelvoWorker::kSlotCoolant1].load(), 0);

    rig.worker.RequestPrevTool();
    ASSERT_TRUE(WaitFor([&] { return rig.probe.calls[CZelvoWorker::kSlotPrevTool].load() == 1; }));
    ASSERT_TRUE(WaitFor([&] { return rig.worker.IsRequestPending() == 0; }));
    EXPECT_EQ(rig.probe.calls[CZelvoWorker::kSlotNextTool].load(), 1);
}

TEST(WorkerThread, EachRequestReachesItsHandlerWithItsArguments)
{
    Rig rig;
    rig.host.manual = true;
    auto handled = [&](int slot, int count) {
        return WaitFor([&] { return rig.probe.calls[slot].load() == count && rig.worker.IsRequestPending() == 0; });
    };
    rig.worker.RequestHandLine(1032, 250.0);
    ASSERT_TRUE(handled(CZelvoWorker::kSlotHandLine, 1));
    EXPECT_EQ(rig.worker.HandLineKey(), 1032);
    EXPECT_EQ(rig.worker.HandLineFeed(), 250.0);
    rig.worker.RequestHandReference(2);
    ASSERT_TRUE(handled(CZelvoWorker::kSlotReference, 1));
    EXPECT_EQ(rig.probe.lastAxis.load(), 2);
    CMD_PARAMS target = MoveTo(0, 5, 6);
    rig.worker.RequestHandMove(&target);
    ASSERT_TRUE(handled(CZelvoWorker::kSlotHandMove, 1));
    rig.worker.RequestCoolant2(0);
    ASSERT_TRUE(handled(CZelvoWorker::kSlotCoolant2, 1));
    EXPECT_EQ(rig.probe.lastCoolKey.load(), 1054);

    // Out of hand mode the gated requests are dropped; the coolants still pass.
    rig.host.manual = false;
    rig.worker.RequestNextTool();
    rig.worker.RequestHandLine(1031, 100.0);
    rig.worker.RequestCoolant1(1);
    ASSERT_TRUE(handled(CZelvoWorker::kSlotCoolantOff, 1));
    EXPECT_EQ(rig.probe.lastCoolKey.load(), 1056);
    EXPECT_EQ(rig.probe.lastCoolOff.load(), 1);
    EXPECT_EQ(rig.probe.calls[CZelvoWorker::kSlotNextTool].load(), 0);
    EXPECT_EQ(rig.probe.calls[CZelvoWorker::kSlotHandLine].load(), 1);
}

TEST(WorkerThread, DestroyingAWorkerWhoseHandlerRunsWaitsForTheHandler)
{
    HandlerProbe probe;
    CallLog log;
    RunHost host(log);
    host.manual = true;
    auto worker = std::make_unique<TestWorker>(probe);
    worker->SetHost(&host, 1);
    probe.hold = true;  // the handler only ends when it sees the worker stop its thread
    worker->RequestNextTool();
    ASSERT_TRUE(WaitFor([&] { return probe.holding.load(); }));
    worker.reset();
    EXPECT_TRUE(probe.finished.load());
    EXPECT_FALSE(probe.holding.load());
}

// The program's prompt handler hands a question to the GUI thread and waits for the answer, which
// the GUI thread gives when its events run. Closing a document on the GUI thread while a hand-mode
// handler asks must keep those events going, or neither thread could go on.
TEST(WorkerThread, DestroyingAWorkerWhoseHandlerAsksLetsTheQuestionBeAnswered)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool asked = false, answered = false, gaveUp = false;
    auto previousPrompt = platform::SetPromptHandler([&](const platform::PromptRequest&) {
        std::unique_lock lock(mutex);
        asked = true;
        changed.notify_all();
        // Bounded only so that a deadlock fails the test rather than holding it.
        if (!changed.wait_for(lock, std::chrono::seconds(60), [&] { return answered; })) {
            gaveUp = true;
            return platform::answer::Cancel;
        }
        return platform::answer::Yes;
    });
    auto previousPump = platform::SetPumpHandler([&](int) {
        std::lock_guard lock(mutex);
        if (asked && !answered) {
            answered = true;
            changed.notify_all();
        }
    });
    {
        HandlerProbe probe;
        probe.ask = true;
        CallLog log;
        RunHost host(log);
        host.manual = true;
        auto worker = std::make_unique<TestWorker>(probe);
        worker->SetHost(&host, 1);
        worker->RequestNextTool();
        {
            std::unique_lock lock(mutex);
            EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return asked; }));
        }
        worker.reset();  // this thread stands for the GUI thread
        EXPECT_EQ(probe.answer.load(), platform::answer::Yes);
        EXPECT_TRUE(probe.finished.load());
    }
    platform::SetPumpHandler(previousPump);
    platform::SetPromptHandler(previousPrompt);
    EXPECT_FALSE(gaveUp);
}

TEST(WorkerThread, StopFromAnotherThreadEndsADwell)
{
    Rig rig;
    rig.Begin(0);
    auto run = rig.RunThread([&] {
        const SourceRef place{7, 1};
        rig.worker.Dwell(&place, 60000);
    });
    ASSERT_TRUE(WaitFor([&] { return rig.log.Count("driver SetTimeout 60000") == 1; }));
    rig.worker.Stop();
    EXPECT_EQ(run.get(), "xbreak");
    EXPECT_TRUE(rig.worker.StopFlag());
    EXPECT_EQ(rig.log.Count("driver Stop"), 1);
    EXPECT_EQ(rig.log.Count("panel End"), 1);
}

TEST(WorkerThread, ABreakDuringADwellShowsTheDialogAndTheDwellGoesOn)
{
    Rig rig;
    rig.Begin(0);
    auto run = rig.RunThread([&] {
        const SourceRef place{7, 1};
        rig.worker.Dwell(&place, 60000);
    });
    ASSERT_TRUE(WaitFor([&] { return rig.log.Count("driver SetTimeout 60000") == 1; }));
    rig.worker.Break();
    ASSERT_TRUE(WaitFor([&] { return rig.probe.breakDialogs.load() == 1; }));
    rig.driver.EndTimeout();
    EXPECT_EQ(run.get(), "done");
    EXPECT_EQ(rig.probe.breakDialogs.load(), 1);
}

TEST(WorkerThread, StopAndCentralStopFromAnotherThreadEndALongMove)
{
    for (bool central : {false, true}) {
        Rig rig;
        rig.Begin(-10);
        rig.Move(10, 100);
        rig.Move(11, 200);
        auto run = rig.RunThread([&] {
            const SourceRef end{30, 1};
            rig.worker.EndProgram(&end);
        });
        ASSERT_TRUE(WaitFor([&] { return rig.driver.busyPolls.load() > 50; }));
        if (central)
            rig.worker.CentralStop();
        else
            rig.worker.Stop();
        EXPECT_EQ(run.get(), "xbreak");
        EXPECT_EQ(rig.log.Count(central ? "driver CentralStop" : "driver Stop"), 1);
        EXPECT_EQ(rig.log.Count("driver EndProgram"), 0);
    }
}

// The wait for a driver that tells when it falls idle takes the driver's idle event: the wait
// goes on as soon as the command ends, not at its next poll.
TEST(WorkerThread, TheWaitForTheDriverWakesByItsIdleEvent)
{
    Rig rig;
    rig.Begin(-10);
    rig.Move(10, 100);
    const long polls = rig.driver.busyPolls.load();
    auto run = rig.RunThread([&] {
        const SourceRef end{30, 1};
        rig.worker.EndProgram(&end);
    });
    // Several polls: the run thread is inside the wait's loop.
    ASSERT_TRUE(WaitFor([&] { return rig.driver.busyPolls.load() > polls + 5; }));
    rig.driver.finishAtNextPoll = true;
    EXPECT_EQ(run.get(), "done");
    EXPECT_EQ(rig.log.Count("driver EndProgram"), 1);
    EXPECT_FALSE(rig.driver.idle.IsSet());  // the wait took it
}

TEST(WorkerThread, WithLookAheadTenTheTwelfthMoveWaitsForTheDriver)
{
    Rig rig;
    rig.Begin(10);
    CMD_PARAMS g09 = MoveTo(1, 0, 0);
    g09.m_function = 9;
    rig.worker.GFunction(&g09);
    for (int line = 10; line < 21; ++line)
        rig.Move(line, line);
    EXPECT_EQ(rig.log.Count("driver LinearMove"), 11);
    auto run = rig.RunThread([&] { rig.Move(21, 21); });
    const long polls = rig.driver.busyPolls.load();
    ASSERT_TRUE(WaitFor([&] { return rig.driver.busyPolls.load() > polls + 20; }));
    EXPECT_EQ(rig.log.Count("driver LinearMove"), 11);  // still waiting on the first command
    rig.driver.FinishNext();
    EXPECT_EQ(run.get(), "done");
    EXPECT_EQ(rig.log.Count("driver LinearMove"), 12);
}

TEST(WorkerThread, AFullQueueWaitsForTheDriverInsteadOfOverwriting)
{
    Rig rig;
    rig.Begin(-10);
    rig.Move(1, 1);
    rig.Move(2, 2);
    constexpr int kCalls = 700;  // each call and its return are two entries: far beyond the queue
    const long polls = rig.driver.busyPolls.load();
    auto run = rig.RunThread([&] {
        for (int i = 0; i < kCalls; ++i) {
            const SourceRef call{100 + 2 * i, 1};
            const SourceRef back{101 + 2 * i, 1};
            rig.worker.TraceInstruction(&call, 6, i);
            rig.worker.TraceInstruction(&back, 7, 0);
        }
    });
    // Queuing instructions asks the driver nothing until the queue is full: then the run thread
    // polls the driver, waiting for room, while the driver stays on its first command.
    ASSERT_TRUE(WaitFor([&] { return rig.driver.busyPolls.load() > polls + 20; }));
    EXPECT_EQ(run.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    rig.driver.FinishAll();
    EXPECT_EQ(run.get(), "done");
    const SourceRef end{2000, 1};
    rig.worker.EndProgram(&end);

    // Every call was reported once, in order: none was overwritten before it was retired.
    std::vector<int> calls;
    for (const std::string& block : rig.log.With("host Block")) {
        const int line = std::stoi(block.substr(std::string("host Block ").size()));
        if (line >= 100)
            calls.push_back(line);
    }
    ASSERT_EQ(calls.size(), static_cast<size_t>(kCalls));
    for (int i = 0; i < kCalls; ++i)
        ASSERT_EQ(calls[static_cast<size_t>(i)], 100 + 2 * i);
}

TEST(WorkerThread, StopEndsAWaitForRoomInAFullQueue)
{
    Rig rig;
    rig.Begin(-10);
    rig.Move(1, 1);
    const long polls = rig.driver.busyPolls.load();
    auto run = rig.RunThread([&] {
        for (int i = 0; i < 2000; ++i) {
            const SourceRef call{100 + i, 1};
            rig.worker.TraceInstruction(&call, 7, i);
        }
    });
    ASSERT_TRUE(WaitFor([&] { return rig.driver.busyPolls.load() > polls + 20; }));
    rig.worker.Stop();
    EXPECT_EQ(run.get(), "xbreak");
}

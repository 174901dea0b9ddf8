// The worker's command queue in step with a scripted driver, on the test's thread as the run
// thread: numbering, retiring and reporting, the report throttle, re-sending after a break or a
// switch to block mode, the end of a run, and driver faults.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/worker/zelvo_worker_rig.h"

using namespace workerrig;

namespace {

class QueueSync : public ::testing::Test, protected RunRig<> {
protected:
    std::vector<std::pair<int, int>> Received() { return driver.Received(); }
};

std::vector<int> Lines(const std::vector<std::pair<int, int>>& received, size_t from = 0)
{
    std::vector<int> lines;
    for (size_t i = from; i < received.size(); ++i)
        lines.push_back(received[i].second);
    return lines;
}

std::vector<int> Numbers(const std::vector<std::pair<int, int>>& received, size_t from = 0)
{
    std::vector<int> numbers;
    for (size_t i = from; i < received.size(); ++i)
        numbers.push_back(received[i].first);
    return numbers;
}

}  // namespace

TEST_F(QueueSync, CommandsAreNumberedFromOneAndRenumberedWithTheDriver)
{
    Begin(-10);  // continuous path from the start, ten commands ahead
    EXPECT_EQ(worker.GetG09Mode(), 1);
    EXPECT_EQ(worker.LookAhead(), 10);
    Move(10, 1);
    Move(11, 2);
    Move(12, 3);
    EXPECT_EQ(Numbers(Received()), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(worker.SequenceCounter(), 3);
    EXPECT_EQ(worker.QueueCount(), 3);

    driver.FinishAll();
    CMD_PARAMS g91 = MoveTo(13, 3, 0);
    g91.m_function = 91;
    worker.GFunction(&g91);  // waits for the driver and restarts the numbering on both sides
    EXPECT_EQ(worker.QueueCount(), 0);
    EXPECT_EQ(log.With("driver SetMotionMode"),
              (std::vector<std::string>{"driver SetMotionMode 0", "driver SetMotionMode 1"}));
    Move(14, 4);
    EXPECT_EQ(Received().back(), (std::pair<int, int>{1, 14}));
    EXPECT_EQ(worker.SequenceCounter(), 1);
}

TEST_F(QueueSync, FinishedCommandsAreRetiredAndReportedInOrder)
{
    Begin(-10);
    Move(10, 1);
    Move(11, 2);
    Move(12, 3);
    driver.busyPolls = 0;
    driver.finishEveryPolls = 3;  // the driver stays on each command for a few polls
    End();
    EXPECT_EQ(log.With("host State"), (std::vector<std::string>{"host State 10 1 []", "host State 11 1 []",
                                                                "host State 12 1 []", "host State 30 -1 []"}));
    CMD_PARAMS pos{};
    worker.GetPos(&pos);
    EXPECT_EQ(pos.m_number, 3);  // the last finished command
    EXPECT_EQ(pos.m_line, 12);
}

TEST_F(QueueSync, ADriverIdleAtOnceRetiresTheWholeQueueAndReportsTheLastBlockOnce)
{
    Begin(-10);
    Move(10, 1);
    Move(11, 2);
    Move(12, 3);
    driver.FinishAll();
    End();
    EXPECT_EQ(log.With("host State"), (std::vector<std::string>{"host State 12 1 []", "host State 30 -1 []"}));
}

TEST_F(QueueSync, RunningAheadReportsTheExecutingBlockAtMostEvery500Ms)
{
    uint64_t now = 1'000'000;
    worker.SetClock([&] { return now; });
    Begin(-10);
    for (int line = 1; line <= 11; ++line) {
        if (line >= 3)
            driver.FinishNext();  // the driver works through the commands as the run goes on
        Move(line, line);
        now += 100;
    }
    // Reports while queuing ahead at 100 ms (the command of line 1 executing) and 600 ms (line 6);
    // none at the 100 ms steps between.
    EXPECT_EQ(log.With("host Block"), (std::vector<std::string>{"host Block 1 1 []", "host Block 6 1 []"}));
}

TEST_F(QueueSync, ABreakWhileWaitingShowsTheDialogOnceAndResendsWhatWasNotFinished)
{
    Begin(-10);
    Move(10, 1);
    Move(11, 2);
    Move(12, 3);
    worker.Break();
    driver.afterStopMotion = [&] { driver.finishEveryPolls = 1; };
    End();
    EXPECT_EQ(probe.breakDialogs.load(), 1);
    const auto received = Received();
    EXPECT_EQ(Lines(received), (std::vector<int>{10, 11, 12, 10, 11, 12}));
    // After the stop the driver's numbering restarts and the worker's follows it.
    EXPECT_EQ(Numbers(received, 3), (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(worker.BreakFlag());
    // The driver is started again after the break.
    const auto entries = log.Entries();
    const auto stop = std::find(entries.begin(), entries.end(), "driver StopMotion");
    ASSERT_NE(stop, entries.end());
    EXPECT_NE(std::find(stop, entries.end(), "driver Start 2"), entries.end());
}

TEST_F(QueueSync, SwitchingToBlockModeResendsTheUnfinishedMovesOneAtATime)
{
    Begin(-10);
    Move(10, 1);
    Move(11, 2);
    Move(12, 3);
    EXPECT_EQ(worker.SetWorkMode(CZelvoWorker::kModeBlock), 1);
    driver.afterStopMotion = [&] { driver.finishEveryPolls = 1; };
    End();
    std::vector<std::string> afterStop;
    bool stopped = false;
    for (const std::string& e : log.Entries()) {
        stopped = stopped || e == "driver StopMotion";
        if (stopped && (e.rfind("driver LinearMove", 0) == 0 || e == "driver WaitStarted 2"))
            afterStop.push_back(e);
    }
    ASSERT_TRUE(stopped);
    // Each re-sent move is waited for before the next goes out.
    EXPECT_EQ(afterStop, (std::vector<std::string>{"driver LinearMove #1 line 10", "driver WaitStarted 2",
                                                   "driver LinearMove #2 line 11", "driver WaitStarted 2",
                                                   "driver LinearMove #3 line 12", "driver WaitStarted 2",
                                                   "driver WaitStarted 2"}));
}

TEST_F(QueueSync, EndingAnAbortedRunDoesNotWaitForTheDriver)
{
    Begin(-10);
    Move(10, 1);
    const SourceRef abort{0, -2};
    worker.EndProgram(&abort);
    EXPECT_EQ(driver.PendingCount(), 1);
    EXPECT_EQ(log.Count("driver EndProgram"), 1);
    EXPECT_EQ(worker.ActiveDriver(), &driver);
}

TEST_F(QueueSync, ADriverFaultStopsTheRunAndTravelsOn)
{
    Begin(0);
    driver.faultArmed = true;
    CMD_PARAMS g90 = MoveTo(5, 0, 0);
    g90.m_function = 90;
    try {
        worker.GFunction(&g90);
        FAIL() << "no error";
    } catch (const xexec& e) {
        EXPECT_EQ(e.m_code, 7100);
    }
    EXPECT_TRUE(worker.StopFlag());
    EXPECT_EQ(log.Count("driver Stop"), 1);
}

TEST_F(QueueSync, WithoutLookAheadEveryMoveWaitsForTheDriver)
{
    Begin(0);
    driver.finishEveryPolls = 1;
    Move(10, 1);
    Move(11, 2);
    EXPECT_EQ(driver.PendingCount(), 1);  // only the last move can still be running
    EXPECT_EQ(worker.QueueCount(), 1);
}

// A stop from another thread may come between two commands of the run: the driver it stops holds
// nothing then, and the run thread can still be on its way to hand over and start the next. What
// the run does after the stop ends it (xbreak) and the machine is given nothing and started on
// nothing, also where a command reached the driver just before the run thread saw the stop.
TEST_F(QueueSync, AfterAStopTheRunHandsTheMachineNothingAndStartsNothing)
{
    const struct {
        const char* name;
        bool handedBeforeTheStopWasSeen;
        std::function<void()> next;
    } cases[] = {
        {"a move", false, [this] { Move(11, 2); }},
        {"a move", true, [this] { Move(11, 2); }},
        {"M08", true, [this] { M(11, 8); }},
        {"G91", true, [this] { G(11, 91); }},
        {"the end of the program", true, [this] { End(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.handedBeforeTheStopWasSeen ? ", a move handed over" : ""));
        Begin(-10);
        Move(10, 1);
        worker.Stop();
        if (c.handedBeforeTheStopWasSeen) {
            CMD_PARAMS handed = MoveTo(11, 2, 0);
            driver.LinearMove(&handed);
        }
        const size_t stoppedAt = log.Entries().size();
        EXPECT_THROW(c.next(), xbreak);
        const std::vector<std::string> entries = log.Entries();
        for (size_t i = stoppedAt; i < entries.size(); ++i) {
            const std::string& entry = entries[i];
            EXPECT_NE(entry.rfind("driver Start", 0), 0u) << entry;
            EXPECT_NE(entry.rfind("driver LinearMove", 0), 0u) << entry;
        }
        const SourceRef abort{0, -2};
        worker.EndProgram(&abort);
        driver.FinishAll();  // the machine's own end of the program drops what it was handed
    }
}

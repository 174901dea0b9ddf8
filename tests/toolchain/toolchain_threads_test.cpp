// The run thread under load: many short runs in a row, and stops and breaks at random moments.
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <random>
#include <thread>

#include "include/CVirtualWorker.h"
#include "tests/support/wait_until.h"
#include "tests/toolchain/toolchain_fixture.h"

namespace {

using testsupport::WaitUntil;

class RunThread : public ToolChainTest {
protected:
    void SetUp() override
    {
        ToolChainTest::SetUp();
        WriteIni(Line("tc_driver", CLSID_DRIVER), FakeChain(0, ".KP"));
        LoadAll(chain);
    }
    void TearDown() override
    {
        chain.JoinRunThread();
        ToolChainTest::TearDown();
    }
    void WaitIdle()
    {
        ASSERT_TRUE(WaitUntil([&] { return !chain.IsBusy(); }));
    }
    // Runs action (which ends a run nobody stopped) on a thread of its own; when it has not returned
    // within the bound, the run is let go so that the test ends, failed.
    template <class Action>
    void EndWithin(Action action)
    {
        auto ended = std::async(std::launch::async, action);
        if (ended.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            ADD_FAILURE() << "the run was not ended";
            FakeSet("stop", "test");
        }
        ended.get();
    }

    CToolChain chain;
};

TEST_F(RunThread, ShortRunsInARowNeverLeaveTheChainBusy)
{
    for (int run = 0; run < 1000; ++run) {
        ASSERT_EQ(chain.DoExecute(0, true, 0, nullptr, 0), 0) << "run " << run;
        WaitIdle();
        ASSERT_FALSE(chain.HasRunThread()) << "run " << run;
    }
    EXPECT_EQ(host.EndsOfRun(), 1000);
}

TEST_F(RunThread, StopsAndBreaksAtRandomMomentsEndTheRunCleanly)
{
    std::mt19937 random(20261212);
    std::uniform_int_distribution<int> delayUs(0, 2000);
    std::uniform_int_distribution<int> request(0, 2);
    for (int run = 0; run < 40; ++run) {
        FakeClear();
        FakeSet("run.wait", "1");
        const int ends = host.EndsOfRun();
        ASSERT_EQ(chain.DoExecute(0, true, 0, nullptr, 0), 0);
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        switch (request(random)) {
        case 0:
            chain.ActiveChainWorker()->Stop();
            break;
        case 1:
            chain.ActiveChainWorker()->Break();
            break;
        default:
            chain.StopCNC();
            break;
        }
        WaitIdle();
        int32_t words[2] = {1, 1};
        EXPECT_TRUE(chain.GetLastBreak(words)) << "run " << run;
        EXPECT_EQ(words[0], 0);
        EXPECT_EQ(host.EndsOfRun(), ends + 1);
        EXPECT_TRUE(Recorded("a.worker.EndProgram 0 -2"));
    }
}

TEST_F(RunThread, ToolTipsFromTwoThreadsAreAnsweredOneAfterTheOther)
{
    FakeSet("help.wait", "1");
    const char* answers[2] = {};
    std::thread first([&] { answers[0] = chain.GetToolTip("G1", 1, ".KP"); });
    ASSERT_TRUE(WaitUntil([] { return Recorded("executor.GetToolTip holds"); }));
    std::thread second([&] { answers[1] = chain.GetToolTip("G2", 1, ".KP"); });
    // The first request is held inside the executor: the second either waits at the help lock or
    // gets in beside it, which the executor records.
    const bool settled =
        WaitUntil([&] { return chain.HelpRequestsWaiting() > 0 || Recorded("executor.GetToolTip overlaps another"); });
    EXPECT_TRUE(settled);
    EXPECT_FALSE(Recorded("executor.GetToolTip overlaps another"));
    FakeSet("help.release", "1");
    first.join();
    second.join();
    EXPECT_STREQ(answers[0], "tip of the block");
    EXPECT_STREQ(answers[1], "tip of the block");
    EXPECT_EQ(RecordsOf({"executor.GetToolTip"}),
              (std::vector<std::string>{"executor.GetToolTip calc", "executor.GetToolTip holds",
                                        "executor.GetToolTip calc", "executor.GetToolTip holds"}));
}

// A run that waits for a stop nobody gave: freeing the chain (or destroying it) must end the run
// first, and the run's last reads of its program come before the compiler frees it.
TEST_F(RunThread, FreeAllEndsARunNobodyStoppedBeforeTheLibrariesGo)
{
    FakeSet("run.wait", "1");
    FakeSet("run.linger", "1");
    ASSERT_EQ(chain.DoExecute(0, true, 0, nullptr, 0), 0);
    ASSERT_TRUE(WaitUntil([] { return Recorded("executor.waits"); }));
    EndWithin([&] { chain.FreeAll(); });
    EXPECT_FALSE(chain.HasRunThread());
    EXPECT_EQ(RecordsOf({"executor.ends", "compiler.FreeResources"}),
              (std::vector<std::string>{"executor.ends", "compiler.FreeResources"}));
}

TEST_F(RunThread, DestructorEndsARunNobodyStopped)
{
    auto other = std::make_unique<CToolChain>();
    other->LoadDriver(&host, PRODUCT_VERSION, m_iniPath.c_str());
    other->LoadToolChain(&host, PRODUCT_VERSION, m_iniPath.c_str());
    other->LoadAllPanels(nullptr);
    other->OpenAllPanels(0, 0, nullptr);
    FakeSet("run.wait", "1");
    ASSERT_EQ(other->DoExecute(0, true, 0, nullptr, 0), 0);
    ASSERT_TRUE(WaitUntil([] { return Recorded("executor.waits"); }));
    EndWithin([&] { other.reset(); });
    EXPECT_TRUE(Recorded("executor.ends"));
}

// A C host's callback is a function and its context: a call made while the host replaces the
// pair gets the old pair or the new one, never the function of one with the context of the other.
TEST(CallbackHost, ACallDuringAReplacementGetsAWholePair)
{
    struct Context {
        int id;
        std::atomic<int> mismatches{0};
        std::atomic<int> calls{0};
    };
    static Context a{1}, b{2};
    const auto expectA = [](void* context) -> int {
        auto* seen = static_cast<Context*>(context);
        (seen == &a ? a.calls : a.mismatches)++;
        return 1;
    };
    const auto expectB = [](void* context) -> int {
        auto* seen = static_cast<Context*>(context);
        (seen == &b ? b.calls : b.mismatches)++;
        return 1;
    };
    using IsDebug = int (*)(void*);
    CCallBackScriptApp host;
    const auto set = [&](Context& context, IsDebug function) {
        host.SetCallBack(toolchain_api::kIsDebugMode, &context,
                         reinterpret_cast<toolchain_api::CallbackFunction>(function));
    };
    set(a, expectA);
    std::atomic<bool> stop{false};
    std::thread caller([&] {
        while (!stop.load())
            host.IsDebugMode();
    });
    // Enough replacements, each seen by at least one call, to catch a torn pair.
    const auto allCalls = [] { return a.calls.load() + b.calls.load() + a.mismatches.load() + b.mismatches.load(); };
    bool callerKeptUp = true;
    for (int i = 0; i < 20000 && callerKeptUp; ++i) {
        const int callsBefore = allCalls();
        set(i % 2 == 0 ? b : a, i % 2 == 0 ? IsDebug(expectB) : IsDebug(expectA));
        callerKeptUp = WaitUntil([&] { return allCalls() != callsBefore; }, [] { std::this_thread::yield(); });
    }
    stop = true;
    caller.join();
    EXPECT_TRUE(callerKeptUp);
    EXPECT_EQ(a.mismatches.load() + b.mismatches.load(), 0);
    EXPECT_GT(a.calls.load(), 0);
    EXPECT_GT(b.calls.load(), 0);
}

}  // namespace

// The run thread under load: many short runs in a row, and stops and breaks at random moments.
#include <chrono>
#include <random>
#include <thread>

#include "include/CVirtualWorker.h"
#include "tests/toolchain/toolchain_fixture.h"

namespace {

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
        while (chain.IsBusy())
            std::this_thread::yield();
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
    std::thread other([&] { answers[0] = chain.GetToolTip("G1", 1, ".KP"); });
    answers[1] = chain.GetToolTip("G2", 1, ".KP");
    other.join();
    EXPECT_STREQ(answers[0], "tip of the block");
    EXPECT_STREQ(answers[1], "tip of the block");
}

}  // namespace

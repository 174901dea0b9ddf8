// The frame's worker thread against a fake tool chain: a newer tip replaces a pending one, a help
// request is dropped while one is pending, a blocked help run is broken off once, requests in the
// wrong pane state are ignored, and stopping waits for the thread.
#include "app/help_worker.h"

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sync.h"

namespace {

// The fake tool chain: records its calls and can hold a call until the test lets it go.
struct FakeChain {
    std::mutex mutex;
    std::vector<std::string> tipWords;
    std::vector<int> tipValues;
    std::vector<std::string> helpTexts;
    std::vector<int> helpLines;
    std::atomic<int> breaks{0};
    std::atomic<bool> holdTip{false};
    std::atomic<bool> holdHelp{false};
    platform::Semaphore tipEntered;  // counts: two serves may come before the test looks
    platform::Event helpEntered{platform::EventReset::Auto};
    platform::Event release{platform::EventReset::Manual};
    std::string page = "G01.htm";
};
FakeChain* g_chain = nullptr;

const char* FakeGetToolTip(const char* text, int cursorOffset, const char*)
{
    {
        std::lock_guard lock(g_chain->mutex);
        g_chain->tipWords.push_back(text);
        g_chain->tipValues.push_back(cursorOffset);
    }
    g_chain->tipEntered.Release();
    if (g_chain->holdTip)
        g_chain->release.Wait();
    return std::string(text) == "NONE" ? "" : "tip text";
}

const char* FakeGetHTMLHelp(int, const char* text, int length, int line, int, const char*, double* letters,
                            int letterCount, double* params, int paramCount)
{
    {
        std::lock_guard lock(g_chain->mutex);
        g_chain->helpTexts.emplace_back(text, size_t(length));
        g_chain->helpLines.push_back(line);
    }
    for (int i = 0; i < letterCount; ++i)
        letters[i] = i;
    if (paramCount > 100)
        params[100] = 42;
    g_chain->helpEntered.Set();
    if (g_chain->holdHelp)
        g_chain->release.Wait();
    return g_chain->page.c_str();
}

void FakeBreakHelp()
{
    ++g_chain->breaks;
    g_chain->release.Set();
}

class FrameWorkerTest : public ::testing::Test {
protected:
    FrameWorkerTest()
    {
        g_chain = &chain;
        CFrameWorker::Hooks hooks;
        hooks.helpPaneVisible = [this] { return helpVisible.load(); };
        hooks.readIniParameters = [this](double* values, int count) {
            ++iniReads;
            for (int i = 0; i < count; ++i)
                values[i] = 7;
        };
        hooks.showHelp = [this](const std::string& page, const std::string& extension, const double* letters, int,
                                const double* params, int paramCount) {
            std::lock_guard lock(chain.mutex);
            shownPages.push_back(page + "|" + extension);
            shownLetter25 = letters[25];
            shownP0 = params[0];
            shownP100 = paramCount > 100 ? params[100] : 0;
            shown.Set();
        };
        hooks.showContents = [this](const std::string& extension) {
            std::lock_guard lock(chain.mutex);
            shownPages.push_back("contents|" + extension);
            shown.Set();
        };
        hooks.toolTipReady = [this] { tipReady.Release(); };
        worker = std::make_unique<CFrameWorker>(
            CFrameWorker::ToolChainCalls{&FakeGetToolTip, &FakeGetHTMLHelp, &FakeBreakHelp}, hooks);
        EXPECT_TRUE(worker->Start());
    }
    ~FrameWorkerTest() override
    {
        chain.release.Set();
        worker.reset();
        g_chain = nullptr;
    }

    FakeChain chain;
    std::atomic<bool> helpVisible{false};
    std::atomic<int> iniReads{0};
    std::vector<std::string> shownPages;
    double shownLetter25 = 0, shownP0 = 0, shownP100 = 0;
    platform::Event shown{platform::EventReset::Auto};
    platform::Semaphore tipReady;
    std::unique_ptr<CFrameWorker> worker;
};

TEST_F(FrameWorkerTest, ANewerTipReplacesOneNotYetServed)
{
    chain.holdTip = true;
    worker->RequestToolTip("G01", 1, ".KP");
    ASSERT_TRUE(chain.tipEntered.Wait(5000));  // the first is being served
    worker->RequestToolTip("X", 2, ".KP");
    worker->RequestToolTip("M03", 3, ".KP");
    chain.holdTip = false;
    chain.release.Set();
    ASSERT_TRUE(tipReady.Wait(5000));
    ASSERT_TRUE(chain.tipEntered.Wait(5000));  // the waiting one, served once with the last values
    ASSERT_TRUE(tipReady.Wait(5000));
    worker->Stop();
    std::lock_guard lock(chain.mutex);
    EXPECT_EQ(chain.tipWords, (std::vector<std::string>{"G01", "M03"}));
    EXPECT_EQ(chain.tipValues, (std::vector<int>{1, 3}));
    EXPECT_EQ(worker->TakeToolTip(), "tip text");
}

TEST_F(FrameWorkerTest, RequestsInTheWrongPaneStateAreIgnored)
{
    helpVisible = true;
    worker->RequestToolTip("G01", 1, ".KP");  // the help pane shows the help instead
    helpVisible = false;
    EXPECT_FALSE(worker->RequestHelp(1, "G01 X10\n", 1, 0, ".KP"));  // nobody would see the page
    EXPECT_EQ(iniReads, 0);
    worker->RequestToolTip("NONE", 0, ".KP");  // an empty tip gives no notification
    ASSERT_TRUE(chain.tipEntered.Wait(5000));
    worker->Stop();
    std::lock_guard lock(chain.mutex);
    EXPECT_EQ(chain.tipWords, std::vector<std::string>{"NONE"});
    EXPECT_TRUE(chain.helpTexts.empty());
    EXPECT_EQ(tipReady.Count(), 0);
}

TEST_F(FrameWorkerTest, ASecondHelpRequestIsDroppedWhileTheFirstIsPending)
{
    helpVisible = true;
    chain.holdHelp = true;
    ASSERT_TRUE(worker->RequestHelp(3, "G01 X10 Y5\n", 1, 4, ".KP"));
    ASSERT_TRUE(chain.helpEntered.Wait(5000));
    EXPECT_TRUE(worker->IsHelpPending());
    EXPECT_FALSE(worker->RequestHelp(3, "G02\n", 1, 0, ".KP"));
    chain.release.Set();
    ASSERT_TRUE(shown.Wait(5000));
    {
        std::lock_guard lock(chain.mutex);
        EXPECT_EQ(chain.helpTexts, std::vector<std::string>{"G01 X10 Y5\n"});
        EXPECT_EQ(chain.helpLines, std::vector<int>{1});
        EXPECT_EQ(shownPages, std::vector<std::string>{"G01.htm|.KP"});
        EXPECT_EQ(shownLetter25, 25);  // the letters the tool chain filled
        EXPECT_EQ(shownP0, 7);         // the INI snapshot taken when the request was accepted
        EXPECT_EQ(shownP100, 42);      // and what the tool chain wrote into it
    }
    // Once served, the next request is taken.
    for (int i = 0; i < 500 && worker->IsHelpPending(); ++i)
        platform::Event().Wait(10);
    EXPECT_TRUE(worker->RequestHelp(3, "G02\n", 2, 0, ".KP"));
    ASSERT_TRUE(shown.Wait(5000));
    EXPECT_EQ(iniReads, 2);
}

// A line without a page keeps the page of its own program; a request of another program that finds
// no page (its text does not compile) shows the contents, not the page of the program before.
TEST_F(FrameWorkerTest, AnotherProgramWithoutAPageShowsTheContents)
{
    helpVisible = true;
    const auto ask = [this](int fileIndex, const char* page) {
        {
            std::lock_guard lock(chain.mutex);
            chain.page = page;
        }
        EXPECT_TRUE(worker->RequestHelp(fileIndex, "G01 X10\n", 1, 0, ".KP"));
        ASSERT_TRUE(chain.helpEntered.Wait(5000));
        while (worker->IsHelpPending())
            std::this_thread::yield();
    };
    ask(1, "G01.htm");
    ask(1, "");  // a comment line of the same program
    ask(2, "");  // the other program
    ask(2, "");
    worker->Stop();
    std::lock_guard lock(chain.mutex);
    EXPECT_EQ(shownPages, (std::vector<std::string>{"G01.htm|.KP", "contents|.KP"}));
}

TEST_F(FrameWorkerTest, AHelpRunThatDoesNotAnswerIsBrokenOffOnce)
{
    helpVisible = true;
    chain.holdHelp = true;  // the fake answers only when broken off
    ASSERT_TRUE(worker->RequestHelp(1, "G01\n", 1, 0, ".KP"));
    ASSERT_TRUE(chain.helpEntered.Wait(5000));
    for (int tick = 1; tick < CFrameWorker::kHelpBreakTicks; ++tick)
        worker->OnHelpTimerTick();
    EXPECT_EQ(chain.breaks, 0);
    worker->OnHelpTimerTick();
    EXPECT_EQ(chain.breaks, 1);
    for (int tick = 0; tick < 200; ++tick)
        worker->OnHelpTimerTick();
    EXPECT_EQ(chain.breaks, 1);
}

TEST_F(FrameWorkerTest, StoppingDuringAHelpRunBreaksItAndJoins)
{
    helpVisible = true;
    chain.holdHelp = true;
    ASSERT_TRUE(worker->RequestHelp(1, "G01\n", 1, 0, ".KP"));
    ASSERT_TRUE(chain.helpEntered.Wait(5000));
    EXPECT_TRUE(worker->Stop(0));
    EXPECT_FALSE(worker->IsRunning());
    EXPECT_EQ(chain.breaks, 1);
}

TEST(CFrameWorker, UnboundEntryPointsStillFreeThePendingRequest)
{
    std::atomic<int> shows{0};
    CFrameWorker::Hooks hooks;
    hooks.helpPaneVisible = [] { return true; };
    hooks.showHelp = [&](const std::string&, const std::string&, const double*, int, const double*, int) { ++shows; };
    CFrameWorker worker({}, hooks);
    ASSERT_TRUE(worker.Start());
    ASSERT_TRUE(worker.RequestHelp(1, "G01\n", 1, 0, ".KP"));
    for (int i = 0; i < 500 && worker.IsHelpPending(); ++i)
        platform::Event().Wait(10);
    EXPECT_FALSE(worker.IsHelpPending());
    worker.RequestToolTip("G01", 0, ".KP");
    EXPECT_TRUE(worker.Stop());
    EXPECT_EQ(shows, 0);
}

}  // namespace

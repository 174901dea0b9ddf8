// The run-time dialogs asked from a worker's thread through the prompt seam: the dialog shows on
// the user-interface thread and its answer reaches the asking thread; other questions, and all of
// them in an unattended run, go on to the handler installed before; a question still waiting when
// the installation ends gets its default answer.
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "panel/views/runtime/runtime_prompts.h"
#include "panel/worker/merkan_worker.h"
#include "tests/support/wait_until.h"

namespace {

// The handler installed before the dialogs: records the captions it was asked (from any thread).
class EarlierHandler {
public:
    EarlierHandler()
    {
        m_before = platform::SetPromptHandler([this](const platform::PromptRequest& request) {
            std::lock_guard lock(m_mutex);
            m_captions.push_back(request.caption);
            return platform::answer::Ok;
        });
    }
    ~EarlierHandler() { platform::SetPromptHandler(m_before); }
    std::vector<std::string> Captions()
    {
        std::lock_guard lock(m_mutex);
        return m_captions;
    }

private:
    platform::PromptHandler m_before;
    std::mutex m_mutex;
    std::vector<std::string> m_captions;
};

int AskFromAnotherThread(const char* caption)
{
    int answer = -1;
    std::thread([&] {
        answer = platform::Prompt("otázka", caption, platform::box::YesNoCancel, platform::answer::Cancel);
    }).join();
    return answer;
}

}  // namespace

TEST(RuntimePromptsThreads, AWorkersBreakQuestionIsAnsweredByTheDialog)
{
    EarlierHandler earlier;
    std::atomic<int> panelKey{0};
    runtime_prompts::Installation installation([&] { return panelKey.load(); });

    // The dialog runs its own loop on this thread; once it is up, the machine panel's start key
    // continues the run.
    QTimer pressStart;
    QObject::connect(&pressStart, &QTimer::timeout, [&] {
        if (QApplication::activeModalWidget())
            panelKey = 1004;
    });
    pressStart.start(10);
    std::atomic<int> answer{-1};
    std::thread worker([&] {
        answer = platform::Prompt("otázka", CMerkanWorker::kBreakCaption, platform::box::YesNoCancel,
                                  platform::answer::Cancel);
    });
    const bool answered = QTest::qWaitFor([&] { return answer.load() != -1; }, 20000);
    worker.join();
    EXPECT_TRUE(answered);
    EXPECT_EQ(answer.load(), platform::answer::Yes);
    EXPECT_TRUE(earlier.Captions().empty());
}

TEST(RuntimePromptsThreads, OtherQuestionsAndUnattendedRunsGoToTheEarlierHandler)
{
    EarlierHandler earlier;
    std::atomic<bool> unattended{false};
    {
        runtime_prompts::Installation installation([] { return 0; }, [&] { return unattended.load(); });
        EXPECT_EQ(AskFromAnotherThread("Zelvo"), platform::answer::Ok);
        unattended = true;
        EXPECT_EQ(AskFromAnotherThread(CMerkanWorker::kBreakCaption), platform::answer::Ok);
    }
    // Gone with its installation: the earlier handler answers everything again.
    EXPECT_EQ(AskFromAnotherThread(CMerkanWorker::kBreakCaption), platform::answer::Ok);
    EXPECT_EQ(earlier.Captions(),
              (std::vector<std::string>{"Zelvo", CMerkanWorker::kBreakCaption, CMerkanWorker::kBreakCaption}));
}

// The process turns unattended while a dialog is open (the program ends on a signal): the dialog
// closes and the question goes on to the earlier handler, as one asked unattended does.
TEST(RuntimePromptsThreads, ADialogOpenWhenTheProcessTurnsUnattendedClosesAndPassesItsQuestionOn)
{
    EarlierHandler earlier;
    std::atomic<bool> unattended{false};
    runtime_prompts::Installation installation([] { return 0; }, [&] { return unattended.load(); });
    QTimer turn;
    QObject::connect(&turn, &QTimer::timeout, [&] {
        if (QApplication::activeModalWidget())
            unattended = true;
    });
    turn.start(10);
    std::atomic<int> answer{-1};
    std::thread worker([&] {
        answer = platform::Prompt("otázka", CMerkanWorker::kBreakCaption, platform::box::YesNoCancel,
                                  platform::answer::Cancel);
    });
    // Only guards against a hang: the dialog runs its loop inside the wait below.
    bool leftOpen = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            leftOpen = true;
            dialog->done(QDialog::Rejected);
        }
    });
    guard.start(15000);
    const bool answered = QTest::qWaitFor([&] { return answer.load() != -1; }, 20000);
    worker.join();
    EXPECT_TRUE(answered);
    EXPECT_FALSE(leftOpen);
    EXPECT_EQ(answer.load(), platform::answer::Ok);  // the earlier handler's
    EXPECT_EQ(earlier.Captions(), (std::vector<std::string>{CMerkanWorker::kBreakCaption}));
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(RuntimePromptsThreads, AQuestionWaitingWhenTheInstallationEndsGetsItsDefaultAndShowsNothing)
{
    // While the installation ends, the user-interface thread either runs no events until the worker
    // has given up (as when it closes the panel), or keeps running them while the worker still
    // waits (a nested loop meanwhile) and so reaches the queued question after the end.
    for (const bool eventsMeanwhile : {false, true}) {
        EarlierHandler earlier;
        std::atomic<bool> asking{false};
        std::atomic<int> keyReads{0};
        auto installation = std::make_unique<runtime_prompts::Installation>(
            [&] {
                // Only a dialog reads the panel keys; its end key ends one shown by mistake.
                ++keyReads;
                return 1005;
            },
            [&] {
                asking = true;
                return false;
            });
        std::atomic<int> answer{-1};
        std::thread worker([&] {
            answer = platform::Prompt("otázka", CMerkanWorker::kBreakCaption, platform::box::YesNoCancel,
                                      platform::answer::Cancel);
        });
        EXPECT_TRUE(testsupport::WaitUntil([&] { return asking.load(); }));
        installation.reset();
        if (eventsMeanwhile) {
            EXPECT_TRUE(
                testsupport::WaitUntil([&] { return answer.load() != -1; }, [] { QCoreApplication::processEvents(); }));
        }
        worker.join();
        EXPECT_EQ(answer.load(), platform::answer::Cancel) << eventsMeanwhile;
        // The question was left behind for good: no dialog shows later either.
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(keyReads.load(), 0) << eventsMeanwhile;
        EXPECT_TRUE(earlier.Captions().empty());
    }
}

TEST(RuntimePromptsThreads, AnEndingInstallationLeavesAHandlerPutInFrontOfItsOwn)
{
    EarlierHandler earlier;
    auto installation = std::make_unique<runtime_prompts::Installation>([] { return 0; });
    std::vector<std::string> later;
    const platform::PromptHandler behindLater = platform::SetPromptHandler([&](const platform::PromptRequest& request) {
        later.push_back(request.caption);
        return platform::answer::No;
    });
    installation.reset();
    EXPECT_EQ(AskFromAnotherThread("Zelvo"), platform::answer::No);
    // When the later one leaves in turn, the ended installation's handler passes everything on.
    platform::SetPromptHandler(behindLater);
    EXPECT_EQ(AskFromAnotherThread(CMerkanWorker::kBreakCaption), platform::answer::Ok);
    EXPECT_EQ(later, (std::vector<std::string>{"Zelvo"}));
    EXPECT_EQ(earlier.Captions(), (std::vector<std::string>{CMerkanWorker::kBreakCaption}));
}

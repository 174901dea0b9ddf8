// The run-time dialogs asked from a worker's thread through the prompt seam: the dialog shows on
// the user-interface thread and its answer reaches the asking thread; other questions go on to the
// handler installed before.
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "panel/views/runtime/runtime_prompts.h"

TEST(RuntimePromptsThreads, AWorkersBreakQuestionIsAnsweredByTheDialog)
{
    std::vector<std::string> passedOn;
    platform::PromptHandler before = platform::SetPromptHandler([&](const platform::PromptRequest& request) {
        passedOn.push_back(request.caption);
        return platform::answer::Ok;
    });
    std::atomic<int> panelKey{0};
    {
        runtime_prompts::Installation installation([&] { return panelKey.load(); });
        std::atomic<int> answer{-1};
        std::thread worker([&] {
            answer = platform::Prompt("otázka", runtime_prompts::kBreakCaption, platform::box::YesNoCancel,
                                      platform::answer::Cancel);
        });
        // The machine panel's start key, once the dialog is up, continues the run.
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 20000));
        panelKey = 1004;
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer.load() != -1; }, 20000));
        worker.join();
        EXPECT_EQ(answer.load(), platform::answer::Yes);

        // Any other question goes to the earlier handler, on the asking thread.
        int other = -1;
        std::thread([&] { other = platform::Prompt("jiná", "Zelvo", platform::box::Ok, platform::answer::Ok); }).join();
        EXPECT_EQ(other, platform::answer::Ok);
        EXPECT_EQ(passedOn, std::vector<std::string>{"Zelvo"});
    }
    // Gone with its installation: the earlier handler answers everything again.
    platform::Prompt("x", runtime_prompts::kBreakCaption, platform::box::YesNoCancel, platform::answer::Cancel);
    EXPECT_EQ(passedOn.size(), 2u);
    platform::SetPromptHandler(before);
}

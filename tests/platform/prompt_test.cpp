// The user-prompt seam with a scripted handler and without any, and the message-pump hook.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "platform/prompt.h"

using namespace platform;

namespace {

// Answers from a script and records every request.
struct ScriptedUser {
    // Needs one entry for each prompt the test raises, because the handler takes front() without
    // checking for an empty queue.
    std::deque<int> answers;
    std::vector<PromptRequest> asked;
    // The handler keeps a pointer to this object, so it must be uninstalled before the
    // ScriptedUser goes out of scope.
    PromptHandler Handler()
    {
        return [this](const PromptRequest& r) {
            asked.push_back(r);
            const int a = answers.front();
            answers.pop_front();
            return a;
        };
    }
};

}  // namespace

TEST(Prompt, ScriptedHandlerGetsTheRequestAndGivesTheAnswer)
{
    ScriptedUser user;
    user.answers = {answer::No, answer::Ok};
    SetPromptHandler(user.Handler());

    EXPECT_EQ(Prompt("Uložit změny?", "Zelvo", box::YesNo | box::IconQuestion, answer::Yes), answer::No);
    EXPECT_EQ(Prompt("Knihovna x.so nenalezena", "", box::IconStop | box::TopMost, answer::Ok), answer::Ok);
    ASSERT_EQ(user.asked.size(), 2u);
    EXPECT_EQ(user.asked[0].text, "Uložit změny?");
    EXPECT_EQ(user.asked[0].caption, "Zelvo");
    // The two flags arrive combined and unaltered: box::YesNo | box::IconQuestion is 0x24.
    EXPECT_EQ(user.asked[0].type, 0x24u);
    EXPECT_EQ(user.asked[0].defaultAnswer, 6);
    EXPECT_EQ(user.asked[1].type, 0x40010u);

    // Takes the handler out while user is still alive, since the installed handler points into it.
    PromptHandler previous = SetPromptHandler(nullptr);
    EXPECT_TRUE(previous) << "the installed handler comes back";
}

TEST(Prompt, WithoutHandlerWritesToStderrAndAnswersTheDefault)
{
    // The handler is state shared by the whole process, so the test clears it rather than rely on
    // what ran before.
    SetPromptHandler(nullptr);
    testing::internal::CaptureStderr();
    const int a = Prompt("Chybná verze knihovny", "Zelvo", box::YesNo, answer::No);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(a, answer::No);
    EXPECT_NE(err.find("Zelvo"), std::string::npos);
    EXPECT_NE(err.find("Chybná verze knihovny"), std::string::npos);
}

TEST(PumpMessages, RunsTheHandlerOrNothing)
{
    PumpMessages(15);  // no handler: nothing happens
    std::vector<int> filters;
    // The lambda refers to the local vector, which is why the handler is removed again below,
    // before the vector goes.
    SetPumpHandler([&](int filter) { filters.push_back(filter); });
    PumpMessages(15);
    PumpMessages(0);
    SetPumpHandler(nullptr);
    PumpMessages(15);
    EXPECT_EQ(filters, (std::vector<int>{15, 0}));
}

// Test stand-in for the user: records every text the code shows and answers with a scripted answer.
#pragma once

#include <string>
#include <vector>

#include "platform/prompt.h"

class PromptRecorder {
public:
    // Answers every request with its own default answer.
    static constexpr int kDefaultAnswer = -1;

    explicit PromptRecorder(int answer = platform::answer::Ok)
    {
        m_previous = platform::SetPromptHandler([this, answer](const platform::PromptRequest& r) {
            texts.push_back(r.text);
            captions.push_back(r.caption);
            return answer == kDefaultAnswer ? r.defaultAnswer : answer;
        });
    }
    ~PromptRecorder() { platform::SetPromptHandler(m_previous); }
    PromptRecorder(const PromptRecorder&) = delete;
    PromptRecorder& operator=(const PromptRecorder&) = delete;

    std::vector<std::string> texts;
    std::vector<std::string> captions;

private:
    platform::PromptHandler m_previous;
};

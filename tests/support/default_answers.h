// While it lives, every question the code asks gets its default answer, as an unattended run
// gives it (a collision, for one, ends the run).
#pragma once

#include "platform/prompt.h"

namespace testsupport {

class DefaultAnswers {
public:
    DefaultAnswers()
    {
        m_previous = platform::SetPromptHandler([](const platform::PromptRequest& r) { return r.defaultAnswer; });
    }
    ~DefaultAnswers() { platform::SetPromptHandler(m_previous); }
    DefaultAnswers(const DefaultAnswers&) = delete;
    DefaultAnswers& operator=(const DefaultAnswers&) = delete;

private:
    platform::PromptHandler m_previous;
};

}  // namespace testsupport

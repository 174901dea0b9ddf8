// The run-time dialogs behind the prompt seam: the panel worker's break question and the
// simulator's error and part-off questions are recognised by their captions and answered by the
// dialogs, shown on the user-interface thread; every other question goes to the handler that was
// installed before.
#pragma once

#include <functional>
#include <memory>

#include "panel/views/runtime/runtime_dialogs.h"
#include "platform/prompt.h"

namespace runtime_prompts {

// On the user-interface thread: the dialog's answer to a request it recognises, in the seam's
// numbers; 0 for a request that is not one of the run-time questions.
int Answer(const platform::PromptRequest& request, const PanelKeySource& keys, QWidget* parent);

// While it lives, the run-time questions are answered by the dialogs (from any thread); its end
// puts the earlier handler back, unless another handler has been put in front of its own since.
// The dialogs show only in a program with a user interface: in a console host (no QApplication)
// and while `unattended` answers true, every question goes on to the earlier handler; a dialog open
// when it turns true closes, and its question goes on to the earlier handler as well. A question
// still waiting for the user-interface thread when the installation ends gets its default answer.
class Installation {
public:
    explicit Installation(PanelKeySource keys, std::function<bool()> unattended = {});
    ~Installation();
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

}  // namespace runtime_prompts

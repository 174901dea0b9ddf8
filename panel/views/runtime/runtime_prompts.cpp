// The prompt handler of the run-time dialogs.
#include "panel/views/runtime/runtime_prompts.h"

#include <QApplication>
#include <QWidget>
#include <string_view>

#include "panel/sim/lathe_simulator.h"
#include "widgets/gui_call.h"

namespace runtime_prompts {

namespace {

int AskBreak(const PanelKeySource& keys, QWidget* parent)
{
    CDlgBreakInBlock dialog(parent, keys);
    switch (dialog.exec()) {
    case CDlgBreakInBlock::kContinue:
        return platform::answer::Yes;
    case CDlgBreakInBlock::kInterrupt:
        return platform::answer::No;
    default:
        return platform::answer::Cancel;
    }
}

int AskSimError(const platform::PromptRequest& request, QWidget* parent)
{
    CDlgSimExecError dialog(parent);
    dialog.m_message = QString::fromStdString(request.text);
    dialog.m_collisionOff = request.checkState && *request.checkState ? 1 : 0;
    const int result = dialog.exec();
    if (request.checkState)
        *request.checkState = dialog.m_collisionOff != 0;
    return result == CDlgSimExecError::kContinue ? platform::answer::Ignore : platform::answer::Abort;
}

int AskPartOff(const platform::PromptRequest& request, QWidget* parent)
{
    CDlgSolidCut dialog(nullptr, nullptr, parent);
    // The simulator places the tool itself; the dialog only chooses the part that stays clamped.
    dialog.SetToolPositionFixed(true);
    dialog.m_clamp =
        request.defaultAnswer == platform::answer::No ? CDlgSolidCut::kClampOriginal : CDlgSolidCut::kClampPartedOff;
    if (dialog.exec() != QDialog::Accepted)
        return platform::answer::Cancel;
    switch (dialog.m_clamp) {
    case CDlgSolidCut::kClampPartedOff:
        return platform::answer::Yes;
    case CDlgSolidCut::kClampOriginal:
        return platform::answer::No;
    default:
        return platform::answer::Cancel;
    }
}

}  // namespace

int Answer(const platform::PromptRequest& request, const PanelKeySource& keys, QWidget* parent)
{
    const std::string_view caption = request.caption;
    if (caption == kBreakCaption)
        return AskBreak(keys, parent);
    if (caption == sim::kSimErrorCaption)
        return AskSimError(request, parent);
    if (caption == sim::kPartOffCaption)
        return AskPartOff(request, parent);
    return 0;
}

Installation::Installation(PanelKeySource keys)
{
    auto handler = [keys = std::move(keys), this](const platform::PromptRequest& request) -> int {
        const std::string_view caption = request.caption;
        const bool ours =
            caption == kBreakCaption || caption == sim::kSimErrorCaption || caption == sim::kPartOffCaption;
        if (!ours || !qApp)
            return m_previous ? m_previous(request) : request.defaultAnswer;
        int answer = request.defaultAnswer;
        gui_call::Send(
            qApp, [&] { answer = Answer(request, keys, QApplication::activeWindow()); },
            [] { return QCoreApplication::closingDown(); });
        return answer;
    };
    m_previous = platform::SetPromptHandler(std::move(handler));
}

Installation::~Installation()
{
    platform::SetPromptHandler(std::move(m_previous));
}

}  // namespace runtime_prompts

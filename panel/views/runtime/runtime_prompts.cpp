// The prompt handler of the run-time dialogs.
#include "panel/views/runtime/runtime_prompts.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <mutex>
#include <string_view>

#include "panel/sim/lathe_simulator.h"
#include "panel/worker/merkan_worker.h"
#include "widgets/gui_call.h"

namespace runtime_prompts {

namespace {

// A question the process stops attending to while it is open (the program ends on a signal): the
// dialog closes and the question goes where an unattended one goes.
struct Watch {
    static constexpr int kPollMs = 100;
    std::function<bool()> stop;
    bool stopped = false;
};

int Exec(QDialog& dialog, Watch* watch)
{
    QTimer poll;
    if (watch && watch->stop) {
        QObject::connect(&poll, &QTimer::timeout, &dialog, [&dialog, watch] {
            if (!watch->stopped && watch->stop()) {
                watch->stopped = true;
                dialog.done(QDialog::Rejected);
            }
        });
        poll.start(Watch::kPollMs);
    }
    return dialog.exec();
}

int AskBreak(const PanelKeySource& keys, QWidget* parent, Watch* watch)
{
    CDlgBreakInBlock dialog(parent, keys);
    switch (Exec(dialog, watch)) {
    case CDlgBreakInBlock::kContinue:
        return platform::answer::Yes;
    case CDlgBreakInBlock::kInterrupt:
        return platform::answer::No;
    default:
        return platform::answer::Cancel;
    }
}

int AskSimError(const platform::PromptRequest& request, QWidget* parent, Watch* watch)
{
    CDlgSimExecError dialog(parent);
    dialog.m_message = QString::fromStdString(request.text);
    dialog.m_collisionOff = request.checkState && *request.checkState ? 1 : 0;
    const int result = Exec(dialog, watch);
    if (request.checkState && !(watch && watch->stopped))
        *request.checkState = dialog.m_collisionOff != 0;
    return result == CDlgSimExecError::kContinue ? platform::answer::Ignore : platform::answer::Abort;
}

int AskPartOff(const platform::PromptRequest& request, QWidget* parent, Watch* watch)
{
    CDlgSolidCut dialog(nullptr, nullptr, parent);
    // The question carries the tool position (X, Z) and the turn-over choice for the user to
    // change; one without them only chooses the part that stays clamped.
    const bool toolKnown = request.numbers.size() >= sim::kPartOffToolValues;
    dialog.SetToolPositionKnown(toolKnown);
    if (toolKnown) {
        dialog.m_toolX = request.numbers[0];
        dialog.m_toolZ = request.numbers[1];
        dialog.m_turn = request.checkState && *request.checkState ? 1 : 0;
    }
    dialog.m_clamp =
        request.defaultAnswer == platform::answer::No ? CDlgSolidCut::kClampOriginal : CDlgSolidCut::kClampPartedOff;
    if (Exec(dialog, watch) != QDialog::Accepted)
        return platform::answer::Cancel;
    if (toolKnown) {
        request.numbers[0] = dialog.m_toolX;
        request.numbers[1] = dialog.m_toolZ;
        if (request.checkState)
            *request.checkState = dialog.m_turn != 0;
    }
    switch (dialog.m_clamp) {
    case CDlgSolidCut::kClampPartedOff:
        return platform::answer::Yes;
    case CDlgSolidCut::kClampOriginal:
        return platform::answer::No;
    default:
        return platform::answer::Cancel;
    }
}

int AnswerWatched(const platform::PromptRequest& request, const PanelKeySource& keys, QWidget* parent, Watch* watch)
{
    const std::string_view caption = request.caption;
    if (caption == CMerkanWorker::kBreakCaption)
        return AskBreak(keys, parent, watch);
    if (caption == sim::kSimErrorCaption)
        return AskSimError(request, parent, watch);
    if (caption == sim::kPartOffCaption)
        return AskPartOff(request, parent, watch);
    return 0;
}

}  // namespace

int Answer(const platform::PromptRequest& request, const PanelKeySource& keys, QWidget* parent)
{
    return AnswerWatched(request, keys, parent, nullptr);
}

// What the handler shares with its installation: the handler may still run on another thread
// after the installation has ended.
struct Installation::State {
    PanelKeySource keys;
    std::function<bool()> unattended;
    std::mutex mutex;  // guards previous, set just after the handler is in place
    platform::PromptHandler previous;
    std::atomic<bool> ended{false};

    platform::PromptHandler Previous()
    {
        std::lock_guard lock(mutex);
        return previous;
    }
};

namespace {

bool IsRuntimeQuestion(std::string_view caption)
{
    return caption == CMerkanWorker::kBreakCaption || caption == sim::kSimErrorCaption ||
           caption == sim::kPartOffCaption;
}

int Ask(const std::shared_ptr<Installation::State>& state, const platform::PromptRequest& request)
{
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!IsRuntimeQuestion(request.caption) || !application || state->ended.load() ||
        (state->unattended && state->unattended())) {
        const platform::PromptHandler previous = state->Previous();
        return previous ? previous(request) : request.defaultAnswer;
    }
    int answer = request.defaultAnswer;
    Watch watch;
    if (state->unattended)
        watch.stop = state->unattended;
    // The dialog runs whole before Send returns, or never once the installation has ended: the
    // end is looked at again on the user-interface thread just before the dialog would show, so
    // a question queued before the end and reached after it keeps its default answer.
    gui_call::Send(
        application, [&] { answer = AnswerWatched(request, state->keys, QApplication::activeWindow(), &watch); },
        [&state] { return state->ended.load() || QCoreApplication::closingDown(); });
    if (watch.stopped) {
        const platform::PromptHandler previous = state->Previous();
        return previous ? previous(request) : request.defaultAnswer;
    }
    return answer;
}

// The installed handler; a type of its own so that the installation can tell it from others.
struct Handler {
    std::shared_ptr<Installation::State> state;
    int operator()(const platform::PromptRequest& request) const { return Ask(state, request); }
};

}  // namespace

Installation::Installation(PanelKeySource keys, std::function<bool()> unattended) : m_state(std::make_shared<State>())
{
    m_state->keys = std::move(keys);
    m_state->unattended = std::move(unattended);
    std::lock_guard lock(m_state->mutex);
    m_state->previous = platform::SetPromptHandler(Handler{m_state});
}

Installation::~Installation()
{
    m_state->ended = true;
    // The earlier handler comes back only while ours is still the one in place: a handler put in
    // front of ours since then stays (and reaches the earlier one through ours, which now only
    // passes questions on).
    platform::ReplacePromptHandlerIf(
        [this](const platform::PromptHandler& current) {
            const Handler* handler = current.target<Handler>();
            return handler && handler->state == m_state;
        },
        m_state->Previous());
}

}  // namespace runtime_prompts

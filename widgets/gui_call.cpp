// Queued calls to the user-interface thread.
#include "widgets/gui_call.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace gui_call {

namespace {

constexpr auto kWaitSlice = std::chrono::milliseconds(100);

// What the caller and the queued work share: the work runs whole under the mutex, or not at all
// once the caller has given up or giveUp answers true when the work's turn comes.
struct Handover {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool abandoned = false;
};

}  // namespace

bool OnThreadOf(const QObject* context)
{
    return context->thread() == QThread::currentThread();
}

bool Send(QObject* context, std::function<void()> work, const std::function<bool()>& giveUp)
{
    if (OnThreadOf(context)) {
        work();
        return true;
    }
    auto handover = std::make_shared<Handover>();
    QMetaObject::invokeMethod(
        context,
        [handover, work = std::move(work), giveUp = &giveUp] {
            std::lock_guard lock(handover->mutex);
            if (handover->abandoned)
                return;
            // Not abandoned: the caller is still inside Send, so its giveUp is alive. Asked here
            // too, the work never starts after the reason to give up has come, even when the
            // caller has not yet looked again.
            if (*giveUp && (*giveUp)()) {
                handover->abandoned = true;
            } else {
                work();
                handover->done = true;
            }
            handover->finished.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(handover->mutex);
    const auto over = [&] { return handover->done || handover->abandoned; };
    while (!handover->finished.wait_for(lock, kWaitSlice, over)) {
        if (giveUp && giveUp()) {
            handover->abandoned = true;
            return false;
        }
    }
    return handover->done;
}

void Post(QObject* context, std::function<void()> work)
{
    QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}

}  // namespace gui_call

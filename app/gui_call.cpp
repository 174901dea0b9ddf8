// Queued calls to the user-interface thread.
#include "app/gui_call.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <memory>

#include "platform/sync.h"

namespace gui_call {

namespace {
constexpr int kWaitSliceMs = 100;
}

bool OnThreadOf(const QObject* context)
{
    return context->thread() == QThread::currentThread();
}

// On the context's own thread the work runs at once, since a queued call could not start while
// that thread waits for it. False means that giveUp ended the wait, not that the work was
// cancelled.
bool Send(QObject* context, std::function<void()> work, const std::function<bool()>& giveUp)
{
    if (OnThreadOf(context)) {
        work();
        return true;
    }
    // Shared with the queued call, which may still run and set the event after Send has returned
    // false.
    auto done = std::make_shared<platform::Event>(platform::EventReset::Manual);
    QMetaObject::invokeMethod(
        context,
        [done, work = std::move(work)] {
            work();
            done->Set();
        },
        Qt::QueuedConnection);
    while (!done->Wait(kWaitSliceMs)) {
        if (giveUp && giveUp())
            return false;
    }
    return true;
}

void Post(QObject* context, std::function<void()> work)
{
    QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}

}  // namespace gui_call

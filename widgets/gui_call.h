// Carrying work to the user-interface thread from any thread. A call from another thread never
// holds a lock while it waits, and it waits in slices so that a user-interface thread that is
// shutting down (and may be joining the caller) is never waited for.
#pragma once

#include <functional>

class QObject;

namespace gui_call {

// True on the thread that owns the object.
bool OnThreadOf(const QObject* context);
// Runs work on the object's thread: at once on that thread, else queued there while the caller
// waits for it in 100 ms slices; the wait ends early (answer false) when giveUp answers true, and
// the work then never runs: it runs whole before Send returns, or not at all. giveUp is asked on
// the caller's thread between slices and on the object's thread just before the work would start
// (never on both at once); an answer true there also ends the call without the work.
bool Send(QObject* context, std::function<void()> work, const std::function<bool()>& giveUp);
// Queues work on the object's thread and returns at once (dropped when the object is destroyed first).
void Post(QObject* context, std::function<void()> work);

}  // namespace gui_call

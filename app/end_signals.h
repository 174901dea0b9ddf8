// The termination signals of the program (SIGTERM, SIGINT, SIGHUP) on the platform's handlers:
// main() installs them. Each is handed to the event loop, which ends the program in order and keeps
// the modified programs in copies. A loop that is blocked never takes them: then a second SIGTERM or
// SIGINT, once the first has waited kGraceMs untaken, ends the process at once and says whether
// unsaved changes were lost.
// A write past the file-size limit fails as a write instead of ending the process.
#pragma once

#include <QObject>
#include <functional>

#include "platform/end_signals.h"

namespace end_signals {

inline constexpr int kGraceMs = 3000;

// Installs the handlers for the life of the process; onSignal(number) runs on owner's thread for
// each signal its event loop takes. A signal ignored by whoever started the process (nohup) stays
// ignored. False when the hand-over to the loop cannot be made (the signals then keep their
// default action).
bool Install(QObject* owner, std::function<void(int signal)> onSignal, int graceMs = kGraceMs);

// The modified programs have been settled (saved, given up by the user or kept in copies): from
// here on an end at once loses none of them, and while the loop has taken a signal and is still
// keeping them, a second signal waits for that end.
void SetProgramsSettled();

// Whether a program has changes not saved (kept up to date by the program as they come and go):
// what an end at once says it lost.
void SetUnsavedChanges(bool unsaved);

// What the handler has seen: the signals received (handed on or not) and the monotonic time
// (CLOCK_MONOTONIC, ms) of the first, -1 before it.
using Received = platform::end_signals::Received;
Received SignalsReceived();

}  // namespace end_signals

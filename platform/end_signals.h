// The termination signals (SIGTERM, SIGINT, SIGHUP) as the system's programs take them: the handler
// hands the signal's number to the program's own loop over a descriptor, which ends the program in
// order; a repeated SIGTERM or SIGINT that comes once the first has waited its grace untaken ends
// the process at once, with the text the program set for that case. The main program and zelvo-run
// install them; one set of handlers per process.
#pragma once

#include <csignal>
#include <cstdint>
#include <string>

#include "platform/platform_api.h"

namespace platform::end_signals {

inline constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
// The signals whose repetition may end the process at once (a closed terminal sends SIGHUP once).
inline constexpr int kRepeatedSignals[] = {SIGTERM, SIGINT};

// Installs the handlers for the life of the process, the grace in ms. A signal ignored by whoever
// started the process (nohup) stays ignored. False when the descriptor pair cannot be made: the
// signals then keep their default action.
PLATFORM_API bool Install(int graceMs);

// Readable while a signal waits for the loop; -1 before Install.
PLATFORM_API int Descriptor();

// The signal waiting for the loop: its number, 0 when none waits. Each signal is taken once; a
// storm of them leaves one waiting (the handler never blocks on the descriptor).
PLATFORM_API int Take();

// What a repeated signal (one of kRepeatedSignals) does once the first has waited the grace: write
// *text to stderr and end the process at once with 128 + its number, or, with null (the start
// value), go to the loop like the first. The text is read by the handler: it must stay unchanged
// until it is set anew.
PLATFORM_API void SetEndAtOnceText(int signal, const std::string* text);

// What the handler has seen: the signals received (taken or not) and the monotonic time
// (CLOCK_MONOTONIC, ms) of the first, -1 before it.
struct Received {
    int count = 0;
    int64_t firstMs = -1;
};
PLATFORM_API Received SignalsReceived();

}  // namespace platform::end_signals

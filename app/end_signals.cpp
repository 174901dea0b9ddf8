// The termination signals: a handler that does only what a handler may (atomics, write, _exit),
// a socket pair that hands the signal's number to the event loop (one byte at most pending, written
// without waiting, so that no storm of signals can fill it and hold the handler), and the end at
// once on a second signal that a blocked loop leaves no other way to.
#include "app/end_signals.h"

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <string.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/file_size_signal.h"
#include "toolchain/message_format.h"

namespace end_signals {

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};
// The signals whose repetition ends the process at once (a closed terminal sends SIGHUP once).
constexpr int kRepeatedSignals[] = {SIGTERM, SIGINT};

static_assert(std::atomic<int64_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the signal handler may only use lock-free atomics");

// Shared between the handler, the event loop and the program's end: lock-free atomics only.
int s_pipe[2] = {-1, -1};
int s_graceMs = kGraceMs;                  // written before the handlers are installed
std::atomic<int64_t> s_firstSignalMs{-1};  // monotonic time of the first signal; -1: none yet
std::atomic<bool> s_taken{false};          // the loop has taken a signal: the orderly end runs
std::atomic<bool> s_settled{false};        // the modified programs are saved or kept
std::atomic<bool> s_unsaved{false};        // a program has changes not saved
std::atomic<bool> s_pending{false};        // a byte waits in the socket for the loop
std::atomic<int> s_received{0};

// What the handler writes before it ends the process, made before any signal can come: per
// repeated signal, one text for unsaved changes not kept, one for nothing unsaved, and one for
// programs settled before.
struct EndTexts {
    std::string notKept;
    std::string nothingLost;
    std::string settled;
};
EndTexts s_texts[std::size(kRepeatedSignals)];

int64_t MonotonicMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);  // async-signal-safe
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void WriteAll(const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
        if (written <= 0 && errno != EINTR)
            return;
        if (written > 0)
            done += size_t(written);
    }
}

void OnSignal(int signal)
{
    const int savedErrno = errno;
    const int64_t now = MonotonicMs();
    int64_t first = -1;
    const bool repeated = !s_firstSignalMs.compare_exchange_strong(first, now);
    s_received.fetch_add(1);
    if (repeated && now - first >= s_graceMs) {
        // A repeated request after the grace: the loop has not taken the first (it is blocked, so
        // nothing can be kept now), or the programs were settled before; while the loop keeps
        // them, the request goes to the loop like the first.
        for (size_t i = 0; i < std::size(kRepeatedSignals); ++i) {
            if (kRepeatedSignals[i] != signal)
                continue;
            if (s_settled.load()) {
                WriteAll(s_texts[i].settled);
                ::_exit(128 + signal);
            }
            if (!s_taken.load()) {
                WriteAll(s_unsaved.load() ? s_texts[i].notKept : s_texts[i].nothingLost);
                ::_exit(128 + signal);
            }
        }
    }
    // One byte waiting is enough for the loop to end the program; the socket never blocks either.
    if (!s_pending.exchange(true)) {
        const auto byte = static_cast<unsigned char>(signal);
        if (::send(s_pipe[1], &byte, 1, MSG_DONTWAIT | MSG_NOSIGNAL) != 1)
            s_pending.store(false);
    }
    errno = savedErrno;
}

std::string GraceText(int graceMs)
{
    return graceMs % 1000 == 0 ? host_text::Format("%d s", graceMs / 1000) : host_text::Format("%d ms", graceMs);
}

}  // namespace

bool Install(QObject* owner, std::function<void(int signal)> onSignal, int graceMs)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s_pipe) != 0)
        return false;
    s_graceMs = graceMs;
    const std::string grace = GraceText(graceMs);
    for (size_t i = 0; i < std::size(kRepeatedSignals); ++i) {
        const char* name = sigabbrev_np(kRepeatedSignals[i]);
        s_texts[i].notKept = host_text::Format(
            "Zelvo: a second SIG%s came while the first had waited %s unhandled (the program was not responding); "
            "it ended at once: unsaved changes could not be kept\n",
            name, grace.c_str());
        s_texts[i].nothingLost = host_text::Format(
            "Zelvo: a second SIG%s came while the first had waited %s unhandled (the program was not responding); "
            "it ended at once: no program had unsaved changes, nothing was lost\n",
            name, grace.c_str());
        s_texts[i].settled = host_text::Format(
            "Zelvo: a second SIG%s came while the program was ending; it ended at once, the programs having been "
            "saved or kept in copies before\n",
            name);
    }
    auto* notifier = new QSocketNotifier(s_pipe[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [onSignal = std::move(onSignal)] {
        // Taken before the read: a signal from here on writes a byte of its own, and none is lost.
        s_pending.store(false);
        unsigned char byte = 0;
        if (::recv(s_pipe[0], &byte, 1, MSG_DONTWAIT) != 1)
            return;
        s_taken.store(true);
        if (onSignal)
            onSignal(byte);
    });
    for (const int number : kEndSignals) {
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        struct sigaction previous {};
        if (::sigaction(number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        ::sigaction(number, &action, nullptr);
    }
    // A save past the file-size limit is reported, instead of ending the program with its changes.
    platform::FailWritesPastTheFileSizeLimit();
    return true;
}

void SetProgramsSettled()
{
    s_settled.store(true);
}

void SetUnsavedChanges(bool unsaved)
{
    s_unsaved.store(unsaved);
}

Received SignalsReceived()
{
    return Received{s_received.load(), s_firstSignalMs.load()};
}

}  // namespace end_signals

// The termination signals: a handler that does only what a handler may (lock-free atomics, write,
// _exit), a socket pair that hands the signal's number to the loop (one byte at most pending,
// written without waiting, so that no storm of signals can fill it and hold the handler), and the
// end at once of a repeated signal that a blocked loop leaves no other way to.
#include "platform/end_signals.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <iterator>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/file_descriptor.h"

namespace platform::end_signals {

namespace {

static_assert(std::atomic<int64_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free &&
                  std::atomic<const std::string*>::is_always_lock_free,
              "the signal handler may only use lock-free atomics");

// Shared between the handler and the loop: lock-free atomics only.
int s_pipe[2] = {-1, -1};
int s_graceMs = 0;                         // written before the handlers are installed
std::atomic<int64_t> s_firstSignalMs{-1};  // monotonic time of the first signal; -1: none yet
std::atomic<bool> s_pending{false};        // a byte waits in the socket for the loop
std::atomic<int> s_received{0};
std::atomic<const std::string*> s_endAtOnce[std::size(kRepeatedSignals)] = {};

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
        for (size_t i = 0; i < std::size(kRepeatedSignals); ++i) {
            if (kRepeatedSignals[i] != signal)
                continue;
            if (const std::string* text = s_endAtOnce[i].load()) {
                WriteAll(*text);
                ::_exit(128 + signal);
            }
        }
    }
    // One byte waiting is enough for the loop to take a signal; the socket never blocks either.
    if (!s_pending.exchange(true)) {
        const auto byte = static_cast<unsigned char>(signal);
        if (::send(s_pipe[1], &byte, 1, MSG_DONTWAIT | MSG_NOSIGNAL) != 1)
            s_pending.store(false);
    }
    errno = savedErrno;
}

}  // namespace

bool Install(int graceMs)
{
    // The socket must not take a closed standard descriptor's number: what the program writes to
    // its standard output would go to the loop as signals.
    HoldClosedStandardDescriptors();
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s_pipe) != 0)
        return false;
    s_graceMs = graceMs;
    for (const int number : kSignals) {
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        struct sigaction previous {};
        if (::sigaction(number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        ::sigaction(number, &action, nullptr);
    }
    return true;
}

int Descriptor()
{
    return s_pipe[0];
}

int Take()
{
    if (s_pipe[0] < 0)
        return 0;
    // Cleared before the read: a signal from here on writes a byte of its own, and none is lost.
    s_pending.store(false);
    unsigned char byte = 0;
    if (::recv(s_pipe[0], &byte, 1, MSG_DONTWAIT) != 1)
        return 0;
    return byte;
}

void SetEndAtOnceText(int signal, const std::string* text)
{
    for (size_t i = 0; i < std::size(kRepeatedSignals); ++i)
        if (kRepeatedSignals[i] == signal)
            s_endAtOnce[i].store(text);
}

Received SignalsReceived()
{
    return Received{s_received.load(), s_firstSignalMs.load()};
}

}  // namespace platform::end_signals

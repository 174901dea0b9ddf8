// Test bodies run in a child process: one that sees what another user meets, or a mount of its
// own. Only a child that could not be set up lets a test skip; a child that crashed, in its set-up
// or in its body, is a result, and one that does not end fails its test.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <optional>

#include "tests/support/wait_until.h"

namespace testsupport {

// Runs body in a child process once prepare has set it up: body's result (its low 8 bits, as the
// child's exit status carries it, 255 for -1 included); 128 plus the signal's number for a child
// that a signal ended (a crash of the code under test); nothing when the child could not be made
// or set up.
//
// Whether the child was set up travels on a pipe of its own, never in its exit status: the child
// reports it before body runs and closes its end, so that no exit code of the code under test can
// pass for a child that was not set up and make its test skip. A child that a signal ends before it
// reports (a crash in its set-up) fails the test, as does one still running after bound, which is
// then killed: neither is a set-up that could not be made.
inline std::optional<int> RunInChild(const std::function<bool()>& prepare, const std::function<int()>& body,
                                     std::chrono::milliseconds bound = kWaitBound)
{
    int setUp[2];
    if (::pipe2(setUp, O_CLOEXEC) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(setUp[0]);
        if (!prepare())
            ::_exit(1);
        const char ready = 1;
        const bool told = ::write(setUp[1], &ready, 1) == 1;
        ::close(setUp[1]);
        ::_exit(told ? body() : 1);
    }
    ::close(setUp[1]);
    if (child < 0) {
        ::close(setUp[0]);
        return std::nullopt;
    }
    int status = 0;
    pid_t waited = 0;
    const bool ended = WaitUntil(
        [&] {
            waited = ::waitpid(child, &status, WNOHANG);
            return waited != 0 && !(waited < 0 && errno == EINTR);
        },
        bound);
    if (!ended) {
        ::kill(child, SIGKILL);
        while ((waited = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
        }
        ADD_FAILURE() << "the test's child process was still running after " << bound.count() << " ms; it was killed";
    }
    char ready = 0;
    ssize_t got = 0;
    while ((got = ::read(setUp[0], &ready, 1)) < 0 && errno == EINTR) {
    }
    ::close(setUp[0]);
    if (waited != child)
        return std::nullopt;
    if (got != 1 && ended && WIFSIGNALED(status))
        ADD_FAILURE() << "the test's child process was ended by signal " << WTERMSIG(status) << " in its set-up";
    else if (got != 1 && ended)
        return std::nullopt;
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

// Runs body in a child process that has taken the identity of user uid in group gid (its only
// group), as a user other than root meets the files. Only root may take another identity.
inline std::optional<int> RunAsUser(uid_t uid, gid_t gid, const std::function<int()>& body)
{
    return RunInChild([&] { return ::setgroups(1, &gid) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0; }, body);
}

// A process a test started with fork: reaped once, its exit code kept; killed and reaped when the
// test leaves it running.
class StartedProcess {
public:
    StartedProcess() = default;
    StartedProcess(const StartedProcess&) = delete;
    StartedProcess& operator=(const StartedProcess&) = delete;
    ~StartedProcess()
    {
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    void Take(pid_t pid) { m_pid = pid; }
    void Signal(int signal) const { ::kill(m_pid, signal); }
    // It has ended (and is reaped).
    bool Ended()
    {
        int status = 0;
        if (!m_reaped && m_pid > 0 && ::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_reaped = true;
            m_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return m_reaped;
    }
    // The exit code (128 + the signal for a process a signal ended); -1 when it did not end in time.
    int Wait()
    {
        return WaitUntil([&] { return Ended(); }) ? m_code : -1;
    }

private:
    pid_t m_pid = -1;
    bool m_reaped = false;
    int m_code = -1;
};

}  // namespace testsupport

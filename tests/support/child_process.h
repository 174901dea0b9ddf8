// Test bodies run in a child process: one that sees what another user meets, or a mount of its
// own. Only a child that could not be set up lets a test skip; a child that crashed is a result.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>

namespace testsupport {

// The exit code a child uses to say that prepare could not set it up.
inline constexpr int kChildNotSetUp = 255;

// Runs body in a child process once prepare has set it up: body's result (0 to 254); 128 plus the
// signal's number for a child that a signal ended (a crash of the code under test); nothing when
// the child could not be made or set up.
inline std::optional<int> RunInChild(const std::function<bool()>& prepare, const std::function<int()>& body)
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(prepare() ? body() : kChildNotSetUp);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return std::nullopt;
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    if (WEXITSTATUS(status) == kChildNotSetUp)
        return std::nullopt;
    return WEXITSTATUS(status);
}

// Runs body in a child process that has taken the identity of user uid in group gid (its only
// group), as a user other than root meets the files. Only root may take another identity.
inline std::optional<int> RunAsUser(uid_t uid, gid_t gid, const std::function<int()>& body)
{
    return RunInChild([&] { return ::setgroups(1, &gid) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0; }, body);
}

}  // namespace testsupport

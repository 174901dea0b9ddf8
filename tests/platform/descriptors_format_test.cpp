// The standard descriptors a caller left closed, and the formatting of messages: what every program
// of the system relies on for its output to arrive whole, or to be reported when it cannot.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/file_descriptor.h"
#include "platform/text_format.h"

namespace {

// In a child whose standard descriptors in `closed` were closed by its caller: after the hold, a
// socket pair (as the signals' hand-over makes) takes numbers above 2, and a write to a closed
// standard output still fails with EBADF. The child's exit code says which check failed (0: none).
int ChildExitCode(std::initializer_list<int> closed)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (const int fd : closed)
            ::close(fd);
        if (!platform::HoldClosedStandardDescriptors())
            ::_exit(10);
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
            ::_exit(11);
        if (pair[0] <= 2 || pair[1] <= 2)
            ::_exit(12);
        for (const int fd : closed) {
            if (fd == STDIN_FILENO)
                continue;
            errno = 0;
            if (::write(fd, "x", 1) != -1 || errno != EBADF)
                ::_exit(13);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(StandardDescriptors, AClosedOneIsHeldSoThatNothingTheProgramOpensTakesItsNumber)
{
    EXPECT_EQ(ChildExitCode({STDOUT_FILENO}), 0);
    EXPECT_EQ(ChildExitCode({STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}), 0);
    EXPECT_EQ(ChildExitCode({STDERR_FILENO}), 0);
    EXPECT_EQ(ChildExitCode({}), 0) << "open ones are left as they are";
}

// A message is formatted whole however long it is, with the C locale's decimal point.
TEST(TextFormat, AMessageIsWholeAtAnyLength)
{
    const std::string path(5000, 'p');
    const std::string text = platform::Format("Soubor %s nelze zapsat: %s (%.1f kB).", path.c_str(), "disk plný", 2.5);
    EXPECT_EQ(text, "Soubor " + path + " nelze zapsat: disk plný (2.5 kB).");
    EXPECT_EQ(platform::Format("%s", ""), "");
}

}  // namespace

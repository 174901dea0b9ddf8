// The program's termination signals in a process whose event loop is held up: a repeated SIGTERM or
// SIGINT ends it at once only when the loop has not taken the first within the grace (nothing could
// be kept, and it says whether anything was lost), or when the programs were settled before;
// otherwise the loop handles it in order. No number of signals can hold the handler.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"

namespace fs = std::filesystem;

namespace {

int64_t MonotonicMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The probe as a child process, its stdout and stderr in one log.
class Probe {
public:
    Probe(const testsupport::TempFolder& folder, int graceMs, const std::string& mode)
        : m_log(folder.path() / "probe.log"), m_release(folder.path() / "release")
    {
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int fd = ::open(m_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            const std::string grace = std::to_string(graceMs);
            ::execl(END_SIGNALS_PROBE, END_SIGNALS_PROBE, grace.c_str(), mode.c_str(), m_release.c_str(), nullptr);
            ::_exit(127);
        }
        m_process.Take(pid);
    }
    std::string Output() const
    {
        std::ifstream in(m_log, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool WaitForOutput(const std::string& text)
    {
        return testsupport::WaitUntil([&] { return Output().find(text) != std::string::npos || m_process.Ended(); }) &&
               Output().find(text) != std::string::npos;
    }
    // The time the handler saw the first signal (CLOCK_MONOTONIC, ms), once the probe has told it.
    int64_t FirstSignalMs()
    {
        if (!WaitForOutput("received 1 "))
            return -1;
        const std::string output = Output();
        return std::stoll(output.substr(output.find("received 1 ") + 11));
    }
    void Send(int signal) { m_process.Signal(signal); }
    void Release() { std::ofstream(m_release) << ""; }
    // The exit code (128 + the signal for a process a signal killed), -1 when it did not end in time.
    int Wait() { return m_process.Wait(); }

private:
    fs::path m_log;
    fs::path m_release;
    testsupport::StartedProcess m_process;
};

constexpr int kShortGraceMs = 200;
constexpr int kLongGraceMs = 600000;  // never over while the test runs

}  // namespace

TEST(EndSignals, ARepeatedRequestEndsAtOnceOnlyWhenNothingIsLeftToKeep)
{
    const struct {
        const char* mode;
        int first, second;
        int graceMs;
        int exitCode;      // 0: the loop handled the signals in order
        const char* says;  // on stderr, or (exit 0) the signal the loop took
    } cases[] = {
        // A blocked loop: the second request after the grace ends it, saying what was lost.
        {"blocked-unsaved", SIGTERM, SIGTERM, kShortGraceMs, 128 + SIGTERM,
         "a second SIGTERM came while the first had waited 200 ms unhandled (the program was not responding); "
         "it ended at once: unsaved changes could not be kept\n"},
        {"blocked-unsaved", SIGINT, SIGINT, kShortGraceMs, 128 + SIGINT, ": unsaved changes could not be kept\n"},
        {"blocked", SIGTERM, SIGTERM, kShortGraceMs, 128 + SIGTERM,
         "a second SIGTERM came while the first had waited 200 ms unhandled (the program was not responding); "
         "it ended at once: no program had unsaved changes, nothing was lost\n"},
        {"blocked", SIGHUP, SIGTERM, kShortGraceMs, 128 + SIGTERM, ": no program had unsaved changes, nothing was lost\n"},
        // Within the grace, or a repeated closed terminal, the loop still gets its chance.
        {"blocked", SIGTERM, SIGTERM, kLongGraceMs, 0, "taken 15"},
        {"blocked", SIGHUP, SIGHUP, kShortGraceMs, 0, "taken 1"},
        // The loop took the first and is keeping the programs: a second request waits for that.
        {"ending", SIGTERM, SIGTERM, kShortGraceMs, 0, "taken 15"},
        // Once they are kept, the end at once loses nothing, and says so.
        {"ending-settled", SIGTERM, SIGINT, kShortGraceMs, 128 + SIGINT,
         "a second SIGINT came while the program was ending; it ended at once, the programs having been saved "
         "or kept in copies before"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + sigabbrev_np(c.first) + " " + sigabbrev_np(c.second) + " grace " +
                     std::to_string(c.graceMs));
        testsupport::TempFolder folder;
        Probe probe(folder, c.graceMs, c.mode);
        ASSERT_TRUE(probe.WaitForOutput("ready\n")) << probe.Output();
        probe.Send(c.first);
        const int64_t first = probe.FirstSignalMs();
        ASSERT_GE(first, 0) << probe.Output();
        if (c.graceMs == kShortGraceMs) {
            // The second comes once the grace is over on the clock the handler reads.
            EXPECT_TRUE(testsupport::WaitUntil([&] { return MonotonicMs() > first + c.graceMs; }));
        }
        probe.Send(c.second);
        if (c.exitCode != 0) {
            EXPECT_EQ(probe.Wait(), c.exitCode) << probe.Output();
            EXPECT_NE(probe.Output().find(c.says), std::string::npos) << probe.Output();
            continue;
        }
        // The handler has seen the second and the process is still there; released, the loop ends it.
        ASSERT_TRUE(probe.WaitForOutput("received 2 ")) << probe.Output();
        probe.Release();
        EXPECT_EQ(probe.Wait(), 0) << probe.Output();
        EXPECT_NE(probe.Output().find(c.says), std::string::npos) << probe.Output();
        EXPECT_EQ(probe.Output().find("ended at once"), std::string::npos) << probe.Output();
    }
}

// A storm of signals while the loop is held cannot fill the hand-over to the loop and hold the
// handler (and with it the process, which then no signal but SIGKILL could end): the storm passes,
// and the loop, released, takes the end it asks for.
TEST(EndSignals, AStormOfSignalsCannotHoldTheHandler)
{
    testsupport::TempFolder folder;
    Probe probe(folder, kLongGraceMs, "storm");
    ASSERT_TRUE(probe.WaitForOutput("stormed\nready\n")) << probe.Output();
    probe.Release();
    EXPECT_EQ(probe.Wait(), 0) << probe.Output();
    EXPECT_NE(probe.Output().find("taken 15\n"), std::string::npos) << probe.Output();
}

// A save past the file-size limit (ulimit -f) is a failed write the program reports, not the end of
// the program with its unsaved changes; the half-written temporary file is gone.
TEST(EndSignals, AWritePastTheFileSizeLimitFailsInsteadOfEndingTheProgram)
{
    testsupport::TempFolder folder;
    Probe probe(folder, kLongGraceMs, "write-past-limit");
    EXPECT_EQ(probe.Wait(), 0) << probe.Output();
    EXPECT_NE(probe.Output().find("written: " + std::make_error_code(std::errc::file_too_large).message()),
              std::string::npos)
        << probe.Output();
    for (const auto& entry : fs::directory_iterator(folder.path()))
        EXPECT_EQ(entry.path().filename(), "probe.log");
}

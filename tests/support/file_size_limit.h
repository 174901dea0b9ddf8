// While it lives, a write past a given size of a file fails with EFBIG, as on a full disk: the
// process's file size limit is lowered and its signal ignored. Or, in a child process, the limit's
// signal ends the process at such a write, as a kill would land at that moment.
#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <functional>
#include <optional>

#include "tests/support/child_process.h"

namespace testsupport {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_signal = ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_limit);
        rlimit limit = m_limit;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_limit);
        ::signal(SIGXFSZ, m_signal);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_limit{};
    sighandler_t m_signal;
};

// Runs body in a child process that a write past bytes of a file kills (128 + SIGXFSZ, without a
// core file); nothing when the child cannot be given the limit.
inline std::optional<int> RunKilledPastFileSize(rlim_t bytes, const std::function<int()>& body)
{
    return RunInChild(
        [bytes] {
            const rlimit noCore{0, 0};
            rlimit size{};
            if (::getrlimit(RLIMIT_FSIZE, &size) != 0)
                return false;
            size.rlim_cur = bytes;
            return ::signal(SIGXFSZ, SIG_DFL) != SIG_ERR && ::setrlimit(RLIMIT_CORE, &noCore) == 0 &&
                   ::setrlimit(RLIMIT_FSIZE, &size) == 0;
        },
        body);
}

}  // namespace testsupport

// The file-size limit (ulimit -f) as every program of the system meets it: a write past the limit
// fails with EFBIG and is reported as any failed write is (naming the file, leaving no temporary
// file), instead of the signal ending the process half-way through.
#pragma once

#include <csignal>

namespace platform {

inline void FailWritesPastTheFileSizeLimit()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace platform

// Whether a generated or swept test runs its full sweep (every seed, clock, radius and round it
// has) or one seed and one clock of each of its cases. ZELVO_FULL_SWEEP=0 asks for the short one:
// scripts/test.sh sets it for the sanitizer build, whose tests look for memory and undefined
// behaviour along every code path but need not walk each path under every clock, and runs the same
// tests (CTest label "sweep") in full in a Release build. Unset, or any other value: the full sweep,
// so that a test run by hand leaves out nothing.
#pragma once

#include <cstdlib>
#include <cstring>

namespace testsupport {

inline bool FullSweep()
{
    const char* value = std::getenv("ZELVO_FULL_SWEEP");
    return value == nullptr || std::strcmp(value, "0") != 0;
}

// The count of rounds to run: all of them in the full sweep, else a tenth (at least one).
inline int SweepRounds(int full)
{
    return FullSweep() ? full : (full + 9) / 10;
}

}  // namespace testsupport

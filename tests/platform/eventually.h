// Bounded waiting for a hand-over between threads in tests: a loaded machine may not run the
// other thread for a while, and no test may depend on how soon it does.
#pragma once

#include "tests/support/wait_until.h"

// Polls pred until it holds or the time bound has passed; answers whether it came to hold.
template <class Pred>
bool Eventually(Pred pred)
{
    return testsupport::WaitUntil(pred);
}

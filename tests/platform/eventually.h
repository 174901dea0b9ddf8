// Bounded waiting for a hand-over between threads in tests: a loaded machine may not run the
// other thread for a while, and no test may depend on how soon it does.
#pragma once

#include <chrono>
#include <thread>

// Polls pred every millisecond for up to 10 s; answers whether it came to hold.
template <class Pred>
bool Eventually(Pred pred)
{
    for (int i = 0; i < 10000 && !pred(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return pred();
}

// The least of a function over [0, 1], for tests that measure distances along a piece of a path:
// sampled, then refined by golden sections around every sample that is a local least.
#pragma once

#include <algorithm>

template <class F>
double LeastAlong(F f, int samples = 200)
{
    const double step = 1.0 / samples;
    double best = std::min(f(0.0), f(1.0));
    for (int i = 1; i < samples; ++i) {
        const double t = i * step;
        if (f(t) > f(t - step) || f(t) > f(t + step))
            continue;
        double lo = t - step, hi = t + step;
        for (int k = 0; k < 60; ++k) {
            const double m1 = hi - (hi - lo) * 0.618033988749895, m2 = lo + (hi - lo) * 0.618033988749895;
            if (f(m1) < f(m2))
                hi = m2;
            else
                lo = m1;
        }
        best = std::min({best, f(t), f((lo + hi) / 2)});
    }
    return best;
}

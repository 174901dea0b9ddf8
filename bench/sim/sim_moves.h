// A move block as the tool chain hands it to the simulated lathe, for the simulator's benchmarks.
#pragma once

#include "include/cmd_params.h"

namespace simbench {

// A move of `function` (0, 1, 33) to diameter x and z; feed INVALID_VALUE leaves F out.
inline CMD_PARAMS Move(int function, double x, double z, double feed)
{
    CMD_PARAMS c;
    c.Init();
    for (int axis = 0; axis < 4; ++axis)
        c.m_start[axis] = c.m_end[axis] = c.m_aux[axis] = INVALID_VALUE;
    c.m_function = function;
    c.m_end[CMD_PARAMS::X] = x;
    c.m_end[CMD_PARAMS::Z] = z;
    c.Letter('F') = IsGiven(feed) ? static_cast<float>(feed) : INVALID_VALUE_F;
    return c;
}

}  // namespace simbench

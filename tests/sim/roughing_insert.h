// The insert of the examples' roughing tool as a cutter contour: a 62-degree tip at the tool's
// point (0, 0), the insert above and beyond it.
#pragma once

#include "panel/sim/geometry.h"

namespace simtest {

inline void DrawRoughingInsert(sim::Contour& cutter)
{
    using sim::E2;
    cutter.Flush(sim::Contour::FlushKeepBlock);
    for (const E2& e : {E2(0, 0, 6, 1.5), E2(6, 1.5, 8, 8), E2(8, 8, 1.5, 6), E2(1.5, 6, 0, 0)})
        cutter.Add(e);
}

}  // namespace simtest

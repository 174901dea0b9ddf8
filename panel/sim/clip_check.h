// The check a clip's result passes before it replaces the stock. The clip runs for every edge of
// the cutter at every step, on geometry at the tolerances' edge; a result that is no longer one
// outline of material the stock had is not kept. ClipContour calls it on the stretch it clipped.
#pragma once

#include "panel/sim/geometry.h"

namespace sim {

// How far beyond the removal area a clip may change the stock: well above the tolerances of the
// crossing and side tests. The indexed clip takes every element within it.
inline constexpr double kClipReach = 1e-6;

// The stretch of the stock a clip worked on, before and after it. An open stretch (the indexed
// clip's) begins and ends with elements that lie wholly outside the removal area and stay as they
// were; a closed one is the whole stock.
struct ClippedStretch {
    const Contour& before;
    const Contour& after;
    bool closed = false;
    bool parted = false;  // a piece was cut off: the stretch lost more than the area holds
};

// The result may replace the stretch: it is one chain (closed, or running from the stretch's first
// point to its last); no element of it crosses another; its new corners lie within the material
// the stretch bounded; and it lost no more than `area` holds (unless a piece was cut off) and
// gained nothing. Corners, crossings and areas are taken within the tolerances the clip leaves.
// The cost follows the stretch and the area, not the rest of the stock.
bool ClipResultSound(const ClippedStretch& stretch, const Contour& area);

}  // namespace sim

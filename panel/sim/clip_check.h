// The check a clip's result passes before it replaces the stock. The clip runs for every edge of
// the cutter at every step, on geometry at the tolerances' edge; a result that is no longer one
// outline of material the stock had is not kept. ClipContour calls it on the stretch it clipped.
#pragma once

#include <vector>

#include "panel/sim/contour_index.h"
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
    // For an open stretch, the whole stock it was taken from (as it was) and its index: they tell
    // what of the stock lies in the area where the stretch alone cannot.
    const Contour* whole = nullptr;
    const ContourIndex* index = nullptr;
};

// The result may replace the stretch: it is one chain (closed, or running from the stretch's first
// point to its last); no element of it crosses another, runs along another or back along its
// neighbour farther than the element tolerance (a slit to a hole, a spike of no width); its new
// corners lie within the material the stretch bounded; it lost no more than `area` holds (unless a
// piece was cut off) and gained nothing; and it lost what of the stretch's material lies in `area`,
// computed apart from the clip (arcs the area reaches by chords within 1e-8 mm of them), within
// 1e-6 mm^2 and a billionth of the stock's area (no more unless a piece was cut off). An open
// stretch is closed round the area, and the rest of the stock told by `whole`, or without it by
// the stretch seen from within the area; where that cannot be told, an open stretch's result is
// refused, so that the whole stock's clip decides. Corners, crossings and areas are taken within
// the tolerances the clip leaves. The cost follows the stretch and the area, not the rest of the
// stock.
bool ClipResultSound(const ClippedStretch& stretch, const Contour& area);
// More of the stretch's material (`before`) lies in `area` than the agreement above: a clip that cut
// nothing there is wrong. True for an open stretch where that cannot be told (see above), false for
// a closed one.
bool AreaTakesMaterial(const ClippedStretch& stretch, const Contour& area);

// The integral over a convex `area` (lines, counter-clockwise) of the winding number of the closed
// polygon through `outline`'s points: the area of a counter-clockwise outline within it, less that
// of a clockwise one. The check's measure of what of the stock lies in a removal area.
double WindingAreaWithin(const std::vector<Point2>& outline, const Contour& area);

}  // namespace sim

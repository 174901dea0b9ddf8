// Swept areas and contour clipping: the area one straight tool edge covers along a straight step,
// and the subtraction of such an area from the stock contour. Material removal calls both for every
// step of the tool, on the simulation thread.
#pragma once

#include <vector>

#include "panel/sim/clip_check.h"
#include "panel/sim/contour_index.h"
#include "panel/sim/geometry.h"

namespace sim {

// Result codes of ClipContour.
inline constexpr int CLIP_DONE = 0;          // also when there was nothing to cut
inline constexpr int CLIP_NO_MEMORY = 1;     // an intersection list failed to grow
inline constexpr int CLIP_INCONSISTENT = 2;  // no consistent clip: the stock stays as it was

// Appends the quadrilateral a, b, b + D, a + D (D = (dx, dy)) as four lines running
// counter-clockwise, beginning with the edge at its starting position. Edge lines take edgeOrigin
// (and edgeData when it is not 0), path lines pathOrigin (and pathData); all take `move`.
// 1 when the four lines were appended, 0 when the edge sweeps no area (out unchanged).
int SweepEdge(double dx, double dy, const Point2& a, const Point2& b, Contour& out, const double* pathData,
              const double* edgeData, int pathOrigin, int edgeOrigin, int move);

// Subtracts the closed counter-clockwise area B from the closed counter-clockwise stock contour A.
// The removed stretches of A are replaced by reversed pieces of B's boundary (their index set to
// owner); a piece that the cut separates from A goes to C as a closed contour (kept only when it
// has at least four elements and reaches the axis, y <= 0). C holds one piece at most, so that the
// clips of one step leave one loop there: a piece replaces the one C holds only when it reaches
// lower. B is split at the crossing points: pass a scratch copy. A result that fails the check of
// ClipResultSound is made once more judging by true distances; CLIP_INCONSISTENT, when neither
// the walk along B nor that check comes out whole, leaves A and C as they were.
int ClipContour(Contour& A, Contour& B, Contour& C, int owner);
// The same with the stock's element index (brought in step with A first, kept in step after): only
// the stretch of A between the neighbours of the elements near B is clipped and spliced back, so the
// cost follows what B reaches, not A's size. The result is the whole clip's, except that pieces of A
// that are not near B are neither merged nor freed of loops; the neighbours B split without cutting
// stay whole, and A stays as it was on any failure.
int ClipContour(Contour& A, Contour& B, Contour& C, int owner, ContourIndex& index);

// How many clips of a stock or stretch this process has made (a whole clip after an open
// stretch's failed one counts again), for the benchmarks' share of clips the exact clip decided
// (ExactClipsDone, exact_clip.h).
long long ClipsDone();

// For tests: true makes the clips of this thread test every pair of an area's edge with a stock
// element (the plain loop), which the sorted search of an area of many edges must agree with.
void ClipAllPairs(bool on);

// kClipReach (clip_check.h): how far beyond a removal area an element of the stock is taken as
// touching it, the elements the indexed clip and the collision check take in.
// The stretch of a closed contour that holds the elements near an area: from the element before
// the first near one to the one after the last, round the closing point where that leaves out the
// longer run of elements near none. With fewer than two elements left out, its ends are near too.
struct ReachedStretch {
    int first = 0;    // the element before the first near one
    int last = 0;     // the element after the last near one
    int skipped = 0;  // the elements left out
    int length = 0;   // the elements from first to last, round the closing point when first > last
};
// `near`: ascending, none repeated, not empty; `count`: the contour's elements.
ReachedStretch StretchAround(const std::vector<int>& near, int count);
// The clip of an open stretch of a stock that begins and ends outside B, its first and last
// elements beyond B's reach: what ClipContour does to the closed stock there. A piece cut off goes
// to C as ClipContour keeps it. A stretch that B only touches (no cut) stays as it was, unsplit, and
// so does one whose clip failed.
int ClipStretch(Contour& stretch, Contour& B, Contour& C, int owner);

}  // namespace sim

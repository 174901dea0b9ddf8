// The clip of last resort: the subtraction of a removal area from the stock on an integer grid, by
// a polygon-clipping library whose answers are exact there. ClipContour's own walk works on doubles
// at the tolerances' edge; where it, and the retry judging by true distances, cannot make the stock
// one sound outline, this one decides, so that a valid program never ends in an inconsistent stock.
#pragma once

#include "panel/sim/geometry.h"

namespace sim {

// The grid the exact clip works on (mm): a tenth of the element tolerance, so that a corner the
// grid moves stays within it of where it was.
inline constexpr double kExactGrid = 1e-10;
// The most an arc the area reaches is flattened by (mm): its chords lie within this of it.
inline constexpr double kExactSagitta = 1e-4;

struct ExactClipOutcome {
    bool cut = false;        // B took material from A
    bool separated = false;  // A fell into pieces
};

// Subtracts B from the closed counter-clockwise stock A. Elements B leaves whole are kept as they
// were (arcs as arcs); arcs it reaches are flattened within kExactSagitta, and the runs of their
// chords it leaves become arcs again; new boundary runs along B's edges, reversed, index = owner.
// Of the pieces A falls into, the one holding A's first vertex outside B stays A; of the others the
// one reaching lowest, when it has four elements or more and reaches the axis (y <= 0), goes to
// piece (emptied first); the rest are dropped. A piece held to the rest only by a neck thinner than
// the element tolerance is a piece of its own. CLIP_DONE; CLIP_INCONSISTENT only for a stock that
// is itself broken (a coordinate that is no number, elements that are no closed chain), A unchanged
// and the cause written to the debug output.
int ExactClip(Contour& A, const Contour& B, Contour& piece, int owner, ExactClipOutcome& outcome);

// How many clips the exact clip has decided in this process, for the benchmarks' and tests' counts.
long long ExactClipsDone();

// The area of what ExactClip leaves of the closed stock A, arcs taken by their chords as above:
// negative when A is no usable outline (the cause written to the debug output).
double ExactAreaLeft(const Contour& A, const Contour& B);

// The area of the closed contour A that lies inside the closed contour B, on the same grid, arcs
// flattened as above: negative when either is no usable outline.
double ExactOverlapArea(const Contour& A, const Contour& B);

}  // namespace sim

// Material removal by turning moves: the cutter swept along a straight or circular step and clipped
// out of the stock, the tool holder tested against the stock, and the thread cut with a two-edged
// profile. The simulator's thread runs these for every step of a move; the move intake runs the
// collision test before a rapid move.
#pragma once

#include "panel/sim/geometry.h"
#include "panel/sim/turn_calculator.h"

namespace sim {

// Result codes of the cutting operations (0: success).
inline constexpr int CUT_OK = 0;
inline constexpr int CUT_NO_MEMORY = 1;      // an intersection list failed to grow (dropped)
inline constexpr int CUT_INCONSISTENT = 2;   // inconsistent geometry of the stock
inline constexpr int CUT_HOLDER_HITS = 3;    // the tool holder meets the stock
inline constexpr int CUT_CHUCK_HIT = 4;      // the tool meets the chuck
inline constexpr int CUT_TAILSTOCK_HIT = 5;  // the tool meets the tailstock centre
inline constexpr int CUT_BAD_THREADER = 6;   // the cutter is not two joined edges

// Owner value the material removal hands to ClipContour.
inline constexpr int kCutOwner = -1;

// Distance below which a step moves nothing.
inline constexpr double kStepEpsilon = 1e-6;

// A thread is cut tooth by tooth, one cut of its profile at every pitch, while its lead is at
// least kMinThreadPitch and a move holds at most kMaxThreadTeeth of them; every tooth adds to the
// stock's elements. A finer lead is cut as the groove its profile sweeps, in at most
// kMaxThreadSweepSteps steps, none shorter than kMinThreadPitch.
inline constexpr double kMinThreadPitch = 0.001;
inline constexpr int kMaxThreadTeeth = 5000;
inline constexpr int kMaxThreadSweepSteps = 100;

// A straight step of the tool: the line (0, 0) -> (dz, dx).
E2 LineStep(double dz, double dx);

// How the areas the chords of a cutter's arc sweep are clipped out of the stock. Grouped: a convex
// cutter with arcs that holds no material (no element of the stock comes into it deeper than the
// element tolerance, a point inside it lies outside the stock) is swept as one convex area, its
// front (the edges and chords that sweep outwards) swept along the step with the part of the cutter
// behind the front: every other edge sweeps within the cutter as it stood and that area, so one clip
// takes what the clips of all the edges and chords take. Elsewhere a run of consecutive chords that
// all sweep into what lies beyond the arc is clipped as one convex area (the band they sweep and
// the part inside them, which must hold no material, else they go one by one). Either way a nose
// cuts with one or a few clips a step instead of one for each of its chords, and leaves the stock
// the clips one by one leave. OneByOne: every chord's area in turn, the reference.
enum class ChordClips { Grouped, OneByOne };

// Sweeps every edge of the cutter along the straight step (its end is the displacement, its move
// and data go to the swept area) and clips the swept areas out of the stock. Arcs of the cutter are
// swept as chords. A piece cut off lands in partedOff.
// With the stock's index the clips stay local (see ClipContour); only they group chords.
int SweepToolAlongLine(const E2& step, const Contour& cutter, Contour& stock, Contour& partedOff, int pathOrigin,
                       ContourIndex* index = nullptr, ChordClips chordClips = ChordClips::Grouped);
// Sweeps the cutter along a circular step (an arc record with centre and radius in data) as chords.
int SweepToolAlongArc(const E2& step, const Contour& cutter, Contour& stock, Contour& partedOff, int moveNumber,
                      ContourIndex* index = nullptr, ChordClips chordClips = ChordClips::Grouped);
// 0 when sweeping the given contours (either may be null) along the step removes nothing from a copy
// of the stock, else 3 (or the sweep's own code). Works on copies only: the stock and the model's
// parted-off contour stay as they are.
// CheckCollisionLocal, or CheckCollisionWhole where the local check cannot decide.
int CheckCollision(const CTurnCalculator& model, const E2& step, const Contour* first, const Contour* second);
// The verdict of CheckCollisionWhole from the stretch of the stock that the swept areas reach, found
// through the stock's index: its cost follows what the tools pass near, not the stock's size.
// kUndecided where that stretch cannot stand for the stock (the index does not follow the stock,
// or the areas reach all round it) and where its clip fails: a clip of the whole stock may not.
inline constexpr int kUndecided = -1;
int CheckCollisionLocal(const CTurnCalculator& model, const E2& step, const Contour* first, const Contour* second);
// The tools swept through a copy of the whole stock: a collision when the sweep removes more than
// the clip's rounding may or cuts a piece off.
int CheckCollisionWhole(const CTurnCalculator& model, const E2& step, const Contour* first, const Contour* second);

// The tool stands in the material: its point (tip, physical Z and X) or an end or the middle of
// an element of its cutter lies inside the stock. A tool that stands wholly in the material
// crosses no outline, so its moves neither cut nor meet anything; the simulator tells of it.
bool ToolInStock(const CTurnCalculator& model, const Point2& tip);

// The thread cut along the path (a line from start (Z, X) to end) with the two-edged cutter profile
// at every pitch (a lead too fine for that: swept along the path); any code but 0 ends it.
int RunThreadCut(CTurnCalculator& model, const E2& path, double pitch, int moveNumber);

// One straight step of the tool by (dx, dz): cuts, tests the holder when the collision check is on,
// moves the tool and keeps the drawing current; calls PartedOff when a piece was cut off.
int StepCut(CTurnCalculator& model, double dx, double dz, Contour& scratch);
// The same for a circular step (an arc from the old to the new tool point).
int ArcStepCut(CTurnCalculator& model, const E2& step, Contour& scratch);

// True when the two contours differ (count, kind, origin, ends or the first three data values).
bool ContoursDiffer(const Contour& a, const Contour& b);

}  // namespace sim

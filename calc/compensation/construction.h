// The tool path of a compensated contour, built from the whole contour at once: each element offset
// by its nose radius on the air side, neighbours joined by the corner rules (meeting point,
// extension, corner arc), the joined path sliced where it crosses itself and the slices along which
// the nose would come nearer than its radius to the contour dropped (an extended corner in a
// dropped slice is joined by its corner arc instead, and the path sliced again), the verdict
// decided by whether the nose along the kept path reaches every point of the contour outside the
// fillets of its concave corners, and the kept slices stitched into moves under their elements'
// blocks in program order. Values only: the elements carry the keys of their queued records.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "calc/path_clearance.h"
#include "calc/plane_geometry.h"

namespace calc_comp {

using calc_clearance::Piece;
using calc_geometry::Point;

// One block of an element: the key of its queued move record and its programmed ends.
struct Block {
    int32_t key = 0;
    Point start;
    Point end;
};

// One contour element (its blocks merged: one line, or one circle), in the contour's first
// coordinate frame.
struct Element {
    bool arc = false;
    bool thread = false;  // cut along its own block: an element of its own
    int sense = 1;        // arcs: +1 towards growing angles (G03), -1 (G02)
    Point start;          // programmed
    Point end;
    Point centre;         // arcs
    double radius = 0;    // arcs: the mean distance of the ends from the centre
    double sweep = 0;     // arcs: radians in the sense, (0, 2 pi]
    double nose = 0;      // the radius of the nose that cuts it
    int side = 42;        // 41: tool left of the contour, 42: right
    bool newNose = false;  // a tool change (or G92, G98) lies before it: its start is not joined by the corner rules
    int line = 0;
    int file = 0;
    std::vector<Block> blocks;
};

// A contour as it is decided: elements[0] is the approach when `approach` (sent as programmed up to
// where it meets the first element, never measured as part of the contour). `closed`: the contour
// ends with its last element (its path ends at its own offset end). `after`: the element read after
// the contour's last one when a run ended at it (an arc the nose does not fit): the contour keeps
// the nose's radius from it too, though no path is made for it.
struct Contour {
    bool approach = false;  // an approach without blocks is a link from where the tool stands
    std::vector<Element> elements;
    bool hasAfter = false;
    Element after;
};

// Why a contour is refused.
enum class Rule {
    kNone,
    kArcSmallerThanNose,  // 4510: an arc's offset radius is below 0 by more than the allowance
    kNotReached,          // 4511: a point of the contour no position of the nose reaches
    kNoPath,              // 4511: the kept slices do not join without cutting into the contour
    kApproachTurnsBack,   // 4511: the approach would run against its programmed direction
    kRunsBack,            // 4511: the element is too short for the corners on both its sides (a thread
                          // among them, which is cut along its own block, or one the nose cannot pass)
};

struct Verdict {
    Rule rule = Rule::kNone;
    int element = -1;  // the element refused (its line names the error)
    int into = -1;     // the element it would cut into or leave uncut (kNotReached: the element not reached)
    double gap = 0;    // kNotReached: how far the point lies from the nose's reach, mm
    Point at;          // kNotReached: the point
    bool bridged = false;  // kNotReached: the point lies in a pit the nose bridges from edge to edge
    bool refused() const { return rule != Rule::kNone; }
};

// One move of the tool path: the piece of path, the element whose line it goes under, and the block
// whose queued record it fills (-1: a record of its own after the element's last block, a corner or
// a link).
struct Move {
    Piece piece;
    int element = 0;
    int block = -1;
    bool corner = false;  // a corner arc about the programmed corner point (made as the corner rules make it)
};

struct ToolPath {
    Verdict verdict;
    // In program order; an element left out has no move (its blocks' records are dropped).
    std::vector<Move> moves;
    std::vector<bool> leftOut;  // per element
    bool dropped = false;       // a slice of the joined path was dropped: the path is not the corner rules' alone
};

// p + t d, and the distance of two points (coordinates are machine positions, far from where the
// squares would overflow or underflow, so the plain root does what hypot does, within an ulp).
inline Point Along(Point p, Point d, double t)
{
    return {p.z + t * d.z, p.x + t * d.x};
}
inline double Dist(Point a, Point b)
{
    const double dz = a.z - b.z, dx = a.x - b.x;
    return std::sqrt(dz * dz + dx * dx);
}

// The tool path of the contour.
ToolPath Construct(const Contour& contour);

// The rounding allowance of a contour: kRoundingUlps of its largest coordinate, at least
// kLeastAllowance.
double ContourAllowance(const Contour& contour);

}  // namespace calc_comp

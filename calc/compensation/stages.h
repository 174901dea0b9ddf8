// The stages of the construction (construction.h), each in a file of its own: offset.cpp,
// join.cpp, slice.cpp, decide.cpp, stitch.cpp; construct.cpp runs them in turn.
#pragma once

#include <vector>

#include "calc/compensation/box_tree.h"
#include "calc/compensation/construction.h"

namespace calc_comp {

// The raw offset of one element: a line or a circle with a position along it (mm along a line,
// radians in the element's sense along a circle) from the offset of the programmed start (0) to
// that of the programmed end (length).
struct Carrier {
    bool arc = false;
    Point origin;         // line: the offset start
    Point direction;      // line: unit vector
    Point centre;         // arc
    double radius = 0;    // arc: the offset radius (0: the nose stays at the centre)
    int sense = 1;        // arc
    double startAngle = 0;  // arc: of the offset start about the centre
    double length = 0;    // the position of the offset end
    double nose = 0;

    Point At(double t) const;
    // The position of a point on (or near) the carrier: its foot on the line, or its angle about the
    // centre taken within half a turn of the element's middle.
    double Position(Point p) const;
    // The piece from position a to position b (b below a: run backwards).
    Piece Span(double a, double b, Point from, Point to) const;
};

// Stage 1: the raw offsets. An approach (element 0 with contour.approach) is its own programmed
// line. Sets verdict (4510) where an arc's offset radius is below 0 by more than the allowance.
std::vector<Carrier> OffsetElements(const Contour& contour, double allowance, Verdict& verdict);
// The offset of an element by another nose than its own (where a tool change lies at a corner).
Carrier OffsetByNose(const Element& e, double nose, double allowance);

// What a piece of the joined path is.
enum class Role { kApproach, kOwn, kExtension, kCorner, kLink };

struct PathPiece {
    Piece piece;
    int element = 0;
    Role role = Role::kOwn;
    int joint = -1;           // kExtension, kCorner: the joint (the element before it)
    double from = 0, to = 0;  // kOwn, kExtension, kApproach: positions along the element's carrier
};

// Lists of path pieces whose memory is kept from one contour to the next on this thread: the
// stages' lists of a long contour run to megabytes, and fresh pages for each contour cost more than
// filling them. SparePieces gives an empty list (with the memory of one handed back, where there
// is one); KeepPieces takes a list back (up to a few lists of kKeptPieces pieces at most).
std::vector<PathPiece> SparePieces();
void KeepPieces(std::vector<PathPiece>&& pieces) noexcept;

// How a joint (after element j) was made.
struct Joint {
    bool extended = false;  // by extending the offsets to their meeting point
    bool onPoint = false;   // the offsets' ends met within the meeting tolerance
    bool rounded = false;   // by the corner arc (rule, or a dropped slice held its extension)
};

// Stage 2: the offsets joined at every corner, in path order. round[j]: join the corner after
// element j by its corner arc whatever the rules find. joints gets how each joint was made,
// runsBack the elements the corner rules would run back against themselves (their neighbours'
// offsets are then joined without trimming them, so that the part running back closes a loop).
std::vector<PathPiece> JoinCorners(const Contour& contour, const std::vector<Carrier>& carriers,
                                   const std::vector<bool>& round, std::vector<Joint>& joints,
                                   std::vector<bool>& runsBack);

// The programmed contour as pieces, by their boxes (the approach left out; the element read after
// the contour, where it has one, in last).
struct ContourPieces {
    calc_clearance::PieceIndex index;
    std::vector<Piece> pieces;  // by element; the approach's is empty
    // The indexed pieces (those of pieces from the first element on, then the element after the
    // contour's) by runs where they make few, else by the index's tree. Position k holds element
    // first + k.
    int first = 0;
    Piece after;
    BoxRuns runs;

    // Of the pieces whose element `counts`, the earliest element that comes nearer than d to the
    // piece (as index.FindNearer finds it); -1 where none does. near: an element near the piece,
    // where one is known (it makes the search faster, not its answer different).
    template <class Counts>
    int NearerElement(const Piece& piece, double d, const Counts& counts, int near = -1) const;
};
void IndexContour(const Contour& contour, ContourPieces& out);

// Stage 3: the joined path sliced where it crosses itself; keep[i] of each resulting piece says
// whether its slice stays. Pieces are split at the crossings. badJoints gets the extended joints
// whose extension lies in a dropped slice and comes nearer than the nose's radius to the contour.
struct Sliced {
    std::vector<PathPiece> pieces;
    std::vector<bool> keep;
    std::vector<int> badJoints;
};
Sliced SliceAndDrop(const Contour& contour, const std::vector<PathPiece>& path, const std::vector<Joint>& joints,
                    const ContourPieces& programmed, double allowance);

// Stage 4: the verdict over the kept pieces (linked where a dropped slice left a gap).
Verdict Decide(const Contour& contour, const std::vector<PathPiece>& kept, const std::vector<Carrier>& carriers,
               const ContourPieces& programmed, double allowance);

// Of the candidate elements (in contour order), the one a refusal names: the one whose ends and
// middle lie on average farthest beyond the nose's reach along the kept path; within
// kFollowTolerance of that, the first of them.
int FarthestElement(const Contour& contour, const std::vector<PathPiece>& kept, const std::vector<int>& candidates);

// Links the kept pieces where the slices dropped between them leave a gap: a straight from one to
// the next where it keeps the nose its radius from the contour; false where one does not, with the
// element after the gap (failedElement) and an element the straight would cut into (intoElement).
bool LinkKept(const Contour& contour, const Sliced& sliced, const ContourPieces& programmed, double allowance, std::vector<PathPiece>& kept,
              int& failedElement, int& intoElement);

// Stage 5: the kept path as moves under the elements' blocks, in program order.
ToolPath Stitch(const Contour& contour, const std::vector<Carrier>& carriers, const std::vector<PathPiece>& kept);

// Shared helpers.
// The part of a piece between fractions u0 and u1 of its length (its sweep for an arc).
Piece SubPiece(const Piece& piece, double u0, double u1);
double PieceLength(const Piece& piece);
// The fraction along the piece of a point on it.
double FractionOf(const Piece& piece, Point p);
// The piece as a plane element for the intersection routines.
calc_geometry::PlaneElement PlaneOf(const Piece& piece);

template <class Counts>
int ContourPieces::NearerElement(const Piece& piece, double d, const Counts& counts, int near) const
{
    if (!runs.Built()) {
        const auto* found = index.FindNearer(piece, d, counts);
        return found == nullptr ? -1 : found->element;
    }
    const calc_clearance::Box p = calc_clearance::BoxOf(piece);
    const std::size_t hint = near >= first ? static_cast<std::size_t>(near - first) : BoxRuns::kNoHint;
    int found = -1;
    // Positions follow the elements: the first piece near enough is the earliest element.
    runs.Query(BoxValue{{p.zMin - d, p.xMin - d}, {p.zMax + d, p.xMax + d}}, [&](std::size_t k) {
        if (found >= 0)
            return;
        const BoxValue& box = runs.Box(k);
        const calc_clearance::Box q{box.min_corner().get<0>(), box.max_corner().get<0>(), box.min_corner().get<1>(),
                                    box.max_corner().get<1>()};
        if (p.zMin - q.zMax >= d || q.zMin - p.zMax >= d || p.xMin - q.xMax >= d || q.xMin - p.xMax >= d)
            return;
        const int element = first + static_cast<int>(k);
        const Piece& other = static_cast<std::size_t>(element) < pieces.size() ? pieces[static_cast<std::size_t>(element)] : after;
        if (counts(element) && calc_clearance::Distance(piece, other) < d)
            found = element;
    }, hint);
    return found;
}

}  // namespace calc_comp

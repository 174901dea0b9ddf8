// Clearance between pieces of a lathe contour or tool path in the XZ plane: straight segments and
// arcs, and the least distance between two of them. The tool-radius compensation uses it to find a
// tool path that would bring the nose into the contour it follows. A point is (Z, X), angles run
// from +Z towards +X, as in plane_geometry.h.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "calc/plane_geometry.h"

namespace calc_clearance {

using calc_geometry::Point;

// A straight segment from start to end, or an arc about centre from start through sweep radians in
// its sense (+1 towards growing angles, the sense of G03; -1 that of G02) to end.
struct Piece {
    bool arc = false;
    Point start;
    Point end;
    Point centre;
    double radius = 0;
    int sense = 1;
    double startAngle = 0;  // of start about the centre
    double sweep = 0;       // [0, 2 pi]
};

Piece Segment(Point start, Point end);
// The arc about centre of that radius from start to end, sweep radians in the sense.
Piece Arc(Point centre, double radius, int sense, Point start, Point end, double sweep);

// Least distance from p to the piece.
double Distance(Point p, const Piece& piece);
// Least distance between the two pieces; 0 where they cross or touch.
double Distance(const Piece& a, const Piece& b);
// The two pieces come nearer to each other than d: Distance, after a quick test of their boxes.
bool Nearer(const Piece& a, const Piece& b, double d);

// The box of a piece: Z from zMin to zMax, X from xMin to xMax.
struct Box {
    double zMin, zMax, xMin, xMax;
};
Box BoxOf(const Piece& piece);

// Pieces of a contour or a tool path, each with its element's number and its source line, found
// by their boxes: a look-up costs the logarithm of the count, however long the contour.
class PieceIndex {
public:
    struct Entry {
        Piece piece;
        int element = 0;
        int line = 0;
        int file = 0;
    };

    PieceIndex();
    ~PieceIndex();
    PieceIndex(const PieceIndex&) = delete;
    PieceIndex& operator=(const PieceIndex&) = delete;

    void Add(const Piece& piece, int element, int line, int file);
    void Clear();
    bool IsEmpty() const { return m_entries.empty(); }
    std::size_t Size() const { return m_entries.size(); }
    // Drops the entries added after the first count.
    void Truncate(std::size_t count);
    // The piece of the entry added position-th (from 0) becomes `piece`.
    void Replace(std::size_t position, const Piece& piece);
    // Of the pieces whose element `counts`, the one of the earliest element that comes nearer
    // than d to the piece; null when none does.
    // (A look-up first enters the pieces added since the last one: one index serves one thread.)
    const Entry* FindNearer(const Piece& piece, double d, const std::function<bool(int element)>& counts) const;

private:
    struct Tree;
    std::deque<Entry> m_entries;  // grows without moving what it holds
    std::unique_ptr<Tree> m_tree;  // the entries' boxes, by their positions in m_entries
};

// The angle of b relative to a, taken into (-pi, pi].
double TurnBetween(double a, double b);
// The angle of p about centre, [0, 2 pi) (any value for p at the centre).
double AngleAbout(Point centre, Point p);

}  // namespace calc_clearance

// Plane contour geometry of the lathe simulator: points, contour elements (lines and arcs), their
// intersections and side tests, and the clean-up of whole contours. Used by material removal, the
// turning model, the DXF reader, the drawing and the simulation settings pages.
//
// The plane's first coordinate x is the lathe's Z axis, the second y its X axis (radial); angles are
// in radians, counter-clockwise. Contours built from a moving tool run counter-clockwise (inside on
// the left of every element).
#pragma once

#include <cstdint>

#include "panel/sim/sim_array.h"

namespace sim {

// Two points are equal when each coordinate differs by at most the tolerance.
inline constexpr double kPointTolerance = 1e-10;     // equal points, boxes, crossings, parallelism
inline constexpr double kElementTolerance = 1e-9;    // element ends, side and carrier tests, gaps
inline constexpr double kUndefinedCoordinate = 1e7;  // SafeHypot of a larger difference is 0
// The no-value marker of coordinates and letters.
inline constexpr double kNoValue = 1.7014117331926443e38;

// Side and intersection codes.
inline constexpr int SIDE_LEFT = 3;   // left of the element's direction (material side for side 1)
inline constexpr int SIDE_RIGHT = 4;  // right of it, and every undecidable case
inline constexpr int SIDE_ON = 999;   // on the element's carrier (line or circle)
inline constexpr int OVERLAP = 999;   // two elements share a stretch of positive length
inline constexpr int QUADRATIC_DEGENERATE = 65535;

// Element kinds.
inline constexpr int32_t E2_UNDEFINED = 0;
inline constexpr int32_t E2_LINE = 1;
inline constexpr int32_t E2_CW = 2;   // clockwise arc
inline constexpr int32_t E2_CCW = 3;  // counter-clockwise arc

// Line origins.
inline constexpr int32_t ORIGIN_PLAIN = 0;
inline constexpr int32_t ORIGIN_CHORD = 1;   // chord of an arc; data: centre-to-point vector, radius, arc code
inline constexpr int32_t ORIGIN_THREAD = 2;  // line of a thread profile; data: thread path start, end

struct Point2 {
    double x = 0.0;
    double y = 0.0;

    constexpr Point2() = default;
    constexpr Point2(double px, double py) : x(px), y(py) {}

    bool Equals(const Point2& p, double tolerance) const
    {
        return (x - p.x <= tolerance && p.x - x <= tolerance) && (y - p.y <= tolerance && p.y - y <= tolerance);
    }
    bool operator==(const Point2& p) const { return Equals(p, kPointTolerance); }
    bool operator!=(const Point2& p) const { return !Equals(p, kPointTolerance); }

    Point2 operator+(const Point2& p) const { return {x + p.x, y + p.y}; }
    Point2 operator-(const Point2& p) const { return {x - p.x, y - p.y}; }
    Point2 operator*(double f) const { return {x * f, y * f}; }
};

// A circle: centre and radius.
struct Circle {
    double cx = 0.0;
    double cy = 0.0;
    double r = 0.0;
};

// One contour element: a line (kind 1) or an arc (kind 2 clockwise, 3 counter-clockwise).
// data: for arcs {centre x, centre y, radius, 0}; for chords and thread-profile lines see the
// ORIGIN_* constants; plain lines carry zeros.
struct E2 {
    int32_t kind = E2_UNDEFINED;
    int32_t side = 1;  // 1 or 2: material side; 2 mirrors the side tests
    int32_t tool = 0;  // tool number (thread profiles)
    int32_t move = 0;  // number of the move that produced the element
    int32_t mark = 0;  // -1 while contour clipping has the element inside the removed area
    int32_t origin = ORIGIN_PLAIN;
    Point2 start;
    Point2 end;
    double data[4] = {0.0, 0.0, 0.0, 0.0};
    int32_t index = -1;  // contour clipping stores its owner argument here

    E2() = default;
    // A line from (x1, y1) to (x2, y2).
    E2(double x1, double y1, double x2, double y2, int32_t lineOrigin = ORIGIN_PLAIN)
        : kind(E2_LINE), origin(lineOrigin), start(x1, y1), end(x2, y2)
    {}

    // An arc from start to end around centre.
    static E2 Arc(int32_t arcKind, const Point2& from, const Point2& to, const Point2& centre, double radius);

    bool IsLine() const { return kind == E2_LINE; }
    bool IsArc() const { return kind == E2_CW || kind == E2_CCW; }
    Point2 Centre() const { return {data[0], data[1]}; }
    double Radius() const { return data[2]; }
    Circle GetCircle() const { return {data[0], data[1], data[2]}; }

    // Moves the element; arcs move their centre too, the data of lines stays.
    void Translate(double dx, double dy);
    // Runs the element the other way: ends swapped, arc sense turned, thread path points swapped.
    void Reverse();
};

// One intersection point of two contours (used by contour clipping).
struct IntersectPoint2 {
    Point2 point;
    int32_t toolElement = -1;   // element of the removal area that produced it
    int32_t stockElement = -1;  // element of the stock; later the element that ends at the point
    int32_t order = -1;         // position of the point along the stock
};

struct IntersectPointByOrder {
    bool operator()(const IntersectPoint2& a, const IntersectPoint2& b) const { return a.order < b.order; }
};

using Contour = SimArray<E2>;
using PointList = SimArray<Point2>;
using IntersectList = SimArray<IntersectPoint2>;
using SortedIntersectList = SimSortedArray<IntersectPoint2, IntersectPointByOrder>;

// The length of (x, y); 0 when x or y is greater than 1e7 (a signed test: such coordinates mean
// "undefined", and callers pass differences of them).
double SafeHypot(double x, double y);
// The direction of (x, y) in (-pi, pi]; (0, 0) gives 0.
double SafeAtan2(double y, double x);
// The directions of an arc's ends from its centre, the end's raised (counter-clockwise) or lowered
// (clockwise) by whole turns beyond the start's, so that to - from is its sweep; ends in one
// direction make a whole circle.
void ArcAngles(const E2& e, double& from, double& to);
// The distance of p from the segment a-b (from a when the segment has no length).
double SegmentDistance(const Point2& p, const Point2& a, const Point2& b);
// The segment a-b crosses the ray from p towards +x, the segment taken half-open in y (a ray through
// a vertex of a closed outline crosses it once): the step of the even-odd test of a point in an
// outline of lines.
bool CrossesRayFrom(const Point2& p, const Point2& a, const Point2& b);

// The same for an element: lines as above, arcs taken in pieces that run monotone in y, each crossed
// where the circle meets the ray. Other kinds cross nothing.
bool ElementCrossesRayFrom(const Point2& p, const E2& e);
// The point of a line or an arc nearest to p (an arc's nearer end where p lies beside its sweep);
// p itself for other kinds.
Point2 NearestPointOn(const E2& e, const Point2& p);
// The distance of p from a line or an arc; infinity for other kinds.
double ElementDistance(const Point2& p, const E2& e);
// The point halfway along a line or an arc, and the unit normal there towards the element's left:
// the material side of a contour running counter-clockwise. False for other kinds and for an
// element of no length.
bool ElementMiddle(const E2& e, Point2& middle, Point2& left);

// p lies in the axis-parallel box spanned by a and b, widened by the point tolerance.
bool PointInBox(const Point2& a, const Point2& b, const Point2& p);
// Point order: by x, then by y (x within the point tolerance counts as equal).
void OrderPoints(Point2& a, Point2& b);
void LowerPoint(const Point2& a, const Point2& b, Point2& out);
void UpperPoint(const Point2& a, const Point2& b, Point2& out);

// q lies on the counter-clockwise sweep from s to e, ends included (vectors from one centre, of
// equal length); s and e in the same direction mean the whole circle.
bool InSweepCCW(const Point2& s, const Point2& e, const Point2& q);
// p lies on the arc. A clockwise arc does not contain its own end points.
bool PointOnArc(int kind, const Point2& start, const Point2& end, const Point2& centre, const Point2& p);

// qa t^2 + qb t + qc = 0: the number of roots, or QUADRATIC_DEGENERATE when qa is 0.
int SolveQuadratic(double qa, double qb, double qc, double& t1, double& t2);

// Crossing of the segments a0-a1 and b0-b1: 0, 1 (p1), or OVERLAP (p1 to p2). The crossing
// parameter is taken on the second segment, the box test on the first.
int IntersectSegments(const Point2& a0, const Point2& a1, const Point2& b0, const Point2& b1, Point2& p1, Point2& p2);
// The same decided by distances: each segment reaches the other's line when its ends lie on both
// sides of it or one within the point tolerance of it; the two lie along each other when either's
// ends both lie within `along` of the other's line (the stretch they share then measured along the
// longer). The crossing lies on the second segment. Parallelism is not judged by the cross product
// of the two, which for segments a few micrometres long is below any tolerance whatever their angle.
int IntersectSegmentsByDistance(const Point2& a0, const Point2& a1, const Point2& b0, const Point2& b1, Point2& p1,
                                Point2& p2, double along = kElementTolerance);
// Points of the segment p-q on the circle: 0, 1 or 2.
int IntersectSegmentCircle(const Circle& c, const Point2& p, const Point2& q, Point2& p1, Point2& p2);
// Crossings of two circles: 0, 1, 2, or OVERLAP for the same circle.
int IntersectCircles(const Circle& c1, const Circle& c2, Point2& p1, Point2& p2);
// Keeps the n points that lie on the arc, packed to the front; the count of them.
int FilterArcPoints(int n, int kind, const Point2& start, const Point2& end, const Point2& centre, Point2& p1,
                    Point2& p2);
// p1, p2 hold the other arc's ends in; the shared stretch out: 0, 1 or OVERLAP.
int ClipCoincidentArcs(int kind, const Point2& start, const Point2& end, const Point2& centre, Point2& p1, Point2& p2);
// Intersection of two elements: 0, 1, 2 or OVERLAP.
int IntersectElements(const E2& a, const E2& b, Point2& p1, Point2& p2);

// Side of a point, or of an element b, with respect to an element: SIDE_LEFT, SIDE_RIGHT, SIDE_ON.
int SideOfPoint(const E2& e, const Point2& p);
int SideOfElement(const E2& a, const E2& b);
// The two elements may be merged into one.
bool SameCarrier(const E2& a, const E2& b);

// p lies within the closed contour (the even-odd test).
bool WithinContour(const Contour& contour, const Point2& p);
// The distance of p from the nearest element of the contour.
double ContourDistance(const Contour& contour, const Point2& p);

void TranslateContour(Contour& contour, double dx, double dy);
// Joins neighbours on the same carrier. 0.
int MergeContour(Contour& contour);
// Inserts a line into every gap between neighbours (not between the last and the first). 0, or -1
// when the contour could not grow.
int CloseContourGaps(Contour& contour);
// Removes closed sub-loops (an element ending where an earlier one ended). 0.
int RemoveContourLoops(Contour& contour);

// Appends ip unless a point within the point tolerance is held. 0, or -1 when the list failed to grow.
int AddIntersectPoint(IntersectList& list, const IntersectPoint2& ip);
// Inserts ip after every point of lower or equal order, unless a point within the point tolerance
// comes before that position. 0, or -1 when the list failed to grow.
int SortedAdd(SortedIntersectList& sorted, const IntersectPoint2& ip);

}  // namespace sim

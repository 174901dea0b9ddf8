// Plane geometry of the machining calculator: directions, arc angles and the intersections of
// straight and circular elements in the lathe's XZ plane, used by the arc checks and the tool-radius
// compensation. A point is (first, second) = (Z, X); angles run from +Z towards +X. Every routine
// is a pure function. The lathe simulator has routines of the same names with other conventions;
// these live in their own namespace.
#pragma once

#include <cstdint>

namespace calc_geometry {

// Comparison tolerance of the routines below unless one names another.
inline constexpr double kEpsilon = 1e-10;
// Answer of SolveQuadratic when there is no quadratic (leading coefficient 0).
inline constexpr int kNoQuadratic = 65535;
// Answer of an intersection when the elements share a stretch rather than single points.
inline constexpr int kOverlap = 999;

enum ElementKind : int32_t { kStraight = 1, kClockwise = 2, kCounterClockwise = 3 };

struct Point {
    double z = 0;
    double x = 0;
};

// A straight element uses start and end; an arc also centre and radius. Kinds other than 1 to 3
// take part in no intersection.
struct PlaneElement {
    int32_t kind = kStraight;
    Point start;
    Point end;
    Point centre;
    double radius = 0;
};

struct AnglePair {
    double a1;  // angle of the start about the centre, [0, 2 pi)
    double a2;  // angle of the end
};

// Direction of start -> end in [0, 2 pi); 0 for a zero-length line.
double LineAngle(Point start, Point end);
// Angles of start and end about the centre, each in [0, 2 pi).
AnglePair ArcAngles(Point start, Point centre, Point end);
// 0 for 0, pi/2 for a positive value, -pi/2 for a negative one.
double SignHalfPi(double v);
// Rounded half away from zero; saturated at the int32 range (NaN gives 0).
int32_t RoundHalfAway(double v);
// 1 when p lies in the box of the two corners widened by kEpsilon.
int PointInBox(Point p, Point corner1, Point corner2);
// Roots of a t^2 + b t + c = 0: count 0, 1 or 2 (the larger-numerator root first), or kNoQuadratic.
int SolveQuadratic(double a, double b, double c, double* root1, double* root2);
// Swaps p and q when needed so that p is the larger (by Z, then by X).
void OrderPoints(Point& p, Point& q);
// 1 when p lies on the arc about c from s to e of the kind; a clockwise arc excludes its ends.
int PointOnArc(Point c, Point s, Point p, Point e, int32_t kind);
// Keeps the points that lie on the arc, moved to the front; their count.
int FilterArcPoints(const PlaneElement& arc, int count, Point& p1, Point& p2);
// Keeps the segment parameters in [-eps, 1.0000000001], moved to the front; their count.
int FilterSegmentParams(int count, double& t1, double& t2);
// Segment A with segment B: 0, 1 or kOverlap (then p1, p2 are the ends of the common stretch).
int IntersectLineLine(const PlaneElement& a, const PlaneElement& b, Point& p1, Point& p2);
// The circle of `circle` with the segment: 0, 1 or 2 points.
int IntersectLineCircle(const PlaneElement& circle, const PlaneElement& segment, Point& p1, Point& p2);
// The circles of a and b: 0, 1 (tangent), 2, or kOverlap for one circle.
int IntersectCircles(const PlaneElement& a, const PlaneElement& b, Point& p1, Point& p2);
// Arcs b and a on one circle, given b and a's ends e1, e2: 0, 1 or kOverlap with the common part.
int ArcOverlap(const PlaneElement& b, Point& e1, Point& e2);
// Where two elements cross: 0, 1, 2 or kOverlap, the points in p1 and p2.
int IntersectElements(const PlaneElement& a, const PlaneElement& b, Point& p1, Point& p2);
// Distance of two points; 0 when a coordinate difference exceeds 1e7 (an undefined coordinate).
double GuardedDistance(Point p, Point q);

}  // namespace calc_geometry

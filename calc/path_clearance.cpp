// Least distances between straight segments and arcs of the XZ plane (see path_clearance.h).
#include "calc/path_clearance.h"

#include <algorithm>
#include <boost/iterator/function_output_iterator.hpp>
#include <boost/geometry.hpp>
#include <cmath>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <numbers>
#include <utility>

namespace calc_clearance {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

Point Sub(Point a, Point b)
{
    return {a.z - b.z, a.x - b.x};
}

double Dot(Point a, Point b)
{
    return a.z * b.z + a.x * b.x;
}

double Cross(Point a, Point b)
{
    return a.z * b.x - a.x * b.z;
}

double Length(Point a)
{
    return std::hypot(a.z, a.x);
}

// The angle lies within the arc's sweep, ends included. An end that rounding puts just outside
// costs nothing: a point there is as far from the piece by its end as by its radius.
bool OnArcAngle(const Piece& arc, double angle)
{
    if (arc.sweep >= kTwoPi)
        return true;
    double t = std::fmod(arc.sense * (angle - arc.startAngle), kTwoPi);
    if (t < 0)
        t += kTwoPi;
    return t <= arc.sweep;
}

bool OnArc(const Piece& arc, Point p)
{
    return OnArcAngle(arc, AngleAbout(arc.centre, p));
}

double SegmentDistance(Point p, const Piece& s)
{
    const Point v = Sub(s.end, s.start);
    const double lengthSquared = Dot(v, v);
    double t = lengthSquared > 0 ? Dot(Sub(p, s.start), v) / lengthSquared : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return Length(Sub(p, {s.start.z + t * v.z, s.start.x + t * v.x}));
}

double ArcDistance(Point p, const Piece& arc)
{
    const double fromCentre = Length(Sub(p, arc.centre));
    if (fromCentre == 0)
        return arc.radius;
    if (OnArcAngle(arc, AngleAbout(arc.centre, p)))
        return std::fabs(fromCentre - arc.radius);
    return std::min(Length(Sub(p, arc.start)), Length(Sub(p, arc.end)));
}

bool SegmentsCross(const Piece& a, const Piece& b)
{
    const Point r = Sub(a.end, a.start);
    const Point s = Sub(b.end, b.start);
    const double denominator = Cross(r, s);
    if (denominator == 0)
        return false;  // parallel: touching ends are found by the end distances
    const Point q = Sub(b.start, a.start);
    const double t = Cross(q, s) / denominator;
    const double u = Cross(q, r) / denominator;
    return t >= 0 && t <= 1 && u >= 0 && u <= 1;
}

bool SegmentCrossesArc(const Piece& s, const Piece& arc)
{
    const Point v = Sub(s.end, s.start);
    const Point w = Sub(s.start, arc.centre);
    const double a = Dot(v, v);
    if (a == 0)
        return false;
    const double b = 2 * Dot(v, w);
    const double c = Dot(w, w) - arc.radius * arc.radius;
    const double discriminant = b * b - 4 * a * c;
    if (discriminant < 0)
        return false;
    const double root = std::sqrt(discriminant);
    for (const double t : {(-b - root) / (2 * a), (-b + root) / (2 * a)})
        if (t >= 0 && t <= 1 && OnArc(arc, {s.start.z + t * v.z, s.start.x + t * v.x}))
            return true;
    return false;
}

bool ArcsCross(const Piece& a, const Piece& b)
{
    const Point between = Sub(b.centre, a.centre);
    const double d = Length(between);
    if (d == 0 || d > a.radius + b.radius || d < std::fabs(a.radius - b.radius))
        return false;
    const double along = (a.radius * a.radius - b.radius * b.radius + d * d) / (2 * d);
    const double across = std::sqrt(std::max(0.0, a.radius * a.radius - along * along));
    const Point u{between.z / d, between.x / d};
    const Point foot{a.centre.z + along * u.z, a.centre.x + along * u.x};
    for (const double side : {1.0, -1.0}) {
        const Point p{foot.z - side * across * u.x, foot.x + side * across * u.z};
        if (OnArc(a, p) && OnArc(b, p))
            return true;
    }
    return false;
}

// The two points of the arc's circle in the direction from its centre and opposite, where they lie
// on the arc, as distances to `other`.
double RadialCandidates(const Piece& arc, Point direction, const Piece& other, double best)
{
    const double length = Length(direction);
    if (length == 0)
        return best;
    for (const double side : {1.0, -1.0}) {
        const Point p{arc.centre.z + side * arc.radius * direction.z / length,
                      arc.centre.x + side * arc.radius * direction.x / length};
        if (OnArc(arc, p))
            best = std::min(best, Distance(p, other));
    }
    return best;
}

}  // namespace

// The box of a piece: a segment's ends; an arc's ends and the points of its circle on the axes
// through its centre that its sweep passes.
Box BoxOf(const Piece& piece)
{
    Box box{std::min(piece.start.z, piece.end.z), std::max(piece.start.z, piece.end.z),
            std::min(piece.start.x, piece.end.x), std::max(piece.start.x, piece.end.x)};
    if (!piece.arc)
        return box;
    for (int quarter = 0; quarter < 4; ++quarter) {
        const double angle = quarter * std::numbers::pi / 2;
        if (!OnArcAngle(piece, angle))
            continue;
        const double z = piece.centre.z + piece.radius * std::cos(angle);
        const double x = piece.centre.x + piece.radius * std::sin(angle);
        box.zMin = std::min(box.zMin, z);
        box.zMax = std::max(box.zMax, z);
        box.xMin = std::min(box.xMin, x);
        box.xMax = std::max(box.xMax, x);
    }
    return box;
}

bool Nearer(const Piece& a, const Piece& b, double d)
{
    const Box p = BoxOf(a);
    const Box q = BoxOf(b);
    if (p.zMin - q.zMax >= d || q.zMin - p.zMax >= d || p.xMin - q.xMax >= d || q.xMin - p.xMax >= d)
        return false;
    return Distance(a, b) < d;
}

double TurnBetween(double a, double b)
{
    double turn = std::fmod(b - a, kTwoPi);
    if (turn > std::numbers::pi)
        turn -= kTwoPi;
    else if (turn <= -std::numbers::pi)
        turn += kTwoPi;
    return turn;
}

double AngleAbout(Point centre, Point p)
{
    const double angle = std::atan2(p.x - centre.x, p.z - centre.z);
    return angle < 0 ? angle + kTwoPi : angle;
}

Piece Segment(Point start, Point end)
{
    Piece piece;
    piece.start = start;
    piece.end = end;
    return piece;
}

Piece Arc(Point centre, double radius, int sense, Point start, Point end, double sweep)
{
    Piece piece;
    piece.arc = true;
    piece.start = start;
    piece.end = end;
    piece.centre = centre;
    piece.radius = radius;
    piece.sense = sense < 0 ? -1 : 1;
    piece.startAngle = AngleAbout(centre, start);
    piece.sweep = std::clamp(sweep, 0.0, kTwoPi);
    return piece;
}

double Distance(Point p, const Piece& piece)
{
    return piece.arc ? ArcDistance(p, piece) : SegmentDistance(p, piece);
}

double Distance(const Piece& a, const Piece& b)
{
    if (!a.arc && !b.arc && SegmentsCross(a, b))
        return 0;
    if (a.arc != b.arc && SegmentCrossesArc(a.arc ? b : a, a.arc ? a : b))
        return 0;
    if (a.arc && b.arc && ArcsCross(a, b))
        return 0;
    // Apart, the two come nearest at an end of one of them, or where the line joining them stands
    // square on both: through an arc's centre square to a segment, or along the line of the centres.
    double best = std::min({Distance(a.start, b), Distance(a.end, b), Distance(b.start, a), Distance(b.end, a)});
    if (a.arc != b.arc) {
        const Piece& arc = a.arc ? a : b;
        const Piece& segment = a.arc ? b : a;
        const Point v = Sub(segment.end, segment.start);
        const double lengthSquared = Dot(v, v);
        if (lengthSquared > 0) {
            // The foot of the centre on the segment's line: square to the segment through the centre.
            const double t = Dot(Sub(arc.centre, segment.start), v) / lengthSquared;
            if (t > 0 && t < 1)
                best = RadialCandidates(arc, {-v.x, v.z}, segment, best);
        }
    } else if (a.arc && b.arc) {
        // A point of b on the line of the centres, measured to a, finds a's point on it too.
        best = RadialCandidates(b, Sub(a.centre, b.centre), a, best);
    }
    return best;
}


namespace {

using BoxPoint = boost::geometry::model::point<double, 2, boost::geometry::cs::cartesian>;
using BoxValue = boost::geometry::model::box<BoxPoint>;

}  // namespace

// Linear node splits where pieces are inserted one by one: cheaper inserts keep an element's cost
// nearly flat as a contour grows (quadratic splits cost 1.7 to 2 times as much an element at
// 100,000 elements as at 1,000, linear ones 1.3 times). Pieces added before the first look-up are
// packed into the tree at once, which is cheaper still and makes a tree that answers faster.
struct PieceIndex::Tree {
    using Value = std::pair<BoxValue, std::size_t>;
    boost::geometry::index::rtree<Value, boost::geometry::index::linear<16>> boxes;
    std::size_t packed = 0;  // the entries the tree holds: the first `packed`

    // Enters the entries added since the last look-up.
    void Catch(const std::deque<PieceIndex::Entry>& entries)
    {
        if (packed == entries.size())
            return;
        const auto valueOf = [&](std::size_t k) {
            const Box box = BoxOf(entries[k].piece);
            return Value{BoxValue{{box.zMin, box.xMin}, {box.zMax, box.xMax}}, k};
        };
        if (boxes.empty()) {
            std::vector<Value> values;
            values.reserve(entries.size());
            for (std::size_t k = 0; k < entries.size(); ++k)
                values.push_back(valueOf(k));
            boxes = decltype(boxes)(values.begin(), values.end());
        } else {
            for (std::size_t k = packed; k < entries.size(); ++k)
                boxes.insert(valueOf(k));
        }
        packed = entries.size();
    }
};

PieceIndex::PieceIndex() : m_tree(std::make_unique<Tree>()) {}
PieceIndex::~PieceIndex() = default;

void PieceIndex::Add(const Piece& piece, int element, int line, int file)
{
    m_entries.push_back({piece, element, line, file});
}

void PieceIndex::Clear()
{
    m_entries.clear();
    m_tree->boxes.clear();
    m_tree->packed = 0;
}

void PieceIndex::Truncate(std::size_t count)
{
    m_tree->Catch(m_entries);
    while (m_entries.size() > count) {
        const Box box = BoxOf(m_entries.back().piece);
        m_tree->boxes.remove({BoxValue{{box.zMin, box.xMin}, {box.zMax, box.xMax}}, m_entries.size() - 1});
        m_entries.pop_back();
    }
    m_tree->packed = m_entries.size();
}

void PieceIndex::Replace(std::size_t position, const Piece& piece)
{
    m_tree->Catch(m_entries);
    const Box old = BoxOf(m_entries[position].piece);
    m_tree->boxes.remove({BoxValue{{old.zMin, old.xMin}, {old.zMax, old.xMax}}, position});
    m_entries[position].piece = piece;
    const Box box = BoxOf(piece);
    m_tree->boxes.insert({BoxValue{{box.zMin, box.xMin}, {box.zMax, box.xMax}}, position});
}

const PieceIndex::Entry* PieceIndex::FindNearer(const Piece& piece, double d,
                                                const std::function<bool(int element)>& counts) const
{
    m_tree->Catch(m_entries);
    const Box p = BoxOf(piece);
    const BoxValue around{{p.zMin - d, p.xMin - d}, {p.zMax + d, p.xMax + d}};
    const Entry* found = nullptr;
    const auto visit = [&](const Tree::Value& value) {
        const Entry& entry = m_entries[value.second];
        // The earliest element that comes near, whatever order the tree gives them in.
        if (found != nullptr && entry.element >= found->element)
            return;
        // Nearer(piece, entry.piece, d), the boxes taken from the tree.
        const BoxPoint& lo = value.first.min_corner();
        const BoxPoint& hi = value.first.max_corner();
        const Box q{lo.get<0>(), hi.get<0>(), lo.get<1>(), hi.get<1>()};
        if (p.zMin - q.zMax >= d || q.zMin - p.zMax >= d || p.xMin - q.xMax >= d || q.xMin - p.xMax >= d)
            return;
        if (counts(entry.element) && Distance(piece, entry.piece) < d)
            found = &entry;
    };
    m_tree->boxes.query(boost::geometry::index::intersects(around), boost::iterators::make_function_output_iterator(visit));
    return found;
}

}  // namespace calc_clearance

// Stage 1 of the construction: every element offset by its nose radius on the air side, and the
// helpers the stages share for carriers and pieces.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "calc/compensation/stages.h"
#include "calc/compensation/tolerances.h"

namespace calc_comp {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2 * std::numbers::pi;

// The side of the air from a direction of travel: left of it for G41, right for G42.
Point AirNormal(Point direction, int side)
{
    return side == 41 ? Point{-direction.x, direction.z} : Point{direction.x, -direction.z};
}

}  // namespace

Point Carrier::At(double t) const
{
    if (!arc)
        return Along(origin, direction, t);
    const double a = startAngle + sense * t;
    return {centre.z + radius * std::cos(a), centre.x + radius * std::sin(a)};
}

double Carrier::Position(Point p) const
{
    if (!arc)
        return (p.z - origin.z) * direction.z + (p.x - origin.x) * direction.x;
    double t = sense * (calc_clearance::AngleAbout(centre, p) - startAngle);
    const double middle = length / 2;
    while (t > middle + kPi)
        t -= kTwoPi;
    while (t <= middle - kPi)
        t += kTwoPi;
    return t;
}

Piece Carrier::Span(double a, double b, Point from, Point to) const
{
    if (!arc)
        return calc_clearance::Segment(from, to);
    if (radius <= 0)
        return calc_clearance::Segment(centre, centre);
    return calc_clearance::Arc(centre, radius, b >= a ? sense : -sense, from, to, std::fabs(b - a));
}

double PieceLength(const Piece& piece)
{
    return piece.arc ? piece.radius * piece.sweep : Dist(piece.start, piece.end);
}

Piece SubPiece(const Piece& piece, double u0, double u1)
{
    if (!piece.arc) {
        const Point d{piece.end.z - piece.start.z, piece.end.x - piece.start.x};
        return calc_clearance::Segment(u0 <= 0 ? piece.start : Along(piece.start, d, u0),
                                       u1 >= 1 ? piece.end : Along(piece.start, d, u1));
    }
    const auto at = [&](double u) {
        const double a = piece.startAngle + piece.sense * piece.sweep * u;
        return Point{piece.centre.z + piece.radius * std::cos(a), piece.centre.x + piece.radius * std::sin(a)};
    };
    return calc_clearance::Arc(piece.centre, piece.radius, piece.sense, u0 <= 0 ? piece.start : at(u0),
                               u1 >= 1 ? piece.end : at(u1), piece.sweep * (u1 - u0));
}

double FractionOf(const Piece& piece, Point p)
{
    if (!piece.arc) {
        const Point d{piece.end.z - piece.start.z, piece.end.x - piece.start.x};
        const double lengthSquared = d.z * d.z + d.x * d.x;
        if (lengthSquared <= 0)
            return 0;
        return std::clamp(((p.z - piece.start.z) * d.z + (p.x - piece.start.x) * d.x) / lengthSquared, 0.0, 1.0);
    }
    if (piece.sweep <= 0)
        return 0;
    double a = std::fmod(piece.sense * (calc_clearance::AngleAbout(piece.centre, p) - piece.startAngle), kTwoPi);
    if (a < 0)
        a += kTwoPi;
    // A point just before the start reads as nearly a whole turn: it is the start.
    if (a > piece.sweep)
        a = a - piece.sweep < kTwoPi - a ? piece.sweep : 0;
    return a / piece.sweep;
}

calc_geometry::PlaneElement PlaneOf(const Piece& piece)
{
    calc_geometry::PlaneElement element;
    element.kind = piece.arc ? (piece.sense > 0 ? 3 : 2) : calc_geometry::kStraight;
    element.start = piece.start;
    element.end = piece.end;
    element.centre = piece.centre;
    element.radius = piece.radius;
    return element;
}

double ContourAllowance(const Contour& contour)
{
    double allowance = kLeastAllowance;
    for (const Element& e : contour.elements)
        allowance = std::max(allowance, RoundingAllowance({e.start.z, e.start.x, e.end.z, e.end.x,
                                                           e.arc ? e.centre.z : 0.0, e.arc ? e.centre.x : 0.0}));
    return allowance;
}

std::vector<Carrier> OffsetElements(const Contour& contour, double allowance, Verdict& verdict)
{
    std::vector<Carrier> carriers(contour.elements.size());
    for (std::size_t i = 0; i < contour.elements.size(); ++i) {
        const Element& e = contour.elements[i];
        Carrier& c = carriers[i];
        c.nose = e.nose;
        const bool approach = contour.approach && i == 0;
        if (!e.arc) {
            const double length = Dist(e.start, e.end);
            c.direction = length > 0 ? Point{(e.end.z - e.start.z) / length, (e.end.x - e.start.x) / length} : Point{};
            const Point n = approach ? Point{} : AirNormal(c.direction, e.side);
            c.origin = Along(e.start, n, e.nose);
            c.length = length;
            continue;
        }
        c.arc = true;
        c.centre = e.centre;
        c.sense = e.sense;
        c.length = e.sweep;
        c.startAngle = calc_clearance::AngleAbout(e.centre, e.start);
        // The tool runs outside a clockwise arc on the left and inside it on the right.
        const bool inside = (e.sense < 0 && e.side != 41) || (e.sense > 0 && e.side == 41);
        const double r1 = e.radius + (inside ? -e.nose : e.nose);
        if (r1 < -allowance && !verdict.refused()) {
            verdict.rule = Rule::kArcSmallerThanNose;
            verdict.element = static_cast<int>(i);
            verdict.gap = -r1;
        }
        // An arc whose offset radius is 0 within the allowance (a fillet as large as the nose)
        // keeps the nose at its centre.
        c.radius = r1 <= allowance ? 0 : r1;
    }
    return carriers;
}

Carrier OffsetByNose(const Element& e, double nose, double allowance)
{
    Contour one;
    one.elements.push_back(e);
    one.elements.back().nose = nose;
    Verdict ignored;
    return OffsetElements(one, allowance, ignored).front();
}

namespace {

// The most pieces a list kept for the next contour holds (some 4 MB: a contour of several thousand
// elements), and the most lists kept: a thread keeps at most some 16 MB.
constexpr std::size_t kKeptPieces = std::size_t{1} << 15;
constexpr std::size_t kKeptLists = 4;

// (Room for every list kept is made at once: handing a list back allocates nothing, so it may be
// done while an exception unwinds.)
std::vector<std::vector<PathPiece>>& Spares()
{
    thread_local std::vector<std::vector<PathPiece>> spares = [] {
        std::vector<std::vector<PathPiece>> lists;
        lists.reserve(kKeptLists);
        return lists;
    }();
    return spares;
}

}  // namespace

std::vector<PathPiece> SparePieces()
{
    std::vector<std::vector<PathPiece>>& spares = Spares();
    if (spares.empty())
        return {};
    std::vector<PathPiece> pieces = std::move(spares.back());
    spares.pop_back();
    return pieces;
}

void KeepPieces(std::vector<PathPiece>&& pieces) noexcept
{
    std::vector<std::vector<PathPiece>>& spares = Spares();
    if (pieces.capacity() == 0 || pieces.capacity() > kKeptPieces || spares.size() >= kKeptLists)
        return;
    pieces.clear();
    spares.push_back(std::move(pieces));
}

void IndexContour(const Contour& contour, ContourPieces& out)
{
    out.index.Clear();
    out.pieces.assign(contour.elements.size(), Piece{});
    out.first = contour.approach ? 1 : 0;
    std::vector<BoxValue> boxes;
    boxes.reserve(contour.elements.size() + 1);
    const auto add = [&](const Element& e, std::size_t i) {
        const Piece piece = e.arc ? calc_clearance::Arc(e.centre, e.radius, e.sense, e.start, e.end, e.sweep)
                                  : calc_clearance::Segment(e.start, e.end);
        out.index.Add(piece, static_cast<int>(i), e.line, e.file);
        boxes.push_back(BoxAround(piece, 0));
        return piece;
    };
    for (std::size_t i = static_cast<std::size_t>(out.first); i < contour.elements.size(); ++i)
        out.pieces[i] = add(contour.elements[i], i);
    if (contour.hasAfter)
        out.after = add(contour.after, contour.elements.size());
    out.runs.Build(std::move(boxes), kMostBoxRuns);
}

}  // namespace calc_comp

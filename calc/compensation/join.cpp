// Stage 2 of the construction: neighbouring offsets joined at every corner by the corner rules. At
// a joint the offsets' ends meet within the meeting tolerance, or the offsets meet (trimmed there,
// or run past their ends to the point where their extensions meet), or a corner arc of the nose's
// radius about the programmed corner joins their plain ends. The approach ends where it meets the
// first element's offset, else at that offset's start. Where a new nose starts, the old element
// ends where the corner rules put it with the old nose, the new one starts where they put it with
// the new nose, and a straight joins them.
#include <algorithm>
#include <cmath>

#include "calc/compensation/stages.h"
#include "calc/compensation/tolerances.h"

namespace calc_comp {

namespace {

bool MeetsAtPoint(Point a, Point b)
{
    return std::fabs(a.z - b.z) <= kMeetTolerance && std::fabs(a.x - b.x) <= kMeetTolerance;
}

// Where the element b meets the element a (a's end and b's start within the meeting tolerance: a's
// end); of two points the one nearer to a's end.
bool Meet(const Piece& a, const Piece& b, Point& point)
{
    if (MeetsAtPoint(a.end, b.start)) {
        point = a.end;
        return true;
    }
    Point p1, p2;
    const int count = calc_geometry::IntersectElements(PlaneOf(b), PlaneOf(a), p1, p2);
    if (count == 2) {
        if (calc_geometry::GuardedDistance(p2, a.end) < calc_geometry::GuardedDistance(p1, a.end))
            p1 = p2;
    } else if (count != 1) {
        return false;
    }
    point = p1;
    return true;
}

// The plain offset of an element as a piece, from position a to b.
Piece Plain(const Carrier& c, double a, double b)
{
    if (!c.arc)
        return calc_clearance::Segment(c.At(a), c.At(b));
    return calc_clearance::Arc(c.centre, c.radius, c.sense, c.At(a), c.At(b), b - a);
}

// How far an arc's offset is run on at an end to find a meeting point, radians.
double ArcExtension(const Carrier& c, const Element& e)
{
    if (kArcExtensionChord * e.nose < c.radius)
        return std::fabs(2 * std::asin(kArcExtensionChord * e.nose / c.radius));
    const double a1 = calc_clearance::AngleAbout(e.centre, e.start);
    const double a2 = calc_clearance::AngleAbout(e.centre, e.end);
    return std::fabs((a2 - a1) / 4);
}

Piece Extended(const Carrier& c, const Element& e, bool atEnd)
{
    if (!c.arc) {
        const double l = ExtensionLength(e.nose);
        return calc_clearance::Segment(c.At(-l), c.At(c.length + l));
    }
    const double delta = ArcExtension(c, e);
    return atEnd ? Plain(c, 0, c.length + delta) : Plain(c, -delta, c.length);
}

// The sweep in the sense from a to b about the centre, [0, 2 pi).
double SweepBetween(Point centre, int sense, Point a, Point b)
{
    constexpr double kTwoPi = 2 * 3.14159265358979323846;
    double s = std::fmod(sense * (calc_clearance::AngleAbout(centre, b) - calc_clearance::AngleAbout(centre, a)), kTwoPi);
    if (s < 0)
        s += kTwoPi;
    return s;
}

struct Span {
    double s = 0, e = 0;
    Point start, end;
};

// Where the offsets of a and b by one nose (a's carrier and b's, both by that nose) meet by the corner
// rules: their meeting point, else (with extend) where their extensions meet; none where a corner
// arc would join them.
bool CornerPoint(const Carrier& a, const Element& ea, const Carrier& b, const Element& eb, bool extend, Point& point)
{
    const Piece previous = Plain(a, 0, a.length);
    const Piece next = Plain(b, 0, b.length);
    if (MeetsAtPoint(previous.end, next.start)) {
        point = previous.end;
        return true;
    }
    return Meet(previous, next, point) || (extend && Meet(Extended(a, ea, true), Extended(b, eb, false), point));
}

}  // namespace

std::vector<PathPiece> JoinCorners(const Contour& contour, const std::vector<Carrier>& carriers,
                                   const std::vector<bool>& round, std::vector<Joint>& joints, std::vector<bool>& runsBack)
{
    const std::vector<Element>& elements = contour.elements;
    const std::size_t n = elements.size();
    std::vector<Span> spans(n);
    for (std::size_t i = 0; i < n; ++i) {
        spans[i] = {0, carriers[i].length, carriers[i].At(0), carriers[i].At(carriers[i].length)};
        if (contour.approach && i == 0)
            spans[i].start = elements[0].start;
    }
    joints.assign(n == 0 ? 0 : n - 1, Joint{});
    std::vector<PathPiece> after = SparePieces();
    after.resize(n == 0 ? 0 : n - 1);
    std::vector<bool> hasAfter(after.size(), false);
    // Joints where the corner rules would run an element back against itself: its neighbours keep
    // their own offsets there, joined by a straight (a corner arc where the contour turns away from
    // the air), so that the part that runs back closes a loop the slicing cuts off.
    std::vector<bool> relax(after.size(), false);
    const double allowance = ContourAllowance(contour);
    const auto tangentAt = [&](const Carrier& c, double t) {
        if (!c.arc)
            return c.direction;
        const double angle = c.startAngle + c.sense * t;
        return Point{-c.sense * std::sin(angle), c.sense * std::cos(angle)};
    };
    for (int pass = 0; pass < 8; ++pass) {
        for (std::size_t i = 0; i < n; ++i) {
            spans[i] = {0, carriers[i].length, carriers[i].At(0), carriers[i].At(carriers[i].length)};
            if (contour.approach && i == 0)
                spans[i].start = elements[0].start;
        }
        std::fill(joints.begin(), joints.end(), Joint{});
        std::fill(hasAfter.begin(), hasAfter.end(), false);
        for (std::size_t j = 0; j + 1 < n; ++j) {
            const Carrier& a = carriers[j];
            const Carrier& b = carriers[j + 1];
            Span& sa = spans[j];
            Span& sb = spans[j + 1];
            const auto meetAt = [&](Point p) {
                sa.e = a.Position(p);
                sa.end = p;
                sb.s = b.Position(p);
                sb.start = p;
            };
            const Piece next = Plain(b, 0, b.length);
            if (contour.approach && j == 0) {
                // The approach is no element: it ends where it meets the first one, else at its offset
                // start (always, where it goes nowhere: it has no line to meet it on).
                Point p;
                const Piece approach = calc_clearance::Segment(elements[0].start, elements[0].end);
                if (MeetsAtPoint(approach.start, approach.end) || !Meet(approach, next, p))
                    p = next.start;
                meetAt(p);
                continue;
            }
            const Piece previous = Plain(a, 0, a.length);
            Point p;
            if (elements[j + 1].newNose) {
                // A tool change: the old nose ends its element where the corner rules put it with its
                // own radius, the new one starts the next element where they put it with its own, and
                // a straight joins the two (else each at its plain offset end). The straight is cut by
                // the smaller nose: the new one after a change to a smaller nose, so that the change
                // is made where the larger stands.
                const Element& ea = elements[j];
                const Element& eb = elements[j + 1];
                Point end = previous.end, start = next.start;
                if (!CornerPoint(a, ea, OffsetByNose(eb, ea.nose, allowance), eb, !round[j], end))
                    end = previous.end;
                if (!CornerPoint(OffsetByNose(ea, eb.nose, allowance), ea, b, eb, !round[j], start))
                    start = next.start;
                sa.e = a.Position(end);
                sa.end = end;
                sb.s = b.Position(start);
                sb.start = start;
                if (MeetsAtPoint(end, start)) {
                    joints[j].onPoint = true;
                    sb.start = end;
                    continue;
                }
                hasAfter[j] = true;
                PathPiece& link = after[j];
                link.element = static_cast<int>(eb.nose < ea.nose ? j + 1 : j);
                link.joint = static_cast<int>(j);
                link.role = Role::kLink;
                link.piece = calc_clearance::Segment(end, start);
                continue;
            }
            if (MeetsAtPoint(previous.end, next.start)) {
                // The two offsets go on from one another at a's own end: neither is run on past
                // it (a stub of rounding's length there would be judged as an extension against
                // the contour, as near to b's element as b's own offset, an arc's within kSameElement).
                joints[j].onPoint = true;
                meetAt(previous.end);
                sa.e = std::min(sa.e, a.length);
                sb.s = std::max(sb.s, 0.0);
                continue;
            }
            if (relax[j]) {
                hasAfter[j] = true;
                PathPiece& link = after[j];
                link.element = static_cast<int>(j);
                link.joint = static_cast<int>(j);
                const Point ta = tangentAt(a, a.length), tb = tangentAt(b, 0);
                const double cross = ta.z * tb.x - ta.x * tb.z;
                const bool concave = elements[j].side == 41 ? cross > 0 : cross < 0;
                if (concave || elements[j + 1].newNose) {
                    link.role = Role::kLink;
                    link.piece = calc_clearance::Segment(sa.end, sb.start);
                } else {
                    joints[j].rounded = true;
                    link.role = Role::kCorner;
                    const int sense = elements[j].side == 41 ? -1 : 1;
                    link.piece = calc_clearance::Arc(elements[j].end, elements[j].nose, sense, sa.end, sb.start,
                                                     SweepBetween(elements[j].end, sense, sa.end, sb.start));
                }
                continue;
            }
            if (Meet(previous, next, p)) {
                meetAt(p);
                continue;
            }
            if (!round[j] && Meet(Extended(a, elements[j], true), Extended(b, elements[j + 1], false), p)) {
                joints[j].extended = true;
                meetAt(p);
                continue;
            }
            hasAfter[j] = true;
            PathPiece& link = after[j];
            link.element = static_cast<int>(j);
            link.joint = static_cast<int>(j);
            const Point corner = elements[j].end;
            if (elements[j + 1].newNose) {
                link.role = Role::kLink;
                link.piece = calc_clearance::Segment(sa.end, sb.start);
                continue;
            }
            // The nose goes round the programmed corner on its radius.
            joints[j].rounded = true;
            link.role = Role::kCorner;
            const int sense = elements[j].side == 41 ? -1 : 1;
            link.piece = calc_clearance::Arc(corner, elements[j].nose, sense, sa.end, sb.start,
                                             SweepBetween(corner, sense, sa.end, sb.start));
        }
        bool changed = false;
        if (pass == 0)
            runsBack.assign(n, false);
        for (std::size_t i = contour.approach ? 1 : 0; i < n; ++i) {
            if (spans[i].s - spans[i].e <= allowance)
                continue;
            runsBack[i] = true;
            for (std::size_t j : {i - 1, i}) {
                if (i == 0 && j == i - 1)
                    continue;
                if (j < relax.size() && !(contour.approach && j == 0) && !relax[j]) {
                    relax[j] = true;
                    changed = true;
                }
            }
        }
        if (!changed)
            break;
    }

    std::vector<PathPiece> path = SparePieces();
    path.reserve(3 * n);
    for (std::size_t i = 0; i < n; ++i) {
        const Carrier& c = carriers[i];
        const Span& s = spans[i];
        const int element = static_cast<int>(i);
        if (contour.approach && i == 0) {
            PathPiece piece;
            piece.piece = calc_clearance::Segment(s.start, s.end);
            piece.role = Role::kApproach;
            piece.from = 0;
            piece.to = Dist(s.start, s.end);
            path.push_back(piece);
        } else if (s.e < s.s || c.length <= 0) {
            path.push_back({c.Span(s.s, s.e, s.start, s.end), element, Role::kOwn, -1, s.s, s.e});
        } else {
            // Up to three stretches: run on before the offset start, the offset itself, run on past its end.
            const double cuts[4] = {s.s, std::clamp(0.0, s.s, s.e), std::clamp(c.length, s.s, s.e), s.e};
            for (int k = 0; k < 3; ++k) {
                const double from = cuts[k], to = cuts[k + 1];
                if (to <= from && !(k == 1 && s.s == s.e))
                    continue;
                const Point p = from == s.s ? s.start : c.At(from);
                const Point q = to == s.e ? s.end : c.At(to);
                const Role role = k == 1 ? Role::kOwn : Role::kExtension;
                const int joint = k == 0 ? element - 1 : (k == 2 ? element : -1);
                path.push_back({c.Span(from, to, p, q), element, role, joint, from, to});
            }
        }
        if (i + 1 < n && hasAfter[i])
            path.push_back(after[i]);
    }
    KeepPieces(std::move(after));
    return path;
}

}  // namespace calc_comp

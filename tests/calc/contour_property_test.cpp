// Generated finishing contours (outside diameters, bores and faces with grooves, rounds, coves,
// steps, undercuts, chamfers, and lines and arcs written in several blocks) run through the
// compensation and judged by geometry worked out here without the calculator: can a disc of the
// nose's radius follow the contour? Both ways: a contour the disc follows runs to its end, one it
// cannot is refused with nothing of it sent, and no sent move takes the nose into the part.
// A long run over many seeds: bench/calc/contour_seeds.sh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <map>
#include <numbers>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "calc/calc_messages.h"
#include "tests/calc/contour_run.h"
#include "tests/calc/least_along.h"

namespace {

using namespace contour_run;
using contour_run::Block;

constexpr double kPi = std::numbers::pi;

// ---------------------------------------------------------------------------------------------
// The judge: a disc of radius r follows the contour where every point of it lies within eps of
// some disc of radius r that keeps out of the part (its boundary near the contour: the elements
// and their ends continued), but for what the nose's own fillet leaves in a concave corner. The
// points no disc touches come in stretches, each judged as a corner's fillet or a pit
// (DiscFollows).

// The unit tangent of a piece at t, in (z, x).
Pt TangentAt(const Piece& p, double t)
{
    if (!p.arc) {
        const double l = Dist(p.start, p.end);
        return {(p.end.z - p.start.z) / l, (p.end.x - p.start.x) / l};
    }
    const double a = Angle(p.centre, p.start) + p.sense * t * p.sweep;
    return {-p.sense * std::sin(a), p.sense * std::cos(a)};
}

double PieceLength(const Piece& p)
{
    return p.arc ? p.radius * p.sweep : Dist(p.start, p.end);
}

// The unit normal of a tangent towards the air: left of the travel for towardsAir 1, right for -1.
Pt AirNormal(Pt tangent, double towardsAir)
{
    return {-towardsAir * tangent.x, towardsAir * tangent.z};
}

// Where along a piece it comes nearest to p.
double NearestT(const Piece& piece, Pt p)
{
    if (!piece.arc) {
        const double dz = piece.end.z - piece.start.z, dx = piece.end.x - piece.start.x;
        const double l2 = dz * dz + dx * dx;
        return l2 > 0 ? std::clamp(((p.z - piece.start.z) * dz + (p.x - piece.start.x) * dx) / l2, 0.0, 1.0) : 0.0;
    }
    double along = std::fmod(piece.sense * (Angle(piece.centre, p) - Angle(piece.centre, piece.start)), kTwoPi);
    if (along < 0)
        along += kTwoPi;
    if (along <= piece.sweep)
        return along / piece.sweep;
    return Dist(p, piece.start) <= Dist(p, piece.end) ? 0.0 : 1.0;
}

struct Box {
    double zLo, zHi, xLo, xHi;
};

Box BoxOf(const Piece& p)
{
    if (p.arc)
        return {p.centre.z - p.radius, p.centre.z + p.radius, p.centre.x - p.radius, p.centre.x + p.radius};
    return {std::min(p.start.z, p.end.z), std::max(p.start.z, p.end.z), std::min(p.start.x, p.end.x),
            std::max(p.start.x, p.end.x)};
}

// Whether a point lies within d of a box.
bool BoxWithin(const Box& b, Pt p, double d)
{
    const double dz = std::max({b.zLo - p.z, 0.0, p.z - b.zHi});
    const double dx = std::max({b.xLo - p.x, 0.0, p.x - b.xHi});
    return dz * dz + dx * dx <= d * d;
}

// How far apart the judged points of a contour lie for a disc of radius r.
double SampleStep(double r)
{
    return std::min(r / 12, 0.03);
}

struct Sample {
    Pt at;
    Pt tangent;
    double turn;  // towards the air, accumulated from the contour's start, radians
    bool reached;
    bool corner = false;    // an end of its element
    bool straight = false;  // on a straight element
};

// The part's boundary near the contour: its elements, and a straight continuation of each end as
// long as the disc is wide and more, so the disc neither slips round an end nor is stopped there.
std::vector<Piece> Boundary(const std::vector<Element>& elements, double r)
{
    std::vector<Piece> boundary;
    const double reach = 2 * r + 3;
    const Piece& first = elements.front().piece;
    const Piece& last = elements.back().piece;
    const Pt t0 = TangentAt(first, 0), t1 = TangentAt(last, 1);
    boundary.push_back(Straight({first.start.z - reach * t0.z, first.start.x - reach * t0.x}, first.start));
    for (const Element& e : elements)
        boundary.push_back(e.piece);
    const Pt end = last.arc ? last.At(1) : last.end;
    boundary.push_back(Straight(end, {end.z + reach * t1.z, end.x + reach * t1.x}));
    return boundary;
}

// The contour's points at most `step` apart, each marked whether a disc of radius r clear of the
// part comes within eps of it. side 41: the air left of the travel, 42: right of it.
std::vector<Sample> SampleContour(const std::vector<Element>& elements, int side, double r, double eps)
{
    const std::vector<Piece> boundary = Boundary(elements, r);
    std::vector<Box> boxes;
    for (const Piece& p : boundary)
        boxes.push_back(BoxOf(p));
    const double step = SampleStep(r);
    const double towardsAir = side == 41 ? 1 : -1;  // the sign of a turn towards the air
    std::vector<Sample> samples;
    std::vector<const Piece*> near;
    std::vector<Pt> constraints;
    for (const Element& e : elements) {
        const int n = std::clamp(static_cast<int>(std::ceil(PieceLength(e.piece) / step)), 1, 4000);
        for (int j = 0; j <= n; ++j) {
            const double t = static_cast<double>(j) / n;
            Sample s{e.piece.At(t), TangentAt(e.piece, t), 0, false, j == 0 || j == n, !e.piece.arc};
            if (!samples.empty()) {
                const Pt& before = samples.back().tangent;
                const double cross = before.z * s.tangent.x - before.x * s.tangent.z;
                const double dot = before.z * s.tangent.z + before.x * s.tangent.x;
                s.turn = samples.back().turn + towardsAir * std::atan2(cross, dot);
            }
            near.clear();
            for (std::size_t b = 0; b < boundary.size(); ++b)
                if (BoxWithin(boxes[b], s.at, 2 * (r + eps) + 1e-3))
                    near.push_back(&boundary[b]);
            const double rho = r + eps;
            // A centre must lie on the air side of every element through the point or within the
            // allowance of it, or at a concave corner a disc inside the part, far from its
            // boundary, would pass for one clear of it.
            constraints.clear();
            for (const Piece* p : near)
                if (p->DistanceFrom(s.at) <= 2 * eps + 1e-9)
                    constraints.push_back(AirNormal(TangentAt(*p, NearestT(*p, s.at)), towardsAir));
            const auto margin = [&](double theta) {
                const Pt u{std::cos(theta), std::sin(theta)};
                for (const Pt& n : constraints)
                    if (u.z * n.z + u.x * n.x < 0)
                        return -1.0;
                const Pt c{s.at.z + rho * u.z, s.at.x + rho * u.x};
                double clear = 1e300;
                for (const Piece* p : near)
                    clear = std::min(clear, p->DistanceFrom(c));
                return clear - r;
            };
            const Pt n = AirNormal(s.tangent, towardsAir);
            const double normal = std::atan2(n.x, n.z);
            s.reached = margin(normal) >= 0;
            if (!s.reached) {
                const double lo = normal - kPi / 2;
                s.reached = -LeastAlong([&](double u) { return -margin(lo + u * kPi); }, 48) >= 0;
            }
            samples.push_back(s);
        }
    }
    return samples;
}

// A stretch of the contour no disc touches, between points samples[first - 1] and
// samples[last + 1] that one touches.
struct Untouched {
    std::size_t first, last;
    double turn;        // towards the air over it, from its first point's tangent to its last's
    bool fromEdge;      // the disc before it rests on an edge, not on the element it begins on
    bool toEdge;        // the same at its end
    bool withinFillet;  // no farther from the corner than the fillet's tangent length
    // The same without the slack the points' spacing needs: a point between the two lies at the
    // tangent length as far as the judged points tell.
    bool withinFilletStrictly;
    // fromEdge and toEdge where the touched point is a corner, with the disc let into the part by
    // no more than the allowance, not by the slack the spacing of the points needs along an
    // element: a disc tangent there that comes nearer than that is no rest.
    bool fromEdgeStrictly;
    bool toEdgeStrictly;
    // On the air side of the straights the disc rests on at its ends, by the slack and strictly.
    bool onAirSide = true;
    bool onAirSideStrictly = true;
};

enum class Judgement { Follows, CannotFollow, Unclear };

struct Follow {
    Judgement judgement = Judgement::Follows;
    std::string why;
    // A verdict the fillet's tangent length alone leaves the other way or open, set by where the
    // fillet lies: material under a straight the nose rests on, within the tangent length of the
    // corner it makes with the other element the nose rests on, is left beyond that corner's
    // fillet, which lies on the air side of the straight (a dent or a valley under a land before a
    // shoulder): the nose cannot follow; a pit narrower than the disc whose bottom the disc
    // touches between its edges is left to the fillets of its two corners: it follows.
    bool byWhereTheFilletLies = false;
};

// Every stretch no disc touches is what the nose's fillet leaves in a concave corner: the contour
// turns towards the air over it by less than a half turn (the fillet's tangent length is then
// finite, however many short elements the corner swallows), it turns that way at all (a stretch
// that does not is a narrowing, not a corner), the disc leaving it rests on an element on at least
// one side (a disc caught on an edge on both sides bridges a pit it does not fit: a groove
// narrower than the disc, a short land between a step down and a low step up), and where it rests
// on elements on both sides, no point of the stretch lies farther from the corner of their tangents
// than the fillet's tangent length (a slot under an overhang the disc rolls over reaches deeper).
// One reading is left undecided: a pit whose bottom the disc touches between its edges while its
// two corners turn by a half turn together (a groove narrower than the disc but shallower than its
// sag): each corner lies within its fillet, yet the disc does not fit the pit.
Follow DiscFollows(const std::vector<Element>& elements, int side, double r, double eps)
{
    const std::vector<Sample> samples = SampleContour(elements, side, r, eps);
    const double towardsAir = side == 41 ? 1 : -1;
    const std::vector<Piece> boundary = Boundary(elements, r);
    // Whether the disc tangent to the element of `inside` at the touched point `at` keeps out of
    // the part, less what the spacing of the points and the allowance move that point towards
    // the corner.
    const double slack = 1.5 * std::sqrt(2 * r * eps) + SampleStep(r);
    std::vector<Box> boundaryBoxes;
    for (const Piece& p : boundary)
        boundaryBoxes.push_back(BoxOf(p));
    const auto tangentDiscClear = [&](const Sample& at, const Sample& inside, double within) {
        const Pt n = AirNormal(inside.tangent, towardsAir);
        const Pt c{at.at.z + r * n.z, at.at.x + r * n.x};
        for (std::size_t b = 0; b < boundary.size(); ++b)
            if (BoxWithin(boundaryBoxes[b], c, r) && boundary[b].DistanceFrom(c) < r - within)
                return false;
        return true;
    };
    // The two samples at a corner, one ending an element and one beginning the next (either may
    // be the touched one): the tangent of the element on the side away from the stretch where the
    // disc resting on it stops short of the corner, caught by the part beyond (the disc tangent to
    // it at the corner is not clear), yet comes within the allowance of the corner (tangent to it
    // restBack from the corner, it is clear, less `within`). None where the disc tangent to it at
    // the corner is clear too: that disc pivots on the corner towards the stretch, an edge.
    const double restBack = std::sqrt((r + eps) * (r + eps) - r * r);
    const auto restTangent = [&](const Sample& a, const Sample& b, bool stretchAfter,
                                 double within) -> const Sample* {
        const Sample& away = (&a < &b) == stretchAfter ? a : b;
        const double back = stretchAfter ? -restBack : restBack;
        Sample on = away;
        on.at = {away.at.z + back * away.tangent.z, away.at.x + back * away.tangent.x};
        if (tangentDiscClear(away, away, 1e-9) || !tangentDiscClear(on, on, within))
            return nullptr;
        return &away;
    };
    // The other sample at the corner the touched sample lies on, on the side away from the
    // stretch (the stretch begins or ends a point past the corner): null where there is none.
    const auto samePoint = [&](const Sample& touched, const Sample& end) -> const Sample* {
        if (!touched.corner)
            return nullptr;
        const std::ptrdiff_t k = &touched - samples.data();
        const std::ptrdiff_t other = &end < &touched ? k + 1 : k - 1;
        if (other < 0 || other >= static_cast<std::ptrdiff_t>(samples.size()) ||
            Dist(samples[other].at, touched.at) >= 1e-9)
            return nullptr;
        return &samples[other];
    };
    // The fillets of the concave corners, each the circle of radius r tangent to the lines of the
    // corner's two elements on the air side, where a disc there keeps out of the part: what the
    // nose's roundness leaves between the two elements and that circle.
    struct CornerFillet {
        Pt corner, centre, n1, n2;
        double tangentLength, into;  // how far the circle comes into the part
    };
    std::vector<CornerFillet> fillets;
    for (std::size_t k = 0; k + 1 < elements.size(); ++k) {
        const Pt t1 = TangentAt(elements[k].piece, 1), t2 = TangentAt(elements[k + 1].piece, 0);
        const double turn = towardsAir * std::atan2(t1.z * t2.x - t1.x * t2.z, t1.z * t2.z + t1.x * t2.x);
        if (turn <= 1e-6 || turn >= kPi - 1e-3)
            continue;
        const Pt q = elements[k + 1].piece.start;
        const Pt n1 = AirNormal(t1, towardsAir), n2 = AirNormal(t2, towardsAir);
        const double f = r / (1 + n1.z * n2.z + n1.x * n2.x);
        const Pt c{q.z + f * (n1.z + n2.z), q.x + f * (n1.x + n2.x)};
        double clear = r;  // as far as it matters
        for (std::size_t b = 0; b < boundary.size(); ++b)
            if (BoxWithin(boundaryBoxes[b], c, r))
                clear = std::min(clear, boundary[b].DistanceFrom(c));
        fillets.push_back({q, c, n1, n2, Dist(q, {c.z - r * n1.z, c.x - r * n1.x}), r - clear});
    }
    const auto InACornersFillet = [&](Pt p, double within) {
        return std::any_of(fillets.begin(), fillets.end(), [&](const CornerFillet& f) {
            const Pt v{p.z - f.corner.z, p.x - f.corner.x};
            return f.into <= within && v.z * f.n1.z + v.x * f.n1.x >= -within &&
                   v.z * f.n2.z + v.x * f.n2.x >= -within && Dist(p, f.corner) <= f.tangentLength + within;
        });
    };
    std::vector<Untouched> stretches;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (samples[i].reached)
            continue;
        std::size_t j = i;
        while (j + 1 < samples.size() && !samples[j + 1].reached)
            ++j;
        const double turn = samples[j].turn - samples[i].turn;
        const bool inside = i > 0 && j + 1 < samples.size();
        // Along an element (a round rolled off) the disc at the touched point is tangent to that
        // element. At a corner the touched point ends one element and begins the next: the disc
        // reaching it within the allowance rests on either element no farther from the corner
        // than restBack, or else pivots on the corner, an edge.
        const auto edge = [&](const Sample& touched, const Sample& end, double within) {
            const bool stretchAfter = &touched < &end;
            if (Dist(touched.at, end.at) < 1e-9)
                return restTangent(touched, end, stretchAfter, within) == nullptr;
            const Sample* other = samePoint(touched, end);
            return !tangentDiscClear(touched, touched, within) &&
                   (other == nullptr || restTangent(touched, *other, stretchAfter, within) == nullptr);
        };
        // At a corner the touched point is the corner itself: the disc touching it rests on the
        // element on the stretch's side only where a disc tangent to that element at the corner,
        // or as far along it as the points' spacing or the reach of a disc that still comes
        // within eps of the corner (restBack), keeps out of the part by the allowance; else it
        // pivots on the corner. (On the element away from the stretch it rests as restTangent
        // finds, within what that spacing and reach may leave.) Along an element the touched
        // point may lie a step off.
        const double sure = std::max(SampleStep(r), restBack) + 2 * eps;
        // Whether a disc tangent to the touched corner's element on the stretch's side, at the
        // corner or up to that far along it, keeps out of the part by the allowance.
        const auto restsNear = [&](const Sample& touched, bool stretchAfter) {
            const double along = (stretchAfter ? 1 : -1) * std::max(SampleStep(r), restBack);
            for (int k = 0; k <= 8; ++k) {
                Sample on = touched;
                on.at = {touched.at.z + along * k / 8 * touched.tangent.z, touched.at.x + along * k / 8 * touched.tangent.x};
                if (tangentDiscClear(on, on, 2 * eps))
                    return true;
            }
            return false;
        };
        const auto loosestEdge = [&](const Sample& touched, const Sample& end) {
            const double within = std::min(sure, slack);
            if (!touched.corner || Dist(touched.at, end.at) < 1e-9)
                return edge(touched, end, touched.corner ? within : slack);
            const bool stretchAfter = &touched < &end;
            const Sample* other = samePoint(touched, end);
            return !restsNear(touched, stretchAfter) &&
                   (other == nullptr || restTangent(touched, *other, stretchAfter, within) == nullptr);
        };
        // Only a corner is touched where the judged point lies: along an element it may lie a
        // step off.
        const auto strictEdge = [&](const Sample& touched, const Sample& end) {
            return touched.corner ? edge(touched, end, 2 * eps) : edge(touched, end, slack);
        };
        Untouched u{i,
                    j,
                    turn,
                    !inside || loosestEdge(samples[i - 1], samples[i]),
                    !inside || loosestEdge(samples[j + 1], samples[j]),
                    true,
                    true,
                    !inside || strictEdge(samples[i - 1], samples[i]),
                    !inside || strictEdge(samples[j + 1], samples[j])};
        // A disc resting on elements on both sides is the fillet of the corner their tangents
        // make: what it leaves lies within the tangent length of that corner (a slot under an
        // overhang the disc rolls over reaches deeper). A disc resting on an element on one side
        // and on an edge on the other is the fillet of the corner of that element and the disc's
        // own tangent at the edge: a slot under a step lower than the disc, which the disc rolls
        // over from the land before, is no shallower for the step's being low.
        if (inside && !(u.fromEdge && u.toEdge)) {
            const Sample& a = samples[i - 1];
            const Sample& b = samples[j + 1];
            // At a corner, the element the disc rests on there.
            const Sample* restA = &a;
            const Sample* restB = &b;
            if (Dist(a.at, samples[i].at) < 1e-9) {
                const Sample* rest = restTangent(a, samples[i], true, slack);
                restA = rest != nullptr ? rest : &samples[i];
            } else if (const Sample* other = samePoint(a, samples[i]); other != nullptr && !tangentDiscClear(a, a, slack)) {
                const Sample* rest = restTangent(a, *other, true, slack);
                restA = rest != nullptr ? rest : &a;
            }
            if (Dist(b.at, samples[j].at) < 1e-9) {
                const Sample* rest = restTangent(b, samples[j], false, slack);
                restB = rest != nullptr ? rest : &samples[j];
            } else if (const Sample* other = samePoint(b, samples[j]); other != nullptr && !tangentDiscClear(b, b, slack)) {
                const Sample* rest = restTangent(b, *other, false, slack);
                restB = rest != nullptr ? rest : &b;
            }
            Pt ta = restA->tangent, tb = restB->tangent;
            // The tangent along the travel at the edge of the disc resting on the element at
            // `touched` with tangent t.
            const auto tangentAtEdge = [&](Pt edge, Pt touched, Pt t) {
                const Pt n = AirNormal(t, towardsAir);
                const Pt c{touched.z + r * n.z, touched.x + r * n.x};
                const double l = Dist(edge, c);
                const Pt out{(c.z - edge.z) / l, (c.x - edge.x) / l};
                return Pt{towardsAir * out.x, -towardsAir * out.z};
            };
            if (u.fromEdge)
                ta = tangentAtEdge(a.at, b.at, tb);
            if (u.toEdge)
                tb = tangentAtEdge(b.at, a.at, ta);
            const double cross = ta.z * tb.x - ta.x * tb.z;
            if (std::fabs(cross) > 1e-9) {
                const double s = ((b.at.z - a.at.z) * tb.x - (b.at.x - a.at.x) * tb.z) / cross;
                const Pt corner{a.at.z + s * ta.z, a.at.x + s * ta.x};
                const double tangentLength = std::max(Dist(a.at, corner), Dist(b.at, corner));
                // The fillet lies on the air side of the straights the disc rests on: what lies
                // beyond one of them (a pit under a land the disc rolls along) is no corner's.
                // Not so past a round the disc leaves, nor past an edge.
                // The fillet lies on the air side of the straights the disc rests on and of its
                // tangents at the edges it rests on: what lies beyond one of them (a pit under a land
                // the disc rolls along) is no fillet of theirs. Not so past a round the disc leaves.
                const auto below = [&](Pt at, Pt t, bool applies, Pt p) {
                    if (!applies)
                        return 0.0;
                    const Pt n = AirNormal(t, towardsAir);
                    return std::max(0.0, -((p.z - at.z) * n.z + (p.x - at.x) * n.x));
                };
                const Pt atA = u.fromEdge ? a.at : restA->at, atB = u.toEdge ? b.at : restB->at;
                const bool byA = u.fromEdge || restA->straight, byB = u.toEdge || restB->straight;
                for (std::size_t k = i; k <= j; ++k) {
                    const Pt p = samples[k].at;
                    const double d = Dist(p, corner);
                    const double beyond = std::max(below(atA, ta, byA, p), below(atB, tb, byB, p));
                    u.withinFillet = u.withinFillet && d <= tangentLength + slack;
                    u.withinFilletStrictly = u.withinFilletStrictly && d <= tangentLength + 2 * eps;
                    u.onAirSide = u.onAirSide && (beyond <= slack || InACornersFillet(p, slack));
                    u.onAirSideStrictly = u.onAirSideStrictly && (beyond <= 2 * eps || InACornersFillet(p, 2 * eps));
                }
            }
        }
        stretches.push_back(u);
        i = j;
    }
    const auto where = [&](const Untouched& u) {
        const Pt p = samples[(u.first + u.last) / 2].at;
        std::ostringstream out;
        out << " at Z" << p.z << " X" << p.x << ", turning " << u.turn * 180 / kPi << " degrees";
        return out.str();
    };
    Follow result;
    std::optional<Follow> underARest;
    for (std::size_t n = 0; n < stretches.size(); ++n) {
        const Untouched& u = stretches[n];
        if (u.turn <= 1e-6 || u.turn >= kPi - 1e-3 || u.first == 0 || u.last + 1 == samples.size())
            return {Judgement::CannotFollow, "untouched" + where(u)};
        if (u.fromEdge && u.toEdge)
            return {Judgement::CannotFollow, "a pit the disc bridges from edge to edge" + where(u)};
        // Between edges by the allowance but not by the slack: the points' spacing leaves it open.
        if (u.fromEdgeStrictly && u.toEdgeStrictly)
            result = {Judgement::Unclear, "a pit bridged from edge to edge within the slack" + where(u)};
        if (!u.withinFillet)
            return {Judgement::CannotFollow, "a pit beyond the fillet's tangent length" + where(u)};
        if (!u.withinFilletStrictly)
            result = {Judgement::Unclear, "a pit at the fillet's tangent length within the slack" + where(u)};
        if (!u.onAirSide && !underARest)
            underARest = Follow{Judgement::CannotFollow, "material under a straight the disc rests on" + where(u), true};
        if (!u.onAirSideStrictly)
            result = {Judgement::Unclear, "material under a straight the disc rests on within the slack" + where(u)};
        if (n > 0 && stretches[n - 1].fromEdge && u.toEdge && stretches[n - 1].turn + u.turn >= kPi - 1e-3 &&
            result.judgement == Judgement::Follows)
            result = {Judgement::Follows, "a pit narrower than the disc touched at its bottom" + where(u), true};
    }
    return underARest ? *underARest : result;
}

// Decided only where the verdict holds for a disc 1 and 3 micrometres from the contour alike.
Follow Judge(const ContourCase& c, double r)
{
    const std::vector<Element> elements = Elements(c);
    const Follow tight = DiscFollows(elements, c.side, r, kAllowance / 2);
    const Follow loose = DiscFollows(elements, c.side, r, 3 * kAllowance / 2);
    if (tight.judgement == Judgement::CannotFollow && loose.judgement == Judgement::CannotFollow)
        return {tight.judgement, tight.why, tight.byWhereTheFilletLies || loose.byWhereTheFilletLies};
    if (tight.judgement == Judgement::Follows && loose.judgement == Judgement::Follows)
        return {tight.judgement, tight.why, tight.byWhereTheFilletLies || loose.byWhereTheFilletLies};
    if (tight.judgement != Judgement::Unclear && loose.judgement != Judgement::Unclear)
        return {Judgement::Unclear, "decided by the allowance: " + tight.why + loose.why};
    return tight.judgement == Judgement::Unclear ? tight : loose;
}

// The deepest a sent move (the approach aside) takes the nose into the part: its radius less its
// least distance from a programmed element.
double DeepestCut(const Outcome& outcome, const std::vector<Element>& elements, double r, int* line)
{
    double deepest = 0;
    for (std::size_t m = 1; m < outcome.moves.size(); ++m)
        for (const Element& e : elements) {
            const double cut = r - LeastDistance(outcome.moves[m].piece, e.piece);
            if (cut > deepest) {
                deepest = cut;
                *line = outcome.moves[m].line;
            }
        }
    return deepest;
}

// ---------------------------------------------------------------------------------------------
// The judge on contours whose verdict is known by hand: G42 outside turning from X15 Z0 (radius
// programming) unless the case says otherwise.
TEST(ContourJudge, HandMadeContours)
{
    const double r = 0.8;
    const auto groove = [](double width, double chamfer) {
        std::vector<Block> b{{1, 15, -5}, {1, 13 + chamfer, -5}};
        if (chamfer > 0)
            b.push_back({1, 13, -5 - chamfer});
        b.push_back({1, 13, -5 - width + chamfer});
        if (chamfer > 0)
            b.push_back({1, 13 + chamfer, -5 - width});
        for (const Block& k : std::vector<Block>{{1, 15, -5 - width}, {1, 15, -15}, {1, 20, -15}})
            b.push_back(k);
        return b;
    };
    // A round of 1 on a step, then a land before a shoulder.
    const auto roundThenLand = [](double land) {
        return std::vector<Block>{{1, 15, -5}, {1, 16, -5}, {3, 17, -6, 0, -1}, {1, 17, -6 - land}, {1, 20, -6 - land}};
    };
    // A step down into a cove of 1.2, a land, a shoulder: the pocket is 1.2 + land wide.
    const auto coveThenLand = [](double land) {
        return std::vector<Block>{
            {1, 15, -5}, {1, 13.2, -5}, {2, 12, -6.2, 0, -1.2}, {1, 12, -6.2 - land}, {1, 20, -6.2 - land}};
    };
    struct Case {
        const char* name;
        int side;
        Pt start;
        std::vector<Block> blocks;
        double r;
        Judgement expected;
    };
    const Case cases[] = {
        {"groove 2r + 0.01 wide", 42, {0, 15}, groove(2 * r + 0.01, 0), r, Judgement::Follows},
        {"groove 2r - 0.01 wide", 42, {0, 15}, groove(2 * r - 0.01, 0), r, Judgement::CannotFollow},
        {"chamfered groove 2r + 0.01 wide", 42, {0, 15}, groove(2 * r + 0.01, 0.3), r, Judgement::Follows},
        {"chamfered groove 2r - 0.01 wide", 42, {0, 15}, groove(2 * r - 0.01, 0.3), r, Judgement::CannotFollow},
        // A groove 0.3 deep, 0.2 narrower than the disc: the disc touches its bottom in the middle,
        // and no disc rests on a flank and the bottom at once. What it leaves lies within the
        // fillets of the two bottom corners, but the circle of each comes 0.02 into the other
        // flank's top edge: within the slack of the judged points, left open. (A groove 2.88 wide
        // and 0.32 deep under a disc of 1.6, whose fillets keep clear, runs: CompensationCases.)
        {"shallow groove narrower than the disc",
         42,
         {0, 15},
         {{1, 15, -5}, {1, 14.7, -5}, {1, 14.7, -6.4}, {1, 15, -6.4}, {1, 15, -15}, {1, 20, -15}},
         r,
         Judgement::Unclear},
        // A step lower than the disc after a round and a short land: the disc rolls off the round
        // onto the step's edge, the land and the step's corner left to the fillet.
        {"round, short land, low step",
         42,
         {0, 15},
         {{1, 15, -5}, {1, 16, -5}, {3, 17, -6, 0, -1}, {1, 17, -6.4}, {1, 17.3, -6.4}, {1, 17.3, -15}, {1, 20, -15}},
         r,
         Judgement::Follows},
        // A pit between a step down of 86.6 degrees and a step up 0.6 higher, 1.6 to 1.7 wide and
        // 1.8 deep: the disc of 2.11 bridges it from edge to edge.
        {"slot bridged by the disc",
         42,
         {0, 15},
         {{1, 15, -3},
          {1, 13.1659, -3.1078},
          {1, 13.1659, -4.7162},
          {1, 15.6139, -4.7162},
          {1, 15.6139, -12},
          {1, 20, -12}},
         2.11,
         Judgement::CannotFollow},
        // The same slot before a tall shoulder: the disc rests on the diameter and the shoulder,
        // but the slot's bottom corner lies 2.44 from their corner, beyond the fillet's tangent
        // length of 2.11.
        {"slot deeper than the fillet of a corner",
         42,
         {0, 15},
         {{1, 15, -3}, {1, 13.1659, -3.1078}, {1, 13.1659, -4.7162}, {1, 20, -4.7162}, {1, 20, -12}, {1, 25, -12}},
         2.11,
         Judgement::CannotFollow},
        // A chamfer and a land shorter than the disc under a diameter before a shoulder: the disc
        // rests on the diameter and the shoulder, the dent within the tangent length of their
        // corner but 0.3 under the diameter, beyond the fillet, which lies above it.
        {"dent under the fillet",
         42,
         {0, 15},
         {{1, 15, -5}, {1, 14.7, -5.3}, {1, 14.7, -5.6}, {1, 20, -5.6}, {1, 20, -10}, {1, 25, -10}},
         0.8,
         Judgement::CannotFollow},
        // The same from a generated program (nose 0.74): an undercut step down 1.22, a
        // land of 0.71 and a step up 0.86 above the diameter: the disc rests on the diameter and
        // the step up, the pit's bottom 1.22 under the diameter.
        {"pit under a diameter before an undercut step up",
         42,
         {-91.7402, 47.4488},
         {{1, 47.4488, -94.6859}, {1, 46.2255, -94.9801}, {1, 46.2255, -95.6938}, {1, 48.3111, -95.6938},
          {1, 48.3111, -99.4409}, {1, 49.1494, -99.9225}, {1, 49.1494, -105.6448}, {1, 51.6968, -105.6448}},
         0.74,
         Judgement::CannotFollow},
        {"round then a land of r / 2", 42, {0, 15}, roundThenLand(r / 2), r, Judgement::Follows},
        {"round then a land of 2r", 42, {0, 15}, roundThenLand(2 * r), r, Judgement::Follows},
        {"cove then a pocket 0.01 narrower than the disc", 42, {0, 15}, coveThenLand(0.39), r, Judgement::CannotFollow},
        {"cove then a pocket 0.01 wider than the disc", 42, {0, 15}, coveThenLand(0.41), r, Judgement::Follows},
        // A step down leaning back 10 degrees (a 100 degree turn), a land of 1 and a shoulder: the
        // disc of 0.4 rests on the land and the shoulder clear of the overhang, 0.52 from it.
        {"undercut step before a shoulder",
         42,
         {0, 16},
         {{1, 16, -2}, {1, 15, -1.823673}, {1, 15, -2.8237}, {1, 20, -2.8237}},
         0.4,
         Judgement::Follows},
        // The same with a land of 0.2: the pit under the overhang is narrower than the disc.
        {"undercut step over a short land",
         42,
         {0, 16},
         {{1, 16, -2}, {1, 15, -1.823673}, {1, 15, -2.0237}, {1, 20, -2.0237}},
         0.4,
         Judgement::CannotFollow},
        // A step down 2, a land of 0.5 and a step up 0.3 above the diameter: the disc rolls from
        // the diameter over the step's edge, the slot under it 2 deep, beyond the fillet of the
        // diameter and the disc's tangent at the edge. The same 0.2 deep lies within their
        // tangent length but under the diameter (below).
        {"slot before a step lower than the disc",
         42,
         {0, 15},
         {{1, 15, -5}, {1, 13, -5}, {1, 13, -5.5}, {1, 15.3, -5.5}, {1, 15.3, -10}, {1, 20, -10}},
         0.8,
         Judgement::CannotFollow},
        // Under the diameter the disc rests on, a dent 0.2 deep lies beyond the fillet too.
        {"dent before a step lower than the disc",
         42,
         {0, 15},
         {{1, 15, -5}, {1, 14.8, -5}, {1, 14.8, -5.5}, {1, 15.3, -5.5}, {1, 15.3, -10}, {1, 20, -10}},
         0.8,
         Judgement::CannotFollow},
        // A step down 0.3, a land of 0.51 and a steep step up 2.1 above the diameter, disc 0.45:
        // the disc rolls over the step's edge onto the step up, and the dent's bottom corner lies
        // 0.555 from the corner of the disc's tangents, 0.019 beyond their tangent length of
        // 0.536 but within the slack of the judged points; the dent lies 0.3 under the disc's tangent at the
        // edge, beyond the fillet.
        {"dent bottom at the fillet's tangent length",
         42,
         {-43.8496, 61.5752},
         {{1, 61.5752, -47.0967}, {1, 61.2713, -47.0967}, {1, 61.2713, -47.6102}, {1, 63.6445, -47.7262},
          {1, 63.6445, -49.6641}, {1, 65.431, -49.6641}},
         0.45,
         Judgement::CannotFollow},
        // A groove 1 wide at the top whose far flank leans over it at 45 degrees: a disc of up to
        // 0.5 passes the opening and rests in the acute corner under the overhang.
        {"dovetail, disc 0.49",
         42,
         {0, 15},
         {{1, 15, -10}, {1, 13, -10}, {1, 13, -13}, {1, 15, -11}, {1, 15, -20}, {1, 20, -20}},
         0.49,
         Judgement::Follows},
        {"dovetail, disc 0.51",
         42,
         {0, 15},
         {{1, 15, -10}, {1, 13, -10}, {1, 13, -13}, {1, 15, -11}, {1, 15, -20}, {1, 20, -20}},
         0.51,
         Judgement::CannotFollow},
        // Facing down a staircase, nose 1.67: chamfers down of 0.59 and 1.55 with a land of 0.48
        // between them. The disc rests on the edges before and after the land, touching neither
        // the first chamfer's foot nor the land.
        {"staircase bridged from edge to edge",
         41,
         {-58.4652, 18.1416},
         {{1, 15.4796, -58.4652}, {1, 13.6509, -58.4652}, {1, 13.6509, -57.9634}, {1, 11.6289, -57.9634},
          {1, 11.3999, -58.5057}, {1, 10.9226, -58.5057}, {1, 10.1284, -59.837}, {1, 4.5132, -59.837},
          {1, 4.5132, -55.2664}},
         1.67,
         Judgement::CannotFollow},
        // Facing down a staircase, nose 1.36: a chamfer down of 0.31, a land of 0.13, a chamfer down
        // of 1.36. The disc tangent to the first chamfer at its top edge comes 0.044 nearer than its
        // radius to the land's end, and more (0.058) tangent 0.052 further down, as far as a disc
        // 1 micrometre from the edge reaches: no rest there, the disc pivots on the edge and
        // bridges the pit to the land's end (once left open: 0.044 lies within the points' slack).
        {"staircase bridged within the points' spacing",
         41,
         {-66.3806, 32.8412},
         {{1, 30.7936, -66.3806}, {1, 30.6022, -66.6227}, {1, 30.4713, -66.6227}, {1, 29.9866, -67.8946},
          {1, 25.0273, -67.8946}, {1, 25.0273, -63.3815}},
         1.36,
         Judgement::CannotFollow},
        // Facing down a staircase, nose 2.07: a chamfer down of 0.36, a land of 0.96 and a chamfer
        // down of 1.9. The disc touching the first chamfer's top edge and the land's end lies
        // within a micrometre of the land for 0.04 from that end, at 1 degree to it: it rests on
        // the land there, and the pit lies within the fillet of that rest and its tangent at the
        // top edge.
        {"staircase the disc grazes at the land's end",
         41,
         {-59.2551, 26.8407},
         {{1, 22.5174, -59.2551}, {1, 22.3836, -59.5938}, {1, 21.4189, -59.5938}, {1, 20.0322, -60.8921},
          {1, 17.9792, -60.8921}, {1, 17.9792, -55}},
         2.07,
         Judgement::Follows},
        // A recess in a bore, nose 2.25: the disc touching its two edges meets the chamfers beside
        // them at 11 and 5 degrees, within a micrometre of them for 0.006 and 0.012 only: it
        // bridges the recess from edge to edge.
        {"bore recess bridged at 5 degrees to its chamfer",
         41,
         {-10, 17.9883},
         {{1, 17.9883, -13.0791}, {1, 19.3322, -13.5855}, {1, 19.3322, -15.3074}, {1, 18.7358, -16.1371},
          {1, 18.7358, -17.1827}, {1, 19.6436, -17.7923}, {1, 19.6436, -22}, {1, 15, -22}},
         2.25,
         Judgement::CannotFollow},
        // Boring: a land, a step down 0.29 at 64 degrees, a bottom of 1.2 and a step up of 1.29 to a
        // land above the first, disc 1.44. The disc resting on the first land is caught by the
        // step's top edge 0.025 before the land's end: it rests on the land (not on its end's
        // edge, which it comes within the allowance of). The pit lies within the tangent length of
        // the land and the disc's tangent at the edge, but 0.29 under the land: beyond the fillet.
        {"pit under a disc resting on a land just short of its end",
         41,
         {-50.0613, 14.8382},
         {{1, 14.8382, -53.0462}, {1, 13.2523, -52.6837}, {1, 13.2523, -62.2994}, {1, 13.5462, -62.4402},
          {1, 13.5462, -63.6433}, {1, 12.2581, -63.6433}, {1, 12.2581, -70.4792}, {1, 9.6284, -70.4792}},
         1.44,
         Judgement::CannotFollow},
        // Boring: an undercut step up of 0.36 leaning back 60 degrees over the land before it,
        // disc 2.39: the disc rests on the land and rolls over the step's top edge, and the acute
        // pocket under it reaches 0.73 from the corner of the disc's tangents, beyond their
        // tangent length of 0.63.
        {"undercut step up lower than the disc",
         41,
         {-111.851, 36.3289},
         {{1, 36.3289, -116.3187}, {1, 36.0156, -116.1395}, {1, 36.0156, -129.7123}, {1, 33.0156, -129.7123}},
         2.39,
         Judgement::CannotFollow},
        // A recess 1.5 wide in a bore, the air towards the axis.
        {"bore recess, disc 0.74",
         41,
         {0, 10},
         {{1, 10, -10}, {1, 11, -10}, {1, 11, -11.5}, {1, 10, -11.5}, {1, 10, -20}, {1, 5, -20}},
         0.74,
         Judgement::Follows},
        {"bore recess, disc 0.76",
         41,
         {0, 10},
         {{1, 10, -10}, {1, 11, -10}, {1, 11, -11.5}, {1, 10, -11.5}, {1, 10, -20}, {1, 5, -20}},
         0.76,
         Judgement::CannotFollow},
        // Facing down with a groove 2 wide in the face, the air towards +Z.
        {"face groove, disc 0.99",
         41,
         {0, 20},
         {{1, 15, 0}, {1, 15, -2}, {1, 13, -2}, {1, 13, 0}, {1, 5, 0}, {1, 5, 5}},
         0.99,
         Judgement::Follows},
        {"face groove, disc 1.01",
         41,
         {0, 20},
         {{1, 15, 0}, {1, 15, -2}, {1, 13, -2}, {1, 13, 0}, {1, 5, 0}, {1, 5, 5}},
         1.01,
         Judgement::CannotFollow},
    };
    for (const Case& k : cases) {
        const ContourCase c{k.name, k.side, {k.start.z + 3, k.start.x + 3}, k.start, k.blocks, 0};
        EXPECT_EQ(Judge(c, k.r).judgement, k.expected) << k.name;
    }
}

// Generated contours of straight steps up and down between lands (G42, outside turning, radius
// programming), judged by the disc-following judge above: a pit shorter than the disc is wide is
// one it cannot follow unless it lies within the fillet the nose leaves in a shoulder's corner (a
// shallow dent). Pits within 0.01 of the disc's width are not generated. Both ways: a contour the
// disc follows runs to its end, one it cannot is refused with nothing of it sent, and no sent move
// brings the nose into the part. A larger seed run: bench/calc/verdict_seeds.sh.
// whereTheFilletLies: judges only the verdicts set by where the fillet lies (Follow), else every
// other verdict.
void RunGeneratedSteps(bool whereTheFilletLies)
{
    std::mt19937 random(std::getenv("ZELVO_VERDICT_SEED") != nullptr
                            ? static_cast<unsigned>(std::atoi(std::getenv("ZELVO_VERDICT_SEED")))
                            : 85u);
    const int count = std::getenv("ZELVO_VERDICT_COUNT") != nullptr ? std::atoi(std::getenv("ZELVO_VERDICT_COUNT")) : 40;
    std::uniform_real_distribution<double> unit(0, 1);
    int refused = 0, finished = 0;
    for (int n = 0; n < count; ++n) {
        const double radius = std::vector<double>{0.4, 0.8, 1.2}[n % 3];
        ContourCase c{"steps", 42, {3, 18}, {0, 15}, {}, 0};
        double x = 15, z = 0;
        int lastStep = 0;  // -1 down, +1 up
        // A land shorter than the disc is wide between two steps the same way (a staircase): the
        // disc bridges it from edge to edge, which the compensation still accepts, clear of the
        // part. Its verdict is not asserted here (the cut is).
        bool staircase = false;
        const int lands = 2 + static_cast<int>(unit(random) * 6);
        for (int l = 0; l < lands; ++l) {
            int step = unit(random) < 0.5 ? -1 : 1;
            if (x < 11 || l + 1 == lands)
                step = 1;
            // A land with one concave corner (a step down before it or a step up after it, not
            // both) shorter than the nose is one the offsets of its neighbours swallow: the disc
            // rolls over it, leaving it to the nose's fillet in that corner.
            const bool pit = lastStep < 0 && step > 0;
            const bool sameWay = lastStep != 0 && lastStep == step;
            double length = 0.1 + unit(random) * 3;
            if (pit && std::fabs(length - 2 * radius) < 0.01)
                length += 0.02;
            // Rounded to what a program writes, four places.
            staircase = staircase || (sameWay && length < 2 * radius);
            z = std::round((z - length) * 1e4) / 1e4;
            c.blocks.push_back({1, x, z});
            // Every face has one concave corner: one shorter than the nose is swallowed as a land.
            const double height = step * std::round((0.1 + unit(random) * 2) * 1e4) / 1e4;
            x = l + 1 == lands ? std::max(25.0, x + radius + 1) : x + height;
            c.blocks.push_back({1, x, z});
            lastStep = step;
        }
        const std::string where = "contour " + std::to_string(n) + ", nose " + std::to_string(radius);
        const Outcome outcome = RunContour(c, radius);
        // A first land shorter than the nose before a step up is the approach's to leave: the
        // contour is judged as if the first land began 3 mm earlier, on its own line.
        ContourCase judged = c;
        judged.start.z += 3;
        Follow verdict = Judge(judged, radius);
        if (verdict.byWhereTheFilletLies != whereTheFilletLies)
            verdict.judgement = Judgement::Unclear;
        std::string blocks;
        for (const Block& b : c.blocks)
            blocks += " X" + std::to_string(b.x) + " Z" + std::to_string(b.z);
        if (verdict.judgement == Judgement::Follows) {
            EXPECT_EQ(outcome.error, 0) << where << ": refused at line " << outcome.errorLine << ":" << blocks;
            ++finished;
        } else if (verdict.judgement == Judgement::CannotFollow && !(staircase && outcome.error == 0)) {
            EXPECT_EQ(outcome.error, kMsgToolDoesNotFit) << where << ": " << verdict.why << ":" << blocks;
            EXPECT_TRUE(outcome.moves.empty()) << where;
            ++refused;
        }
        ExpectClear(outcome, Elements(c), radius, where);
        if (::testing::Test::HasFailure())
            return;
    }
    if (whereTheFilletLies) {
        // The generator makes such contours.
        EXPECT_GT(refused + finished, 0);
        return;
    }
    // The generator makes both kinds.
    EXPECT_GT(refused, 0);
    EXPECT_GT(finished, 0);
}

TEST(CompensationVerdict, GeneratedStepsAreRefusedExactlyWhereTheDiscCannotFollow)
{
    RunGeneratedSteps(false);
}

// The same contours where the verdict is set by where the fillet lies: a dent under a land the
// nose rests on before a step up is refused.
TEST(CompensationVerdict, GeneratedStepsLeavingADentUnderALandAreRefused)
{
    RunGeneratedSteps(true);
}

// ---------------------------------------------------------------------------------------------
// The generator. A profile is drawn in its own frame: u along the travel, v towards the air, the
// part below. It starts with a land, ends with a face up above all of it, and is mapped onto an
// outside diameter (G42, travel towards the chuck, air outwards), a bore (G41, air towards the
// axis) or a face (G41, travel towards the axis, air towards +Z).

struct Local {
    double u = 0, v = 0;
};

struct LocalStep {
    bool arc = false;
    Local to, centre;
    bool ccw = false;
    int blocks = 1;
};

struct Profile {
    Local at;
    double heading = 0;  // radians from +u towards +v
    double vLo = 0, vHi = 0, uHi = 0;
    std::vector<LocalStep> steps;
    double smallestCove = 1e300;  // the least radius of an arc curving towards the air

    void Line(double length, double angle, int blocks = 1)
    {
        heading = angle;
        Local to{at.u + length * std::cos(angle), at.v + length * std::sin(angle)};
        steps.push_back({false, to, {}, false, blocks});
        Move(to);
    }
    // An arc of `radius` turning the heading by `turn` (> 0: towards the air, a cove).
    void Turn(double radius, double turn, int blocks = 1)
    {
        const double side = turn > 0 ? 1 : -1;
        const Local centre{at.u - side * radius * std::sin(heading), at.v + side * radius * std::cos(heading)};
        heading += turn;
        const Local to{centre.u + side * radius * std::sin(heading), centre.v - side * radius * std::cos(heading)};
        steps.push_back({true, to, centre, turn > 0, blocks});
        if (turn > 0)
            smallestCove = std::min(smallestCove, radius);
        Move(to);
    }
    void Move(Local to)
    {
        at = to;
        vLo = std::min(vLo, at.v);
        vHi = std::max(vHi, at.v);
        uHi = std::max(uHi, at.u);
    }
};

enum class Family { Outside, Bore, Face };

struct Frame {
    Family family;
    double z0, x0;

    Pt Map(Local p) const
    {
        switch (family) {
        case Family::Outside:
            return {z0 - p.u, x0 + p.v};
        case Family::Bore:
            return {z0 - p.u, x0 - p.v};
        case Family::Face:
            break;
        }
        return {z0 + p.v, x0 - p.u};
    }
    // The outside diameter's frame mirrors the profile: a counter-clockwise arc there is a G02.
    bool Mirrored() const { return family == Family::Outside; }
    int Side() const { return family == Family::Outside ? 42 : 41; }
};

double Round4(double v)
{
    return std::round(v * 1e4) / 1e4;
}

// The kinds of contour the generator makes, one kind of feature per contour.
enum class Kind {
    Groove,
    ChamferedGroove,
    RoundLand,
    ShortFaceRound,
    CoveLand,
    BackStep,
    Undercut,
    Chamfers,
    SplitLine,
    SplitArc,
    StepAfterApproach,
    BackAlong,
    VNotch,
    Valley
};

constexpr const char* kKindNames[] = {"groove",     "chamfered groove", "round, land", "short face, round, land",
                                      "cove, land", "back step",        "undercut",    "chamfers",
                                      "split line", "split arc",  "step after the approach",
                                      "back along itself", "V notch", "valley"};
constexpr const char* kFamilyNames[] = {"outside", "bore", "face"};

// Kinds the calculator does not pass yet, left out of the seeded CI run (the long run takes
// every kind): each with what fails. None at present: every kind runs in CI.
struct Excluded {
    Kind kind;
    const char* why;
};
const std::vector<Excluded> kExcludedInCi = {};

class Generator {
public:
    // inBlocks: every element in 1 to 5 blocks, some as short as 0.001, at coordinates up to 150;
    // else only the elements the kind splits, at coordinates up to 120.
    explicit Generator(unsigned seed, bool inBlocks = false) : m_random(seed), m_inBlocks(inBlocks) {}

    double Uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(m_random); }
    int Count(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_random); }
    bool Coin() { return Count(0, 1) == 1; }

    // A length or radius that keeps 0.01 from `avoid`.
    double Away(double lo, double hi, double avoid)
    {
        double v = Uniform(lo, hi);
        if (std::fabs(v - avoid) < 0.01)
            v = avoid + (v < avoid ? -0.01 : 0.01) * Uniform(1, 3);
        return std::max(v, 0.02);
    }

    void Feature(Profile& p, Kind kind, double r)
    {
        switch (kind) {
        case Kind::Groove:
        case Kind::ChamferedGroove: {
            const double width = Away(1.4 * r, 2.6 * r, 2 * r);
            const double depth = Uniform(0.5, 3);
            const double chamfer =
                kind == Kind::ChamferedGroove ? Uniform(0.1, 0.9) * std::min({0.9 * r, 0.45 * width, 0.45 * depth}) : 0;
            p.Line(depth - chamfer, -kPi / 2);
            if (chamfer > 0)
                p.Line(chamfer * std::numbers::sqrt2, -kPi / 4);
            p.Line(width - 2 * chamfer, 0);
            if (chamfer > 0)
                p.Line(chamfer * std::numbers::sqrt2, kPi / 4);
            p.Line(depth - chamfer, kPi / 2);
            break;
        }
        case Kind::RoundLand:
        case Kind::ShortFaceRound:
            // A face up (longer or shorter than the nose), a round over its edge, a land, a shoulder.
            p.Line(kind == Kind::RoundLand ? Uniform(r + 0.01, r + 2) : Uniform(0.1, 0.95) * r, kPi / 2);
            p.Turn(Uniform(0.2, 2.5), -kPi / 2);
            p.Line(Coin() ? Uniform(0.1, 0.9) * r : Uniform(1.1, 3) * r, 0);
            p.Line(Uniform(0.5, 3), kPi / 2);
            break;
        case Kind::CoveLand:
            p.Line(Uniform(0.2, 2), -kPi / 2);
            p.Turn(Away(0.3 * r, 3 * r, r), kPi / 2);
            p.Line(Coin() ? Uniform(0.1, 0.9) * r : Uniform(1.1, 3) * r, 0);
            p.Line(Uniform(0.5, 3), kPi / 2);
            break;
        case Kind::BackStep:
            // A step down facing the chuck, plain or as a descending chamfer, a land, a shoulder.
            p.Line(Uniform(0.3, 2.5), Coin() ? -kPi / 2 : -Uniform(kPi / 6, kPi / 2));
            p.Line(Uniform(0.2, 3) * r, 0);
            p.Line(Uniform(0.5, 3), Coin() ? kPi / 2 : Uniform(kPi / 3, kPi / 2));
            break;
        case Kind::Undercut: {
            // A step of 60 to 120 degrees from the land before it, down or up, then a land.
            const double turn = Uniform(kPi / 3, 2 * kPi / 3);
            if (Coin()) {
                p.Line(Uniform(0.3, 2), -turn);
                p.Line(Uniform(0.2, 3) * r, 0);
                p.Line(Uniform(0.5, 3), kPi / 2);
            } else {
                p.Line(Uniform(0.3, 2), turn);
                p.Line(Uniform(0.2, 3) * r, 0);
            }
            break;
        }
        case Kind::Chamfers:
            for (int n = Count(2, 4); n > 0; --n) {
                p.Line(Uniform(0.1, 3), 0);
                const double angle = Uniform(kPi / 9, 7 * kPi / 18);
                p.Line(Uniform(0.2, 2), p.vHi - p.at.v > 2 || (p.at.v > -2 && Coin()) ? -angle : angle);
            }
            break;
        case Kind::SplitLine: {
            const double angle = Uniform(kPi / 36, kPi / 3) * (Coin() ? 1 : -1);
            p.Line(std::min(Uniform(2, 10), 3 / std::fabs(std::sin(angle))), angle, Count(2, 5));
            break;
        }
        case Kind::StepAfterApproach:
            // An undercut or a back step as the contour's first element, the approach ending on it.
            Feature(p, Coin() ? Kind::Undercut : Kind::BackStep, r);
            break;
        case Kind::VNotch: {
            // Two flanks down and up again, from a notch narrower than the nose to one it fits.
            const double half = Uniform(0.1, 1.5) * r + 0.05, depth = Uniform(0.1, 1.5);
            const double angle = std::atan2(depth, half);
            p.Line(std::hypot(half, depth), -angle);
            p.Line(std::hypot(half, depth), angle);
            break;
        }
        case Kind::Valley: {
            // A steep chamfer down, a land of 0.1 to 2.5 noses and a shoulder above the start.
            const double depth = Uniform(0.2, 1.5), angle = Uniform(kPi * 5 / 18, kPi * 17 / 36);
            p.Line(depth / std::sin(angle), -angle);
            p.Line(Uniform(0.1, 2.5) * r, 0);
            p.Line(depth + Uniform(0.5, 3), kPi / 2);
            break;
        }
        case Kind::BackAlong: {
            // A straight out and back along itself, part of the way, all of it or past its start:
            // a fin into the air or a slit into the part of no width, or a land run back over.
            const double angle = Coin() ? (Coin() ? kPi / 2 : -kPi / 2) : Uniform(-kPi, kPi);
            const double out = Uniform(0.2, 3);
            p.Line(out, angle);
            p.Line(out * (Coin() ? 1.0 : Uniform(0.3, 1.5)), angle + kPi);
            break;
        }
        case Kind::SplitArc: {
            // Two arcs, the second curving back: a round into a cove or a cove into a round.
            const double radius = Uniform(2, 20);
            const double turn = std::min(Uniform(kPi / 18, kPi / 3), std::acos(std::max(0.0, 1 - 1.5 / radius)));
            const double sense = Coin() ? 1 : -1;
            p.Turn(radius, sense * turn, Count(2, 5));
            p.Turn(Uniform(2, 20), -sense * turn, Count(1, 5));
            break;
        }
        }
    }

    struct Generated {
        ContourCase contour;
        Kind kind;
        Family family;
        double r;
        double smallestCove;
    };

    Generated Make(Kind kind, Family family)
    {
        const double r = std::round(Uniform(0.05, 2.4) * 100) / 100;
        Profile p;
        // The feature right after the approach, with no land before it, in some contours.
        if (kind != Kind::StepAfterApproach && !(kind == Kind::BackAlong && Coin()))
            p.Line(Uniform(2.5, 5), 0);
        for (int n = Count(1, 2); n > 0; --n) {
            Feature(p, kind, r);
            p.Line(Uniform(3 * r + 0.5, 3 * r + 3), 0);
        }
        p.Line(p.vHi - p.at.v + r + Uniform(1, 2), kPi / 2);
        if (m_inBlocks)
            for (LocalStep& s : p.steps)
                s.blocks = Count(1, 5);
        const double far = m_inBlocks ? 140 : 120, wide = m_inBlocks ? 65 : 0;
        Frame frame{family, -Round4(Uniform(0, far)), 0};
        switch (family) {
        case Family::Outside:
            frame.x0 = Round4(Uniform(8, 70 + wide) - p.vLo);
            break;
        case Family::Bore:
            frame.x0 = Round4(Uniform(4, 60 + wide) + p.vHi + r);
            break;
        case Family::Face:
            frame.x0 = Round4(p.uHi + Uniform(3, 50 + wide));
            break;
        }
        ContourCase c{kKindNames[static_cast<int>(kind)], frame.Side(), {}, {}, {}, 0};
        const Pt start = frame.Map({0, 0});
        c.start = {Round4(start.z), Round4(start.x)};
        const Pt from = frame.Map({-3, 3 + r});
        c.from = {Round4(from.z), Round4(from.x)};
        Local at;
        Pt written = c.start;
        for (const LocalStep& s : p.steps) {
            const Local from = at;
            double before = 0;  // where the last block ended, as a fraction of the element
            for (int b = 1; b <= s.blocks; ++b) {
                // Blocks end at points along the element, unevenly, rounded to four places; with
                // inBlocks, a third of them 0.001 to 0.01 long.
                double f = b == s.blocks ? 1.0 : (b + Uniform(-0.3, 0.3)) / s.blocks;
                if (m_inBlocks && b < s.blocks && Count(0, 2) == 0)
                    f = std::min(before + Uniform(0.001, 0.01) / StepLength(from, s), (before + 1) / 2);
                f = std::max(f, before);
                before = f;
                Local to;
                if (!s.arc) {
                    to = {from.u + f * (s.to.u - from.u), from.v + f * (s.to.v - from.v)};
                } else {
                    const double a0 = std::atan2(from.v - s.centre.v, from.u - s.centre.u);
                    double sweep = std::atan2(s.to.v - s.centre.v, s.to.u - s.centre.u) - a0;
                    if (s.ccw && sweep < 0)
                        sweep += 2 * kPi;
                    if (!s.ccw && sweep > 0)
                        sweep -= 2 * kPi;
                    const double radius = std::hypot(from.u - s.centre.u, from.v - s.centre.v);
                    to = {s.centre.u + radius * std::cos(a0 + f * sweep),
                          s.centre.v + radius * std::sin(a0 + f * sweep)};
                }
                const Pt end = frame.Map(to);
                const Pt rounded{Round4(end.z), Round4(end.x)};
                if (!s.arc) {
                    c.blocks.push_back({1, rounded.x, rounded.z});
                } else {
                    const Pt centre = frame.Map(s.centre);
                    const int g = s.ccw != frame.Mirrored() ? 3 : 2;
                    c.blocks.push_back(
                        {g, rounded.x, rounded.z, Round4(centre.x - written.x), Round4(centre.z - written.z)});
                }
                written = rounded;
            }
            at = s.to;
        }
        return {c, kind, family, r, p.smallestCove};
    }

private:
    static double StepLength(Local from, const LocalStep& s)
    {
        if (!s.arc)
            return std::hypot(s.to.u - from.u, s.to.v - from.v);
        const double radius = std::hypot(from.u - s.centre.u, from.v - s.centre.v);
        const double a0 = std::atan2(from.v - s.centre.v, from.u - s.centre.u);
        const double a1 = std::atan2(s.to.v - s.centre.v, s.to.u - s.centre.u);
        double sweep = std::fabs(a1 - a0);
        return radius * std::min(sweep, 2 * kPi - sweep);
    }

    std::mt19937 m_random;
    bool m_inBlocks;
};

// The blocks as a program writes them (X as a radius), for a failure's report.
std::string Program(const Generator::Generated& g)
{
    std::ostringstream out;
    out.precision(10);
    out << "nose " << g.r << ", G" << g.contour.side << " from X" << g.contour.from.x << " Z" << g.contour.from.z
        << " to X" << g.contour.start.x << " Z" << g.contour.start.z << ":";
    for (const Block& b : g.contour.blocks) {
        out << " / G" << b.g << " X" << b.x << " Z" << b.z;
        if (b.g != 1)
            out << " I" << b.i << " K" << b.k;
    }
    return out.str();
}

unsigned EnvNumber(const char* name, unsigned otherwise)
{
    const char* v = std::getenv(name);
    return v != nullptr ? static_cast<unsigned>(std::strtoul(v, nullptr, 10)) : otherwise;
}

bool ExcludedInCi(Kind kind)
{
    return std::any_of(kExcludedInCi.begin(), kExcludedInCi.end(), [&](const Excluded& e) { return e.kind == kind; });
}

// Which verdicts a run of generated contours judges: none (the cut only), those the fillet's
// tangent length sets, or every one.
enum class Verdicts { None, ByTangentLength, All };

// Runs `count` generated contours, the kinds in turn and each kind over the three families: the
// nose clear of the part along whatever was sent, nothing sent of a refused contour, and the
// calculator's verdict against the disc's, those `verdicts` takes. Kinds the CI run leaves out are
// generated (the same contours come for every selection) but judged only with `allKinds`. Failures
// are counted by family, kind and what went wrong, the first of each kind printed as a program.
// inBlocks: the generator's, every element in blocks.
void RunGenerated(const std::vector<Kind>& kinds, unsigned seed, unsigned count, bool allKinds, Verdicts judged,
                  bool inBlocks = false)
{
    const bool verdicts = judged != Verdicts::None;
    Generator generator(seed, inBlocks);
    std::map<std::string, int> failures;
    std::map<std::string, int> unclear;  // verdicts the disc's geometry leaves open: cut-checked only
    int followed = 0, notFollowed = 0;
    const unsigned kindCount = static_cast<unsigned>(kinds.size());
    // Only the kinds whose name holds ZELVO_CONTOUR_ONLY, for looking into one kind over many seeds.
    const char* only = std::getenv("ZELVO_CONTOUR_ONLY");
    for (unsigned n = 0; n < count; ++n) {
        const Kind kind = kinds[n % kindCount];
        const Family family = static_cast<Family>((n / kindCount) % 3);
        const Generator::Generated g = generator.Make(kind, family);
        if ((!allKinds && ExcludedInCi(kind)) || (only != nullptr && std::string(g.contour.name).find(only) == std::string::npos))
            continue;
        const std::string name = std::string(kFamilyNames[static_cast<int>(family)]) + " " + g.contour.name;
        const Follow verdict = Judge(g.contour, g.r);
        const bool taken = judged == Verdicts::All || (verdicts && !verdict.byWhereTheFilletLies);
        const Judgement judgement = taken ? verdict.judgement : Judgement::Unclear;
        if (verdicts && judgement == Judgement::Unclear)
            ++unclear[name + ": " + verdict.why.substr(0, verdict.why.find(" at Z"))];
        const Outcome outcome = RunContour(g.contour, g.r);
        const std::vector<Element> elements = Elements(g.contour);
        // What went wrong: the kind of failure, then its particulars.
        std::vector<std::pair<std::string, std::string>> wrong;
        if (judgement == Judgement::Follows) {
            ++followed;
            // A cove smaller than the nose is refused with 4510 by rule, whatever the disc does.
            const bool coveRule = outcome.error == kMsgArcSmallerThanTool && g.smallestCove < g.r;
            if (outcome.error != 0 && !coveRule)
                wrong.push_back(
                    {"refused though the disc follows",
                     "error " + std::to_string(outcome.error) + " at line " + std::to_string(outcome.errorLine)});
        } else if (judgement == Judgement::CannotFollow) {
            ++notFollowed;
            if (outcome.error == 0)
                wrong.push_back({"accepted though the disc cannot follow", verdict.why});
        }
        if (outcome.error != 0 && !outcome.moves.empty())
            wrong.push_back({"refused after sending moves", std::to_string(outcome.moves.size()) + " moves, error " +
                                                                std::to_string(outcome.error) + " at line " +
                                                                std::to_string(outcome.errorLine)});
        int line = 0;
        const double cut = DeepestCut(outcome, elements, g.r, &line);
        if (cut > kAllowance)
            wrong.push_back({"a sent move takes the nose into the part",
                             std::to_string(cut) + " deep along line " + std::to_string(line) +
                                 (outcome.error != 0 ? ", then refused" : ", run to its end")});
        for (const auto& [what, particulars] : wrong)
            if (failures[name + ": " + what]++ == 0)
                ADD_FAILURE() << "contour " << n << " (seed " << seed << "), " << name << ": " << what << " ("
                              << particulars << ")\n  " << Program(g);
    }
    for (const auto& [what, times] : failures)
        std::cout << "  " << times << " x " << what << "\n";
    for (const auto& [what, times] : unclear)
        std::cout << "  " << times << " x " << what << " (not judged)\n";
    if (verdicts) {
        // The generator makes both verdicts.
        EXPECT_GT(followed, 0);
        EXPECT_GT(notFollowed, 0);
    }
}

// Generated contours of every family and kind, each with a nose of 0.05 to 2.4: the calculator's
// verdict against the disc's, and the nose clear of the part along whatever was sent. The seed, the
// number of contours and whether the kinds the CI run leaves out are taken come from
// ZELVO_CONTOUR_SEED, ZELVO_CONTOUR_COUNT and ZELVO_CONTOUR_ALL_KINDS.
TEST(CompensationProperty, GeneratedContoursAreCutExactlyWhereTheDiscFollows)
{
    std::vector<Kind> kinds;
    for (int k = 0; k <= static_cast<int>(Kind::SplitArc); ++k)
        kinds.push_back(static_cast<Kind>(k));
    RunGenerated(kinds, EnvNumber("ZELVO_CONTOUR_SEED", 103), EnvNumber("ZELVO_CONTOUR_COUNT", 70),
                 EnvNumber("ZELVO_CONTOUR_ALL_KINDS", 0) != 0, Verdicts::ByTangentLength);
}

// Contours whose first element is an undercut or a back step (the approach ends on it), and
// contours that turn back along themselves (fins, slits, lands run back over): whatever the
// verdict, no sent move takes the nose into the part, and nothing of a refused one is sent. Their
// verdicts are not judged: the disc's judge does not know what the part is like before the
// contour's first point (the approach is no element), nor which side of a corner turning by a
// half turn is air.
TEST(CompensationProperty, ContoursTurningBackOrStartingOnAStepNeverTakeTheNoseIntoThePart)
{
    const unsigned seed = EnvNumber("ZELVO_CONTOUR_SEED", 103);
    const unsigned count = EnvNumber("ZELVO_CONTOUR_COUNT", 30);
    RunGenerated({Kind::StepAfterApproach}, seed, count, true, Verdicts::None);
    RunGenerated({Kind::BackAlong}, seed, count, true, Verdicts::None);
}

// The kinds whose contours the disc's judge decides: every kind but those starting on a step or
// turning back along themselves.
std::vector<Kind> JudgedKinds()
{
    std::vector<Kind> kinds;
    for (int k = 0; k <= static_cast<int>(Kind::Valley); ++k)
        if (static_cast<Kind>(k) != Kind::StepAfterApproach && static_cast<Kind>(k) != Kind::BackAlong)
            kinds.push_back(static_cast<Kind>(k));
    return kinds;
}

// Every kind of contour (V notches and valleys too) over the three families, every element in 1 to
// 5 blocks (walls, bottoms, lands and arcs; some blocks 0.001 to 0.01 long), at coordinates up to
// 150, each verdict judged by the fillet rule: refused exactly where some point of the contour
// stays farther than the allowance from every place the nose reaches, outside the fillets of the
// concave corners. Seed and count from ZELVO_CONTOUR_SEED and ZELVO_CONTOUR_COUNT.
TEST(CompensationProperty, EveryKindInBlocksIsRefusedExactlyWhereMaterialIsLeftBeyondTheFillets)
{
    RunGenerated(JudgedKinds(), EnvNumber("ZELVO_CONTOUR_SEED", 103), EnvNumber("ZELVO_CONTOUR_COUNT", 48), true,
                 Verdicts::All, true);
}

}  // namespace

namespace {

// A program in the form the failures are printed in ("nose R, G42 from X.. Z.. to X.. Z..: / G1
// X.. Z.. / G2 X.. Z.. I.. K.."), and its nose.
ContourCase ParseProgram(const std::string& text, double& r)
{
    std::string program(text);
    for (char& ch : program)
        if (ch == ',' || ch == ':' || ch == '/')
            ch = ' ';
    std::istringstream in(program);
    std::string word;
    r = 0;
    ContourCase c{"program", 42, {}, {}, {}, 0};
    Block* block = nullptr;
    int point = 0;  // 1: from, 2: to
    while (in >> word) {
        if (word == "nose") {
            in >> r;
        } else if (word == "from") {
            point = 1;
        } else if (word == "to") {
            point = 2;
        } else if (word[0] == 'G') {
            const int g = std::stoi(word.substr(1));
            if (g == 41 || g == 42) {
                c.side = g;
            } else {
                c.blocks.push_back({g, 0, 0});
                block = &c.blocks.back();
                point = 0;
            }
        } else {
            const double v = std::stod(word.substr(1));
            Pt* p = point == 1 ? &c.from : point == 2 ? &c.start : nullptr;
            if (p != nullptr)
                (word[0] == 'X' ? p->x : p->z) = v;
            else if (block != nullptr)
                (word[0] == 'X' ? block->x : word[0] == 'Z' ? block->z : word[0] == 'I' ? block->i : block->k) = v;
        }
    }
    return c;
}

// One program in the form the failures are printed in ("nose R, G42 from X.. Z.. to X.. Z..: / G1
// X.. Z.. / G2 X.. Z.. I.. K.."), from ZELVO_CONTOUR_PROGRAM: the disc's verdict, the calculator's
// and the moves sent, for looking into a failure of the long run. Skipped without it.
TEST(CompensationProperty, OneProgramFromTheEnvironment)
{
    const char* text = std::getenv("ZELVO_CONTOUR_PROGRAM");
    if (text == nullptr)
        GTEST_SKIP() << "ZELVO_CONTOUR_PROGRAM not set";
    double r = 0;
    const ContourCase c = ParseProgram(text, r);
    const Follow verdict = Judge(c, r);
    const Outcome outcome = RunContour(c, r);
    int line = 0;
    const double cut = DeepestCut(outcome, Elements(c), r, &line);
    std::cout << "disc: "
              << (verdict.judgement == Judgement::Follows        ? "follows"
                  : verdict.judgement == Judgement::CannotFollow ? "cannot follow"
                                                                 : "unclear")
              << " " << verdict.why << "\ncalculator: error " << outcome.error << " at line " << outcome.errorLine << " " << outcome.text
              << ", deepest cut " << cut << " along line " << line << "\n";
    for (const Sent& m : outcome.moves)
        std::cout << "  line " << m.line << " G" << m.function << " from Z" << m.piece.start.z << " X"
                  << m.piece.start.x << " to Z" << m.piece.end.z << " X" << m.piece.end.x << "\n";
}

// Generated contours (as their failures were printed) on which the calculator and the disc's judge
// once disagreed, each with the verdict worked out by hand: the calculator's (runs or 4511), and
// the judge's, which leaves a contour open where its points cannot tell.
TEST(CompensationCases, GeneratedContoursGetTheirVerdicts)
{
    struct Case {
        const char* name;
        const char* program;
        bool runs;
        Judgement judged;
        int errorLine = 0;  // the line the refusal names (0: not asked)
    };
    const Case cases[] = {
        // Facing, nose 2.26: a face up of 1.05, a round of 1.016 over its edge (its last block's end
        // 1e-4 off the circle of the first), a land. The round's offset and the land's meet within
        // the meeting tolerance: no stretch of either is run on there, and the nose goes from the
        // first face's path round the round onto the land's.
        {"round over a short face",
         "nose 2.26, G41 from X29.5328 Z2.416 to X26.5328 Z-2.844: / G1 X22.285 Z-2.844 / G1 X22.285 Z-2.289 / "
         "G1 X22.285 Z-1.7972 / G2 X22.2005 Z-1.3914 I-1.0158 K-0 / G2 X22.038 Z-1.1332 I-0.9313 K-0.4058 / "
         "G2 X21.5645 Z-0.8252 I-0.7688 K-0.664 / G2 X21.2692 Z-0.7813 I-0.2953 K-0.972 / G1 X20.1065 Z-0.7813 / "
         "G1 X17.4152 Z-0.7813 / G1 X17.4152 Z1.6703 / G1 X8.159 Z1.6703 / G1 X8.159 Z5.8793",
         true, Judgement::Follows},
        // Boring, nose 0.47: a pocket 0.31 deep, its way in a chamfer of 0.39 at 52 degrees, its
        // bottom 0.47, its far wall 0.78 high. The disc tangent to the chamfer at its top edge
        // comes 0.067 into the far wall, more than the 0.031 a disc tangent 0.031 (the reach of
        // one 1 micrometre from the edge) or one spacing of the points further down could escape:
        // the disc pivots on the edge, and the chamfer lies up to 0.073 under its tangent there,
        // 0.004 beyond the nose 0.02 below the edge: refused. The judge's slack (0.076) leaves
        // that depth open.
        {"pocket behind an edge",
         "nose 0.47, G41 from X43.4874 Z-56.9119 to X46.9574 Z-59.9119: / G1 X46.9574 Z-62.6361 / "
         "G1 X47.2679 Z-62.875 / G1 X47.2679 Z-63.3406 / G1 X46.4836 Z-63.4376 / G1 X46.4836 Z-66.504 / "
         "G1 X47.8339 Z-68.5888 / G1 X47.8339 Z-69.2613 / G1 X46.6098 Z-69.2613 / G1 X46.6098 Z-72.9197 / "
         "G1 X44.7206 Z-72.9197",
         false, Judgement::Unclear},
        // Outside turning, nose 0.72: a chamfer down of 0.56 at 55 degrees (its first blocks a few
        // micrometres long), a land of 0.84, a shoulder. The disc pivots on the chamfer's top edge
        // (the disc tangent to the chamfer there comes into the shoulder by more than the points
        // tell) and the chamfer lies under its tangent there: refused. Whether the judge's disc
        // touches the edge as a rest turns on the allowance.
        {"valley behind an edge",
         "nose 0.72, G42 from X53.2234 Z-39.12 to X49.5034 Z-42.12: / G1 X49.5034 Z-43.9933 / "
         "G1 X49.5034 Z-46.4463 / G1 X49.5003 Z-46.4485 / G1 X49.494 Z-46.4529 / G1 X49.1178 Z-46.7138 / "
         "G1 X48.9425 Z-46.8354 / G1 X48.9425 Z-47.6758 / G1 X50.5821 Z-47.6758 / G1 X50.5821 Z-51.233 / "
         "G1 X52.6357 Z-51.233",
         false, Judgement::Unclear},
        // Facing, nose 1.22: a step down of 2.46, a bottom of 1.74 and a wall back up at 73
        // degrees to 0.58 below the step's top. The disc tangent to that wall at its top edge
        // comes 0.068 into the step, more further down: it pivots on the edge, resting on the
        // step 1.25 above the bottom, whose far corner lies 0.30 under its tangent at the edge,
        // beyond the fillet: refused. (The judge took the edge for a rest within its slack of
        // 0.104, the pit for the fillet of the step and the wall.)
        {"narrow pit behind an edge",
         "nose 1.22, G41 from X58.1964 Z-87.9639 to X55.1964 Z-92.1839: / G1 X51.4719 Z-92.1839 / "
         "G1 X51.4719 Z-92.7961 / G1 X51.4719 Z-92.8004 / G1 X51.4719 Z-93.7406 / G1 X51.4719 Z-94.6423 / "
         "G1 X50.5071 Z-94.6423 / G1 X49.7366 Z-94.6423 / G1 X49.6064 Z-94.2225 / G1 X49.5043 Z-93.8931 / "
         "G1 X49.3644 Z-93.4418 / G1 X49.2837 Z-93.1815 / G1 X49.1544 Z-92.7644 / G1 X49.1449 Z-92.7644 / "
         "G1 X42.7272 Z-92.7644 / G1 X42.7272 Z-89.2608",
         false, Judgement::CannotFollow},
        // Facing, nose 2.31: a valley whose way in starts with a block 0.006 long, shorter than
        // the step the verdict measures at. The nose rounding the edge before it reaches the
        // whole block (0.0004 beyond its radius at the block's middle); only what the nose
        // reaches as it pivots on an end bounds the stretch beyond, and nothing of the block is
        // left beyond its reach: it runs.
        {"valley whose way in starts with a block shorter than a step",
         "nose 2.31, G41 from X87.95 Z-84.1108 to X84.95 Z-89.4208: / G1 X83.5769 Z-89.4208 / G1 X83.5722 Z-89.4208 / "
         "G1 X81.6349 Z-89.4208 / G1 X80.6402 Z-89.4208 / G1 X80.6368 Z-89.426 / G1 X80.1059 Z-90.2361 / "
         "G1 X75.391 Z-90.2361 / G1 X75.391 Z-89.5103 / G1 X75.391 Z-89.5062 / G1 X75.391 Z-88.1822 / "
         "G1 X75.391 Z-87.4309 / G1 X73.9779 Z-87.4309 / G1 X71.9567 Z-87.4309 / G1 X70.954 Z-87.4309 / "
         "G1 X68.5693 Z-87.4309 / G1 X67.3728 Z-87.4309 / G1 X67.2554 Z-87.7013 / G1 X67.2526 Z-87.7076 / "
         "G1 X67.0935 Z-88.0743 / G1 X64.9125 Z-88.0743 / G1 X64.9061 Z-88.0743 / G1 X61.5029 Z-88.0743 / "
         "G1 X61.5029 Z-86.9857 / G1 X61.5029 Z-86.9838 / G1 X61.5029 Z-84.9896 / G1 X59.4615 Z-84.9896 / "
         "G1 X57.9161 Z-84.9896 / G1 X56.3625 Z-84.9896 / G1 X55.295 Z-84.9896 / G1 X53.3892 Z-84.9896 / "
         "G1 X53.3892 Z-83.1204 / G1 X53.3892 Z-80.9318",
         true, Judgement::Follows},
        // Outside V notch, nose 1.25: the nose pivots on both top edges and leaves 0.28 at the
        // bottom; the first flank's first block is 0.0033 long and a tenth of a degree off the
        // flank, too short for the nose to rest on (a disc tangent to it cuts the other flank).
        {"V notch whose flank starts with a block too short to rest on",
         "nose 1.25, G42 from X139.5834 Z-34.0369 to X135.3334 Z-37.0369: / G1 X135.3334 Z-37.0395 / "
         "G1 X135.3334 Z-39.57 / G1 X135.3334 Z-41.3262 / G1 X135.3313 Z-41.3288 / G1 X135.1744 Z-41.5239 / "
         "G1 X135.1253 Z-41.585 / G1 X135.0534 Z-41.6744 / G1 X134.9707 Z-41.7772 / G1 X134.9765 Z-41.7844 / "
         "G1 X135.11 Z-41.9504 / G1 X135.1685 Z-42.0232 / G1 X135.28 Z-42.1618 / G1 X135.3334 Z-42.2282 / "
         "G1 X135.3334 Z-43.5105 / G1 X135.3334 Z-45.4719 / G1 X135.3334 Z-46.2728 / G1 X135.3334 Z-48.0345 / "
         "G1 X136.04 Z-48.0345 / G1 X137.0944 Z-48.0345 / G1 X137.1033 Z-48.0345 / G1 X138.4892 Z-48.0345",
         false, Judgement::CannotFollow},
        // Boring, nose 2.27: a chamfer down, a land of 0.996, a chamfer of 0.358, a bore. The
        // circle tangent to the lines of the land and the short chamfer touches both beyond
        // their ends, and the path passes over the land's first edge and the chamfer's last
        // (their offsets meet before the land starts). Yet a disc rests on the land 0.103 from
        // its start as it touches the chamfer's last edge, clear of the part: it pivots on that
        // edge only, and the 0.08 it leaves lies within the fillet of the land and its tangent
        // there: it runs.
        {"short bore chamfer after a land",
         "nose 2.27, G41 from X40.3637 Z-25.8172 to X45.6337 Z-28.8172: / G1 X45.6337 Z-32.9793 / "
         "G1 X45.6337 Z-34.6649 / G1 X44.2221 Z-35.7196 / G1 X44.2221 Z-36.7156 / G1 X43.9342 Z-36.9289 / "
         "G1 X43.9342 Z-44.2771 / G1 X39.9144 Z-44.2771",
         true, Judgement::Follows},
        // Facing, nose 1.95: the same on a face, a land of 1.025 and a chamfer of 0.489 turning
        // 63 degrees from it; the disc rests on the land 0.017 from its start and pivots on the
        // chamfer's last edge, leaving 0.11 within that fillet: it runs.
        {"short face chamfer after a land",
         "nose 1.95, G41 from X45.8551 Z-26.099 to X42.8551 Z-31.049: / G1 X39.6457 Z-31.049 / "
         "G1 X38.2543 Z-31.049 / G1 X36.6266 Z-30.2637 / G1 X35.6021 Z-30.2637 / G1 X35.381 Z-29.8278 / "
         "G1 X28.0827 Z-29.8278 / G1 X25.2981 Z-29.8278 / G1 X24.2578 Z-30.6619 / G1 X21.8144 Z-30.6619 / "
         "G1 X20.4434 Z-31.1847 / G1 X17.6278 Z-31.1847 / G1 X16.7844 Z-30.1498 / G1 X9.5354 Z-30.1498 / "
         "G1 X9.5354 Z-26.3666",
         true, Judgement::Follows},
        // The bore chamfer's contour the other way round: the disc rests on the land at the end
        // of the stretch and pivots on the chamfer's edge at its start: it runs.
        {"short bore chamfer before a land",
         "nose 2.27, G42 from X36.9144 Z-41.2771 to X39.9144 Z-44.2771: / G1 X43.9342 Z-44.2771 / "
         "G1 X43.9342 Z-36.9289 / G1 X44.2221 Z-36.7156 / G1 X44.2221 Z-35.7196 / G1 X45.6337 Z-34.6649 / "
         "G1 X45.6337 Z-28.8172 / G1 X45.6337 Z-25.8172",
         true, Judgement::Follows},
        // Facing, nose 2.13: a pit of a chamfer down 0.81 and a land of 0.43 between two convex
        // edges 1.0 apart. The disc touching both edges keeps out of the part and leaves 0.14 at the
        // pit's bottom: bridged from edge to edge, no fillet (the circle tangent to the chamfer's and
        // the land's lines touches neither within its ends). The path, leaving the far edge too,
        // rests on the face beyond: the pit was once taken as that rest's fillet and accepted.
        // Refused at the pit's bottom, under the chamfer's line.
        {"pit of a chamfer and a land bridged before a face",
         "nose 2.13, G41 from X56.9878 Z-39.7053 to X53.9878 Z-44.8353: / G1 X50.2944 Z-44.8353 / "
         "G1 X48.8158 Z-44.8353 / G1 X47.9418 Z-44.2149 / G1 X46.8279 Z-44.2149 / G1 X46.5134 Z-44.9557 / "
         "G1 X46.0833 Z-44.9557 / G1 X45.6979 Z-45.4498 / G1 X36.8926 Z-45.4498 / G1 X36.8926 Z-40.6921",
         false, Judgement::CannotFollow, 8},
        // Outside, nose 2.27: chamfers and lands in blocks of 0.001-4 mm; a pit of a chamfer of 0.63
        // and a land of 0.47 between two edges 0.98 apart, which the nose bridges (0.10 left beyond
        // every clear disc). The path touches the far edge, but no disc rests on the chamfer after
        // it: it was taken as a rest at that chamfer's foot and the pit accepted. Refused at the
        // pit's bottom, under the chamfer's line, not at a short block 17 mm before whose offset
        // runs back (the nose passes it).
        {"pit of a chamfer and a land bridged before a chamfer too short to rest on",
         "nose 2.27, G42 from X42.2941 Z-10.5921 to X37.0241 Z-13.5921: / G1 X37.0241 Z-13.5948 / "
         "G1 X37.0241 Z-14.9922 / G1 X37.0241 Z-15.8112 / G1 X37.0241 Z-16.527 / G1 X37.0241 Z-18.3877 / "
         "G1 X36.9447 Z-18.4617 / G1 X36.8341 Z-18.5647 / G1 X36.8331 Z-18.5657 / G1 X36.6171 Z-18.7669 / "
         "G1 X36.5223 Z-18.8552 / G1 X36.5223 Z-19.2318 / G1 X36.5223 Z-19.2361 / G1 X36.5223 Z-19.9149 / "
         "G1 X36.5223 Z-20.0965 / G1 X36.5223 Z-20.5121 / G1 X35.9169 Z-21.2146 / G1 X35.9169 Z-22.7695 / "
         "G1 X35.8287 Z-22.8112 / G1 X35.7171 Z-22.8641 / G1 X35.6124 Z-22.9137 / G1 X35.6124 Z-26.2802 / "
         "G1 X35.6124 Z-31.5305 / G1 X35.6124 Z-32.0147 / G1 X35.6124 Z-32.4246 / G1 X35.6124 Z-32.74 / "
         "G1 X35.6124 Z-33.2404 / G1 X35.6124 Z-33.6245 / G1 X35.8594 Z-34.1613 / G1 X36.0478 Z-34.5708 / "
         "G1 X36.0478 Z-34.5739 / G1 X36.0478 Z-36.0593 / G1 X36.0478 Z-36.7035 / G1 X37.0528 Z-37.3966 / "
         "G1 X37.0528 Z-37.9926 / G1 X37.0528 Z-38.0017 / G1 X37.0528 Z-39.0249 / G1 X37.0528 Z-39.0318 / "
         "G1 X37.0528 Z-40.0643 / G1 X37.0455 Z-40.0695 / G1 X37.0429 Z-40.0714 / G1 X36.5457 Z-40.4293 / "
         "G1 X36.5457 Z-40.5716 / G1 X36.5457 Z-40.777 / G1 X36.5457 Z-40.8981 / G1 X35.5712 Z-41.3739 / "
         "G1 X35.5712 Z-43.8127 / G1 X35.5712 Z-47.5159 / G1 X35.5712 Z-51.0548 / G1 X37.7936 Z-51.0548 / "
         "G1 X37.8001 Z-51.0548 / G1 X40.7252 Z-51.0548",
         false, Judgement::CannotFollow, 44},
        // A bore valley whose entry chamfer starts 0.001 past the land's end (a block too short to
        // go anywhere between them): the disc pivots on that edge and rests on the valley's land.
        {"bore valley after a dropped short block",
         "nose 2.24, G41 from X71.8553 Z-129.5912 to X77.0953 Z-132.5912: / G1 X77.0953 Z-132.5936 / "
         "G1 X77.0953 Z-132.5989 / G1 X77.0953 Z-135.4843 / G1 X77.0963 Z-135.4846 / G1 X78.0053 Z-135.7721 / "
         "G1 X78.0053 Z-135.7754 / G1 X78.0053 Z-137.9555 / G1 X78.0053 Z-137.9598 / G1 X78.0053 Z-140.598 / "
         "G1 X77.996 Z-140.598 / G1 X76.0717 Z-140.598 / G1 X76.0717 Z-140.6049 / G1 X76.0717 Z-140.6129 / "
         "G1 X76.0717 Z-147.3808 / G1 X76.0717 Z-150.0025 / G1 X76.0684 Z-150.0025 / G1 X74.7633 Z-150.0025 / "
         "G1 X73.8553 Z-150.0025 / G1 X73.8469 Z-150.0025 / G1 X72.258 Z-150.0025",
         true, Judgement::Follows},
        // Bore chamfers, nose 2.33: the disc pivots on an edge and rests on the bore, but where it
        // would first touch the edge lies past the bore's start, in the corner of a short chamfer
        // before it: the rest is that start, and the chamfer lies within its fillet.
        {"bore chamfers, the rest bounded by the bore's start",
         "nose 2.33, G41 from X57.1129 Z-1.7183 to X62.4429 Z-4.7183: / G1 X62.4429 Z-4.7219 / "
         "G1 X62.4429 Z-4.7277 / G1 X62.4429 Z-8.1134 / G1 X62.4429 Z-8.9237 / G1 X62.4429 Z-10.8481 / "
         "G1 X61.9679 Z-11.9525 / G1 X61.6726 Z-12.6392 / G1 X61.6726 Z-13.0024 / G1 X61.6726 Z-13.6631 / "
         "G1 X61.6726 Z-13.6702 / G1 X61.6726 Z-14.3717 / G1 X61.6726 Z-14.8853 / G1 X61.4175 Z-15.0079 / "
         "G1 X61.4102 Z-15.0114 / G1 X60.9102 Z-15.2518 / G1 X60.4714 Z-15.4627 / G1 X60.2631 Z-15.5628 / "
         "G1 X60.2631 Z-16.0719 / G1 X60.2595 Z-16.0805 / G1 X60.2582 Z-16.0835 / G1 X60.1421 Z-16.3549 / "
         "G1 X60.1421 Z-16.9062 / G1 X60.1421 Z-17.884 / G1 X60.1421 Z-18.5447 / G1 X60.1421 Z-19.1906 / "
         "G1 X60.5215 Z-19.5041 / G1 X60.8033 Z-19.737 / G1 X61.1287 Z-20.006 / G1 X61.1287 Z-27.7727 / "
         "G1 X61.1287 Z-28.0708 / G1 X61.1287 Z-28.555 / G1 X61.1287 Z-28.5617 / G1 X61.1287 Z-29.3947 / "
         "G1 X61.1287 Z-29.7399 / G1 X61.7419 Z-30.6425 / G1 X62.1755 Z-31.2807 / G1 X62.1755 Z-31.9062 / "
         "G1 X62.1755 Z-32.7166 / G1 X62.3431 Z-32.7824 / G1 X62.471 Z-32.8326 / G1 X62.471 Z-33.2763 / "
         "G1 X62.471 Z-33.2791 / G1 X62.471 Z-34.0437 / G1 X62.5821 Z-34.1208 / G1 X62.7185 Z-34.2154 / "
         "G1 X62.7185 Z-36.2294 / G1 X62.7185 Z-38.8669 / G1 X62.7185 Z-39.7939 / G1 X62.7185 Z-42.4177 / "
         "G1 X62.7125 Z-42.4177 / G1 X60.3966 Z-42.4177 / G1 X58.5818 Z-42.4177 / G1 X57.6929 Z-42.4177 / "
         "G1 X56.2014 Z-42.4177",
         true, Judgement::Follows},
        // The first of these pits with its chamfer written in 80 blocks of 0.01, their ends rounded
        // to 4 decimals (turns of up to a degree left between them). The nose rounding the edge
        // before the chamfer reaches the chamfer's first blocks whole, so the edge bounds no stretch
        // the verdict leaves; the pit, still 0.14 deep beyond the disc on both edges, was accepted.
        // The judge leaves it open (the rounding's tiny edges lie within its slack).
        {"pit of a chamfer in 80 rounded blocks and a land bridged before a face",
         "nose 2.13, G41 from X56.9878 Z-39.7053 to X53.9878 Z-44.8353: / G1 X50.2944 Z-44.8353 / "
         "G1 X48.8158 Z-44.8353 / G1 X47.9418 Z-44.2149 / G1 X46.8279 Z-44.2149 / G1 X46.824 Z-44.2242 / "
         "G1 X46.82 Z-44.2334 / G1 X46.8161 Z-44.2427 / G1 X46.8122 Z-44.2519 / G1 X46.8082 Z-44.2612 / "
         "G1 X46.8043 Z-44.2705 / G1 X46.8004 Z-44.2797 / G1 X46.7965 Z-44.289 / G1 X46.7925 Z-44.2982 / "
         "G1 X46.7886 Z-44.3075 / G1 X46.7847 Z-44.3168 / G1 X46.7807 Z-44.326 / G1 X46.7768 Z-44.3353 / "
         "G1 X46.7729 Z-44.3445 / G1 X46.7689 Z-44.3538 / G1 X46.765 Z-44.3631 / G1 X46.7611 Z-44.3723 / "
         "G1 X46.7571 Z-44.3816 / G1 X46.7532 Z-44.3908 / G1 X46.7493 Z-44.4001 / G1 X46.7453 Z-44.4094 / "
         "G1 X46.7414 Z-44.4186 / G1 X46.7375 Z-44.4279 / G1 X46.7336 Z-44.4371 / G1 X46.7296 Z-44.4464 / "
         "G1 X46.7257 Z-44.4557 / G1 X46.7218 Z-44.4649 / G1 X46.7178 Z-44.4742 / G1 X46.7139 Z-44.4834 / "
         "G1 X46.71 Z-44.4927 / G1 X46.706 Z-44.502 / G1 X46.7021 Z-44.5112 / G1 X46.6982 Z-44.5205 / "
         "G1 X46.6942 Z-44.5297 / G1 X46.6903 Z-44.539 / G1 X46.6864 Z-44.5483 / G1 X46.6824 Z-44.5575 / "
         "G1 X46.6785 Z-44.5668 / G1 X46.6746 Z-44.576 / G1 X46.6706 Z-44.5853 / G1 X46.6667 Z-44.5946 / "
         "G1 X46.6628 Z-44.6038 / G1 X46.6589 Z-44.6131 / G1 X46.6549 Z-44.6223 / G1 X46.651 Z-44.6316 / "
         "G1 X46.6471 Z-44.6409 / G1 X46.6431 Z-44.6501 / G1 X46.6392 Z-44.6594 / G1 X46.6353 Z-44.6686 / "
         "G1 X46.6313 Z-44.6779 / G1 X46.6274 Z-44.6872 / G1 X46.6235 Z-44.6964 / G1 X46.6195 Z-44.7057 / "
         "G1 X46.6156 Z-44.7149 / G1 X46.6117 Z-44.7242 / G1 X46.6077 Z-44.7335 / G1 X46.6038 Z-44.7427 / "
         "G1 X46.5999 Z-44.752 / G1 X46.596 Z-44.7612 / G1 X46.592 Z-44.7705 / G1 X46.5881 Z-44.7798 / "
         "G1 X46.5842 Z-44.789 / G1 X46.5802 Z-44.7983 / G1 X46.5763 Z-44.8075 / G1 X46.5724 Z-44.8168 / "
         "G1 X46.5684 Z-44.8261 / G1 X46.5645 Z-44.8353 / G1 X46.5606 Z-44.8446 / G1 X46.5566 Z-44.8538 / "
         "G1 X46.5527 Z-44.8631 / G1 X46.5488 Z-44.8724 / G1 X46.5448 Z-44.8816 / G1 X46.5409 Z-44.8909 / "
         "G1 X46.537 Z-44.9001 / G1 X46.5331 Z-44.9094 / G1 X46.5291 Z-44.9187 / G1 X46.5252 Z-44.9279 / "
         "G1 X46.5213 Z-44.9372 / G1 X46.5173 Z-44.9464 / G1 X46.5134 Z-44.9557 / G1 X46.0833 Z-44.9557 / "
         "G1 X45.6979 Z-45.4498 / G1 X36.8926 Z-45.4498 / G1 X36.8926 Z-40.6921",
         false, Judgement::Unclear},
        // Outside, nose 2.2: chamfers down and lands. Between the edges at Z-117.3968 and
        // Z-118.2614 (1.29 apart) the disc through both keeps out of the part, yet a disc resting
        // on a straight into the pit as it touches the other edge comes lower: no bridge, and
        // what that disc leaves lies in its fillet. Once refused at the chamfer's foot. Runs.
        {"edges near enough to bridge, a land between that the nose rests on",
         "nose 2.2, G42 from X74.3999 Z-86.2927 to X69.1999 Z-89.2927: / G1 X69.1999 Z-93.5968 / "
         "G1 X69.1999 Z-96.1215 / G1 X69.5614 Z-97.1078 / G1 X69.5614 Z-99.2196 / G1 X67.9764 Z-100.3637 / "
         "G1 X67.9764 Z-100.4797 / G1 X67.3604 Z-101.9816 / G1 X67.3604 Z-109.7619 / G1 X67.3604 Z-110.8849 / "
         "G1 X66.5338 Z-111.5484 / G1 X66.5338 Z-113.9714 / G1 X65.6293 Z-114.9703 / G1 X65.6293 Z-117.3968 / "
         "G1 X64.6789 Z-117.8942 / G1 X64.6789 Z-118.2614 / G1 X63.2312 Z-119.4711 / G1 X63.2312 Z-128.2219 / "
         "G1 X72.7881 Z-128.2219",
         true, Judgement::Follows},
    };
    for (const Case& k : cases) {
        double r = 0;
        const ContourCase c = ParseProgram(k.program, r);
        EXPECT_EQ(Judge(c, r).judgement, k.judged) << k.name << ": the judge";
        const Outcome outcome = RunContour(c, r);
        EXPECT_EQ(outcome.error, k.runs ? 0 : kMsgToolDoesNotFit)
            << k.name << ": error " << outcome.error << " at line " << outcome.errorLine << " " << outcome.text;
        int line = 0;
        EXPECT_LE(DeepestCut(outcome, Elements(c), r, &line), kAllowance) << k.name << ": along line " << line;
        if (!k.runs) {
            EXPECT_TRUE(outcome.moves.empty()) << k.name;
        }
        if (k.errorLine != 0) {
            EXPECT_EQ(outcome.errorLine, k.errorLine) << k.name << ": " << outcome.text;
        }
    }
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------------------------
// Contours split by a stop, a tool change, a set position or a reference run at one of their
// joints. The calls wait in the queue in program order until the contour is decided: a stop
// (M00, M01) reaches the worker once, where the tool stands after the moves before it, followed by
// the spindle call a stop outside a contour makes; a G41/G42 after a tool change, G92 or G98 goes
// on with the contour, and a contour without one ends at its held element's own offset end.

enum class BreakKind { M00, M01, M06, G92, G98 };

constexpr const char* kBreakNames[] = {"M00", "M01", "M06", "G92", "G98"};

struct Break {
    std::size_t afterBlock;  // index of the block the call follows
    BreakKind kind;
    double radius = 0;   // the nose after an M06; 0: the same
    bool resume = true;  // G41/G42 again after an M06, G92 or G98
};

// Where a run broke: the line of its break, and the noses before and after it.
struct BreakRun {
    Outcome outcome;
    int breakLine = 0;
    double radiusBefore = 0;
    double radiusAfter = 0;
};

// The contour with the breaks after their blocks. G92 and G98 name the point the contour is at,
// so its coordinates stay as they were.
BreakRun RunBroken(const ContourCase& c, double r, const std::vector<Break>& breaks)
{
    BreakRun run;
    run.radiusBefore = run.radiusAfter = r;
    std::size_t block = 0;
    run.outcome = RunContour(c, r, [&](CalcRig& rig, int line) {
        const Block& b = c.blocks[block];
        int used = 0;
        for (const Break& k : breaks) {
            if (k.afterBlock != block)
                continue;
            const int at = line + 1 + used++;
            run.breakLine = at;
            if (k.kind == BreakKind::M00 || k.kind == BreakKind::M01) {
                rig.M(at, k.kind == BreakKind::M00 ? 0 : 1);
                continue;
            }
            if (k.kind == BreakKind::M06) {
                run.radiusAfter = k.radius > 0 ? k.radius : r;
                rig.M(at, 6, {{'T', 1}, {'D', float(2 * run.radiusAfter)}});
            } else {
                rig.G(at, k.kind == BreakKind::G92 ? 92 : 98, {{'X', float(b.x)}, {'Z', float(b.z)}});
            }
            if (k.resume)
                rig.G(line + 1 + used++, c.side);
        }
        ++block;
        return used;
    });
    return run;
}

// The deepest a sent move (the approach aside) takes the nose into the part, each move with the
// nose of its line: the one before the break, or the one after it.
double DeepestCut(const BreakRun& run, const std::vector<Element>& elements, int* line)
{
    double deepest = 0;
    const std::vector<Sent>& moves = run.outcome.moves;
    std::vector<Box> boxes;
    for (const Element& e : elements)
        boxes.push_back(BoxOf(e.piece));
    for (std::size_t m = 1; m < moves.size(); ++m) {
        const double r = run.breakLine > 0 && moves[m].line > run.breakLine ? run.radiusAfter : run.radiusBefore;
        const Box move = BoxOf(moves[m].piece);
        for (std::size_t n = 0; n < elements.size(); ++n) {
            const Element& e = elements[n];
            // Only elements whose box comes within the nose of the move's.
            if (std::max({boxes[n].zLo - move.zHi, move.zLo - boxes[n].zHi, boxes[n].xLo - move.xHi,
                          move.xLo - boxes[n].xHi}) >= r)
                continue;
            const double cut = r - LeastDistance(moves[m].piece, e.piece);
            if (cut > deepest) {
                deepest = cut;
                *line = moves[m].line;
            }
        }
    }
    return deepest;
}

// Where two places are one: the rounding of a few additions of coordinates up to 150 mm.
constexpr double kSamePlace = 1e-9 * 150;

// What a broken run must hold whatever its verdict: no sent move takes the nose into the part,
// nothing of a refused contour is sent, and each stop reaches the worker once, where the last
// move sent before it ends, followed by a spindle call. Returns what went wrong, empty if nothing.
std::vector<std::string> BreakFaults(const BreakRun& run, const std::vector<Element>& elements,
                                     const std::vector<Break>& breaks)
{
    std::vector<std::string> faults;
    int line = 0;
    const double cut = DeepestCut(run, elements, &line);
    if (cut > kAllowance)
        faults.push_back("a sent move takes the nose " + std::to_string(cut) + " into the part along line " +
                         std::to_string(line) + (run.outcome.error != 0 ? ", then refused" : ", run to its end"));
    if (run.outcome.error != 0 && !run.outcome.moves.empty())
        faults.push_back("refused (error " + std::to_string(run.outcome.error) + " at line " +
                         std::to_string(run.outcome.errorLine) + ") after sending " +
                         std::to_string(run.outcome.moves.size()) + " moves");
    for (const BreakKind stop : {BreakKind::M00, BreakKind::M01}) {
        if (std::none_of(breaks.begin(), breaks.end(), [&](const Break& k) { return k.kind == stop; }))
            continue;
        const std::string name = kBreakNames[static_cast<int>(stop)];
        const int number = stop == BreakKind::M00 ? 0 : 1;
        const std::vector<Call>& calls = run.outcome.calls;
        int times = 0;
        for (std::size_t n = 0; n < calls.size(); ++n) {
            if (calls[n].op != "MFunction" || calls[n].function != number)
                continue;
            ++times;
            if (n + 1 == calls.size() || calls[n + 1].op != "Spindle")
                faults.push_back(name + " not followed by a spindle call");
            for (std::size_t m = n; m-- > 0;)
                if (calls[m].op == "LinearMove" || calls[m].op == "CircularMove") {
                    if (Dist(calls[m].at, calls[n].at) > kSamePlace)
                        faults.push_back(name + " at Z" + std::to_string(calls[n].at.z) + " X" +
                                         std::to_string(calls[n].at.x) + ", the move before it ending at Z" +
                                         std::to_string(calls[m].at.z) + " X" + std::to_string(calls[m].at.x));
                    break;
                }
        }
        // A refused contour sends nothing of itself, the stop in it included.
        if (times != (run.outcome.error == 0 ? 1 : 0))
            faults.push_back(name + " reaches the worker " + std::to_string(times) + " times");
    }
    return faults;
}

}  // namespace

namespace {

// The sent path with each run of moves that continue one another (straights along one line, arcs
// on one circle) as one piece: a stop between two moves of a straight splits it, and changes no
// more than that.
std::vector<Piece> MergedPath(const std::vector<Sent>& moves)
{
    std::vector<Piece> path;
    for (const Sent& m : moves) {
        const Piece& p = m.piece;
        if (!path.empty()) {
            Piece& last = path.back();
            const bool joined = Dist(last.arc ? last.At(1) : last.end, p.start) <= kSamePlace;
            if (joined && !p.arc && !last.arc) {
                const double cross = (last.end.z - last.start.z) * (p.end.x - p.start.x) -
                                     (last.end.x - last.start.x) * (p.end.z - p.start.z);
                const double dot = (last.end.z - last.start.z) * (p.end.z - p.start.z) +
                                   (last.end.x - last.start.x) * (p.end.x - p.start.x);
                if (std::fabs(cross) <= kSamePlace * (PieceLength(last) + PieceLength(p)) && dot > 0) {
                    last.end = p.end;
                    continue;
                }
            }
            if (joined && p.arc && last.arc && p.sense == last.sense && Dist(p.centre, last.centre) <= kSamePlace &&
                std::fabs(p.radius - last.radius) <= kSamePlace) {
                last = Arc(last.centre, last.start, p.end, last.sense);
                last.sweep = std::min(last.sweep, kTwoPi);
                continue;
            }
        }
        path.push_back(p);
    }
    return path;
}

// Where two sent paths differ, empty where they are the same.
std::string PathDifference(const std::vector<Sent>& a, const std::vector<Sent>& b)
{
    const std::vector<Piece> pa = MergedPath(a), pb = MergedPath(b);
    if (pa.size() != pb.size())
        return std::to_string(pa.size()) + " pieces against " + std::to_string(pb.size());
    for (std::size_t n = 0; n < pa.size(); ++n) {
        const Pt ea = pa[n].arc ? pa[n].At(1) : pa[n].end, eb = pb[n].arc ? pb[n].At(1) : pb[n].end;
        if (pa[n].arc != pb[n].arc || Dist(pa[n].start, pb[n].start) > kSamePlace || Dist(ea, eb) > kSamePlace)
            return "piece " + std::to_string(n) + " ends at Z" + std::to_string(ea.z) + " X" + std::to_string(ea.x) +
                   " against Z" + std::to_string(eb.z) + " X" + std::to_string(eb.x);
    }
    return {};
}

// A break that leaves the path as it was: a stop, or a tool change, set position or reference run
// with the same nose followed by G41/G42.
bool KeepsThePath(const Break& k)
{
    return k.kind == BreakKind::M00 || k.kind == BreakKind::M01 || (k.radius == 0 && k.resume);
}

// The programs of a report on the compensation, in radius programming (its X halved where it was
// written in diameters), each with its verdict: a contour the nose follows, but for what its fillet
// leaves in concave corners, runs; one it cannot is refused with nothing of it sent. Whatever the
// verdict, the broken run's calls are as BreakFaults asks, and a break that keeps the path sends
// the path of the whole contour.
TEST(CompensationCases, ReportedProgramsGetTheirVerdicts)
{
    struct Case {
        const char* name;
        ContourCase contour;
        double r;
        std::vector<Break> breaks;
        bool runs;
        // Where the compensated path's last move ends, where the case says.
        std::optional<Pt> pathEnd = std::nullopt;
        // Whether the disc's judge is asked: not in a groove exactly as wide as the disc, where
        // the one place a disc fits lies between the directions it tries.
        bool judgeable = true;
    };
    // Outside turning from X15 Z0 (radius programming), the approach from X18 Z3.
    const auto Outside = [](const char* name, std::vector<Block> blocks) {
        return ContourCase{name, 42, {3, 18}, {0, 15}, std::move(blocks), 0};
    };
    // The stop in a chamfer and a land under a nose of 2.4 (G94, F300, "T2 M6 D4.8"): the nose
    // rests on the first diameter and the shoulder, its centre at Z1.0274, and the chamfer and
    // the land lie 1 under that diameter, beyond the fillet of its corner with the shoulder: a
    // contour to refuse, as the valley below (today it runs without the stop).
    const ContourCase underTheNose{"chamfer and land under the nose",
                                   42,
                                   {5, 12.5},
                                   {2, 7},
                                   {{1, 7, 0.1089398}, {1, 6, -0.0673871}, {1, 6, -1.3726271}, {1, 12.5, -1.3726271}},
                                   0};
    // A round of 1 over a step, a land of 0.5 and a shoulder, nose 1 ("M6 T1 D2"): the nose rolls
    // off the round onto the shoulder's offset line, Z-10.5, the land left to its fillet.
    const ContourCase roundLand{"round, land of 0.5, shoulder",
                                42,
                                {5, 30},
                                {2, 10},
                                {{1, 10, -10}, {1, 14, -10}, {3, 15, -11, 0, -1}, {1, 15, -11.5}, {1, 20, -11.5}, {1, 20, -20}},
                                0};
    // A step down in three blocks, a land and a shoulder.
    const auto backStep = [&](double land) {
        return Outside("back step in three blocks", {{1, 15, -5}, {1, 14, -5}, {1, 13, -5}, {1, 12, -5}, {1, 12, -5 - land}, {1, 20, -5 - land}});
    };
    // A chamfer down, a land of 0.5 and a shoulder.
    const ContourCase chamferLand = Outside("chamfer, land, shoulder", {{1, 15, -5}, {1, 13, -7}, {1, 13, -7.5}, {1, 20, -7.5}});
    const ContourCase diameter{"diameter", 42, {5, 30}, {2, 10}, {{1, 10, -20}}, 0};
    // A groove 0.32 deep and 2.88 wide, its walls in several blocks: a nose of 1.6 rests on its
    // bottom between the top edges, the rest of the bottom within the fillets of its corners.
    const ContourCase shallowGroove = Outside("shallow groove, walls in blocks", {{1, 15, -5},
                                     {1, 14.9, -5},
                                     {1, 14.8, -5},
                                     {1, 14.68, -5},
                                     {1, 14.68, -7.88},
                                     {1, 14.8, -7.88},
                                     {1, 15, -7.88},
                                     {1, 15, -15},
                                     {1, 20, -15}});
    // A step down of 0.3, a cove of R3.9, a land and a shoulder, nose 2.4: the nose rests on the
    // cove and the shoulder, the land within their fillet.
    const auto coveLand = [&](double land) {
        return Outside("cove R3.9, land, shoulder", {{1, 15, -5}, {1, 14.7, -5}, {2, 10.8, -8.9, 0, -3.9}, {1, 10.8, -8.9 - land}, {1, 20, -8.9 - land}});
    };
    // A groove exactly 2r wide (r 0.1) whose bottom is two blocks, the first `first` long.
    const auto exactGroove = [&](double first) {
        return Outside("groove 2r wide, bottom in two blocks", {{1, 15, -5}, {1, 14, -5}, {1, 14, -5 - first}, {1, 14, -5.2}, {1, 15, -5.2}, {1, 15, -10}, {1, 20, -10}});
    };
    // Descending chamfers of 45 degrees with lands of 0.23 between them, nose 2.2.
    const ContourCase chamferRun = Outside("chamfers down, lands of 0.23", {{1, 15, -5}, {1, 14, -6}, {1, 14, -6.23}, {1, 13, -7.23}, {1, 13, -7.46}, {1, 12, -8.46}, {1, 12, -12}, {1, 20, -12}});
    // A V notch 0.4 wide and 0.2 deep: a nose of 0.6 or more bridges it, its flanks beyond the
    // fillet of its bottom corner.
    const ContourCase vNotch = Outside("V notch", {{1, 15, -5}, {1, 14.8, -5.2}, {1, 15, -5.4}, {1, 15, -10}, {1, 20, -10}});
    // A groove 2.2 wide at its top edges, chamfered 0.3, its bottom 1.6 wide, nose 1.2.
    const ContourCase chamferedNarrow = Outside("narrow groove, chamfered tops", {{1, 15, -5}, {1, 14.7, -5.3}, {1, 12.7, -5.3}, {1, 12.7, -6.9}, {1, 14.7, -6.9}, {1, 15, -7.2}, {1, 15, -12}, {1, 20, -12}});
    // A valley 0.97 wide and 1 deep before a shoulder (written in diameters: X76, X74, X85), each
    // straight in several blocks, nose 2.4: the nose rests on the diameter and the shoulder, the
    // valley 1 under the diameter, beyond their fillet.
    const ContourCase valley{"valley before a shoulder",
                             42,
                             {5, 45},
                             {2, 38},
                             {{1, 38, -0.9},
                              {1, 38, -1.8593809},
                              {1, 37.5, -1.9475444},
                              {1, 37, -2.0357079},
                              {1, 37, -2.4},
                              {1, 37, -2.8238589},
                              {1, 40, -2.8238589},
                              {1, 42.5, -2.8238589}},
                             0};
    const double same = 0;
    std::vector<Case> cases;
    for (const BreakKind stop : {BreakKind::M00, BreakKind::M01}) {
        cases.push_back({"1: stop in a chamfer under the nose", underTheNose, 2.4, {{1, stop}}, false});
        cases.push_back({"1: stop between a land and a step", roundLand, 1, {{3, stop}}, true});
        // A stop at every joint of a contour that runs (2: each stop once, then the spindle).
        for (std::size_t joint = 0; joint + 1 < roundLand.blocks.size(); ++joint)
            cases.push_back({"2: stop at a joint", roundLand, 1, {{joint, stop}}, true});
    }
    for (const BreakKind split : {BreakKind::M06, BreakKind::G92, BreakKind::G98}) {
        cases.push_back({"3: split between two blocks of a step", backStep(4), 1.2, {{1, split, same}}, true});
        cases.push_back({"3: split in a step before a pit", backStep(0.8), 1.2, {{2, split, same}}, false});
        cases.push_back({"3: split in a step before a land", backStep(2.5), 1.2, {{2, split, same}}, true});
        cases.push_back({"3: split between a chamfer and a land", chamferLand, 0.8, {{1, split, same}}, true});
        cases.push_back({"3: split between a round and a land", roundLand, 1, {{2, split, same}}, true});
        // Without G41/G42 after it the held diameter ends at its own offset end.
        cases.push_back({"3: split at the end, no G42", diameter, 1, {{0, split, same, false}}, true, Pt{-20, 11}});
    }
    // A diameter of teeth 0.001 deep and 0.03 long, a land of 1, a face up, a round of 1 over its
    // edge, a land of a quarter (shorter than the nose of 0.5, left to the round's and the
    // shoulder's fillet) and a shoulder: with 4,093 teeth the round is element 4,096, the land the
    // next; 100 teeth for comparison.
    const auto teethThenRoundLand = [](int teeth) {
        ContourCase c{"teeth, face, round, short land, shoulder", 42, {3, 18}, {0, 15}, {}, 0};
        double z = 0;
        for (int k = 1; k <= teeth; ++k) {
            z = -0.03 * k;
            c.blocks.push_back({1, k % 2 == 1 ? 14.999 : 15, z});
        }
        c.blocks.push_back({1, 15, z - 1});
        z -= 1;
        c.blocks.push_back({1, 16, z});
        c.blocks.push_back({3, 17, z - 1, 0, -1});
        c.blocks.push_back({1, 17, z - 1.25});
        c.blocks.push_back({1, 20, z - 1.25});
        return c;
    };
    // The nose follows the teeth within the allowance, bridging each pair (0.06) with a sag of
    // 0.0009: the judge, which would take seconds over 4,000 teeth, judges only the 100.
    for (const int teeth : {100, 4092, 4093, 4094})
        cases.push_back({"4: the land after element 4,096 left out", teethThenRoundLand(teeth), 0.5, {}, true,
                         std::nullopt, teeth == 100});
    cases.push_back({"4: shallow groove narrower than the nose", shallowGroove, 1.6, {}, true});
    // With a land of 0.5 the nose cannot enter the cove past the shoulder.
    cases.push_back({"4: cove, land, shoulder", coveLand(0.5), 2.4, {}, false});
    for (const double land : {1.8, 2.0, 2.3, 2.5})
        cases.push_back({"4: cove, land, shoulder", coveLand(land), 2.4, {}, true});
    for (const double first : {0.005, 0.05, 0.2})
        cases.push_back({"4: groove 2r wide", exactGroove(first), 0.1, {}, true, std::nullopt, false});
    cases.push_back({"4: chamfers down with short lands", chamferRun, 2.2, {}, true});
    for (const double r : {0.6, 1.0, 1.5, 2.0})
        cases.push_back({"4: V notch narrower than the nose", vNotch, r, {}, false});
    cases.push_back({"4: chamfered groove narrower than the nose", chamferedNarrow, 1.2, {}, false});
    cases.push_back({"4: valley before a shoulder", valley, 2.4, {}, false});
    for (const Case& k : cases) {
        std::string where = std::string(k.name) + " (" + k.contour.name + ", nose " + std::to_string(k.r);
        for (const Break& b : k.breaks)
            where += std::string(", ") + kBreakNames[static_cast<int>(b.kind)] + " after block " +
                     std::to_string(b.afterBlock);
        where += ")";
        const std::vector<Element> elements = Elements(k.contour);
        // The verdict by hand, as the disc's judge has it.
        if (k.judgeable) {
            EXPECT_EQ(Judge(k.contour, k.r).judgement, k.runs ? Judgement::Follows : Judgement::CannotFollow)
                << where << ": the judge";
        }
        const BreakRun run = RunBroken(k.contour, k.r, k.breaks);
        EXPECT_EQ(run.outcome.error, k.runs ? 0 : kMsgToolDoesNotFit)
            << where << ": error " << run.outcome.error << " at line " << run.outcome.errorLine << " " << run.outcome.text;
        for (const std::string& fault : BreakFaults(run, elements, k.breaks))
            ADD_FAILURE() << where << ": " << fault;
        if (!k.breaks.empty() && std::all_of(k.breaks.begin(), k.breaks.end(), KeepsThePath)) {
            const std::string difference = PathDifference(run.outcome.moves, RunContour(k.contour, k.r).moves);
            EXPECT_TRUE(difference.empty()) << where << ": against the unbroken contour, " << difference;
        }
        if (k.pathEnd && !run.outcome.moves.empty()) {
            const Piece& last = run.outcome.moves.back().piece;
            const Pt end = last.arc ? last.At(1) : last.end;
            EXPECT_LE(Dist(end, *k.pathEnd), kSamePlace)
                << where << ": the path ends at Z" << end.z << " X" << end.x << ", not Z" << k.pathEnd->z << " X"
                << k.pathEnd->x;
        }
    }
}

// Generated contours the nose follows (every kind, every element in 1 to 5 blocks), each run with
// a stop, a tool change (the same nose, a larger one or a smaller one), a set position or a
// reference run at a joint chosen at random, a G41/G42 after the last three: whatever the verdict,
// as BreakFaults asks; a stop, and a split that keeps the nose and goes on, leave the verdict and
// the path those of the whole contour. Seed and count from ZELVO_CONTOUR_SEED and
// ZELVO_CONTOUR_COUNT.
TEST(CompensationBreaks, StopsAndSplitsAtRandomJointsKeepTheNoseOutOfThePart)
{
    const unsigned seed = EnvNumber("ZELVO_CONTOUR_SEED", 103);
    const unsigned count = EnvNumber("ZELVO_CONTOUR_COUNT", 42);
    Generator generator(seed, true);
    std::mt19937 random(seed);
    const auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
    const std::vector<Kind> kinds = JudgedKinds();
    struct Variant {
        BreakKind kind;
        double noseFactor;  // the nose after an M06 against the one before; 0: the same
    };
    const Variant variants[] = {{BreakKind::M00, 0}, {BreakKind::M01, 0}, {BreakKind::M06, 0}, {BreakKind::M06, 1.5},
                                {BreakKind::M06, 0.6}, {BreakKind::G92, 0}, {BreakKind::G98, 0}};
    std::map<std::string, int> failures;
    int broken = 0;
    for (unsigned n = 0; broken < static_cast<int>(count) && n < 20 * count; ++n) {
        const Kind kind = kinds[n % kinds.size()];
        const Family family = static_cast<Family>((n / kinds.size()) % 3);
        const Generator::Generated g = generator.Make(kind, family);
        if (g.contour.blocks.size() < 2 || Judge(g.contour, g.r).judgement != Judgement::Follows ||
            g.smallestCove < g.r)
            continue;
        const Variant& v = variants[broken++ % std::size(variants)];
        const std::size_t joint = static_cast<std::size_t>(uniform(0, static_cast<double>(g.contour.blocks.size() - 1)));
        const Break k{joint, v.kind, v.noseFactor > 0 ? std::round(g.r * v.noseFactor * 100) / 100 : 0};
        const BreakRun run = RunBroken(g.contour, g.r, {k});
        std::vector<std::string> wrong = BreakFaults(run, Elements(g.contour), {k});
        if (KeepsThePath(k)) {
            if (run.outcome.error != 0)
                wrong.push_back("refused though the disc follows (error " + std::to_string(run.outcome.error) +
                                " at line " + std::to_string(run.outcome.errorLine) + ")");
            const Outcome whole = RunContour(g.contour, g.r);
            if (whole.error == 0 && run.outcome.error == 0) {
                const std::string difference = PathDifference(run.outcome.moves, whole.moves);
                if (!difference.empty())
                    wrong.push_back("a path unlike the whole contour's: " + difference);
            }
        }
        const std::string name = std::string(kFamilyNames[static_cast<int>(family)]) + " " + g.contour.name + ", " +
                                 kBreakNames[static_cast<int>(v.kind)] +
                                 (v.noseFactor == 0 ? "" : v.noseFactor > 1 ? " larger" : " smaller");
        for (const std::string& what : wrong) {
            std::string kind;  // what went wrong, without its numbers
            for (std::size_t c = 0; c < std::min<std::size_t>(what.size(), 40); ++c)
                if (c < 3 || std::isdigit(static_cast<unsigned char>(what[c])) == 0)
                    kind += what[c];
            const std::string key = name + ": " + kind;
            if (failures[key]++ == 0)
                ADD_FAILURE() << "contour " << n << " (seed " << seed << "), " << name << " after block " << joint
                              << ": " << what << "\n  " << Program(g);
        }
    }
    for (const auto& [what, times] : failures)
        std::cout << "  " << times << " x " << what << "\n";
    EXPECT_EQ(broken, static_cast<int>(count));
}

}  // namespace

// Generated finishing contours (outside diameters, bores and faces with grooves, rounds, coves,
// steps, undercuts, chamfers, and lines and arcs written in several blocks) run through the
// compensation and judged by geometry worked out here without the calculator: can a disc of the
// nose's radius follow the contour? Both ways: a contour the disc follows runs to its end, one it
// cannot is refused with nothing of it sent, and no sent move takes the nose into the part.
// A long run over many seeds: bench/calc/contour_seeds.sh.
#include <gtest/gtest.h>

#include <algorithm>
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

double BoxDistance(const Box& b, Pt p)
{
    const double dz = std::max({b.zLo - p.z, 0.0, p.z - b.zHi});
    const double dx = std::max({b.xLo - p.x, 0.0, p.x - b.xHi});
    return std::hypot(dz, dx);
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
    bool corner = false;  // an end of its element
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
            Sample s{e.piece.At(t), TangentAt(e.piece, t), 0, false, j == 0 || j == n};
            if (!samples.empty()) {
                const Pt& before = samples.back().tangent;
                const double cross = before.z * s.tangent.x - before.x * s.tangent.z;
                const double dot = before.z * s.tangent.z + before.x * s.tangent.x;
                s.turn = samples.back().turn + towardsAir * std::atan2(cross, dot);
            }
            near.clear();
            for (std::size_t b = 0; b < boundary.size(); ++b)
                if (BoxDistance(boxes[b], s.at) <= 2 * (r + eps) + 1e-3)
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
};

enum class Judgement { Follows, CannotFollow, Unclear };

struct Follow {
    Judgement judgement = Judgement::Follows;
    std::string why;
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
    const auto tangentDiscClear = [&](const Sample& at, const Sample& inside, double within) {
        const Pt n = AirNormal(inside.tangent, towardsAir);
        const Pt c{at.at.z + r * n.z, at.at.x + r * n.x};
        return std::all_of(boundary.begin(), boundary.end(),
                           [&](const Piece& p) { return p.DistanceFrom(c) >= r - within; });
    };
    // The two samples at a corner, one ending an element and one beginning the next (either may
    // be the touched one): the tangent of the element on the side away from the stretch where the
    // disc resting on it stops short of the corner, caught by the part beyond (the disc tangent to
    // it at the corner is not clear), yet comes within the allowance of the corner (tangent to it
    // restBack from the corner, it is clear, less `within`). None where the disc tangent to it at
    // the corner is clear too: that disc pivots on the corner towards the stretch, an edge.
    const double restBack = std::sqrt((r + eps) * (r + eps) - r * r);
    const auto restTangent = [&](const Sample& a, const Sample& b, bool stretchAfter,
                                 double within) -> std::optional<Pt> {
        const Sample& away = (&a < &b) == stretchAfter ? a : b;
        const double back = stretchAfter ? -restBack : restBack;
        Sample on = away;
        on.at = {away.at.z + back * away.tangent.z, away.at.x + back * away.tangent.x};
        if (tangentDiscClear(away, away, 1e-9) || !tangentDiscClear(on, on, within))
            return std::nullopt;
        return away.tangent;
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
                return !restTangent(touched, end, stretchAfter, within).has_value();
            const Sample* other = samePoint(touched, end);
            return !tangentDiscClear(touched, touched, within) &&
                   (other == nullptr || !restTangent(touched, *other, stretchAfter, within).has_value());
        };
        // Only a corner is touched where the judged point lies: along an element it may lie a
        // step off.
        const auto strictEdge = [&](const Sample& touched, const Sample& end) {
            return touched.corner ? edge(touched, end, 2 * eps) : edge(touched, end, slack);
        };
        Untouched u{i,
                    j,
                    turn,
                    !inside || edge(samples[i - 1], samples[i], slack),
                    !inside || edge(samples[j + 1], samples[j], slack),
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
            // At a corner, the tangent of the element the disc rests on there.
            Pt ta = a.tangent, tb = b.tangent;
            if (Dist(a.at, samples[i].at) < 1e-9)
                ta = restTangent(a, samples[i], true, slack).value_or(samples[i].tangent);
            else if (const Sample* other = samePoint(a, samples[i]); other != nullptr && !tangentDiscClear(a, a, slack))
                ta = restTangent(a, *other, true, slack).value_or(a.tangent);
            if (Dist(b.at, samples[j].at) < 1e-9)
                tb = restTangent(b, samples[j], false, slack).value_or(samples[j].tangent);
            else if (const Sample* other = samePoint(b, samples[j]); other != nullptr && !tangentDiscClear(b, b, slack))
                tb = restTangent(b, *other, false, slack).value_or(b.tangent);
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
                for (std::size_t k = i; k <= j; ++k) {
                    const double d = Dist(samples[k].at, corner);
                    u.withinFillet = u.withinFillet && d <= tangentLength + slack;
                    u.withinFilletStrictly = u.withinFilletStrictly && d <= tangentLength + 2 * eps;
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
        if (n > 0 && stretches[n - 1].fromEdge && u.toEdge && stretches[n - 1].turn + u.turn >= kPi - 1e-3)
            result = {Judgement::Unclear, "a pit narrower than the disc touched at its bottom" + where(u)};
    }
    return result;
}

// Decided only where the verdict holds for a disc 1 and 3 micrometres from the contour alike.
Follow Judge(const ContourCase& c, double r)
{
    const std::vector<Element> elements = Elements(c);
    const Follow tight = DiscFollows(elements, c.side, r, 0.001);
    const Follow loose = DiscFollows(elements, c.side, r, 0.003);
    if (tight.judgement == Judgement::CannotFollow && loose.judgement == Judgement::CannotFollow)
        return tight;
    if (tight.judgement == Judgement::Follows && loose.judgement == Judgement::Follows)
        return tight;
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
        // but no disc rests on a flank and the bottom at once.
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
        // rests on the diameter and the shoulder, the dent in their corner's fillet.
        {"dent under the fillet",
         42,
         {0, 15},
         {{1, 15, -5}, {1, 14.7, -5.3}, {1, 14.7, -5.6}, {1, 20, -5.6}, {1, 20, -10}, {1, 25, -10}},
         0.8,
         Judgement::Follows},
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
        // diameter and the disc's tangent at the edge; the same 0.2 deep lies within it.
        {"slot before a step lower than the disc",
         42,
         {0, 15},
         {{1, 15, -5}, {1, 13, -5}, {1, 13, -5.5}, {1, 15.3, -5.5}, {1, 15.3, -10}, {1, 20, -10}},
         0.8,
         Judgement::CannotFollow},
        {"dent before a step lower than the disc",
         42,
         {0, 15},
         {{1, 15, -5}, {1, 14.8, -5}, {1, 14.8, -5.5}, {1, 15.3, -5.5}, {1, 15.3, -10}, {1, 20, -10}},
         0.8,
         Judgement::Follows},
        // A step down 0.3, a land of 0.51 and a steep step up 2.1 above the diameter, disc 0.45:
        // the disc rolls over the step's edge onto the step up, and the dent's bottom corner lies
        // 0.555 from the corner of the disc's tangents, 0.019 beyond their tangent length of
        // 0.536 but within the slack of the judged points: left open, not passed as followed.
        {"dent bottom at the fillet's tangent length",
         42,
         {-43.8496, 61.5752},
         {{1, 61.5752, -47.0967}, {1, 61.2713, -47.0967}, {1, 61.2713, -47.6102}, {1, 63.6445, -47.7262},
          {1, 63.6445, -49.6641}, {1, 65.431, -49.6641}},
         0.45,
         Judgement::Unclear},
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
        // radius to the land's end: no rest by 0.002, one within the spacing of the judged points.
        {"staircase bridged within the points' spacing",
         41,
         {-66.3806, 32.8412},
         {{1, 30.7936, -66.3806}, {1, 30.6022, -66.6227}, {1, 30.4713, -66.6227}, {1, 29.9866, -67.8946},
          {1, 25.0273, -67.8946}, {1, 25.0273, -63.3815}},
         1.36,
         Judgement::Unclear},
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
        // edge, which it comes within the allowance of), and the pit lies within the fillet of the
        // land and the disc's tangent at the edge.
        {"pit under a disc resting on a land just short of its end",
         41,
         {-50.0613, 14.8382},
         {{1, 14.8382, -53.0462}, {1, 13.2523, -52.6837}, {1, 13.2523, -62.2994}, {1, 13.5462, -62.4402},
          {1, 13.5462, -63.6433}, {1, 12.2581, -63.6433}, {1, 12.2581, -70.4792}, {1, 9.6284, -70.4792}},
         1.44,
         Judgement::Follows},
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
TEST(CompensationVerdict, GeneratedStepsAreRefusedExactlyWhereTheDiscCannotFollow)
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
        const Follow verdict = Judge(judged, radius);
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
        if (HasFailure())
            return;
    }
    // The generator makes both kinds.
    EXPECT_GT(refused, 0);
    EXPECT_GT(finished, 0);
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
    BackAlong
};

constexpr const char* kKindNames[] = {"groove",     "chamfered groove", "round, land", "short face, round, land",
                                      "cove, land", "back step",        "undercut",    "chamfers",
                                      "split line", "split arc",  "step after the approach",
                                      "back along itself"};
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
    explicit Generator(unsigned seed) : m_random(seed) {}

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
        Frame frame{family, -Round4(Uniform(0, 120)), 0};
        switch (family) {
        case Family::Outside:
            frame.x0 = Round4(Uniform(8, 70) - p.vLo);
            break;
        case Family::Bore:
            frame.x0 = Round4(Uniform(4, 60) + p.vHi + r);
            break;
        case Family::Face:
            frame.x0 = Round4(p.uHi + Uniform(3, 50));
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
            for (int b = 1; b <= s.blocks; ++b) {
                // Blocks end at points along the element, unevenly, rounded to four places.
                const double f = b == s.blocks ? 1.0 : (b + Uniform(-0.3, 0.3)) / s.blocks;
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
    std::mt19937 m_random;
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

// Runs `count` generated contours, the kinds in turn and each kind over the three families: the
// nose clear of the part along whatever was sent, nothing sent of a refused contour, and where
// `verdicts`, the calculator's verdict against the disc's. Kinds the CI run leaves out are generated
// (the same contours come for every selection) but judged only with `allKinds`. Failures are
// counted by family, kind and what went wrong, the first of each kind printed as a program.
void RunGenerated(const std::vector<Kind>& kinds, unsigned seed, unsigned count, bool allKinds, bool verdicts)
{
    Generator generator(seed);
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
        const Judgement judgement = verdicts ? verdict.judgement : Judgement::Unclear;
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
        if (cut > 0.002)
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
                 EnvNumber("ZELVO_CONTOUR_ALL_KINDS", 0) != 0, true);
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
    RunGenerated({Kind::StepAfterApproach}, seed, count, true, false);
    RunGenerated({Kind::BackAlong}, seed, count, true, false);
}

}  // namespace

namespace {

// One program in the form the failures are printed in ("nose R, G42 from X.. Z.. to X.. Z..: / G1
// X.. Z.. / G2 X.. Z.. I.. K.."), from ZELVO_CONTOUR_PROGRAM: the disc's verdict, the calculator's
// and the moves sent, for looking into a failure of the long run. Skipped without it.
TEST(CompensationProperty, OneProgramFromTheEnvironment)
{
    const char* text = std::getenv("ZELVO_CONTOUR_PROGRAM");
    if (text == nullptr)
        GTEST_SKIP() << "ZELVO_CONTOUR_PROGRAM not set";
    std::string program(text);
    for (char& ch : program)
        if (ch == ',' || ch == ':' || ch == '/')
            ch = ' ';
    std::istringstream in(program);
    std::string word;
    double r = 0;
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

}  // namespace

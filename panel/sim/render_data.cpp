// The render data of the three view types: the outline draws the stock's envelope seen from outside
// with lines across at its ends, shoulders and corners (a thread only at its ends); the sections
// hatch the half section and draw the bore's shoulders seen from the axis.
#include "panel/sim/render_data.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

namespace sim {
namespace {

constexpr double kTwoPi = 2.0 * 3.141592653589793;
constexpr double kSame = 1e-10;
constexpr double kJoin = 1e-9;  // element ends this close in Z meet at one place of the envelope
// Two sides of a joint further apart than this in X make a shoulder; less is the rounding noise of
// the cuts, which the drawing must not show as a line across the part.
constexpr double kShoulder = 1e-6;
// Arcs of the stock are followed by chords of at most this angle (radians) for the envelope.
constexpr double kArcStep = kTwoPi / 120.0;

bool OnAxis(const E2& e)
{
    return std::fabs(e.start.y) <= kSame && std::fabs(e.end.y) <= kSame;
}

// Two directions (radians) differ by at least the smooth-joint angle, either way round.
bool Corner(double a, double b)
{
    double d = std::fabs(a - b);
    if (d > kTwoPi / 2)
        d = kTwoPi - d;
    return d >= kSmoothJoint;
}

// A straight, non-vertical stretch of the stock's boundary, its ends ordered left to right.
struct Piece {
    Point2 left;
    Point2 right;
    int32_t origin = ORIGIN_PLAIN;
    int32_t move = 0;

    double XAt(double z) const { return left.y + (right.y - left.y) * (z - left.x) / (right.x - left.x); }
    // Direction left to right, so that joints compare alike whichever way the contour runs.
    double Slope() const { return AngleRadians(right.y - left.y, right.x - left.x); }

    // The same piece to the last bit (Point2's own == allows a tolerance, which would keep a piece
    // that moved by a hair).
    bool Same(const Piece& p) const
    {
        return left.x == p.left.x && left.y == p.left.y && right.x == p.right.x && right.y == p.right.y &&
               origin == p.origin && move == p.move;
    }
};

void AddPiece(std::vector<Piece>& pieces, const Point2& a, const Point2& b, int32_t origin, int32_t move)
{
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y))
        return;  // nothing to draw of a broken element, and the sorting below needs numbers
    if (std::fabs(b.x - a.x) <= kJoin)
        return;  // a face: the envelope's lines across stand for it
    Piece p;
    p.left = a.x < b.x ? a : b;
    p.right = a.x < b.x ? b : a;
    p.origin = origin;
    p.move = move;
    pieces.push_back(p);
}

std::vector<Piece> Pieces(const Contour& stock)
{
    std::vector<Piece> pieces;
    pieces.reserve(static_cast<size_t>(stock.GetItemsInContainer()));
    for (const E2& e : stock) {
        if (e.IsLine()) {
            AddPiece(pieces, e.start, e.end, e.origin, e.move);
            continue;
        }
        if (!e.IsArc())
            continue;
        const Point2 c = e.Centre();
        const double r = e.Radius();
        const double a0 = SafeAtan2(e.start.y - c.y, e.start.x - c.x);
        double a1 = SafeAtan2(e.end.y - c.y, e.end.x - c.x);
        if (e.kind == E2_CCW) {
            while (a1 <= a0)
                a1 += kTwoPi;
        } else {
            while (a1 >= a0)
                a1 -= kTwoPi;
        }
        const int steps = std::clamp(static_cast<int>(std::ceil(std::fabs(a1 - a0) / kArcStep)), 1, 240);
        Point2 from = e.start;
        for (int i = 1; i <= steps; ++i) {
            const double a = a0 + (a1 - a0) * i / steps;
            const Point2 to = i == steps ? e.end : Point2(c.x + r * std::cos(a), c.y + r * std::sin(a));
            AddPiece(pieces, from, to, ORIGIN_CHORD, e.move);
            from = to;
        }
    }
    return pieces;
}

// The part seen from outside (or from the axis): the places in Z where envelope pieces meet, and
// for each stretch between two neighbouring places the piece farthest from the axis (nearest to
// it), -1 where there is no material.
struct Envelope {
    std::vector<double> z;
    std::vector<int> top;
};

enum class Seen { Outside, Axis };

// The places of the envelope from the piece ends: sorted, and an end within kJoin of the last
// place kept joins it. From any place kept, the rest follows from the ends at or right of it alone.
void KeepPlaces(std::vector<double>& z)
{
    std::sort(z.begin(), z.end());
    z.erase(std::unique(z.begin(), z.end(), [](double a, double b) { return b - a <= kJoin; }), z.end());
}

// For the stretches [first, last) of env, the piece shown there, taken over the pieces in order
// (the first of equals wins); env.top of those stretches starts at -1.
void ShowPieces(Envelope& env, const std::vector<Piece>& pieces, Seen from, size_t first, size_t last)
{
    if (first >= last)
        return;
    const double zFirst = env.z[first], zLast = env.z[last];
    auto place = [&env](double z) {
        return static_cast<size_t>(std::lower_bound(env.z.begin(), env.z.end(), z - kJoin) - env.z.begin());
    };
    for (size_t k = 0; k < pieces.size(); ++k) {
        const Piece& p = pieces[k];
        if (p.right.x + kJoin < zFirst || p.left.x - kJoin > zLast)
            continue;  // covers none of these stretches
        for (size_t i = std::max(place(p.left.x), first); i < last && env.z[i + 1] <= p.right.x + kJoin; ++i) {
            const double middle = (env.z[i] + env.z[i + 1]) / 2;
            int& top = env.top[i];
            const double x = p.XAt(middle);
            if (top < 0) {
                top = static_cast<int>(k);
                continue;
            }
            const double shown = pieces[static_cast<size_t>(top)].XAt(middle);
            if (from == Seen::Outside ? x > shown : x < shown)
                top = static_cast<int>(k);
        }
    }
}

Envelope EnvelopeOf(const std::vector<Piece>& pieces, Seen from)
{
    Envelope env;
    env.z.reserve(2 * pieces.size());
    for (const Piece& p : pieces) {
        env.z.push_back(p.left.x);
        env.z.push_back(p.right.x);
    }
    KeepPlaces(env.z);
    if (env.z.size() < 2)
        return {};
    env.top.assign(env.z.size() - 1, -1);
    ShowPieces(env, pieces, from, 0, env.top.size());
    return env;
}

// The pieces of a stock changed to another: pieces [0, head) are the same in both, and so are the
// last `tail`; between them the old ones were replaced by the new, all within [zMin, zMax].
struct Splice {
    size_t head = 0;
    size_t tail = 0;
    size_t oldCount = 0;
    size_t newCount = 0;
    double zMin = std::numeric_limits<double>::infinity();
    double zMax = -std::numeric_limits<double>::infinity();
};

Splice SpliceOf(const std::vector<Piece>& before, const std::vector<Piece>& after)
{
    Splice s;
    s.oldCount = before.size();
    s.newCount = after.size();
    const size_t common = std::min(before.size(), after.size());
    while (s.head < common && before[s.head].Same(after[s.head]))
        ++s.head;
    while (s.tail < common - s.head && before[before.size() - 1 - s.tail].Same(after[after.size() - 1 - s.tail]))
        ++s.tail;
    auto cover = [&s](const std::vector<Piece>& pieces) {
        for (size_t k = s.head; k + s.tail < pieces.size(); ++k) {
            s.zMin = std::min(s.zMin, pieces[k].left.x);
            s.zMax = std::max(s.zMax, pieces[k].right.x);
        }
    };
    cover(before);
    cover(after);
    return s;
}

// Brings the envelope of the old pieces to that of the new ones (`pieces`) by working out anew only
// the stretches between two places that the splice cannot reach: left of them the ends are the
// same, so are the places kept; the right one stands more than kJoin clear of every end before it,
// so it is kept whatever the splice put left of it. Outside them the same pieces, in the same
// order, cover the same stretches, and only their numbers move. False: rebuild the whole.
bool FollowSplice(Envelope& env, const std::vector<Piece>& pieces, const Splice& s, Seen from)
{
    if (env.z.size() < 2)
        return false;
    constexpr double kClear = 4 * kJoin;
    constexpr size_t kNone = std::numeric_limits<size_t>::max();
    const size_t oldTail = s.oldCount - s.tail, newTail = s.newCount - s.tail;
    auto renumber = [&](int top) -> int {
        if (top < 0 || static_cast<size_t>(top) < s.head)
            return top;
        if (static_cast<size_t>(top) >= oldTail)
            return static_cast<int>(static_cast<size_t>(top) - oldTail + newTail);
        return -2;  // a replaced piece outside the stretch worked out: cannot be
    };
    if (s.zMin > s.zMax) {
        for (int& top : env.top)
            top = renumber(top);
        return std::find(env.top.begin(), env.top.end(), -2) == env.top.end();
    }
    // The last place left of the splice's reach, and the first right of it that is kept anyway.
    const auto lower = std::lower_bound(env.z.begin(), env.z.end(), s.zMin - kClear);
    const size_t kL = lower == env.z.begin() ? kNone : static_cast<size_t>(lower - env.z.begin()) - 1;
    size_t kR = static_cast<size_t>(std::upper_bound(env.z.begin(), env.z.end(), s.zMax + kClear) - env.z.begin());
    while (kR < env.z.size() && kR > 0 && env.z[kR] - env.z[kR - 1] <= 2 * kJoin)
        ++kR;
    if (kR >= env.z.size())
        kR = kNone;
    const double zL = kL == kNone ? -std::numeric_limits<double>::infinity() : env.z[kL];
    const double zR = kR == kNone ? std::numeric_limits<double>::infinity() : env.z[kR];

    std::vector<double> places;
    for (const Piece& p : pieces) {
        for (double v : {p.left.x, p.right.x}) {
            if (v >= zL && v <= zR)
                places.push_back(v);
        }
    }
    KeepPlaces(places);
    if ((kL != kNone && (places.empty() || places.front() != zL)) ||
        (kR != kNone && (places.empty() || places.back() != zR)))
        return false;

    Envelope out;
    const size_t first = kL == kNone ? 0 : kL;
    out.z.assign(env.z.begin(), env.z.begin() + static_cast<std::ptrdiff_t>(first));
    out.z.insert(out.z.end(), places.begin(), places.end());
    if (kR != kNone)
        out.z.insert(out.z.end(), env.z.begin() + static_cast<std::ptrdiff_t>(kR) + 1, env.z.end());
    if (out.z.size() < 2) {
        env = {};
        return true;
    }
    out.top.assign(out.z.size() - 1, -1);
    for (size_t i = 0; i < first; ++i)
        out.top[i] = renumber(env.top[i]);
    const size_t last = places.empty() ? first : first + places.size() - 1;
    if (kR != kNone) {
        for (size_t i = kR; i < env.top.size(); ++i)
            out.top[last + (i - kR)] = renumber(env.top[i]);
    }
    if (std::find(out.top.begin(), out.top.end(), -2) != out.top.end())
        return false;
    ShowPieces(out, pieces, from, first, last);
    env = std::move(out);
    return true;
}

// One place where two stretches of an envelope meet: the pieces left and right of it (null
// where there is no material) and their X there.
struct Joint {
    double z = 0.0;
    const Piece* left = nullptr;
    const Piece* right = nullptr;
    double xLeft = 0.0;
    double xRight = 0.0;
};

template <class Visit>
void ForEachJoint(const Envelope& env, const std::vector<Piece>& pieces, Visit visit)
{
    auto piece = [&](size_t stretch) -> const Piece* {
        return stretch < env.top.size() && env.top[stretch] >= 0 ? &pieces[static_cast<size_t>(env.top[stretch])]
                                                                 : nullptr;
    };
    for (size_t k = 0; k < env.z.size(); ++k) {
        Joint j;
        j.z = env.z[k];
        j.left = k > 0 ? piece(k - 1) : nullptr;
        j.right = piece(k);
        if ((!j.left && !j.right) || j.left == j.right)
            continue;  // no material, or the end of something hidden behind the envelope
        j.xLeft = j.left ? j.left->XAt(j.z) : 0.0;
        j.xRight = j.right ? j.right->XAt(j.z) : 0.0;
        visit(j);
    }
}

// The Z stretches of the threads, one per threading move from its first profile line to its last
// (the crests between the teeth included): a joint inside one, against a profile line, draws no
// line across.
std::vector<std::pair<double, double>> ThreadStretches(const std::vector<Piece>& pieces)
{
    std::map<int32_t, std::pair<double, double>> byMove;
    for (const Piece& p : pieces) {
        if (p.origin != ORIGIN_THREAD)
            continue;
        const auto [it, added] = byMove.try_emplace(p.move, p.left.x, p.right.x);
        it->second.first = std::min(it->second.first, p.left.x);
        it->second.second = std::max(it->second.second, p.right.x);
    }
    std::vector<std::pair<double, double>> stretches;
    for (const auto& entry : byMove)
        stretches.push_back(entry.second);
    std::sort(stretches.begin(), stretches.end());
    std::vector<std::pair<double, double>> merged;
    for (const auto& s : stretches) {
        if (!merged.empty() && s.first <= merged.back().second + kJoin)
            merged.back().second = std::max(merged.back().second, s.second);
        else
            merged.push_back(s);
    }
    return merged;
}

// A joint against a thread's profile line inside the thread's stretch: between two teeth.
bool BetweenThreadTeeth(const Joint& j, const std::vector<std::pair<double, double>>& threads)
{
    if (!(j.left && j.left->origin == ORIGIN_THREAD) && !(j.right && j.right->origin == ORIGIN_THREAD))
        return false;
    for (const auto& [from, to] : threads) {
        if (j.z > from + kJoin && j.z < to - kJoin)
            return true;
    }
    return false;
}

}  // namespace

// The stock's pieces and its envelopes seen from outside and from the axis (each only where asked).
struct CRenderCache::Model {
    std::vector<Piece> pieces;
    Envelope outside;
    Envelope axis;
};

namespace {

class Builder {
public:
    Builder(const Contour& stock, const CRenderCache::Model& model, const CViewMapping& m, int32_t darkEdge)
        : m_stock(stock), m_model(model), m_map(m), m_darkEdge(darkEdge)
    {}

    int Column(double z) const { return NearestInt(m_map.scale * z); }

    // A line across the part at p (from one side's X to the other's), or from one side to the axis.
    void Across(const Point2& p, int from, int to, int32_t colour = kEdgeColour)
    {
        m_out.lines.push_back({Column(p.x), from, Column(p.x), to, colour});
    }

    // The outline seen from outside, on the model side (unless toAxis) and the mirrored side, with
    // its lines across: at both ends and every shoulder in the edge colour, at a corner of the
    // envelope too, and where a plain element meets an arc's chords smoothly a soft line in the dark
    // edge colour, a little shorter. toAxis: the lines run from the mirrored side to the axis (half
    // section), else across the part.
    void EdgeLines(bool toAxis)
    {
        const std::vector<Piece>& pieces = m_model.pieces;
        const Envelope& env = m_model.outside;
        // The envelope itself, one line for each run of stretches under the same piece.
        for (size_t i = 0; i < env.top.size();) {
            const int top = env.top[i];
            size_t j = i + 1;
            while (top >= 0 && j < env.top.size() && env.top[j] == top)
                ++j;
            if (top >= 0) {
                const Piece& p = pieces[static_cast<size_t>(top)];
                Outline(Point2(env.z[i], p.XAt(env.z[i])), Point2(env.z[j], p.XAt(env.z[j])), !toAxis);
            }
            i = j;
        }
        m_out.runs.push_back(m_out.lines.size());
        const std::vector<std::pair<double, double>> threads = ThreadStretches(pieces);
        ForEachJoint(env, pieces, [&](const Joint& j) {
            const Point2 at(j.z, std::max(j.xLeft, j.xRight));
            if (!j.left || !j.right) {
                Edge(at, toAxis, kEdgeColour, 0);  // an end of the part
                return;
            }
            if (BetweenThreadTeeth(j, threads))
                return;
            if (std::fabs(j.xLeft - j.xRight) > kShoulder) {
                Edge(at, toAxis, kEdgeColour, 0);
                return;
            }
            const int chords = (j.left->origin == ORIGIN_CHORD) + (j.right->origin == ORIGIN_CHORD);
            if (chords == 2)
                return;  // along an arc
            if (Corner(j.left->Slope(), j.right->Slope()))
                Edge(at, toAxis, kEdgeColour, 0);
            else if (chords == 1)
                Edge(at, toAxis, m_darkEdge, kDarkEdgeInset);
        });
    }

    void Outline(const Point2& from, const Point2& to, bool modelSide)
    {
        if (modelSide)
            m_out.lines.push_back({Column(from.x), m_map.XToOffset(from.y), Column(to.x), m_map.XToOffset(to.y)});
        m_out.lines.push_back(
            {Column(from.x), m_map.XToOffsetMirrored(from.y), Column(to.x), m_map.XToOffsetMirrored(to.y)});
    }

    void Edge(const Point2& p, bool toAxis, int32_t colour, int inset)
    {
        const int a = m_map.XToOffset(p.y), b = m_map.XToOffsetMirrored(p.y);
        auto shorter = [inset](int v) { return v > 0 ? v - inset : v < 0 ? v + inset : v; };
        if (toAxis)
            Across(p, 0, shorter(b), colour);
        else
            Across(p, shorter(a), shorter(b), colour);
    }

    // Shoulders of the bore seen from the axis, where the bore steps or turns a corner (a thread
    // inside the bore only at its ends); a solid part has none. toAxis: from the bore to the axis
    // (half section), else across the bore.
    void BoreSteps(bool toAxis)
    {
        const std::vector<Piece>& pieces = m_model.pieces;
        const Envelope& env = m_model.axis;
        const std::vector<std::pair<double, double>> threads = ThreadStretches(pieces);
        ForEachJoint(env, pieces, [&](const Joint& j) {
            if (!j.left || !j.right || BetweenThreadTeeth(j, threads))
                return;  // the ends of a bore are the section's own edges
            const double x = std::max(j.xLeft, j.xRight);
            if (x <= kSame)
                return;  // solid on both sides
            const bool chords = j.left->origin == ORIGIN_CHORD && j.right->origin == ORIGIN_CHORD;
            const bool step = std::fabs(j.xLeft - j.xRight) > kShoulder;
            if (step || (!chords && Corner(j.left->Slope(), j.right->Slope())))
                Across(Point2(j.z, x), m_map.XToOffset(x), toAxis ? 0 : m_map.XToOffsetMirrored(x));
        });
    }

    void ClosedPolygon(std::vector<PixelPoint>& out, bool mirrored)
    {
        auto offset = [&](const Point2& p) {
            return mirrored ? PixelPoint{Column(p.x), m_map.XToOffsetMirrored(p.y)} : m_map.ToOffset(p);
        };
        out.push_back(offset(m_stock[0].start));
        for (const E2& e : m_stock)
            out.push_back(offset(e.end));
        out.push_back(offset(m_stock[0].start));
    }

    void SectionPolygons()
    {
        const int n = m_stock.GetItemsInContainer();
        if (OnAxis(m_stock[0])) {
            // A solid part: one polygon over both halves, the axis line left out.
            m_out.section.push_back(m_map.ToOffset(m_stock[1].start));
            for (int i = 1; i < n; ++i)
                m_out.section.push_back(m_map.ToOffset(m_stock[i].end));
            m_out.sectionTurn = m_out.section.size();
            for (int i = n - 1; i >= 1; --i)
                m_out.section.push_back({Column(m_stock[i].start.x), m_map.XToOffsetMirrored(m_stock[i].start.y)});
            return;
        }
        ClosedPolygon(m_out.section, false);
        ClosedPolygon(m_out.mirrored, true);
    }

    RenderData Build(int viewType)
    {
        if (m_stock.GetItemsInContainer() < 2)
            return {};
        if (viewType == VIEW_OUTLINE) {
            EdgeLines(false);
        } else if (viewType == VIEW_HALF_SECTION) {
            ClosedPolygon(m_out.section, false);
            EdgeLines(true);
            m_out.runs.push_back(m_out.lines.size());
            BoreSteps(true);
        } else {
            SectionPolygons();
            BoreSteps(false);
        }
        return std::move(m_out);
    }

private:
    const Contour& m_stock;
    const CRenderCache::Model& m_model;
    const CViewMapping& m_map;
    int32_t m_darkEdge;
    RenderData m_out;
};

}  // namespace

double AngleRadians(double dX, double dZ)
{
    if (dZ == 0.0)
        return dX == 0.0 ? 0.0 : dX < 0.0 ? 3.0 * kTwoPi / 4.0 : kTwoPi / 4.0;
    double a = std::atan2(dX, dZ);
    while (a < 0.0)
        a += kTwoPi;
    while (a > kTwoPi)
        a -= kTwoPi;
    return a;
}

RenderData BuildRenderData(const Contour& stock, const CViewMapping& mapping, int viewType, int32_t darkEdge)
{
    if (stock.GetItemsInContainer() < 2)
        return {};
    CRenderCache::Model model;
    model.pieces = Pieces(stock);
    if (viewType == VIEW_OUTLINE || viewType == VIEW_HALF_SECTION)
        model.outside = EnvelopeOf(model.pieces, Seen::Outside);
    if (viewType != VIEW_OUTLINE)
        model.axis = EnvelopeOf(model.pieces, Seen::Axis);
    return Builder(stock, model, mapping, darkEdge).Build(viewType);
}

CRenderCache::CRenderCache() = default;
CRenderCache::~CRenderCache() = default;
CRenderCache::CRenderCache(CRenderCache&&) noexcept = default;
CRenderCache& CRenderCache::operator=(CRenderCache&&) noexcept = default;

void CRenderCache::Clear()
{
    m_model.reset();
}

RenderData CRenderCache::Build(const Contour& stock, const CViewMapping& mapping, int viewType, int32_t darkEdge)
{
    if (stock.GetItemsInContainer() < 2) {
        m_model.reset();
        return {};
    }
    std::vector<Piece> pieces = Pieces(stock);
    bool followed = false;
    if (m_model) {
        const Splice splice = SpliceOf(m_model->pieces, pieces);
        followed = FollowSplice(m_model->outside, pieces, splice, Seen::Outside) &&
                   FollowSplice(m_model->axis, pieces, splice, Seen::Axis);
        m_model->pieces = std::move(pieces);
    } else {
        m_model = std::make_unique<Model>();
        m_model->pieces = std::move(pieces);
    }
    if (followed) {
        ++m_updates;
    } else {
        m_model->outside = EnvelopeOf(m_model->pieces, Seen::Outside);
        m_model->axis = EnvelopeOf(m_model->pieces, Seen::Axis);
    }
    return Builder(stock, *m_model, mapping, darkEdge).Build(viewType);
}

}  // namespace sim

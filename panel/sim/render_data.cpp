// The render data of the three view types: the outline draws the stock's envelope seen from outside
// with lines across at its ends, shoulders and corners (a thread only at its ends); the sections
// hatch the half section and draw the bore's shoulders seen from the axis.
#include "panel/sim/render_data.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>
#include <utility>

#include "panel/sim/contour_index.h"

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

// The pieces of one element of the stock (an arc by its chords), appended.
void AddPieces(std::vector<Piece>& pieces, const E2& e)
{
    if (e.IsLine()) {
        AddPiece(pieces, e.start, e.end, e.origin, e.move);
        return;
    }
    if (!e.IsArc())
        return;
    const Point2 c = e.Centre();
    const double r = e.Radius();
    double a0 = 0.0, a1 = 0.0;
    ArcAngles(e, a0, a1);
    // A broken arc (a centre or an end not a number) has no angle to divide: its chord alone, which
    // AddPiece drops when its ends are broken too.
    const double span = std::ceil(std::fabs(a1 - a0) / kArcStep);
    const int steps = std::isfinite(span) ? static_cast<int>(std::clamp(span, 1.0, 240.0)) : 1;
    Point2 from = e.start;
    for (int i = 1; i <= steps; ++i) {
        const double a = a0 + (a1 - a0) * i / steps;
        const Point2 to = i == steps ? e.end : Point2(c.x + r * std::cos(a), c.y + r * std::sin(a));
        AddPiece(pieces, from, to, ORIGIN_CHORD, e.move);
        from = to;
    }
}

// The pieces of the whole stock; `starts` (where given) gets where each element's pieces begin,
// and the count of all pieces after the last.
std::vector<Piece> Pieces(const Contour& stock, std::vector<size_t>* starts = nullptr)
{
    std::vector<Piece> pieces;
    pieces.reserve(static_cast<size_t>(stock.GetItemsInContainer()));
    if (starts)
        starts->clear();
    for (const E2& e : stock) {
        if (starts)
            starts->push_back(pieces.size());
        AddPieces(pieces, e);
    }
    if (starts)
        starts->push_back(pieces.size());
    return pieces;
}

// Replaces v[from, to) with [first, last), moving only what lies behind.
template <class T, class It>
void Replace(std::vector<T>& v, size_t from, size_t to, It first, It last)
{
    const auto count = static_cast<size_t>(std::distance(first, last));
    const size_t common = std::min(to - from, count);
    std::copy_n(first, common, v.begin() + static_cast<std::ptrdiff_t>(from));
    if (count > common)
        v.insert(v.begin() + static_cast<std::ptrdiff_t>(from + common), first + static_cast<std::ptrdiff_t>(common), last);
    else
        v.erase(v.begin() + static_cast<std::ptrdiff_t>(from + common), v.begin() + static_cast<std::ptrdiff_t>(to));
}

// Replaces v[from, to) with `with`, moving only what lies behind.
template <class T>
void Replace(std::vector<T>& v, size_t from, size_t to, const std::vector<T>& with)
{
    Replace(v, from, to, with.begin(), with.end());
}

// The pieces that may reach into a stretch of Z: found through an index of the stock's elements
// (an element's box holds its pieces) where the caller keeps one, else all of them.
struct PieceFinder {
    const Contour* stock = nullptr;
    const ContourIndex* index = nullptr;
    const std::vector<size_t>* starts = nullptr;

    // Calls visit(k) for the pieces k, ascending, that may reach into [zLo, zHi].
    template <class Visit>
    void ForEach(size_t pieces, double zLo, double zHi, Visit visit) const
    {
        if (!index) {
            for (size_t k = 0; k < pieces; ++k)
                visit(k);
            return;
        }
        constexpr double kAll = std::numeric_limits<double>::max();
        const Box2 box{{std::max(zLo, -kAll), -kAll}, {std::min(zHi, kAll), kAll}};
        thread_local std::vector<int> elements;
        elements.clear();
        index->Query(*stock, box, elements);
        for (const int e : elements) {
            for (size_t k = (*starts)[static_cast<size_t>(e)]; k < (*starts)[static_cast<size_t>(e) + 1]; ++k)
                visit(k);
        }
    }
};

// The part seen from outside (or from the axis): the places in Z where envelope pieces meet, and
// for each stretch between two neighbouring places the piece farthest from the axis (nearest to
// it), -1 where there is no material.
struct Envelope {
    GapVector<double> z;
    GapVector<int> top;
};

enum class Seen { Outside, Axis };

// The places of the envelope from the piece ends: sorted, and an end within kJoin of the last
// place kept joins it. From any place kept, the rest follows from the ends at or right of it alone.
void KeepPlaces(std::vector<double>& z)
{
    SortPlaces(z);
    z.erase(std::unique(z.begin(), z.end(), [](double a, double b) { return b - a <= kJoin; }), z.end());
}

// For the stretches [first, last) of env, the piece shown there, taken over the pieces in order
// (the first of equals wins); env.top of those stretches starts at -1.
void ShowPieces(Envelope& env, const std::vector<Piece>& pieces, const PieceFinder& find, Seen from, size_t first,
                size_t last)
{
    if (first >= last)
        return;
    // The stretches' places and pieces side by side, read through plain pointers in the loop below:
    // z[j] is place first + j, shownPiece[j] stretch first + j.
    const double* z = env.z.Contiguous(first, last + 1);
    int* shownPiece = env.top.Contiguous(first, last);
    const size_t count = last - first;
    const double zFirst = z[0], zLast = z[count];
    // Where a piece's stretches begin, searched among these stretches only (one before them is
    // taken as the first, one after them as the last, which the loop below leaves alike).
    auto place = [&](double at) { return static_cast<size_t>(std::lower_bound(z, z + count, at - kJoin) - z); };
    find.ForEach(pieces.size(), zFirst - 2 * kJoin, zLast + 2 * kJoin, [&](size_t k) {
        const Piece& p = pieces[k];
        if (p.right.x + kJoin < zFirst || p.left.x - kJoin > zLast)
            return;  // covers none of these stretches
        for (size_t j = place(p.left.x); j < count && z[j + 1] <= p.right.x + kJoin; ++j) {
            const double middle = (z[j] + z[j + 1]) / 2;
            int& top = shownPiece[j];
            const double x = p.XAt(middle);
            if (top < 0) {
                top = static_cast<int>(k);
                continue;
            }
            const double shown = pieces[static_cast<size_t>(top)].XAt(middle);
            if (from == Seen::Outside ? x > shown : x < shown)
                top = static_cast<int>(k);
        }
    });
}

Envelope EnvelopeOf(const std::vector<Piece>& pieces, Seen from)
{
    std::vector<double> z;
    z.reserve(2 * pieces.size());
    for (const Piece& p : pieces) {
        z.push_back(p.left.x);
        z.push_back(p.right.x);
    }
    KeepPlaces(z);
    if (z.size() < 2)
        return {};
    Envelope env;
    env.top = GapVector<int>(std::vector<int>(z.size() - 1, -1));
    env.z = GapVector<double>(std::move(z));
    ShowPieces(env, pieces, PieceFinder(), from, 0, env.top.size());
    return env;
}

// The pieces of a stock changed to another: pieces [0, head) are the same in both, and so are the
// last `tail`; between them the old ones were replaced by the new, all within [zMin, zMax].
// Places [first, last] of an envelope (first > last: none).
struct PlaceSpan {
    size_t first = 1;
    size_t last = 0;
    bool Empty() const { return first > last; }
};

struct Splice {
    size_t head = 0;
    size_t tail = 0;
    size_t oldCount = 0;
    size_t newCount = 0;
    double zMin = std::numeric_limits<double>::infinity();
    double zMax = -std::numeric_limits<double>::infinity();
    // The ends (Z) of every piece taken out or put in.
    std::vector<double> ends;
    void Cover(const Piece& p)
    {
        zMin = std::min(zMin, p.left.x);
        zMax = std::max(zMax, p.right.x);
        ends.push_back(p.left.x);
        ends.push_back(p.right.x);
    }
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
        for (size_t k = s.head; k + s.tail < pieces.size(); ++k)
            s.Cover(pieces[k]);
    };
    cover(before);
    cover(after);
    return s;
}

// Brings the envelope of the old pieces to that of the new ones (`pieces`) by working out anew only
// the stretches where the splice can change it, each between two places it cannot reach: left of
// them the ends are the same, so are the places kept; the right one stands more than kJoin clear of
// every end before it, so it is kept whatever the splice put left of it. Outside them the same
// pieces, in the same order, cover the same stretches, and only their numbers move. False: rebuild
// the whole. `changed` gets the places [first, last] of the new envelope that hold every stretch
// worked out anew (first > last: none); every place and stretch outside is one of the old
// envelope's. `reworked` counts the places worked out.
bool FollowSplice(Envelope& env, const std::vector<Piece>& pieces, const PieceFinder& find, const Splice& s, Seen from,
                  PlaceSpan& changed, size_t& reworked)
{
    changed = {};
    if (env.z.size() < 2)
        return false;
    constexpr double kClear = 4 * kJoin;
    constexpr size_t kNone = std::numeric_limits<size_t>::max();
    const size_t oldTail = s.oldCount - s.tail, newTail = s.newCount - s.tail;
    // Renumbers the stretches [begin, end) kept; false where one shows a replaced piece (cannot be:
    // a replaced piece covers stretches within the splice's reach only).
    // A pass over every stretch of the envelope each frame, so without branches the compiler
    // cannot turn into selects (none shown: -1, below both bounds).
    auto renumber = [&](size_t begin, size_t end) {
        const auto head = static_cast<int64_t>(s.head), tail = static_cast<int64_t>(oldTail);
        const int64_t shift = static_cast<int64_t>(newTail) - tail;
        bool replaced = false;
        env.top.ForEachStretch(begin, end, [&](int* top, size_t count) {
            for (size_t i = 0; i < count; ++i) {
                const int64_t t = top[i];
                replaced |= t >= head && t < tail;
                top[i] = static_cast<int>(t >= tail ? t + shift : t);
            }
        });
        return !replaced;
    };
    if (s.zMin > s.zMax)
        return renumber(0, env.top.size());

    // Where the envelope can change: about every end of a piece taken out or put in (the places
    // there), the stretches a piece taken out showed, and those a piece put in covers and may show
    // (at least as far out as the piece shown there now). Elsewhere the places stay and so does the
    // piece shown: a long piece replaced over pieces another one hides (a cutter's edge along a
    // shoulder of a thousand steps under the bar's outline) reworks only where it shows.
    thread_local std::vector<std::pair<double, double>> dirty;
    dirty.clear();
    for (double v : s.ends)
        dirty.emplace_back(v - kClear, v + kClear);
    // The stretches [hullFrom, hullTo) hold every one a piece taken out or put in can cover; read
    // side by side through plain pointers hz (places) and ht (pieces shown), as a frame passes
    // over all of them.
    const auto hullFrom = static_cast<size_t>(
        std::max<std::ptrdiff_t>(std::lower_bound(env.z.begin(), env.z.end(), s.zMin - kClear) - env.z.begin() - 1, 0));
    const auto hullTo = std::max(
        hullFrom,
        std::min(static_cast<size_t>(std::upper_bound(env.z.begin(), env.z.end(), s.zMax + kClear) - env.z.begin()),
                 env.top.size()));
    const size_t hullCount = hullTo - hullFrom;
    const double* hz = env.z.Contiguous(hullFrom, hullTo + 1);
    const int* ht = env.top.Contiguous(hullFrom, hullTo);
    const auto oldTailAt = static_cast<int64_t>(oldTail);
    const int64_t shift = static_cast<int64_t>(newTail) - oldTailAt;
    auto isReplaced = [&](int t) { return t >= static_cast<int64_t>(s.head) && t < oldTailAt; };
    auto renumbered = [&](int t) { return static_cast<int>(t >= oldTailAt ? t + shift : t); };
    for (size_t j = 0; j < hullCount; ++j) {
        if (isReplaced(ht[j]))
            dirty.emplace_back(hz[j], hz[j + 1]);
    }
    // Whether piece p may show in stretch j rather than the piece t shown there now (not one taken
    // out): as far out (in) or farther, within a margin far above the rounding of XAt.
    constexpr double kMargin = 1e-9;
    auto mayShow = [&](const Piece& p, size_t j, int t) {
        const double middle = (hz[j] + hz[j + 1]) / 2;
        const double x = p.XAt(middle);
        const double shown = pieces[static_cast<size_t>(renumbered(t))].XAt(middle);
        return !(from == Seen::Outside ? x < shown - kMargin : x > shown + kMargin);
    };
    for (size_t k = s.head; k < newTail; ++k) {
        const Piece& p = pieces[k];
        const double reach = p.right.x + kJoin;
        size_t j = static_cast<size_t>(std::lower_bound(hz, hz + hullCount, p.left.x - kJoin) - hz);
        while (j < hullCount && hz[j + 1] <= reach) {
            const int t = ht[j];
            if (t >= 0 && isReplaced(t)) {
                ++j;  // in already
                continue;
            }
            // The stretches [j, e) under the same piece: both pieces straight, the one put in lies
            // inside the shown one all along them when it does at their first and last middles.
            size_t e = j + 1;
            while (e < hullCount && ht[e] == t && hz[e + 1] <= reach)
                ++e;
            if (t < 0) {
                dirty.emplace_back(hz[j], hz[e]);
            } else if (mayShow(p, j, t) || mayShow(p, e - 1, t)) {
                for (size_t i = j; i < e; ++i) {
                    if (mayShow(p, i, t))
                        dirty.emplace_back(hz[i], hz[i + 1]);
                }
            }
            j = e;
        }
    }
    std::sort(dirty.begin(), dirty.end());

    // The places [kL, kR] each stretch of Z is worked out between: the last place left of it and the
    // first right of it that is kept anyway (it stands more than kJoin clear of every end before it).
    struct Span {
        size_t kL, kR;  // kNone: none (the envelope's start, its end)
    };
    // Searched among the hull's places (env.z[hullFrom, hullTo]) side by side, beyond them in the
    // whole envelope.
    const double* hullEnd = hz + hullCount + 1;
    auto spanOf = [&](double a, double b) {
        size_t kL = 0;
        if (const double* lower = std::lower_bound(hz, hullEnd, a); lower != hz) {
            kL = hullFrom + static_cast<size_t>(lower - hz) - 1;
        } else {
            const auto at = std::lower_bound(env.z.begin(), env.z.end(), a);
            kL = at == env.z.begin() ? kNone : static_cast<size_t>(at - env.z.begin()) - 1;
        }
        const double* upper = std::upper_bound(hz, hullEnd, b);
        size_t kR = upper != hullEnd
                        ? hullFrom + static_cast<size_t>(upper - hz)
                        : static_cast<size_t>(std::upper_bound(env.z.begin(), env.z.end(), b) - env.z.begin());
        while (kR < env.z.size() && kR > 0 && env.z[kR] - env.z[kR - 1] <= 2 * kJoin)
            ++kR;
        if (kR >= env.z.size())
            kR = kNone;
        return Span{kL, kR};
    };
    // Stretches of Z whose spans share a stretch are worked out as one: the next one's span begins
    // left of this one's end where it begins at or left of this one's last place.
    auto placeAt = [&](size_t k) { return k >= hullFrom && k <= hullTo ? hz[k - hullFrom] : env.z[k]; };
    thread_local std::vector<Span> spans;
    spans.clear();
    for (size_t i = 0; i < dirty.size();) {
        double b = dirty[i].second;
        Span span = spanOf(dirty[i].first, b);
        for (++i; i < dirty.size() && span.kR != kNone && dirty[i].first <= placeAt(span.kR); ++i) {
            if (dirty[i].second > b) {
                b = dirty[i].second;
                if (b >= placeAt(span.kR))
                    span.kR = spanOf(b, b).kR;
            }
        }
        if (span.kR == kNone)
            i = dirty.size();  // the rest lies within it
        spans.push_back(span);
    }

    // The stretches worked out start empty; every other one keeps its piece, renumbered.
    for (const Span& span : spans) {
        const size_t first = span.kL == kNone ? 0 : span.kL;
        const size_t end = span.kR == kNone ? env.top.size() : span.kR;
        env.top.ForEachStretch(first, end, [](int* top, size_t count) { std::fill(top, top + count, -1); });
    }
    if (!renumber(0, env.top.size()))
        return false;  // a piece taken out still shown outside the stretches worked out: cannot be
    // Right to left, so that the places of the spans still to do stay where they are.
    size_t lastChanged = 0;  // the last place worked out, where it stands once every span is done
    for (size_t i = spans.size(); i-- > 0;) {
        const auto [kL, kR] = spans[i];
        const double zL = kL == kNone ? -std::numeric_limits<double>::infinity() : env.z[kL];
        const double zR = kR == kNone ? std::numeric_limits<double>::infinity() : env.z[kR];
        std::vector<double> places;
        find.ForEach(pieces.size(), zL, zR, [&](size_t k) {
            for (double v : {pieces[k].left.x, pieces[k].right.x}) {
                if (v >= zL && v <= zR)
                    places.push_back(v);
            }
        });
        KeepPlaces(places);
        reworked += places.size();
        if ((kL != kNone && (places.empty() || places.front() != zL)) ||
            (kR != kNone && (places.empty() || places.back() != zR)))
            return false;
        // In place: the places between kL and kR and the stretches between them are replaced.
        const size_t first = kL == kNone ? 0 : kL;
        const size_t placesEnd = kR == kNone ? env.z.size() : kR + 1;
        if (first + places.size() + (env.z.size() - placesEnd) < 2) {
            if (spans.size() > 1)
                return false;
            env = {};
            return true;
        }
        const size_t last = first + places.size() - 1;
        if (i + 1 == spans.size())
            lastChanged = last;
        else
            lastChanged = lastChanged + places.size() - (placesEnd - first);
        env.z.Replace(first, placesEnd, places);
        env.top.Replace(first, kR == kNone ? env.top.size() : kR, std::vector<int>(places.size() - 1, -1));
        ShowPieces(env, pieces, find, from, first, last);
        changed = {first, lastChanged};
    }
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

// The joints at the places [from, to) of env.
template <class Visit>
void ForEachJoint(const Envelope& env, const std::vector<Piece>& pieces, size_t from, size_t to, Visit visit)
{
    auto piece = [&](size_t stretch) -> const Piece* {
        return stretch < env.top.size() && env.top[stretch] >= 0 ? &pieces[static_cast<size_t>(env.top[stretch])]
                                                                 : nullptr;
    };
    for (size_t k = from; k < std::min(to, env.z.size()); ++k) {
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

// How many of the pieces [begin, end) are of thread profiles.
template <class It>
size_t CountThreadPieces(It begin, It end)
{
    return static_cast<size_t>(std::count_if(begin, end, [](const Piece& p) { return p.origin == ORIGIN_THREAD; }));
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

namespace {

// The places [from, to) of an envelope whose lines are generated: the outline's lines of the runs
// of stretches under one piece that begin there, and the lines of the joints there.
struct PlaceRange {
    size_t from = 0;
    size_t to = std::numeric_limits<size_t>::max();
};

// The places whose lines change when the stretches between the places of `span` changed: the joints
// at those places, and the outline's runs of stretches under one piece that reach into them (from
// the start of the run holding the stretch left of the span to the end of the one holding the
// stretch right of it, so a run that grew or shrank at the span's edge is generated whole).
PlaceRange LinesReach(const Envelope& env, const PlaceSpan& span)
{
    if (span.Empty())
        return {0, 0};
    size_t from = span.first;
    if (from > 0) {
        from = span.first - 1;
        const int top = env.top[from];
        while (top >= 0 && from > 0 && env.top[from - 1] == top)
            --from;
    }
    size_t to = env.z.size();
    if (span.last < env.top.size()) {
        size_t g = span.last;
        const int top = env.top[g];
        while (top >= 0 && g + 1 < env.top.size() && env.top[g + 1] == top)
            ++g;
        to = g + 1;
    }
    return {from, to};
}

using ThreadList = std::vector<std::pair<double, double>>;

}  // namespace

// The stock's pieces and its envelopes seen from outside and from the axis (each only where asked),
// and the drawing list last built from them with the place (Z) each line stems from, for the
// mapping, view and colour it was built for.
struct CRenderCache::Model {
    std::vector<Piece> pieces;
    // Where each element's pieces begin in `pieces` (and their count after the last), and the
    // serial of the stock they are of (0: not known).
    std::vector<size_t> pieceStart;
    uint64_t stockSerial = 0;
    size_t threadPieces = 0;  // of thread profiles: without them no pass looks for threads
    // The stock's elements by place, so that the pieces near a change are found without a pass
    // over all of them (kept only while the pieces follow the stock's changes).
    ContourIndex index;
    bool indexed = false;
    Envelope outside;
    Envelope axis;
    RenderData drawn;
    GapVector<double> lineZ;
    ThreadList threads;
    bool drawnValid = false;
    bool linesLent = false;  // drawn.lines are with the caller (see CRenderCache::TakeBack)
    // Which envelopes follow the pieces: only those the view type draws from are followed (or
    // built); the other is built when a view comes that draws from it.
    bool outsideKept = false;
    bool axisKept = false;
    int viewType = 0;
    double scale = 0.0;
    bool xFlip = false;
    int32_t darkEdge = 0;
};

namespace {

// The runs of the drawing list: the outline seen from outside, its lines across at the joints, and
// the bore's shoulders seen from the axis.
enum class Run { Outline, Across, Bore };

class Builder {
public:
    Builder(const Contour& stock, const CRenderCache::Model& model, const ThreadList& threads, const CViewMapping& m,
            int32_t darkEdge)
        : m_stock(stock), m_model(model), m_threads(threads), m_map(m), m_darkEdge(darkEdge)
    {}

    int Column(double z) const { return NearestInt(m_map.scale * z); }

    // The whole render data of the stock for the view type.
    RenderData Build(int viewType)
    {
        if (m_stock.GetItemsInContainer() < 2)
            return {};
        Polygons(viewType);
        bool first = true;
        for (const auto& [run, toAxis] : RunsOf(viewType)) {
            if (!first)
                m_out.runs.push_back(m_lines.size());
            first = false;
            Generate(run, toAxis, PlaceRange());
        }
        m_out.lines = LineList(std::move(m_lines));
        return std::move(m_out);
    }

    // Brings the last render data (`drawn`, its lines' places `lineZ`), of the same view type and
    // mapping, to the stock's, in place, after the envelopes changed only between the places of the
    // spans: each run keeps its lines from places outside what the change reaches and has the rest
    // generated anew; the lines behind them only move.
    void Splice(int viewType, RenderData& drawn, GapVector<double>& lineZ, CDistinctLines& distinct,
                RenderData::Box& changed, const PlaceSpan& outside, const PlaceSpan& axis)
    {
        Polygons(viewType);
        drawn.section = std::move(m_out.section);
        drawn.sectionTurn = m_out.sectionTurn;
        drawn.mirrored = std::move(m_out.mirrored);
        size_t run = 0;
        for (const auto& [kind, toAxis] : RunsOf(viewType)) {
            const Envelope& env = kind == Run::Bore ? m_model.axis : m_model.outside;
            const PlaceRange range = LinesReach(env, kind == Run::Bore ? axis : outside);
            const size_t first = run == 0 ? 0 : std::min(drawn.runs[run - 1], drawn.lines.size());
            const size_t last = run < drawn.runs.size() ? std::min(drawn.runs[run], drawn.lines.size()) : drawn.lines.size();
            ++run;
            if (range.from >= range.to)
                continue;
            const auto begin = lineZ.begin() + static_cast<std::ptrdiff_t>(first);
            const auto end = lineZ.begin() + static_cast<std::ptrdiff_t>(last);
            // From the first place on, every old line goes: places left of the new first one may
            // have been cut away.
            const auto cut = range.from == 0 ? begin : std::lower_bound(begin, end, env.z[range.from]);
            const auto resume = range.to < env.z.size() ? std::lower_bound(cut, end, env.z[range.to]) : end;
            const auto from = static_cast<size_t>(cut - lineZ.begin()), to = static_cast<size_t>(resume - lineZ.begin());
            m_lines.clear();
            m_lineZ.clear();
            Generate(kind, toAxis, range);
            // The lines generated alike at both ends of the stretch stay: a change of a piece no
            // envelope shows (under the outline seen from outside, say) generates its stretch's
            // lines again as they were, and neither the distinct lines, the box to repaint nor the
            // lines behind are touched for them.
            const std::vector<S4>& fresh = m_lines;
            size_t head = 0, tail = 0;
            while (head < to - from && head < fresh.size() && drawn.lines[from + head] == fresh[head])
                ++head;
            while (tail < to - from - head && tail < fresh.size() - head &&
                   drawn.lines[to - 1 - tail] == fresh[fresh.size() - 1 - tail])
                ++tail;
            const S4* freshFrom = fresh.data() + head;
            const S4* freshTo = fresh.data() + fresh.size() - tail;
            const S4* gone = drawn.lines.Contiguous(from + head, to - tail);
            const S4* goneEnd = gone + (to - tail - (from + head));
            distinct.Replace(run - 1, gone, goneEnd, freshFrom, freshTo);
            for (const S4* line = gone; line != goneEnd; ++line)
                changed.Add(*line);
            for (const S4* line = freshFrom; line != freshTo; ++line)
                changed.Add(*line);
            drawn.lines.Replace(from + head, to - tail, freshFrom, freshTo);
            lineZ.Replace(from, to, m_lineZ);
            for (size_t r = run - 1; r < drawn.runs.size(); ++r)
                drawn.runs[r] = drawn.runs[r] + fresh.size() - (to - from);
        }
    }

    // The place each line of the last build stems from.
    std::vector<double> TakeLineZ() { return std::move(m_lineZ); }

private:
    static std::vector<std::pair<Run, bool>> RunsOf(int viewType)
    {
        if (viewType == VIEW_OUTLINE)
            return {{Run::Outline, false}, {Run::Across, false}};
        if (viewType == VIEW_HALF_SECTION)
            return {{Run::Outline, true}, {Run::Across, true}, {Run::Bore, true}};
        return {{Run::Bore, false}};
    }

    void Polygons(int viewType)
    {
        if (viewType == VIEW_HALF_SECTION)
            ClosedPolygon(m_out.section, false);
        else if (viewType != VIEW_OUTLINE)
            SectionPolygons();
    }

    void Generate(Run run, bool toAxis, const PlaceRange& range)
    {
        switch (run) {
        case Run::Outline:
            OutlineLines(toAxis, range);
            break;
        case Run::Across:
            AcrossLines(toAxis, range);
            break;
        case Run::Bore:
            BoreSteps(toAxis, range);
            break;
        }
    }

    void Push(const S4& line)
    {
        m_lines.push_back(line);
        m_lineZ.push_back(m_place);
    }

    // A line across the part at p (from one side's X to the other's), or from one side to the axis.
    void Across(const Point2& p, int from, int to, int32_t colour = kEdgeColour)
    {
        Push({Column(p.x), from, Column(p.x), to, colour});
    }

    // The outline seen from outside, on the model side (unless toAxis) and the mirrored side, one
    // line for each run of stretches under the same piece.
    void OutlineLines(bool toAxis, const PlaceRange& range)
    {
        const std::vector<Piece>& pieces = m_model.pieces;
        const Envelope& env = m_model.outside;
        for (size_t i = range.from; i < std::min(range.to, env.top.size());) {
            const int top = env.top[i];
            size_t j = i + 1;
            while (top >= 0 && j < env.top.size() && env.top[j] == top)
                ++j;
            if (top >= 0) {
                const Piece& p = pieces[static_cast<size_t>(top)];
                m_place = env.z[i];
                Outline(Point2(env.z[i], p.XAt(env.z[i])), Point2(env.z[j], p.XAt(env.z[j])), !toAxis);
            }
            i = j;
        }
    }

    // The outline's lines across: at both ends and every shoulder in the edge colour, at a corner of
    // the envelope too, and where a plain element meets an arc's chords smoothly a soft line in the
    // dark edge colour, a little shorter. toAxis: the lines run from the mirrored side to the axis
    // (half section), else across the part.
    void AcrossLines(bool toAxis, const PlaceRange& range)
    {
        const std::vector<Piece>& pieces = m_model.pieces;
        const Envelope& env = m_model.outside;
        ForEachJoint(env, pieces, range.from, range.to, [&](const Joint& j) {
            m_place = j.z;
            const Point2 at(j.z, std::max(j.xLeft, j.xRight));
            if (!j.left || !j.right) {
                Edge(at, toAxis, kEdgeColour, 0);  // an end of the part
                return;
            }
            if (BetweenThreadTeeth(j, m_threads))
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
            Push({Column(from.x), m_map.XToOffset(from.y), Column(to.x), m_map.XToOffset(to.y)});
        Push({Column(from.x), m_map.XToOffsetMirrored(from.y), Column(to.x), m_map.XToOffsetMirrored(to.y)});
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
    void BoreSteps(bool toAxis, const PlaceRange& range)
    {
        const std::vector<Piece>& pieces = m_model.pieces;
        const Envelope& env = m_model.axis;
        ForEachJoint(env, pieces, range.from, range.to, [&](const Joint& j) {
            if (!j.left || !j.right || BetweenThreadTeeth(j, m_threads))
                return;  // the ends of a bore are the section's own edges
            const double x = std::max(j.xLeft, j.xRight);
            if (x <= kSame)
                return;  // solid on both sides
            const bool chords = j.left->origin == ORIGIN_CHORD && j.right->origin == ORIGIN_CHORD;
            const bool step = std::fabs(j.xLeft - j.xRight) > kShoulder;
            m_place = j.z;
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

    const Contour& m_stock;
    const CRenderCache::Model& m_model;
    const ThreadList& m_threads;
    const CViewMapping& m_map;
    int32_t m_darkEdge;
    RenderData m_out;
    std::vector<S4> m_lines;  // the lines generated
    std::vector<double> m_lineZ;
    double m_place = 0.0;  // the place the lines pushed now stem from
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
    const ThreadList threads = ThreadStretches(model.pieces);
    return Builder(stock, model, threads, mapping, darkEdge).Build(viewType);
}

namespace {

bool LineBefore(const S4& a, const S4& b)
{
    return std::tie(a.x1, a.x2, a.y1, a.y2, a.colour) < std::tie(b.x1, b.x2, b.y1, b.y2, b.colour);
}

S4 ColourKey(int32_t colour)
{
    return {0, 0, 0, 0, colour};
}

}  // namespace

void CDistinctLines::Add(std::vector<Entry>& set, const S4& line)
{
    const auto at = std::lower_bound(set.begin(), set.end(), line,
                                     [](const Entry& e, const S4& l) { return LineBefore(e.line, l); });
    if (at != set.end() && at->line == line)
        ++at->count;
    else
        set.insert(at, Entry{line, 1});
}

bool CDistinctLines::Remove(std::vector<Entry>& set, const S4& line)
{
    const auto at = std::lower_bound(set.begin(), set.end(), line,
                                     [](const Entry& e, const S4& l) { return LineBefore(e.line, l); });
    if (at == set.end() || !(at->line == line))
        return false;
    if (--at->count == 0)
        set.erase(at);
    return true;
}

void CDistinctLines::Assign(const RenderData& render)
{
    m_runs.assign(render.runs.size() + 1, RunLines());
    m_broken = false;
    size_t from = 0;
    for (size_t r = 0; r < m_runs.size(); ++r) {
        const size_t to = r < render.runs.size() ? std::clamp(render.runs[r], from, render.lines.size())
                                                 : render.lines.size();
        std::vector<S4> sorted(render.lines.begin() + static_cast<std::ptrdiff_t>(from),
                               render.lines.begin() + static_cast<std::ptrdiff_t>(to));
        std::sort(sorted.begin(), sorted.end(), LineBefore);
        RunLines& run = m_runs[r];
        for (const S4& line : sorted) {
            if (!run.lines.empty() && run.lines.back().line == line)
                ++run.lines.back().count;
            else
                run.lines.push_back(Entry{line, 1});
            Add(run.colours, ColourKey(line.colour));
        }
        from = to;
    }
}

void CDistinctLines::Replace(size_t run, const S4* from, const S4* to, const S4* with, const S4* withEnd)
{
    if (m_broken || run >= m_runs.size()) {
        m_broken = true;
        return;
    }
    RunLines& lines = m_runs[run];
    for (const S4* l = from; l != to; ++l) {
        // A line the set does not hold: the set is not the list's; the cache assigns it afresh.
        if (!Remove(lines.lines, *l) || !Remove(lines.colours, ColourKey(l->colour))) {
            m_broken = true;
            return;
        }
    }
    for (const S4* l = with; l != withEnd; ++l) {
        Add(lines.lines, *l);
        Add(lines.colours, ColourKey(l->colour));
    }
}

void RenderData::Box::Add(const S4& line)
{
    const int l = std::min(line.x1, line.x2), r = std::max(line.x1, line.x2);
    const int t = std::min(line.y1, line.y2), b = std::max(line.y1, line.y2);
    if (Empty()) {
        *this = {l, t, r, b};
        return;
    }
    left = std::min(left, l);
    top = std::min(top, t);
    right = std::max(right, r);
    bottom = std::max(bottom, b);
}

// A frame's rework of an envelope sorts the ends of every piece
// in the stretch a cut changed, thousands where a long piece changed over a dome's chords: by their
// bits, a byte a pass, where the comparison sort took a fifth of the window's time late in such a
// run. The passes of a byte all the numbers share (the exponent, for places of one region) are
// skipped. The order is the comparison's (-0 before 0, which compare equal).
void SortPlaces(std::vector<double>& z)
{
    constexpr size_t kSmall = 256;  // below this, the comparison sort is the faster
    if (z.size() < kSmall) {
        std::sort(z.begin(), z.end());
        return;
    }
    // Bits ordered as the numbers: negative numbers have every bit flipped, others the sign bit.
    thread_local std::vector<uint64_t> keys, other;
    keys.resize(z.size());
    other.resize(z.size());
    for (size_t i = 0; i < z.size(); ++i) {
        const auto bits = std::bit_cast<uint64_t>(z[i]);
        keys[i] = (bits >> 63) != 0 ? ~bits : bits | (uint64_t{1} << 63);
    }
    for (int shift = 0; shift < 64; shift += 8) {
        std::array<size_t, 257> count{};
        for (const uint64_t k : keys)
            ++count[((k >> shift) & 0xFF) + 1];
        if (count[((keys[0] >> shift) & 0xFF) + 1] == keys.size())
            continue;  // every key has this byte
        for (size_t b = 1; b < count.size(); ++b)
            count[b] += count[b - 1];
        for (const uint64_t k : keys)
            other[count[(k >> shift) & 0xFF]++] = k;
        keys.swap(other);
    }
    for (size_t i = 0; i < z.size(); ++i) {
        const uint64_t k = keys[i];
        z[i] = std::bit_cast<double>((k >> 63) != 0 ? k & ~(uint64_t{1} << 63) : ~k);
    }
}

CRenderCache::CRenderCache() = default;
CRenderCache::~CRenderCache() = default;
CRenderCache::CRenderCache(CRenderCache&&) noexcept = default;
CRenderCache& CRenderCache::operator=(CRenderCache&&) noexcept = default;

namespace {

// Brings the pieces to those of `stock` where the change says how it differs from the stock they
// were made of: only the changed elements' pieces are made anew. `splice` gets how the pieces
// changed (the common head and tail found between the old and the new ones of those elements).
// False: the change is not known or not of these pieces (nothing changed).
bool FollowStock(std::vector<Piece>& pieces, std::vector<size_t>& starts, size_t& threadPieces, uint64_t serial,
                 const Contour& stock, const StockChange& change, Splice& splice)
{
    if (change.from == 0 || change.from != serial || starts.empty() || change.head < 0 || change.tail < 0)
        return false;
    const size_t before = starts.size() - 1, after = static_cast<size_t>(stock.GetItemsInContainer());
    const auto head = static_cast<size_t>(change.head), tail = static_cast<size_t>(change.tail);
    if (head + tail > before || head + tail > after || starts.back() != pieces.size())
        return false;
    const size_t from = starts[head], to = starts[before - tail];
    std::vector<Piece> fresh;
    std::vector<size_t> freshStarts;
    for (size_t e = head; e < after - tail; ++e) {
        freshStarts.push_back(from + fresh.size());
        AddPieces(fresh, stock[static_cast<int>(e)]);
    }
    // Elements re-made alike (a cut's stretch reaches past what it changed) keep their pieces.
    const size_t old = to - from, common = std::min(old, fresh.size());
    size_t same = 0, sameTail = 0;
    while (same < common && pieces[from + same].Same(fresh[same]))
        ++same;
    while (sameTail < common - same && pieces[to - 1 - sameTail].Same(fresh[fresh.size() - 1 - sameTail]))
        ++sameTail;
    splice = {};
    splice.oldCount = pieces.size();
    splice.newCount = pieces.size() - old + fresh.size();
    splice.head = from + same;
    splice.tail = pieces.size() - to + sameTail;
    for (size_t k = same; k + sameTail < old; ++k)
        splice.Cover(pieces[from + k]);
    for (size_t k = same; k + sameTail < fresh.size(); ++k)
        splice.Cover(fresh[k]);
    threadPieces = threadPieces -
                   CountThreadPieces(pieces.begin() + static_cast<std::ptrdiff_t>(from),
                                     pieces.begin() + static_cast<std::ptrdiff_t>(to)) +
                   CountThreadPieces(fresh.begin(), fresh.end());
    Replace(pieces, from, to, fresh);
    Replace(starts, head, before - tail, freshStarts);
    const auto moved = static_cast<ptrdiff_t>(fresh.size()) - static_cast<ptrdiff_t>(old);
    for (size_t e = after - tail; e < starts.size(); ++e)
        starts[e] = static_cast<size_t>(static_cast<ptrdiff_t>(starts[e]) + moved);
    return true;
}

// Copies into the block `to` already has; a block too small is replaced by one with room to grow,
// since the list gains a few entries a frame and a block just its size would be replaced every time.
template <class T>
void CopyInto(std::vector<T>& to, const std::vector<T>& from)
{
    if (to.capacity() < from.size()) {
        to.clear();
        to.reserve(from.size() + from.size() / 4 + 64);
    }
    to.assign(from.begin(), from.end());
}

}  // namespace

void CRenderCache::Recycle(ToolPath&& path, RenderData&& render, uint64_t pathAdded)
{
    m_pathBlock = std::move(path);
    m_pathBlockAdded = pathAdded;
    m_renderBlock = std::move(render);
}

void CRenderCache::TakeBack(RenderData& render)
{
    if (!m_model || !m_model->linesLent || render.cacheStamp == 0 || render.cacheStamp != m_distinct.m_stamp ||
        render.linesReturned)
        return;
    m_model->drawn.lines = std::move(render.lines);
    m_model->linesLent = false;
    render.lines = {};
    render.linesReturned = true;
}

void CRenderCache::Clear()
{
    m_model.reset();
}

RenderData CRenderCache::Build(const Contour& stock, const CViewMapping& mapping, int viewType, int32_t darkEdge,
                               const StockChange& change, bool lend)
{
    if (stock.GetItemsInContainer() < 2) {
        m_model.reset();
        return {};
    }
    bool followed = false;
    m_reworked = 0;
    PlaceSpan outside, axis;
    // The outline draws from the envelope seen from outside, the full section from the one seen
    // from the axis, the half section from both.
    const bool wantOutside = viewType == VIEW_OUTLINE || viewType == VIEW_HALF_SECTION;
    const bool wantAxis = viewType != VIEW_OUTLINE;
    if (m_model) {
        Model& model = *m_model;
        Splice splice;
        const int before = static_cast<int>(model.pieceStart.size()) - 1;
        if (FollowStock(model.pieces, model.pieceStart, model.threadPieces, model.stockSerial, stock, change, splice)) {
            ++m_followedStock;
            const int removed = before - change.head - change.tail;
            const int inserted = stock.GetItemsInContainer() - change.head - change.tail;
            if (model.indexed && (removed > 0 || inserted > 0))
                model.index.Splice(stock, change.head, removed, inserted);
        } else {
            std::vector<size_t> starts;
            std::vector<Piece> pieces = Pieces(stock, &starts);
            splice = SpliceOf(model.pieces, pieces);
            model.pieces = std::move(pieces);
            model.pieceStart = std::move(starts);
            model.threadPieces = CountThreadPieces(model.pieces.begin(), model.pieces.end());
            model.indexed = false;
        }
        // Only a stock whose changes are told is indexed: the index's own check would not see
        // another stock of the same count and ends given in its place.
        if (!model.indexed && change.to != 0) {
            model.index.Invalidate();
            model.index.Sync(stock);
            model.indexed = true;
        }
        PieceFinder find;
        if (model.indexed)
            find = {&stock, &model.index, &model.pieceStart};
        // An envelope not drawn from is not followed; one wanted but not kept is built anew below.
        followed = (!wantOutside || model.outsideKept) && (!wantAxis || model.axisKept);
        model.outsideKept = model.outsideKept && wantOutside;
        model.axisKept = model.axisKept && wantAxis;
        followed = followed &&
                   (!wantOutside ||
                    FollowSplice(model.outside, model.pieces, find, splice, Seen::Outside, outside, m_reworked)) &&
                   (!wantAxis || FollowSplice(model.axis, model.pieces, find, splice, Seen::Axis, axis, m_reworked));
    } else {
        m_model = std::make_unique<Model>();
        m_model->pieces = Pieces(stock, &m_model->pieceStart);
        m_model->threadPieces = CountThreadPieces(m_model->pieces.begin(), m_model->pieces.end());
    }
    m_model->stockSerial = change.to;
    if (followed) {
        ++m_updates;
    } else {
        m_model->outside = wantOutside ? EnvelopeOf(m_model->pieces, Seen::Outside) : Envelope();
        m_model->axis = wantAxis ? EnvelopeOf(m_model->pieces, Seen::Axis) : Envelope();
        m_model->outsideKept = wantOutside;
        m_model->axisKept = wantAxis;
    }
    Model& model = *m_model;
    // The lines across at a thread's joints depend on every thread's stretch: a change of those
    // stretches anywhere generates the whole drawing list.
    ThreadList threads = model.threadPieces > 0 ? ThreadStretches(model.pieces) : ThreadList();
    const bool splice = followed && model.drawnValid && !model.linesLent && model.viewType == viewType && model.scale == mapping.scale &&
                        model.xFlip == mapping.xFlip && model.darkEdge == darkEdge && model.threads == threads &&
                        (!wantOutside || model.outside.z.size() >= 2) && (!wantAxis || model.axis.z.size() >= 2);
    Builder builder(stock, model, threads, mapping, darkEdge);
    RenderData::Box changed;
    uint64_t splicedFrom = 0;  // the last build: the list handed out then is the one spliced
    if (splice) {
        builder.Splice(viewType, model.drawn, model.lineZ, m_distinct, changed, outside, axis);
        splicedFrom = m_distinct.m_stamp;
        if (m_distinct.m_broken)
            m_distinct.Assign(model.drawn);
        ++m_spliced;
    } else {
        model.drawn = builder.Build(viewType);
        model.linesLent = false;
        model.lineZ = GapVector<double>(builder.TakeLineZ());
        m_distinct.Assign(model.drawn);
    }
    model.threads = std::move(threads);
    model.drawnValid = true;
    model.viewType = viewType;
    model.scale = mapping.scale;
    model.xFlip = mapping.xFlip;
    model.darkEdge = darkEdge;
    RenderData out = std::move(m_renderBlock);
    if (lend) {
        out.lines = std::move(model.drawn.lines);
        model.drawn.lines = {};
        model.linesLent = true;
        out.section = std::move(model.drawn.section);
        out.mirrored = std::move(model.drawn.mirrored);
    } else {
        out.lines.AssignFrom(model.drawn.lines);
        CopyInto(out.section, model.drawn.section);
        CopyInto(out.mirrored, model.drawn.mirrored);
    }
    out.linesReturned = false;
    CopyInto(out.runs, model.drawn.runs);
    out.sectionTurn = model.drawn.sectionTurn;
    // Stamps are unique among all caches, so a list is never taken as spliced from another's.
    static std::atomic<uint64_t> builds{0};
    out.cacheStamp = ++builds;
    out.splicedFrom = splicedFrom;
    out.spliceBox = changed;
    m_distinct.m_stamp = out.cacheStamp;
    return out;
}

}  // namespace sim

// Workpiece and tool shapes: stock building, chords of arcs, chuck and tailstock fitting, workpiece
// files, DXF workpieces and tool shapes.
#include "panel/sim/workpiece.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "panel/sim/contour_index.h"
#include "panel/sim/dxf_reader.h"
#include "panel/sim/sim_messages.h"
#include "panel/sim/stock_report.h"
#include "platform/file_read.h"
#include "platform/file_write.h"
#include "platform/paths.h"
#include "platform/prompt.h"
#include "platform/text.h"

namespace sim {
namespace {

static_assert(std::endian::native == std::endian::little, "workpiece records are read in place");

constexpr double kPi = 3.141592653589793;
constexpr double kMinChordStep = 0.031415926535897934;  // pi / 100

// ";Kavor Solid File V3.0", a line feed and the end-of-file character.
constexpr char kWorkpieceHeader[] = ";Kavor Solid File V3.0\n\x1a";
constexpr size_t kWorkpieceHeaderLength = sizeof kWorkpieceHeader - 1;
static_assert(kWorkpieceHeaderLength == 24);

void AddLine(Contour& c, double x1, double y1, double x2, double y2)
{
    c.Add(E2(x1, y1, x2, y2));
}

void Warn(const std::string& text)
{
    platform::Prompt(text, "", platform::box::Ok | platform::box::IconWarning | platform::box::TopMost,
                     platform::answer::Ok);
}

// Reads a length-prefixed string of the archive format: a byte, or 0xFF and a 16-bit length, or
// 0xFFFF and a 32-bit length; 0xFFFE after the 0xFF marks a string of 16-bit characters.
struct ByteReader {
    const std::vector<unsigned char>& bytes;
    size_t at = 0;

    bool Take(void* out, size_t n)
    {
        if (bytes.size() - at < n)
            return false;
        std::memcpy(out, bytes.data() + at, n);
        at += n;
        return true;
    }
    size_t Left() const { return bytes.size() - at; }
};

// 0 with the header matched, else the cause.
int ReadHeader(ByteReader& in)
{
    bool wide = false;
    uint32_t length = 0;
    for (int prefix = 0; prefix < 2; ++prefix) {
        uint8_t b = 0;
        if (!in.Take(&b, 1))
            return WORKPIECE_END_OF_FILE;
        length = b;
        if (b == 0xFF) {
            uint16_t w = 0;
            if (!in.Take(&w, 2))
                return WORKPIECE_END_OF_FILE;
            length = w;
            if (w == 0xFFFE && !wide) {
                wide = true;
                continue;  // the length follows the marker
            }
            if (w == 0xFFFF && !in.Take(&length, 4))
                return WORKPIECE_END_OF_FILE;
        }
        break;
    }
    if (length != kWorkpieceHeaderLength)
        return WORKPIECE_BAD_DATA;
    for (size_t i = 0; i < kWorkpieceHeaderLength; ++i) {
        uint16_t c = 0;
        if (!in.Take(&c, wide ? 2 : 1))
            return WORKPIECE_END_OF_FILE;
        if (c != static_cast<unsigned char>(kWorkpieceHeader[i]))
            return WORKPIECE_BAD_DATA;
    }
    return WORKPIECE_OK;
}

// The stock's largest X and Z over its points (at least 0).
void Extent(const Contour& stock, double& maxX, double& maxZ)
{
    maxX = 0.0;
    maxZ = 0.0;
    for (const E2& e : stock) {
        for (const Point2& p : {e.start, e.end}) {
            maxZ = p.x > maxZ ? p.x : maxZ;
            maxX = p.y > maxX ? p.y : maxX;
        }
    }
}

// The largest coordinate or radius of a stock, 100 m: beyond any lathe, and beyond it the sums of
// the crossing and area tests lose the contour (a rectangle of 1e300 reads as crossing itself).
constexpr double kLargestStockMm = 1e5;
// How far an arc's ends may lie off the circle its centre and radius give: a micrometre.
constexpr double kArcEndTolerance = 1e-3;
// How far below the spindle axis a point may lie: round-off of a contour that ends on the axis.
constexpr double kBelowAxisTolerance = 1e-6;

// The points that bound an element: its ends and, for an arc, those of the four points of its
// circle farthest along Z and X that lie on it. Answers how many there are.
int BoundingPoints(const E2& e, Point2 (&points)[6])
{
    int n = 0;
    points[n++] = e.start;
    points[n++] = e.end;
    if (e.IsArc()) {
        const Point2 c = e.Centre();
        const double r = e.Radius();
        for (const Point2& p : {Point2(c.x + r, c.y), Point2(c.x, c.y + r), Point2(c.x - r, c.y), Point2(c.x, c.y - r)}) {
            if (PointOnArc(e.kind, e.start, e.end, c, p))
                points[n++] = p;
        }
    }
    return n;
}

// What puts an element outside any lathe's stock (null when nothing does): a size beyond a machine,
// or material below the spindle axis (the stock is the upper half of a section through a turned
// part).
const char* PlacementFault(const E2& e)
{
    // Where the element runs, and a thread line's path. An arc's centre and radius, and a chord's
    // data (the arc it was cut from, kept for drawing), are no size of the stock: drawing programs
    // write a nearly straight edge as an arc of a kilometre's radius, which lies well within the
    // machine.
    Point2 bounds[6];
    const int n = BoundingPoints(e, bounds);
    double lowest = bounds[0].y;
    for (int k = 0; k < n; ++k) {
        if (!(std::fabs(bounds[k].x) <= kLargestStockMm) || !(std::fabs(bounds[k].y) <= kLargestStockMm))
            return "rozměr přesahuje 100000 mm";
        lowest = std::min(lowest, bounds[k].y);
    }
    if (e.IsLine() && e.origin != ORIGIN_CHORD) {
        for (const double d : e.data) {
            if (!(std::fabs(d) <= kLargestStockMm))
                return "rozměr přesahuje 100000 mm";
        }
    }
    if (lowest < -kBelowAxisTolerance)
        return "prvek leží pod osou vřetena";
    return nullptr;
}

// Arcs of a radius beyond any machine, taken in chords as a drawing's arcs are. Such an arc lies
// within the machine only as a nearly straight edge, and the geometry's sums on its radius would
// lose it.
void ChordsOfGreatArcs(Contour& contour)
{
    const auto great = [](const E2& e) { return e.IsArc() && e.Radius() > kLargestStockMm; };
    if (std::none_of(contour.begin(), contour.end(), great))
        return;
    Contour chords(contour.GetItemsInContainer() + 32, 32);
    for (const E2& e : contour) {
        if (great(e))
            ArcToLines(e, chords, e.move);
        else
            chords.Add(e);
    }
    contour = std::move(chords);
}

// What makes an element unusable in a stock (null when nothing does): the material removal takes
// every element for a line or an arc of positive length and radius whose ends lie on its circle,
// placed where a lathe's stock can be.
const char* ElementFault(const E2& e)
{
    if (e.kind != E2_LINE && e.kind != E2_CW && e.kind != E2_CCW)
        return "neznámý druh prvku";
    const bool chord = e.IsLine() && e.origin == ORIGIN_CHORD;
    if (e.IsArc() ? !(e.Radius() > 0.0) : chord && e.Radius() < 0.0)
        return "záporný nebo nulový poloměr";
    if (e.start == e.end)
        return "prvek nulové délky";
    if (e.IsArc()) {
        const Point2 centre = e.Centre();
        const double toStart = std::hypot(e.start.x - centre.x, e.start.y - centre.y);
        const double toEnd = std::hypot(e.end.x - centre.x, e.end.y - centre.y);
        if (!(std::fabs(toStart - toEnd) <= kArcEndTolerance))
            return "střed oblouku není stejně daleko od obou jeho konců";
        if (!(std::fabs(toStart - e.Radius()) <= kArcEndTolerance))
            return "poloměr oblouku nesouhlasí s jeho konci";
    }
    return PlacementFault(e);
}

std::string RecordFault(int index, const std::string& fault)
{
    return "prvek " + std::to_string(index + 1) + ": " + fault;
}

// How near an element's end must lie to its successor's start, and a crossing point of two
// neighbours to the end they share, for the contour to run on unbroken: as near as an arc's ends to
// its circle, so that a stock written in single precision runs on as it did.
constexpr double kJoinTolerance = kArcEndTolerance;

// Joins each element to its predecessor (the first to the last too) where the two ends lie within
// the join tolerance: the later element starts where the earlier one ends, a chord keeping its
// arc's centre. Answers the first element (from 0) whose end lies farther from its successor's
// start, or -1 when the contour runs on unbroken.
int JoinContourEnds(Contour& contour)
{
    const int n = contour.GetItemsInContainer();
    int open = -1;
    for (int i = 0; i < n; ++i) {
        E2& after = contour[(i + 1) % n];
        const Point2 end = contour[i].end;
        if (after.start.x == end.x && after.start.y == end.y)
            continue;
        if (!after.start.Equals(end, kJoinTolerance) || after.end == end) {
            if (open < 0)
                open = i;
            continue;
        }
        if (after.IsLine() && after.origin == ORIGIN_CHORD) {
            after.data[0] += end.x - after.start.x;
            after.data[1] += end.y - after.start.y;
        }
        after.start = end;
    }
    return open;
}

// Two elements of a contour meet where they must not: anywhere but at the ends they share as
// neighbours (a stretch in common counts however it lies).
bool ElementsMeetBadly(const E2& a, const E2& b, bool aThenB, bool bThenA)
{
    Point2 p1, p2;
    int met = a.IsLine() && b.IsLine() ? IntersectSegments(a.start, a.end, b.start, b.end, p1, p2)
                                       : IntersectElements(a, b, p1, p2);
    if (met == OVERLAP && p1 == p2)
        met = 1;  // collinear, touching at one point
    if (met == 0)
        return false;
    if (met == OVERLAP)
        return true;
    auto shared = [&](const Point2& p) {
        return (aThenB && p.Equals(a.end, kJoinTolerance)) || (bThenA && p.Equals(a.start, kJoinTolerance));
    };
    if (!shared(p1))
        return true;
    return met == 2 && !shared(p2) && !p2.Equals(p1, kJoinTolerance);
}

// The first two elements of a contour (1-based numbers) that cross, overlap or touch where they are
// not neighbours, or false when it runs round without meeting itself. The elements are taken in
// the order of their boxes along Z, so that only those side by side are compared.
bool CrossingElements(const Contour& contour, int& first, int& second)
{
    const int n = contour.GetItemsInContainer();
    std::vector<Box2> boxes(static_cast<size_t>(n));
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        boxes[size_t(i)] = ElementBox(contour[i]).Widened(kJoinTolerance);
        order[size_t(i)] = i;
    }
    std::sort(order.begin(), order.end(), [&](int a, int b) { return boxes[size_t(a)].lo.x < boxes[size_t(b)].lo.x; });
    bool found = false;
    for (size_t k = 0; k < order.size(); ++k) {
        const int i = order[k];
        for (size_t m = k + 1; m < order.size() && boxes[size_t(order[m])].lo.x <= boxes[size_t(i)].hi.x; ++m) {
            const int j = order[m];
            if (!boxes[size_t(i)].Meets(boxes[size_t(j)]))
                continue;
            const int a = std::min(i, j), b = std::max(i, j);
            if (found && (a + 1 > first || (a + 1 == first && b + 1 >= second)))
                continue;  // the pair named is the first in contour order
            const bool aThenB = b == a + 1;
            const bool bThenA = a == 0 && b == n - 1;
            if (ElementsMeetBadly(contour[a], contour[b], aThenB, bThenA)) {
                found = true;
                first = a + 1;
                second = b + 1;
            }
        }
    }
    return found;
}

// The contour run the other way round: the elements in reverse order, each reversed. A chord keeps
// its arc: the vector from the centre now goes to its new start, and the arc's sense turns.
void ReverseContour(Contour& contour)
{
    const int n = contour.GetItemsInContainer();
    Contour reversed(n + 1, 32);
    for (int i = n - 1; i >= 0; --i) {
        E2 e = contour[i];
        if (e.IsLine() && e.origin == ORIGIN_CHORD) {
            e.data[0] += e.end.x - e.start.x;
            e.data[1] += e.end.y - e.start.y;
            e.data[3] = e.data[3] == 2.0 ? 3.0 : e.data[3] == 3.0 ? 2.0 : e.data[3];
        }
        e.Reverse();
        reversed.Add(e);
    }
    contour = std::move(reversed);
}

// What makes a contour of usable elements no workpiece (empty when nothing does): it must hold
// elements, run round unbroken, never meet itself, and enclose material. One that runs clockwise
// (the material on the right, as some other tools write a stock) is turned round, and reversed
// says so.
std::string ContourFault(Contour& contour, bool& reversed)
{
    reversed = false;
    const int n = contour.GetItemsInContainer();
    if (n == 0)
        return "obrys nemá žádný prvek";
    if (const int open = JoinContourEnds(contour); open >= 0)
        return RecordFault(open, "obrys není uzavřený, konec prvku nenavazuje na prvek " +
                                     std::to_string((open + 1) % n + 1));
    int a = 0, b = 0;
    if (CrossingElements(contour, a, b))
        return "obrys se sám kříží (prvky " + std::to_string(a) + " a " + std::to_string(b) + ")";
    const double area = ContourArea(contour);
    if (area < 0.0) {
        ReverseContour(contour);
        reversed = true;
    } else if (!(area > 0.0)) {
        return "obrys neuzavírá žádný materiál";
    }
    return {};
}

// The first element of a drawing's stock placed where no lathe's stock can be, named (empty when
// there is none).
std::string PlacementFaultOf(const Contour& contour)
{
    for (int i = 0; i < contour.GetItemsInContainer(); ++i) {
        if (const char* bad = PlacementFault(contour[i]))
            return RecordFault(i, bad);
    }
    return {};
}

}  // namespace

double CentreHoleDepth(double D, double D1, double W)
{
    if (W == 0.0 || W <= D1 || D - 5.0 < 2 * W)
        return 0.0;
    return 2 * W >= 6.0 ? 2 * W + 0.5 : 2 * W + 0.2;  // depth of the pilot bore
}

void BuildNewStock(Contour& stock, double D, double D1, double L, double W)
{
    stock.Flush(Contour::FlushKeepBlock);
    const double e = CentreHoleDepth(D, D1, W);
    if (e == 0.0) {
        AddLine(stock, 0, D / 2, 0, D1 / 2);
        AddLine(stock, 0, D1 / 2, L, D1 / 2);
        AddLine(stock, L, D1 / 2, L, D / 2);
        AddLine(stock, L, D / 2, 0, D / 2);
        return;
    }
    const double a = (W - D1) / 3.464101615138;                 // 120 degree drill point from W/2 down to D1/2
    const double c = W / 1.154700538379;                        // 60 degree countersink from W down to W/2
    AddLine(stock, 0, D1 / 2, L - e, D1 / 2);
    AddLine(stock, L - e, D1 / 2, L - e + a, W / 2);
    AddLine(stock, L - e + a, W / 2, L - c, W / 2);
    AddLine(stock, L - c, W / 2, L, W);
    AddLine(stock, L, W, L, D / 2);
    AddLine(stock, L, D / 2, 0, D / 2);
    AddLine(stock, 0, D / 2, 0, D1 / 2);
}

void ArcToLines(const E2& arc, Contour& out, int move)
{
    const Point2 centre = arc.Centre();
    const double radius = arc.Radius();
    const double a0 = SafeAtan2(arc.start.y - centre.y, arc.start.x - centre.x);
    double a1 = SafeAtan2(arc.end.y - centre.y, arc.end.x - centre.x);
    const bool ccw = arc.kind == E2_CCW;
    if (ccw) {
        while (a1 < a0)
            a1 += 2 * kPi;
    } else {
        while (a1 > a0)
            a1 -= 2 * kPi;
    }
    double step = std::fabs(a1 - a0) / 32;
    if (radius > 0.5) {
        const double fine = std::fabs(std::asin(0.5 / radius));
        if (fine < step)
            step = fine;
    }
    if (!(step >= kMinChordStep))
        step = kMinChordStep;

    auto chord = [&](const Point2& from, const Point2& to) {
        E2 e(from.x, from.y, to.x, to.y, ORIGIN_CHORD);
        e.move = move;
        e.data[0] = from.x - centre.x;
        e.data[1] = from.y - centre.y;
        e.data[2] = radius;
        e.data[3] = ccw ? 3.0 : 2.0;
        out.Add(e);
    };
    Point2 previous = arc.start;
    double angle = ccw ? a0 + step : a0 - step;
    while (ccw ? angle < a1 : angle > a1) {
        const Point2 p{centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)};
        chord(previous, p);
        previous = p;
        angle = ccw ? angle + step : angle - step;
    }
    chord(previous, arc.end);
}

void ContourToLines(Contour& out, const Contour& in, int& arcCounter)
{
    arcCounter = 0;
    out.Flush(Contour::FlushKeepBlock);
    for (const E2& e : in) {
        if (e.IsLine()) {
            out.Add(e);
        } else {
            ++arcCounter;
            ArcToLines(e, out, arcCounter);
        }
    }
}

void TurnEndForEnd(Contour& contour)
{
    const int n = contour.GetItemsInContainer();
    if (n == 0)
        return;
    double minZ = contour[0].start.x, maxZ = minZ;
    for (const E2& e : contour) {
        for (const double z : {e.start.x, e.end.x}) {
            minZ = std::min(minZ, z);
            maxZ = std::max(maxZ, z);
        }
    }
    const double sum = minZ + maxZ;  // z goes to sum - z
    // Mirroring reverses the sense of the contour; taking the elements backwards, each reversed,
    // restores it. An arc's sense is thereby swapped twice and stays.
    Contour turned(n + 1, 32);
    for (int i = n - 1; i >= 0; --i) {
        E2 e = contour[i];
        if (e.IsArc()) {
            e.data[0] = sum - e.data[0];
        } else if (e.origin == ORIGIN_CHORD) {
            // The vector from the arc's centre to the chord's start now points to its old end.
            const double dz = e.data[0] + (e.end.x - e.start.x);
            const double dx = e.data[1] + (e.end.y - e.start.y);
            e.data[0] = -dz;
            e.data[1] = dx;
        } else if (e.origin == ORIGIN_THREAD) {
            const double startZ = e.data[0], startX = e.data[1];
            e.data[0] = sum - e.data[2];
            e.data[1] = e.data[3];
            e.data[2] = sum - startZ;
            e.data[3] = startX;
        }
        const Point2 from{sum - e.end.x, e.end.y}, to{sum - e.start.x, e.start.y};
        e.start = from;
        e.end = to;
        turned.Add(e);
    }
    contour = std::move(turned);
}

void FitChuck(ChuckShape& chuck, const Contour& stock, double xTravel)
{
    Contour& o = chuck.outline;
    o.Flush(Contour::FlushKeepBlock);
    chuck.jaws.Flush(Contour::FlushKeepBlock);
    chuck.jawFlag = 0;
    const double L1 = chuck.L1, L2 = chuck.L2, S1 = chuck.S1, S2 = chuck.S2, D = chuck.D;
    switch (chuck.Type) {
    case 1:
        AddLine(o, 0, 0, L1, 0);
        AddLine(o, L1, 0, L1, S2);
        AddLine(o, L1, S2, L1 - L2, S2);
        AddLine(o, L1 - L2, S2, L1 - L2, S1);
        AddLine(o, L1 - L2, S1, 0, S1);
        AddLine(o, 0, S1, 0, 0);
        break;
    case 2:
        AddLine(o, 0, 0, L2, 0);
        AddLine(o, L2, 0, L2, S2);
        AddLine(o, L2, S2, L2 - L1, S2);
        AddLine(o, L2 - L1, S2, L2 - L1, S2 - S1);
        AddLine(o, L2 - L1, S2 - S1, 0, S2 - S1);
        AddLine(o, 0, S2 - S1, 0, 0);
        break;
    case 3:
        AddLine(o, 0, 0, -L2, D / 2);
        AddLine(o, -L2, D / 2, -L2 - L1, D / 2);
        return;  // a face driver: not clamped
    case 4:
        AddLine(o, L1, 0, 0, 0);
        AddLine(o, 0, 0, 0, -S1);
        AddLine(o, 0, -S1, L1 - L2, -S1);
        AddLine(o, L1 - L2, -S1, L1 - L2, -S2);
        AddLine(o, L1 - L2, -S2, L1, -S2);
        AddLine(o, L1, -S2, L1, 0);
        break;
    case 5:
        AddLine(o, L2, 0, 0, 0);
        AddLine(o, 0, 0, 0, S1 - S2);
        AddLine(o, 0, S1 - S2, L2 - L1, S1 - S2);
        AddLine(o, L2 - L1, S1 - S2, L2 - L1, -S2);
        AddLine(o, L2 - L1, -S2, L2, -S2);
        AddLine(o, L2, -S2, L2, 0);
        break;
    case 6:
        AddLine(o, 0, 0, L2, 0);
        AddLine(o, L2, 0, L2, S1);
        AddLine(o, L2, S1, 0, S1);
        AddLine(o, 0, S1, 0, 0);
        AddLine(chuck.jaws, 0, 0, 0, D / 2);
        AddLine(chuck.jaws, 0, D / 2, -L1, D / 2);
        AddLine(chuck.jaws, -L1, D / 2, -L1, -D / 2);
        AddLine(chuck.jaws, -L1, -D / 2, 0, -D / 2);
        AddLine(chuck.jaws, 0, -D / 2, 0, 0);
        chuck.jawFlag = 1;
        break;
    default:
        return;
    }

    // The clamping radius: outside chucks (1, 2, 6) take the largest value met, inside ones (4, 5)
    // the smallest.
    const bool inside = chuck.Type == 4 || chuck.Type == 5;
    double r = inside ? 10 * xTravel : 0.0;
    auto take = [&](double v) {
        if (inside ? v < r : v > r)
            r = v;
    };
    auto reachesAbove = [](const E2& e) { return e.start.y > 0 || e.end.y > 0; };
    const E2 first = o[0];
    for (const Point2& from : {first.start, first.end}) {
        const E2 probe(from.x, from.y, from.x, xTravel);
        for (const E2& e : stock) {
            if (!reachesAbove(e))
                continue;
            Point2 p1, p2;
            const int n = IntersectElements(e, probe, p1, p2);
            if (n >= 1)
                take(p1.y);
            if (n == 2 || n == OVERLAP)
                take(p2.y);
        }
    }
    const E2 level(first.start.x, r, first.end.x, r);
    for (const E2& e : stock) {
        if (!reachesAbove(e))
            continue;
        Point2 p1, p2;
        if (IntersectElements(e, level, p1, p2) == 0)
            continue;
        take(e.start.y);
        take(e.end.y);
        if (e.IsArc()) {
            const Point2 extreme{e.data[0], inside ? e.data[1] - e.data[2] : e.data[1] + e.data[2]};
            if (PointOnArc(e.kind, e.start, e.end, e.Centre(), extreme))
                take(extreme.y);
        }
    }
    for (E2& e : o)
        e.Translate(0, r);
}

void BuildTailstock(Contour& tailstock, bool shown, const Contour& stock, const LatheFrame& frame)
{
    tailstock.Flush(Contour::FlushKeepBlock);
    if (!shown)
        return;
    double t = std::tan(frame.horseAlfa / 2 * kPi / 180);
    if (t == 0.0)
        t = 1.0;
    const double rh = frame.horseD / 2;
    const double cone = rh / t;
    const double zr = frame.zTravel;
    const E2 probe(zr + 10, 0, zr + 10 + cone, rh);
    double tip = zr;
    double best = 0.0;
    bool met = false;
    for (const E2& e : stock) {
        for (const Point2& p : {e.start, e.end}) {
            const E2 level(-zr, p.y, 10 * zr, p.y);
            Point2 q1, q2;
            if (IntersectElements(level, probe, q1, q2) == 0)
                continue;
            const double distance = q1.x - p.x;
            if (!met || distance < best) {
                met = true;
                best = distance;
                tip = p.x - p.y / t;
            }
        }
    }
    AddLine(tailstock, tip, 0, tip + cone, rh);
    AddLine(tailstock, tip + cone, rh, tip + cone + frame.horseL, rh);
}

int ReadWorkpieceBytes(const std::vector<unsigned char>& bytes, Contour& out, std::string* fault, bool* reversed)
{
    ByteReader in{bytes};
    if (const int cause = ReadHeader(in); cause != WORKPIECE_OK)
        return cause;
    int32_t count = 0;
    if (!in.Take(&count, 4))
        return WORKPIECE_END_OF_FILE;
    if (count < 0)
        return WORKPIECE_BAD_DATA;
    if (in.Left() / kWorkpieceRecordSize < size_t(count))
        return WORKPIECE_END_OF_FILE;  // checked before anything is allocated for it
    Contour read(count + 1, 32);
    for (int32_t i = 0; i < count; ++i) {
        E2 e;
        int32_t ints[5];
        double doubles[8];
        in.Take(ints, sizeof ints);
        in.Take(doubles, sizeof doubles);
        e.kind = ints[0];
        e.side = ints[1];
        e.tool = ints[2];
        e.move = ints[3];
        e.origin = ints[4];
        e.start = {doubles[0], doubles[1]};
        e.end = {doubles[2], doubles[3]};
        for (int k = 0; k < 4; ++k)
            e.data[k] = doubles[4 + k];
        const char* bad = nullptr;
        for (double d : doubles) {
            if (!std::isfinite(d))
                bad = "hodnota není číslo";
        }
        if (!bad)
            bad = ElementFault(e);
        if (bad) {
            if (fault)
                *fault = RecordFault(i, bad);
            return WORKPIECE_BAD_DATA;
        }
        if (read.Add(e) != 0)
            return WORKPIECE_END_OF_FILE;
    }
    ChordsOfGreatArcs(read);
    bool turned = false;
    std::string bad = ContourFault(read, turned);
    // The stock as joined and in chords must itself read back: an end moved to join its neighbour
    // may have taken an arc's end off its circle, or a chord may be too short to count.
    for (int i = 0; i < read.GetItemsInContainer() && bad.empty(); ++i) {
        if (const char* unusable = ElementFault(read[i]))
            bad = RecordFault(i, unusable);
    }
    if (!bad.empty()) {
        if (fault)
            *fault = bad;
        return WORKPIECE_BAD_DATA;
    }
    if (reversed)
        *reversed = turned;
    out = std::move(read);
    return WORKPIECE_OK;
}

int ReadWorkpieceFile(const std::filesystem::path& path, Contour& out, std::string* fault, bool* reversed)
{
    std::string text;
    const std::error_code error = platform::ReadFileBounded(path, platform::kMaxDataFileBytes, text);
    if (error == std::errc::file_too_large) {
        if (fault)
            *fault = "soubor je větší než " + std::to_string(platform::kMaxDataFileBytes >> 20) + " MiB";
        return WORKPIECE_BAD_DATA;
    }
    if (error == platform::NotRegularFile()) {
        // A FIFO or a device is no file to open as a workpiece; it is never waited on.
        if (fault)
            *fault = error.message();
        return WORKPIECE_NOT_FOUND;
    }
    if (error)
        return error == std::errc::no_such_file_or_directory || error == std::errc::permission_denied ||
                       error == std::errc::is_a_directory
                   ? WORKPIECE_NOT_FOUND
                   : WORKPIECE_END_OF_FILE;
    const std::vector<unsigned char> bytes(text.begin(), text.end());
    return ReadWorkpieceBytes(bytes, out, fault, reversed);
}

std::vector<unsigned char> WorkpieceBytes(const Contour& stock)
{
    std::vector<unsigned char> bytes;
    auto put = [&bytes](const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        bytes.insert(bytes.end(), b, b + n);
    };
    const uint8_t length = kWorkpieceHeaderLength;
    put(&length, 1);
    put(kWorkpieceHeader, kWorkpieceHeaderLength);
    const int32_t count = stock.GetItemsInContainer();
    put(&count, 4);
    for (const E2& e : stock) {
        const int32_t ints[5] = {e.kind, e.side, e.tool, e.move, e.origin};
        const double doubles[8] = {e.start.x, e.start.y, e.end.x, e.end.y, e.data[0], e.data[1], e.data[2], e.data[3]};
        put(ints, sizeof ints);
        put(doubles, sizeof doubles);
    }
    return bytes;
}

int WriteWorkpieceFile(const std::filesystem::path& path, const Contour& stock, std::string& reason)
{
    const std::vector<unsigned char> bytes = WorkpieceBytes(stock);
    const std::error_code error = platform::ReplaceFileContents(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (error) {
        reason = error.message();
        return error.value();
    }
    return 0;
}

bool TriplesWithin(const double* a, const double* b, double tolerance)
{
    for (int i = 0; i < 3; ++i) {
        if (!(std::fabs(a[i] - b[i]) <= tolerance))
            return false;
    }
    return true;
}

bool TriplesDiffer(const double* a, const double* b)
{
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(a[i] - b[i]) > kPointTolerance)
            return true;
    }
    return false;
}

int ElementsDiffer(const E2& a, const E2& b)
{
    if (a.kind != b.kind || std::fabs(a.start.x - b.start.x) > kPointTolerance ||
        std::fabs(a.start.y - b.start.y) > kPointTolerance || a.end != b.end || TriplesDiffer(a.data, b.data) ||
        a.origin != b.origin)
        return 1;
    return 0;
}

int ElementsMatch(const E2& a, const E2& b, double tolerance)
{
    if (a.kind != b.kind || !a.start.Equals(b.start, tolerance) || !a.end.Equals(b.end, tolerance))
        return 0;
    if (a.IsArc() && !TriplesWithin(a.data, b.data, tolerance))
        return 0;
    return 1;
}

void CWorkpieceShapes::NewStock(double D, double D1, double L, double W)
{
    params = {D, D1, L, W};
    Contour bar(8, 32);
    BuildNewStock(bar, D, D1, L, W);
    m_model.ReplaceStock(std::move(bar));
    FitStock();
    m_toolPath.Flush(ToolPath::FlushKeepBlock);
    m_model.blank = m_model.stock;
}

void CWorkpieceShapes::FitStock()
{
    BuildTailstock(m_model.tailstock, m_model.tailstockShown, m_model.stock, frame);
    FitChuck(m_model.chuck, m_model.stock, frame.xTravel);
}

bool IsDxfPath(const std::filesystem::path& path)
{
    return platform::EqualsNoCase(path.extension().string(), ".DXF");
}

bool SaveStockFile(const std::filesystem::path& path, const Contour& stock)
{
    std::string reason;
    int error = 0;
    if (IsDxfPath(path)) {
        // Under a drawing's name the file would be read back as a drawing, which it is not.
        error = EINVAL;
        reason = kStockNotADrawing;
    } else {
        error = WriteWorkpieceFile(path, stock, reason);
    }
    if (error != 0) {
        Warn(FormatMessage(kMsgStockSaveError, path.string(), error) + "\n" + reason);
        return false;
    }
    return true;
}

bool CWorkpieceShapes::LoadWorkpiece(const std::filesystem::path& path)
{
    Contour read(32, 32);
    if (!ReadStock(path, read))
        return false;
    AdoptStock(read, IsDxfPath(path));
    return true;
}

bool CWorkpieceShapes::ReadWorkpieceTelling(const std::filesystem::path& path, Contour& out)
{
    std::string fault;
    bool reversed = false;
    const int cause = ReadWorkpieceFile(path, out, &fault, &reversed);
    if (cause != WORKPIECE_OK) {
        Warn(FormatMessage(kMsgStockReadError, path.string(), cause) + (fault.empty() ? "" : "\n" + fault));
        return false;
    }
    if (reversed)
        TellReversed(path);
    return true;
}

void CWorkpieceShapes::TellReversed(const std::filesystem::path& path)
{
    // A run reads its workpiece file at every start: the user learns of it once.
    if (path.string() == m_reversedName)
        return;
    m_reversedName = path.string();
    Warn(FormatMessage(kMsgStockReversed, path.string()));
}

bool CWorkpieceShapes::ReadStock(const std::filesystem::path& path, Contour& out)
{
    return IsDxfPath(path) ? ReadDxfStock(path, out) : ReadWorkpieceTelling(path, out);
}

void CWorkpieceShapes::AdoptStock(const Contour& stock, bool fromDxf)
{
    if (fromDxf)
        AdoptDxfStock(stock);
    else
        m_model.ReplaceStock(stock);
}

bool CWorkpieceShapes::ReadWorkpiece(const std::filesystem::path& path)
{
    Contour read;
    if (!ReadWorkpieceTelling(path, read))
        return false;
    m_model.ReplaceStock(std::move(read));
    return true;
}

bool CWorkpieceShapes::SaveWorkpiece(const std::filesystem::path& path)
{
    return SaveStockFile(path, m_model.stock);
}

bool CWorkpieceShapes::LoadDxfStock(const std::filesystem::path& path)
{
    Contour stock(32, 32);
    if (!ReadDxfStock(path, stock))
        return false;
    AdoptDxfStock(stock);
    return true;
}

bool CWorkpieceShapes::ReadDxfStock(const std::filesystem::path& path, Contour& stock)
{
    Contour first(32, 32), second(8, 8);
    DXF2Arr reader(path, &first, &second);
    if (reader.Load() != 1)
        return false;

    stock.Flush(Contour::FlushKeepBlock);
    auto rejected = [] {
        Warn(std::string(kMsgStockNoConvert));
        return false;
    };
    // A drawing no turned part can have is refused naming the file and what is wrong with it.
    auto refused = [&path](const std::string& why) {
        Warn(std::string(kMsgStockNoConvert) + "\n" + path.string() + ": " + why);
        return false;
    };
    for (int i = 0; i < first.GetItemsInContainer(); ++i) {
        if (first[i].IsArc() && !(first[i].Radius() > 0.0))
            return refused(RecordFault(i, "záporný nebo nulový poloměr"));
    }
    // The stock's chords and lines must each be a stock's, and the outline must run round without
    // crossing itself; one that runs clockwise is turned round, and the user told.
    auto checked = [&] {
        std::string bad = PlacementFaultOf(stock);
        bool reversed = false;
        if (bad.empty())
            bad = ContourFault(stock, reversed);
        if (!bad.empty())
            return refused(bad);
        if (reversed)
            TellReversed(path);
        return true;
    };
    if (reader.HasOwnRecords()) {
        // Ends within the join tolerance are joined; a line bridges every other gap.
        JoinContourEnds(first);
        CloseContourGaps(first);
        const int count = first.GetItemsInContainer();
        if (count > 0 && first[0].start != first[count - 1].end) {
            const Point2 from = first[count - 1].end, to = first[0].start;
            first.InsertAt(0, E2(from.x, from.y, to.x, to.y));
        }
        if (count < 3)
            return rejected();
        ContourToLines(stock, first, arcCounter);
        return checked();
    }

    const int answer = platform::Prompt(kMsgStockBadData, "", platform::box::YesNo | platform::box::IconQuestion,
                                        platform::answer::No);
    if (answer != platform::answer::Yes)
        return false;
    // Chain the elements: each one is turned, where needed, to run on from its predecessor, ends
    // within the join tolerance counting as one.
    Contour repaired(32, 32);
    const int count = first.GetItemsInContainer();
    for (int i = 1; i < count; ++i) {
        E2& p = first[i - 1];
        E2& c = first[i];
        if (p.end.Equals(c.start, kJoinTolerance)) {
        } else if (p.start.Equals(c.start, kJoinTolerance)) {
            p.Reverse();
        } else if (p.end.Equals(c.end, kJoinTolerance)) {
            c.Reverse();
        } else if (p.start.Equals(c.end, kJoinTolerance)) {
            p.Reverse();
            c.Reverse();
        } else {
            repaired.Add(p);
            repaired.Add(E2(p.end.x, p.end.y, c.start.x, c.start.y));
            continue;
        }
        repaired.Add(p);
    }
    if (count > 0)
        repaired.Add(first[count - 1]);
    if (repaired.GetItemsInContainer() < 3)
        return rejected();
    JoinContourEnds(repaired);
    CloseContourGaps(repaired);

    const int n = repaired.GetItemsInContainer();
    const Point2 head = repaired[0].start, tail = repaired[n - 1].end;
    if (SideOfElement(repaired[0], repaired[n - 1]) == SIDE_RIGHT) {
        // Runs clockwise: closed at its end, then taken backwards.
        if (head != tail)
            repaired.Add(E2(tail.x, tail.y, head.x, head.y));
        arcCounter = 0;
        for (int i = repaired.GetItemsInContainer() - 1; i >= 0; --i) {
            E2 e = repaired[i];
            e.Reverse();
            if (e.IsLine()) {
                stock.Add(e);
            } else {
                ++arcCounter;
                ArcToLines(e, stock, arcCounter);
            }
        }
    } else {
        if (head != tail)
            repaired.InsertAt(0, E2(tail.x, tail.y, head.x, head.y));
        ContourToLines(stock, repaired, arcCounter);
    }
    return checked();
}

void CWorkpieceShapes::AdoptDxfStock(const Contour& stock)
{
    m_model.ReplaceStock(stock);
    FitStock();
    double maxX = 0.0, maxZ = 0.0;
    Extent(m_model.stock, maxX, maxZ);
    params.D = 2 * maxX;
    params.D1 = 0.0;
    params.L = maxZ;
    m_model.blank = m_model.stock;
    m_toolPath.Flush(ToolPath::FlushKeepBlock);
}

const ToolShapeRef* ToolOfNumber(int tool, std::span<const ToolShapeRef> table)
{
    return tool < 1 || size_t(tool) > table.size() ? nullptr : &table[size_t(tool - 1)];
}

void CWorkpieceShapes::LoadToolShape(int tool, std::span<const ToolShapeRef> table)
{
    LoadToolShape(ToolOfNumber(tool, table));
}

void CWorkpieceShapes::LoadToolShape(const ToolShapeRef* tool)
{
    m_toolDrawing.clear();
    if (!tool) {
        m_model.MakeDefaultTools();
        return;
    }
    if (m_cached && tool->name == m_cachedName) {
        m_model.toolHolder = m_cachedHolder;
        m_model.cutter = m_cachedCutter;
        m_toolDrawing = m_cachedDrawing;
        return;
    }
    const std::filesystem::path file =
        tool->name.empty() ? std::filesystem::path() : platform::FindFileNoCase(toolsFolder / (tool->name + ".DXF"));
    if (file.empty()) {
        // The built-in tool stands in; the user learns why, once per drawing, rather than meeting
        // a tool of another shape in the chuck.
        if (!tool->name.empty() && tool->name != m_missingName) {
            m_missingName = tool->name;
            Warn(FormatMessage(kMsgDxfReadError, (toolsFolder / (tool->name + ".DXF")).string()));
        }
        m_model.MakeDefaultTools();
        return;
    }
    const double scale = tool->kind == ToolShapeRef::kRoundKind ? tool->diameter : 0.0;
    if (LoadDxfContours(m_model.toolHolder, m_model.cutter, file, scale) != 1) {
        m_model.MakeDefaultTools();  // the reader has told the user; a half-read shape is not used
        return;
    }
    if (m_model.cutter.IsEmpty()) {
        // A drawing without a cutting edge would give a tool that passes through the stock.
        Warn(FormatMessage(kMsgDxfReadError, file.string()) + std::string(kToolWithoutCutter));
        m_model.MakeDefaultTools();
        return;
    }
    m_cached = true;
    m_cachedName = tool->name;
    m_cachedDrawing = file;
    m_toolDrawing = file;
    m_cachedHolder = m_model.toolHolder;
    m_cachedCutter = m_model.cutter;
    m_model.toolOnAxis = tool->name[0] == '@';
}

namespace {

// Splits every arc of the contour where it runs along Z or X. A cutter is swept as the chords of
// its arcs: with their extreme points among the corners, a nose cuts as deep and as far as the
// tool's point says, and a holder drawn flush with that point finds no sliver left to meet.
void SplitArcsAtAxisPoints(Contour& contour)
{
    constexpr double kAngleTolerance = 1e-9;
    for (int i = 0; i < contour.GetItemsInContainer(); ++i) {
        const E2 arc = contour[i];
        if (!arc.IsArc())
            continue;
        const Point2 c = arc.Centre();
        const double r = arc.Radius();
        const bool ccw = arc.kind == E2_CCW;
        const double from = SafeAtan2(arc.start.y - c.y, arc.start.x - c.x);
        double to = SafeAtan2(arc.end.y - c.y, arc.end.x - c.x);
        while (ccw ? to <= from : to >= from)
            to += ccw ? 2 * kPi : -2 * kPi;
        // Quarter turn k: the point at angle k * pi / 2, exactly on an axis through the centre.
        const Point2 axisPoints[4] = {{c.x + r, c.y}, {c.x, c.y + r}, {c.x - r, c.y}, {c.x, c.y - r}};
        const double low = std::min(from, to), high = std::max(from, to);
        std::vector<Point2> corners;
        for (int k = static_cast<int>(std::floor(low / (kPi / 2))); k * (kPi / 2) < high; ++k) {
            if (k * (kPi / 2) > low + kAngleTolerance && k * (kPi / 2) < high - kAngleTolerance)
                corners.push_back(axisPoints[(k % 4 + 4) % 4]);
        }
        if (!ccw)
            std::reverse(corners.begin(), corners.end());
        corners.push_back(arc.end);
        Point2 start = arc.start;
        for (size_t k = 0; k < corners.size(); ++k) {
            E2 piece = arc;
            piece.start = start;
            piece.end = corners[k];
            if (k == 0)
                contour[i] = piece;
            else
                contour.InsertAt(++i, piece);
            start = corners[k];
        }
    }
}

constexpr double kCornerTolerance = 1e-6;

// The element of the cutter that ends at a corner of two lines at the tip, or -1.
int TipCorner(const Contour& cutter, const Point2& tip)
{
    const int n = cutter.GetItemsInContainer();
    for (int i = 0; i < n; ++i) {
        if (cutter[i].IsLine() && cutter[i].end.Equals(tip, kCornerTolerance) && cutter[(i + 1) % n].IsLine() &&
            cutter[(i + 1) % n].start.Equals(tip, kCornerTolerance))
            return i;
    }
    return -1;
}

}  // namespace

bool CentreToolNose(Contour& cutter, Contour& holder, const Point2& tip, double radius, Point2* toolPoint)
{
    const int n = cutter.GetItemsInContainer();
    const int in = TipCorner(cutter, tip);
    if (in < 0 || !(radius > 0.0))
        return false;
    const int out = (in + 1) % n;
    const Point2 a = cutter[in].start - tip, b = cutter[out].end - tip;
    const double lengthA = std::hypot(a.x, a.y), lengthB = std::hypot(b.x, b.y);
    if (!(lengthA > 0.0) || !(lengthB > 0.0))
        return false;
    const Point2 ua = a * (1.0 / lengthA), ub = b * (1.0 / lengthB);
    const double angle = std::acos(std::clamp(ua.x * ub.x + ua.y * ub.y, -1.0, 1.0));  // inside the corner
    const double along = radius / std::tan(angle / 2);  // from the corner to where the nose meets an edge
    if (!(angle > 1e-6) || !(angle < kPi - 1e-6) || along >= lengthA || along >= lengthB)
        return false;
    Point2 bisector = ua + ub;
    bisector = bisector * (1.0 / std::hypot(bisector.x, bisector.y));
    const Point2 centre = tip + bisector * (radius / std::sin(angle / 2));
    const Point2 onA = tip + ua * along, onB = tip + ub * along;
    // The nose runs the short way round between the edges, in the contour's own sense.
    const Point2 ca = onA - centre, cb = onB - centre;
    E2 nose = E2::Arc(ca.x * cb.y - ca.y * cb.x > 0 ? E2_CCW : E2_CW, onA, onB, centre, radius);
    nose.index = -1;
    cutter[in].end = onA;
    cutter[out].start = onB;
    cutter.InsertAt(in + 1, nose);
    TranslateContour(cutter, tip.x - centre.x, tip.y - centre.y);
    TranslateContour(holder, tip.x - centre.x, tip.y - centre.y);
    if (toolPoint) {
        // A corner straight below (or beside) the centre puts the point on the centre's line.
        const auto towards = [radius](double d) {
            return std::fabs(d) <= kCornerTolerance ? 0.0 : std::copysign(radius, d);
        };
        *toolPoint = Point2(towards(tip.x - centre.x), towards(tip.y - centre.y));
    }
    return true;
}

namespace {

// A thread profile keeps its sharp tip, which the thread cut takes as drawn. A compensated contour
// is the path of a nose of the tool's radius fitted in that tip: the tool's point is where that
// nose's point is, so the thread is cut as deep on the contour as off it. (0, 0) for a profile
// that is not two lines meeting at the tool's point (0, 0); nothing when its tip cannot hold the
// nose.
std::optional<Point2> ThreadToolPoint(const Contour& profile, double radius)
{
    constexpr double kTipTolerance = 1e-6;
    if (profile.GetItemsInContainer() != 2 || !profile[0].IsLine() || !profile[1].IsLine())
        return Point2();
    // The corner as the nose is fitted in it: the first edge ends at the tip, the second leaves it.
    E2 in = profile[0], out = profile[1];
    if (in.start.Equals(Point2(), kTipTolerance))
        in.Reverse();
    if (out.end.Equals(Point2(), kTipTolerance))
        out.Reverse();
    Contour corner, holder;
    corner.Add(in);
    corner.Add(out);
    if (TipCorner(corner, Point2()) < 0)
        return Point2();
    Point2 toolPoint;
    if (!CentreToolNose(corner, holder, Point2(), radius, &toolPoint))
        return std::nullopt;
    return toolPoint;
}

}  // namespace

std::optional<Point2> CWorkpieceShapes::RoundToolNose(double radius)
{
    constexpr int kThreadProfileEdges = 2;
    // A nose below a micrometre is a sharp tip to the material removal: its chords would be
    // nanometres long, too short for the clipping's tolerances.
    constexpr double kSmallestNoseMm = 0.001;
    if (!(radius >= kSmallestNoseMm) || m_model.toolOnAxis)
        return Point2();
    if (m_model.cutter.GetItemsInContainer() <= kThreadProfileEdges)
        return ThreadToolPoint(m_model.cutter, radius);
    // The holder is drawn around the tool's point, which the insert's nose keeps: the cutter moves
    // so that its point stands there again, and the holder stays, clear of a face the nose cuts as
    // it was of one the sharp tip cut.
    if (TipCorner(m_model.cutter, Point2()) < 0)
        return Point2();  // no sharp tip drawn at the point: the cutter is taken as drawn
    Contour holderStays;
    Point2 toolPoint;
    if (!CentreToolNose(m_model.cutter, holderStays, Point2(), radius, &toolPoint))
        return std::nullopt;
    SplitArcsAtAxisPoints(m_model.cutter);
    TranslateContour(m_model.cutter, -toolPoint.x, -toolPoint.y);
    return toolPoint;
}

void CWorkpieceShapes::MoveToolContours(double z, double x)
{
    const double dx = m_model.toolOnAxis ? 0.0 : x;
    TranslateContour(m_model.toolHolder, z, dx);
    TranslateContour(m_model.cutter, z, dx);
}

}  // namespace sim

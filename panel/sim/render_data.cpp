// The render data of the three view types. An element of the stock is seen from outside when no
// other element lies above its middle, and from the axis (a bore) when none lies between its middle
// and the axis; the outline draws what is seen from outside with an edge line at every corner, the
// sections hatch the half section and draw the bore's shoulders.
#include "panel/sim/render_data.h"

#include <cmath>

namespace sim {
namespace {

constexpr double kTwoPi = 2.0 * 3.141592653589793;
constexpr double kSame = 1e-10;
constexpr double kCover = 1e-9;  // another element this much above (or below) hides the middle

bool OnAxis(const E2& e)
{
    return std::fabs(e.start.y) <= kSame && std::fabs(e.end.y) <= kSame;
}

// X of the element at z when its Z extent holds z (vertical elements hold no single X).
bool RadiusAt(const E2& e, double z, double& x)
{
    const double z0 = std::min(e.start.x, e.end.x), z1 = std::max(e.start.x, e.end.x);
    if (z1 - z0 <= kSame || z < z0 || z > z1)
        return false;
    x = e.start.y + (e.end.y - e.start.y) * (z - e.start.x) / (e.end.x - e.start.x);
    return true;
}

enum class Seen { Outside, Axis };

bool Visible(const Contour& stock, int index, Seen from)
{
    const E2& e = stock[index];
    const Point2 middle((e.start.x + e.end.x) / 2, (e.start.y + e.end.y) / 2);
    if (from == Seen::Axis && middle.y <= kSame)
        return false;
    for (int i = 0; i < stock.GetItemsInContainer(); ++i) {
        double x;
        if (i == index || !RadiusAt(stock[i], middle.x, x))
            continue;
        if (from == Seen::Outside ? x > middle.y + kCover : (x < middle.y - kCover && x > kSame))
            return false;
    }
    return true;
}

double Direction(const E2& e)
{
    return AngleRadians(e.end.y - e.start.y, e.end.x - e.start.x);
}

// The two directions differ by at least the smooth-joint angle (either way round).
bool Corner(const E2& a, const E2& b)
{
    double d = std::fabs(Direction(a) - Direction(b));
    if (d > kTwoPi / 2)
        d = kTwoPi - d;
    return d >= kSmoothJoint;
}

class Builder {
public:
    Builder(const Contour& stock, const CViewMapping& m, int32_t darkEdge)
        : m_stock(stock), m_map(m), m_darkEdge(darkEdge)
    {}

    int Column(double z) const { return NearestInt(m_map.scale * z); }

    void Outline(const E2& e, bool modelSide, bool mirroredSide)
    {
        if (modelSide)
            m_out.lines.push_back(
                {Column(e.start.x), m_map.XToOffset(e.start.y), Column(e.end.x), m_map.XToOffset(e.end.y)});
        if (mirroredSide)
            m_out.lines.push_back({Column(e.start.x), m_map.XToOffsetMirrored(e.start.y), Column(e.end.x),
                                   m_map.XToOffsetMirrored(e.end.y)});
    }

    // A line across the part at p (from one side's X to the other's), or from one side to the axis.
    void Across(const Point2& p, int from, int to, int32_t colour = kEdgeColour)
    {
        m_out.lines.push_back({Column(p.x), from, Column(p.x), to, colour});
    }

    // Edge lines of the elements seen from outside: at every corner after a plain element, a soft
    // line before the chords of an arc, the ends of the contour. toAxis: the line stops at the axis
    // (half section), else it crosses the part.
    void EdgeLines(bool modelSide, bool toAxis)
    {
        const int n = m_stock.GetItemsInContainer();
        for (int i = 0; i < n; ++i) {
            const E2& e = m_stock[i];
            if (!Visible(m_stock, i, Seen::Outside))
                continue;
            Outline(e, modelSide && !toAxis, true);
            if (e.origin != ORIGIN_PLAIN)
                continue;
            if (i == 0)
                Edge(e.start, toAxis, kEdgeColour, 0);
            if (i == n - 1) {
                Edge(e.end, toAxis, kEdgeColour, 0);
                continue;
            }
            const E2& next = m_stock[i + 1];
            if (Corner(e, next))
                Edge(e.end, toAxis, kEdgeColour, 0);
            else if (next.origin == ORIGIN_CHORD)
                Edge(e.end, toAxis, m_darkEdge, kDarkEdgeInset);
        }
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

    // Shoulders of the bore: corners between elements seen from the axis.
    void BoreSteps(bool toAxis)
    {
        const int n = m_stock.GetItemsInContainer();
        for (int i = 0; i + 1 < n; ++i) {
            const E2& e = m_stock[i];
            const E2& next = m_stock[i + 1];
            if (e.origin == ORIGIN_CHORD || !Corner(e, next))
                continue;
            if (!Visible(m_stock, i, Seen::Axis) && !Visible(m_stock, i + 1, Seen::Axis))
                continue;
            const int a = m_map.XToOffset(e.end.y);
            Across(e.end, a, toAxis ? 0 : m_map.XToOffsetMirrored(e.end.y));
        }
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
            EdgeLines(true, false);
        } else if (viewType == VIEW_HALF_SECTION) {
            ClosedPolygon(m_out.section, false);
            EdgeLines(false, true);
            BoreSteps(true);
        } else {
            SectionPolygons();
            BoreSteps(false);
        }
        return std::move(m_out);
    }

private:
    const Contour& m_stock;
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

std::vector<Point2> BoreSilhouette(const Contour& stock)
{
    std::vector<Point2> points;
    if (stock.IsEmpty())
        return points;
    points.push_back(stock[0].start);
    for (const E2& e : stock) {
        const Point2 p = e.end;
        bool add = true;
        for (size_t i = 0; i < points.size();) {
            Point2& q = points[i];
            if (std::fabs(p.x - q.x) < kSame) {
                q.y = std::min(q.y, p.y);
                add = false;
            } else if (q.x > p.x && q.y <= p.y) {
                add = false;
            } else if (q.x > p.x && q.y > p.y) {
                points.erase(points.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            ++i;
        }
        if (add)
            points.push_back(p);
    }
    return points;
}

std::vector<Point2> OuterSilhouette(const Contour& stock)
{
    std::vector<Point2> points;
    if (stock.IsEmpty())
        return points;
    points.push_back(stock[stock.GetItemsInContainer() - 1].end);
    for (int k = stock.GetItemsInContainer() - 1; k >= 0; --k) {
        const Point2 p = stock[k].start;
        bool add = true;
        for (size_t i = 0; i < points.size();) {
            Point2& q = points[i];
            if (std::fabs(p.x - q.x) <= kSame) {
                q.y = std::max(q.y, p.y);
                add = false;
            } else if (q.x - kSame > p.x && p.y <= q.y) {
                add = false;
            } else if (q.x - kSame > p.x && p.y > q.y) {
                points.erase(points.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            ++i;
        }
        if (add)
            points.push_back(p);
    }
    return points;
}

RenderData BuildRenderData(const Contour& stock, const CViewMapping& mapping, int viewType, int32_t darkEdge)
{
    return Builder(stock, mapping, darkEdge).Build(viewType);
}

}  // namespace sim

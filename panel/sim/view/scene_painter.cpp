// Painting the simulated lathe with QPainter. Pixel coordinates are clamped before they reach the
// painter (lines and sections to +-10000, the chuck to +-32000), so extreme zoom cannot overflow.
// Arcs are drawn as short chords computed in the model, so their sense follows the mapping (and
// its X flip) without any angle convention of the painter.
#include "panel/sim/view/scene_painter.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "panel/sim/geometry.h"
#include "widgets/color_ref.h"

namespace simview {
namespace {

constexpr int kLineClamp = 10000;
constexpr int kChuckClamp = 32000;
constexpr double kTwoPi = 2.0 * 3.141592653589793;

int Clamp(int v, int limit)
{
    return std::clamp(v, -limit, limit);
}

QPoint Clamped(const sim::PixelPoint& p, int limit = kLineClamp)
{
    return {Clamp(p.x, limit), Clamp(p.y, limit)};
}

// The part of the picture a paint covers: everything, or only the drawings that reach into a
// rectangle (a drawing's pixels lie within the box of its points grown by kReach).
constexpr int kReach = 2;

struct Cull {
    bool all = true;
    QRect area;
    bool Reaches(const QRect& box) const
    {
        return all || area.intersects(box.adjusted(-kReach, -kReach, kReach, kReach));
    }
    bool Reaches(const QPoint& a, const QPoint& b) const { return all || Reaches(QRect(a, b).normalized()); }
};

QColor Colour(uint32_t ref)
{
    return widgets::FromColorRef(ref);
}

QPen Pen(const QColor& colour, Qt::PenStyle style = Qt::SolidLine)
{
    QPen pen(colour, 1, style);
    pen.setCosmetic(true);
    return pen;
}

QPen DashPen(const QColor& colour, double on, double off)
{
    QPen pen(colour, 1, Qt::CustomDashLine);
    pen.setCosmetic(true);
    pen.setDashPattern({on, off});
    return pen;
}

// The points of an arc from `from` to `to` around centre, counter-clockwise in the model for
// kind 3 and clockwise for kind 2, as pixels (model side).
QPolygon ArcPixels(const sim::CViewMapping& m, int kind, const sim::Point2& from, const sim::Point2& to,
                   const sim::Point2& centre, double radius)
{
    const double a0 = sim::SafeAtan2(from.y - centre.y, from.x - centre.x);
    double a1 = sim::SafeAtan2(to.y - centre.y, to.x - centre.x);
    if (kind == sim::E2_CCW) {
        while (a1 <= a0)
            a1 += kTwoPi;
    } else {
        while (a1 >= a0)
            a1 -= kTwoPi;
    }
    const double pixels = std::fabs(a1 - a0) * radius * m.scale;
    const int steps = std::clamp(static_cast<int>(pixels / 2.0) + 1, 2, 2000);
    QPolygon polygon;
    for (int i = 0; i <= steps; ++i) {
        const double a = a0 + (a1 - a0) * i / steps;
        const sim::Point2 p =
            i == steps ? to : sim::Point2(centre.x + radius * std::cos(a), centre.y + radius * std::sin(a));
        polygon << Clamped(m.ToPixel(p));
    }
    return polygon;
}

void PaintContour(QPainter& painter, const sim::CViewMapping& m, const sim::Contour& contour, const QColor& colour)
{
    painter.setPen(Pen(colour));
    for (const sim::E2& e : contour) {
        if (e.IsLine())
            painter.drawLine(Clamped(m.ToPixel(e.start)), Clamped(m.ToPixel(e.end)));
        else if (e.IsArc())
            painter.drawPolyline(ArcPixels(m, e.kind, e.start, e.end, e.Centre(), e.Radius()));
    }
}

// The blank filled in red on both sides of the axis: what stays visible is the removed material.
void FillContour(QPainter& painter, const sim::CViewMapping& m, const sim::Contour& contour, const QColor& colour)
{
    if (contour.GetItemsInContainer() < 2)
        return;
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    for (bool mirrored : {false, true}) {
        QPolygon polygon;
        auto pixel = [&](const sim::Point2& p) { return Clamped(mirrored ? m.ToPixelMirrored(p) : m.ToPixel(p)); };
        polygon << pixel(contour[0].start);
        for (const sim::E2& e : contour)
            polygon << pixel(e.end);
        painter.drawPolygon(polygon, Qt::OddEvenFill);
    }
    painter.setBrush(Qt::NoBrush);
}

void PaintTailstock(QPainter& painter, const Scene& s)
{
    const sim::CViewMapping& m = s.mapping;
    painter.setPen(Pen(Colour(s.colours.tailstock)));
    for (const sim::E2& e : s.tailstock) {
        const int c1 = m.ModelZToPixel(e.start.x) + 1, c2 = m.ModelZToPixel(e.end.x) + 1;
        const int r1 = m.ModelXToPixel(e.start.y), r2 = m.ModelXToPixel(e.end.y);
        const int m1 = m.ModelXToPixelMirrored(e.start.y), m2 = m.ModelXToPixelMirrored(e.end.y);
        painter.drawLine(QPoint(c1, r1), QPoint(c2, r2));
        painter.drawLine(QPoint(c1, m1), QPoint(c2, m2));
        painter.drawLine(QPoint(c1, r1), QPoint(c1, m1));
        painter.drawLine(QPoint(c2, r2), QPoint(c2, m2));
    }
}

void PaintChuck(QPainter& painter, const Scene& s)
{
    const sim::CViewMapping& m = s.mapping;
    const sim::ChuckShape& chuck = s.chuck;
    if (chuck.outline.IsEmpty())
        return;
    // A pixel's shift by chuck kind keeps its outline off the stock's edge.
    static const int kShift[7][2] = {{0, 0}, {0, -1}, {-1, -1}, {2, 0}, {0, 1}, {-1, 1}, {-1, -1}};
    const int type = chuck.Type >= 1 && chuck.Type <= 6 ? chuck.Type : 0;
    const int dx = kShift[type][0];
    const int dy = m.xFlip ? kShift[type][1] : -kShift[type][1];
    painter.setPen(Pen(Colour(s.colours.chuck)));
    painter.setBrush(chuck.Type == 3 ? QBrush(Qt::NoBrush) : QBrush(Colour(s.colours.chuckFill)));
    for (bool mirrored : {false, true}) {
        QPolygon polygon;
        auto point = [&](const sim::Point2& p) {
            const int row = mirrored ? m.ModelXToPixelMirrored(p.y) - dy : m.ModelXToPixel(p.y) + dy;
            return QPoint(Clamp(m.ModelZToPixel(p.x) + dx, kChuckClamp), Clamp(row, kChuckClamp));
        };
        polygon << point(chuck.outline[0].start);
        for (const sim::E2& e : chuck.outline)
            polygon << point(e.end);
        polygon << point(chuck.outline[0].start);
        painter.drawPolygon(polygon, Qt::OddEvenFill);
    }
    painter.setBrush(Qt::NoBrush);
    if (chuck.jawFlag) {
        for (const sim::E2& e : chuck.jaws) {
            const int sx = e.start.x == 0.0 ? dx : 0, ex = e.end.x == 0.0 ? dx : 0;
            painter.drawLine(QPoint(m.ModelZToPixel(e.start.x) + sx, m.ModelXToPixel(e.start.y) + dy),
                             QPoint(m.ModelZToPixel(e.end.x) + ex, m.ModelXToPixel(e.end.y) + dy));
        }
    }
}

void PaintSection(QPainter& painter, const Scene& s, const QPoint& origin, const Cull& cull)
{
    if (s.viewType == sim::VIEW_OUTLINE || s.render.section.size() < 2)
        return;
    QBrush hatch(Colour(s.colours.fill), Qt::BDiagPattern);
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.setBackground(Colour(s.colours.background));
    painter.setBrush(hatch);
    painter.setPen(Pen(Colour(s.colours.edge)));
    for (const std::vector<sim::PixelPoint>* points : {&s.render.section, &s.render.mirrored}) {
        if (points->empty())
            continue;
        QPolygon polygon;
        for (const sim::PixelPoint& p : *points)
            polygon << QPoint(Clamp(p.x + origin.x(), kLineClamp), Clamp(p.y + origin.y(), kLineClamp));
        if (cull.Reaches(polygon.boundingRect()))
            painter.drawPolygon(polygon, Qt::OddEvenFill);
    }
    painter.setBrush(Qt::NoBrush);
    painter.setBackgroundMode(Qt::TransparentMode);
}

QPoint LineStart(const sim::S4& l, const QPoint& origin)
{
    return {Clamp(l.x1 + origin.x(), kLineClamp), Clamp(l.y1 + origin.y(), kLineClamp)};
}

QPoint LineEnd(const sim::S4& l, const QPoint& origin)
{
    return {Clamp(l.x2 + origin.x(), kLineClamp), Clamp(l.y2 + origin.y(), kLineClamp)};
}

// Lines already drawn in the current pen since it was set: a line drawn again over them in the same
// pen changes no pixel (the painter draws aliased and opaque), so it is left out. A long stock's
// chords, much shorter than a pixel, give the same pixel line again and again, and the outline's
// model and mirrored lines alternate, so the last few lines are remembered.
class RepeatFilter {
public:
    void PenChanged() { m_count = 0; }
    // True when (a, b) was drawn since the pen was last set; else remembers it.
    bool Repeat(const QPoint& a, const QPoint& b)
    {
        for (size_t i = 0; i < std::min(m_count, kKept); ++i) {
            if (m_lines[i].first == a && m_lines[i].second == b)
                return true;
        }
        m_lines[m_count++ % kKept] = {a, b};
        return false;
    }

private:
    static constexpr size_t kKept = 4;
    std::array<std::pair<QPoint, QPoint>, kKept> m_lines;
    size_t m_count = 0;
};

// The lines [from, to) of one run of the drawing list (or of its distinct lines) that can reach
// into the cull's area. A run is in Z order: both ends' columns grow along it and each line's second
// column is not left of its first, so the lines left and right of the area are cut off by binary
// search.
template <typename List, typename Line>
std::pair<size_t, size_t> RunReach(const List& lines, size_t from, size_t to, const QPoint& origin,
                                   const Cull& cull, Line line)
{
    if (cull.all)
        return {from, to};
    const int left = cull.area.left() - kReach, right = cull.area.right() + kReach;
    const auto first = lines.begin() + static_cast<std::ptrdiff_t>(from);
    const auto last = lines.begin() + static_cast<std::ptrdiff_t>(to);
    const auto begin = std::partition_point(
        first, last, [&](const auto& l) { return Clamp(line(l).x2 + origin.x(), kLineClamp) < left; });
    const auto end = std::partition_point(
        begin, last, [&](const auto& l) { return Clamp(line(l).x1 + origin.x(), kLineClamp) <= right; });
    return {static_cast<size_t>(begin - lines.begin()), static_cast<size_t>(end - lines.begin())};
}

// Below this many lines in an area, a run of several colours is drawn line by line as it comes.
constexpr size_t kFewLines = 32;

// The lines met once each, for a pass over a run that looks for each line's last place: a table
// of the lines (open addressing), emptied for the next pass by a new stamp rather than cleared.
class LineSet {
public:
    // Starts a pass over at most n lines.
    void Start(size_t n)
    {
        size_t capacity = 64;
        while (capacity < 2 * n)
            capacity *= 2;
        if (capacity > m_slots.size() || ++m_stamp == 0) {
            m_slots.assign(std::max(capacity, m_slots.size()), Slot());
            m_stamp = 1;
        }
        m_mask = capacity - 1;
    }
    // True when the line is new in this pass (and remembers it).
    bool Insert(const sim::S4& line)
    {
        uint64_t h = static_cast<uint32_t>(line.x1) * 0x9E3779B97F4A7C15ull;
        for (int v : {line.y1, line.x2, line.y2, static_cast<int>(line.colour)})
            h = (h ^ static_cast<uint32_t>(v)) * 0x9E3779B97F4A7C15ull;
        for (size_t i = static_cast<size_t>(h >> 32) & m_mask;; i = (i + 1) & m_mask) {
            Slot& slot = m_slots[i];
            if (slot.stamp != m_stamp) {
                slot = {line, m_stamp};
                return true;
            }
            if (slot.line == line)
                return false;
        }
    }

private:
    struct Slot {
        sim::S4 line;
        uint32_t stamp = 0;
    };
    std::vector<Slot> m_slots;
    size_t m_mask = 0;
    uint32_t m_stamp = 0;
};

void PaintDrawingList(QPainter& painter, const Scene& s, const QPoint& origin, const Cull& cull)
{
    const QPen edge = Pen(Colour(s.colours.edge));
    const sim::LineList& lines = s.render.lines;
    // The pen is set when the colour changes, not for every line: most lines share the edge's.
    std::optional<int32_t> penColour;
    RepeatFilter drawn;
    auto paint = [&](const sim::S4& l) {
        const QPoint a = LineStart(l, origin), b = LineEnd(l, origin);
        if (!cull.Reaches(a, b))
            return;
        if (penColour != l.colour) {
            painter.setPen(l.colour >= 0 ? Pen(Colour(static_cast<uint32_t>(l.colour))) : edge);
            penColour = l.colour;
            drawn.PenChanged();
        }
        if (!drawn.Repeat(a, b))
            painter.drawLine(a, b);
    };
    std::vector<size_t> bounds{0};
    for (size_t start : s.render.runs)
        bounds.push_back(std::clamp(start, bounds.back(), lines.size()));
    bounds.push_back(lines.size());
    const sim::CDistinctLines* distinct = s.distinctLines;
    if (distinct && (s.render.cacheStamp == 0 || distinct->Stamp() != s.render.cacheStamp ||
                     distinct->Runs() + 1 != bounds.size()))
        distinct = nullptr;
    for (size_t r = 0; r + 1 < bounds.size(); ++r) {
        if (distinct && distinct->OneColour(r)) {
            // One pen for the whole run: each distinct line once gives the run's pixels.
            const std::vector<sim::CDistinctLines::Entry>& set = distinct->Lines(r);
            const auto [from, to] =
                RunReach(set, 0, set.size(), origin, cull, [](const sim::CDistinctLines::Entry& e) -> const sim::S4& {
                    return e.line;
                });
            for (size_t i = from; i < to; ++i)
                paint(set[i].line);
            continue;
        }
        const auto [from, to] =
            RunReach(lines, bounds[r], bounds[r + 1], origin, cull, [](const sim::S4& l) -> const sim::S4& { return l; });
        if (!distinct || to - from < kFewLines) {
            for (size_t i = from; i < to; ++i)
                paint(lines[i]);
            continue;
        }
        // Several colours: the order counts where lines of two colours cross. A line drawn again
        // later in the same colour covers every pixel the earlier one set, so each distinct line
        // is drawn only where it comes last, in the list's order: the same pixels. A long stock's
        // lines across repeat a few pixel lines hundreds of times. (Without the cache's distinct
        // lines every line is drawn: the plain way, which the tests judge by.) The lines are
        // passed once from the end, each looked up among those met (a table, so that a pass costs
        // the same however many distinct lines it meets).
        thread_local LineSet seen;
        thread_local std::vector<size_t> last;
        seen.Start(to - from);
        last.clear();
        for (size_t i = to; i-- > from;) {
            if (seen.Insert(lines[i]))
                last.push_back(i);
        }
        for (auto i = last.rbegin(); i != last.rend(); ++i)
            paint(lines[*i]);
    }
}

void PaintAxis(QPainter& painter, const Scene& s, int width)
{
    const int row = s.mapping.originRow;
    const int from = std::max(s.mapping.originColumn - 20, 0);
    painter.setPen(Pen(Colour(s.colours.background)));
    painter.drawLine(from, row, width, row);
    painter.setPen(Pen(Colour(s.colours.axis), Qt::DashDotLine));
    painter.drawLine(from, row, width, row);
}

// Tool path styles by move code; the last segment is orange whatever its code.
QPen PathPen(int32_t kind, bool last)
{
    static const QColor kWhite(255, 255, 255), kYellow(255, 255, 0), kMagenta(255, 0, 255), kGrey(100, 100, 100),
        kGreen(0, 255, 0), kOrange(255, 64, 0);
    const int code = kind & ~(0x4000 | 0x8000);
    QPen pen;
    switch (code) {
    case 0:
        pen = DashPen(kWhite, 1, 4);
        break;
    case 1:
    case 2:
    case 3:
        pen = Pen(kYellow);
        break;
    case 33:
        pen = Pen(kMagenta, Qt::DashLine);
        break;
    case sim::TURNMOVE_REFERENCE:
        pen = DashPen(kGrey, 1, 4);
        break;
    default:
        pen = (kind & 0x8000) ? DashPen(kGreen, 1, 4) : Pen(kGreen, (kind & 0x4000) ? Qt::DashLine : Qt::SolidLine);
        break;
    }
    if (last)
        pen.setColor(kOrange);
    return pen;
}

QRect PointBox(const QPoint& p, int half)
{
    return {p.x() - half, p.y() - half, 2 * half + 1, 2 * half + 1};
}

// The box of everything path segment i draws (from the entry before it), arc centres included.
QRect SegmentBox(const sim::CViewMapping& m, const sim::ToolPath& path, int i)
{
    const sim::TURNMOVE& before = path[i - 1];
    const sim::TURNMOVE& t = path[i];
    const int code = t.kind & ~(0x4000 | 0x8000);
    if (code == sim::TURNMOVE_TOOL_PLACEMENT)
        return {};
    const QPoint from = Clamped(m.ToPixel({before.Z, before.X})), to = Clamped(m.ToPixel({t.Z, t.X}));
    QRect box = QRect(from, to).normalized();
    if (code == 2 || code == 3) {
        // The whole circle: its chords stay inside it, and the centre's cross and rays too.
        const QPoint c = Clamped(m.ToPixel({t.centreZ, t.centreX}));
        const double radius = sim::SafeHypot(before.X - t.centreX, before.Z - t.centreZ) * m.scale;
        const int half =
            std::isfinite(radius) ? static_cast<int>(std::min(radius, 2.0 * kLineClamp)) + 5 : 2 * kLineClamp;
        box |= PointBox(c, half);
    } else if (code == sim::TURNMOVE_REFERENCE) {
        box |= PointBox(Clamped(m.ToPixel({before.Z, t.X})), 0);
    }
    return box;
}

QRect SegmentBox(const Scene& s, int i)
{
    return SegmentBox(s.mapping, s.toolPath, i);
}

// The one straight pixel line path segment i draws, for telling a repeat: none for an arc, a
// reference move (two lines) or a tool placement (nothing).
std::optional<std::pair<QPoint, QPoint>> PlainLine(const sim::CViewMapping& m, const sim::ToolPath& path, int i)
{
    const sim::TURNMOVE& t = path[i];
    const int code = t.kind & ~(0x4000 | 0x8000);
    if (code == 2 || code == 3 || code == sim::TURNMOVE_REFERENCE || code == sim::TURNMOVE_TOOL_PLACEMENT)
        return std::nullopt;
    return std::pair(Clamped(m.ToPixel({path[i - 1].Z, path[i - 1].X})), Clamped(m.ToPixel({t.Z, t.X})));
}

void PaintToolPath(QPainter& painter, const Scene& s, const Cull& cull)
{
    const sim::ToolPath& path = s.toolPath;
    const int n = path.GetItemsInContainer();
    if (n < 2)
        return;
    const sim::CViewMapping& m = s.mapping;
    // The style of the pen set (move code, last segment); kNoStyle when none of the path's is set.
    constexpr std::pair<int32_t, bool> kNoStyle(std::numeric_limits<int32_t>::min(), false);
    std::pair<int32_t, bool> pathStyle = kNoStyle;
    RepeatFilter drawn;
    auto paint = [&](int i) {
        const sim::TURNMOVE& t = path[i];
        const sim::Point2 point(t.Z, t.X);
        sim::Point2 previous(path[i - 1].Z, path[i - 1].X);
        const int code = t.kind & ~(0x4000 | 0x8000);
        if (code == sim::TURNMOVE_TOOL_PLACEMENT || !cull.Reaches(SegmentBox(s, i)))
            return;
        // The pen follows the move's code (and the last segment's colour): set when that changes.
        const std::pair<int32_t, bool> style(t.kind, i == n - 1);
        if (pathStyle != style) {
            painter.setPen(PathPen(t.kind, i == n - 1));
            pathStyle = style;
            drawn.PenChanged();
        }
        if (code == 2 || code == 3) {
            const sim::Point2 centre(t.centreZ, t.centreX);
            const double radius = sim::SafeHypot(previous.y - centre.y, previous.x - centre.x);
            painter.drawPolyline(ArcPixels(m, code, previous, point, centre, radius));
            if (s.showArcCentres) {
                pathStyle = kNoStyle;  // the centre's pens replace the path's
                drawn.PenChanged();
                const QPoint c = Clamped(m.ToPixel(centre));
                painter.setPen(Pen(Qt::white));
                painter.drawLine(c - QPoint(4, 0), c + QPoint(4, 0));
                painter.drawLine(c - QPoint(0, 4), c + QPoint(0, 4));
                painter.setPen(DashPen(Qt::white, 1, 8));
                painter.drawLine(c, Clamped(m.ToPixel(previous)));
                painter.drawLine(c, Clamped(m.ToPixel(point)));
            }
            return;
        }
        if (code == sim::TURNMOVE_REFERENCE) {
            const sim::Point2 corner(previous.x, point.y);
            const QPoint a = Clamped(m.ToPixel(previous)), b = Clamped(m.ToPixel(corner));
            if (!drawn.Repeat(a, b))
                painter.drawLine(a, b);
            previous = corner;
        }
        const QPoint a = Clamped(m.ToPixel(previous)), b = Clamped(m.ToPixel(point));
        if (!drawn.Repeat(a, b))
            painter.drawLine(a, b);
    };
    if (cull.all || !s.pathIndex || !s.pathIndex->Serves(s)) {
        for (int i = 1; i < n; ++i)
            paint(i);
        return;
    }
    // Only the segments near the area, in the path's order; the last one is drawn in its own
    // colour, so it is there whether or not it repeats the one before it.
    std::vector<int> near;
    s.pathIndex->Candidates(cull.area, near);
    near.push_back(n - 1);
    std::sort(near.begin(), near.end());
    near.erase(std::unique(near.begin(), near.end()), near.end());
    for (int i : near) {
        if (i >= 1 && i < n)
            paint(i);
    }
}

void PaintMarker(QPainter& painter, const Scene& s, const Marker& marker, uint32_t colour, bool circle, int width,
                 int height)
{
    if (!marker.shown)
        return;
    const QPoint p = Clamped(s.mapping.ToPixel(marker.at));
    const int n = Scene::kMarkerSize;
    painter.setPen(Pen(Colour(colour)));
    if (n > 0) {
        painter.drawLine(p.x() - n, p.y(), p.x() + n + 1, p.y());
        painter.drawLine(p.x(), p.y() - n, p.x(), p.y() + n + 1);
    } else {
        painter.drawLine(0, p.y(), width, p.y());
        painter.drawLine(p.x(), 0, p.x(), height);
    }
    if (circle)
        painter.drawEllipse(p, n - 3, n - 3);
}

// The scene from the background up; a cull paints the background of its area and only the
// drawings that reach into it.
void PaintLayers(QPainter& painter, const Scene& s, int width, int height, const Cull& cull)
{
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (cull.all)
        painter.fillRect(0, 0, width, height, Colour(s.colours.background));
    else
        painter.fillRect(cull.area, Colour(s.colours.background));
    const QPoint origin(s.mapping.originColumn, s.mapping.originRow);
    if (s.showCutArea && s.viewType == 2)
        FillContour(painter, s.mapping, s.blank, QColor(255, 0, 0));
    PaintTailstock(painter, s);
    PaintChuck(painter, s);
    PaintSection(painter, s, origin, cull);
    PaintDrawingList(painter, s, origin, cull);
    PaintAxis(painter, s, width);
    if (s.showPath)
        PaintToolPath(painter, s, cull);
    PaintMarker(painter, s, s.refMarker, s.colours.refPoint, true, width, height);
    PaintMarker(painter, s, s.toolPointMarker, s.colours.toolPoint, false, width, height);
    PaintMarker(painter, s, s.zeroMarker, s.colours.zeroPoint, true, width, height);
    PaintTools(painter, s, false);
}

}  // namespace

SceneColours ColoursOf(const CSimConfig::Colors& c)
{
    SceneColours colours;
    colours.axis = c.Axis;
    colours.chuckFill = c.SpindleFille;
    colours.chuck = c.Spindle;
    colours.tailstock = c.Horse;
    colours.edge = c.Edge;
    colours.fill = c.Fill;
    colours.darkEdge = c.DarkEdge;
    colours.background = c.Back;
    colours.toolHolder = c.Tool;
    colours.cutter = c.Cutter;
    colours.zeroPoint = c.ZeroPoint;
    colours.refPoint = c.RefPoint;
    colours.toolPoint = c.ToolPoint;
    return colours;
}

namespace {

// Brings `to`, a copy of `from` as it was, to `from` where only the elements between the first
// `head` and the last `tail` changed (head + tail within both counts; `to` has room).
void CopyChanged(sim::Contour& to, const sim::Contour& from, int head, int tail)
{
    const int before = to.GetItemsInContainer(), after = from.GetItemsInContainer();
    const int removed = before - head - tail, inserted = after - head - tail;
    if (inserted > removed) {
        for (int i = removed; i < inserted; ++i)
            to.Add(sim::E2());
        sim::E2* data = to.GetData();
        std::move_backward(data + before - tail, data + before, data + after);
    } else if (inserted < removed) {
        sim::E2* data = to.GetData();
        std::copy(data + before - tail, data + before, data + head + inserted);
        to.RemoveRange(after, before - 1);
    }
    std::copy(from.GetData() + head, from.GetData() + head + inserted, to.GetData() + head);
}

}  // namespace

Scene TakeScene(const sim::CLatheSimulator& lathe, const sim::CViewMapping& mapping, int viewType,
                const SceneColours& colours, sim::CRenderCache* cache)
{
    Scene s;
    s.mapping = mapping;
    s.viewType = viewType;
    s.colours = colours;
    double zero[4];
    lathe.GetZeroPoint(zero);
    s.zeroMarker.at = sim::Point2(zero[CMD_PARAMS::Z], zero[CMD_PARAMS::X]);
    s.refMarker.at = sim::Point2(lathe.RefZ(), lathe.RefX());
    if (cache) {
        s.toolPath = cache->TakePathBlock(s.pathAdded);
        lathe.ToolPathCopy(s.toolPath, &s.pathAdded);
    } else {
        s.toolPath = lathe.ToolPathCopy();
    }
    // The model is copied under its lock and drawn from the copy: the simulation thread, which
    // takes the lock at every step, waits for a copy of the stock, not for its render data.
    sim::Contour local;
    sim::Contour& stock = cache ? cache->StockBuffer() : local;
    sim::StockChange change;
    {
        std::lock_guard lock(lathe.modelMutex);
        // Room to grow: the stock gains an element or two a step, and a block just its size would
        // be given up and a new one allocated (and cleared) for every frame's copy.
        const int need = lathe.stock.GetItemsInContainer();
        if (stock.GetCapacity() < need)
            stock.SetCapacity(need + need / 4 + 64);
        // The cache's copy is brought up to date by the elements the cuts changed since it was
        // taken, which the stock's index logs; otherwise the stock is copied whole.
        const sim::ContourIndex& index = lathe.stockIndex;
        int head = 0, tail = 0;
        if (cache && index.Follows(lathe.stock) && index.ChangedSince(cache->StockBufferSerial(), head, tail) &&
            head + tail <= stock.GetItemsInContainer()) {
            CopyChanged(stock, lathe.stock, head, tail);
            change = {cache->StockBufferSerial(), index.Serial(), head, tail};
        } else {
            stock = lathe.stock;
            change.to = index.Follows(lathe.stock) ? index.Serial() : 0;
        }
        if (cache)
            cache->StockBufferSerial() = change.to;
        s.blank = lathe.blank;
        s.toolHolder = lathe.toolHolder;
        s.cutter = lathe.cutter;
        s.tailstock = lathe.tailstockShown ? lathe.tailstock : sim::Contour();
        s.chuck = lathe.chuck;
    }
    const auto darkEdge = static_cast<int32_t>(colours.darkEdge);
    s.render = cache ? cache->Build(stock, mapping, viewType, darkEdge, change, true)
                     : sim::BuildRenderData(stock, mapping, viewType, darkEdge);
    if (cache)
        s.distinctLines = &cache->Distinct();
    return s;
}

void PaintTools(QPainter& painter, const Scene& scene, bool erase)
{
    const QColor background = Colour(scene.colours.background);
    PaintContour(painter, scene.mapping, scene.toolHolder, erase ? background : Colour(scene.colours.toolHolder));
    PaintContour(painter, scene.mapping, scene.cutter, erase ? background : Colour(scene.colours.cutter));
}

void PaintScene(QPainter& painter, const Scene& s, int width, int height)
{
    PaintLayers(painter, s, width, height, Cull());
}

namespace {

bool Same(const sim::Point2& a, const sim::Point2& b)
{
    return a.x == b.x && a.y == b.y;
}

// Exactly the same elements (the painter's inputs), not the geometry's tolerant equality.
bool Same(const sim::Contour& a, const sim::Contour& b)
{
    const int n = a.GetItemsInContainer();
    if (n != b.GetItemsInContainer())
        return false;
    for (int i = 0; i < n; ++i) {
        const sim::E2 &e = a[i], &f = b[i];
        if (e.kind != f.kind || !Same(e.start, f.start) || !Same(e.end, f.end) || e.data[0] != f.data[0] ||
            e.data[1] != f.data[1] || e.data[2] != f.data[2])
            return false;
    }
    return true;
}

bool Same(const sim::TURNMOVE& a, const sim::TURNMOVE& b)
{
    return a.kind == b.kind && a.X == b.X && a.Z == b.Z && a.centreX == b.centreX && a.centreZ == b.centreZ;
}

bool Same(const Marker& a, const Marker& b)
{
    return a.shown == b.shown && Same(a.at, b.at);
}

// What moves or recolours the whole picture when it changes.
bool SameFrame(const Scene& a, const Scene& b)
{
    const sim::CViewMapping &m = a.mapping, &n = b.mapping;
    return m.scale == n.scale && m.originColumn == n.originColumn && m.originRow == n.originRow && m.xFlip == n.xFlip &&
           a.viewType == b.viewType && a.showPath == b.showPath && a.showCutArea == b.showCutArea &&
           a.showArcCentres == b.showArcCentres && a.colours == b.colours && Same(a.blank, b.blank) &&
           Same(a.tailstock, b.tailstock) && a.chuck.Type == b.chuck.Type && a.chuck.jawFlag == b.chuck.jawFlag &&
           Same(a.chuck.outline, b.chuck.outline) && Same(a.chuck.jaws, b.chuck.jaws) &&
           Same(a.refMarker, b.refMarker) && Same(a.zeroMarker, b.zeroMarker) &&
           (a.render.section.size() < 2) == (b.render.section.size() < 2);
}

// The box of a contour as PaintContour draws it (an arc by its whole circle).
QRect ContourBox(const sim::CViewMapping& m, const sim::Contour& contour)
{
    QRect box;
    for (const sim::E2& e : contour) {
        box |= QRect(Clamped(m.ToPixel(e.start)), Clamped(m.ToPixel(e.end))).normalized();
        if (e.IsArc()) {
            const double radius = e.Radius() * m.scale;
            const int half = std::isfinite(radius) ? static_cast<int>(std::min(std::fabs(radius), 2.0 * kLineClamp)) + 2
                                                   : 2 * kLineClamp;
            box |= PointBox(Clamped(m.ToPixel(e.Centre())), half);
        }
    }
    return box;
}

QRect MarkerBox(const Scene& s, const Marker& marker)
{
    return marker.shown ? PointBox(Clamped(s.mapping.ToPixel(marker.at)), Scene::kMarkerSize + 1) : QRect();
}

// The lengths of the common head and tail of two sequences (not overlapping in either).
template <typename Seq, typename Equal>
std::pair<int, int> CommonEnds(const Seq& a, int na, const Seq& b, int nb, Equal equal)
{
    int head = 0;
    while (head < na && head < nb && equal(a[head], b[head]))
        ++head;
    int tail = 0;
    while (tail < na - head && tail < nb - head && equal(a[na - 1 - tail], b[nb - 1 - tail]))
        ++tail;
    return {head, tail};
}

// The box of the lines of a drawing list from index `from` up to `to`.
QRect LinesBox(const sim::LineList& lines, int from, int to, const QPoint& origin)
{
    QRect box;
    for (int i = from; i < to; ++i)
        box |= QRect(LineStart(lines[i], origin), LineEnd(lines[i], origin)).normalized();
    return box;
}

// The box of the lines that differ between two drawing lists, compared run with run when both
// have the same runs (a cut changes a stretch of each; compared whole, the unchanged lines between
// those stretches would count as changed), else whole.
QRect LinesChange(const sim::RenderData& before, const sim::RenderData& after, const QPoint& origin)
{
    const sim::LineList &a = before.lines, &b = after.lines;
    auto bounds = [](const sim::RenderData& r, const std::vector<size_t>& runs) {
        std::vector<int> at{0};
        for (size_t start : runs)
            at.push_back(static_cast<int>(std::min(start, r.lines.size())));
        at.push_back(static_cast<int>(r.lines.size()));
        return at;
    };
    const bool alike = before.runs.size() == after.runs.size();
    const std::vector<int> ra = bounds(before, alike ? before.runs : std::vector<size_t>());
    const std::vector<int> rb = bounds(after, alike ? after.runs : std::vector<size_t>());
    QRect box;
    for (size_t r = 0; r + 1 < ra.size(); ++r) {
        const int fa = ra[r], na = std::max(ra[r + 1] - fa, 0), fb = rb[r], nb = std::max(rb[r + 1] - fb, 0);
        const auto [head, tail] = CommonEnds(a.begin() + fa, na, b.begin() + fb, nb, std::equal_to<>());
        box |= LinesBox(a, fa + head, fa + na - tail, origin) | LinesBox(b, fb + head, fb + nb - tail, origin);
    }
    return box;
}

// The box of the changed stretch [from, to) of a closed polygon with the edges joining it to its
// neighbours (round the closing edge).
QRect PolygonBox(const std::vector<sim::PixelPoint>& points, int from, int to, const QPoint& origin)
{
    const int n = static_cast<int>(points.size());
    if (n == 0 || from >= to)
        return {};
    QRect box;
    auto add = [&](int i) {
        const sim::PixelPoint& p = points[(i + n) % n];
        box |= PointBox(QPoint(Clamp(p.x + origin.x(), kLineClamp), Clamp(p.y + origin.y(), kLineClamp)), 0);
    };
    for (int i = from - 1; i <= to; ++i)
        add(i);
    if (from == 0 || to == n) {
        add(0);
        add(n - 1);
    }
    return box;
}

// The box of the points that differ between two polygons, each compared side with side where
// both turn from the model side to the mirrored one (a cut changes a stretch of each side).
QRect PolygonChange(const std::vector<sim::PixelPoint>& a, size_t turnA, const std::vector<sim::PixelPoint>& b,
                    size_t turnB, const QPoint& origin)
{
    const int na = static_cast<int>(a.size()), nb = static_cast<int>(b.size());
    const bool sides = turnA > 0 && turnB > 0 && turnA <= a.size() && turnB <= b.size();
    const int ta = sides ? static_cast<int>(turnA) : na, tb = sides ? static_cast<int>(turnB) : nb;
    QRect box;
    for (const auto& [fa, ea, fb, eb] : {std::array<int, 4>{0, ta, 0, tb}, std::array<int, 4>{ta, na, tb, nb}}) {
        const auto [head, tail] = CommonEnds(a.data() + fa, ea - fa, b.data() + fb, eb - fb, std::equal_to<>());
        box |= PolygonBox(a, fa + head, ea - tail, origin) | PolygonBox(b, fb + head, eb - tail, origin);
    }
    return box;
}

// The boxes of path segments from `from` on and of the last one (drawn in its own colour).
QRect PathBox(const Scene& s, int from)
{
    const int n = s.toolPath.GetItemsInContainer();
    QRect box;
    for (int i = std::max(from, 1); i < n; ++i)
        box |= SegmentBox(s, i);
    if (n >= 2)
        box |= SegmentBox(s, n - 1);
    return box;
}

}  // namespace

int KeptPathHead(const Scene& before, const Scene& after)
{
    const sim::ToolPath &pa = before.toolPath, &pb = after.toolPath;
    const int na = pa.GetItemsInContainer(), nb = pb.GetItemsInContainer();
    const uint64_t a = before.pathAdded, b = after.pathAdded;
    if (a != sim::kPathAddedUnknown && b != sim::kPathAddedUnknown && a <= b && na <= nb &&
        b - a == static_cast<uint64_t>(nb - na))
        return na;
    return CommonEnds(pa, na, pb, nb, [](const sim::TURNMOVE& x, const sim::TURNMOVE& y) { return Same(x, y); })
        .first;
}

std::optional<QRect> ChangedArea(const Scene& before, const Scene& after, int width, int height)
{
    if (!SameFrame(before, after))
        return std::nullopt;
    const QPoint origin(after.mapping.originColumn, after.mapping.originRow);
    QRect box;
    const sim::CViewMapping& m = after.mapping;
    box |= ContourBox(m, before.toolHolder) | ContourBox(m, before.cutter);
    box |= ContourBox(m, after.toolHolder) | ContourBox(m, after.cutter);
    if (!Same(before.toolPointMarker, after.toolPointMarker))
        box |= MarkerBox(before, before.toolPointMarker) | MarkerBox(after, after.toolPointMarker);
    const sim::RenderData& drawn = after.render;
    if (drawn.splicedFrom != 0 && drawn.splicedFrom == before.render.cacheStamp) {
        // Spliced from the last picture's list: only the lines the splice took out or put in differ.
        if (!drawn.spliceBox.Empty())
            box |= QRect(QPoint(Clamp(drawn.spliceBox.left + origin.x(), kLineClamp),
                                Clamp(drawn.spliceBox.top + origin.y(), kLineClamp)),
                         QPoint(Clamp(drawn.spliceBox.right + origin.x(), kLineClamp),
                                Clamp(drawn.spliceBox.bottom + origin.y(), kLineClamp)));
    } else if (before.render.linesReturned) {
        return std::nullopt;  // the last picture's lines are gone: nothing to compare with
    } else {
        box |= LinesChange(before.render, after.render, origin);
    }
    box |= PolygonChange(before.render.section, before.render.sectionTurn, after.render.section,
                         after.render.sectionTurn, origin);
    box |= PolygonChange(before.render.mirrored, 0, after.render.mirrored, 0, origin);
    const int na = before.toolPath.GetItemsInContainer(), nb = after.toolPath.GetItemsInContainer();
    const int head = KeptPathHead(before, after);
    if (head < na || head < nb)
        box |= PathBox(before, head) | PathBox(after, head);
    if (box.isEmpty())
        return QRect();
    return box.adjusted(-kReach, -kReach, kReach, kReach) & QRect(0, 0, width, height);
}

void RepaintArea(QImage& target, QImage& scratch, const Scene& scene, const QRect& area)
{
    const QRect part = area & target.rect();
    if (part.isEmpty())
        return;
    if (scratch.size() != target.size() || scratch.format() != target.format())
        scratch = QImage(target.size(), target.format());
    {
        QPainter painter(&scratch);
        Cull cull;
        cull.all = false;
        cull.area = part;
        PaintLayers(painter, scene, target.width(), target.height(), cull);
    }
    const int pixelBytes = target.depth() / 8;
    for (int y = part.top(); y <= part.bottom(); ++y)
        std::memcpy(target.scanLine(y) + part.left() * pixelBytes, scratch.constScanLine(y) + part.left() * pixelBytes,
                    static_cast<size_t>(part.width() * pixelBytes));
}

void CPathIndex::Clear()
{
    m_tiles.clear();
    m_wide.clear();
    m_entries.clear();
    m_columns = m_rows = 0;
}

void CPathIndex::Follow(const sim::ToolPath* last, const sim::ToolPath& path, const sim::CViewMapping& mapping,
                        int width, int height)
{
    int kept = 0;
    if (last) {
        kept = CommonEnds(*last, last->GetItemsInContainer(), path, path.GetItemsInContainer(),
                          [](const sim::TURNMOVE& x, const sim::TURNMOVE& y) { return Same(x, y); })
                   .first;
    }
    Follow(kept, path, mapping, width, height);
}

void CPathIndex::Follow(int kept, const sim::ToolPath& path, const sim::CViewMapping& mapping, int width, int height)
{
    if (mapping.scale != m_scale || mapping.originColumn != m_originColumn || mapping.originRow != m_originRow ||
        mapping.xFlip != m_xFlip || width != m_width || height != m_height) {
        Clear();
        m_scale = mapping.scale;
        m_originColumn = mapping.originColumn;
        m_originRow = mapping.originRow;
        m_xFlip = mapping.xFlip;
        m_width = std::max(width, 0);
        m_height = std::max(height, 0);
        m_columns = (m_width + kTile - 1) / kTile;
        m_rows = (m_height + kTile - 1) / kTile;
        m_tiles.resize(static_cast<size_t>(m_columns) * static_cast<size_t>(m_rows));
    }
    const int n = path.GetItemsInContainer();
    kept = std::clamp(kept, 0, std::min(n, static_cast<int>(m_entries.size())));
    while (static_cast<int>(m_entries.size()) > kept)
        Remove(static_cast<int>(m_entries.size()) - 1);
    for (int i = static_cast<int>(m_entries.size()); i < n; ++i)
        Add(path, mapping, i);
}

bool CPathIndex::Serves(const Scene& scene) const
{
    const sim::CViewMapping& m = scene.mapping;
    return m.scale == m_scale && m.originColumn == m_originColumn && m.originRow == m_originRow &&
           m.xFlip == m_xFlip && static_cast<int>(m_entries.size()) == scene.toolPath.GetItemsInContainer();
}

void CPathIndex::Add(const sim::ToolPath& path, const sim::CViewMapping& mapping, int i)
{
    Entry entry;
    const int code = i > 0 ? path[i].kind & ~(0x4000 | 0x8000) : sim::TURNMOVE_TOOL_PLACEMENT;
    if (code != sim::TURNMOVE_TOOL_PLACEMENT) {
        const std::optional<std::pair<QPoint, QPoint>> line = PlainLine(mapping, path, i);
        const bool repeat = line && i >= 2 && path[i].kind == path[i - 1].kind && line == PlainLine(mapping, path, i - 1);
        const QRect box =
            SegmentBox(mapping, path, i).adjusted(-kReach, -kReach, kReach, kReach) & QRect(0, 0, m_width, m_height);
        if (!repeat && !box.isEmpty()) {
            entry.tiles = QRect(QPoint(box.left() / kTile, box.top() / kTile),
                                QPoint(box.right() / kTile, box.bottom() / kTile));
            entry.wide = entry.tiles.width() * entry.tiles.height() > kWide;
            if (entry.wide) {
                m_wide.push_back(i);
            } else {
                for (int r = entry.tiles.top(); r <= entry.tiles.bottom(); ++r)
                    for (int c = entry.tiles.left(); c <= entry.tiles.right(); ++c)
                        m_tiles[static_cast<size_t>(r * m_columns + c)].push_back(i);
            }
        }
    }
    m_entries.push_back(entry);
}

void CPathIndex::Remove(int i)
{
    // Entries are added in the path's order, so segment i is the last of every list it is in.
    const Entry& entry = m_entries[static_cast<size_t>(i)];
    if (entry.wide) {
        m_wide.pop_back();
    } else if (!entry.tiles.isEmpty()) {
        for (int r = entry.tiles.top(); r <= entry.tiles.bottom(); ++r)
            for (int c = entry.tiles.left(); c <= entry.tiles.right(); ++c)
                m_tiles[static_cast<size_t>(r * m_columns + c)].pop_back();
    }
    m_entries.pop_back();
}

void CPathIndex::Candidates(const QRect& area, std::vector<int>& out) const
{
    out.insert(out.end(), m_wide.begin(), m_wide.end());
    const QRect part = area & QRect(0, 0, m_width, m_height);
    if (part.isEmpty())
        return;
    for (int r = part.top() / kTile; r <= part.bottom() / kTile; ++r)
        for (int c = part.left() / kTile; c <= part.right() / kTile; ++c) {
            const std::vector<int>& tile = m_tiles[static_cast<size_t>(r * m_columns + c)];
            out.insert(out.end(), tile.begin(), tile.end());
        }
}

QImage RenderLatheImage(const sim::CLatheSimulator& lathe, int width, int height, int viewType,
                        const SceneColours& colours)
{
    sim::CViewMapping mapping;
    mapping.clientWidth = width;
    mapping.clientHeight = height;
    const sim::StockParams& stock = lathe.Shapes().params;
    const sim::LatheFrame& frame = lathe.Shapes().frame;
    mapping.stockD = stock.D;
    mapping.stockL = stock.L;
    mapping.xTravel = frame.xTravel;
    mapping.zTravel = frame.zTravel;
    mapping.tailstockShown = lathe.tailstockShown;
    mapping.tailstockL = frame.horseL;
    mapping.tailstockD = frame.horseD;
    mapping.refX = lathe.RefX();
    mapping.refZ = lathe.RefZ();
    mapping.ZoomToFit();
    Scene scene = TakeScene(lathe, mapping, viewType, colours);
    scene.toolPointMarker.shown = false;
    QImage image(width, height, QImage::Format_ARGB32);
    QPainter painter(&image);
    PaintScene(painter, scene, width, height);
    return image;
}

}  // namespace simview

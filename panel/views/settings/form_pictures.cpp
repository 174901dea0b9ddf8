// The settings pages' pictures, drawn with QPainter from the geometry they explain; the chuck types
// take their outlines from the simulation's own chuck fitting, so a picture shows what a run draws.
#include "panel/views/settings/form_pictures.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <vector>

#include "panel/sim/workpiece.h"

namespace form_pictures {

namespace {

const QColor kInk(0, 0, 96);         // the panel's glyph colour: outlines, sizes, texts
const QColor kStock(205, 205, 215);  // the workpiece
const QColor kSteel(150, 150, 178);  // chuck, tailstock, tool
const QColor kMark(200, 0, 0);       // the point a picture is about
constexpr double kPi = 3.14159265358979323846;

QPixmap Blank(int width, int height)
{
    QPixmap pixmap(width, height);
    pixmap.fill(Qt::white);
    return pixmap;
}

void Prepare(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(11);
    painter.setFont(font);
    painter.setPen(QPen(kInk, 1));
}

QPen Thin(Qt::PenStyle style = Qt::SolidLine)
{
    return QPen(kInk, 0.8, style);
}

void ArrowHead(QPainter& painter, QPointF tip, QPointF towards)
{
    const QPointF d = tip - towards;
    const double length = std::hypot(d.x(), d.y());
    if (length < 1e-6)
        return;
    const QPointF u = d / length;
    const QPointF n(-u.y(), u.x());
    const QPointF base = tip - u * 5.0;
    const QPointF head[] = {tip, base + n * 2.2, base - n * 2.2};
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(kInk);
    painter.drawPolygon(head, 3);
    painter.restore();
}

// A size: a line with an arrowhead at `to` (and at `from` when both).
void Dimension(QPainter& painter, QPointF from, QPointF to, bool both = true)
{
    painter.save();
    painter.setPen(Thin());
    painter.drawLine(from, to);
    ArrowHead(painter, to, from);
    if (both)
        ArrowHead(painter, from, to);
    painter.restore();
}

// A name on a white patch, so that it reads over lines.
void Label(QPainter& painter, QPointF centre, const QString& text)
{
    const QRectF box = painter.boundingRect(QRectF(centre.x() - 30, centre.y() - 10, 60, 20), Qt::AlignCenter, text);
    painter.fillRect(box.adjusted(-1, 0, 1, 0), Qt::white);
    painter.drawText(box, Qt::AlignCenter, text);
}

// The centre line of the turning axis.
void Axis(QPainter& painter, double y, double left, double right)
{
    painter.save();
    painter.setPen(Thin(Qt::DashDotLine));
    painter.drawLine(QPointF(left, y), QPointF(right, y));
    painter.restore();
}

void Body(QPainter& painter, const QColor& fill, const QRectF& rect)
{
    painter.save();
    painter.setBrush(fill);
    painter.drawRect(rect);
    painter.restore();
}

void Marker(QPainter& painter, QPointF at)
{
    painter.save();
    painter.setPen(QPen(kMark, 1.2));
    painter.drawEllipse(at, 4.5, 4.5);
    painter.drawLine(at - QPointF(6.5, 0), at + QPointF(6.5, 0));
    painter.drawLine(at - QPointF(0, 6.5), at + QPointF(0, 6.5));
    painter.restore();
}

// ---- chuck types ----

struct ChuckSample {
    double L1, L2, S1, S2, D;
    double boreDiameter;  // a tube for the chucks that clamp from inside
};
// Sizes that give each type its usual proportions on a workpiece of diameter 40.
constexpr ChuckSample kChuckSamples[kChuckTypes] = {
    {30, 12, 16, 9, 0, 0}, {12, 30, 7, 16, 0, 0},  {20, 12, 0, 0, 24, 0},
    {30, 12, 4, 9, 0, 24}, {12, 30, 14, 8, 0, 24}, {20, 12, 8, 0, 64, 0},
};
constexpr double kStockDiameter = 40.0;
constexpr double kStockShownBeyondChuck = 22.0;
constexpr double kShownBelowAxis = 2.0;  // the half above the axis is drawn, and this much below

// A size between two corners of the chuck's outline (or of its jaws), numbered from the outline's
// first point; `fromAxis` measures the first corner's height from the axis (a diameter in a half
// view: one arrowhead).
struct ChuckSize {
    const char* name = nullptr;
    bool jaws = false;
    int from = 0, to = 0;
    bool horizontal = false;
    bool fromAxis = false;
};
using ChuckSizes = std::array<ChuckSize, 4>;
constexpr ChuckSizes kChuckSizes[kChuckTypes] = {
    ChuckSizes{{{"L1", false, 0, 1, true}, {"L2", false, 3, 2, true}, {"S1", false, 0, 5}, {"S2", false, 1, 2}}},
    ChuckSizes{{{"L2", false, 0, 1, true}, {"L1", false, 3, 2, true}, {"S1", false, 4, 3}, {"S2", false, 1, 2}}},
    ChuckSizes{{{"L2", false, 1, 0, true}, {"L1", false, 2, 1, true}, {"D", false, 1, 1, false, true}}},
    ChuckSizes{{{"L1", false, 1, 0, true}, {"L2", false, 4, 5, true}, {"S1", false, 2, 1}, {"S2", false, 5, 0}}},
    ChuckSizes{{{"L2", false, 1, 0, true}, {"L1", false, 4, 5, true}, {"S1", false, 4, 3}, {"S2", false, 5, 0}}},
    ChuckSizes{
        {{"L2", false, 0, 1, true}, {"L1", true, 2, 1, true}, {"S1", false, 1, 2}, {"D", true, 2, 2, false, true}}},
};

std::vector<sim::Point2> Corners(const sim::Contour& contour)
{
    std::vector<sim::Point2> corners;
    if (contour.IsEmpty())
        return corners;
    corners.push_back(contour[0].start);
    for (const sim::E2& e : contour)
        corners.push_back(e.end);
    return corners;
}

}  // namespace

QPixmap Machine()
{
    QPixmap pixmap = Blank(280, 170);
    QPainter painter(&pixmap);
    Prepare(painter);
    constexpr double axisY = 90, chuckFace = 54, areaEnd = 214, areaTop = 46, areaBottom = 134;

    Axis(painter, axisY, 4, 276);
    Body(painter, kSteel, QRectF(8, 32, 34, 116));  // headstock
    Body(painter, kSteel, QRectF(42, 58, chuckFace - 42, 20));
    Body(painter, kSteel, QRectF(42, 102, chuckFace - 42, 20));
    Body(painter, kStock, QRectF(chuckFace, 72, 124, 36));
    painter.save();
    painter.setPen(Thin(Qt::DashLine));
    painter.drawRect(QRectF(chuckFace, areaTop, areaEnd - chuckFace, areaBottom - areaTop));
    painter.restore();

    // The tailstock: body, quill and point, reaching into the work area.
    Body(painter, kSteel, QRectF(236, 60, 36, 60));
    Body(painter, kSteel, QRectF(196, 81, 40, 18));
    painter.save();
    painter.setBrush(kSteel);
    const QPointF point[] = {{196, 81}, {184, axisY}, {196, 99}};
    painter.drawPolygon(point, 3);
    painter.setPen(Thin());
    painter.drawArc(QRectF(184 - 9, axisY - 9, 18, 18), -37 * 16, 74 * 16);
    painter.restore();

    // Work area: diameter and length from the chuck face.
    Dimension(painter, QPointF(150, areaTop), QPointF(150, areaBottom));
    Label(painter, QPointF(160, 58), QStringLiteral("D"));
    painter.save();
    painter.setPen(Thin(Qt::DotLine));
    painter.drawLine(QPointF(chuckFace, areaBottom), QPointF(chuckFace, 156));
    painter.drawLine(QPointF(areaEnd, areaBottom), QPointF(areaEnd, 156));
    painter.restore();
    Dimension(painter, QPointF(chuckFace, 150), QPointF(areaEnd, 150));
    Label(painter, QPointF((chuckFace + areaEnd) / 2, 160), QStringLiteral("L"));

    // Tailstock sizes.
    Dimension(painter, QPointF(184, 70), QPointF(236, 70));
    Label(painter, QPointF(212, 62), QStringLiteral("l"));
    Dimension(painter, QPointF(226, 81), QPointF(226, 99));
    Label(painter, QPointF(218, 108), QStringLiteral("d"));
    Label(painter, QPointF(178, 104), QStringLiteral("α"));

    // The reference point, measured from the chuck face on the axis.
    const QPointF reference(120, 24);
    painter.save();
    painter.setPen(Thin(Qt::DotLine));
    painter.drawLine(QPointF(chuckFace, 8), QPointF(chuckFace, areaTop));
    painter.restore();
    Dimension(painter, QPointF(chuckFace, 12), QPointF(reference.x(), 12));
    Label(painter, QPointF((chuckFace + reference.x()) / 2, 12), QStringLiteral("Z"));
    Dimension(painter, QPointF(reference.x(), axisY), reference, false);
    Label(painter, QPointF(reference.x() + 9, 58), QStringLiteral("X"));
    Marker(painter, reference);
    Marker(painter, QPointF(chuckFace, axisY));
    return pixmap;
}

QPixmap Chuck(int type)
{
    if (type < 1 || type > kChuckTypes)
        return QPixmap();
    const ChuckSample& sample = kChuckSamples[type - 1];
    sim::ChuckShape chuck;
    chuck.Type = type;
    chuck.L1 = sample.L1;
    chuck.L2 = sample.L2;
    chuck.S1 = sample.S1;
    chuck.S2 = sample.S2;
    chuck.D = sample.D;
    sim::Contour stock{8, 8};
    sim::BuildNewStock(stock, kStockDiameter, sample.boreDiameter, 200.0, 0.0);
    sim::FitChuck(chuck, stock, kStockDiameter);
    const std::vector<sim::Point2> outline = Corners(chuck.outline);
    const std::vector<sim::Point2> jaws = Corners(chuck.jaws);

    // What is shown: the chuck, the jaws, and the workpiece a little beyond the chuck, above the axis.
    double minZ = 0, maxZ = 0, maxX = kStockDiameter / 2;
    for (const std::vector<sim::Point2>* corners : {&outline, &jaws}) {
        for (const sim::Point2& p : *corners) {
            minZ = std::min(minZ, p.x);
            maxZ = std::max(maxZ, p.x);
            maxX = std::max(maxX, p.y);
        }
    }
    maxZ += kStockShownBeyondChuck;

    constexpr int width = 126, height = 100, left = 38, top = 30, right = 4, bottom = 4;
    const double scale =
        std::min((width - left - right) / (maxZ - minZ), (height - top - bottom) / (maxX + kShownBelowAxis));
    const double axisY = top + maxX * scale;
    auto at = [&](double z, double x) { return QPointF(left + (z - minZ) * scale, axisY - x * scale); };
    auto polygon = [&](const std::vector<sim::Point2>& corners, bool mirrored) {
        QPolygonF shape;
        for (const sim::Point2& p : corners)
            shape << at(p.x, mirrored ? -p.y : p.y);
        return shape;
    };

    QPixmap pixmap = Blank(width, height);
    QPainter painter(&pixmap);
    Prepare(painter);
    // The drawing: the workpiece, the jaws and the chuck, the half above the axis and a little of
    // the mirrored half below it.
    const QRectF shown = QRectF(at(minZ, maxX), at(maxZ, -kShownBelowAxis)).adjusted(-1, -1, 1, 1);
    const QRectF stockShown = QRectF(at(minZ, maxX), at(maxZ, -maxX)).intersected(shown);
    QPainterPath bodies;  // what the drawing covers, where no size may write
    painter.setClipRect(shown);
    painter.save();
    painter.setClipRect(stockShown, Qt::IntersectClip);
    painter.setBrush(kStock);
    for (bool mirrored : {false, true}) {
        const QPolygonF body = polygon(Corners(stock), mirrored);
        painter.drawPolygon(body);
        QPainterPath path;
        path.addPolygon(body);
        bodies |= path.intersected([&] {
            QPainterPath clip;
            clip.addRect(stockShown);
            return clip;
        }());
    }
    painter.restore();
    painter.save();
    painter.setBrush(kSteel);
    auto addBody = [&](const QPolygonF& body) {
        QPainterPath path;
        path.addPolygon(body);
        path.closeSubpath();
        bodies |= path;
    };
    if (!jaws.empty()) {
        painter.drawPolygon(polygon(jaws, false));
        addBody(polygon(jaws, false));
    }
    for (bool mirrored : {false, true}) {
        if (type == 3) {
            painter.drawPolyline(polygon(outline, mirrored));  // a centre point: lines, not a body
        } else {
            painter.drawPolygon(polygon(outline, mirrored));
            addBody(polygon(outline, mirrored));
        }
    }
    painter.restore();
    painter.setClipping(false);
    Axis(painter, axisY, left - 4, width - 2);

    // Sizes: lengths stacked above the drawing, heights stacked to its left, each from extension
    // lines at the chuck's corners. Their lines and labels stay off the bodies: a label's patch
    // must not cut a notch into the chuck or the workpiece.
    QPainterPath free;
    free.addRect(QRectF(pixmap.rect()));
    painter.setClipPath(free.subtracted(bodies.simplified()));
    int lengths = 0, heights = 0;
    for (const ChuckSize& size : kChuckSizes[type - 1]) {
        if (!size.name)
            continue;
        const std::vector<sim::Point2>& corners = size.jaws ? jaws : outline;
        const sim::Point2 a = corners[size_t(size.from)];
        const sim::Point2 b = size.fromAxis ? sim::Point2{a.x, 0.0} : corners[size_t(size.to)];
        const QPointF pa = at(a.x, a.y), pb = at(b.x, b.y);
        painter.save();
        painter.setPen(Thin(Qt::DotLine));
        if (size.horizontal) {
            const double y = top - 6 - 12 * lengths++;
            painter.drawLine(pa, QPointF(pa.x(), y));
            painter.drawLine(pb, QPointF(pb.x(), y));
            painter.restore();
            Dimension(painter, QPointF(pa.x(), y), QPointF(pb.x(), y));
            Label(painter, QPointF((pa.x() + pb.x()) / 2, y), QString::fromLatin1(size.name));
        } else {
            const double x = left - 8 - 17 * heights++;
            painter.drawLine(pa, QPointF(x, pa.y()));
            painter.drawLine(pb, QPointF(x, pb.y()));
            painter.restore();
            Dimension(painter, QPointF(x, pb.y()), QPointF(x, pa.y()), !size.fromAxis);
            Label(painter, QPointF(x, (pa.y() + pb.y()) / 2), QString::fromLatin1(size.name));
        }
    }
    return pixmap;
}

unsigned ChuckDimensions(int type)
{
    if (type < 1 || type > kChuckTypes)
        return 0;
    static constexpr struct {
        const char* name;
        ChuckDimension bit;
    } kNames[] = {{"L1", kChuckL1}, {"L2", kChuckL2}, {"S1", kChuckS1}, {"S2", kChuckS2}, {"D", kChuckD}};
    unsigned dimensions = 0;
    for (const ChuckSize& size : kChuckSizes[type - 1]) {
        for (const auto& entry : kNames) {
            if (size.name && std::string_view(size.name) == entry.name)
                dimensions |= entry.bit;
        }
    }
    return dimensions;
}

QPixmap Orientation(int side)
{
    if (side != 0 && side != 1)
        return QPixmap();
    constexpr int width = 140, height = 104;
    constexpr double axisY = height / 2.0;
    // Drawn for the tool behind the axis; in front of it the picture is the same seen mirrored in
    // the axis, so X grows downwards and the arc's sense turns over.
    auto at = [side](double x, double y) { return QPointF(x, side == 0 ? y : 2 * axisY - y); };

    QPixmap pixmap = Blank(width, height);
    QPainter painter(&pixmap);
    Prepare(painter);
    Body(painter, kSteel, QRectF(at(6, 14), at(20, 90)).normalized());
    Body(painter, kStock, QRectF(at(20, 32), at(84, 72)).normalized());
    Axis(painter, axisY, 2, width - 2);

    painter.save();
    painter.setBrush(kSteel);
    const QPointF tool[] = {at(74, 30), at(82, 10), at(96, 10), at(96, 2), at(104, 2), at(104, 14), at(90, 14)};
    painter.drawPolygon(tool, 7);
    painter.restore();

    // The machine's axes from the zero point on the axis.
    const QPointF origin = at(108, axisY);
    Dimension(painter, origin, at(108, 22), false);
    Label(painter, at(118, 26), QStringLiteral("+X"));
    Dimension(painter, origin, at(134, axisY), false);
    Label(painter, at(126, axisY + 10), QStringLiteral("+Z"));

    // G02: clockwise seen with X up and Z to the right.
    const QPointF centre = at(44, 16);
    constexpr double radius = 8.0, startDeg = 90.0, sweepDeg = -270.0;
    QPolygonF arc;
    for (int step = 0; step <= 27; ++step) {
        const double angle = (startDeg + sweepDeg * step / 27.0) * kPi / 180.0;
        arc << at(44 + radius * std::cos(angle), 16 - radius * std::sin(angle));
    }
    painter.save();
    painter.setPen(QPen(kMark, 1.2));
    painter.drawPolyline(arc);
    painter.restore();
    ArrowHead(painter, arc.back(), arc[arc.size() - 3]);
    Label(painter, QPointF(centre.x() + 24, centre.y()), QStringLiteral("G02"));
    return pixmap;
}

QIcon Tip(int position)
{
    if (position < 1 || position > kTipPositions)
        return QIcon();
    constexpr int size = 28;
    const QPointF centre(size / 2.0, size / 2.0);
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    Prepare(painter);

    if (position == 10) {
        // A drill on the axis, its point towards the chuck.
        Axis(painter, centre.y(), 1, size - 1);
        painter.setBrush(kSteel);
        const QPointF drill[] = {
            {4, centre.y()}, {10, centre.y() - 5}, {26, centre.y() - 5}, {26, centre.y() + 5}, {10, centre.y() + 5}};
        painter.drawPolygon(drill, 5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kMark);
        painter.drawEllipse(QPointF(4, centre.y()), 2.2, 2.2);
        return QIcon(pixmap);
    }

    // Where the imaginary tip lies from the nose centre, in Z and X (X up, Z to the right); position
    // 9 is the centre itself, drawn on a tool held as for position 3.
    struct Side {
        int z, x;
    };
    constexpr Side kSides[9] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}, {1, 0}, {0, 1}, {-1, 0}, {0, -1}, {0, 0}};
    const Side side = kSides[position - 1];
    const Side held = position == 9 ? Side{-1, -1} : side;
    constexpr double noseRadius = 5.0;
    QPointF toward(held.z, -held.x);  // on the screen, where the edge points
    toward /= std::hypot(toward.x(), toward.y());
    const QPointF across(-toward.y(), toward.x());

    // The tool: two flanks running back from the nose circle.
    QPainterPath tool;
    tool.moveTo(centre - toward * 14 + across * 8);
    tool.lineTo(centre + across * noseRadius);
    const double facing = std::atan2(-toward.y(), toward.x()) * 180.0 / kPi;
    tool.arcTo(QRectF(centre.x() - noseRadius, centre.y() - noseRadius, 2 * noseRadius, 2 * noseRadius), facing - 90.0,
               180.0);
    tool.lineTo(centre - toward * 14 - across * 8);
    tool.closeSubpath();
    painter.setBrush(kSteel);
    painter.drawPath(tool);

    const QPointF tip = centre + QPointF(side.z, -side.x) * noseRadius;
    painter.setPen(Thin(Qt::DotLine));
    if (position != 9) {
        painter.drawLine(QPointF(1, tip.y()), QPointF(size - 1, tip.y()));
        painter.drawLine(QPointF(tip.x(), 1), QPointF(tip.x(), size - 1));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(kMark);
    painter.drawEllipse(tip, 2.2, 2.2);
    return QIcon(pixmap);
}

}  // namespace form_pictures

// Painting of the contour preview.
#include "panel/views/controls/poly_draw.h"

#include <QPainter>
#include <QRect>
#include <cmath>
#include <numbers>

#include "widgets/drawing_aids.h"

namespace {

// A pixel product truncated toward zero; a shape scaled far past the screen saturates instead of
// overflowing the integer (the painter clips it anyway).
int Truncated(double value)
{
    constexpr double kLimit = 1 << 24;
    if (!(value == value))
        return 0;
    return static_cast<int>(std::clamp(std::trunc(value), -kLimit, kLimit));
}

// Screen angle of a pixel seen from a centre, in degrees counter-clockwise from the right, 0..360.
double ScreenAngle(const QPoint& centre, const QPoint& point)
{
    const double degrees = std::atan2(-(point.y() - centre.y()), point.x() - centre.x()) * 180.0 / std::numbers::pi;
    return degrees < 0.0 ? degrees + 360.0 : degrees;
}

}  // namespace

CPolyDraw::CPolyDraw(QWidget* parent) : QWidget(parent) {}

QPoint CPolyDraw::ToPixel(double x, double y) const
{
    return QPoint(Truncated(x * m_scale) + m_originX, m_originY - Truncated(y * m_scale));
}

void CPolyDraw::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Dark));
    if (m_first) {
        CSelPen pen(&painter, m_firstColor, Qt::SolidLine, 1);
        DrawContour(painter, *m_first);
    }
    if (m_second) {
        CSelPen pen(&painter, m_secondColor, Qt::SolidLine, 1);
        DrawContour(painter, *m_second);
    }
}

void CPolyDraw::DrawContour(QPainter& painter, const sim::Contour& contour) const
{
    const int count = contour.GetItemsInContainer();
    const sim::E2* elements = contour.GetData();
    for (int i = 0; i < count; ++i) {
        const sim::E2& element = elements[i];
        if (element.kind != sim::E2_LINE && element.kind != sim::E2_CW && element.kind != sim::E2_CCW)
            continue;
        const QPoint start = ToPixel(element.start.x, element.start.y);
        const QPoint end = ToPixel(element.end.x, element.end.y);
        const int radius = element.kind == sim::E2_LINE ? 0 : Truncated(element.Radius() * m_scale);
        if (element.kind == sim::E2_LINE || radius < kMinArcRadius) {
            painter.drawLine(start, end);
            continue;
        }
        const QPoint centre = ToPixel(element.Centre().x, element.Centre().y);
        // Counter-clockwise on the screen: a clockwise arc from its end back to its start.
        const QPoint from = element.kind == sim::E2_CW ? end : start;
        const QPoint to = element.kind == sim::E2_CW ? start : end;
        const double startAngle = ScreenAngle(centre, from);
        double span = ScreenAngle(centre, to) - startAngle;
        if (span <= 0.0)
            span += 360.0;  // the same radial both ways: the whole circle
        const QRect box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
        painter.drawArc(box, static_cast<int>(std::lround(startAngle * 16)), static_cast<int>(std::lround(span * 16)));
    }
}

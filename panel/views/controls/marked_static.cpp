// Painting of the marked display's corner markers.
#include "panel/views/controls/marked_static.h"

#include "panel/views/controls/draw_guards.h"

void CMyStatic::DrawGradient(QPainter& painter, const QRect& rect, int kind, const QColor& start, const QColor& end)
{
    CxStatic::DrawGradient(painter, rect, kind, start, end);
    if (kind != kGradientVertical)
        return;

    const int right = rect.right() + 1;  // exclusive edges
    const int bottom = rect.bottom() + 1;
    const QColor red0(208, 0, 0), red1(240, 0, 0);
    if (m_showMinus) {
        const QRect square(rect.left(), bottom - kMarkerSize, kMarkerSize, kMarkerSize);
        DrawMarker(painter, square, red0, red1, 12, QStringLiteral("-"), square.translated(0, -2));
    }
    if (m_showPlus) {
        const QRect square(right - kMarkerSize, bottom - kMarkerSize, kMarkerSize, kMarkerSize);
        DrawMarker(painter, square, red0, red1, 10, QStringLiteral("+"), square.adjusted(1, 0, 0, -1));
    }
    if (m_showReference) {
        const QRect square(right - kMarkerSize, rect.top(), kMarkerSize, kMarkerSize);
        DrawMarker(painter, square, QColor(0, 176, 0), QColor(0, 224, 0), 10, QStringLiteral("R"),
                   square.adjusted(1, 0, 0, -1));
    }
}

void CMyStatic::DrawMarker(QPainter& painter, const QRect& square, const QColor& from, const QColor& to, int points,
                           const QString& text, const QRect& textRect)
{
    CxStatic::DrawGradient(painter, square, kGradientVertical, from, to);
    // Released in reverse order at the end of the scope: font, text colour, background mode.
    CSelBkMode mode(&painter, Qt::TransparentMode);
    CSelTextColor colour(&painter, QColor(0, 0, 0));
    CSelFont font(&painter, points, QStringLiteral("Arial"), true);
    // Centred across the square and set at its top: a multi-line layout has no vertical centring.
    painter.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text);
}

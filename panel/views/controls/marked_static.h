// CMyStatic: the display control of the panel's views, a CxStatic that shows up to three small
// corner markers ("-" and "+" limit switches at the bottom corners, "R" reference at the top right)
// over its plain vertical gradient. The views set the marker fields before they redraw a display.
#pragma once

#include "widgets/static_control.h"

class CMyStatic : public CxStatic {
    Q_OBJECT

public:
    static constexpr int kMarkerSize = 16;  // side of a marker square in pixels

    using CxStatic::CxStatic;

    // Non-zero shows the marker.
    int m_showMinus = 0;
    int m_showPlus = 0;
    int m_showReference = 0;

protected:
    // Markers are drawn only over a plain vertical gradient (kind 2) filling the control.
    void DrawGradient(QPainter& painter, const QRect& rect, int kind, const QColor& start, const QColor& end) override;

private:
    void DrawMarker(QPainter& painter, const QRect& square, const QColor& from, const QColor& to, int points,
                    const QString& text, const QRect& textRect);
};

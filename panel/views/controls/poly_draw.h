// CPolyDraw: a small window that draws two contours of line and arc elements (the tool holder in
// the first colour, the cutter in the second) with its own scale and origin. The tools page
// previews the chosen tool's shape with it.
#pragma once

#include <QColor>
#include <QPoint>
#include <QWidget>

#include "panel/sim/geometry.h"

class CPolyDraw : public QWidget {
    Q_OBJECT

public:
    explicit CPolyDraw(QWidget* parent = nullptr);

    // Written by the owner, which then repaints the window.
    int m_originX = 0;  // pixel of the model point (0, 0)
    int m_originY = 0;
    double m_scale = 1.0;  // pixels per model unit
    QColor m_secondColor{255, 0, 0};
    QColor m_firstColor{255, 255, 255};
    const sim::Contour* m_first = nullptr;  // not owned
    const sim::Contour* m_second = nullptr;

    // The pixel of a model point: each product truncated toward zero, the model's y axis up.
    QPoint ToPixel(double x, double y) const;

    // Arcs whose radius maps below this many pixels are drawn as chords.
    static constexpr int kMinArcRadius = 3;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void DrawContour(QPainter& painter, const sim::Contour& contour) const;
};

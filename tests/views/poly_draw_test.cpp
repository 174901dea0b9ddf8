// The contour preview: the model-to-pixel mapping, and which way arcs run, seen in pixel samples.
#include <QImage>
#include <gtest/gtest.h>

#include "panel/views/controls/poly_draw.h"

namespace {

constexpr QRgb kRed = 0xFFFF0000u;
constexpr QRgb kWhite = 0xFFFFFFFFu;

QImage Paint(CPolyDraw& preview)
{
    QImage image(preview.size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    preview.render(&image);
    return image;
}

// Whether a pixel of the colour lies within one pixel of the point.
bool Near(const QImage& image, QPoint at, QRgb colour)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (image.valid(at + QPoint(dx, dy)) && image.pixel(at + QPoint(dx, dy)) == colour)
                return true;
    return false;
}

sim::E2 Arc(int kind, sim::Point2 from, sim::Point2 to, sim::Point2 centre, double radius)
{
    return sim::E2::Arc(kind, from, to, centre, radius);
}

}  // namespace

TEST(PolyDraw, ModelPointsMapWithTruncatedProductsAndYUp)
{
    CPolyDraw preview;
    preview.m_originX = 50;
    preview.m_originY = 40;
    preview.m_scale = 2.5;
    struct Case {
        double x, y;
        QPoint pixel;
    } const cases[] = {
        {0, 0, {50, 40}},   {1, 1, {52, 38}},    {-1, -1, {48, 42}},  // 2.5 truncated to 2 both ways
        {3.9, 0, {59, 40}}, {0, -3.9, {50, 49}}, {1e300, -1e300, {50 + (1 << 24), 40 + (1 << 24)}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(preview.ToPixel(c.x, c.y), c.pixel) << c.x << "," << c.y;
}

TEST(PolyDraw, ArcsRunCounterClockwiseOnTheScreenFromTheirKindsStartPoint)
{
    CPolyDraw preview;
    preview.resize(120, 120);
    preview.m_originX = preview.m_originY = 60;
    preview.m_scale = 4.0;
    // Both quarter arcs from (10, 0) to (0, 10) about the origin, 40 pixels round.
    sim::Contour ccw, cw;
    ccw.Add(Arc(sim::E2_CCW, {10, 0}, {0, 10}, {0, 0}, 10));
    cw.Add(Arc(sim::E2_CW, {10, 0}, {0, 10}, {0, 0}, 10));
    const QPoint upperRight(60 + 28, 60 - 28), lowerLeft(60 - 28, 60 + 28), upperLeft(60 - 28, 60 - 28);

    preview.m_first = &ccw;
    QImage image = Paint(preview);
    EXPECT_TRUE(Near(image, upperRight, kWhite));
    EXPECT_FALSE(Near(image, lowerLeft, kWhite));
    EXPECT_FALSE(Near(image, upperLeft, kWhite));

    preview.m_first = nullptr;
    preview.m_second = &cw;  // the clockwise arc goes the long way round, in red
    image = Paint(preview);
    EXPECT_FALSE(Near(image, upperRight, kRed));
    EXPECT_TRUE(Near(image, lowerLeft, kRed));
    EXPECT_TRUE(Near(image, upperLeft, kRed));
}

TEST(PolyDraw, SmallArcsBecomeChordsAndUnknownKindsLeaveNoTrace)
{
    CPolyDraw preview;
    preview.resize(60, 60);
    preview.m_originX = preview.m_originY = 30;
    preview.m_scale = 1.0;
    const QImage empty = Paint(preview);
    const QRgb background = empty.pixel(30, 30);
    for (const QRgb pixel : {empty.pixel(0, 0), empty.pixel(59, 59)})
        EXPECT_EQ(pixel, background);

    // Radius 2.9 maps to 2 pixels: a straight chord from (-20, 0) to (20, 0) through the middle.
    sim::Contour shape;
    shape.Add(Arc(sim::E2_CCW, {-20, 0}, {20, 0}, {0, 0}, 2.9));
    sim::E2 odd(-20, 10, 20, 10);
    odd.kind = 7;
    shape.Add(odd);
    preview.m_first = &shape;
    const QImage image = Paint(preview);
    EXPECT_EQ(image.pixel(30, 30), kWhite);
    EXPECT_EQ(image.pixel(10, 30), kWhite);
    EXPECT_EQ(image.pixel(30, 20), background);  // the element of kind 7
    EXPECT_EQ(image.pixel(10, 20), background);
}

// The painter guards restore what they found, the point-size font, and the marked display's corner
// markers by pixel samples.
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "panel/views/controls/draw_guards.h"
#include "panel/views/controls/marked_static.h"

namespace {

// The +0.5 rounds to the nearest dot per metre: 96 / 0.0254 = 3779.5 is stored as 3780, which
// converts back to 96 dpi. A painter on the image takes its resolution from these two values.
QImage Canvas(int dpi = 96)
{
    QImage image(64, 64, QImage::Format_ARGB32);
    image.setDotsPerMeterX(int(dpi / 0.0254 + 0.5));
    image.setDotsPerMeterY(int(dpi / 0.0254 + 0.5));
    image.fill(Qt::white);
    return image;
}

}  // namespace

// Each guard changes the painter when constructed and puts the old value back when destroyed, so
// the inner blocks below decide when restoring happens. The painter has to outlive its guards.
TEST(DrawGuards, StackedGuardsRestoreInReverseOrderBlackIncluded)
{
    QImage image = Canvas();
    QPainter painter(&image);
    // Black is a real colour to restore, not a sign that nothing was saved. The width of 3 shows
    // whether the colour guard keeps the rest of the pen.
    QPen pen(QColor(0, 0, 0));
    pen.setWidth(3);
    painter.setPen(pen);
    painter.setBackgroundMode(Qt::OpaqueMode);
    const QFont before = painter.font();
    {
        CSelBkMode mode(&painter, Qt::TransparentMode);
        CSelTextColor colour(&painter, QColor(255, 0, 0));
        CSelFont font(&painter, 12, QStringLiteral("Arial"), true);
        EXPECT_EQ(painter.backgroundMode(), Qt::TransparentMode);
        EXPECT_EQ(painter.pen().color(), QColor(255, 0, 0));
        EXPECT_EQ(painter.pen().width(), 3);  // only the colour changes
        EXPECT_EQ(painter.font().weight(), QFont::Bold);
        {
            // Its end must bring back the red of the enclosing guard, not the black the painter
            // started with.
            CSelTextColor inner(&painter, QColor(0, 0, 255));
        }
        EXPECT_EQ(painter.pen().color(), QColor(255, 0, 0));
    }
    EXPECT_EQ(painter.pen().color(), QColor(0, 0, 0));
    EXPECT_EQ(painter.backgroundMode(), Qt::OpaqueMode);
    EXPECT_EQ(painter.font(), before);
}

TEST(DrawGuards, CallersFontIsSelectedAndReplacedBack)
{
    QImage image = Canvas();
    QPainter painter(&image);
    const QFont before = painter.font();
    QFont mine(QStringLiteral("Courier"));
    // An unusual size, so that finding 31 below can only come from the caller's font.
    mine.setPixelSize(31);
    {
        CSelFont font(&painter, mine);
        EXPECT_EQ(painter.font().pixelSize(), 31);
    }
    EXPECT_EQ(painter.font(), before);
}

// The expected height is the absolute point size times dpi / 72, rounded: 10 pt at 96 dpi is
// 13.33, so 13, and -12 gives the same 16 as 12.
TEST(DrawGuards, PointSizeBecomesCharacterHeightForTheDevice)
{
    struct Case {
        int points;
        int dpi;
        int pixels;
    } const cases[] = {
        {12, 96, 16}, {10, 96, 13}, {-12, 96, 16}, {12, 72, 12}, {9, 120, 15}, {1, 96, 1},
    };
    for (const Case& c : cases) {
        QImage image = Canvas(c.dpi);
        QPainter painter(&image);
        CMyFont font;
        font.CreateFromPoints(&painter, c.points, QStringLiteral("Arial"));
        EXPECT_EQ(font.pixelSize(), c.pixels) << c.points << " pt at " << c.dpi;
    }
    // Logical units follow the painter's scaling: twice the scale, half the logical height.
    QImage image = Canvas(96);
    // At 96 dpi 12 pt takes 16 device pixels, which at scale 2 are 8 logical units.
    QPainter painter(&image);
    painter.scale(2.0, 2.0);
    CMyFont font;
    // The closing 90 is read back as an escapement of 900, ten times the value passed.
    font.CreateFromPoints(&painter, 12, QString(), false, false, false, true, false, 90);
    EXPECT_EQ(font.pixelSize(), 8);
    EXPECT_TRUE(font.fixedPitch());
    EXPECT_EQ(font.Escapement(), 900);
}

namespace {

// Paints a marked display and answers the image.
QImage Paint(CMyStatic& display)
{
    // The image has the widget's size, so pixel coordinates equal widget coordinates; resize the
    // display before calling this.
    QImage image(display.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    display.render(&image);
    return image;
}

// The blue gradient fails on its missing red, and the white fill fails on its green and blue.
bool Reddish(QRgb c)
{
    return qRed(c) > 180 && qGreen(c) < 60 && qBlue(c) < 60;
}

bool Greenish(QRgb c)
{
    return qGreen(c) > 150 && qRed(c) < 60 && qBlue(c) < 60;
}

}  // namespace

TEST(MarkedStatic, MarkersShowInTheirCornersOnlyOverAPlainVerticalGradient)
{
    // At 100 by 40 the last pixel is (99, 39), so the samples at 98 and 38 lie one pixel inside
    // the edges.
    CMyStatic display;
    display.resize(100, 40);
    display.m_showMinus = display.m_showPlus = display.m_showReference = 1;
    display.SetBkColor(QColor(0, 0, 64), QColor(0, 0, 128), CxStatic::kGradientVertical, false);
    QImage image = Paint(display);
    // A pixel near the corner of each square, away from the marker's text.
    EXPECT_TRUE(Reddish(image.pixel(1, 38)));   // "-" bottom left
    EXPECT_TRUE(Reddish(image.pixel(98, 38)));  // "+" bottom right
    EXPECT_TRUE(Greenish(image.pixel(98, 1)));  // "R" top right
    EXPECT_FALSE(Reddish(image.pixel(1, 1)));   // the top left stays the gradient
    EXPECT_FALSE(Reddish(image.pixel(50, 38)));

    // The three flags stay set from above, so only the gradient kind can make the markers
    // disappear.
    for (int kind : {CxStatic::kGradientTwice, CxStatic::kGradientMirror, CxStatic::kGradientHorizontal}) {
        display.SetBkColor(QColor(0, 0, 64), QColor(0, 0, 128), kind, false);
        image = Paint(display);
        EXPECT_FALSE(Reddish(image.pixel(1, 38))) << kind;
        EXPECT_FALSE(Greenish(image.pixel(98, 1))) << kind;
    }
}

TEST(MarkedStatic, OnlyTheMarkersSetAreDrawnAndNarrowControlsOverlapThem)
{
    CMyStatic display;
    display.resize(100, 40);
    display.SetBkColor(QColor(0, 0, 64), QColor(0, 0, 128), CxStatic::kGradientVertical, false);
    display.m_showPlus = 1;
    QImage image = Paint(display);
    EXPECT_FALSE(Reddish(image.pixel(1, 38)));
    EXPECT_TRUE(Reddish(image.pixel(98, 38)));
    EXPECT_FALSE(Greenish(image.pixel(98, 1)));

    // Narrower than two squares: the "+" square (drawn second) covers the right of the "-" one.
    display.m_showMinus = 1;
    // With a width of 24 the right edge is column 23, hence the sample at 22.
    display.resize(24, 40);
    image = Paint(display);
    EXPECT_TRUE(Reddish(image.pixel(1, 38)));
    EXPECT_TRUE(Reddish(image.pixel(22, 38)));
}

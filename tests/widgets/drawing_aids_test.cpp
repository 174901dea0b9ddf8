// Pen and brush guards, the off-screen drawing scope and the image list cut from a strip.
#include "widgets/drawing_aids.h"

#include <QImage>
#include <QPainter>
#include <QPicture>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(DrawingGuards, RestoreWhatTheyReplacedInReverseOrder)
{
    QImage image(10, 10, QImage::Format_RGB32);
    QPainter painter(&image);
    // Neither the pen nor the brush is a painter's default, so a guard that merely reset the
    // painter would fail the checks at the end.
    painter.setPen(QPen(Qt::yellow, 3));
    painter.setBrush(QBrush(Qt::cyan));
    {
        CSelPen first(&painter, Qt::red);
        EXPECT_EQ(painter.pen().color(), QColor(Qt::red));
        {
            // The inner scope ends this guard first, which must bring back the red pen of `first`,
            // not the yellow one from before both.
            CSelPen second(&painter, Qt::green, Qt::DashLine, 2);
            EXPECT_EQ(painter.pen().style(), Qt::DashLine);
            EXPECT_EQ(painter.pen().width(), 2);
        }
        EXPECT_EQ(painter.pen().color(), QColor(Qt::red));
        CSelBrush brush(&painter, Qt::blue);
        EXPECT_EQ(painter.brush().color(), QColor(Qt::blue));
        brush.SetColor(Qt::magenta);
        // The value returned is the brush found when the guard was made, cyan, not the magenta
        // just replaced. However often the colour changes, that first brush is the one put back.
        const QBrush restored = brush.SetColor(Qt::darkGreen);
        EXPECT_EQ(painter.brush().color(), QColor(Qt::darkGreen));
        EXPECT_EQ(restored.color(), QColor(Qt::cyan));
    }
    EXPECT_EQ(painter.pen().color(), QColor(Qt::yellow));
    EXPECT_EQ(painter.pen().width(), 3);
    EXPECT_EQ(painter.brush().color(), QColor(Qt::cyan));
}

TEST(CMyMemDC, DrawsOffScreenInTheTargetsCoordinatesAndCopiesAtTheEnd)
{
    QImage target(40, 40, QImage::Format_RGB32);
    target.fill(Qt::white);
    QPainter painter(&target);
    // Makes the target's own coordinates differ from its pixels: the rectangle (10, 10, 20, 20)
    // covers pixels 15 to 34, and the red square at (12, 12) covers pixels 17 to 20.
    painter.translate(5, 5);
    painter.setBackground(QColor(128, 128, 128));
    {
        // The inner scope matters: the copy to the target happens when this object is destroyed,
        // so the pixels are checked once before and again after the closing brace.
        CMyMemDC memory(&painter, QRect(10, 10, 20, 20));
        ASSERT_TRUE(memory.IsOffScreen());
        memory->fillRect(QRect(12, 12, 4, 4), Qt::red);
        EXPECT_EQ(target.pixel(18, 18), qRgb(255, 255, 255));  // nothing lands before the end
    }
    painter.end();
    EXPECT_EQ(target.pixel(18, 18), qRgb(255, 0, 0));      // (12, 12) + the translation
    EXPECT_EQ(target.pixel(32, 32), qRgb(128, 128, 128));  // the rest of the rectangle: background
    EXPECT_EQ(target.pixel(2, 2), qRgb(255, 255, 255));    // outside the rectangle: untouched
}

TEST(CMyMemDC, CopyingTheBackgroundKeepsWhatLiesBeneath)
{
    QImage target(20, 20, QImage::Format_RGB32);
    target.fill(Qt::blue);
    QPainter painter(&target);
    {
        // Without a rectangle the whole target is taken. The last argument starts the off-screen
        // picture from the target's present pixels, so (10, 10), where nothing is drawn, stays
        // blue.
        CMyMemDC memory(&painter, std::nullopt, true);
        EXPECT_EQ(memory.rect(), QRect(0, 0, 20, 20));
        memory->fillRect(QRect(0, 0, 5, 5), Qt::red);
    }
    painter.end();
    EXPECT_EQ(target.pixel(2, 2), qRgb(255, 0, 0));
    EXPECT_EQ(target.pixel(10, 10), qRgb(0, 0, 255));
}

TEST(CMyMemDC, ARecordingTargetIsDrawnStraight)
{
    // A QPicture records drawing commands and has no pixels to copy from or to. The scope
    // therefore hands out the caller's own painter, even though a copy of the background was asked
    // for.
    QPicture picture;
    QPainter painter(&picture);
    {
        CMyMemDC memory(&painter, QRect(0, 0, 10, 10), true);
        EXPECT_FALSE(memory.IsOffScreen());
        EXPECT_EQ(memory.painter(), &painter);
    }
    // The painter belongs to the caller, so the end of the scope must leave it running.
    EXPECT_TRUE(painter.isActive());
}

TEST(CImageList24BPP, CutsAStripIntoSquareImagesMaskedByTheLowerLeftPixel)
{
    QTemporaryDir dir;
    // The height sets the side of an image: 160 / 16 = 10 images of 16 x 16.
    QImage strip(160, 16, QImage::Format_RGB32);
    strip.fill(qRgb(0, 128, 128));
    strip.setPixel(0, 15, qRgb(10, 20, 30));
    // Has the mask colour but lies inside the first image, to show that the mask applies to any
    // pixel of that colour, not just the corner.
    strip.setPixel(5, 5, qRgb(10, 20, 30));
    const QString path = dir.filePath(QStringLiteral("strip.bmp"));
    ASSERT_TRUE(strip.save(path));
    CImageList24BPP list;
    ASSERT_TRUE(list.Create(path));
    EXPECT_EQ(list.ImageCount(), 10);
    EXPECT_EQ(list.ImageWidth(), 16);
    EXPECT_EQ(list.BitmapWidth(), 160);
    // Compares red, green and blue only, since qRgb sets the alpha byte to 0xFF.
    EXPECT_EQ(list.MaskColor() & 0xFFFFFF, qRgb(10, 20, 30) & 0xFFFFFF);
    const QImage first = list.Image(0).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(first.pixel(5, 5)), 0);
    EXPECT_EQ(qAlpha(first.pixel(6, 6)), 255);

    CImageList24BPP missing;
    EXPECT_FALSE(missing.Create(dir.filePath(QStringLiteral("none.bmp"))));
}

TEST(CImageList24BPP, ANarrowPictureFallsBackToSixteenPixelImagesWithMagentaMask)
{
    QTemporaryDir dir;
    // Narrower than it is high, so not one square of side 48 fits. With the fallback width of 16
    // the count is 32 / 16 = 2.
    QImage tall(32, 48, QImage::Format_RGB32);
    tall.fill(qRgb(255, 0, 255));
    const QString path = dir.filePath(QStringLiteral("tall.png"));
    ASSERT_TRUE(tall.save(path));
    CImageList24BPP list;
    ASSERT_TRUE(list.Create(path));
    EXPECT_EQ(list.ImageCount(), 2);
    EXPECT_EQ(list.MaskColor(), CImageList24BPP::kFallbackMask);
}

}  // namespace

// The splash window: its shape, its text, and closing by input or by Hide while the program holds a
// guarded pointer.
#include "widgets/splash_window.h"

#include <QImage>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The shape is the set of pixels that differ from the transparent colour, so a picture filled with
// that colour gives an empty region.
TEST(CSplashScreenEx, ShapeLeavesOutTheTransparentColour)
{
    QImage picture(10, 4, QImage::Format_RGB32);
    picture.fill(qRgb(255, 0, 255));
    EXPECT_TRUE(CSplashScreenEx::CreateRegionFromBitmap(picture, qRgb(255, 0, 255)).isEmpty());
    picture.setPixel(2, 1, qRgb(0, 0, 0));
    picture.setPixel(3, 1, qRgb(0, 0, 0));
    // Last column and last row, to catch a scan that stops one short. With the pair at (2,1) and
    // (3,1) the region is a 2 by 1 strip and a single pixel.
    picture.setPixel(9, 3, qRgb(1, 1, 1));
    const QRegion region = CSplashScreenEx::CreateRegionFromBitmap(picture, qRgb(255, 0, 255));
    EXPECT_EQ(region, QRegion(2, 1, 2, 1) + QRegion(9, 3, 1, 1));

    auto* splash = new CSplashScreenEx;
    ASSERT_TRUE(splash->Create(nullptr, QString(), 0, 47));
    ASSERT_TRUE(splash->SetBitmap(QPixmap::fromImage(picture), 255, 0, 255));
    EXPECT_EQ(splash->Shape(), region);
    EXPECT_EQ(splash->TextRect(), QRect(0, 0, 10, 4));
    // With kNoColour as one of the components no pixel is left out, and the shape is the full 10
    // by 4 rectangle.
    ASSERT_TRUE(splash->SetBitmap(QPixmap::fromImage(picture), 255, 0, CSplashScreenEx::kNoColour));
    EXPECT_EQ(splash->Shape(), QRegion(0, 0, 10, 4));
    // A null pixmap is refused.
    EXPECT_FALSE(splash->SetBitmap(QPixmap()));
    delete splash;
}

TEST(CSplashScreenEx, TextWaitsForThePaintAndHideDeletesItLater)
{
    // The QPointer turns null when the window is deleted, which is how the test tells hidden from
    // gone.
    QPointer<CSplashScreenEx> splash = new CSplashScreenEx;
    ASSERT_TRUE(splash->Create(nullptr, QString(), 0, CSplashScreenEx::kCenterScreen | CSplashScreenEx::kHideOnInput));
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(qRgb(0, 128, 0));
    ASSERT_TRUE(splash->SetBitmap(QPixmap::fromImage(picture)));
    splash->SetTextRect(QRect(0, 20, 40, 10));
    splash->SetText(QStringLiteral("hidden"));
    EXPECT_EQ(splash->Text(), QStringLiteral("hidden"));
    splash->Show();
    EXPECT_TRUE(splash->isVisible());
    const QImage shown = splash->grab().toImage();
    // Row 5 lies above the text band, which covers rows 20 to 29, so the picture shows there. The
    // next sample is in the band's last row near the left edge, away from the letters.
    EXPECT_EQ(shown.pixel(5, 5), qRgb(0, 128, 0));
    EXPECT_EQ(shown.pixel(1, 29), qRgb(0xC0, 0xC0, 0xC0));  // the text band's background
    QTest::qWait(50);
    EXPECT_FALSE(splash.isNull());  // no display time: it stays
    splash->Hide();
    ASSERT_FALSE(splash.isNull());  // still there for the caller's current statement
    // No event loop is running here, so the deferred deletion has to be dispatched by name.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(splash.isNull());

    QPointer<CSplashScreenEx> pressed = new CSplashScreenEx;
    pressed->Create(nullptr, QString(), 0, CSplashScreenEx::kHideOnInput);
    pressed->SetBitmap(QPixmap::fromImage(picture));
    pressed->Show();
    // A click must end in the same deferred deletion as a call to Hide.
    QTest::mouseClick(pressed.data(), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(pressed.isNull());
}

}  // namespace

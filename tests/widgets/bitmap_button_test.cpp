// The bitmap button: caption and tooltip from one text, the layout of image and text, its images, and
// the tooltip's tools and timing.
#include "widgets/bitmap_button.h"
#include "widgets/tooltip.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The window text holds both parts in one string: the caption ends at the first line feed and the
// tip runs from there to the next one. With no line feed the tip is empty; with a leading one the
// caption is.
TEST(COXBitmapButton, SplitsCaptionAndTooltipAtTheLineFeed)
{
    struct Case {
        const char* windowText;
        const char* caption;
        const char* tip;
    };
    // In the last row the third part belongs to neither: "a\nb\nc" gives caption "a" and tip "b",
    // and "c" is dropped.
    const Case cases[] = {
        {"OK (Ctrl+Enter)", "OK (Ctrl+Enter)", ""},
        {"A\nVloží hexadecimální číslo A", "A", "Vloží hexadecimální číslo A"},
        {"\nonly a tip", "", "only a tip"},
        {"a\nb\nc", "a", "b"},
    };
    for (const Case& c : cases) {
        COXBitmapButton button(nullptr, QString::fromUtf8(c.windowText));
        EXPECT_EQ(button.GetText(), QString::fromUtf8(c.caption));
        EXPECT_EQ(button.text(), QString::fromUtf8(c.caption));
        EXPECT_EQ(button.GetToolTipText(), QString::fromUtf8(c.tip));
    }
    // Index 3 lies past the two parts of "x;y", and index 0 does not mean the first part; both
    // give an empty result. QString compares null and empty as equal, so either would pass.
    EXPECT_EQ(COXBitmapButton::GetSubString(QStringLiteral("x;y"), 3, u';'), QString());
    EXPECT_EQ(COXBitmapButton::GetSubString(QStringLiteral("x;y"), 0, u';'), QString());
}

TEST(COXBitmapButton, TooltipToolFollowsTheWindowText)
{
    COXBitmapButton button(nullptr, QStringLiteral("A\ntip"));
    button.resize(40, 20);
    ASSERT_TRUE(button.EnableToolTip(true));
    // Stops the test on null, because the lines below call through this pointer.
    ASSERT_NE(button.ToolTip(), nullptr);
    EXPECT_EQ(button.ToolTip()->ToolCount(), 1);
    COXToolTipInfo info;
    // HitTest reports a tool by its return value and fills info, so info is read only after the
    // assertion holds.
    ASSERT_TRUE(button.ToolTip()->HitTest(&button, QPoint(5, 5), &info));
    EXPECT_EQ(info.id, COXBitmapButton::kToolId);
    EXPECT_EQ(info.text, QStringLiteral("tip"));

    // An empty tip takes the line feed out of the window text as well and removes the tool, but
    // the tooltip control itself stays; the next tip text brings the tool back without another
    // EnableToolTip.
    button.SetToolTipText(QString());
    EXPECT_EQ(button.WindowText(), QStringLiteral("A"));
    EXPECT_EQ(button.ToolTip()->ToolCount(), 0);
    button.SetToolTipText(QStringLiteral("new"));
    EXPECT_EQ(button.WindowText(), QStringLiteral("A\nnew"));
    EXPECT_EQ(button.ToolTip()->ToolCount(), 1);
    EXPECT_TRUE(button.EnableToolTip(false));
    EXPECT_EQ(button.ToolTip(), nullptr);
}

// Dialogs switch the tips on before their layout gives the button its size: the tool grows with the
// button, so its lower and right parts show the tip too.
TEST(COXBitmapButton, TooltipToolCoversTheButtonAfterAResize)
{
    COXBitmapButton button(nullptr, QStringLiteral("A\ntip"));
    button.resize(40, 20);
    ASSERT_TRUE(button.EnableToolTip(true));
    button.resize(120, 60);  // as a layout does before the dialog shows
    button.show();
    // Qt delivers the resize event of a hidden widget when it is shown, so the new size is sure to
    // have arrived only after this wait.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    COXToolTipInfo info;
    // The point (110, 50) lies outside the first 40 by 20 size and inside the new 120 by 60 one,
    // so a tool left at its old rectangle would miss it.
    ASSERT_TRUE(button.ToolTip()->HitTest(&button, QPoint(110, 50), &info));
    EXPECT_EQ(info.rect, QRect(0, 0, 120, 60));
    // Resizing changes the existing tool; a second one added on top would make this 2.
    EXPECT_EQ(button.ToolTip()->ToolCount(), 1);
}

TEST(COXToolTipCtrl, WaitsBeforeShowingAndForgetsOnLeaving)
{
    EXPECT_EQ(COXToolTipCtrl::kInitialDelayMs, 500);
    EXPECT_EQ(COXToolTipCtrl::kDisplayTimeMs, 5000);
    QWidget owner;
    owner.resize(100, 50);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    // Declared after the owner, so it is destroyed first and the widget it was created for
    // outlives it.
    COXToolTipCtrl tips;
    ASSERT_TRUE(tips.Create(&owner));
    EXPECT_FALSE(tips.AddTool(nullptr, QStringLiteral("x")));
    // Two tools share one widget and are told apart by rectangle and id. The first covers x 0 to
    // 49 and the second starts at 50, so no point belongs to both.
    ASSERT_TRUE(tips.AddTool(&owner, QStringLiteral("left"), QRect(0, 0, 50, 50), 1));
    ASSERT_TRUE(tips.AddTool(&owner, QStringLiteral("right"), QRect(50, 0, 50, 50), 2));
    QTest::mouseMove(&owner, QPoint(10, 10));
    ASSERT_NE(tips.CurrentTool(), nullptr);
    EXPECT_EQ(tips.CurrentTool()->id, 1u);
    // The tool under the mouse becomes current at once, while its tip is still held back by the
    // initial delay.
    EXPECT_TRUE(tips.IsWaiting());
    // Moving within the same widget is enough to change tools: x = 70 falls in the right half.
    QTest::mouseMove(&owner, QPoint(70, 10));
    EXPECT_EQ(tips.CurrentTool()->id, 2u);
    // Deleting the tool under the mouse must also clear it as the current one, or CurrentTool
    // would still report a tool that is gone. The left tool stays.
    tips.DelTool(&owner, 2);
    EXPECT_EQ(tips.CurrentTool(), nullptr);
    EXPECT_EQ(tips.ToolCount(), 1);
}

// An empty brace for a size gives Qt's invalid QSize, which stands for no image or no text. An
// empty brace for a rectangle expects exactly a default QRect.
struct LayoutCase {
    QSize button, image, text;
    bool pressed;
    QRect imageRect, textRect;
};

TEST(CalcButtonLayout, PlacesImageAndTextByTheMargins)
{
    const ButtonLayoutValues defaults;
    // The first row worked out: the box is 34 by 22 in a 60 by 30 button, so it starts at (13, 4),
    // and the text margins of 7 and 6 put the text at (20, 10). Pressing moves it by 2 each way,
    // to (22, 12).
    const LayoutCase cases[] = {
        // text only, centred: box 20 + 14 by 10 + 12
        {{60, 30}, {}, {20, 10}, false, {}, {20, 10, 20, 10}},
        {{60, 30}, {}, {20, 10}, true, {}, {22, 12, 20, 10}},
        // a text wider than the button is cut and drawn W + 2tx wide
        {{30, 30}, {}, {40, 10}, false, {}, {7, 10, 16, 10}},
        // image only
        {{60, 30}, {16, 16}, {}, false, {22, 7, 16, 16}, {}},
        // image and text side by side: image at -mx, text right of the image box
        {{80, 30}, {16, 16}, {20, 10}, false, {5, 7, 16, 16}, {26, 10, 20, 10}},
        // no room left for the image: the text takes the box width plus twice its margin
        {{20, 30}, {16, 16}, {20, 10}, false, {}, {0, 10, 6, 10}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const LayoutCase& c = cases[i];
        // New rectangles in every round, so no result of an earlier case can pass for this one's.
        QRect image, text;
        CalcButtonLayout(defaults, c.button, c.image, c.text, c.pressed, &image, &text);
        EXPECT_EQ(image, c.imageRect) << "case " << i;
        EXPECT_EQ(text, c.textRect) << "case " << i;
    }
}

TEST(COXBitmapButton, ImagesMaskTheTransparentColourAndGreyIsQuantised)
{
    QTemporaryDir dir;
    // The format has no alpha channel, so the transparency found below must come from LoadBitmap.
    // PNG is lossless, which allows exact colour comparisons.
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(qRgb(192, 192, 192));
    picture.setPixel(1, 1, qRgb(255, 0, 0));  // grey level 77 -> 128
    picture.setPixel(2, 2, qRgb(0, 0, 255));  // 25 -> 0
    picture.setPixel(3, 3, qRgb(255, 255, 255));
    const QString path = dir.filePath(QStringLiteral("b.png"));
    ASSERT_TRUE(picture.save(path));
    COXBitmapButton button;
    // A missing file is refused, and the same button can still load a good one afterwards.
    EXPECT_FALSE(button.LoadBitmap(dir.filePath(QStringLiteral("none.png"))));
    ASSERT_TRUE(button.LoadBitmap(path));
    // One picture file yields three images.
    EXPECT_EQ(button.ImageCount(), 3);
    const QImage normal = button.Image(COXBitmapButton::kNormalImage).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(normal.pixel(0, 0)), 0);
    // qRgb sets alpha to 255, so this also checks that a pixel of another colour stays opaque.
    EXPECT_EQ(normal.pixel(1, 1), qRgb(255, 0, 0));
    const QImage grey = button.Image(COXBitmapButton::kGreyImage).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(grey.pixel(0, 0)), 0);
    EXPECT_EQ(grey.pixel(1, 1), qRgb(128, 128, 128));
    EXPECT_EQ(grey.pixel(2, 2), qRgb(0, 0, 0));
    EXPECT_EQ(grey.pixel(3, 3), qRgb(255, 255, 255));
}

TEST(COXBitmapButton, DisabledButtonIgnoresClicksAndPressedOneShiftsItsContent)
{
    COXBitmapButton button(nullptr, QStringLiteral("Go"));
    button.resize(80, 30);
    QSignalSpy clicks(&button, &QAbstractButton::clicked);
    button.EnableButton(false);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 0);
    button.EnableButton(true);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);
    QRect up, down;
    button.CalcLayoutRects(false, &up);
    button.CalcLayoutRects(true, &down);
    // The same shift of 2 by 2 that the pressed row of the layout table expects.
    EXPECT_EQ(down, up.translated(2, 2));
    button.grab();  // paints in both states without faults
    button.setDown(true);
    button.grab();
}

}  // namespace

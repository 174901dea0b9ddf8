// The painted statics: backgrounds and gradients by pixel samples away from the text, the order of the
// gradient calls a subclass sees, and the label with its own colours.
#include "widgets/color_ref.h"
#include "widgets/static_control.h"
#include "widgets/text_static.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Compares channel by channel and ignores alpha. The tolerance takes up rounding in the painting;
// checks that must tell close shades apart pass a smaller one.
bool Near(QRgb actual, const QColor& expected, int tolerance = 12)
{
    return std::abs(qRed(actual) - expected.red()) <= tolerance &&
           std::abs(qGreen(actual) - expected.green()) <= tolerance &&
           std::abs(qBlue(actual) - expected.blue()) <= tolerance;
}

// grab paints the widget into a pixmap before it returns, without a visible window. Whatever a
// subclass records while painting is therefore complete when this returns.
QImage Render(QWidget& widget)
{
    return widget.grab().toImage();
}

// The arguments of one DrawGradient call, kept in the order in which the calls came.
struct GradientCall {
    QRect rect;
    int kind;
    QColor start, end;
};

// Notes each gradient and text call, then passes it on to the base class so that the picture is
// still painted. The lists grow with every Render, so a test clears them before it paints again.
class RecordingStatic : public CxStatic {
public:
    using CxStatic::CxStatic;
    std::vector<GradientCall> calls;
    std::vector<QRect> textRects;

protected:
    void DrawGradient(QPainter& painter, const QRect& rect, int kind, const QColor& start, const QColor& end) override
    {
        calls.push_back({rect, kind, start, end});
        CxStatic::DrawGradient(painter, rect, kind, start, end);
    }
    void DrawText(QPainter& painter, const QRect& rect, const QString& text) override
    {
        textRects.push_back(rect);
        CxStatic::DrawText(painter, rect, text);
    }
};

const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);

// A parent window painted blue, to show through transparent children.
void FillBlue(QWidget& parent, const QSize& size)
{
    parent.resize(size);
    // Without this the parent would not paint its palette's Window colour, and there would be no
    // blue to see through a child.
    parent.setAutoFillBackground(true);
    QPalette colours = parent.palette();
    colours.setColor(QPalette::Window, kBlue);
    parent.setPalette(colours);
}

TEST(CxStatic, SolidBackgroundFillsTheControl)
{
    CxStatic label(nullptr, QString());
    label.resize(40, 20);
    label.SetBkColor(kRed);
    const QImage image = Render(label);
    // One pixel in from two opposite corners of the 40 by 20 control, so a fill that covers only
    // part of it is noticed.
    EXPECT_TRUE(Near(image.pixel(1, 1), kRed));
    EXPECT_TRUE(Near(image.pixel(38, 18), kRed));
}

TEST(CxStatic, GradientKindsRunAsTheirNamesSay)
{
    struct Case {
        int kind;
        // Points in the 100 by 60 control, each matched by index with a colour in expected.
        QPoint samples[3];
        QColor expected[3];
    };
    const Case cases[] = {
        {1, {{0, 30}, {99, 30}, {50, 0}}, {kRed, kBlue, QColor(128, 0, 127)}},
        {2, {{50, 0}, {50, 59}, {0, 30}}, {kRed, kBlue, QColor(128, 0, 127)}},
        {3, {{50, 0}, {50, 59}, {50, 30}}, {kBlue, kRed, QColor(128, 0, 127)}},  // the second call wins
        {4, {{50, 0}, {50, 59}, {50, 30}}, {kRed, kRed, kBlue}},
    };
    for (const Case& c : cases) {
        CxStatic label;
        label.resize(100, 60);
        label.SetBkColor(kRed, kBlue, c.kind);
        const QImage image = Render(label);
        for (int i = 0; i < 3; ++i) {
            // The middle samples expect about half of each colour, 255 / 2. In kind 4 each half is
            // 30 rows high, so one row changes a channel by 255 / 30 = 8.5, which the tolerance of
            // 16 covers at the edges.
            EXPECT_TRUE(Near(image.pixel(c.samples[i]), c.expected[i], 16))
                << "kind " << c.kind << " sample " << i << " got " << std::hex << image.pixel(c.samples[i]);
        }
    }
}

// Order matters because later calls paint over earlier ones. With kGradientTwice both calls cover
// the whole control, so only the second, from blue to red, stays visible.
TEST(CxStatic, TwoPartGradientsCallTheGradientTwiceInOrder)
{
    RecordingStatic label;
    label.resize(50, 31);
    label.SetBkColor(kRed, kBlue, CxStatic::kGradientTwice);
    Render(label);
    // Fatal on a wrong count, because the lines below index into the list.
    ASSERT_EQ(label.calls.size(), 2u);
    EXPECT_EQ(label.calls[0].rect, QRect(0, 0, 50, 31));
    EXPECT_EQ(label.calls[0].start, kRed);
    EXPECT_EQ(label.calls[0].end, kBlue);
    EXPECT_EQ(label.calls[1].rect, QRect(0, 0, 50, 31));
    EXPECT_EQ(label.calls[1].start, kBlue);
    EXPECT_EQ(label.calls[1].end, kRed);

    label.calls.clear();
    label.SetBkColor(kRed, kBlue, CxStatic::kGradientMirror);
    Render(label);
    ASSERT_EQ(label.calls.size(), 2u);
    EXPECT_EQ(label.calls[0].rect, QRect(0, 0, 50, 15));  // mid = 31 / 2, truncated
    EXPECT_EQ(label.calls[0].kind, 4);
    EXPECT_EQ(label.calls[0].end, kBlue);
    // Starts where the first half ends and takes the odd row: 15 + 16 = 31, with neither a gap nor
    // an overlap. Both halves have blue where they meet.
    EXPECT_EQ(label.calls[1].rect, QRect(0, 15, 50, 16));
    EXPECT_EQ(label.calls[1].start, kBlue);
    EXPECT_EQ(label.calls[1].end, kRed);
}

TEST(CxStatic, TextGoesInsideTheMarginsAndAnEmptyTextPaintsNone)
{
    RecordingStatic label(nullptr, QStringLiteral("12.500"));
    label.resize(80, 30);
    label.m_marginX = 8;
    label.m_marginY = 2;
    Render(label);
    ASSERT_EQ(label.textRects.size(), 1u);
    // The margins come off both sides: 80 - 2 * 8 = 64 wide and 30 - 2 * 2 = 26 high.
    EXPECT_EQ(label.textRects[0], QRect(8, 2, 64, 26));
    label.textRects.clear();
    label.SetText(QString());
    Render(label);
    // For an empty text DrawText is not called at all, rather than called with an empty string.
    EXPECT_TRUE(label.textRects.empty());
}

TEST(CxStatic, TransparentControlShowsItsParentAndABitmapIsCentred)
{
    QWidget parent;
    FillBlue(parent, QSize(100, 60));
    auto* label = new CxStatic(&parent, QStringLiteral("x"));
    label->setGeometry(10, 10, 60, 30);
    label->SetBkColor(kRed);
    // Transparency overrides the red set just before, which is kept and shows again once
    // transparency is switched off.
    label->SetTransparent(true);
    QImage image = Render(parent);
    // In the label's own coordinates this is (50, 25): inside its 60 by 30 area but away from the
    // text.
    EXPECT_TRUE(Near(image.pixel(60, 35), kBlue));

    label->SetTransparent(false);
    QPixmap green(10, 10);
    green.fill(Qt::green);
    label->SetBitmap(green);
    image = Render(parent);
    // The 10 by 10 bitmap is centred in the 60 by 30 label, from (25, 10) to (34, 19), so the
    // label's point (30, 15) is inside it.
    EXPECT_TRUE(Near(image.pixel(10 + 30, 10 + 15), QColor(Qt::green)));
    // Around a smaller bitmap the control keeps its solid colour: the background kinds are skipped.
    EXPECT_TRUE(Near(image.pixel(12, 12), kRed));
}

TEST(CxStatic, FrameShadowIsDarkenedPerChannelWithoutBorrowing)
{
    // Each channel stops at 0 by itself: 0x20 - 0x30 gives 0x00, 0x80 - 0x30 gives 0x50 and 0x40 -
    // 0x30 gives 0x10. Subtracting from the packed value would let red borrow from its neighbour.
    EXPECT_EQ(widgets::Darkened(QColor(0x20, 0x80, 0x40), 0x30), QColor(0x00, 0x50, 0x10));
    EXPECT_EQ(widgets::Darkened(QColor(0x10, 0x10, 0x10), 0x30), QColor(0, 0, 0));
    EXPECT_EQ(widgets::FromColorRef(widgets::MakeColorRef(1, 2, 3)), QColor(1, 2, 3));
    // Blue is in the high byte of a colour reference and red in the low one, the reverse of QRgb.
    EXPECT_EQ(widgets::FromColorRef(0x800000), QColor(0, 0, 0x80));

    CxStatic label;
    label.resize(30, 20);
    label.SetBkColor(QColor(Qt::white));
    label.SetSunkenFrame(true);
    const QImage image = Render(label);
    const QColor shadow = label.palette().color(QPalette::Dark);
    // The top edge has the darkened shadow and the bottom edge the plain one. A tolerance of 2
    // keeps the two shades from passing for each other.
    EXPECT_TRUE(Near(image.pixel(5, 0), widgets::Darkened(shadow, 0x30), 2));
    EXPECT_TRUE(Near(image.pixel(5, 19), shadow, 2));
    EXPECT_TRUE(Near(image.pixel(15, 10), QColor(Qt::white), 2));
}

TEST(COXStatic, PaintsItsBackgroundUnlessTheColourIsNone)
{
    QWidget parent;
    FillBlue(parent, QSize(60, 30));
    auto* label = new COXStatic(&parent, QString());
    label->setGeometry(0, 0, 60, 30);
    label->SetBkColor(kRed);
    EXPECT_TRUE(Near(Render(parent).pixel(30, 15), kRed));
    // An invalid QColor stands for no colour: the label stops painting its background and the blue
    // parent shows through.
    label->SetBkColor(QColor());
    EXPECT_TRUE(Near(Render(parent).pixel(30, 15), kBlue));
    label->SetTextColor(QColor(Qt::green));
    // The text colour is kept in the palette, so it can be checked without painting.
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::green));
}

}  // namespace

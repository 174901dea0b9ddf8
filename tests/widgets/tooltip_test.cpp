// The tooltip window: waiting, showing and hiding on the tips' own clock, two-part and callback texts,
// the tip's size and place on its screen, and its painting.
#include "widgets/tooltip.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

namespace {

// The tips with the mouse where the test puts it and their timers fired by hand.
class ScriptedTips : public COXToolTipCtrl {
public:
    QPoint cursor;
    void Fire(TimerId timer) { OnTimer(timer); }
    using COXToolTipCtrl::kCheckTimer;
    using COXToolTipCtrl::kInitialDelayTimer;

protected:
    QPoint CursorPos() const override { return cursor; }
};

class Owner : public QWidget, public COXToolTipTextSource {
public:
    QString ToolTipText(QWidget*, unsigned id) override { return QStringLiteral("asked %1").arg(id); }
};

class ToolTipTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        owner.resize(200, 50);
        owner.move(100, 100);
        owner.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
        ASSERT_TRUE(tips.Create(&owner));
        ASSERT_TRUE(tips.AddTool(&owner, QStringLiteral("short"), QRect(0, 0, 100, 50), 1));
        ASSERT_TRUE(tips.AddTool(&owner, QStringLiteral("first\rsecond"), QRect(100, 0, 100, 50), 2));
        ASSERT_TRUE(tips.AddTool(&owner, COXToolTipCtrl::kTextCallback, QRect(0, 0, 1, 1), 3));
    }
    // Moves the mouse to a point of the owner, relaying the move as the owner does.
    void MoveTo(const QPoint& local)
    {
        tips.cursor = owner.mapToGlobal(local);
        QMouseEvent move(QEvent::MouseMove, QPointF(local), QPointF(tips.cursor), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        tips.RelayEvent(&owner, &move);
    }

    Owner owner;
    ScriptedTips tips;
};

TEST_F(ToolTipTest, ShowsAfterTheRestOverTheToolAndHidesAfterTheDisplayTime)
{
    MoveTo({20, 20});
    ASSERT_TRUE(tips.IsWaiting());
    MoveTo({150, 20});  // moved on before the delay: the other tool waits afresh
    EXPECT_EQ(tips.CurrentTool()->id, 2u);
    MoveTo({20, 20});
    tips.cursor = owner.mapToGlobal(QPoint(20, 90));  // gone when the delay ends: nothing shows
    tips.Fire(ScriptedTips::kInitialDelayTimer);
    EXPECT_FALSE(tips.IsTipShown());
    EXPECT_EQ(tips.CurrentTool(), nullptr);

    MoveTo({20, 20});
    tips.Fire(ScriptedTips::kInitialDelayTimer);
    ASSERT_TRUE(tips.IsTipShown());
    EXPECT_EQ(tips.geometry().topLeft(), tips.cursor + COXToolTipCtrl::kCursorOffset);
    for (int shown = 0; shown < COXToolTipCtrl::kDisplayTimeMs - COXToolTipCtrl::kCheckPeriodMs;
         shown += COXToolTipCtrl::kCheckPeriodMs) {
        tips.Fire(ScriptedTips::kCheckTimer);
        ASSERT_TRUE(tips.IsTipShown()) << shown;
    }
    tips.Fire(ScriptedTips::kCheckTimer);
    EXPECT_FALSE(tips.IsTipShown());
}

TEST_F(ToolTipTest, StaysWhileTheMouseIsOnTheTipAndGoesOnAKey)
{
    MoveTo({20, 20});
    tips.Fire(ScriptedTips::kInitialDelayTimer);
    ASSERT_TRUE(tips.IsTipShown());
    tips.cursor = tips.geometry().center();
    for (int i = 0; i < 20; ++i)
        tips.Fire(ScriptedTips::kCheckTimer);
    EXPECT_TRUE(tips.IsTipShown());
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    tips.RelayEvent(&owner, &key);
    EXPECT_FALSE(tips.IsTipShown());
    tips.Fire(ScriptedTips::kInitialDelayTimer);  // hidden by the key until another tool
    EXPECT_FALSE(tips.IsTipShown());
}

// A dialog that goes away under the resting mouse (ended by a key elsewhere, or by the program)
// takes its tip with it, and a tip still waiting never shows over what lies beneath.
TEST_F(ToolTipTest, HidingTheOwnerHidesTheTip)
{
    MoveTo({20, 20});
    tips.Fire(ScriptedTips::kInitialDelayTimer);
    ASSERT_TRUE(tips.IsTipShown());
    owner.hide();
    EXPECT_FALSE(tips.IsTipShown());
    EXPECT_EQ(tips.CurrentTool(), nullptr);
    tips.Fire(ScriptedTips::kCheckTimer);
    EXPECT_FALSE(tips.IsTipShown());

    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    MoveTo({150, 20});
    ASSERT_TRUE(tips.IsWaiting());
    owner.hide();
    EXPECT_FALSE(tips.IsWaiting());
    tips.Fire(ScriptedTips::kInitialDelayTimer);
    EXPECT_FALSE(tips.IsTipShown());
}

TEST_F(ToolTipTest, TwoPartTextShowsItsSecondPartOnAClick)
{
    const COXToolTipInfo* tool = nullptr;
    MoveTo({150, 20});
    tool = tips.CurrentTool();
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tips.GetToolText(*tool, false), QStringLiteral("first  "));
    EXPECT_EQ(tips.GetToolText(*tool, true), QStringLiteral("  second"));
    tips.Fire(ScriptedTips::kInitialDelayTimer);
    ASSERT_TRUE(tips.IsTipShown());
    const QImage collapsed = tips.grab().toImage();
    const QPoint place = tips.pos();
    QTest::mouseClick(&tips, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    EXPECT_TRUE(tips.IsExpanded());
    EXPECT_EQ(tips.pos(), place);
    EXPECT_NE(tips.grab().toImage(), collapsed);
    // Off the tool but on its two-part tip, the tip stays to be clicked.
    MoveTo({20, 90});
    EXPECT_NE(tips.CurrentTool(), nullptr);
}

TEST_F(ToolTipTest, CallbackToolsAskTheParent)
{
    COXToolTipInfo info;
    ASSERT_TRUE(tips.HitTest(&owner, QPoint(0, 0), &info));
    EXPECT_EQ(info.id, 1u);  // the first tool holding the point
    COXToolTipInfo callback;
    callback.window = &owner;
    callback.id = 3;
    callback.textCallback = true;
    EXPECT_EQ(tips.GetToolText(callback, false), QStringLiteral("asked 3"));
}

TEST_F(ToolTipTest, SizeFollowsTheLongestLineAndThePlaceStaysOnTheScreen)
{
    const QFontMetrics metrics(tips.TipFont());
    const QRect size = tips.CalcTipRect(QStringLiteral("a\nlonger line"), 0);
    EXPECT_EQ(size.width(), metrics.horizontalAdvance(QStringLiteral("longer line  ")) + 5);
    EXPECT_GE(size.height(), 2 * metrics.lineSpacing() + 5 - 2);
    // A given width wraps the words into more lines.
    EXPECT_GT(tips.CalcTipRect(QStringLiteral("one two three four five"), 30).height(),
              tips.CalcTipRect(QStringLiteral("one two three four five"), 0).height());

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    COXToolTipInfo tool;
    tool.window = &owner;
    const QRect right = tips.AdjustTipRect(QPoint(screen.right() - 10, 200), tool, QSize(80, 20));
    EXPECT_EQ(right.right(), screen.right());
    const QRect bottom = tips.AdjustTipRect(QPoint(200, screen.bottom() - 5), tool, QSize(80, 20));
    EXPECT_EQ(bottom.bottom(), owner.mapToGlobal(QPoint(0, 0)).y() - 1);
}

TEST_F(ToolTipTest, PaintsAFramedBoxInTheToolsColours)
{
    // Tools added after the colours and width are set take them; those added before keep the
    // system's tooltip colours and the width of their longest line.
    const QColor text(255, 255, 0), background(0, 0, 128);
    constexpr int kMaxWidth = 40;
    tips.SetTipColors(text, background);
    tips.SetMaxTipWidth(kMaxWidth);
    ASSERT_TRUE(tips.AddTool(&owner, QStringLiteral("coloured words wrapped"), QRect(0, 60, 10, 10), 4));
    const struct {
        QPoint at;
        unsigned id;
        QColor background;
        bool yellowText;
    } cases[] = {
        {{20, 20}, 1, QToolTip::palette().color(QPalette::ToolTipBase), false},
        {{5, 65}, 4, background, true},
    };
    for (const auto& c : cases) {
        MoveTo(c.at);
        ASSERT_NE(tips.CurrentTool(), nullptr);
        ASSERT_EQ(tips.CurrentTool()->id, c.id);
        tips.Fire(ScriptedTips::kInitialDelayTimer);
        ASSERT_TRUE(tips.IsTipShown()) << c.id;
        const QImage image = tips.grab().toImage();
        EXPECT_EQ(QColor(image.pixel(0, 0)), QColor(Qt::black)) << c.id;
        EXPECT_EQ(QColor(image.pixel(image.width() - 1, image.height() - 1)), QColor(Qt::black)) << c.id;
        EXPECT_EQ(QColor(image.pixel(1, 1)), c.background) << c.id;
        bool textDrawn = false, yellow = false;
        for (int y = 2; y < image.height() - 2; ++y) {
            for (int x = 2; x < image.width() - 2; ++x) {
                const QColor pixel(image.pixel(x, y));
                textDrawn = textDrawn || pixel != c.background;
                // Mostly the text colour (blended edges aside): red and green high, blue low.
                yellow = yellow || (pixel.red() > 160 && pixel.green() > 160 && pixel.blue() < 100);
            }
        }
        EXPECT_TRUE(textDrawn) << c.id;
        EXPECT_EQ(yellow, c.yellowText) << c.id;
    }
    // The coloured tool's text wraps at its width.
    const QFontMetrics metrics(tips.TipFont());
    EXPECT_EQ(tips.width(), kMaxWidth + COXToolTipCtrl::kTextMargins.left() + COXToolTipCtrl::kTextMargins.right());
    EXPECT_GE(tips.height(), 2 * metrics.lineSpacing());
}

}  // namespace

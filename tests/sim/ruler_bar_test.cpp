// The ruler bars on the drawing window's edges, offscreen: placement in the room taken from the
// viewport, the simulator's settings and origins following zoom and scroll, the pointer mark, and
// the bars of a plain scrolled window following its scroll bars.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QTest>

#include "panel/sim/view/ruler_bar.h"
#include "panel/sim/view/sim_draw.h"

namespace {

TEST(RulerBar, FollowsTheSimulatorWindow)
{
    CDXDraw window;
    window.resize(500, 360);
    CDXDraw* draw = &window;
    const QRect plain = draw->viewport()->geometry();
    draw->ShowRulers(true);
    CRulerOrganizer& organizer = *draw->Rulers();
    EXPECT_FALSE(organizer.Attach(draw, true, true));  // attached already
    EXPECT_FALSE(CRulerOrganizer().Attach(nullptr, true, true));
    draw->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(draw));
    draw->ZoomToFit();

    CRulerBar* h = organizer.HorizontalBar();
    CRulerBar* v = organizer.VerticalBar();
    QWidget* vp = draw->viewport();
    // The room of a bar and its gap comes off the viewport's top and left.
    const int room = CRulerBar::kThickness + CRulerOrganizer::kGap;
    EXPECT_EQ(vp->geometry().topLeft(), plain.topLeft() + QPoint(room, room));
    EXPECT_EQ(h->parentWidget(), draw);
    EXPECT_EQ(organizer.Corner()->geometry(), QRect(vp->geometry().left() - room, vp->geometry().top() - room,
                                                    CRulerBar::kThickness, CRulerBar::kThickness));
    // The scale starts 2 pixels into each bar, level with the window's client area.
    EXPECT_EQ(h->mapToGlobal(QPoint(2, 0)).x(), vp->mapToGlobal(QPoint(0, 0)).x());
    EXPECT_EQ(v->mapToGlobal(QPoint(0, 2)).y(), vp->mapToGlobal(QPoint(0, 0)).y());
    EXPECT_EQ(h->height(), CRulerBar::kThickness);
    EXPECT_EQ(h->width(), vp->width() + 4);

    EXPECT_EQ(h->Settings().divisor, 1000);
    EXPECT_DOUBLE_EQ(h->Settings().labelFactor, 10.0);
    auto expectFollows = [&] {
        const sim::CViewMapping& m = draw->Mapping();
        EXPECT_EQ(h->Settings().zoomLevel, sim::NearestInt(100.0 * m.scale));
        EXPECT_EQ(h->Settings().origin, -m.ModelZToPixel(0.0));
        EXPECT_EQ(v->Settings().origin, -m.ModelXToPixel(0.0));
    };
    expectFollows();
    draw->SetZoom(draw->Scale() * 2.0);
    expectFollows();
    draw->horizontalScrollBar()->setValue(draw->horizontalScrollBar()->value() + 37);
    expectFollows();

    // The label "0" with its line at the zero point's column.
    const int zeroColumn = 2 + draw->Mapping().ModelZToPixel(0.0);
    if (zeroColumn > 10 && zeroColumn < h->width() - 10) {
        const QImage bar = h->grab().toImage();
        bool line = false;
        for (int x = zeroColumn - 2; x <= zeroColumn + 2; ++x)
            line = line || bar.pixelColor(x, h->height() - 3) == QColor(0, 0, 192);
        EXPECT_TRUE(line);
    }

    // The pointer mark follows the mouse over the window and leaves with it.
    QTest::mouseMove(vp, QPoint(120, 80));
    EXPECT_TRUE(h->Marker().shown);
    EXPECT_EQ(h->Marker().start, 122);
    EXPECT_EQ(v->Marker().start, 82);
    const QImage marked = h->grab().toImage();
    const QColor base = h->palette().color(QPalette::Base);
    EXPECT_NE(marked.pixelColor(122, 3), base);  // inverted
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(vp, &leave);
    EXPECT_FALSE(h->Marker().shown);
}

TEST(RulerBar, PlainWindowFollowsItsScrollBars)
{
    QAbstractScrollArea window;
    window.resize(300, 200);
    QAbstractScrollArea* area = &window;
    const QPoint plain = area->viewport()->geometry().topLeft();
    CRulerOrganizer organizer;
    ASSERT_TRUE(organizer.Attach(area, true, false));
    EXPECT_FALSE(organizer.VerticalBar()->isVisibleTo(area));
    EXPECT_FALSE(organizer.Corner()->isVisibleTo(area));
    area->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(area));
    EXPECT_EQ(area->viewport()->geometry().topLeft(), plain + QPoint(0, CRulerBar::kThickness + CRulerOrganizer::kGap));
    QScrollBar* bar = area->horizontalScrollBar();
    bar->setRange(0, 1000);
    bar->setPageStep(area->viewport()->width());
    bar->setValue(250);
    EXPECT_EQ(organizer.HorizontalBar()->Settings().origin, 250);
    organizer.HorizontalBar()->SetZoomLevel(300, true);
    bar->setValue(100);
    EXPECT_EQ(organizer.HorizontalBar()->Settings().origin, 99);

    organizer.Detach();
    EXPECT_EQ(organizer.HorizontalBar(), nullptr);
    EXPECT_EQ(area->viewport()->geometry().topLeft(), plain);  // the room is given back
    EXPECT_TRUE(organizer.Attach(area, true, true));           // free again
    // A window that goes first takes its bars with it; the organizer then lets go of nothing.
    {
        auto* shortLived = new QAbstractScrollArea;
        CRulerOrganizer other;
        ASSERT_TRUE(other.Attach(shortLived, true, true));
        delete shortLived;
        EXPECT_EQ(other.HorizontalBar(), nullptr);
        EXPECT_EQ(other.Window(), nullptr);
    }
}

}  // namespace

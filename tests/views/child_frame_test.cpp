// The panel's sub-window frame refuses to close and, outside debug mode, to minimise.
#include <QAction>
#include <QMdiArea>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

#include "panel/views/controls/child_frame.h"

namespace {

// Collects the captions of the disabled entries in menu order. Separators are skipped, and the
// mnemonic's "&" is removed so that the names compare as plain text.
QStringList DisabledItems(QMenu* menu)
{
    QStringList names;
    for (QAction* action : menu->actions())
        if (!action->isSeparator() && !action->isEnabled())
            names << action->text().remove(u'&');
    return names;
}

}  // namespace

TEST(ChildFrame, RefusesToCloseByEveryUserRoute)
{
    QMdiArea area;
    area.resize(400, 300);
    auto* frame = new CChildNoCloseFrame;
    frame->setWidget(new QWidget);
    // The area takes ownership of the frame, so the test never deletes it.
    area.addSubWindow(frame);
    area.show();
    frame->show();
    EXPECT_FALSE(frame->close());
    EXPECT_TRUE(frame->isVisible());
    // Ctrl+F4 is the usual key for closing a sub-window, and closeAllSubWindows below is the
    // area's own route.
    QTest::keyClick(frame, Qt::Key_F4, Qt::ControlModifier);
    EXPECT_TRUE(frame->isVisible());
    area.closeAllSubWindows();
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(area.subWindowList().size(), 1);

    EXPECT_EQ(DisabledItems(frame->systemMenu()), (QStringList{QStringLiteral("Restore"), QStringLiteral("Size"),
                                                               QStringLiteral("Minimize"), QStringLiteral("Close")}));
    frame->showMaximized();  // the worker shows its panel maximised
    EXPECT_TRUE(frame->isMaximized());
    // Only the number of disabled entries is compared here, not which ones they are.
    EXPECT_EQ(DisabledItems(frame->systemMenu()).size(), 4);

    // This comes last because it lifts the refusal, after which an ordinary close succeeds.
    frame->AllowClose();
    EXPECT_TRUE(frame->close());
}

TEST(ChildFrame, MinimisesOnlyInDebugMode)
{
    for (const bool debug : {false, true}) {
        QMdiArea area;
        area.resize(400, 300);
        // The frame asks this callback whether debug mode is on; the flag is captured by value.
        auto* frame = new CChildNoCloseFrame(nullptr, [debug] { return debug; });
        frame->setWidget(new QWidget);
        area.addSubWindow(frame);
        area.show();
        frame->show();
        frame->showMinimized();
        // Outside debug mode the request to minimise leaves the frame as it was.
        EXPECT_EQ(frame->isMinimized(), debug) << debug;
        EXPECT_EQ(frame->windowFlags().testFlag(Qt::WindowMinimizeButtonHint), debug);
        EXPECT_FALSE(frame->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    }
}

// The GUI test main makes a working QApplication on the offscreen platform.
#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

TEST(QtTestMain, OffscreenApplicationShowsAWidget)
{
    ASSERT_NE(qApp, nullptr);
    QWidget w;
    w.resize(40, 30);
    w.show();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.size(), QSize(40, 30));
}

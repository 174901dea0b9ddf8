// Lines added to a history window from another thread while the window paints.
#include "widgets/history_window.h"

#include <QApplication>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

TEST(COXHistoryCtrlThreads, LinesFromAnotherThreadWhilePainting)
{
    COXHistoryCtrl history;
    history.resize(200, 120);
    history.SetMaxLines(100);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i)
            history.AddLine(QStringLiteral("line %1 from the run thread").arg(i), false);
        done = true;
    });
    int paints = 0;
    while (!done || paints < 3) {
        // The owner refreshes as the program does after lines came from elsewhere.
        history.UpdateScrollSizes();
        history.ScrollToEnd();
        history.viewport()->grab();
        ++paints;
    }
    writer.join();
    const auto lines = history.Lines();
    ASSERT_EQ(lines.size(), 100u);
    EXPECT_EQ(lines.back().text, "line 1999 from the run thread");
    EXPECT_EQ(history.LongestLength(), int(std::string("line 1999 from the run thread").size()));
}

}  // namespace

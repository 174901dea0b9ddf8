// Texts and help pages that reach the panes from other threads: the panes change only on the GUI
// thread, once it handles the posted work.
#include <QCoreApplication>
#include <QTabWidget>
#include <array>
#include <gtest/gtest.h>
#include <thread>

#include "app/help_pane.h"
#include "app/output_pane.h"
#include "include/cmd_params.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"

namespace {

template <class Predicate>
bool ProcessUntil(Predicate done)
{
    return testsupport::WaitUntil(done, [] {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
}

TEST(PaneThreads, TextsFromAnotherThreadReachTheirHistoriesAndTabs)
{
    testsupport::TempFolder folder;
    COutputBar bar;
    ASSERT_TRUE(bar.Create(QString::fromStdString(folder.path().string())));
    bar.Tabs()->setCurrentIndex(COutputBar::kTabWatch);
    std::thread writer([&] {
        for (int i = 0; i < 50; ++i)
            bar.AddText(COutputBar::kRunMessage, "line " + std::to_string(i) + "\n");
        bar.AddText(COutputBar::kError, "error\n");
        const double values[3] = {1, 2, 3};
        bar.SetParameterValues(values, 3);
    });
    writer.join();
    EXPECT_EQ(bar.RunHistory()->Lines().size(), 50u);  // stored at once, under the history's lock
    ASSERT_TRUE(ProcessUntil([&] { return bar.Tabs()->currentIndex() == COutputBar::kTabErrors; }));
    EXPECT_EQ(bar.ParameterValue(2), 3);
}

TEST(PaneThreads, HelpPageFromTheWorkerIsShownOnTheGuiThread)
{
    CHTMLBar bar;
    bar.GetView()->SetSystemFolder(QStringLiteral(ZELVO_TEST_DATA_DIR "/app/System"));
    std::array<double, 26> letters;
    letters.fill(INVALID_VALUE);
    letters['X' - 'A'] = 7;
    std::array<double, 150> params;
    params.fill(INVALID_VALUE);
    params[124] = 150;  // F
    std::thread worker(
        [&] { bar.ShowHelp(QStringLiteral("G01.htm"), QStringLiteral("KP"), letters.data(), 26, params.data(), 150); });
    worker.join();
    ASSERT_TRUE(ProcessUntil([&] { return bar.GetView()->GetInputValue(QLatin1Char('X')) == QStringLiteral("7"); }));
    ASSERT_TRUE(ProcessUntil([&] { return bar.ShownValues() == 1; }));
    EXPECT_EQ(bar.Caption(0)->text(), QStringLiteral("F"));
    EXPECT_EQ(bar.Value(0)->text(), QStringLiteral("150"));

    // A second request for the page shown only refreshes it.
    letters['X' - 'A'] = 8;
    std::thread again(
        [&] { bar.ShowHelp(QStringLiteral("G01.htm"), QStringLiteral("KP"), letters.data(), 26, params.data(), 150); });
    again.join();
    ASSERT_TRUE(ProcessUntil([&] { return bar.GetView()->GetInputValue(QLatin1Char('X')) == QStringLiteral("8"); }));
    ASSERT_TRUE(bar.GetView()->GoBack());  // one step back is the start page: no second visit
    EXPECT_EQ(bar.GetView()->CurrentUrl(), QStringLiteral("about:blank"));
}

}  // namespace

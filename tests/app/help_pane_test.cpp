// The page view and the help pane: the element model of a page, the event map, navigation with its
// history, the help page of a block filled with its values, the block text built from a page, the
// letter buttons with the calculator, the value row and the pane's commands.
#include "app/help_pane.h"

#include <QAction>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

#include "include/cmd_params.h"

namespace {

const QString kSystem = QStringLiteral(ZELVO_TEST_DATA_DIR "/app/System");

QString PageUrl(const char* name)
{
    return QStringLiteral("file://") + kSystem + QStringLiteral("/HTMLHelp/KP/") + QLatin1String(name);
}

TEST(HtmlPage, ElementsCarryIdTagClassAndValue)
{
    const HtmlPage page = HtmlPage::Parse(QStringLiteral(
        "<html><head><TITLE>Page &amp; title</TITLE></head><body>"
        "<INPUT ID=\"XAddr\" VALUE=\"10\"><input id='YAddr'><button id=\"XButton\" class=\"letter\">X</button>"
        "<span id=\"SAct\">1<b>2</b></span><p>no id</p></body></html>"));
    EXPECT_EQ(page.Title(), QStringLiteral("Page & title"));
    ASSERT_EQ(page.Elements().size(), 4u);
    EXPECT_EQ(page.Find(QStringLiteral("XAddr"))->value, QStringLiteral("10"));
    EXPECT_EQ(page.Find(QStringLiteral("XAddr"))->tag, QStringLiteral("input"));
    EXPECT_EQ(page.Find(QStringLiteral("YAddr"))->value, QString());
    EXPECT_EQ(page.Find(QStringLiteral("XButton"))->className, QStringLiteral("letter"));
    EXPECT_EQ(page.Find(QStringLiteral("SAct"))->value, QStringLiteral("12"));
    EXPECT_EQ(page.Find(QStringLiteral("xaddr")), nullptr);  // ids match exactly
    // The rendered page shows the values and turns buttons into element links.
    HtmlPage edited = page;
    edited.SetValue(QStringLiteral("YAddr"), QStringLiteral("7.5"));
    const QString html = edited.Render();
    EXPECT_TRUE(html.contains(QStringLiteral("7.5")));
    EXPECT_TRUE(html.contains(QStringLiteral("elem:XButton")));
}

class EventView : public CDHTMLView {
public:
    EventView()
    {
        m_eventMap = {
            {kByNameOrId, kClick, QStringLiteral("XButton"),
             [this](const HtmlElement&) { return hits.push_back("id"), 1; }},
            {kByClass, kClick, QStringLiteral("Letter"),
             [this](const HtmlElement&) { return hits.push_back("class"), 2; }},
            {kByTag, kClick, QStringLiteral("SPAN"), [this](const HtmlElement&) { return hits.push_back("tag"), 3; }},
            {kEnd, 0, QString(), nullptr},
            {kByTag, kClick, QStringLiteral("input"),
             [this](const HtmlElement&) { return hits.push_back("after end"), 4; }},
        };
        OnInitialUpdate();
    }
    std::vector<std::string> hits;
    std::vector<bool> hadElementsBeforeNavigate;

protected:
    void OnBeforeNavigate(const QString& url) override
    {
        hadElementsBeforeNavigate.push_back(GetElement(QStringLiteral("XAddr")) != nullptr);
        CDHTMLView::OnBeforeNavigate(url);
        hadElementsBeforeNavigate.push_back(GetElement(QStringLiteral("XAddr")) != nullptr);
    }
};

TEST(CDHTMLView, EventMapMatchesIdAndClassExactlyAndTagsInAnyCase)
{
    EventView view;
    view.Navigate(PageUrl("G01.htm"));
    ASSERT_TRUE(view.HasDocument());
    EXPECT_EQ(view.FireEvent(QStringLiteral("XButton")), 1);
    EXPECT_EQ(view.FireEvent(QStringLiteral("YButton")), CDHTMLView::kNotHandled);  // not in the map
    EXPECT_EQ(view.FireEvent(QStringLiteral("XAct")), 3);                           // tag "span"
    EXPECT_EQ(view.FireEvent(QStringLiteral("Note")), CDHTMLView::kNotHandled);     // class "note"
    EXPECT_EQ(view.FireEvent(QStringLiteral("XAddr")), CDHTMLView::kNotHandled);    // entries after the end
    EXPECT_EQ(view.FireEvent(QStringLiteral("Missing")), CDHTMLView::kNotHandled);
    EXPECT_EQ(view.FireEvent(QStringLiteral("XButton"), 1), CDHTMLView::kNotHandled);  // another event
    EXPECT_EQ(view.hits, (std::vector<std::string>{"id", "tag"}));
}

TEST(CDHTMLView, NavigationReleasesTheOldDocumentFirstAndKeepsAHistory)
{
    EventView view;
    EXPECT_EQ(view.CurrentUrl(), QStringLiteral("about:blank"));
    view.Navigate(PageUrl("G01.htm"));
    ASSERT_TRUE(view.SetElementValue(QStringLiteral("XAddr"), QStringLiteral("99")));
    view.hadElementsBeforeNavigate.clear();
    view.Navigate(PageUrl("Main.htm"));
    EXPECT_EQ(view.hadElementsBeforeNavigate, (std::vector<bool>{true, false}));
    EXPECT_EQ(view.DocumentTitle(), QStringLiteral("Contents"));
    EXPECT_FALSE(view.GetElementValue(QStringLiteral("XAddr")));

    // Back shows the page as the user left it; forward again the contents.
    ASSERT_TRUE(view.GoBack());
    EXPECT_EQ(view.CurrentUrl(), PageUrl("G01.htm"));
    EXPECT_EQ(view.GetElementValue(QStringLiteral("XAddr")), QStringLiteral("99"));
    ASSERT_TRUE(view.GoForward());
    EXPECT_EQ(view.CurrentUrl(), PageUrl("Main.htm"));
    EXPECT_FALSE(view.CanGoForward());

    // A page that cannot be read leaves no document.
    view.Navigate(PageUrl("Missing.htm"));
    EXPECT_FALSE(view.HasDocument());
    EXPECT_TRUE(view.CurrentUrl().isEmpty());
}

class HelpTest : public ::testing::Test {
protected:
    HelpTest()
    {
        bar.GetView()->SetSystemFolder(kSystem);
        letters.fill(INVALID_VALUE);
        params.fill(INVALID_VALUE);
    }
    void Show(const char* page = "G01.htm", const char* ext = ".kp")
    {
        bar.ShowHelp(QString::fromLatin1(page), QString::fromLatin1(ext), letters.data(), 26, params.data(), 150);
        QCoreApplication::processEvents();
    }
    QString Value(const char* id) { return bar.GetView()->GetElementValue(QString::fromLatin1(id)).value_or("<none>"); }

    CHTMLBar bar;
    std::array<double, 26> letters;
    std::array<double, 150> params;
};

TEST_F(HelpTest, HelpPageOfABlockShowsItsLettersAndTheRunValues)
{
    letters['X' - 'A'] = 10;
    letters['Y' - 'A'] = 5;
    params[0] = 1.25;
    params[117] = 20;  // X actual
    Show();
    CDHTMLHelp* view = bar.GetView();
    EXPECT_EQ(view->CurrentUrl(), PageUrl("G01.htm"));
    EXPECT_EQ(Value("XAddr"), QStringLiteral("10"));
    EXPECT_EQ(Value("QAddr"), QString());  // not given
    EXPECT_EQ(Value("XAct"), QStringLiteral("20"));
    EXPECT_EQ(Value("SAct"), QString());  // the no-value marker empties it
    EXPECT_EQ(Value("P00"), QStringLiteral("1.25"));
    EXPECT_EQ(bar.windowTitle(), QStringLiteral("G01 test page"));
    EXPECT_EQ(view->BuildFunctionText(), QStringLiteral("G01 X 10 Y 5 P00 = 1.25;\n"));

    // The same page again refreshes its values without navigating.
    letters['X' - 'A'] = 11;
    Show();
    EXPECT_EQ(Value("XAddr"), QStringLiteral("11"));

    // Values the user typed survive a later exchange that has no new values.
    view->SetAddress(QLatin1Char('Q'), 3);
    view->UpdateData(false);
    EXPECT_EQ(Value("QAddr"), QStringLiteral("3"));
    EXPECT_EQ(view->BuildFunctionText(), QStringLiteral("G01 X 11 Y 5 Q 3 P00 = 1.25;\n"));
}

TEST_F(HelpTest, BlockTextNeedsAFunctionPageAndOrdersLettersByFamily)
{
    letters['X' - 'A'] = 10;
    letters['Y' - 'A'] = 5;
    letters['Z' - 'A'] = -2;
    Show("G01.htm", ".kp");
    EXPECT_EQ(bar.GetView()->BuildFunctionText(), QStringLiteral("G01 X 10 Y 5 Z -2\n"));
    Show("G01.htm", ".merkan");  // the family's lathe words: Y after K
    EXPECT_EQ(bar.GetView()->BuildFunctionText(), QStringLiteral("G01 X 10 Z -2 Y 5\n"));
    bar.GetView()->SetAddress(QLatin1Char('Q'), 2);
    EXPECT_EQ(bar.GetView()->BuildFunctionText(), QStringLiteral("G01 X 10 Z -2 Y 5 Q 2\n"));
    for (const char* page : {"T1.htm", "G.htm", "Main.htm"}) {
        Show(page);
        EXPECT_EQ(bar.GetView()->BuildFunctionText(), QString()) << page;
    }
}

TEST_F(HelpTest, MissingPageHidesTheValueRowAndKeepsThePage)
{
    params[119] = 4;
    Show();
    EXPECT_EQ(bar.ShownValues(), 1);
    EXPECT_EQ(bar.GetView()->ShowHelp(QStringLiteral("G77.htm"), QStringLiteral("KP"), nullptr, 0, nullptr, 0), 0);
    Show("G77.htm");
    EXPECT_FALSE(bar.Value(0)->isVisibleTo(&bar));
    EXPECT_EQ(bar.GetView()->CurrentUrl(), PageUrl("G01.htm"));
}

TEST_F(HelpTest, ValueRowSkipsValuesNotGiven)
{
    params[119] = 2.5;  // Z
    params[112] = 800;  // S
    bar.FillValueRow(params.data(), 150);
    EXPECT_EQ(bar.ShownValues(), 2);
    EXPECT_EQ(bar.Caption(0)->text(), QStringLiteral("Z"));
    EXPECT_EQ(bar.Value(0)->text(), QStringLiteral("2.5"));
    EXPECT_EQ(bar.Caption(1)->text(), QStringLiteral("S"));
    EXPECT_EQ(bar.Value(1)->text(), QStringLiteral("800"));
    EXPECT_TRUE(bar.Value(1)->isVisibleTo(&bar));
    EXPECT_FALSE(bar.Value(2)->isVisibleTo(&bar));
    EXPECT_FALSE(bar.Caption(3)->isVisibleTo(&bar));

    params.fill(1);
    bar.FillValueRow(params.data(), 147);  // too few: the row stays
    EXPECT_EQ(bar.ShownValues(), 2);
    bar.FillValueRow(params.data(), 150);
    EXPECT_EQ(bar.ShownValues(), 4);
    EXPECT_EQ(bar.Caption(3)->text(), QStringLiteral("F"));
}

TEST_F(HelpTest, LetterButtonOpensTheCalculatorAndWritesItsResultBack)
{
    Show();
    CDHTMLHelp* view = bar.GetView();
    std::vector<double> starts;
    std::optional<double> answer = 12.5;
    view->m_pickValue = [&](double start, const QRect&) {
        starts.push_back(start);
        return answer;
    };
    view->FireEvent(QStringLiteral("QButton"));
    QCoreApplication::processEvents();
    EXPECT_EQ(view->ClickedLetter(), QLatin1Char('Q'));
    EXPECT_EQ(Value("QAddr"), QStringLiteral("12.5"));
    EXPECT_EQ(view->Letter('Q' - 'A'), 12.5);

    answer.reset();  // cancelled: the start value goes back
    view->FireEvent(QStringLiteral("QButton"));
    QCoreApplication::processEvents();
    EXPECT_EQ(starts, (std::vector<double>{0, 12.5}));
    EXPECT_EQ(Value("QAddr"), QStringLiteral("12.5"));
}

TEST_F(HelpTest, CommandsTakeTheBlockTextToTheEditorOrTheExecDialog)
{
    letters['X' - 'A'] = 10;
    params[124] = 0.2;  // the program has set its feed
    Show();
    bool manual = false, busy = false;
    std::vector<QString> replaced, inserted, executed;
    bar.m_hooks.isManualMode = [&] { return manual; };
    bar.m_hooks.isBusy = [&] { return busy; };
    bar.m_hooks.replaceCaretLine = [&](const QString& t) { replaced.push_back(t); };
    bar.m_hooks.insertAtCaretLine = [&](const QString& t) { inserted.push_back(t); };
    bar.m_hooks.executeText = [&](const QString& t) { executed.push_back(t); };
    bar.Action(CHTMLBar::kReplaceLine)->trigger();
    bar.Action(CHTMLBar::kInsertLine)->trigger();
    bar.Action(CHTMLBar::kExec)->trigger();
    const std::vector<QString> block{QStringLiteral("G01 X 10\n")};
    EXPECT_EQ(replaced, block);
    EXPECT_EQ(inserted, block);
    EXPECT_EQ(executed, block);

    manual = true;
    busy = true;
    bar.UpdateCommandStates();
    EXPECT_FALSE(bar.Action(CHTMLBar::kReplaceLine)->isEnabled());
    EXPECT_FALSE(bar.Action(CHTMLBar::kInsertLine)->isEnabled());
    EXPECT_FALSE(bar.Action(CHTMLBar::kExec)->isEnabled());
    EXPECT_TRUE(bar.Action(CHTMLBar::kBack)->isEnabled());

    // Copying the coordinates writes the shown values into the page's addresses.
    params[117] = 33;
    Show();
    bar.UpdateCommandStates();
    ASSERT_TRUE(bar.Action(CHTMLBar::kCopyCoordinates)->isEnabled());
    bar.Action(CHTMLBar::kCopyCoordinates)->trigger();
    EXPECT_EQ(Value("XAddr"), QStringLiteral("33"));
}

// Exec of a move at a feed whose block gives no F, where the program has set none before it, is
// told why it cannot run instead of being run into the run's error.
TEST_F(HelpTest, ExecOfAFeedMoveWithoutAnyFeedSaysSoBeforeItRuns)
{
    letters['X' - 'A'] = 10;
    std::vector<QString> executed, refused;
    bar.m_hooks.executeText = [&](const QString& t) { executed.push_back(t); };
    bar.m_hooks.refuse = [&](const QString& t) { refused.push_back(t); };
    Show();
    bar.Action(CHTMLBar::kExec)->trigger();
    EXPECT_TRUE(executed.empty());
    EXPECT_EQ(refused, std::vector<QString>{QString::fromUtf8("Nebyla definována rychlost posuvu F")});

    params[124] = 0.15;
    Show();
    bar.Action(CHTMLBar::kExec)->trigger();
    EXPECT_EQ(executed, std::vector<QString>{QStringLiteral("G01 X 10\n")});
    EXPECT_EQ(refused.size(), 1u);
}

TEST_F(HelpTest, TypedPageFieldsReachTheBlockTextAndSurviveNavigation)
{
    letters['X' - 'A'] = 10;
    bar.resize(500, 600);
    bar.show();
    Show();
    CDHTMLHelp* view = bar.GetView();
    std::vector<QString> inserted;
    bar.m_hooks.isManualMode = [] { return false; };
    bar.m_hooks.isBusy = [] { return false; };
    bar.m_hooks.insertAtCaretLine = [&](const QString& t) { inserted.push_back(t); };

    // Each input of the page is a visible field over its cell, holding the element's value.
    QLineEdit* x = view->InputField(QStringLiteral("XAddr"));
    QLineEdit* z = view->InputField(QStringLiteral("ZAddr"));
    QLineEdit* p = view->InputField(QStringLiteral("P00"));
    ASSERT_TRUE(x && z && p);
    EXPECT_TRUE(x->isVisible());
    EXPECT_EQ(x->text(), QStringLiteral("10"));
    // As wide as its cell of ten characters at least.
    EXPECT_GT(x->width(), 6 * x->fontMetrics().horizontalAdvance(QLatin1Char('0')));
    EXPECT_NE(x->geometry().topLeft(), z->geometry().topLeft());
    EXPECT_EQ(view->InputField(QStringLiteral("XAct")), nullptr);  // a shown value, not an input

    // Typed as a user types: keys into the fields.
    QTest::mouseClick(z, Qt::LeftButton);
    QTest::keyClicks(z, QStringLiteral("-2.5"));
    x->selectAll();
    QTest::keyClicks(x, QStringLiteral("12"));
    QTest::keyClicks(p, QStringLiteral("7"));
    EXPECT_EQ(Value("ZAddr"), QStringLiteral("-2.5"));
    bar.Action(CHTMLBar::kInsertLine)->trigger();
    EXPECT_EQ(inserted, std::vector<QString>{QStringLiteral("G01 X 12 Z -2.5 P00 = 7;\n")});

    // Reading the page into the values takes what was typed; a refresh without new values keeps it.
    view->UpdateData(true);
    EXPECT_EQ(view->Letter('Z' - 'A'), -2.5);
    view->UpdateData(false);
    EXPECT_EQ(z->text(), QStringLiteral("-2.5"));

    // A value written to the page shows in its field; going away and back restores the typed page.
    view->SetAddress(QLatin1Char('Q'), 4);
    EXPECT_EQ(view->InputField(QStringLiteral("QAddr"))->text(), QStringLiteral("4"));
    view->Navigate(PageUrl("Main.htm"));
    EXPECT_EQ(view->InputField(QStringLiteral("XAddr")), nullptr);
    ASSERT_TRUE(view->GoBack());
    ASSERT_NE(view->InputField(QStringLiteral("ZAddr")), nullptr);
    EXPECT_EQ(view->InputField(QStringLiteral("ZAddr"))->text(), QStringLiteral("-2.5"));
}

TEST(HelpPages, ShippedPagesCarryTheElementsThePaneFills)
{
    CHTMLBar bar;
    bar.GetView()->SetSystemFolder(QStringLiteral(ZELVO_BIN_DIR "/System"));
    std::array<double, 26> letters;
    letters.fill(INVALID_VALUE);
    letters['X' - 'A'] = 40;
    letters['Z' - 'A'] = -5;
    letters['F' - 'A'] = 0.2;
    std::array<double, 150> params;
    params.fill(INVALID_VALUE);
    params[124] = 0.2;
    bar.ShowHelp(QStringLiteral("G01.htm"), QStringLiteral(".KP"), letters.data(), 26, params.data(), 150);
    QCoreApplication::processEvents();
    CDHTMLHelp* view = bar.GetView();
    EXPECT_EQ(view->BuildFunctionText(), QStringLiteral("G01 X 40 Z -5 F 0.2\n"));
    EXPECT_EQ(view->GetElementValue(QStringLiteral("FAct")), QStringLiteral("0.2"));
    EXPECT_TRUE(view->GetElement(QStringLiteral("XButton")));
    for (const char* page : {"M03.htm", "G96.htm"})
        EXPECT_EQ(view->ShowHelp(QString::fromLatin1(page), QStringLiteral("KP"), nullptr, 0, nullptr, 0), 1) << page;
    view->ShowFunctions(QStringLiteral("kp"));
    EXPECT_TRUE(view->CurrentUrl().endsWith(QStringLiteral("/HTMLHelp/KP/Func.htm")));
    view->ShowMain(QStringLiteral(".KP"));
    EXPECT_EQ(view->DocumentTitle(), QString::fromUtf8("Obsah nápovědy"));
}

}  // namespace

// However narrow the pane, every button of its toolbar stays within it (they wrap onto more rows),
// and the page starts below the last row.
TEST_F(HelpTest, NarrowPaneWrapsItsButtonsInsteadOfHidingThem)
{
    const int commands[] = {CHTMLBar::kBack, CHTMLBar::kForward, CHTMLBar::kContents, CHTMLBar::kGFunctions,
                            CHTMLBar::kMFunctions, CHTMLBar::kCopyCoordinates, CHTMLBar::kReplaceLine,
                            CHTMLBar::kInsertLine, CHTMLBar::kExec, CHTMLBar::kSimulateFunction,
                            CHTMLBar::kSimulateProgram};
    for (int width : {1200, 450, 260}) {
        bar.resize(width, 500);
        bar.show();
        QCoreApplication::processEvents();
        const QRect body = bar.widget()->rect();
        int lowest = 0;
        for (int command : commands) {
            QToolButton* button = bar.Button(command);
            ASSERT_NE(button, nullptr);
            EXPECT_TRUE(button->isVisible()) << width << " " << command;
            const QRect place(button->mapTo(bar.widget(), QPoint(0, 0)), button->size());
            EXPECT_TRUE(body.contains(place)) << width << " " << command;
            lowest = std::max(lowest, place.bottom());
        }
        EXPECT_GT(bar.GetView()->geometry().top(), lowest) << width;
    }
}

// The editing control and the program editor window offscreen: the lexer limit, the keyword sets,
// bookmarks and breakpoints, margin clicks with each button, right and middle presses that keep
// caret and selection, replace-all, and calls from another thread.
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "app/program_editor.h"
#include "app/scintilla_wnd.h"
#include "tests/support/wait_until.h"

namespace {

class EditorFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        editor = std::make_unique<CScintillaMFCWnd>(nullptr);
        editor->resize(600, 400);
        editor->show();
        QApplication::processEvents();
    }
    void SetText(const std::string& text) { editor->SetText(text); }
    long Send(unsigned message, unsigned long w = 0, long l = 0) { return editor->SendScintilla(message, w, l); }
    // A point in the text area of a 0-based line.
    QPoint TextPoint(int line0, int x)
    {
        const long pos = Send(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line0));
        const int y = int(Send(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0, pos)) + 3;
        return QPoint(x, y);
    }
    std::unique_ptr<CScintillaMFCWnd> editor;
};

using Editor = EditorFixture;

}  // namespace

TEST_F(Editor, LexerStopsAtTheLimit)
{
    struct Case {
        size_t size;
        int lexer;
    };
    editor->SetLexLimit(100);
    const Case cases[] = {{99, CScintillaWnd::kLexerCppNoCase},
                          {100, CScintillaWnd::kLexerNull},
                          {150, CScintillaWnd::kLexerNull},
                          {10, CScintillaWnd::kLexerCppNoCase}};
    for (const Case& c : cases) {
        SetText(std::string(c.size, 'a'));
        editor->SetupLexer(0);
        EXPECT_EQ(Send(QsciScintillaBase::SCI_GETLEXER), c.lexer) << c.size;
    }
}

TEST_F(Editor, KeywordSetsColourWordsWithoutRegardToCase)
{
    SetText("WHILE P1 < pi\n% comment? sqrt(2)\n");
    editor->SetupLexer(0);
    Send(QsciScintillaBase::SCI_COLOURISE, 0, -1);
    EXPECT_EQ(Send(QsciScintillaBase::SCI_GETLEXER), CScintillaWnd::kLexerCppNoCase);
    EXPECT_EQ(Send(QsciScintillaBase::SCI_GETSTYLEAT, 0), 5);    // WHILE: keyword set 0
    EXPECT_EQ(Send(QsciScintillaBase::SCI_GETSTYLEAT, 11), 19);  // pi: keyword set 3
    const long sqrtAt = Send(QsciScintillaBase::SCI_POSITIONFROMLINE, 1) + 11;
    EXPECT_EQ(Send(QsciScintillaBase::SCI_GETSTYLEAT, static_cast<unsigned long>(sqrtAt)), 5);
    EXPECT_EQ(Send(QsciScintillaBase::SCI_STYLEGETFORE, 5), 0xB48246);
    EXPECT_EQ(Send(QsciScintillaBase::SCI_STYLEGETBOLD, 19), 1);
    // Set up again on a lexer that is already there: the styles are left as they are.
    Send(QsciScintillaBase::SCI_STYLESETFORE, 5, 0x123456);
    editor->SetupLexer(0);
    EXPECT_EQ(Send(QsciScintillaBase::SCI_STYLEGETFORE, 5), 0x123456);
}

TEST_F(Editor, BookmarksAndBreakpointsByLine)
{
    SetText("a\nb\nc\nd\n");
    editor->AddBreakpoint(1);
    editor->AddBreakpoint(3);
    EXPECT_EQ(editor->GetBreakpointLines(), (std::vector<int>{1, 3}));
    editor->DeleteBreakpoint(1);
    EXPECT_FALSE(editor->HasBreakpoint(1));
    EXPECT_TRUE(editor->HasBreakpoint(3));

    editor->AddBookmark(2);
    editor->AddBookmark(4);
    editor->GotoLine(1);
    EXPECT_EQ(editor->NextBookmark(), 1);  // 0-based line of the bookmark on line 2
    EXPECT_EQ(editor->GetCurrentLine(), 2);
    EXPECT_EQ(editor->NextBookmark(), 3);
    EXPECT_EQ(editor->NextBookmark(), -1);  // no wrap: the caret stays
    EXPECT_EQ(editor->GetCurrentLine(), 4);
    EXPECT_EQ(editor->PreviousBookmark(), 1);
    editor->ClearBookmarks();
    EXPECT_FALSE(editor->HasBookmark(2));

    editor->MarkLine(2, true);
    EXPECT_EQ(Send(QsciScintillaBase::SCI_MARKERGET, 2) & 0xC, 0xC);
    editor->MarkLine(0, false);
    EXPECT_EQ(Send(QsciScintillaBase::SCI_MARKERGET, 2) & 0xC, 0);
    EXPECT_EQ(editor->MarkedLine(), 0);
    editor->ClearMarkedLine();
    EXPECT_EQ(editor->MarkedLine(), -1);
}

TEST_F(Editor, MarginClicksCarryTheButton)
{
    SetText("l1\nl2\nl3\nl4\nl5\nl6\nl7\nl8\n");
    Send(QsciScintillaBase::SCI_SETSEL, 0, 2);
    std::vector<std::pair<int, int>> clicks;  // margin, button
    QObject::connect(editor.get(), &CScintillaWnd::marginClicked, editor.get(),
                     [&](long, int margin, int button, Qt::KeyboardModifiers) {
                         clicks.push_back({margin, button});
                     });
    QWidget* area = editor->viewport();
    const QPoint line7 = TextPoint(6, 5);
    QTest::mouseClick(area, Qt::LeftButton, {}, line7);
    EXPECT_TRUE(editor->HasBookmark(7));
    QTest::mouseClick(area, Qt::LeftButton, {}, line7);
    EXPECT_FALSE(editor->HasBookmark(7));
    QTest::mouseClick(area, Qt::RightButton, {}, line7);
    EXPECT_TRUE(editor->HasBreakpoint(7));
    QTest::mouseClick(area, Qt::MiddleButton, {}, line7);
    EXPECT_TRUE(editor->HasBreakpoint(7));
    EXPECT_FALSE(editor->HasBookmark(7));
    EXPECT_EQ(clicks, (std::vector<std::pair<int, int>>{{1, 1}, {1, 1}, {1, 2}, {1, 4}}));
    // A press on the margin's edge is no margin click.
    clicks.clear();
    QTest::mousePress(area, Qt::MiddleButton, {}, TextPoint(6, CScintillaWnd::kSymbolMarginWidth));
    EXPECT_TRUE(clicks.empty());
    // None of them moved the selection.
    EXPECT_EQ(editor->GetSelectionStart(), 0);
    EXPECT_EQ(editor->GetSelectionEnd(), 2);
}

TEST_F(Editor, RightAndMiddlePressesKeepCaretAndSelection)
{
    SetText("G00 X10 Z5\nG01 X20\n");
    Send(QsciScintillaBase::SCI_SETSEL, 2, 6);
    QWidget* area = editor->viewport();
    QTest::mouseClick(area, Qt::MiddleButton, {}, TextPoint(1, 60));
    EXPECT_EQ(editor->GetSelectionStart(), 2);
    EXPECT_EQ(editor->GetSelectionEnd(), 6);
    bool rightPress = false;
    QObject::connect(editor.get(), &CScintillaWnd::rightPressed, editor.get(), [&] { rightPress = true; });
    // The editor's own menu opens on a right press in the text; close it as soon as it shows.
    QTimer::singleShot(0, [] {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    });
    QTest::mousePress(area, Qt::RightButton, {}, TextPoint(1, 60));
    EXPECT_TRUE(rightPress);
    EXPECT_EQ(editor->GetSelectionStart(), 2);
    EXPECT_EQ(editor->GetSelectionEnd(), 6);
    QTest::mouseRelease(area, Qt::RightButton, {}, TextPoint(1, 60));
    // A left press does move the caret.
    QTest::mouseClick(area, Qt::LeftButton, {}, TextPoint(1, 60));
    EXPECT_EQ(editor->GetSelectionStart(), editor->GetSelectionEnd());
}

TEST_F(Editor, ContextMenuHasTheProgramsCommands)
{
    SetText("abc");
    std::unique_ptr<QMenu> menu(editor->CreateContextMenu());
    QStringList labels;
    for (QAction* action : menu->actions())
        labels << action->text();
    EXPECT_EQ(labels.first(), "&Zpět\tCtrl+Z");
    EXPECT_TRUE(labels.contains("&Najít...\tCtrl+F"));
    EXPECT_EQ(labels.last(), "Zál&ožky");
    EXPECT_EQ(menu->actions().last()->menu()->actions().size(), 5);
}

TEST_F(Editor, ReplaceAllCountsUndoesInOneStepAndNeverStalls)
{
    struct Case {
        const char* text;
        const char* find;
        const char* replace;
        unsigned flags;
        int count;
        const char* result;
    };
    const Case cases[] = {
        {"G01 X1\nG01 X2\nG00 X3\n", "G01", "G02", 0, 2, "G02 X1\nG02 X2\nG00 X3\n"},
        {"aaa", "a", "aa", 0, 3, "aaaaaa"},
        {"abc", "", "z", 0, 0, "abc"},                                      // empty search text refused
        {"abc", "x*", "-", QsciScintillaBase::SCFIND_REGEXP, 3, "-a-b-c"},  // empty matches advance
        {"X1 x2", "x", "Y", QsciScintillaBase::SCFIND_MATCHCASE, 1, "X1 Y2"},
    };
    for (const Case& c : cases) {
        SetText(c.text);
        Send(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
        editor->SetSearchFlags(c.flags);
        EXPECT_EQ(editor->ReplaceAll(c.find, c.replace, false), c.count) << c.text << " / " << c.find;
        EXPECT_EQ(editor->GetText(), c.result);
        if (c.count > 0) {
            editor->Undo();
            EXPECT_EQ(editor->GetText(), c.text);  // one undo restores everything
        }
    }
    // In the selection only.
    SetText("a a a a");
    editor->SetSearchFlags(0);
    Send(QsciScintillaBase::SCI_SETSEL, 2, 5);
    EXPECT_EQ(editor->ReplaceAll("a", "b", true), 2);
    EXPECT_EQ(editor->GetText(), "a b b a");
}

TEST_F(Editor, TitlesCarryModifiedAndReadOnlyMarks)
{
    SetText("x");
    editor->SetReadOnly(true);
    EXPECT_TRUE(editor->GetLongTitle().endsWith(" * <R>"));
    EXPECT_TRUE(editor->IsReadOnly());
}

// The help pane's block, given with "\n", replaces the caret line (or goes before it) with the
// program's own line ends: those of that line, or of the line before a last line without one.
TEST_F(Editor, HelpBlocksTakeTheProgramsLineEnds)
{
    struct Case {
        const char* text;
        int line;  // the caret line, from 1
        bool replace;
        const char* result;
    };
    const Case cases[] = {
        {"N1\r\nN2\r\nN3\r\n", 2, true, "N1\r\nG01 X 10\r\nN3\r\n"},
        {"N1\r\nN2", 2, true, "N1\r\nG01 X 10\r\n"},
        {"N1\rN2\r", 1, true, "G01 X 10\rN2\r"},
        {"N1\nN2\n", 1, true, "G01 X 10\nN2\n"},
        {"N1", 1, true, "G01 X 10\n"},
        {"N1\r\nN2\r\n", 2, false, "N1\r\nG01 X 10\r\nN2\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.replace ? " replaced" : " inserted"));
        SetText(c.text);
        Send(QsciScintillaBase::SCI_GOTOLINE, static_cast<unsigned long>(c.line - 1));
        if (c.replace)
            editor->ReplaceCaretLine(QStringLiteral("G01 X 10\n"));
        else
            editor->InsertAtCaretLine(QStringLiteral("G01 X 10\n"));
        EXPECT_EQ(editor->GetTextBytes(), c.result);
    }
}

// An untouched editor goes quiet: its idle timer stops and the caret stops blinking; a key starts
// both again.
TEST_F(Editor, IdleEditorStopsItsTimerAndBlinkUntilTheNextKey)
{
    SetText("G01 X1\n");
    const long period = Send(QsciScintillaBase::SCI_GETCARETPERIOD);
    ASSERT_GT(period, 0);
    editor->RestartIdleCount();
    for (int ms = 0; ms < CScintillaMFCWnd::kQuietAfterMs - CScintillaMFCWnd::kIdleTimerMs;
         ms += CScintillaMFCWnd::kIdleTimerMs)
        editor->OnIdleTick();
    EXPECT_TRUE(editor->IdleTimerRunning()) << "still counting just before the quiet time";
    EXPECT_EQ(Send(QsciScintillaBase::SCI_GETCARETPERIOD), period);
    editor->OnIdleTick();
    EXPECT_FALSE(editor->IdleTimerRunning());
    EXPECT_EQ(Send(QsciScintillaBase::SCI_GETCARETPERIOD), 0) << "a steady caret";
    editor->OnIdleTick();  // a tick already queued changes nothing
    EXPECT_FALSE(editor->IdleTimerRunning());

    QTest::keyClick(editor.get(), Qt::Key_End);
    EXPECT_TRUE(editor->IdleTimerRunning());
    EXPECT_EQ(Send(QsciScintillaBase::SCI_GETCARETPERIOD), period);
}

TEST(EditorThreads, OperationsFromAnotherThreadReachTheControl)
{
    CScintillaMFCWnd editor(nullptr);
    editor.SetText("a\nb\nc\n");
    std::atomic<bool> done{false};
    std::vector<int> lines;
    std::string text;
    std::thread worker([&] {
        editor.AddBreakpoint(2);
        editor.MarkLine(1, true);
        lines = editor.GetBreakpointLines();
        text = editor.GetText();
        done = true;
    });
    EXPECT_TRUE(testsupport::WaitUntil([&] { return done.load(); },
                                       [] { QApplication::processEvents(QEventLoop::AllEvents, 5); }));
    worker.join();
    EXPECT_EQ(lines, std::vector<int>{2});
    EXPECT_EQ(text, "a\nb\nc\n");
    EXPECT_EQ(editor.MarkedLine(), 1);
}

// The find, replace and go-to-line dialogs offscreen over a real editor, and the frame that opens
// them over the active program.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/find_dialogs.h"
#include "app/program_editor.h"
#include "tests/app/app_fixture.h"
#include "tests/support/mnemonics.h"
#include "tests/support/temp_folder.h"
#include "widgets/calculator_edit.h"

namespace {

// Drives the find, replace and go-to-line dialogs against one live editor, clicking their buttons
// and reading the outcome back from the editor. Each test starts with empty histories and a new
// editor, puts text and a selection into it with SetText, and gets a dialog tied to it from Open.
// Positions are zero-based offsets with an exclusive end, so in "ab ab" the second match is 3 to
// 5. The editor belongs to the fixture and so outlives the dialogs a test holds as locals.
class FindDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The histories are shared by the dialogs and outlive them. Without this, a text searched
        // in one test would turn up in the exact list comparisons of the next.
        find_replace::FindHistory().clear();
        find_replace::ReplaceHistory().clear();
        editor = std::make_unique<CScintillaMFCWnd>(nullptr);
        editor->resize(600, 400);
        editor->show();
    }
    void SetText(const std::string& text, long selectionStart, long selectionEnd)
    {
        editor->SetText(text);
        // SCI_SETSEL takes the anchor first and the caret second, so the caret ends up at
        // selectionEnd; equal values give a bare caret.
        editor->SendScintilla(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(selectionStart), selectionEnd);
    }
    std::pair<long, long> Selection() { return {editor->GetSelectionStart(), editor->GetSelectionEnd()}; }
    template <class Dialog>
    std::unique_ptr<Dialog> Open()
    {
        auto dialog = std::make_unique<Dialog>();
        // The editor has to be set before Refresh, which takes a one-line selection from it as the
        // search text.
        dialog->SetEditor(editor.get());
        dialog->Refresh();
        dialog->show();
        return dialog;
    }
    static QStringList Items(const QComboBox* combo)
    {
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        return items;
    }

    std::unique_ptr<CScintillaMFCWnd> editor;
};

}  // namespace

TEST_F(FindDialogs, LabelsGiveTheirMnemonicToTheirField)
{
    EXPECT_EQ(LabelsShowingTheirAmpersand(*Open<CFindDlg>()), QStringList());
    EXPECT_EQ(LabelsShowingTheirAmpersand(*Open<CReplaceDlg>()), QStringList());
}

TEST_F(FindDialogs, FindNextStartsAfterTheCaretAndBeepsAtTheEnd)
{
    SetText("ab ab ab", 0, 0);  // the caret just before a match
    auto dialog = Open<CFindDlg>();
    // Connected before the first click, so the count covers the whole test: still 0 after two
    // hits, 1 after the search that runs off the end.
    QSignalSpy nothing(dialog.get(), &CFindReplaceBase::nothingFound);
    dialog->SearchCombo()->setCurrentText("ab");
    dialog->FindNextButton()->click();
    // Matches lie at 0-2, 3-5 and 6-8. With the caret at 0 the first one is passed over, so the
    // first click selects 3-5.
    EXPECT_EQ(Selection(), std::make_pair(3L, 5L));
    dialog->FindNextButton()->click();
    EXPECT_EQ(Selection(), std::make_pair(6L, 8L));
    EXPECT_EQ(nothing.count(), 0);
    dialog->FindNextButton()->click();
    EXPECT_EQ(nothing.count(), 1);
    EXPECT_EQ(Selection(), std::make_pair(6L, 8L));  // nothing found: the selection stays
    dialog->FindPreviousButton()->click();
    EXPECT_EQ(Selection(), std::make_pair(3L, 5L));
    // Focus can only be checked when the platform has activated the dialog; otherwise the second
    // half makes the check pass.
    EXPECT_EQ(QApplication::focusWidget() == dialog->FindPreviousButton() || !dialog->isActiveWindow(), true);
}

TEST_F(FindDialogs, CheckBoxesBecomeTheEditorsSearchFlags)
{
    SetText("Ab abc ab", 0, 0);
    auto dialog = Open<CFindDlg>();
    dialog->SearchCombo()->setCurrentText("ab");
    dialog->WholeWordBox()->setChecked(true);
    dialog->MatchCaseBox()->setChecked(true);
    dialog->FindNextButton()->click();
    EXPECT_EQ(editor->SearchFlags(), find_replace::kWholeWord | find_replace::kMatchCase);
    EXPECT_EQ(Selection(), std::make_pair(7L, 9L));  // not "Ab", not inside "abc"
    dialog->WholeWordBox()->setChecked(false);
    dialog->MatchCaseBox()->setChecked(false);
    dialog->RegExpBox()->setChecked(true);
    dialog->SearchCombo()->setCurrentText("a[b]c");
    // Searching back from 7-9 finds "abc" at 3-6. The text "a[b]c" does not occur literally, so
    // only a regular expression search can match it.
    dialog->FindPreviousButton()->click();
    EXPECT_EQ(editor->SearchFlags(), find_replace::kRegExp);
    EXPECT_EQ(Selection(), std::make_pair(3L, 6L));
}

TEST_F(FindDialogs, HistoryHoldsEachTextOnceNewestFirstForBothDialogs)
{
    SetText("ab AB ab", 0, 0);
    auto find = Open<CFindDlg>();
    // The repeated "ab" adds nothing, "AB" counts as a different text, and the last "ab" moves
    // back to the front. The drop-down list shows the same two texts in a different order from the
    // history.
    for (const char* text : {"ab", "ab", "AB", "ab"}) {
        find->SearchCombo()->setCurrentText(text);
        find->FindNextButton()->click();
    }
    EXPECT_EQ(find_replace::FindHistory(), (QStringList{"ab", "AB"}));
    EXPECT_EQ(Items(find->SearchCombo()), (QStringList{"AB", "ab"}));
    // The replace dialog offers the same search texts; a one-line selection is the search text.
    editor->SendScintilla(QsciScintillaBase::SCI_SETSEL, 3UL, 5L);
    auto replace = Open<CReplaceDlg>();
    EXPECT_EQ(Items(replace->SearchCombo()), (QStringList{"AB", "ab"}));
    EXPECT_EQ(replace->SearchCombo()->currentText(), "AB");
    // A selection over two lines leaves the text as it was.
    SetText("ab\nab", 0, 5);
    // The selection 0-5 spans the line break, so Refresh must keep "AB" rather than take a search
    // text of two lines.
    replace->Refresh();
    EXPECT_EQ(replace->SearchCombo()->currentText(), "AB");
}

TEST_F(FindDialogs, ReplaceGoesOnAfterTheReplacementWhateverItsLength)
{
    SetText("abcd abcd abcd", 0, 4);
    auto dialog = Open<CReplaceDlg>();
    dialog->SearchCombo()->setCurrentText("abcd");
    dialog->ReplaceCombo()->setCurrentText("x");
    dialog->ReplaceButton()->click();
    EXPECT_EQ(editor->GetText(), "x abcd abcd");
    // The replacement shortens the text by three, moving the second match from 5-9 to 2-6.
    // Searching on from the old end, 4, would start inside that match and jump to 7-11.
    EXPECT_EQ(Selection(), std::make_pair(2L, 6L));  // the next match, none skipped
    // Backwards after "previous": the caret goes to the replacement's start.
    editor->SendScintilla(QsciScintillaBase::SCI_SETSEL, 7UL, 11L);
    // Besides moving to 2-6, this click sets the direction that the next Replace follows: with
    // 7-11 selected again, it replaces there and steps back to 2-6.
    dialog->FindPreviousButton()->click();
    EXPECT_EQ(Selection(), std::make_pair(2L, 6L));
    editor->SendScintilla(QsciScintillaBase::SCI_SETSEL, 7UL, 11L);
    dialog->ReplaceButton()->click();
    EXPECT_EQ(editor->GetText(), "x abcd x");
    EXPECT_EQ(Selection(), std::make_pair(2L, 6L));
    EXPECT_EQ(find_replace::ReplaceHistory(), QStringList{"x"});
}

TEST_F(FindDialogs, ReplaceWithNothingSelectedInsertsAtTheCaretAndMovesOn)
{
    SetText("x ab ab", 0, 0);
    auto dialog = Open<CReplaceDlg>();
    dialog->SearchCombo()->setCurrentText("ab");
    dialog->ReplaceCombo()->setCurrentText("Q");
    dialog->ReplaceButton()->click();
    EXPECT_EQ(editor->GetText(), "Qx ab ab");
    // The inserted "Q" shifts the first match from 2-4 to 3-5.
    EXPECT_EQ(Selection(), std::make_pair(3L, 5L));
}

TEST_F(FindDialogs, SelectionOnlyLeavesReplaceAllAloneAndReplacesInsideTheSelection)
{
    SetText("ab ab ab ab", 3, 8);
    auto dialog = Open<CReplaceDlg>();
    dialog->SearchCombo()->setCurrentText("ab");
    dialog->ReplaceCombo()->setCurrentText("xyz");
    dialog->SelectionOnlyBox()->click();
    EXPECT_FALSE(dialog->FindNextButton()->isEnabled());
    EXPECT_FALSE(dialog->FindPreviousButton()->isEnabled());
    EXPECT_FALSE(dialog->ReplaceButton()->isEnabled());
    EXPECT_TRUE(dialog->ReplaceAllButton()->isEnabled());
    dialog->ReplaceAllButton()->click();
    // The selection 3-8 covers the second and third "ab" only, so the outer two stay and the count
    // is 2.
    EXPECT_EQ(editor->GetText(), "ab xyz xyz ab");
    EXPECT_EQ(dialog->LastReplaceCount(), 2);
    EXPECT_EQ(find_replace::FindHistory(), QStringList{"ab"});
    EXPECT_EQ(find_replace::ReplaceHistory(), QStringList{"xyz"});
    // Off again: everything works on the whole text; one undo step takes it all back.
    dialog->SelectionOnlyBox()->click();
    EXPECT_TRUE(dialog->ReplaceButton()->isEnabled());
    dialog->ReplaceAllButton()->click();
    EXPECT_EQ(editor->GetText(), "xyz xyz xyz xyz");
    // The last Replace All changed the first and the fourth "ab". One undo restores both and
    // leaves the earlier replacement inside the selection alone.
    editor->Undo();
    EXPECT_EQ(editor->GetText(), "ab xyz xyz ab");
}

TEST_F(FindDialogs, ReplaceAllWithAnEmptySearchTextChangesNothing)
{
    SetText("ab", 0, 0);
    auto dialog = Open<CReplaceDlg>();
    dialog->SearchCombo()->setCurrentText("");
    dialog->ReplaceCombo()->setCurrentText("x");
    dialog->ReplaceAllButton()->click();
    EXPECT_EQ(editor->GetText(), "ab");
    // An empty search text must not enter the history either.
    EXPECT_TRUE(find_replace::FindHistory().isEmpty());
}

TEST_F(FindDialogs, GoToLineTakesAnExpressionTypedIntoItsField)
{
    std::string text;
    for (int i = 1; i <= 30; ++i)
        text += "N" + std::to_string(i) + "\n";
    SetText(text, 0, 0);
    editor->GotoLine(4);
    // The command opens the dialog over the caret line; keys answer it.
    QString shown;
    // Queued before the command runs, because the command blocks in the modal dialog and only that
    // dialog's event loop can fire the timer.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<CGotoLineDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        shown = dialog->LineField()->text();
        // Typing before the field's text is selected would add to the "4" instead of replacing it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->LineField()->selectedText() == shown; }));
        QTest::keyClicks(dialog->LineField(), "10+5");  // replaces the selected text
        QTest::keyClick(dialog->LineField(), Qt::Key_Return);
    });
    EXPECT_TRUE(editor->OnCommand(edit_cmd::kGotoLine));
    EXPECT_EQ(shown, "4");
    EXPECT_EQ(editor->GetCurrentLine(), 15);

    struct Case {
        const char* typed;
        int line;
    } cases[] = {{"7.9", 7}, {"2*3", 6}, {"0", 1}, {"-5", 1}, {"99", 31}, {"1e12", 31}};
    for (const Case& c : cases) {
        CGotoLineDlg dialog;
        // The dialog is never executed here, so its initialisation is called by hand, before the
        // typed text is set; m_line is read only after accept.
        dialog.OnInitDialog();
        dialog.LineField()->setText(c.typed);
        dialog.accept();
        editor->GotoLine(dialog.m_line);
        EXPECT_EQ(editor->GetCurrentLine(), c.line) << c.typed;
    }
}

// ---- the frame opens them ----

using FrameFindDialogs = AppFixture;

TEST_F(FrameFindDialogs, OneDialogAtATimeFollowingTheActiveEditor)
{
    Ready();
    testsupport::TempFolder folder;
    Pane()->OpenFile(folder.Write("a.kp", "G00 X1\n").string());
    // The remembered positions are shared state; -1, -1 clears them so that the dialog opens at
    // its default place.
    find_replace::UserPosition(find_replace::kFind) = find_replace::UserPosition(find_replace::kReplace) = {-1, -1};
    frame->OnCommand(57636);
    ASSERT_NE(frame->FindDialog(), nullptr);
    EXPECT_TRUE(frame->FindDialog()->isVisible());
    // First opened where the frame puts it: near the top right of the editor pane.
    const QPoint editorTopRight = Pane()->mapToGlobal(QPoint(Pane()->width(), 0));
    EXPECT_EQ(frame->FindDialog()->pos(), find_replace::DefaultPosition(find_replace::kFind));
    EXPECT_LT(frame->FindDialog()->pos().x(), editorTopRight.x());
    EXPECT_GT(frame->FindDialog()->pos().x(), editorTopRight.x() - 500);
    EXPECT_EQ(frame->FindDialog()->Editor(), Pane()->GetActiveEditor());
    // Replace closes find.
    frame->OnCommand(57641);
    QApplication::processEvents();
    EXPECT_EQ(frame->FindDialog(), nullptr);
    ASSERT_NE(frame->ReplaceDialog(), nullptr);
    // Another program becomes active: the open dialog searches it.
    Pane()->OpenFile(folder.Write("b.kp", "G00 X2\n").string());
    // The dialog was not reopened: opening another program alone has to point it at the new
    // editor.
    EXPECT_EQ(frame->ReplaceDialog()->Editor(), Pane()->GetActiveEditor());
    // Closed from its title bar the dialog goes; Close only hides it, and it opens again where
    // the user left it.
    frame->ReplaceDialog()->move(123, 45);
    frame->ReplaceDialog()->CloseButton()->click();
    ASSERT_NE(frame->ReplaceDialog(), nullptr);
    EXPECT_FALSE(frame->ReplaceDialog()->isVisible());
    frame->OnCommand(57641);
    EXPECT_TRUE(frame->ReplaceDialog()->isVisible());
    EXPECT_EQ(frame->ReplaceDialog()->pos(), QPoint(123, 45));
    frame->ReplaceDialog()->close();
    // Unlike the Close button, closing the window destroys the dialog, and that may take a few
    // turns of the event loop.
    EXPECT_TRUE(PumpUntil([&] { return frame->ReplaceDialog() == nullptr; }));
    // Without an editor no dialog stays.
    frame->OnCommand(57636);
    ASSERT_NE(frame->FindDialog(), nullptr);
    while (Pane()->TabCount() > 0)
        Pane()->CloseActiveFile();
    // The test runs no event loop in between: the dialog must be gone once the last tab is closed,
    // or it would still refer to an editor that no longer exists.
    EXPECT_EQ(frame->FindDialog(), nullptr);
}

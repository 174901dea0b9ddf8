// The line-rewriting commands on the editing component: whole lines of the selection, one undo step
// for each, the caret back on its line, and nothing done in a read-only text.
#include "app/editor_text_commands.h"

#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

namespace {

using Sci = QsciScintillaBase;

void Select(QsciScintilla& editor, int from, int to)
{
    editor.SendScintilla(Sci::SCI_SETSEL, static_cast<unsigned long>(from), static_cast<long>(to));
}

TEST(EditorTextCommands, CommentAndUncommentTheSelectedLinesAsOneUndoStep)
{
    QsciScintilla editor;
    const QString original = QStringLiteral("  G01 X10\nG29\nM03\nM30\n");
    editor.setText(original);
    Select(editor, 4, 12);  // from inside line 0 to inside line 1
    ASSERT_TRUE(editorcmd::CommentSelection(editor));
    EXPECT_EQ(editor.text(), QStringLiteral("//  G01 X10\nG29\nM03\nM30\n"));
    editor.undo();
    EXPECT_EQ(editor.text(), original);

    Select(editor, 0, 14);  // the selection ends at the start of line 2: that line stays
    ASSERT_TRUE(editorcmd::CommentSelection(editor));
    EXPECT_EQ(editor.text(), QStringLiteral("//  G01 X10\nG29\nM03\nM30\n"));
    Select(editor, 0, int(editor.length()));
    ASSERT_TRUE(editorcmd::UncommentSelection(editor));
    EXPECT_EQ(editor.text(), original);

    Select(editor, 3, 3);
    EXPECT_FALSE(editorcmd::CommentSelection(editor));  // no selection, no change
    editor.setReadOnly(true);
    Select(editor, 0, 5);
    EXPECT_FALSE(editorcmd::CommentSelection(editor));
    EXPECT_FALSE(editorcmd::Renumber(editor, 10, 10, 3));
    EXPECT_EQ(editor.text(), original);
}

TEST(EditorTextCommands, RenumberTheWholeTextOrTheSelectedLines)
{
    QsciScintilla editor;
    editor.setText(QStringLiteral("N5 G01\nG02\n// note\nN7\nM30"));
    editor.setCursorPosition(1, 0);
    ASSERT_TRUE(editorcmd::Renumber(editor, 10, 10, 4));
    EXPECT_EQ(editor.text(), QStringLiteral("N 0010 G01\nN 0020 G02\n// note\n\nN 0030 M30"));
    int line = 0, index = 0;
    editor.getCursorPosition(&line, &index);
    EXPECT_EQ(line, 1);
    editor.undo();
    EXPECT_EQ(editor.text(), QStringLiteral("N5 G01\nG02\n// note\nN7\nM30"));

    Select(editor, 8, 9);  // inside line 1 only
    editorcmd::SelectWholeLines(editor);
    EXPECT_EQ(editor.selectedText(), QStringLiteral("G02\n"));
    ASSERT_TRUE(editorcmd::Renumber(editor, 1, 1, 2));
    EXPECT_EQ(editor.text(), QStringLiteral("N5 G01\nN 01 G02\n// note\nN7\nM30"));
}

}  // namespace

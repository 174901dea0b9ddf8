// The program editor's line-rewriting commands on the editing component: comment, uncomment and
// renumbering of the selected lines (or, for renumbering, the whole text). Each command replaces the
// lines with one replacement inside one undo action, so a single undo restores them.
#pragma once

class QsciScintilla;

namespace editorcmd {

// Extends a non-empty selection to whole lines: from the start of its first line to the end of the
// line that holds its last selected character, line end included.
void SelectWholeLines(QsciScintilla& editor);
// False (nothing changed) without a selection or in a read-only text.
bool CommentSelection(QsciScintilla& editor);
bool UncommentSelection(QsciScintilla& editor);
// The selected lines, or every line without a selection.
bool Renumber(QsciScintilla& editor, int start, int step, int digits);

}  // namespace editorcmd

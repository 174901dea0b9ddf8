// Comment, uncomment and renumbering on the editing component's 8-bit text.
#include "app/editor_text_commands.h"

#include <Qsci/qsciscintilla.h>
#include <algorithm>
#include <functional>
#include <string>

#include "app/text_operations.h"

namespace editorcmd {

namespace {

using Sci = QsciScintillaBase;

// Passes numeric arguments only. A message that carries a text pointer calls SendScintilla
// directly, as the replacement in RewriteLines does.
long Send(QsciScintilla& editor, unsigned message, unsigned long wParam = 0, long lParam = 0)
{
    return editor.SendScintilla(message, wParam, lParam);
}

int LineStart(QsciScintilla& editor, int line)
{
    const int lines = int(Send(editor, Sci::SCI_GETLINECOUNT));
    if (line >= lines)
        return int(Send(editor, Sci::SCI_GETLENGTH));
    return int(Send(editor, Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line)));
}

int LineOf(QsciScintilla& editor, int position)
{
    return int(Send(editor, Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(position)));
}

// Replaces the text of lines first to last (line ends included) by the rewritten text, as one undo
// step, then puts the caret back on its line.
bool RewriteLines(QsciScintilla& editor, int first, int last,
                  const std::function<std::string(std::string_view)>& rewrite)
{
    // The line is remembered, not the position, because the rewrite can change the length of each
    // line before the caret.
    const int caretLine = LineOf(editor, int(Send(editor, Sci::SCI_GETCURRENTPOS)));
    const int begin = LineStart(editor, first);
    const int end = LineStart(editor, last + 1);
    const QByteArray old = editor.bytes(begin, end);
    // bytes() carries the terminating zero of the component's text range.
    const std::string_view text(old.constData(), size_t(std::clamp<qsizetype>(end - begin, 0, old.size())));
    // The view points into old, which must live until the rewrite has returned its own string.
    const std::string rewritten = rewrite(text);
    editor.beginUndoAction();
    Send(editor, Sci::SCI_SETTARGETSTART, static_cast<unsigned long>(begin));
    Send(editor, Sci::SCI_SETTARGETEND, static_cast<unsigned long>(end));
    // The length goes with the text, so the replacement does not depend on a terminating zero.
    // Target start and end must both be set before this.
    editor.SendScintilla(Sci::SCI_REPLACETARGET, static_cast<unsigned long>(rewritten.size()), rewritten.c_str());
    editor.endUndoAction();
    // This puts the caret at the start of the line and drops the selection.
    Send(editor, Sci::SCI_GOTOLINE, static_cast<unsigned long>(caretLine));
    editor.setFocus();
    return true;
}

// Widens the selection to the lines it touches and hands them to RewriteLines, which does not test
// for read-only text itself.
bool RewriteSelection(QsciScintilla& editor, std::string (*rewrite)(std::string_view))
{
    const int start = int(Send(editor, Sci::SCI_GETSELECTIONSTART));
    const int end = int(Send(editor, Sci::SCI_GETSELECTIONEND));
    if (end <= start || editor.isReadOnly())
        return false;
    return RewriteLines(editor, LineOf(editor, start), LineOf(editor, end - 1), rewrite);
}

}  // namespace

void SelectWholeLines(QsciScintilla& editor)
{
    const int start = int(Send(editor, Sci::SCI_GETSELECTIONSTART));
    const int end = int(Send(editor, Sci::SCI_GETSELECTIONEND));
    if (end <= start)
        return;
    const int first = LineOf(editor, start);
    const int last = LineOf(editor, end - 1);
    // SCI_SETSEL takes the anchor first and the caret second, so the caret ends up after the last
    // line.
    Send(editor, Sci::SCI_SETSEL, static_cast<unsigned long>(LineStart(editor, first)), LineStart(editor, last + 1));
}

bool CommentSelection(QsciScintilla& editor)
{
    return RewriteSelection(editor, &textops::CommentLines);
}

bool UncommentSelection(QsciScintilla& editor)
{
    return RewriteSelection(editor, &textops::UncommentLines);
}

bool Renumber(QsciScintilla& editor, int start, int step, int digits)
{
    if (editor.isReadOnly())
        return false;
    const int selStart = int(Send(editor, Sci::SCI_GETSELECTIONSTART));
    const int selEnd = int(Send(editor, Sci::SCI_GETSELECTIONEND));
    int first = 0;
    // Line numbers count from 0, so the last line is the count less one, and RewriteLines then
    // takes the text up to its end.
    int last = int(Send(editor, Sci::SCI_GETLINECOUNT)) - 1;
    if (selEnd > selStart) {
        first = LineOf(editor, selStart);
        last = LineOf(editor, selEnd - 1);
    }
    // The lambda can capture by reference because RewriteLines calls it before returning and does
    // not keep it.
    return RewriteLines(editor, first, last,
                        [&](std::string_view text) { return textops::RenumberLines(text, start, step, digits); });
}

}  // namespace editorcmd

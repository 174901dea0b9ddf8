// Placements of the floating panes and default dialog positions.
#include "app/frame_geometry.h"

#include <algorithm>

namespace frame_geometry {

namespace {
int Width(const QRect& r)
{
    return r.width();
}
int Height(const QRect& r)
{
    return r.height();
}
}  // namespace

Rect OutputPane(const Metrics& m)
{
    const int W = Width(m.frame), H = Height(m.frame);
    // One past the last row, as Rect wants its edges; QRect::bottom() would give one less.
    const int B = m.frame.top() + H;
    const int w = int(W * 0.45);
    const int h = H / 4 - m.smallCaption - m.sizingFrame;
    const int editorRight = m.editor.left() + Width(m.editor);
    const int editorBottom = m.editor.top() + Height(m.editor);
    // The bracket is what the editor's window has beyond its client area. With the editor's left
    // at 0, its window 1000 and client 980 wide, w 450 and a 17 pixel scroll bar, x is 1000 - 20 -
    // 450 - 17 = 513.
    const int x = editorRight - (Width(m.editor) - m.editorClient.width()) - w - m.vScrollWidth;
    int y;
    if (m.manualMode)
        y = B - H / 4 - m.smallCaption;
    else
        y = editorBottom - (Height(m.editor) - m.editorClient.height()) / 2 - std::min(H / 4, m.editorClient.height());
    return {x, y, x + w - 2, y + h};
}

Rect HelpPane(const Metrics& m)
{
    const int W = Width(m.frame), H = Height(m.frame);
    const int B = m.frame.top() + H;
    const int R = m.frame.left() + W;
    const int w = 5 * W / 7;
    // tall counts the small caption in and h leaves it out. y is set from tall, so outside manual
    // mode the rectangle ends one small caption above B.
    const int tall = int(0.4 * H - m.caption);
    const int h = tall - m.smallCaption;
    int x, y;
    if (m.manualMode) {
        x = R - w - 4;
        y = B - tall - 2;
    } else {
        x = m.editor.left() + Width(m.editor) + (m.clientWidth - Width(m.editor)) - w - m.vScrollWidth;
        y = B - tall;
    }
    return {x, y, x + w - 2, y + h};
}

DialogPositions FindReplacePositions(const QRect& editor, int caption, int vScrollWidth, int workAreaBottom)
{
    const int right = editor.left() + editor.width();
    DialogPositions positions{QPoint(right - vScrollWidth - 360, editor.top() + caption),
                              QPoint(right - vScrollWidth - 440, editor.top() + caption)};
    // Keeps 300 pixels below each dialog's top: with the work area's bottom at 1040, a y of 800
    // becomes 740.
    for (QPoint* p : {&positions.find, &positions.replace}) {
        if (p->y() + 300 > workAreaBottom)
            p->setY(workAreaBottom - 300);
    }
    return positions;
}

}  // namespace frame_geometry

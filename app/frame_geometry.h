// Where the main frame floats its output and help panes and where the find and replace dialogs
// open by default: integer arithmetic on screen rectangles, without windows.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace frame_geometry {

struct Metrics {
    QRect frame;           // the frame window (screen)
    QRect editor;          // the editor pane's window (screen)
    QSize editorClient;    // the editor pane's client size
    int clientWidth = 0;   // the frame's client width
    int caption = 0;       // height of a caption
    int smallCaption = 0;  // height of a small (tool window) caption
    int sizingFrame = 0;   // height of a sizing frame
    int vScrollWidth = 0;  // width of a vertical scroll bar
    bool manualMode = false;
};

// Right and bottom edges are exclusive here: right = left + width, as the platform's rectangles.
struct Rect {
    int left, top, right, bottom;
    friend bool operator==(const Rect&, const Rect&) = default;
};

Rect OutputPane(const Metrics& m);
Rect HelpPane(const Metrics& m);

// Default top-left corners of the find and replace dialogs; workAreaBottom is the screen y of the
// bottom of the frame's work area.
struct DialogPositions {
    QPoint find, replace;
};
DialogPositions FindReplacePositions(const QRect& editor, int caption, int vScrollWidth, int workAreaBottom);

inline QRect ToQRect(const Rect& r)
{
    return QRect(QPoint(r.left, r.top), QSize(r.right - r.left, r.bottom - r.top));
}

}  // namespace frame_geometry

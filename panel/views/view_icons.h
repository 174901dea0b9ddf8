// The pictures of the icon buttons of the simulator view and the display page, one small glyph per
// icon number. Each button keeps its icon number in the property "iconId".
#pragma once

#include <QIcon>

class QAbstractButton;

namespace panel_icons {

enum IconId : int {
    kMouseZoom = 2312,
    kMouseTool = 2313,
    kMouseZero = 2314,
    kZoomIn = 6009,
    kZoomOut = 6010,
    kFaster = 6012,
    kSlower = 6013,
    kViewOutline = 6024,  // outline view, chosen
    kViewHalf = 6025,     // cut and view, chosen
    kPathOff = 6026,
    kPathOn = 6027,
    kViewOutlineOff = 6028,  // outline view, not chosen
    kViewHalfOff = 6029,     // cut and view, not chosen
    kViewSection = 6030,     // cut, chosen
    kViewSectionOff = 6031,  // cut, not chosen
    kCutAreaOn = 6032,
    kCutAreaOff = 6033,
    kArcCentresOn = 6034,
    kArcCentresOff = 6035,
};

QIcon Picture(int icon);
// The button shows the icon and keeps its number.
void SetIcon(QAbstractButton* button, int icon);
// The icon number a button shows, 0 when none.
int IconOf(const QAbstractButton* button);

}  // namespace panel_icons

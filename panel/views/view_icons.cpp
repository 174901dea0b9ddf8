// Icon pictures drawn at run time: a framed glyph in the panel's dark blue, dimmed when the icon
// stands for an option that is not chosen.
#include "panel/views/view_icons.h"

#include <QAbstractButton>
#include <QFont>
#include <QPainter>
#include <QPixmap>

namespace panel_icons {

namespace {

// Icon numbers are looked up in a table of characters and painted as small pixmaps, and the number
// is also stored on the button as a property, which is what gets read back later.
struct Glyph {
    int icon;
    const char16_t* text;
    bool dim;
};

// The chosen and unchosen forms of an option share one character and differ in dim alone, as
// kPathOn and kPathOff do.
constexpr Glyph kGlyphs[] = {
    {kMouseZoom, u"\u2315", false},     {kMouseTool, u"\u25E3", false},
    {kMouseZero, u"\u2295", false},     {kZoomIn, u"+", false},
    {kZoomOut, u"\u2212", false},       {kFaster, u"\u00BB", false},
    {kSlower, u"\u00AB", false},        {kViewOutline, u"\u25AD", false},
    {kViewHalf, u"\u25E7", false},      {kPathOff, u"\u223F", true},
    {kPathOn, u"\u223F", false},        {kViewOutlineOff, u"\u25AD", true},
    {kViewHalfOff, u"\u25E7", true},    {kViewSection, u"\u25A8", false},
    {kViewSectionOff, u"\u25A8", true}, {kCutAreaOn, u"\u25A6", false},
    {kCutAreaOff, u"\u25A6", true},     {kArcCentresOn, u"\u2299", false},
    {kArcCentresOff, u"\u2299", true},
};

}  // namespace

QIcon Picture(int icon)
{
    // A number missing from the table keeps these defaults and shows as a bright question mark.
    QString text = QStringLiteral("?");
    bool dim = false;
    for (const Glyph& g : kGlyphs) {
        if (g.icon == icon) {
            text = QString::fromUtf16(g.text);
            dim = g.dim;
        }
    }
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(16);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(dim ? QColor(150, 150, 170) : QColor(0, 0, 96));
    painter.drawText(pixmap.rect(), Qt::AlignCenter, text);
    // Painting has to end before the pixmap is copied into the icon.
    painter.end();
    return QIcon(pixmap);
}

void SetIcon(QAbstractButton* button, int icon)
{
    if (!button)
        return;
    button->setIcon(Picture(icon));
    button->setProperty("iconId", icon);
}

int IconOf(const QAbstractButton* button)
{
    // A button that never went through SetIcon has no such property, and the invalid variant
    // converts to 0, the same answer as for null.
    return button ? button->property("iconId").toInt() : 0;
}

}  // namespace panel_icons

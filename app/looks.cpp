// The looks' colours and the palettes made from them.
#include "app/looks.h"

#include <QStyle>
#include <QStyleFactory>
#include <memory>

namespace {

// The window colour of each look; the plain look keeps the style's own palette.
struct Look {
    int id;
    QRgb window;
    bool dark;
};
constexpr Look kLooks[] = {
    {211, 0xF0F0F0, false}, {212, 0xECE9D8, false}, {213, 0xE3EFFF, false}, {214, 0xEEEEF2, false},
    {215, 0xD5E3F7, false}, {216, 0x3C3C3C, true},  {217, 0xE8EAEE, false}, {218, 0xDDEEF2, false},
};
constexpr int kDefaultLookIndex = 4;

// Disabled texts in every look: a grey that stands apart from the light windows, from the dark one
// and from the enabled texts (black, or white in the dark look).
constexpr QRgb kDisabledText = 0x8C8C8C;
constexpr QRgb kDarkText = 0xFFFFFF;
constexpr QRgb kDarkBase = 0x2A2A2A;

}  // namespace

QPalette LookPalette(int id)
{
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette palette = fusion ? fusion->standardPalette() : QPalette();
    const Look* look = &kLooks[kDefaultLookIndex];
    for (const Look& entry : kLooks) {
        if (entry.id == id)
            look = &entry;
    }
    const QColor window(look->window);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::Button, window);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        palette.setColor(QPalette::Disabled, role, QColor(kDisabledText));
    if (look->dark) {
        // Set per group: a colour set for all groups would show disabled commands as enabled.
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
            palette.setColor(QPalette::Active, role, QColor(kDarkText));
            palette.setColor(QPalette::Inactive, role, QColor(kDarkText));
        }
        palette.setColor(QPalette::Base, QColor(kDarkBase));
        palette.setColor(QPalette::Light, window.lighter(150));
        palette.setColor(QPalette::Midlight, window.lighter(125));
        palette.setColor(QPalette::Mid, window.darker(130));
        palette.setColor(QPalette::Dark, window.darker(160));
        palette.setColor(QPalette::Shadow, QColor(Qt::black));
        palette.setColor(QPalette::Disabled, QPalette::Light, window);  // no etched shadow under grey text
    }
    return palette;
}

// Colour values as the controls' callers write them (0x00BBGGRR, red in the low byte) and the
// darkening that the painted frames use.
#pragma once

#include <QColor>
#include <algorithm>
#include <cstdint>

namespace widgets {

constexpr uint32_t MakeColorRef(int red, int green, int blue)
{
    return uint32_t(red & 0xFF) | (uint32_t(green & 0xFF) << 8) | (uint32_t(blue & 0xFF) << 16);
}

inline QColor FromColorRef(uint32_t colorRef)
{
    return QColor(int(colorRef & 0xFF), int((colorRef >> 8) & 0xFF), int((colorRef >> 16) & 0xFF));
}

// Each channel darkened by the same amount, stopping at 0: a channel below the amount must not
// borrow from its neighbour.
inline QColor Darkened(const QColor& color, int amount)
{
    return QColor(std::max(0, color.red() - amount), std::max(0, color.green() - amount),
                  std::max(0, color.blue() - amount), color.alpha());
}

}  // namespace widgets

// Scoped painter settings of the panel's controls (font, background mode, text colour), each
// restoring what was there before when its scope ends, and the font made from a point size.
// Used by the marked display, the owner-drawn button and the tools table.
#pragma once

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QString>
#include <optional>

#include "widgets/drawing_aids.h"

// A font built from a point size for a given painter's device.
class CMyFont : public QFont {
public:
    // Character height in device pixels = points x the device's vertical dots per inch / 72
    // (rounded), taken into the painter's logical units. A negative size gives the same font as
    // the positive one; an empty face leaves the family to the style hint (proportional sans serif,
    // or fixed pitch). The angle in degrees is kept as escapement for callers that rotate text.
    void CreateFromPoints(QPainter* painter, int points, const QString& face, bool bold = false, bool italic = false,
                          bool underline = false, bool fixedPitch = false, bool proofQuality = false, int angle = 0);

    // Escapement in tenths of a degree.
    int Escapement() const { return m_escapement; }

private:
    int m_escapement = 0;
};

// Puts a font on the painter for the guard's scope: the caller's font, or one the guard makes
// from a point size and owns.
class CSelFont : public CSelect {
public:
    CSelFont(QPainter* painter, const QFont& font);
    CSelFont(QPainter* painter, int points, const QString& face, bool bold = false, bool italic = false,
             bool underline = false, bool fixedPitch = false, bool proofQuality = false, int angle = 0);
    ~CSelFont() override;

private:
    std::optional<CMyFont> m_ownFont;
    QFont m_previous;
};

// Background mode (transparent or opaque text background) for the guard's scope.
class CSelBkMode : public CSelect {
public:
    CSelBkMode(QPainter* painter, Qt::BGMode mode);
    ~CSelBkMode() override;

private:
    Qt::BGMode m_previous;
};

// Text colour (the pen's colour; width and style stay) for the guard's scope. Every colour is
// restored, black as well.
class CSelTextColor : public CSelect {
public:
    CSelTextColor(QPainter* painter, const QColor& color);
    ~CSelTextColor() override;

private:
    QColor m_previous;
};

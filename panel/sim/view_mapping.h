// The simulator window's arithmetic without the window: model millimetres to pixels and back (Z
// horizontal, X vertical, mirrored about the axis line), the zoom table, zoom to fit, the scroll
// ranges and keeping a point in sight. The drawing window holds one and the render data uses it.
#pragma once

#include <cmath>

#include "panel/sim/geometry.h"

namespace sim {

struct PixelPoint {
    int x = 0;
    int y = 0;
    bool operator==(const PixelPoint&) const = default;
};

struct ScrollRange {
    int minimum = 0;
    int maximum = 0;
    int page = 0;
    int position = 0;
};

// Pixel values are held within +-kMaxPixelOffset, far beyond any window, so that offsets negate and
// add to origins without overflow.
inline constexpr int kMaxPixelOffset = 1 << 28;

// Halves away from zero: 2.5 gives 3, -2.5 gives -3; held within +-kMaxPixelOffset, 0 for no number.
// Inline: every line of a frame's drawing list takes four.
inline int NearestInt(double v)
{
    // A huge or non-numeric model value (a stock of 1e30, a NaN) must not become INT_MIN: callers
    // negate pixel offsets and add them to origins.
    if (!(v > -kMaxPixelOffset))
        return v < 0 ? -kMaxPixelOffset : 0;
    if (!(v < kMaxPixelOffset))
        return kMaxPixelOffset;
    return static_cast<int>(v >= 0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5));
}

// A rectangle of the model plane: Z from zMin to zMax, X from xMin to xMax (millimetres).
struct ModelBox {
    double zMin = 0.0;
    double zMax = 0.0;
    double xMin = 0.0;
    double xMax = 0.0;
};

class CViewMapping {
public:
    static constexpr int kOriginNotPlaced = 0x7FFFFFFF;
    static constexpr int kZoomCount = 45;
    static const double kZoomTable[kZoomCount];
    static constexpr double kMinScale = 0.1;
    static constexpr double kMaxScale = 1000.0;

    // The table entry at or below v (0.1 for less or for no number, 1000 for 1000 or more).
    static double SnapZoom(double v);

    int ModelZToPixel(double z) const { return originColumn + NearestInt(scale * z); }
    int ModelXToPixel(double x) const { return originRow + XToOffset(x); }
    int ModelXToPixelMirrored(double x) const { return originRow + XToOffsetMirrored(x); }
    int XToOffset(double x) const { return xFlip ? -NearestInt(scale * x) : NearestInt(scale * x); }
    int XToOffsetMirrored(double x) const { return -XToOffset(x); }
    PixelPoint ToPixel(const Point2& p) const { return {ModelZToPixel(p.x), ModelXToPixel(p.y)}; }
    PixelPoint ToPixelMirrored(const Point2& p) const { return {ModelZToPixel(p.x), ModelXToPixelMirrored(p.y)}; }
    PixelPoint ToOffset(const Point2& p) const { return {NearestInt(scale * p.x), XToOffset(p.y)}; }
    double PixelToModelZ(int column) const { return (column - originColumn) / scale; }
    double PixelToModelX(int row) const { return xFlip ? (originRow - row) / scale : (row - originRow) / scale; }

    // The origin for the stored client size: Z travel start plus the left margin from the left
    // edge (at least 20 mm), the axis in the middle.
    void SetDefaultOrigin();
    // The scale that shows the whole machine; sets the fit flag and the default origin.
    void ZoomToFit();
    // The right end of the drawing: Z travel, or the stock (and tailstock) beyond it.
    double RightEnd() const;
    ScrollRange HorizontalRange() const;
    ScrollRange VerticalRange() const;
    // Moves the origin so that the model point (x, z) lies inside the window (40 pixels in from
    // the edge it left by more than 4 pixels); true when the origin moved.
    bool EnsureVisible(double x, double z);
    // The zoom table's entry `steps` entries above (or below) the current scale, within the table.
    double StepZoom(int steps) const;
    // The scale becomes `newScale` with the model point under the pixel (column, row) staying there;
    // the picture is no longer fitted.
    void ZoomAbout(double newScale, int column, int row);
    // The scale becomes `newScale` about the window's centre where the centre shows part of `keep`;
    // otherwise about the point of `keep` nearest the centre, which stays where it is shown (or
    // comes to the window's edge from outside). A `keep` that fits the window is then moved wholly
    // into it. The picture is no longer fitted.
    void ZoomKeeping(double newScale, const ModelBox& keep);

    double scale = 2.0;
    int originColumn = 20;
    int originRow = kOriginNotPlaced;
    bool xFlip = false;    // the tool works behind the axis: positive X drawn above it
    bool fitFlag = false;  // set by zoom to fit, cleared by a zoom to a rectangle
    int clientWidth = 0;
    int clientHeight = 0;
    double leftMargin = 10.0;
    // Machine and stock extents.
    double xTravel = 200.0;  // work-area diameter
    double zTravel = 320.0;
    double zTravelStart = 0.0;
    double refX = 80.0;
    double refZ = 0.0;
    double stockD = 100.0;
    double stockL = 200.0;
    bool tailstockShown = true;
    double tailstockL = 50.0;
    double tailstockD = 30.0;
};

}  // namespace sim

// Model-to-pixel mapping, zoom and scrolling of the simulator window.
#include "panel/sim/view_mapping.h"

#include <algorithm>
#include <cmath>

namespace sim {

// Entries must stay in ascending order: SnapZoom searches for neighbouring pairs and StepZoom
// moves by index.
const double CViewMapping::kZoomTable[kZoomCount] = {
    0.1, 0.2, 0.25, 0.4, 0.5, 0.6, 0.75, 0.8, 1,  1.25, 1.5, 1.75, 2,   2.5, 3,   4,   5,   6,   7.5, 8,   10,  12,  14,
    16,  18,  20,   25,  30,  35,  40,   45,  50, 75,   100, 125,  150, 175, 200, 250, 400, 500, 600, 750, 800, 1000};

double CViewMapping::SnapZoom(double v)
{
    // Written negated so that a NaN, which fails every comparison, also ends here.
    if (!(v >= kZoomTable[0]))
        return kZoomTable[0];
    for (int i = 0; i + 1 < kZoomCount; ++i) {
        if (kZoomTable[i] <= v && v < kZoomTable[i + 1])
            return kZoomTable[i];
    }
    return kZoomTable[kZoomCount - 1];
}

void CViewMapping::SetDefaultOrigin()
{
    originColumn = NearestInt(std::max(zTravelStart + leftMargin, 20.0) * scale);
    originRow = clientHeight / 2;
}

double CViewMapping::RightEnd() const
{
    const double end = zTravelStart + zTravel;
    return tailstockShown ? std::max(end, stockL + tailstockL + tailstockD) : std::max(end, stockL);
}

// Takes the tighter of the two directions and snaps down, so rounding never enlarges the picture
// past the window. With the default extents in an 800 x 600 window: 600 / 250 = 2.4 and 800 / 340
// = 2.35, giving scale 2.
void CViewMapping::ZoomToFit()
{
    const double vertical = std::max(std::max({2.0 * stockD, xTravel, 2.0 * refX}) + 50.0, 20.0);
    const double horizontal = std::max(RightEnd() + 2.0 * leftMargin, 100.0);
    fitFlag = true;
    scale = SnapZoom(std::min(std::max(clientHeight, 1) / vertical, std::max(clientWidth, 1) / horizontal));
    // Must follow the scale, which the origin is computed from.
    SetDefaultOrigin();
}

ScrollRange CViewMapping::HorizontalRange() const
{
    // Positions are negated origins: scrolling right by 10 moves the origin 10 pixels left.
    return {-NearestInt(leftMargin * scale), NearestInt(RightEnd() * scale), clientWidth - 20, -originColumn};
}

ScrollRange CViewMapping::VerticalRange() const
{
    const double extent = std::max({xTravel / 2.0, stockD, refX}) + 25.0;
    return {-NearestInt(extent * scale), NearestInt(extent * scale), clientHeight - 20, -originRow};
}

// Each axis is handled alone. In a window 800 wide, column 804 is left as it is, while column 810
// moves the origin by -50 and lands on 760.
bool CViewMapping::EnsureVisible(double x, double z)
{
    constexpr int kSlack = 4, kInset = 40;
    const int column = ModelZToPixel(z), row = ModelXToPixel(x);
    const int oldColumn = originColumn, oldRow = originRow;
    if (column < -kSlack)
        originColumn += kInset - column;
    else if (column > clientWidth + kSlack)
        originColumn -= column - (clientWidth - kInset);
    if (row < -kSlack)
        originRow += kInset - row;
    else if (row > clientHeight + kSlack)
        originRow -= row - (clientHeight - kInset);
    return originColumn != oldColumn || originRow != oldRow;
}

double CViewMapping::StepZoom(int steps) const
{
    // SnapZoom returns a table entry unchanged, so the exact search always finds it. From scale
    // 2.2, one step up gives 2.5 and one down 1.75.
    const double* at = std::find(kZoomTable, kZoomTable + kZoomCount, SnapZoom(scale));
    const long index = std::clamp<long>((at - kZoomTable) + steps, 0, kZoomCount - 1);
    return kZoomTable[index];
}

void CViewMapping::ZoomAbout(double newScale, int column, int row)
{
    // Read under the old scale and origin, before either changes; the offsets below then use the
    // new scale.
    const double z = PixelToModelZ(column), x = PixelToModelX(row);
    scale = newScale;
    originColumn = column - NearestInt(scale * z);
    originRow = row - XToOffset(x);
    fitFlag = false;
}

// Requires keep's minima not to exceed its maxima, as std::clamp does.
void CViewMapping::ZoomKeeping(double newScale, const ModelBox& keep)
{
    const int width = std::max(clientWidth, 1), height = std::max(clientHeight, 1);
    const double z = std::clamp(PixelToModelZ(width / 2), keep.zMin, keep.zMax);
    const double x = std::clamp(PixelToModelX(height / 2), keep.xMin, keep.xMax);
    const int column = std::clamp(ModelZToPixel(z), 0, width - 1);
    const int row = std::clamp(ModelXToPixel(x), 0, height - 1);
    scale = newScale;
    originColumn = column - NearestInt(scale * z);
    originRow = row - XToOffset(x);
    fitFlag = false;

    // Moves the pixel span [low, high] into [0, size) when it fits there.
    auto shiftInto = [](int low, int high, int size) {
        if (high - low >= size)
            return 0;
        // With size 800, the span [-30, 200] shifts by 30 and [700, 850] by -51, ending on the
        // last pixel, 799.
        return low < 0 ? -low : high >= size ? size - 1 - high : 0;
    };
    const int left = ModelZToPixel(keep.zMin), right = ModelZToPixel(keep.zMax);
    // With xFlip the larger X has the smaller row, hence the min and max below.
    const int rowA = ModelXToPixel(keep.xMin), rowB = ModelXToPixel(keep.xMax);
    originColumn += shiftInto(left, right, width);
    originRow += shiftInto(std::min(rowA, rowB), std::max(rowA, rowB), height);
}

}  // namespace sim

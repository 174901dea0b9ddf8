#include "panel/sim/ruler_scale.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace sim {

RulerScale ComputeRulerScale(const RulerSettings& settings, int length)
{
    RulerScale out;
    const double z = settings.zoomLevel;
    const double u = settings.scaleSet ? settings.scale : 100.0;
    const double t = settings.divisor;
    const double o = settings.origin;
    if (t == 0.0)
        return out;
    out.step = ((z * 100.0) / t * u) / 100.0;
    out.minorStep = out.step / 10.0;
    // Also keeps a zero, negative or absurd step from looping without end.
    if (!std::isfinite(out.step) || out.step < 0.5 || length <= 0)
        return out;
    const double step = out.step;
    const double a = z / 10.0;
    const double d0 = 10.0 - std::fmod(o, a);
    // At least as far as the bar reaches, also when the zoom level is small.
    const double end = std::max(2.0 * a + length + step, d0 + length + step);
    // The first division at or before the start of the scale, also for negative origins (whose
    // truncated quotient would leave the part before the first division without ticks).
    auto k = static_cast<long long>(std::floor(o / step));
    const double within = o - static_cast<double>(k) * step;
    for (double x = d0; x < end; x += step, ++k) {
        const double p = x - d0 - within + 0.5;
        if (out.minorStep > 8.0) {
            for (int i = 1; i <= 9; ++i)
                out.ticks.push_back({p + i * out.minorStep, i == 5, false});
        } else if (step >= 16.0) {
            out.ticks.push_back({p + step / 2.0, true, true});
        }
        RulerDivision d;
        d.position = p;
        d.number = static_cast<int>(k);
        d.labelled = step >= 16.0 || k % 5 == 0;
        if (d.labelled) {
            long long value;
            if (std::fabs(settings.labelFactor) > 1.0)
                value = static_cast<long long>(static_cast<double>(k) * settings.labelFactor);
            else if (step >= 16.0)
                value = std::llabs(k % 10);
            else
                value = k % 100;
            d.label = std::to_string(value);
        }
        out.divisions.push_back(std::move(d));
    }
    return out;
}

TickLine RulerTickLine(bool horizontal, const RulerRect& r, double position, bool isLong)
{
    TickLine line;
    if (position < 0.0)
        return line;
    auto inside = [&r](int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; };
    if (horizontal) {
        const int len = isLong ? r.Height() / 2 : r.Height() / 4;
        const int x = static_cast<int>(std::floor(position + r.left));
        const int y0 = r.top + (r.Height() - len + 1) / 2;
        line = {true, x, y0, x, y0 + len};
    } else {
        const int len = isLong ? r.Width() / 2 : r.Width() / 4;
        const int y = static_cast<int>(std::floor(position + r.top));
        const int x0 = r.left + (r.Width() - len + 1) / 2;
        line = {true, x0, y, x0 + len, y};
    }
    line.drawn = inside(line.x0, line.y0) && inside(line.x1, line.y1);
    return line;
}

int ScrollRulerOrigin(int position, int page, int clientSize, int zoomLevel)
{
    long long pos = position;
    if (position != 0 && page != 0)
        pos = static_cast<long long>(position) * (clientSize / page);
    if (zoomLevel == 0)
        return static_cast<int>(pos);
    return static_cast<int>((pos * 100 / zoomLevel) * zoomLevel / 100);
}

MarkerSpan RulerMarkerSpan(int length, int position, int width)
{
    MarkerSpan span;
    const int start = 2 + position;
    const int far = length - 2;
    if (start <= 2 || start >= far)
        return span;
    span.shown = true;
    span.start = start;
    span.end = std::min(start + width, far);
    return span;
}

namespace {

// Far outside any window, yet leaves room for the rulers' integer arithmetic.
constexpr double kPixelLimit = 1e9;

// Pixels rounded as the mapping rounds them, kept within the limit; no number counts as 0.
int LimitedPixels(double v)
{
    if (std::isnan(v))
        return 0;
    return NearestInt(std::clamp(v, -kPixelLimit, kPixelLimit));
}

// The origin of a ruler whose zero lies `offset` pixels from the mapping's origin `origin`.
int RulerOrigin(int origin, int offset)
{
    const long long at = static_cast<long long>(origin) + offset;
    const auto limit = static_cast<long long>(kPixelLimit);
    return static_cast<int>(-std::clamp(at, -limit, limit));
}

}  // namespace

RulerOrigins SimulatorRulerOrigins(const CViewMapping& map, double zeroZ, double zeroX)
{
    // A zero point far outside the drawing (or no number at all) must not overflow the pixel
    // arithmetic: the rulers then show a scale whose zero lies far off the bar.
    RulerOrigins r;
    const int offsetX = LimitedPixels(map.scale * zeroX);
    r.horizontal = RulerOrigin(map.originColumn, LimitedPixels(map.scale * zeroZ));
    r.vertical = RulerOrigin(map.originRow, map.xFlip ? -offsetX : offsetX);
    r.zoomLevel = LimitedPixels(100.0 * map.scale);
    r.verticalLabelFactor = map.xFlip ? -10.0 : 10.0;
    return r;
}

}  // namespace sim

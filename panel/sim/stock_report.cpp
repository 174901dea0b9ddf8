// Area and text of a stock contour.
#include "panel/sim/stock_report.h"

#include <cmath>
#include <string_view>

#include "core/script/number_text.h"

namespace sim {
namespace {

// Four decimals, as the locale-free formatter writes them for any size of number; a zero of either
// sign reads "0.0000".
void AppendFixed(std::string& out, double value)
{
    out += ' ';
    const size_t from = out.size();
    numtext::AppendFixed(out, value, 4);
    if (std::string_view(out).substr(from) == "-0.0000")
        out.erase(from, 1);
}

// The element a listing starts at: the one that starts nearest the chuck (the smallest Z) and there
// farthest from the axis, the chuck face of a bar. Which element a stock holds first follows the
// cuts that made it (a paced run cuts in other pieces than a fast one), not its shape.
int FirstListed(const Contour& contour)
{
    int first = 0;
    for (int i = 1; i < contour.GetItemsInContainer(); ++i) {
        const Point2 &start = contour[i].start, &best = contour[first].start;
        if (start.x < best.x - kElementTolerance ||
            (start.x <= best.x + kElementTolerance && start.y > best.y + kElementTolerance))
            first = i;
    }
    return first;
}

}  // namespace

double ContourArea(const Contour& contour)
{
    double twice = 0.0;
    for (const E2& e : contour) {
        twice += e.start.x * e.end.y - e.end.x * e.start.y;
        if (!e.IsArc())
            continue;
        // The circular segment between the chord and the arc, on the arc's side of the chord.
        const Point2 c = e.Centre();
        const double r = e.Radius();
        double sweep = SafeAtan2(e.end.y - c.y, e.end.x - c.x) - SafeAtan2(e.start.y - c.y, e.start.x - c.x);
        const double turn = 2.0 * 3.141592653589793;
        if (e.kind == E2_CCW) {
            while (sweep < 0)
                sweep += turn;
        } else {
            while (sweep > 0)
                sweep -= turn;
        }
        twice += r * r * (sweep - std::sin(sweep));
    }
    return twice / 2.0;
}

std::string StockText(const Contour& contour)
{
    std::string out;
    const int count = contour.GetItemsInContainer();
    const int first = FirstListed(contour);
    for (int n = 0; n < count; ++n) {
        const E2& e = contour[(first + n) % count];
        out += std::to_string(e.kind);
        AppendFixed(out, e.start.x);
        AppendFixed(out, e.start.y);
        AppendFixed(out, e.end.x);
        AppendFixed(out, e.end.y);
        if (e.IsArc()) {
            AppendFixed(out, e.data[0]);
            AppendFixed(out, e.data[1]);
        }
        out += '\n';
    }
    return out;
}

}  // namespace sim

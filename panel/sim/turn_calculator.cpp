// The turning model's construction, its built-in tool and the replacement of its stock.
#include "panel/sim/turn_calculator.h"

namespace sim {

CTurnCalculator::CTurnCalculator()
{
    tailstock.Flush(Contour::FlushRelease);  // no block until the tailstock is built
    MakeDefaultTools();
    TranslateContour(toolHolder, kDefaultToolZ, kDefaultToolX);
    TranslateContour(cutter, kDefaultToolZ, kDefaultToolX);
}

void CTurnCalculator::ReplaceStock(Contour replacement)
{
    stock = std::move(replacement);
    stockIndex.Invalidate();
    stockIndex.Sync(stock);
}

void CTurnCalculator::MakeDefaultTools()
{
    // (Z, X) around the cutter's tip at (0, 0): the holder is an open chain above the cutter.
    static const double holder[4][4] = {{5, 5, 10, 10}, {10, 10, 10, 40}, {10, 40, 0, 40}, {0, 40, 0, 10}};
    static const double edge[4][4] = {{0, 0, 5, 5}, {5, 5, 5, 10}, {5, 10, 0, 10}, {0, 10, 0, 0}};
    toolHolder.Flush(Contour::FlushKeepBlock);
    cutter.Flush(Contour::FlushKeepBlock);
    for (const auto& l : holder)
        toolHolder.Add(E2(l[0], l[1], l[2], l[3]));
    for (const auto& l : edge)
        cutter.Add(E2(l[0], l[1], l[2], l[3]));
}

}  // namespace sim

// What the simulator's property tests and fuzz targets check of a contour, and the cutter they
// drive through a stock.
#pragma once

#include <initializer_list>

#include "panel/sim/turn_calculator.h"
#include "panel/sim/workpiece.h"

namespace simtest {

// Whether every element ends where the next begins, the last where the first begins, within the
// element tolerance.
inline bool Chained(const sim::Contour& c)
{
    const int n = c.GetItemsInContainer();
    for (int i = 0; i < n; ++i) {
        if (!c[i].end.Equals(c[(i + 1) % n].start, sim::kElementTolerance))
            return false;
    }
    return true;
}

// The area a contour encloses, positive when it runs counter-clockwise (arcs taken as chords).
inline double SignedArea(const sim::Contour& c)
{
    double twice = 0;
    for (const sim::E2& e : c)
        twice += e.start.x * e.end.y - e.end.x * e.start.y;
    return twice / 2;
}

// Makes the model's cutter the examples' finishing insert, its tip at the origin rounded to
// `radius`; false where the tip cannot hold that nose.
inline bool FinishingInsert(sim::CTurnCalculator& model, sim::CWorkpieceShapes& shapes, double radius)
{
    using sim::E2;
    model.cutter.Flush(sim::Contour::FlushKeepBlock);
    for (const E2& e : {E2(0, 0, 5, 1), E2(5, 1, 6, 6), E2(6, 6, 1, 5), E2(1, 5, 0, 0)})
        model.cutter.Add(e);
    return shapes.RoundToolNose(radius).has_value();
}

}  // namespace simtest

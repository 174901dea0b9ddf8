// The stock contour as a developer reads it: its enclosed area and one text line per element.
// Used by the headless simulator runner and the tests of material removal.
#pragma once

#include <string>

#include "panel/sim/geometry.h"

namespace sim {

// Area enclosed by a closed contour (positive when it runs counter-clockwise); arcs count with
// their circular segment.
double ContourArea(const Contour& contour);

// One line per element, numbers with four decimals: "kind startZ startX endZ endX", arcs followed
// by "centreZ centreX". A closed contour is listed in its own order from the element that starts
// at the smallest Z, and there at the largest X (a bar's chuck face), so that one stock reads alike
// whatever element the cuts left first.
std::string StockText(const Contour& contour);

}  // namespace sim

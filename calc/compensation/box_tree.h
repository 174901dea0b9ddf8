// Boxes of pieces in a tree built once from all of them (the slicing's crossings, the verdict's
// reach): a look-up costs about the logarithm of the count.
#pragma once

#include <cstddef>
#include <utility>

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include "calc/path_clearance.h"

namespace calc_comp {

namespace bgi = boost::geometry::index;
using BoxPoint = boost::geometry::model::point<double, 2, boost::geometry::cs::cartesian>;
using BoxValue = boost::geometry::model::box<BoxPoint>;
// A box and the position of its piece.
using Indexed = std::pair<BoxValue, std::size_t>;
using BoxTree = bgi::rtree<Indexed, bgi::quadratic<16>>;

// The box of a piece widened by margin on every side.
inline BoxValue BoxAround(const calc_clearance::Piece& piece, double margin)
{
    const calc_clearance::Box box = calc_clearance::BoxOf(piece);
    return {{box.zMin - margin, box.xMin - margin}, {box.zMax + margin, box.xMax + margin}};
}

}  // namespace calc_comp

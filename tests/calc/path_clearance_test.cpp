// Least distances between segments and arcs, against points sampled along the pieces themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "calc/path_clearance.h"
#include "tests/calc/least_along.h"

namespace {

using calc_clearance::Piece;
using calc_geometry::Point;

constexpr double kPi = std::numbers::pi;

// The point at t (0 to 1) along the piece.
Point At(const Piece& piece, double t)
{
    if (!piece.arc)
        return {piece.start.z + t * (piece.end.z - piece.start.z), piece.start.x + t * (piece.end.x - piece.start.x)};
    const double a = piece.startAngle + piece.sense * t * piece.sweep;
    return {piece.centre.z + piece.radius * std::cos(a), piece.centre.x + piece.radius * std::sin(a)};
}

Piece RandomPiece(std::mt19937& random)
{
    std::uniform_real_distribution<double> coordinate(-5, 5), angle(0, 2 * kPi), radius(0.2, 4);
    if (random() % 2 == 0)
        return calc_clearance::Segment({coordinate(random), coordinate(random)},
                                       {coordinate(random), coordinate(random)});
    const Point centre{coordinate(random), coordinate(random)};
    const double r = radius(random), a1 = angle(random),
                 sweep = std::uniform_real_distribution<double>(0.05, 2 * kPi)(random);
    const int sense = random() % 2 == 0 ? 1 : -1;
    const double a2 = a1 + sense * sweep;
    return calc_clearance::Arc(centre, r, sense, {centre.z + r * std::cos(a1), centre.x + r * std::sin(a1)},
                               {centre.z + r * std::cos(a2), centre.x + r * std::sin(a2)}, sweep);
}

// From a point: never more than the distance to a point of the piece, and the least of those.
TEST(PathClearance, DistanceFromAPointIsTheLeastToThePiece)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(-8, 8);
    for (int i = 0; i < 300; ++i) {
        const Piece piece = RandomPiece(random);
        const Point p{coordinate(random), coordinate(random)};
        const double sampled =
            LeastAlong([&](double t) { return std::hypot(At(piece, t).z - p.z, At(piece, t).x - p.x); }, 1000);
        EXPECT_NEAR(calc_clearance::Distance(p, piece), sampled, 1e-9) << i;
    }
}

// Between two pieces: 0 where they meet, else the least distance from the points of one to the
// other, and Nearer answers by it.
TEST(PathClearance, DistanceBetweenPiecesIsTheLeastOverTheirPoints)
{
    std::mt19937 random(11);
    int crossing = 0;
    for (int i = 0; i < 400; ++i) {
        const Piece a = RandomPiece(random);
        const Piece b = RandomPiece(random);
        const double sampled =
            std::min(LeastAlong([&](double t) { return calc_clearance::Distance(At(a, t), b); }, 1000),
                     LeastAlong([&](double t) { return calc_clearance::Distance(At(b, t), a); }, 1000));
        const double d = calc_clearance::Distance(a, b);
        EXPECT_NEAR(d, sampled, 1e-7) << i << (a.arc ? " arc" : " segment") << (b.arc ? " arc" : " segment");
        EXPECT_EQ(calc_clearance::Nearer(a, b, d + 1e-9), true) << i;
        EXPECT_EQ(calc_clearance::Nearer(a, b, d - 1e-9), false) << i;
        crossing += d == 0;
    }
    EXPECT_GT(crossing, 50);
}

// The cases a compensated contour meets: an arc's offset at the radius from its arc, a segment
// square to an arc through its centre, concentric arcs whose sweeps do or do not overlap.
TEST(PathClearance, OffsetsAndConcentricArcs)
{
    const Piece quarter = calc_clearance::Arc({0, 0}, 2, 1, {2, 0}, {0, 2}, kPi / 2);
    const Piece outside = calc_clearance::Arc({0, 0}, 2.5, 1, {2.5, 0}, {0, 2.5}, kPi / 2);
    EXPECT_NEAR(calc_clearance::Distance(quarter, outside), 0.5, 1e-12);
    const Piece opposite = calc_clearance::Arc({0, 0}, 2.5, 1, {-2.5, 0}, {0, -2.5}, kPi / 2);
    EXPECT_NEAR(calc_clearance::Distance(quarter, opposite), std::hypot(2.5, 2), 1e-12);
    EXPECT_NEAR(calc_clearance::Distance(quarter, calc_clearance::Segment({-3, 3}, {3, 3})), 1, 1e-12);
    EXPECT_NEAR(calc_clearance::Distance(quarter, calc_clearance::Segment({-3, -3}, {3, -3})), 3, 1e-12);
    EXPECT_EQ(calc_clearance::Distance(quarter, calc_clearance::Segment({1, 0}, {1, 3})), 0);
}

}  // namespace

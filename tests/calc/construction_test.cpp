// The whole-contour construction of compensated tool paths, stage by stage and whole, on contours
// whose tool paths are worked out here by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "calc/compensation/construction.h"
#include "calc/compensation/stages.h"

namespace {

using calc_comp::Contour;
using calc_comp::Element;
using calc_comp::Point;

Element Line(Point a, Point b, double nose, int side = 42, int line = 0)
{
    Element e;
    e.start = a;
    e.end = b;
    e.nose = nose;
    e.side = side;
    e.line = line;
    e.blocks.push_back({line, a, b});
    return e;
}

// A contour through the points (Z, X), the first move its approach.
Contour Through(std::initializer_list<Point> points, double nose, int side = 42)
{
    Contour c;
    c.approach = true;
    const std::vector<Point> p(points);
    for (std::size_t i = 0; i + 1 < p.size(); ++i)
        c.elements.push_back(Line(p[i], p[i + 1], nose, side, static_cast<int>(i + 1)));
    return c;
}

std::string Describe(const calc_comp::ToolPath& path)
{
    std::ostringstream out;
    out << "verdict " << static_cast<int>(path.verdict.rule) << " element " << path.verdict.element << "\n";
    for (const calc_comp::Move& m : path.moves)
        out << "e" << m.element << " b" << m.block << (m.piece.arc ? " arc " : " line ") << m.piece.start.z << ","
            << m.piece.start.x << " -> " << m.piece.end.z << "," << m.piece.end.x << "\n";
    return out.str();
}

void ExpectAt(Point p, double z, double x)
{
    EXPECT_NEAR(p.z, z, 1e-9);
    EXPECT_NEAR(p.x, x, 1e-9);
}

// The approach that misses the first element's offset ends at its offset start; the shoulder's
// concave corner trims both offsets at their meeting point.
TEST(Construction, ApproachAndConcaveCorner)
{
    const Contour c = Through({{5, 30}, {0, 20}, {-20, 20}, {-20, 30}}, 1);
    const calc_comp::ToolPath path = calc_comp::Construct(c);
    ASSERT_FALSE(path.verdict.refused()) << Describe(path);
    ASSERT_EQ(path.moves.size(), 3u) << Describe(path);
    ExpectAt(path.moves[0].piece.end, 0, 21);
    ExpectAt(path.moves[1].piece.end, -19, 21);
    ExpectAt(path.moves[2].piece.end, -19, 30);
}

}  // namespace

namespace {
TEST(Construction, DebugApproach)
{
    const Contour c = Through({{3, 18}, {0, 13}, {-2, 15}, {-10, 15}, {-12, 17}, {-20, 17}, {-21, 16}, {-25, 16}, {-25, 20}}, 0.1, 42);
    const calc_comp::ToolPath path = calc_comp::Construct(c);
    std::cout << Describe(path);
}
}  // namespace
#include "tests/calc/calc_rig.h"
namespace {
TEST(Construction, DebugRig)
{
    CalcRig turn;
    turn.OpenContour(42, 1, 20, 5, 20, 0);
    try {
    turn.G(3, 1, {{'Z', -10}});
    turn.G(4, 3, {{'X', 20}, {'Z', -12}, {'R', 1}});
    turn.G(5, 1, {{'Z', 0}});
    turn.G(6, 40);
    } catch (const xexec& e) { std::cout << e.what() << "\n"; }
    for (auto& l : turn.worker.TakeLines()) std::cout << l << "\n";
}
}  // namespace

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
// concave corner trims both offsets at their meeting point; no slice is dropped.
TEST(Construction, ApproachAndConcaveCorner)
{
    const Contour c = Through({{5, 30}, {0, 20}, {-20, 20}, {-20, 30}}, 1);
    const calc_comp::ToolPath path = calc_comp::Construct(c);
    ASSERT_FALSE(path.verdict.refused()) << Describe(path);
    EXPECT_FALSE(path.dropped);
    ASSERT_EQ(path.moves.size(), 3u) << Describe(path);
    ExpectAt(path.moves[0].piece.end, 0, 21);
    ExpectAt(path.moves[1].piece.end, -19, 21);
    ExpectAt(path.moves[2].piece.end, -19, 30);
}

// A step down: the convex corner's offsets run on to their meeting point (no corner element);
// straight back along the same line: the nose goes round the turning point on a half circle.
TEST(Construction, ConvexCornersByExtensionOrCornerArc)
{
    const calc_comp::ToolPath step = calc_comp::Construct(Through({{5, 30}, {0, 20}, {-10, 20}, {-10, 15}, {-20, 15}}, 1));
    ASSERT_FALSE(step.verdict.refused()) << Describe(step);
    ASSERT_EQ(step.moves.size(), 4u) << Describe(step);
    ExpectAt(step.moves[1].piece.end, -11, 21);
    ExpectAt(step.moves[2].piece.end, -11, 16);

    const calc_comp::ToolPath fin = calc_comp::Construct(Through({{5, 20}, {0, 20}, {-10, 20}, {0, 20}}, 1));
    ASSERT_FALSE(fin.verdict.refused()) << Describe(fin);
    ASSERT_EQ(fin.moves.size(), 4u) << Describe(fin);
    EXPECT_TRUE(fin.moves[2].corner);
    EXPECT_TRUE(fin.moves[2].piece.arc);
    ExpectAt(fin.moves[2].piece.centre, -10, 20);
    EXPECT_NEAR(fin.moves[2].piece.sweep, 3.14159265358979, 1e-9);
}

// A groove narrower than the nose's diameter: its bottom's offset would run back between the
// walls' offsets; the loop it closes is dropped, the groove's bottom is reached by no position of
// the nose and lies in no fillet a nose fits: refused at the bottom, which runs back.
TEST(Construction, GrooveNarrowerThanTheNoseIsRefusedAtItsBottom)
{
    const Contour c = Through({{5, 22}, {0, 16}, {-10, 16}, {-10, 15}, {-11, 15}, {-11, 18}}, 0.8);
    const calc_comp::ToolPath path = calc_comp::Construct(c);
    EXPECT_EQ(path.verdict.rule, calc_comp::Rule::kRunsBack) << Describe(path);
    EXPECT_EQ(path.verdict.element, 3);
    // As wide as the nose: it runs, the nose's centre down the groove's middle.
    const calc_comp::ToolPath fits =
        calc_comp::Construct(Through({{5, 22}, {0, 16}, {-10, 16}, {-10, 15}, {-11.6, 15}, {-11.6, 18}}, 0.8));
    ASSERT_FALSE(fits.verdict.refused()) << Describe(fits);
}

// A round, then a land shorter than the nose before a shoulder: the round's offset and the
// shoulder's cross, the loop between them (the land's offset running back) is dropped, and the
// nose goes from the round's path straight onto the shoulder's: the land is left to the fillet.
TEST(Construction, ALoopClosedByAShortLandIsDropped)
{
    Contour c = Through({{5, 22.5}, {2, 16}, {-5, 16}, {-5, 17}}, 0.8);
    Element round;
    round.arc = true;
    round.sense = 1;
    round.start = {-5, 17};
    round.end = {-6, 18};
    round.centre = {-6, 17};
    round.radius = 1;
    round.sweep = 3.14159265358979 / 2;
    round.nose = 0.8;
    round.side = 42;
    round.line = 4;
    round.blocks.push_back({4, round.start, round.end});
    c.elements.push_back(round);
    c.elements.push_back(Line({-6, 18}, {-6.5, 18}, 0.8, 42, 5));
    c.elements.push_back(Line({-6.5, 18}, {-6.5, 22.5}, 0.8, 42, 6));
    const calc_comp::ToolPath path = calc_comp::Construct(c);
    ASSERT_FALSE(path.verdict.refused()) << Describe(path);
    EXPECT_TRUE(path.dropped);
    EXPECT_TRUE(path.leftOut[4]) << Describe(path);
    // The round's path ends where it meets the shoulder's, the nose its radius from both.
    const calc_comp::Move* roundMove = nullptr;
    for (const calc_comp::Move& m : path.moves)
        if (m.element == 3)
            roundMove = &m;
    ASSERT_NE(roundMove, nullptr);
    EXPECT_NEAR(roundMove->piece.end.z, -6.5 + 0.8, 1e-9);
    EXPECT_NEAR(calc_comp::Dist(roundMove->piece.end, {-6, 17}), 1.8, 1e-9);
}

// A thread too short for the corner after it is refused: it is cut along its own block whole.
TEST(Construction, AThreadTooShortForItsCornerIsRefused)
{
    Contour c = Through({{5, 20}, {0, 15}, {-11.5, 15}, {-11.9, 15}, {-11.9, 18}}, 0.8);
    c.elements[2].thread = true;
    const calc_comp::ToolPath path = calc_comp::Construct(c);
    EXPECT_EQ(path.verdict.rule, calc_comp::Rule::kRunsBack) << Describe(path);
    EXPECT_EQ(path.verdict.element, 2);
}

// An arc whose offset radius is below 0 by more than the allowance: 4510 at that arc.
TEST(Construction, AnArcSmallerThanTheNoseIsRefused)
{
    Contour c = Through({{5, 20}, {0, 15}, {-10, 15}}, 0.8);
    Element cove;
    cove.arc = true;
    cove.sense = -1;  // G02 with G42: the nose inside it
    cove.start = {-10, 15};
    cove.end = {-11, 16};
    cove.centre = {-10, 16};
    cove.radius = 0.5 * 2;
    cove.sweep = 3.14159265358979 / 2;
    cove.nose = 1.2;
    cove.side = 42;
    cove.blocks.push_back({3, cove.start, cove.end});
    c.elements.push_back(cove);
    const calc_comp::ToolPath path = calc_comp::Construct(c);
    EXPECT_EQ(path.verdict.rule, calc_comp::Rule::kArcSmallerThanNose);
    EXPECT_EQ(path.verdict.element, 2);
}

}  // namespace

// The stock's index over a contour of many groups of blocks: its queries find what a scan of every
// element finds, also after splices of every size anywhere in the contour, and its checks see a
// contour changed behind its back.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "panel/sim/clip.h"
#include "panel/sim/contour_index.h"

namespace {

using sim::Contour;
using sim::ContourIndex;
using sim::E2;
using sim::Point2;

// A closed outline of `count` lines: a saw-tooth along Z from 0 to 100 at radius 20 and back along
// the axis.
Contour Saw(int count)
{
    Contour c(count + 2, 64);
    const int teeth = count - 2;
    Point2 at(0, 20);
    for (int i = 1; i <= teeth; ++i) {
        const Point2 next(100.0 * i / teeth, i == teeth ? 0.0 : 20.0 + (i % 2) * 0.5);
        c.Add(E2(at.x, at.y, next.x, next.y));
        at = next;
    }
    c.Add(E2(100, 0, 0, 0));
    c.Add(E2(0, 0, 0, 20));
    return c;
}

std::vector<int> ScanBox(const Contour& c, const sim::Box2& box)
{
    std::vector<int> found;
    for (int i = 0; i < c.GetItemsInContainer(); ++i) {
        if (sim::ElementBox(c[i]).Meets(box))
            found.push_back(i);
    }
    return found;
}

std::vector<int> ScanArea(const Contour& c, const sim::ConvexArea& area)
{
    std::vector<int> found;
    for (int i = 0; i < c.GetItemsInContainer(); ++i) {
        if (!area.Apart(c[i]))
            found.push_back(i);
    }
    return found;
}

// Splices of up to `longest` elements in `rounds` rounds, each followed by `queries` of each kind.
void QueriesThroughSplices(int elements, int rounds, int queries, int longest)
{
    Contour c = Saw(elements);
    ContourIndex index;
    index.Sync(c);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> z(-5, 105), x(-2, 25), size(0.01, 30);
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        // Replace a stretch of the outline by pieces of another length, as a cut does.
        const int count = c.GetItemsInContainer();
        const int removed = std::uniform_int_distribution<int>(1, round % 3 == 0 ? longest : 20)(random);
        const int first = std::uniform_int_distribution<int>(0, count - removed - 2)(random);
        const int inserted = std::uniform_int_distribution<int>(1, round % 3 == 1 ? longest : 20)(random);
        const Point2 from = c[first].start, to = c[first + removed - 1].end;
        Contour replaced(count + inserted, 64);
        for (int i = 0; i < first; ++i)
            replaced.Add(c[i]);
        for (int k = 0; k < inserted; ++k) {
            const double t0 = double(k) / inserted, t1 = double(k + 1) / inserted;
            const double dip = -1.0 - round % 5;  // the pieces dip below the line from `from` to `to`
            replaced.Add(E2(from.x + (to.x - from.x) * t0, from.y + (to.y - from.y) * t0 + (k ? dip : 0.0),
                            from.x + (to.x - from.x) * t1,
                            from.y + (to.y - from.y) * t1 + (k + 1 < inserted ? dip : 0.0)));
        }
        for (int i = first + removed; i < count; ++i)
            replaced.Add(c[i]);
        c = std::move(replaced);
        index.Splice(c, first, removed, inserted);
        ASSERT_TRUE(index.Describes(c));
        ASSERT_TRUE(index.Follows(c));
        for (int q = 0; q < queries; ++q) {
            const Point2 lo(z(random), x(random));
            const sim::Box2 box{lo, {lo.x + size(random), lo.y + size(random) / 10}};
            std::vector<int> found;
            index.Query(c, box, found);
            EXPECT_EQ(found, ScanBox(c, box));
            // A slanted sliver, as a tool edge sweeps it.
            Contour sliver;
            ASSERT_EQ(sim::SweepEdge(0.05, -0.05, lo, {lo.x + size(random) / 5, lo.y + 3}, sliver, nullptr, nullptr,
                                     0, 0, 0),
                      1);
            const sim::ConvexArea area(sliver, sim::kClipReach);
            found.clear();
            index.Query(c, area, found);
            EXPECT_EQ(found, ScanArea(c, area));
        }
    }
}

TEST(SimContourIndex, QueriesFindWhatAScanFindsThroughSplicesOfALongContour)
{
    constexpr int kElements = 5000;  // several groups of blocks
    static_assert(kElements > 4 * ContourIndex::kBlockElements * ContourIndex::kGroupBlocks);
    QueriesThroughSplices(kElements, 60, 20, 400);
}

// A stock of several runs of groups, spliced by cuts short and long enough to empty a run of half
// its groups: the runs follow the groups.
TEST(SimContourIndex, QueriesFindWhatAScanFindsThroughSplicesOfSeveralRuns)
{
    constexpr int kRun = ContourIndex::kBlockElements * ContourIndex::kGroupBlocks * ContourIndex::kRunGroups;
    QueriesThroughSplices(3 * kRun + 5000, 12, 3, kRun / 2 + 1000);
}

// An element with an end not a number (a broken cut) lies nowhere, wherever it comes in a block
// (first, within, last): the boxes of its block, group and run still hold the other elements, and
// the queries find what a scan finds, after a Sync and after a splice.
TEST(SimContourIndex, AnEndNotANumberHidesNoOtherElement)
{
    Contour c = Saw(600);
    for (int i = 0; i < c.GetItemsInContainer(); i += ContourIndex::kBlockElements / 2 - 1)
        (i % 2 ? c[i].end : c[i].start).x = NAN;
    ContourIndex index;
    index.Sync(c);
    auto queriesFindAll = [&]() {
        for (double z = 0; z < 97; z += 3.7) {
            const sim::Box2 box{{z, 19}, {z + 2.5, 21}};
            std::vector<int> found;
            index.Query(c, box, found);
            ASSERT_EQ(found, ScanBox(c, box)) << "z " << z;
            ASSERT_FALSE(found.empty()) << "z " << z;
        }
    };
    queriesFindAll();
    // A splice whose rebuilt block begins with a broken element.
    const int first = 2 * ContourIndex::kBlockElements;
    E2 broken = c[first];
    broken.start.x = NAN;
    c[first] = broken;
    index.Splice(c, first, 1, 1);
    queriesFindAll();
}

// A contour changed behind the index's back is not followed where the change reaches the first
// block, the last one or the one more probed, or changes the count; synced anew, the index follows
// it and its queries find what a scan finds.
TEST(SimContourIndex, ChecksSeeAContourChangedBehindTheIndex)
{
    const Contour saw = Saw(3000);  // three groups
    constexpr int kBlock = ContourIndex::kBlockElements;
    const int count = saw.GetItemsInContainer();
    const auto copy = [&](auto change) {
        Contour c = saw;
        change(c);
        return c;
    };
    const struct {
        const char* what;
        Contour changed;
    } cases[] = {
        {"moved", copy([](Contour& c) { sim::TranslateContour(c, 0.5, 0.0); })},
        {"turned to begin elsewhere",
         copy([&](Contour& c) {
             for (int i = 0; i < count; ++i)
                 c[i] = saw[(i + 7) % count];
         })},
        {"its closing corner moved (the last block)",
         copy([&](Contour& c) {
             c[count - 2].end = c[count - 1].start = Point2(0, -1);
         })},
        {"everything but its first and last blocks raised",
         copy([&](Contour& c) {
             for (int i = kBlock; i < count - kBlock; ++i) {
                 c[i].start.y += 0.5;
                 c[i].end.y += 0.5;
             }
         })},
        {"an element taken out of its middle", copy([&](Contour& c) { c.RemoveAt(count / 2); })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ContourIndex index;
        index.Sync(saw);
        ASSERT_TRUE(index.Follows(saw));
        EXPECT_FALSE(index.Follows(c.changed));
        EXPECT_FALSE(index.Describes(c.changed));
        index.Sync(c.changed);
        EXPECT_TRUE(index.Follows(c.changed));
        EXPECT_TRUE(index.Describes(c.changed));
        const sim::Box2 box{{40, 0}, {60, 30}};
        std::vector<int> found;
        index.Query(c.changed, box, found);
        EXPECT_EQ(found, ScanBox(c.changed, box));
    }
}

// A copy of the contour taken at one of its changes learns from the index which elements changed
// since: the head and tail it is told are the copy's own (compared element by element) and no
// shorter than the splices in between left alike; a rebuild, a copy of another contour or one
// older than the log's reach is told nothing.
TEST(SimContourIndex, TellsWhichElementsChangedSinceACopy)
{
    auto same = [](const E2& a, const E2& b) {
        return a.start.x == b.start.x && a.start.y == b.start.y && a.end.x == b.end.x && a.end.y == b.end.y;
    };
    Contour c = Saw(800);
    ContourIndex index;
    index.Sync(c);
    struct Copy {
        Contour contour;
        uint64_t serial = 0;
        int head = 0, tail = 0;  // the least any splice since kept, as the test follows them
        int round = 0;
    };
    std::vector<Copy> copies;
    std::mt19937 random(11);
    // Copies early on, which the log's reach passes, and just before it would: the splices of one
    // frame of a round nose's moves (hundreds) are told.
    constexpr int kLog = static_cast<int>(ContourIndex::kLogChanges);
    for (int round = 0; round < kLog + 40; ++round) {
        if (round < 100 ? round % 9 == 0 : round == kLog - 30 || round == kLog + 20)
            copies.push_back({c, index.Serial(), c.GetItemsInContainer(), c.GetItemsInContainer(), round});
        const int count = c.GetItemsInContainer();
        const int removed = std::uniform_int_distribution<int>(0, 6)(random);
        const int first = std::uniform_int_distribution<int>(0, count - removed)(random);
        const int inserted = std::uniform_int_distribution<int>(removed == 0 ? 1 : 0, 6)(random);
        Contour replaced(count + inserted, 64);
        for (int i = 0; i < first; ++i)
            replaced.Add(c[i]);
        for (int k = 0; k < inserted; ++k)
            replaced.Add(E2(round, k, round + 0.5, k + 0.5));
        for (int i = first + removed; i < count; ++i)
            replaced.Add(c[i]);
        c = std::move(replaced);
        index.Splice(c, first, removed, inserted);
        for (Copy& copy : copies) {
            copy.head = std::min(copy.head, first);
            copy.tail = std::min(copy.tail, c.GetItemsInContainer() - first - inserted);
        }
        for (size_t k = 0; k < copies.size(); ++k) {
            const Copy& copy = copies[k];
            SCOPED_TRACE(testing::Message() << "round " << round << ", copy " << k);
            const int n = copy.contour.GetItemsInContainer(), m = c.GetItemsInContainer();
            int head = -1, tail = -1;
            const bool known = index.ChangedSince(copy.serial, head, tail);
            // A copy whose own change left the log is not brought up to date.
            EXPECT_EQ(known, round - copy.round < kLog - 1);
            if (!known)
                continue;
            EXPECT_EQ(head, copy.head);
            EXPECT_EQ(tail, copy.tail);
            ASSERT_LE(head + tail, std::min(n, m));
            for (int i = 0; i < head; ++i)
                ASSERT_TRUE(same(copy.contour[i], c[i])) << i;
            for (int i = 1; i <= tail; ++i)
                ASSERT_TRUE(same(copy.contour[n - i], c[m - i])) << i;
        }
    }
    int head = -1, tail = -1;
    EXPECT_TRUE(index.ChangedSince(index.Serial(), head, tail));
    EXPECT_EQ(head, c.GetItemsInContainer()) << "nothing changed since the last change";
    EXPECT_EQ(tail, 0);
    ContourIndex other;
    other.Sync(Saw(800));
    EXPECT_FALSE(other.ChangedSince(index.Serial(), head, tail)) << "another contour's serial";
    EXPECT_FALSE(index.ChangedSince(0, head, tail));
    const uint64_t before = index.Serial();
    index.Invalidate();
    index.Sync(c);
    EXPECT_FALSE(index.ChangedSince(before, head, tail)) << "rebuilt since";
}

// A contour's box holds every element's: a line's ends, an arc's whole circle, whatever the mix.
TEST(SimContourIndex, ContourBoxHoldsEveryElementsBox)
{
    const Point2 o(0, 0), a(4, 0), top(2, 2), c(2, 0);
    const struct {
        const char* what;
        Contour contour;
        sim::Box2 box;
    } cases[] = {
        {"lines",
         [&] {
             Contour k;
             k.Add(E2(0, 0, 4, 0));
             k.Add(E2(4, 0, 2, 2));
             k.Add(E2(2, 2, 0, 0));
             return k;
         }(),
         {{0, 0}, {4, 2}}},
        {"half circle over a line",
         [&] {
             Contour k;
             k.Add(E2(0, 0, 4, 0));
             k.Add(E2::Arc(sim::E2_CCW, a, o, c, 2.0));
             return k;
         }(),
         {{0, -2}, {4, 2}}},
        {"one arc",
         [&] {
             Contour k;
             k.Add(E2::Arc(sim::E2_CCW, a, top, c, 2.0));
             return k;
         }(),
         {{0, -2}, {4, 2}}},
        {"arc between lines",
         [&] {
             Contour k;
             k.Add(E2(-1, 0, 0, 0));
             k.Add(E2::Arc(sim::E2_CW, o, a, c, 2.0));
             k.Add(E2(4, 0, 5, 1));
             return k;
         }(),
         {{-1, -2}, {5, 2}}},
        {"no length",
         [&] {
             Contour k;
             k.Add(E2(3, 1, 3, 1));
             return k;
         }(),
         {{3, 1}, {3, 1}}},
    };
    for (const auto& t : cases) {
        const sim::Box2 box = sim::ContourBox(t.contour);
        EXPECT_EQ(box.lo.x, t.box.lo.x) << t.what;
        EXPECT_EQ(box.lo.y, t.box.lo.y) << t.what;
        EXPECT_EQ(box.hi.x, t.box.hi.x) << t.what;
        EXPECT_EQ(box.hi.y, t.box.hi.y) << t.what;
    }
}

}  // namespace

// A round area of many edges (a nose swept) asked about enough elements to be told by the fan of
// its corners: tiny elements a little beyond each corner and each edge's middle (a twentieth of a
// millimetre, and ten times the reach) keep apart, those as far within do not, in every direction round it (the one across the corners'
// first direction too).
TEST(SimContourIndex, AnAreaOfManyEdgesTellsElementsJustBeyondItFromThoseWithin)
{
    for (const double off : {0.05, 10.0 * sim::kClipReach})
    for (const int corners : {12, 16, 40}) {
        for (const double turn : {0.0, 0.3, 0.5, 0.97}) {
            const Point2 centre(-40.0, 24.6);
            constexpr double kRadius = 1.3;
            std::vector<Point2> p;
            for (int k = 0; k < corners; ++k) {
                const double a = 2.0 * std::numbers::pi * (k + turn) / corners;
                p.emplace_back(centre.x + kRadius * std::cos(a), centre.y + kRadius * std::sin(a));
            }
            Contour polygon;
            for (size_t k = 0; k < p.size(); ++k)
                polygon.Add(E2(p[k].x, p[k].y, p[(k + 1) % p.size()].x, p[(k + 1) % p.size()].y));
            const sim::ConvexArea area(polygon, sim::kClipReach);
            // Probes: along each corner's direction from the centre and each edge's normal, `off`
            // beyond the boundary (outside) and as far within it (inside).
            struct Probe {
                Point2 at;
                bool outside;
            };
            std::vector<Probe> probes;
            for (size_t k = 0; k < p.size(); ++k) {
                const Point2 corner = p[k], middle = (p[k] + p[(k + 1) % p.size()]) * 0.5;
                for (const Point2& on : {corner, middle}) {
                    const Point2 d = on - centre;
                    const Point2 unit = d * (1.0 / std::sqrt(d.x * d.x + d.y * d.y));
                    probes.push_back({on + unit * off, true});
                    probes.push_back({on - unit * off, false});
                }
            }
            // Twice round, so that the later questions come after the fan is made.
            for (int pass = 0; pass < 2; ++pass) {
                for (size_t i = 0; i < probes.size(); ++i) {
                    const Point2& q = probes[i].at;
                    EXPECT_EQ(area.Apart(E2(q.x, q.y, q.x + off * 1e-3, q.y + off * 1e-3)), probes[i].outside)
                        << corners << " corners turned " << turn << ", " << off << " off, probe " << i << " pass " << pass;
                }
            }
        }
    }
}

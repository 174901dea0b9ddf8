// The simulator's drawing window offscreen: pixel samples of the painter (hatch direction, an arc's
// sense with and without the X flip, the last path segment), and the window's mouse and keys
// (click versus drag, zoom to a rectangle, fit, Escape, cursor steps).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <iterator>
#include <mutex>
#include <random>
#include <string_view>

#include "panel/sim/stock_report.h"
#include "panel/sim/view/scene_painter.h"
#include "panel/sim/view/sim_draw.h"
#include "panel/sim/view/sim_speed.h"
#include "tests/sim/sim_rig.h"
#include "widgets/color_ref.h"

namespace {

using simview::Scene;

constexpr QRgb kWhite = 0xFFFFFFFF;

Scene PlainScene(double scale, int originColumn, int originRow)
{
    Scene s;
    s.mapping.scale = scale;
    s.mapping.originColumn = originColumn;
    s.mapping.originRow = originRow;
    s.colours.background = 0xFFFFFF;
    s.colours.axis = 0xFFFFFF;
    s.colours.fill = 0x000000;
    s.colours.edge = 0x000000;
    s.refMarker.shown = s.zeroMarker.shown = s.toolPointMarker.shown = false;
    return s;
}

QImage Paint(const Scene& s, int width = 400, int height = 200)
{
    QImage image(width, height, QImage::Format_ARGB32);
    QPainter painter(&image);
    simview::PaintScene(painter, s, width, height);
    return image;
}

TEST(ScenePainter, SectionHatchRunsFromLowerLeftToUpperRight)
{
    Scene s = PlainScene(1.0, 0, 0);
    s.viewType = 2;
    s.render.section = {{50, 50}, {150, 50}, {150, 150}, {50, 150}, {50, 50}};
    const QImage image = Paint(s);
    int checked = 0;
    for (int x = 60; x < 140; ++x) {
        const int y = 100;
        if (image.pixel(x, y) == kWhite)
            continue;
        // A hatch pixel continues up to the right and not down to the right.
        EXPECT_NE(image.pixel(x + 1, y - 1), kWhite) << x;
        EXPECT_EQ(image.pixel(x + 1, y + 1), kWhite) << x;
        ++checked;
    }
    EXPECT_GT(checked, 5);
}

// A clockwise quarter from (Z 0, X 10) to (Z 10, X 0) around the origin passes (7.07, 7.07), not
// the other way round through negative Z; the last segment of the path is orange.
TEST(ScenePainter, ArcRunsInItsOwnSenseWithAndWithoutTheFlip)
{
    for (bool flip : {false, true}) {
        Scene s = PlainScene(10.0, 200, 100);
        s.mapping.xFlip = flip;
        sim::TURNMOVE start;
        start.kind = sim::TURNMOVE_TOOL_PLACEMENT;
        start.X = 10;
        start.Z = 0;
        sim::TURNMOVE arc;
        arc.kind = 2;
        arc.X = 0;
        arc.Z = 10;
        arc.centreX = 0;
        arc.centreZ = 0;
        sim::TURNMOVE line;
        line.kind = 1;
        line.X = 0;
        line.Z = 15;
        s.toolPath.Add(start);
        s.toolPath.Add(arc);
        s.toolPath.Add(line);
        const QImage image = Paint(s);
        auto near = [&](double z, double x, QRgb colour) {
            const sim::PixelPoint p = s.mapping.ToPixel(sim::Point2(z, x));
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (image.pixel(p.x + dx, p.y + dy) == colour)
                        return true;
            return false;
        };
        const QRgb yellow = qRgb(255, 255, 0), orange = qRgb(255, 64, 0);
        EXPECT_TRUE(near(7.0711, 7.0711, yellow)) << "flip " << flip;
        EXPECT_FALSE(near(-7.0711, 7.0711, yellow)) << "flip " << flip;
        EXPECT_FALSE(near(-7.0711, -7.0711, yellow)) << "flip " << flip;
        EXPECT_TRUE(near(12.5, 0.0, orange)) << "flip " << flip;
        // Positive X lies below the axis line without the flip, above it with the flip.
        const int row = s.mapping.ModelXToPixel(7.0711);
        EXPECT_EQ(row > 100, !flip);
    }
}

// A feed move back over a rapid that went back over it: the feed's line is drawn again on top, all
// yellow (a line left out as drawn already must have been drawn in the same pen since).
TEST(ScenePainter, APathSegmentDrawnOverInAnotherPenIsDrawnAgain)
{
    Scene s = PlainScene(10.0, 50, 100);
    auto move = [&s](int32_t kind, double z) {
        sim::TURNMOVE t;
        t.kind = kind;
        t.X = 0;
        t.Z = z;
        s.toolPath.Add(t);
    };
    move(sim::TURNMOVE_TOOL_PLACEMENT, 0);
    move(1, 10);
    move(0, 0);
    move(1, 10);
    sim::TURNMOVE last;
    last.kind = 1;
    last.X = 5;
    last.Z = 10;
    s.toolPath.Add(last);
    const QImage image = Paint(s);
    for (int column = 51; column < 150; ++column)
        ASSERT_EQ(image.pixel(column, 100), qRgb(255, 255, 0)) << column;
}

// A stock whose end is a curve of 3,000 chords, far shorter than a pixel at the scales drawn (the
// same pixel line comes again and again, in two colours where chords meet plain elements), and a
// tool path along it of rapid (dashed) and feed moves with repeated points.
sim::Contour CurvedEnd()
{
    sim::Contour c;
    auto add = [&c](sim::Point2 from, sim::Point2 to, int32_t origin) { c.Add(sim::E2(from.x, from.y, to.x, to.y, origin)); };
    add({0, 0}, {100, 0}, sim::ORIGIN_PLAIN);
    add({100, 0}, {100, 10}, sim::ORIGIN_PLAIN);
    sim::Point2 at(100, 10);
    constexpr int kChords = 3000;
    for (int i = 1; i <= kChords; ++i) {
        const double t = double(i) / kChords;
        const sim::Point2 to(100 - 40 * t, 10 + 15 * t * t);
        add(at, to, (i / 700) % 2 ? sim::ORIGIN_PLAIN : sim::ORIGIN_CHORD);
        at = to;
    }
    // A scalloped stretch: teeth far narrower than a pixel, each a plain rise, a chord going on
    // nearly straight (a soft line across in the dark edge colour) and a plain fall after a corner
    // (lines across in the edge colour), so that one run of lines holds both colours in the same
    // columns, each pixel line many times.
    add(at, {50, 25}, sim::ORIGIN_PLAIN);
    at = {50, 25};
    constexpr int kTeeth = 1000;
    constexpr double kTooth = 0.03;
    for (int i = 0; i < kTeeth; ++i) {
        const double z = at.x;
        const sim::Point2 rise(z - kTooth / 3, 25.0 + 0.012 + 0.002 * (i % 3));
        const sim::Point2 on(z - 2 * kTooth / 3, 2 * rise.y - 25.0 + 0.0005);
        add(at, rise, sim::ORIGIN_PLAIN);
        add(rise, on, sim::ORIGIN_CHORD);
        add(on, {z - kTooth, 25}, sim::ORIGIN_PLAIN);
        at = {z - kTooth, 25};
    }
    add(at, {0, 25}, sim::ORIGIN_PLAIN);
    add({0, 25}, {0, 0}, sim::ORIGIN_PLAIN);
    return c;
}

sim::ToolPath PathAlong(const sim::Contour& c)
{
    sim::ToolPath path;
    for (int i = 0; i < c.GetItemsInContainer(); ++i) {
        sim::TURNMOVE t;
        t.kind = i == 0 ? sim::TURNMOVE_TOOL_PLACEMENT : (i / 500) % 2;
        t.X = c[i].end.y + 1.0;
        t.Z = c[i].end.x + 1.0;
        path.Add(t);
        if (i % 3 == 0)
            path.Add(t);  // the same point again
    }
    // A feed over a rapid at one pixel (a repeat of the line before in another style, which must be
    // drawn), a jump and a feed elsewhere, whose last segment repeats the one before.
    auto add = [&path](int32_t kind, double z, double x) {
        sim::TURNMOVE t;
        t.kind = kind;
        t.Z = z;
        t.X = x;
        path.Add(t);
    };
    add(0, 50, -20);
    add(0, 50, -20);
    add(1, 50, -20);
    add(sim::TURNMOVE_TOOL_PLACEMENT, 30, -20);
    add(1, 30, -22);
    add(1, 30, -22);
    add(1, 30, -22);
    return path;
}

// A repainted area is the whole picture there, pixel for pixel, wherever it lies (the painter
// leaves out the lines and path segments that cannot reach it, and lines drawn already); and the
// drawing list comes out as drawing every line of it, in its colour, one by one.
TEST(ScenePainter, AnAreaRepaintedIsTheWholePictureThereAndEveryLineIsDrawn)
{
    constexpr int kWidth = 500, kHeight = 260;
    const sim::Contour stock = CurvedEnd();
    std::mt19937 random(7);
    auto below = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    // Painted from the list, and from the distinct lines a render cache keeps (each run of one colour
    // drawn from its distinct lines, the others line by line).
    struct Case {
        int view;
        double scale;
        bool distinct;
    };
    const Case cases[] = {{sim::VIEW_OUTLINE, 4.0, false}, {sim::VIEW_OUTLINE, 0.5, false},
                          {sim::VIEW_HALF_SECTION, 4.0, false}, {sim::VIEW_HALF_SECTION, 0.5, false},
                          {2, 4.0, false}, {2, 0.5, false}, {sim::VIEW_OUTLINE, 4.0, true},
                          {sim::VIEW_OUTLINE, 0.5, true}, {sim::VIEW_HALF_SECTION, 0.5, true}, {2, 0.5, true}};
    for (const auto& [view, scale, distinct] : cases) {
        Scene s = PlainScene(scale, 10, 130);
        s.viewType = view;
        s.colours.axis = 0x0000FF;
        s.colours.darkEdge = 0x00C000;
        s.toolPath = PathAlong(stock);
        const auto darkEdge = static_cast<int32_t>(s.colours.darkEdge);
        sim::CRenderCache cache;
        s.render = distinct ? cache.Build(stock, s.mapping, view, darkEdge)
                            : sim::BuildRenderData(stock, s.mapping, view, darkEdge);
        if (distinct)
            s.distinctLines = &cache.Distinct();
        // The path's index followed as the path grew, its last entry and the next then moved.
        simview::CPathIndex index;
        sim::ToolPath grown;
        constexpr int kMoved = 1000;  // a feed (drawn yellow on the white background)
        ASSERT_EQ(s.toolPath[kMoved].kind, 1);
        for (int i = 0; i <= kMoved; ++i)
            grown.Add(s.toolPath[i]);
        index.Follow(nullptr, grown, s.mapping, kWidth, kHeight);
        s.toolPath[kMoved].Z += 20.0;  // further than a tile of the index
        s.toolPath[kMoved + 1].X += 20.0;
        Scene everyLine = s;
        everyLine.distinctLines = nullptr;
        const QImage whole = Paint(everyLine, kWidth, kHeight);
        index.Follow(&grown, s.toolPath, s.mapping, kWidth, kHeight);
        s.pathIndex = &index;
        auto around = [&s](double z, double x) {
            const sim::PixelPoint p = s.mapping.ToPixel(sim::Point2(z, x));
            return QRect(p.x - 1, p.y - 1, 3, 3);
        };
        const sim::TURNMOVE &from = s.toolPath[kMoved - 1], &to = s.toolPath[kMoved];
        // The whole picture, the middle of the moved segment, the feed over the rapid, the last
        // segment, and anywhere.
        std::vector<QRect> areas{QRect(0, 0, kWidth, kHeight), around((from.Z + to.Z) / 2, (from.X + to.X) / 2),
                                 around(50, -20), around(30, -22)};
        for (int round = 0; round < 25; ++round)
            areas.emplace_back(below(kWidth), below(kHeight), 1 + below(120), 1 + below(80));
        QImage scratch;
        for (const QRect& area : areas) {
            QImage kept(kWidth, kHeight, QImage::Format_ARGB32);
            kept.fill(Qt::magenta);
            simview::RepaintArea(kept, scratch, s, area);
            const QRect inside = area & kept.rect();
            for (int y = inside.top(); y <= inside.bottom(); ++y)
                for (int x = inside.left(); x <= inside.right(); ++x)
                    ASSERT_EQ(kept.pixel(x, y), whole.pixel(x, y))
                        << "view " << view << ", scale " << scale << (distinct ? ", distinct lines" : "")
                        << ", pixel " << x << "," << y;
        }
        if (view != sim::VIEW_OUTLINE)
            continue;
        // The judge: the background, every line with its own pen, the axis over them.
        s.showPath = false;
        QImage judge(kWidth, kHeight, QImage::Format_ARGB32);
        {
            QPainter painter(&judge);
            painter.fillRect(judge.rect(), widgets::FromColorRef(s.colours.background));
            for (const sim::S4& l : s.render.lines) {
                const uint32_t colour = l.colour >= 0 ? static_cast<uint32_t>(l.colour) : s.colours.edge;
                QPen pen(widgets::FromColorRef(colour), 1);
                pen.setCosmetic(true);
                painter.setPen(pen);
                painter.drawLine(QPoint(l.x1 + 10, l.y1 + 130), QPoint(l.x2 + 10, l.y2 + 130));
            }
            QPen axis(widgets::FromColorRef(s.colours.background), 1);
            axis.setCosmetic(true);
            painter.setPen(axis);
            painter.drawLine(0, 130, kWidth, 130);
            axis.setColor(widgets::FromColorRef(s.colours.axis));
            axis.setStyle(Qt::DashDotLine);
            painter.setPen(axis);
            painter.drawLine(0, 130, kWidth, 130);
        }
        EXPECT_EQ(Paint(s, kWidth, kHeight), judge) << "scale " << scale << (distinct ? ", distinct lines" : "");
    }
}

// A frame repaints only the area the moves since the last one changed; at every point of a run,
// in each view, the picture so kept is pixel for pixel the whole redraw: a dome of chords, an arc,
// a turned stretch and a groove, the tool point marker moved, and a scroll on the way (a whole redraw,
// after which the repaints go on from it). The render data kept between frames is, at every point,
// the one built from the whole stock, and the path the lathe's, though both are copied into blocks
// of pictures before. With the sharp point and with a round nose (the examples' 0.4 and a 0.8),
// whose every move splices the stock once for each chord of its arc: in the second half of the
// dome with a nose, a frame comes only every few chords, and the copy still takes only the
// elements those splices changed.
class SceneRepaint : public SimulatorTest, public ::testing::WithParamInterface<double> {};

INSTANTIATE_TEST_SUITE_P(Noses, SceneRepaint, ::testing::Values(0.0, 0.4, 0.8));

TEST_P(SceneRepaint, TheChangedAreaRepaintedMatchesTheWholeRedrawThroughARun)
{
    constexpr int kWidth = 360, kHeight = 240;
    const int views[] = {sim::VIEW_OUTLINE, sim::VIEW_HALF_SECTION, 2};
    const double nose = GetParam();
    StartFast(50.0, 100.0);
    if (nose > 0.0) {
        // The built-in tool, its tip rounded to the radius the change carries.
        CMD_PARAMS m6;
        m6.Init();
        m6.m_function = 6;
        m6.Letter('T') = 0.0f;
        m6.Letter('R') = static_cast<float>(nose);
        m6.m_aux[CMD_PARAMS::C] = nose;
        s.MFunction(&m6, 0);
        ASSERT_TRUE(std::any_of(s.cutter.begin(), s.cutter.end(), [](const sim::E2& e) { return e.IsArc(); }));
    }
    sim::CViewMapping mapping;
    mapping.clientWidth = kWidth;
    mapping.clientHeight = kHeight;
    mapping.stockD = 50.0;
    mapping.stockL = 100.0;
    mapping.xTravel = 100.0;
    mapping.zTravel = 200.0;
    mapping.ZoomToFit();
    mapping.scale *= 2.0;  // the dome large on the window
    int step = 0;
    // Each view keeps its stock's envelopes between frames, as the window does; what they give is
    // the render data built anew from the whole stock.
    sim::CRenderCache caches[std::size(views)];
    auto take = [&](int view) {
        const size_t v = static_cast<size_t>(std::find(std::begin(views), std::end(views), view) - views);
        Scene scene = simview::TakeScene(s, mapping, view, simview::SceneColours(), &caches[v]);
        const Scene judge = simview::TakeScene(s, mapping, view, simview::SceneColours());
        // The cache's copy of the stock takes only the elements the cuts changed since the last
        // frame: element for element it is the stock.
        {
            std::lock_guard lock(s.modelMutex);
            const sim::Contour &copy = caches[v].StockBuffer(), &stock = s.stock;
            bool same = copy.GetItemsInContainer() == stock.GetItemsInContainer();
            for (int i = 0; same && i < stock.GetItemsInContainer(); ++i) {
                const sim::E2 &a = copy[i], &b = stock[i];
                same = a.kind == b.kind && a.side == b.side && a.tool == b.tool && a.move == b.move &&
                       a.origin == b.origin && a.start.x == b.start.x && a.start.y == b.start.y &&
                       a.end.x == b.end.x && a.end.y == b.end.y && std::equal(a.data, a.data + 4, b.data);
            }
            EXPECT_TRUE(same) << "view " << view << ", step " << step;
        }
        EXPECT_TRUE(scene.render.lines == judge.render.lines && scene.render.runs == judge.render.runs &&
                    scene.render.section == judge.render.section &&
                    scene.render.sectionTurn == judge.render.sectionTurn &&
                    scene.render.mirrored == judge.render.mirrored)
            << "view " << view << ", step " << step;
        // The path is copied into a block an older picture gave back: nothing of that picture stays.
        const int n = judge.toolPath.GetItemsInContainer();
        bool samePath = scene.toolPath.GetItemsInContainer() == n;
        for (int i = 0; samePath && i < n; ++i) {
            const sim::TURNMOVE &a = scene.toolPath[i], &b = judge.toolPath[i];
            samePath = a.kind == b.kind && a.X == b.X && a.Z == b.Z && a.feed == b.feed && a.centreX == b.centreX &&
                       a.centreZ == b.centreZ;
        }
        EXPECT_TRUE(samePath) << "view " << view << ", step " << step;
        EXPECT_TRUE(scene.distinctLines && scene.distinctLines->Stamp() == scene.render.cacheStamp)
            << "the painter draws the list's distinct lines";
        scene.showArcCentres = true;
        scene.showCutArea = true;
        scene.toolPointMarker.at = sim::Point2(90.0 + step % 7, 10.0 + step % 5);
        return scene;
    };
    // The judge draws every line of the list, not the distinct lines the cache keeps.
    auto whole = [&](Scene scene) {
        scene.distinctLines = nullptr;
        QImage image(kWidth, kHeight, QImage::Format_RGB32);
        QPainter painter(&image);
        simview::PaintScene(painter, scene, kWidth, kHeight);
        return image;
    };
    std::vector<Scene> painted;
    std::vector<QImage> kept;
    for (int view : views) {
        painted.push_back(take(view));
        kept.push_back(whole(painted.back()));
    }
    QImage scratch;
    int repaints = 0, partial = 0;
    simview::CPathIndex indexes[std::size(views)];
    for (size_t v = 0; v < painted.size(); ++v)
        indexes[v].Follow(nullptr, painted[v].toolPath, mapping, kWidth, kHeight);
    auto compare = [&](const char* what) {
        ++step;
        for (size_t v = 0; v < painted.size(); ++v) {
            // As the window does: the last picture's lines go back to the cache that lent them.
            caches[v].TakeBack(painted[v].render);
            EXPECT_TRUE(painted[v].render.linesReturned && painted[v].render.lines.empty());
            Scene scene = take(views[v]);
            // The scenes count the entries added to the lathe's path, so that the copy, the area
            // and the path's index take only the new entries; the area takes the list's change
            // from its splice.
            const int before = painted[v].toolPath.GetItemsInContainer(), after = scene.toolPath.GetItemsInContainer();
            if (std::string_view(what) == "dome chord") {
                EXPECT_EQ(scene.pathAdded - painted[v].pathAdded, static_cast<uint64_t>(after - before));
                // The drawing list is the last picture's spliced, so its change is the splice's.
                EXPECT_EQ(scene.render.splicedFrom, painted[v].render.cacheStamp);
            }
            indexes[v].Follow(simview::KeptPathHead(painted[v], scene), scene.toolPath, mapping, kWidth, kHeight);
            scene.pathIndex = &indexes[v];
            const std::optional<QRect> area = simview::ChangedArea(painted[v], scene, kWidth, kHeight);
            if (area) {
                simview::RepaintArea(kept[v], scratch, scene, *area);
                ++repaints;
                partial += area->width() * area->height() < kWidth * kHeight * 3 / 4;
            } else {
                kept[v] = whole(scene);
            }
            ASSERT_EQ(kept[v], whole(scene)) << "view " << views[v] << ", " << what << ", step " << step;
            // As the window does: the replaced picture's blocks serve the next scene's copies.
            caches[v].Recycle(std::move(painted[v].toolPath), std::move(painted[v].render), painted[v].pathAdded);
            painted[v] = std::move(scene);
        }
    };
    Line(0, 40, 150);
    Line(0, 27, 101);
    compare("rapid");
    Line(1, 25, 100, 100);
    compare("onto the end");
    constexpr int kChords = 40, kChordsAFrame = 6;
    int domeFrames = 0;
    unsigned followed[std::size(views)] = {};
    for (int i = 1; i <= kChords; ++i) {
        const double a = 3.141592653589793 / 4 * i / kChords;
        Line(1, 25 * std::cos(a), 100 - 25 * std::sin(a), 100);
        if (nose > 0.0 && i > kChords / 2 && i % kChordsAFrame != 0 && i != kChords)
            continue;
        for (size_t v = 0; v < std::size(views); ++v)
            followed[v] = caches[v].FollowedStock();
        compare("dome chord");
        ++domeFrames;
        for (size_t v = 0; v < std::size(views); ++v)
            EXPECT_EQ(caches[v].FollowedStock(), followed[v] + 1)
                << "view " << views[v] << ", chord " << i << ": the pieces of the changed elements only";
        if (i == kChords / 2) {
            mapping.originRow += 7;  // a scroll: the whole picture moves
            compare("scroll");
        }
    }
    // A new run empties the path, and by the next frame it holds more entries than the blocks of
    // the pictures before: the copy takes the new path whole, not the entries after the old count.
    Line(0, 40, 100 - 25 * std::sin(3.141592653589793 / 4));  // away from the dome
    Line(0, 40, 150);
    s.Init(nullptr, 0, sim::CLatheSimulator::kInitFastMode, nullptr);
    s.SetSpindleSpeed(1000.0);
    for (int i = 0; i < 2 * kChords; ++i)
        Line(0, 30 + i % 7, 120 - i % 11);
    compare("a new run's rapids");
    Line(1, 24, 100, 100);
    compare("a new run's feed");
    const auto most = static_cast<unsigned>(domeFrames - 5);
    for (const sim::CRenderCache& cache : caches) {
        EXPECT_GT(cache.Updates(), most) << "the chords' frames work out only the stretch they cut";
        EXPECT_GT(cache.Spliced(), most) << "and generate only that stretch of the drawing list";
        EXPECT_GT(cache.FollowedStock(), most) << "from the pieces of the elements the cuts changed";
    }
    EXPECT_GT(repaints, 3 * domeFrames);
    EXPECT_GT(partial, 3 * static_cast<int>(most)) << "most frames repaint a small part of the picture";
}

// A cut at the free end of a long part changes the drawing list there only: the area to repaint
// stays at that end in every view, not reaching back to the chucked end (each run of lines
// changes in one stretch; the lines between those stretches are the same).
TEST(SceneRepaintArea, ACutAtTheFreeEndRepaintsThatEndOnly)
{
    auto part = [](double chamfer) {
        sim::Contour c;
        const sim::Point2 p[] = {{0, 0},   {100, 0}, {100, 25 - chamfer}, {100 - chamfer, 25}, {60, 25},
                                 {60, 30}, {0, 30}};
        for (size_t i = 0; i < std::size(p); ++i) {
            const sim::Point2& to = p[(i + 1) % std::size(p)];
            c.Add(sim::E2(p[i].x, p[i].y, to.x, to.y));
        }
        return c;
    };
    for (int view : {sim::VIEW_OUTLINE, sim::VIEW_HALF_SECTION, 2}) {
        Scene before = PlainScene(3.0, 10, 120);
        before.viewType = view;
        Scene after = before;
        before.render = sim::BuildRenderData(part(2), before.mapping, view, 0x808080);
        after.render = sim::BuildRenderData(part(3), after.mapping, view, 0x808080);
        const std::optional<QRect> area = simview::ChangedArea(before, after, 400, 240);
        ASSERT_TRUE(area && !area->isEmpty()) << view;
        EXPECT_GT(area->left(), 10 + 3 * 55)
            << "view " << view << ": the area reaches back to Z " << (area->left() - 10) / 3;
        // The last picture's lines given back to the cache that lent them: a list not spliced from
        // them has nothing to be compared with, and the whole picture is painted anew.
        sim::CRenderCache cache;
        before.render = cache.Build(part(2), before.mapping, view, 0x808080, {}, true);
        cache.TakeBack(before.render);
        ASSERT_TRUE(before.render.linesReturned);
        EXPECT_FALSE(simview::ChangedArea(before, after, 400, 240)) << view;
    }
}

class DrawWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        draw.resize(420, 320);
        draw.show();
        QApplication::processEvents();
        fitScale = draw.Scale();
    }
    QWidget* Port() { return draw.viewport(); }
    void Drag(QPoint from, QPoint to)
    {
        QTest::mousePress(Port(), Qt::LeftButton, {}, from);
        QTest::mouseRelease(Port(), Qt::LeftButton, {}, to);
    }

    CDXDraw draw;
    double fitScale = 0;
};

TEST_F(DrawWindow, ClickPlacesTheToolPointAndDragZooms)
{
    ASSERT_TRUE(draw.Mapping().fitFlag);
    Drag(QPoint(100, 100), QPoint(119, 119));  // 19 pixels: a click
    const sim::Point2 expected(draw.Mapping().PixelToModelZ(119), draw.Mapping().PixelToModelX(119));
    EXPECT_DOUBLE_EQ(draw.ToolPoint().x, expected.x);
    EXPECT_DOUBLE_EQ(draw.ToolPoint().y, expected.y);
    EXPECT_DOUBLE_EQ(draw.Scale(), fitScale);

    Drag(QPoint(100, 100), QPoint(180, 160));  // down and right: zoom in on the rectangle
    EXPECT_GT(draw.Scale(), fitScale);
    EXPECT_FALSE(draw.Mapping().fitFlag);

    Drag(QPoint(200, 200), QPoint(150, 150));  // up or left: back to the whole machine
    EXPECT_DOUBLE_EQ(draw.Scale(), fitScale);
    EXPECT_TRUE(draw.Mapping().fitFlag);
}

TEST_F(DrawWindow, EscapeDuringADragCancelsIt)
{
    const sim::Point2 before = draw.ToolPoint();
    QTest::mousePress(Port(), Qt::LeftButton, {}, QPoint(100, 100));
    QTest::keyClick(&draw, Qt::Key_Escape);
    QTest::mouseRelease(Port(), Qt::LeftButton, {}, QPoint(250, 250));
    EXPECT_DOUBLE_EQ(draw.Scale(), fitScale);
    EXPECT_EQ(draw.ToolPoint().x, before.x);
    // The next click acts again.
    Drag(QPoint(60, 60), QPoint(60, 60));
    EXPECT_DOUBLE_EQ(draw.ToolPoint().x, draw.Mapping().PixelToModelZ(60));
}

TEST_F(DrawWindow, ArrowKeysMoveTheCursorByOneTenAndAHundredPixels)
{
    QTest::mouseMove(Port(), QPoint(50, 150));
    QTest::mouseMove(Port(), QPoint(50, 150));
    const struct {
        Qt::KeyboardModifiers modifiers;
        int step;
    } cases[] = {{Qt::NoModifier, 1}, {Qt::ControlModifier, 10}, {Qt::ShiftModifier, 100}};
    int column = 50;
    for (const auto& c : cases) {
        QTest::keyClick(&draw, Qt::Key_Right, c.modifiers);
        column += c.step;
        EXPECT_NEAR(draw.CursorPoint().x, draw.Mapping().PixelToModelZ(column), 1e-9) << c.step;
    }
    QTest::keyClick(&draw, Qt::Key_Return);  // Enter acts at the cursor: the tool point
    EXPECT_NEAR(draw.ToolPoint().x, draw.Mapping().PixelToModelZ(column), 1e-9);
}

TEST_F(DrawWindow, WindowShowsTheLatheAndFollowsItsNotices)
{
    sim::CLatheSimulator lathe;
    lathe.tailstockShown = false;
    lathe.Init(nullptr, 0, sim::CLatheSimulator::kInitFastMode, nullptr);
    draw.AttachLathe(&lathe);
    EXPECT_EQ(lathe.View(), &draw);
    draw.SetViewType(sim::VIEW_HALF_SECTION);
    lathe.Refresh();  // from the model's side: a redraw posted to the window
    QApplication::processEvents();
    const QImage image = draw.BackBuffer();
    ASSERT_FALSE(image.isNull());
    // The stock's edge (black by default) is drawn on the window.
    bool edge = false;
    for (int y = 0; y < image.height() && !edge; ++y)
        for (int x = 0; x < image.width() && !edge; ++x)
            edge = image.pixel(x, y) == qRgb(0, 0, 0);
    EXPECT_TRUE(edge);
    draw.AttachLathe(nullptr);
    EXPECT_EQ(lathe.View(), nullptr);
}

TEST_F(DrawWindow, WorkpieceCommandsReadAndSaveThroughTheFileDialog)
{
    const QString folder =
        QDir::temp().filePath(QStringLiteral("zelvo_draw_%1").arg(QCoreApplication::applicationPid()));
    QDir().mkpath(folder);
    sim::CLatheSimulator lathe;
    lathe.tailstockShown = false;
    draw.AttachLathe(&lathe);
    lathe.NewStock(40, 0, 80, 0);
    // The user answers the dialog that opens with a file name, or cancels it.
    QString title;
    auto answerWith = [&](const QString& name) {
        QTimer::singleShot(0, [&, name] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            title = dialog->windowTitle();
            if (name.isEmpty()) {
                dialog->reject();
                return;
            }
            dialog->selectFile(name);
            static_cast<QDialog*>(dialog)->accept();  // as the OK button does
        });
    };
    const QString file = folder + QStringLiteral("/bar.OBR");
    answerWith(file);
    lathe.SaveSolid();
    EXPECT_EQ(title, QStringLiteral("Uložit obrobek jako..."));
    ASSERT_TRUE(QFileInfo::exists(file));

    lathe.NewStock(50, 0, 100, 0);
    answerWith(QString());
    lathe.LoadSolid();  // cancelled: nothing read
    EXPECT_EQ(title, QStringLiteral("Číst obrobek"));
    EXPECT_DOUBLE_EQ(sim::ContourArea(lathe.stock), 2500.0);
    answerWith(file);
    lathe.LoadSolid();
    EXPECT_DOUBLE_EQ(sim::ContourArea(lathe.stock), 1600.0);
    draw.AttachLathe(nullptr);
    QDir(folder).removeRecursively();
}

TEST_F(DrawWindow, SpeedBoxShowsAndSetsTheSpeedFactor)
{
    sim::CLatheSimulator lathe;
    lathe.Init(nullptr, 0, sim::CLatheSimulator::kInitFastMode, nullptr);
    draw.AttachLathe(&lathe);
    CSimSpeedBox box(draw);
    lathe.SetSpeedFactor(25.0);
    for (int code : {3, 4, 6})  // other notices leave the box alone
        EXPECT_FALSE(box.OnNotice(code));
    EXPECT_NE(box.value(), 25.0);
    draw.Notify(sim::SimNotice::SpeedFactor);  // from the simulator's side, queued to the window
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(box.value(), 25.0);
    EXPECT_DOUBLE_EQ(lathe.SpeedFactor(), 25.0);
    box.setValue(4.0);  // the user's value goes to the lathe
    EXPECT_DOUBLE_EQ(lathe.SpeedFactor(), 4.0);
    draw.AttachLathe(nullptr);
}

// The stock on screen in the outline view: a shaft of radius 25 with a shoulder down to 15 at
// Z 60 and its free end at Z 100. The end face and the shoulder are drawn across the part, the
// shoulder as far as the larger diameter, on both sides of the axis.
TEST_F(DrawWindow, OutlineOfTheStockIsClosedOnScreen)
{
    sim::CLatheSimulator lathe;
    lathe.tailstockShown = false;
    lathe.Init(nullptr, 0, sim::CLatheSimulator::kInitFastMode, nullptr);
    draw.AttachLathe(&lathe);
    {
        std::lock_guard lock(lathe.modelMutex);
        lathe.stock.Flush(sim::Contour::FlushKeepBlock);
        const double shaft[][4] = {{0, 0, 100, 0},   {100, 0, 100, 15}, {100, 15, 60, 15},
                                   {60, 15, 60, 25}, {60, 25, 0, 25},   {0, 25, 0, 0}};
        for (const auto& e : shaft)
            lathe.stock.Add(sim::E2(e[0], e[1], e[2], e[3]));
        lathe.toolHolder.Flush(sim::Contour::FlushKeepBlock);
        lathe.cutter.Flush(sim::Contour::FlushKeepBlock);
    }
    draw.SetDrawingOptions(sim::VIEW_OUTLINE, false, false, false);
    draw.SetZoom(2.0);
    const QImage image = draw.BackBuffer();
    const sim::CViewMapping& m = draw.Mapping();
    const QRgb edge = qRgb(0, 0, 0);
    auto edgeAt = [&](double z, double x, bool mirrored) {
        const int column = m.ModelZToPixel(z), row = mirrored ? m.ModelXToPixelMirrored(x) : m.ModelXToPixel(x);
        return image.valid(column, row) && image.pixel(column, row) == edge;
    };
    for (bool mirrored : {false, true}) {
        for (double x : {2.0, 8.0, 14.0})
            EXPECT_TRUE(edgeAt(100, x, mirrored)) << "end face at X " << x << (mirrored ? " mirrored" : "");
        for (double x : {5.0, 18.0, 24.0})
            EXPECT_TRUE(edgeAt(60, x, mirrored)) << "shoulder at X " << x << (mirrored ? " mirrored" : "");
        EXPECT_TRUE(edgeAt(80, 15, mirrored));
        EXPECT_TRUE(edgeAt(30, 25, mirrored));
        EXPECT_FALSE(edgeAt(80, 10, mirrored)) << "nothing across the part between its shoulders";
    }
    draw.AttachLathe(nullptr);
}

}  // namespace

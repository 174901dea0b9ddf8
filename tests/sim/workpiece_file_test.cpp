// Workpiece files: a write-read round trip byte for byte, and damaged files of every kind refused
// with the cause while the stock stays as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "panel/sim/stock_report.h"
#include "panel/sim/workpiece.h"
#include "platform/prompt.h"
#include "tests/sim/prompt_recorder.h"
#include "tests/support/file_size_limit.h"

namespace {

using namespace sim;
namespace fs = std::filesystem;

class WorkpieceFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("zelvo_sim_workpiece_" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
        shapes.NewStock(50, 0, 100, 0);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path Write(const std::string& name, const std::vector<unsigned char>& bytes)
    {
        const fs::path p = m_dir / name;
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return p;
    }

    // The bar of 50 x 100 with a cove at the chuck in chords (60 degrees of a circle of radius 20)
    // and its outer edge at the face rounded by an arc.
    static Contour CovedBar()
    {
        Contour bar;
        bar.Add(E2(0, 25, 0, 20));
        const Point2 coveEnd{10, 20 - 10 * std::sqrt(3.0)};
        ArcToLines(E2::Arc(E2_CCW, {0, 20}, coveEnd, {20, 20}, 20), bar, 1);
        bar.Add(E2(coveEnd.x, coveEnd.y, 10, 0));
        bar.Add(E2(10, 0, 100, 0));
        bar.Add(E2(100, 0, 100, 20));
        bar.Add(E2::Arc(E2_CCW, {100, 20}, {95, 25}, {95, 20}, 5));
        bar.Add(E2(95, 25, 0, 25));
        return bar;
    }

    static std::vector<unsigned char> Read(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path m_dir;
    CTurnCalculator model;
    ToolPath path;
    CWorkpieceShapes shapes{model, path};
};

TEST_F(WorkpieceFiles, SavedStockReadsBackByteForByte)
{
    // A stock with every field in use: the bar with its outer edge at the face rounded.
    model.stock[2].end = {100, 20};
    model.stock[3].start = {95, 25};
    model.stock.InsertAt(3, E2::Arc(E2_CCW, {100, 20}, {95, 25}, {95, 20}, 5));
    model.stock[1].tool = 3;
    model.stock[1].move = -7;
    model.stock[2].origin = ORIGIN_CHORD;
    model.stock[2].data[3] = 2.0;
    model.stock[0].mark = -1;  // not stored
    model.stock[0].index = 9;  // not stored
    const fs::path file = m_dir / "piece.OBR";
    ASSERT_TRUE(shapes.SaveWorkpiece(file));
    const std::vector<unsigned char> saved = Read(file);
    ASSERT_EQ(saved.size(), 1 + 24 + 4 + 5 * 84u);
    EXPECT_EQ(saved[0], 24);
    EXPECT_EQ(std::memcmp(saved.data() + 1, ";Kavor Solid File V3.0\n\x1a", 24), 0);

    CTurnCalculator other;
    ToolPath otherPath;
    CWorkpieceShapes reader(other, otherPath);
    ASSERT_TRUE(reader.LoadWorkpiece(file));
    ASSERT_EQ(other.stock.GetItemsInContainer(), 5);
    EXPECT_EQ(other.stock[1].move, -7);
    EXPECT_EQ(other.stock[3].Radius(), 5);
    EXPECT_EQ(other.stock[0].mark, 0);
    EXPECT_EQ(other.stock[0].index, -1);
    ASSERT_TRUE(reader.SaveWorkpiece(m_dir / "again.OBR"));
    EXPECT_EQ(Read(m_dir / "again.OBR"), saved);
}

TEST_F(WorkpieceFiles, DamagedFilesAreRefusedAndTheStockStays)
{
    const std::vector<unsigned char> good = WorkpieceBytes(model.stock);
    auto withCount = [&](int32_t count) {
        std::vector<unsigned char> b = good;
        std::memcpy(b.data() + 25, &count, 4);
        return b;
    };
    std::vector<unsigned char> badHeader = good;
    badHeader[3] = 'k';  // ";Kavor" -> ";kavor": the comparison is case-sensitive
    // A field of a record (from 0) changed: the ints from byte 0, the doubles from byte 20.
    auto withField = [&](int record, size_t offset, auto value) {
        std::vector<unsigned char> b = good;
        std::memcpy(b.data() + 29 + 84 * size_t(record) + offset, &value, sizeof value);
        return b;
    };
    constexpr size_t kKind = 0, kStartZ = 20, kEndZ = 36, kEndX = 44, kRadius = 68;
    std::vector<unsigned char> negativeArc = withField(2, kKind, int32_t(E2_CCW));
    const double radius = -5.0;
    std::memcpy(negativeArc.data() + 29 + 84 * 2 + kRadius, &radius, 8);
    // Contours no workpiece can have: none, open, crossing itself, below the spindle axis or beyond
    // any machine. The bar is (0, 25) -> (0, 0) -> (100, 0) -> (100, 25) -> back.
    auto contour = [](std::initializer_list<Point2> points) {
        Contour c;
        for (auto p = points.begin(); p + 1 != points.end(); ++p)
            c.Add(E2(p->x, p->y, (p + 1)->x, (p + 1)->y));
        return WorkpieceBytes(c);
    };
    const std::vector<unsigned char> crossing = contour({{0, 25}, {0, 0}, {100, 25}, {100, 0}, {0, 25}});
    const std::vector<unsigned char> open = contour({{0, 25}, {0, 0}, {100, 0}, {100, 25}, {1, 25}});
    const std::vector<unsigned char> touching =
        contour({{0, 25}, {0, 0}, {50, 25}, {100, 0}, {100, 25}, {50, 25}, {0, 25}});
    const std::vector<unsigned char> belowAxis = contour({{0, 20}, {0, -10}, {100, -10}, {100, 20}, {0, 20}});
    const std::vector<unsigned char> whollyBelow = contour({{0, -5}, {0, -20}, {100, -20}, {100, -5}, {0, -5}});
    const std::vector<unsigned char> huge = contour({{0, 1e300}, {0, 0}, {1e300, 0}, {1e300, 1e300}, {0, 1e300}});
    // The bar's outer edge an arc of a kilometre's radius, the long way round its circle.
    Contour roundTheWorld;
    roundTheWorld.Add(E2(0, 25, 0, 0));
    roundTheWorld.Add(E2(0, 0, 100, 0));
    roundTheWorld.Add(E2(100, 0, 100, 25));
    roundTheWorld.Add(E2::Arc(E2_CW, {100, 25}, {0, 25}, {50, 25 - std::sqrt(1e12 - 2500)}, 1e6));
    // The rounded bar whose arc starts 0.9 micrometres off its circle, and the line before it ends
    // 0.9 micrometres farther out: joined, the arc's start would lie 1.8 micrometres off.
    Contour pushedOff;
    pushedOff.Add(E2(0, 25, 0, 0));
    pushedOff.Add(E2(0, 0, 100, 0));
    pushedOff.Add(E2(100, 0, 100.0018, 20));
    pushedOff.Add(E2::Arc(E2_CCW, {100.0009, 20}, {95, 25}, {95, 20}, 5));
    pushedOff.Add(E2(95, 25, 0, 25));
    // Ends two micrometres apart do not join.
    const std::vector<unsigned char> openByTwoMicrometres =
        contour({{0, 25}, {0, 0}, {100, 0}, {100, 25}, {0.002, 25}});
    // The bar with its outer edge at the face rounded by an arc, as given; the other fields of the
    // arc's record as written.
    auto rounded = [](const E2& arc) {
        Contour c;
        c.Add(E2(0, 25, 0, 0));
        c.Add(E2(0, 0, 100, 0));
        c.Add(E2(100, 0, 100, 20));
        c.Add(arc);
        c.Add(E2(arc.end.x, arc.end.y, 0, 25));
        return WorkpieceBytes(c);
    };
    const std::vector<unsigned char> radiusDisagrees = rounded(E2::Arc(E2_CCW, {100, 20}, {95, 25}, {95, 20}, 50));
    const std::vector<unsigned char> centreOffMiddle = rounded(E2::Arc(E2_CCW, {100, 20}, {95, 25}, {94, 20}, 5));
    // An arc whose ends lie above the axis but whose middle dips 14 mm below it.
    Contour dipping;
    dipping.Add(E2(0, 25, 0, 5));
    dipping.Add(E2::Arc(E2_CCW, {0, 5}, {100, 5}, {50, 60}, std::hypot(50.0, 55.0)));
    dipping.Add(E2(100, 5, 100, 25));
    dipping.Add(E2(100, 25, 0, 25));
    std::vector<unsigned char> noElements = withCount(0);
    noElements.resize(29);
    std::vector<unsigned char> zeroLength = withField(0, kEndZ, 0.0);
    std::memcpy(zeroLength.data() + 29 + kEndX, zeroLength.data() + 29 + 28, 8);  // end X := start X
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        int cause;
        const char* record;  // the bad record named after the message, or empty
    } cases[] = {
        {"header", badHeader, WORKPIECE_BAD_DATA, ""},
        {"short", std::vector<unsigned char>(good.begin(), good.end() - 10), WORKPIECE_END_OF_FILE, ""},
        {"no_count", std::vector<unsigned char>(good.begin(), good.begin() + 27), WORKPIECE_END_OF_FILE, ""},
        {"count_beyond", withCount(1000000), WORKPIECE_END_OF_FILE, ""},
        {"negative_count", withCount(-1), WORKPIECE_BAD_DATA, ""},
        {"not_a_number", withField(0, kStartZ, std::nan("")), WORKPIECE_BAD_DATA, "prvek 1: hodnota není číslo"},
        {"infinite", withField(3, kEndZ, HUGE_VAL), WORKPIECE_BAD_DATA, "prvek 4: hodnota není číslo"},
        {"unknown_kind", withField(1, kKind, int32_t(7)), WORKPIECE_BAD_DATA, "prvek 2: neznámý druh prvku"},
        {"zero_length", zeroLength, WORKPIECE_BAD_DATA, "prvek 1: prvek nulové délky"},
        {"negative_radius", negativeArc, WORKPIECE_BAD_DATA, "prvek 3: záporný nebo nulový poloměr"},
        {"nothing", {}, WORKPIECE_END_OF_FILE, ""},
        {"no_elements", noElements, WORKPIECE_BAD_DATA, "obrys nemá žádný prvek"},
        {"open", open, WORKPIECE_BAD_DATA, "prvek 4: obrys není uzavřený, konec prvku nenavazuje na prvek 1"},
        {"crossing", crossing, WORKPIECE_BAD_DATA, "obrys se sám kříží (prvky 2 a 4)"},
        {"touching", touching, WORKPIECE_BAD_DATA, "obrys se sám kříží (prvky 2 a 5)"},
        {"below_axis", belowAxis, WORKPIECE_BAD_DATA, "prvek 1: prvek leží pod osou vřetena"},
        {"wholly_below", whollyBelow, WORKPIECE_BAD_DATA, "prvek 1: prvek leží pod osou vřetena"},
        {"arc_below_axis", WorkpieceBytes(dipping), WORKPIECE_BAD_DATA, "prvek 2: prvek leží pod osou vřetena"},
        {"huge", huge, WORKPIECE_BAD_DATA, "prvek 1: rozměr přesahuje 100000 mm"},
        {"round_the_world", WorkpieceBytes(roundTheWorld), WORKPIECE_BAD_DATA, "prvek 4: rozměr přesahuje 100000 mm"},
        {"pushed_off_circle", WorkpieceBytes(pushedOff), WORKPIECE_BAD_DATA,
         "prvek 4: střed oblouku není stejně daleko od obou jeho konců"},
        {"open_by_2um", openByTwoMicrometres, WORKPIECE_BAD_DATA,
         "prvek 4: obrys není uzavřený, konec prvku nenavazuje na prvek 1"},
        {"radius_disagrees", radiusDisagrees, WORKPIECE_BAD_DATA, "prvek 4: poloměr oblouku nesouhlasí s jeho konci"},
        {"centre_off_middle", centreOffMiddle, WORKPIECE_BAD_DATA,
         "prvek 4: střed oblouku není stejně daleko od obou jeho konců"},
    };
    const Contour before(model.stock);
    for (const Case& c : cases) {
        PromptRecorder prompts;
        const fs::path file = Write(std::string(c.name) + ".obr", c.bytes);
        EXPECT_FALSE(shapes.ReadWorkpiece(file)) << c.name;
        ASSERT_EQ(prompts.texts.size(), 1u) << c.name;
        const std::string record = *c.record ? std::string("\n") + c.record : "";
        EXPECT_EQ(prompts.texts[0],
                  "Chyba při čtení obrobku " + file.string() + " (" + std::to_string(c.cause) + ")." + record);
        ASSERT_EQ(model.stock.GetItemsInContainer(), before.GetItemsInContainer()) << c.name;
        for (int i = 0; i < before.GetItemsInContainer(); ++i)
            EXPECT_EQ(ElementsDiffer(model.stock[i], before[i]), 0) << c.name;
    }
    PromptRecorder prompts;
    EXPECT_FALSE(shapes.ReadWorkpiece(m_dir / "missing.obr"));
    EXPECT_NE(prompts.texts.at(0).find("(2)"), std::string::npos);
    // A folder opens like a file but cannot be read: the same error, naming it.
    EXPECT_FALSE(shapes.LoadWorkpiece(m_dir));
    ASSERT_EQ(prompts.texts.size(), 2u);
    EXPECT_EQ(prompts.texts[1], "Chyba při čtení obrobku " + m_dir.string() + " (2).");
}

// Other tools write a stock running clockwise (the material on the right): it is read turned round,
// arcs and chords with it, and the user is told once which file it was.
TEST_F(WorkpieceFiles, ClockwiseContourIsReadTurnedRoundAndTheFileNamed)
{
    const Contour counterClockwise = CovedBar();
    // The same contour the other way round: each chord from its old end, its arc's sense turned.
    Contour clockwise;
    for (int i = counterClockwise.GetItemsInContainer() - 1; i >= 0; --i) {
        E2 e = counterClockwise[i];
        if (e.origin == ORIGIN_CHORD) {
            e.data[0] += e.end.x - e.start.x;
            e.data[1] += e.end.y - e.start.y;
            e.data[3] = 2.0;
        }
        e.Reverse();
        clockwise.Add(e);
    }
    const fs::path file = Write("clockwise.obr", WorkpieceBytes(clockwise));

    PromptRecorder prompts;
    ASSERT_TRUE(shapes.ReadWorkpiece(file)) << testing::PrintToString(prompts.texts);
    ASSERT_EQ(prompts.texts.size(), 1u);
    EXPECT_EQ(prompts.texts[0], "Obrys obrobku v souboru " + file.string() +
                                    " běží po směru hodinových ručiček, obrobek je načten s obráceným obrysem.");
    ASSERT_EQ(model.stock.GetItemsInContainer(), counterClockwise.GetItemsInContainer());
    for (int i = 0; i < counterClockwise.GetItemsInContainer(); ++i) {
        EXPECT_TRUE(model.stock[i].start.Equals(counterClockwise[i].start, 1e-12)) << i;
        EXPECT_TRUE(model.stock[i].end.Equals(counterClockwise[i].end, 1e-12)) << i;
        EXPECT_EQ(model.stock[i].origin, counterClockwise[i].origin) << i;
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(model.stock[i].data[k], counterClockwise[i].data[k], 1e-12) << i << " data " << k;
    }

    // A run reads it at every start: the user has been told.
    EXPECT_TRUE(shapes.ReadWorkpiece(file));
    EXPECT_EQ(prompts.texts.size(), 1u);
}

// Another tool writes the stock in single precision, each element's ends on their own: a joint's
// two ends may lie a float's step apart, and an arc's ends that far off its circle. The stock reads
// as it was drawn, every joint closed.
TEST_F(WorkpieceFiles, StockWrittenInSinglePrecisionReadsAsDrawn)
{
    const Contour drawn = CovedBar();

    Contour single = drawn;
    for (E2& e : single) {
        for (double* v : {&e.start.x, &e.start.y, &e.end.x, &e.end.y, &e.data[0], &e.data[1], &e.data[2]})
            *v = static_cast<float>(*v);
        e.start.x = std::nextafter(static_cast<float>(e.start.x), 1000.0f);
    }
    Contour read;
    std::string fault;
    ASSERT_EQ(ReadWorkpieceBytes(WorkpieceBytes(single), read, &fault), WORKPIECE_OK) << fault;
    const int n = read.GetItemsInContainer();
    ASSERT_EQ(n, drawn.GetItemsInContainer());
    for (int i = 0; i < n; ++i) {
        EXPECT_TRUE(read[i].end.Equals(read[(i + 1) % n].start, 0.0)) << i;
        EXPECT_TRUE(read[i].start.Equals(drawn[i].start, 2e-5)) << i;
        EXPECT_TRUE(read[i].end.Equals(drawn[i].end, 2e-5)) << i;
    }
    EXPECT_NEAR(ContourArea(read), ContourArea(drawn), 1e-3);
    // A chord joined to its predecessor keeps the centre of its arc.
    const E2& chord = read[2];
    ASSERT_EQ(chord.origin, ORIGIN_CHORD);
    EXPECT_NEAR(chord.start.x - chord.data[0], 20, 2e-5);
    EXPECT_NEAR(chord.start.y - chord.data[1], 20, 2e-5);
}

// A drawing program writes a nearly straight edge as an arc of a kilometre's radius: a workpiece
// file takes it as a DXF drawing does, in a chord that keeps its arc, and reads back what it saves.
TEST_F(WorkpieceFiles, NearlyStraightArcOfAGreatRadiusIsTakenInAChord)
{
    Contour bar;
    bar.Add(E2(0, 20, 0, 0));
    bar.Add(E2(0, 0, 80, 0));
    bar.Add(E2(80, 0, 80, 20));
    const Point2 centre{40, 20 - std::sqrt(1e12 - 1600)};
    E2 edge = E2::Arc(E2_CCW, {80, 20}, {0, 20}, centre, 1e6);
    edge.move = 4;
    bar.Add(edge);
    const fs::path file = Write("flat_arc.obr", WorkpieceBytes(bar));

    PromptRecorder prompts;
    ASSERT_TRUE(shapes.ReadWorkpiece(file)) << testing::PrintToString(prompts.texts);
    EXPECT_TRUE(prompts.texts.empty());
    ASSERT_EQ(model.stock.GetItemsInContainer(), 4);
    const E2& chord = model.stock[3];
    EXPECT_TRUE(chord.IsLine());
    EXPECT_EQ(chord.origin, ORIGIN_CHORD);
    EXPECT_EQ(chord.move, 4);
    EXPECT_EQ(chord.start, Point2(80, 20));
    EXPECT_EQ(chord.end, Point2(0, 20));
    EXPECT_EQ(chord.data[2], 1e6);
    EXPECT_NEAR(ContourArea(model.stock), 1600, 1e-9);

    ASSERT_TRUE(shapes.SaveWorkpiece(m_dir / "again.obr"));
    ASSERT_TRUE(shapes.ReadWorkpiece(m_dir / "again.obr"));
    EXPECT_NEAR(ContourArea(model.stock), 1600, 1e-9);
}

TEST_F(WorkpieceFiles, HeaderStoredAsWideStringIsAccepted)
{
    std::vector<unsigned char> bytes = {0xFF, 0xFE, 0xFF, 24};
    for (char c : std::string(";Kavor Solid File V3.0\n\x1a", 24)) {
        bytes.push_back(static_cast<unsigned char>(c));
        bytes.push_back(0);
    }
    const std::vector<unsigned char> good = WorkpieceBytes(model.stock);
    bytes.insert(bytes.end(), good.begin() + 25, good.end());
    Contour read;
    EXPECT_EQ(ReadWorkpieceBytes(bytes, read), WORKPIECE_OK);
    EXPECT_EQ(read.GetItemsInContainer(), model.stock.GetItemsInContainer());
}

TEST_F(WorkpieceFiles, SavingWhereNoFileCanBeMadeReportsTheReason)
{
    PromptRecorder prompts;
    EXPECT_FALSE(shapes.SaveWorkpiece(m_dir / "no_such_folder" / "piece.obr"));
    ASSERT_EQ(prompts.texts.size(), 1u);
    EXPECT_EQ(prompts.texts[0].rfind("Chyba při ukládání obrobku ", 0), 0u);
    EXPECT_NE(prompts.texts[0].find(std::strerror(ENOENT)), std::string::npos);
}

// A save cut short (a size limit stands for a full disk) leaves the workpiece that was there whole,
// and a FIFO under the name is refused without being opened; each is told, naming the file.
TEST_F(WorkpieceFiles, ASaveThatCannotBeWrittenWholeLeavesTheFileThatWasThere)
{
    model.stock.InsertAt(3, E2::Arc(E2_CCW, {100, 20}, {95, 25}, {95, 20}, 5));
    const fs::path piece = m_dir / "piece.obr";
    ASSERT_TRUE(shapes.SaveWorkpiece(piece));
    const std::vector<unsigned char> earlier = Read(piece);
    for (int i = 0; i < 100; ++i)
        model.stock.InsertAt(1, model.stock[1]);
    {
        PromptRecorder prompts;
        testsupport::FileSizeLimit limit(earlier.size() + 100);
        EXPECT_FALSE(shapes.SaveWorkpiece(piece));
        ASSERT_EQ(prompts.texts.size(), 1u);
        EXPECT_EQ(prompts.texts[0].rfind("Chyba při ukládání obrobku " + piece.string() + " (", 0), 0u)
            << prompts.texts[0];
    }
    EXPECT_EQ(Read(piece), earlier);

    const fs::path fifo = m_dir / "pipe.obr";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // With a reader waiting, a save that opened the pipe would go through instead of blocking.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    PromptRecorder prompts;
    EXPECT_FALSE(shapes.SaveWorkpiece(fifo));
    char byte = 0;
    EXPECT_LE(::read(reader, &byte, 1), 0) << "nothing reached the pipe";
    ::close(reader);
    ASSERT_EQ(prompts.texts.size(), 1u);
    EXPECT_EQ(prompts.texts[0].rfind("Chyba při ukládání obrobku " + fifo.string() + " (", 0), 0u) << prompts.texts[0];
    EXPECT_NE(prompts.texts[0].find("není to obyčejný soubor"), std::string::npos) << prompts.texts[0];
}

// A name ending in ".DXF" (any case) would be read back as a drawing, which a workpiece file is
// not: it is refused, naming it, and nothing is written.
TEST_F(WorkpieceFiles, SavingUnderADrawingsNameIsRefused)
{
    for (const char* name : {"piece.DXF", "piece.dxf"}) {
        PromptRecorder prompts;
        EXPECT_FALSE(shapes.SaveWorkpiece(m_dir / name)) << name;
        ASSERT_EQ(prompts.texts.size(), 1u) << name;
        EXPECT_EQ(prompts.texts[0].rfind("Chyba při ukládání obrobku " + (m_dir / name).string() + " (", 0), 0u)
            << prompts.texts[0];
        EXPECT_FALSE(fs::exists(m_dir / name)) << name;
    }
}

}  // namespace

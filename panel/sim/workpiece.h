// Workpiece and tool shapes of the simulated lathe: a new stock from its dimensions, workpiece
// files and DXF workpieces, the chuck and tailstock fitted to the stock, the tool contours read from
// the tool's shape drawing, and arcs turned into chords. The simulator owns one CWorkpieceShapes
// beside its turning model; user questions and errors go through the platform's prompt seam.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "panel/sim/geometry.h"
#include "panel/sim/toolpath.h"
#include "panel/sim/turn_calculator.h"

namespace sim {

// Dimensions of a new stock: outer and bore diameter, length, centre-hole diameter (0: none).
struct StockParams {
    double D = 50.0;
    double D1 = 0.0;
    double L = 100.0;
    double W = 0.0;
};

// The machine around the workpiece: work-area diameter (X travel) and Z travel, and the
// tailstock centre's length, cone angle (degrees) and diameter.
struct LatheFrame {
    double xTravel = 160.0;
    double zTravel = 320.0;
    double horseL = 50.0;
    double horseAlfa = 60.0;
    double horseD = 30.0;
};

// What the shapes need of a tool record: its shape name, kind, diameter and the radius of its
// cutting edge's nose.
struct ToolShapeRef {
    static constexpr int kRoundKind = 10;  // drawn for diameter 1, scaled by Diameter
    std::string name;
    int kind = 0;
    double diameter = 0.0;
    double radius = 0.0;
};

// The record a tool number selects in a tools table (the n-th, from 1), or null.
const ToolShapeRef* ToolOfNumber(int tool, std::span<const ToolShapeRef> table);

// Failure causes of workpiece files (the numbers the messages show).
inline constexpr int WORKPIECE_OK = 0;
inline constexpr int WORKPIECE_NOT_FOUND = 2;    // the file cannot be opened
inline constexpr int WORKPIECE_END_OF_FILE = 3;  // the file ends early, or the count exceeds it
inline constexpr int WORKPIECE_BAD_DATA = 5;     // wrong header, negative count, values that are no numbers

inline constexpr int kWorkpieceRecordSize = 84;

// The stock contour of a bar, or of a bar with a centre hole at Z = L.
void BuildNewStock(Contour& stock, double D, double D1, double L, double W);
// Depth from the end face of the centre hole BuildNewStock drills for W: 0 when it drills none
// (W is 0, not above D1, or too wide for D).
double CentreHoleDepth(double D, double D1, double W);
// Appends the chords of one arc (move = the circular-move counter).
void ArcToLines(const E2& arc, Contour& out, int move);
// out := in with every arc turned into chords; arcCounter restarts at 0 and counts the arcs.
void ContourToLines(Contour& out, const Contour& in, int& arcCounter);
// Turns a contour end for end within its Z extent (a part turned over before it is clamped
// again): mirrored in Z and still running the same way round, chords and thread lines with their data.
void TurnEndForEnd(Contour& contour);
// Builds the chuck's outline (and jaws for kind 6) at the chuck face and puts it onto the stock.
void FitChuck(ChuckShape& chuck, const Contour& stock, double xTravel);
// The tailstock cone and quill placed against the stock's end (empty when not shown).
void BuildTailstock(Contour& tailstock, bool shown, const Contour& stock, const LatheFrame& frame);

// Workpiece files: header, element count, 84-byte records, little-endian. The readers answer a
// cause (WORKPIECE_OK on success) and fill `out` only on success. A record that is no line or arc
// of positive length running within 100000 mm (unknown kind, no number, no length, a radius not
// above 0 or that disagrees with the arc's ends by more than a micrometre, a centre not as far from
// both ends) or that reaches below the spindle axis, and a contour that is open or crosses itself,
// are bad data, and `fault` (when given) names what is wrong. Ends a micrometre apart or nearer
// are joined; an arc of a greater radius than 100000 mm is read in chords. A contour running
// clockwise is read turned round, and `reversed` (when given) says so.
int ReadWorkpieceBytes(const std::vector<unsigned char>& bytes, Contour& out, std::string* fault = nullptr,
                       bool* reversed = nullptr);
int ReadWorkpieceFile(const std::filesystem::path& path, Contour& out, std::string* fault = nullptr,
                      bool* reversed = nullptr);
std::vector<unsigned char> WorkpieceBytes(const Contour& stock);
// Writes the stock's file whole (platform::ReplaceFileContents): 0, or the number of the failure's
// cause (reason gets its text).
int WriteWorkpieceFile(const std::filesystem::path& path, const Contour& stock, std::string& reason);
// Writes the stock; on failure tells the user the reason and answers false.
bool SaveStockFile(const std::filesystem::path& path, const Contour& stock);
// A path whose extension is ".DXF" in any case: a DXF workpiece.
bool IsDxfPath(const std::filesystem::path& path);

// Element comparisons of material removal.
bool TriplesWithin(const double* a, const double* b, double tolerance);
bool TriplesDiffer(const double* a, const double* b);
int ElementsDiffer(const E2& a, const E2& b);
int ElementsMatch(const E2& a, const E2& b, double tolerance);

// Rounds the cutter's corner at `tip` (two lines meeting there) to a nose of the radius, tangent
// to both, and moves cutter and holder so that the nose's centre lies at `tip`. False, changing
// nothing, when the cutter has no such corner or its edges are too short for the radius. With
// `toolPoint`: the tool's point as seen from the nose's centre, the corner of the square about
// the nose on the side of the corner that was (where the nose's tangents along Z and X meet, the
// point a tool with a rounded tip is measured by).
bool CentreToolNose(Contour& cutter, Contour& holder, const Point2& tip, double radius, Point2* toolPoint = nullptr);

class CWorkpieceShapes {
public:
    CWorkpieceShapes(CTurnCalculator& model, ToolPath& toolPath) : m_model(model), m_toolPath(toolPath) {}

    StockParams params;
    LatheFrame frame;
    std::filesystem::path toolsFolder;  // where the tools' shape drawings are
    int arcCounter = 0;                 // circular moves of the last conversion into chords

    // Keeps the dimensions and builds the stock; fits chuck and tailstock; the blank becomes a copy
    // and the tool path is emptied.
    void NewStock(double D, double D1, double L, double W);
    // A ".DXF" path (any case) is read as a DXF workpiece, any other as a workpiece file.
    bool LoadWorkpiece(const std::filesystem::path& path);
    // The two halves of LoadWorkpiece, so that the user can be asked and told while the model is
    // not locked: the reading (which tells the user of a failure and touches no model) and the
    // taking over of what was read (a DXF stock also replaces blank, stock dimensions and tool path).
    bool ReadStock(const std::filesystem::path& path, Contour& out);
    void AdoptStock(const Contour& stock, bool fromDxf);
    // Replaces the stock by the file's; on failure tells the user and keeps the stock.
    bool ReadWorkpiece(const std::filesystem::path& path);
    // Reads a DXF drawing as the stock (asking before repairing a foreign drawing); a line bridges
    // every gap of the outline wider than a micrometre. A drawing whose outline crosses itself,
    // reaches below the axis or beyond 100000 mm, or has an arc without a positive radius, is refused.
    bool LoadDxfStock(const std::filesystem::path& path);
    bool ReadDxfStock(const std::filesystem::path& path, Contour& stock);
    // Writes the stock; on failure tells the user the reason and answers false.
    bool SaveWorkpiece(const std::filesystem::path& path);
    void FitStock();

    // The tool's holder and cutter drawn around its reference point; the built-in tool for no
    // tool or a tool without a shape drawing. A tool number selects the n-th record (from 1).
    void LoadToolShape(const ToolShapeRef* tool);
    void LoadToolShape(int tool, std::span<const ToolShapeRef> table);
    // The drawing the tool's shape was last read from; empty for the built-in tool.
    const std::filesystem::path& ToolDrawing() const { return m_toolDrawing; }
    // Rounds the tip of the cutter just loaded (drawn, as the holder is, around the tool's point
    // at (0, 0), its sharp tip) to a nose of the radius and moves the cutter so that its point
    // (see CentreToolNose) stands at (0, 0) again; the holder stays. Answers the vector from the
    // nose's centre to the tool's point: (0, 0) for a tool that keeps its drawn tip, for want of a
    // radius (or one below a micrometre), on the axis, or without a corner of two lines at its
    // point. A cutter of two edges (a thread profile, which the thread cut takes as drawn) stays
    // sharp, and the answer is the point of a nose of the radius fitted in its tip. Nothing when
    // the tip is a corner too small for the nose (its edges too short for the nose to meet them):
    // the cutter then stays sharp.
    std::optional<Point2> RoundToolNose(double radius);
    // Moves holder and cutter (only along Z for a tool on the axis).
    void MoveToolContours(double z, double x);

private:
    void AdoptDxfStock(const Contour& stock);
    // A workpiece file into out; a failure is told to the user with its cause and, for a bad
    // record, which one.
    bool ReadWorkpieceTelling(const std::filesystem::path& path, Contour& out);
    // Tells the user that the stock of the file was read turned round (once per file).
    void TellReversed(const std::filesystem::path& path);

    CTurnCalculator& m_model;
    ToolPath& m_toolPath;
    bool m_cached = false;
    std::string m_cachedName;
    std::filesystem::path m_cachedDrawing;
    std::filesystem::path m_toolDrawing;
    std::string m_missingName;   // the shape drawing last found missing, told once
    std::string m_reversedName;  // the workpiece file last read turned round, told once
    Contour m_cachedHolder{16, 16};
    Contour m_cachedCutter{8, 8};
};

}  // namespace sim

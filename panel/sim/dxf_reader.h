// Reader of the two-dimensional geometry of ASCII DXF drawings (lines, arcs, polylines with bulges)
// into contours, with the origin marker and the per-vertex records of the system's own drawings.
// The simulator reads tool shapes and DXF workpieces with it; the tools page previews shapes.
#pragma once

#include <filesystem>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "panel/sim/geometry.h"

namespace sim {

class DXF2Arr {
public:
    // Lines and arcs of colour 0 or 7, or of any colour when there is no second array, and every
    // polyline go to `first`; lines and arcs of other colours to `second`.
    DXF2Arr(const std::filesystem::path& file, Contour* first, Contour* second);
    // Reads a drawing held in memory; name stands for the file in messages.
    DXF2Arr(std::string text, const std::filesystem::path& name, Contour* first, Contour* second);

    // 1 when the drawing was read to its end marker; 0 after telling the user (the elements read
    // before the failure stay).
    int Load();

    // The drawing carries the system's own per-vertex records (its own marker was met).
    bool HasOwnRecords() const { return m_ownRecords; }
    double OriginX() const { return m_originX; }
    double OriginY() const { return m_originY; }

    // Parses of one line, as the drawing's group-code and value lines are read: a code skips what
    // precedes its first digit and takes the digits (-1 when there are none or too many); a value
    // skips what precedes the number and reads it, exponent included, whatever the user's locale
    // (0 when there is no number).
    static int ParseGroupCode(std::string_view line);
    static double ParseValue(std::string_view line);

private:
    struct PolyPoint;

    bool ReadLine(std::string& line);
    bool ReadPair(int& code, std::string& value);
    bool ReadHeader();
    bool ReadLineEntity();
    bool ReadArcEntity();
    bool ReadPolyline();
    bool ReadVertex(PolyPoint& vertex);
    void ReadOwnRecord(std::string_view value, PolyPoint& vertex, bool& sawS) const;
    void AddElement(const E2& element, int colour);
    void Fail() const;

    std::unique_ptr<std::istream> m_in;
    bool m_open = false;
    std::error_code m_readError;  // why the file could not be read
    std::filesystem::path m_name;
    Contour* m_first;
    Contour* m_second;
    double m_originX = 0.0;
    double m_originY = 0.0;
    bool m_originFlag = false;
    bool m_ownRecords = false;
};

// Reads the drawing into the two arrays and, when that succeeded and scale > 0, multiplies every
// point and the centre and radius of every arc by scale (the drawings of round tools are made for
// the diameter 1). The result of DXF2Arr::Load.
int LoadDxfContours(Contour& first, Contour& second, const std::filesystem::path& file, double scale);

}  // namespace sim

// The DXF reader: header markers, LINE, ARC and POLYLINE/VERTEX/SEQEND entities; every other
// entity is skipped. Numbers are read without regard to the user's locale and keep their exponent.
#include "panel/sim/dxf_reader.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <vector>

#include "panel/sim/sim_messages.h"
#include "platform/file_read.h"
#include "platform/prompt.h"

namespace sim {
namespace {

constexpr double kDegree = 0.017453292519943295;
constexpr double kPi = 3.141592653589793;

// Vertex flags of the system's own drawings.
constexpr int kVertexChord = 1;   // a chord of an arc
constexpr int kVertexThread = 4;  // a line of a thread profile

// Skips what precedes the first byte not below `first` (bytes from 0x80 up count as below).
size_t SkipBelow(std::string_view s, char first)
{
    size_t i = 0;
    while (i < s.size() && static_cast<signed char>(s[i]) < first)
        ++i;
    return i;
}

// A value truncated to an integer, held within the int range.
int TruncatedInt(double v)
{
    // The negated comparison is also true for NaN, so the cast at the end only ever sees a value
    // that an int can hold.
    if (!(v > double(INT32_MIN)))
        return INT32_MIN;
    if (!(v < double(INT32_MAX)))
        return INT32_MAX;
    return int(v);
}

// A scanf-style integer (%i): sign, then hexadecimal after "0x", octal after "0", else decimal.
bool ScanInt(std::string_view& s, int& out)
{
    // The text and the output change only on success: s then starts just behind the number, so
    // that the next scan goes on from there. A failed scan leaves both as they were.
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    int base = 10;
    // A lone "0" takes the octal branch and still reads as 0, since the zero is not skipped.
    // "0x1F" gives 31, "017" gives 15, and "08" gives 0 with the "8" left in the text.
    if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    } else if (i < s.size() && s[i] == '0') {
        base = 8;
    }
    long long value = 0;
    const auto [ptr, ec] = std::from_chars(s.data() + i, s.data() + s.size(), value, base);
    if (ec != std::errc() || ptr == s.data() + i)
        return false;
    value = negative ? -value : value;
    // Values beyond int but within long long are held at the limits: 3000000000 becomes
    // 2147483647. Longer numbers have already failed in from_chars.
    out = value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : int(value);
    s.remove_prefix(size_t(ptr - s.data()));
    return true;
}

// A scanf-style single-precision real (%f), widened.
bool ScanFloat(std::string_view& s, double& out)
{
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    // from_chars takes a minus but no plus, so a leading plus is stepped over here.
    if (i < s.size() && s[i] == '+')
        ++i;
    double value = 0;
    const auto [ptr, ec] = std::from_chars(s.data() + i, s.data() + s.size(), value);
    // A number out of double's range is accepted: from_chars leaves value at 0 but moves ptr past
    // the digits, so the field counts as 0 and the fields behind it still line up.
    if (ptr == s.data() + i || (ec != std::errc() && ec != std::errc::result_out_of_range))
        return false;
    // The detour through float keeps single precision: 0.1 comes out as about 0.100000001490116.
    out = double(float(value));
    s.remove_prefix(size_t(ptr - s.data()));
    return true;
}

}  // namespace

// One vertex of a polyline, its coordinates already relative to the origin. The bulge shapes the
// segment that starts at the vertex, while tool, move and the own values describe the segment that
// ends there.
struct DXF2Arr::PolyPoint {
    double x = 0.0;
    double y = 0.0;
    double bulge = 0.0;
    double own[4] = {0.0, 0.0, 0.0, 0.0};  // thread path start (x, y) and end (x, y)
    int flags = 0;
    int tool = 0;
    int move = 0;
    bool ownValues = false;

    // The flags are compared whole, not bit by bit: a vertex with flags 5 is neither chord nor
    // thread and gives 0.
    int Type() const { return flags == kVertexChord ? ORIGIN_CHORD : flags == kVertexThread ? ORIGIN_THREAD : 0; }
};

// The whole file is read here, and parsing later works on the text in memory. A read error is only
// stored; Load reports it.
DXF2Arr::DXF2Arr(const std::filesystem::path& file, Contour* first, Contour* second)
    : m_name(file), m_first(first), m_second(second)
{
    std::string text;
    m_readError = platform::ReadFileBounded(file, platform::kMaxDataFileBytes, text);
    m_open = !m_readError;
    m_in = std::make_unique<std::istringstream>(std::move(text));
}

DXF2Arr::DXF2Arr(std::string text, const std::filesystem::path& name, Contour* first, Contour* second)
    : m_in(std::make_unique<std::istringstream>(std::move(text))), m_open(true), m_name(name), m_first(first),
      m_second(second)
{}

int DXF2Arr::ParseGroupCode(std::string_view line)
{
    // Signs and blanks sort below '0' and are skipped, so "  10" gives 10 and "-5" gives 5.
    // Letters sort above it and stop the skip, so a name such as "LINE" has no digits at that
    // place and gives -1.
    const size_t from = SkipBelow(line, '0');
    size_t to = from;
    while (to < line.size() && line[to] >= '0' && line[to] <= '9')
        ++to;
    // Nineteen digits may still overflow a long long; from_chars reports that and the check after
    // it returns -1 as well.
    if (to == from || to - from > 19)
        return -1;
    long long code = 0;
    const auto [ptr, ec] = std::from_chars(line.data() + from, line.data() + to, code);
    if (ec != std::errc() || code > INT32_MAX)
        return -1;
    return int(code);
}

double DXF2Arr::ParseValue(std::string_view line)
{
    size_t from = SkipBelow(line, '+');
    size_t to = from;
    // The span from '+' to '9' also takes in comma, minus, point and slash. It only bounds the
    // text; from_chars decides where the number ends, so "1,5" gives 1.
    while (to < line.size() && line[to] >= '+' && line[to] <= '9')
        ++to;
    // An exponent belongs to the number: "1.0E+01" is 10.
    if (to < line.size() && (line[to] == 'e' || line[to] == 'E')) {
        size_t e = to + 1;
        if (e < line.size() && (line[e] == '+' || line[e] == '-'))
            ++e;
        // The exponent is taken only when a digit follows: "1.0E" stays 1.
        if (e < line.size() && line[e] >= '0' && line[e] <= '9') {
            while (e < line.size() && line[e] >= '0' && line[e] <= '9')
                ++e;
            to = e;
        }
    }
    if (from < to && line[from] == '+')
        ++from;
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(line.data() + from, line.data() + to, value);
    if (ptr == line.data() + from)
        return 0.0;
    if (ec == std::errc::result_out_of_range)
        return 0.0;
    return value;
}

bool DXF2Arr::ReadLine(std::string& line)
{
    if (!std::getline(*m_in, line))
        return false;
    // Lines ending in CR LF keep their CR after getline. Without this step the exact comparisons
    // with names such as "LINE" and "EOF" would fail.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

bool DXF2Arr::ReadPair(int& code, std::string& value)
{
    std::string codeLine;
    if (!ReadLine(codeLine) || !ReadLine(value))
        return false;
    // A code line without a number gives -1, which matches no case in the callers. Its value line
    // has been consumed all the same, so codes and values stay in step.
    code = ParseGroupCode(codeLine);
    return true;
}

bool DXF2Arr::ReadHeader()
{
    std::string line;
    // The header is searched line by line, not in pairs. The origin variables count only while the
    // origin flag is set, so its marker must come before them; the other marker clears the flag
    // but keeps an origin already read.
    while (ReadLine(line)) {
        if (line == "ENTITIES")
            return true;
        if (line == "DRAVIK20") {
            m_originFlag = true;
        } else if (line == "TOLVANEX10") {
            m_originFlag = false;
            m_ownRecords = true;
        } else if (m_originFlag && (line == "$USERR1" || line == "$USERR2")) {
            const bool isX = line == "$USERR1";
            std::string code;
            if (!ReadLine(code))
                return false;
            // The line after the variable's name must be group code 40, with the real number on
            // the line after that. With any other code the origin keeps its value.
            if (ParseGroupCode(code) == 40) {
                std::string value;
                if (!ReadLine(value))
                    return false;
                (isX ? m_originX : m_originY) = ParseValue(value);
            }
        }
    }
    return false;
}

void DXF2Arr::AddElement(const E2& element, int colour)
{
    Contour* target = (colour != 0 && colour != 7 && m_second) ? m_second : m_first;
    // Either array may be null. An element whose array is missing is dropped, but the parsing goes
    // on.
    if (target)
        target->Add(element);
}

bool DXF2Arr::ReadLineEntity()
{
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int colour = 0;
    int code = -1;
    std::string value;
    // Code 21, the end's y, closes the entity, so the other groups count only if they come before
    // it. A coordinate that never appears stays 0, without the origin's shift.
    while (code != 21) {
        if (!ReadPair(code, value))
            return false;
        switch (code) {
        case 10:
            x1 = ParseValue(value) - m_originX;
            break;
        case 20:
            y1 = ParseValue(value) - m_originY;
            break;
        case 11:
            x2 = ParseValue(value) - m_originX;
            break;
        case 21:
            y2 = ParseValue(value) - m_originY;
            break;
        case 62:
            colour = TruncatedInt(ParseValue(value));
            break;
        default:
            break;
        }
    }
    AddElement(E2(x1, y1, x2, y2), colour);
    return true;
}

bool DXF2Arr::ReadArcEntity()
{
    double cx = 0, cy = 0, r = 0, a1 = 0, a2 = 0;
    int colour = 0;
    int code = -1;
    std::string value;
    // The end angle, code 51, closes the entity; centre, radius, start angle and colour count only
    // if they come before it.
    while (code != 51) {
        if (!ReadPair(code, value))
            return false;
        switch (code) {
        case 10:
            cx = ParseValue(value) - m_originX;
            break;
        case 20:
            cy = ParseValue(value) - m_originY;
            break;
        case 40:
            r = ParseValue(value);
            break;
        case 50:
            a1 = ParseValue(value) * kDegree;
            break;
        case 51:
            a2 = ParseValue(value) * kDegree;
            break;
        case 62:
            colour = TruncatedInt(ParseValue(value));
            break;
        default:
            break;
        }
    }
    // The angles are turned into end points on a counterclockwise arc: centre (10, 0), radius 5,
    // angles 0 and 90 degrees give start (15, 0) and end (10, 5). The origin is taken off the
    // centre alone, which shifts both ends with it.
    AddElement(E2::Arc(E2_CCW, {cx + r * std::cos(a1), cy + r * std::sin(a1)},
                       {cx + r * std::cos(a2), cy + r * std::sin(a2)}, {cx, cy}, r),
               colour);
    return true;
}

void DXF2Arr::ReadOwnRecord(std::string_view value, PolyPoint& vertex, bool& sawS) const
{
    // A record is a kind letter, a colon, then tool, move and the kind's reals: "S:3 12 1.5 20 1.5
    // 30" sets tool 3, move 12 and own to 1.5, 20, 1.5, 30. Other comments are ignored.
    if (value.size() < 2 || value[1] != ':')
        return;
    const char kind = value[0];
    std::string_view rest = value.substr(2);
    int reals = 0;
    switch (kind) {
    case 'S':
        reals = 4;
        sawS = true;
        break;
    case 'A':
        reals = 3;
        break;
    case 'B':
        reals = 3;
        break;
    case 'L':
        reals = 0;
        break;
    default:
        return;
    }
    // Fields missing at the end keep their values.
    if (!ScanInt(rest, vertex.tool) || !ScanInt(rest, vertex.move))
        return;
    for (int i = 0; i < reals; ++i) {
        double v = 0;
        if (!ScanFloat(rest, v))
            return;
        // The reals of an A record are read but not stored; those of a B record go into the first
        // three places, over what an S record put there before.
        if (kind != 'A')
            vertex.own[i] = v;
    }
}

bool DXF2Arr::ReadVertex(PolyPoint& vertex)
{
    bool sawS = false;
    std::string codeLine, value;
    for (;;) {
        if (!ReadLine(codeLine))
            return false;
        const int code = ParseGroupCode(codeLine);
        // Code 0 opens the next entity. Only the code line is consumed, so ReadPolyline reads the
        // name behind it, "VERTEX" or "SEQEND", as its next line. ReadPair would have swallowed
        // that name, hence the two separate reads.
        if (code == 0)
            break;
        if (!ReadLine(value))
            return false;
        switch (code) {
        case 10:
            vertex.x = ParseValue(value) - m_originX;
            break;
        case 20:
            vertex.y = ParseValue(value) - m_originY;
            break;
        case 42:
            vertex.bulge = ParseValue(value);
            break;
        case 70:
            vertex.flags = TruncatedInt(ParseValue(value));
            break;
        case 999:
            if (m_ownRecords)
                ReadOwnRecord(value, vertex, sawS);
            break;
        default:
            break;
        }
    }
    // Decided after the loop because the flags (70) and the records (999) may come in either
    // order. Tool and move are kept whatever the outcome.
    vertex.ownValues = m_ownRecords && sawS && vertex.flags == kVertexThread;
    if (!vertex.ownValues) {
        for (double& v : vertex.own)
            v = 0.0;
    }
    return true;
}

bool DXF2Arr::ReadPolyline()
{
    std::vector<PolyPoint> points;
    std::string line;
    for (;;) {
        // The polyline's own groups go by here as lines that match no name.
        if (!ReadLine(line))
            return false;
        if (line == "VERTEX") {
            PolyPoint vertex;
            if (!ReadVertex(vertex))
                return false;
            points.push_back(vertex);
        } else if (line == "SEQEND") {
            break;
        } else if (line == "EOF" || line == "ENDSEC") {
            return true;  // the vertices are dropped; the marker line is consumed
        }
    }
    // Skip the end marker's own group codes, up to and including a line that reads as code 0.
    for (;;) {
        if (!ReadLine(line))
            return false;
        if (ParseGroupCode(line) == 0)
            break;
    }

    const size_t n = points.size();
    if (n < 2)
        return true;
    if (n == 4 && points[0].flags == 0 && points[1].flags == 16 && points[2].flags == 16 && points[3].flags == 0 &&
        points[0].bulge == 0 && points[1].bulge == 0 && points[2].bulge == 0 && points[3].bulge == 0)
        return true;  // the frame a drawing program puts around the drawing
    // Each pair of neighbouring vertices gives one element, so n vertices give n - 1. No closing
    // element is added: a contour closes only if its last vertex repeats the first.
    for (size_t i = 0; i + 1 < n; ++i) {
        const PolyPoint& p = points[i];
        const PolyPoint& q = points[i + 1];
        // A line takes its origin type from its start vertex, an arc from its end vertex. The
        // first vertex counts as type 0, so a line leaving it is never marked as chord or thread.
        const int pType = i == 0 ? 0 : p.Type();
        const int qType = q.Type();
        E2 e;
        e.start = {p.x, p.y};
        e.end = {q.x, q.y};
        e.tool = q.tool;
        e.move = q.move;
        if (p.bulge == 0.0) {
            e.kind = E2_LINE;
            e.origin = pType;
            // The thread path is stored with the segment's end vertex, so a line receives it only
            // if it starts at a thread vertex and ends at one with a complete set of flags and an
            // S record.
            if (pType == ORIGIN_THREAD && q.ownValues) {
                for (int k = 0; k < 4; ++k)
                    e.data[k] = q.own[k];
            }
        } else if (p.bulge == 1.0 || p.bulge == -1.0) {
            // A bulge of 1 or -1 is a half circle: the centre is the middle of the chord and the
            // radius half its length, with no trigonometry needed.
            e.kind = p.bulge > 0 ? E2_CCW : E2_CW;
            e.origin = qType;
            e.data[0] = (p.x + q.x) / 2;
            e.data[1] = (p.y + q.y) / 2;
            e.data[2] = std::hypot(q.x - p.x, q.y - p.y) / 2;
        } else {
            const double chord = std::hypot(q.x - p.x, q.y - p.y);
            // The bulge is the tangent of a quarter of the arc's angle; phi is the angle between
            // the chord and the radius at p. From (0, 0) to (10, 0) with bulge 0.41421, theta is
            // 90 degrees and phi 45, so the radius is 7.071 and the centre (5, 5). Above a half
            // circle phi turns negative and the centre crosses the chord: bulge 2 gives radius
            // 6.25 and centre (5, -3.75).
            const double theta = 4.0 * std::atan(std::fabs(p.bulge));
            const double phi = kPi / 2 - theta / 2;
            const double radius = (chord / 2) / std::cos(phi);
            const double alpha = SafeAtan2(q.y - p.y, q.x - p.x);
            const double beta = p.bulge > 0 ? alpha + phi : alpha - phi;
            e.kind = p.bulge > 0 ? E2_CCW : E2_CW;
            e.origin = qType;
            e.data[0] = p.x + radius * std::cos(beta);
            e.data[1] = p.y + radius * std::sin(beta);
            e.data[2] = std::fabs(radius);
        }
        if (m_first)
            m_first->Add(e);
    }
    return true;
}

void DXF2Arr::Fail() const
{
    // A file that could not be read at all says why below the message.
    std::string text = FormatMessage(kMsgDxfReadError, m_name.string());
    if (m_readError)
        text += m_readError.message() + "\n";
    platform::Prompt(text, "",
                     platform::box::Ok | platform::box::IconWarning | platform::box::TopMost, platform::answer::Ok);
}

int DXF2Arr::Load()
{
    // A file that could not be read leaves both contours as they were; they are flushed only once
    // there is text to parse.
    if (!m_open) {
        Fail();
        return 0;
    }
    if (m_first)
        m_first->Flush(Contour::FlushKeepBlock);
    if (m_second)
        m_second->Flush(Contour::FlushKeepBlock);
    if (!ReadHeader()) {
        Fail();
        return 0;
    }
    std::string line;
    // Names of entities not handled here, and their groups, simply match nothing. Only "EOF" ends
    // in success; running out of lines, or a reader that does, leads to the message below.
    while (ReadLine(line)) {
        bool ok = true;
        if (line == "EOF")
            return 1;
        if (line == "LINE")
            ok = ReadLineEntity();
        else if (line == "ARC")
            ok = ReadArcEntity();
        else if (line == "POLYLINE")
            ok = ReadPolyline();
        if (!ok)
            break;
    }
    Fail();
    return 0;
}

int LoadDxfContours(Contour& first, Contour& second, const std::filesystem::path& file, double scale)
{
    DXF2Arr reader(file, &first, &second);
    const int result = reader.Load();
    // After a failure the elements already read stay unscaled. With scale 12, an arc of radius 0.5
    // around (0, 1) becomes one of radius 6 around (0, 12).
    if (result == 1 && scale > 0) {
        for (Contour* c : {&first, &second}) {
            for (E2& e : *c) {
                e.start = e.start * scale;
                e.end = e.end * scale;
                for (int k = 0; k < 3; ++k)
                    e.data[k] *= scale;
            }
        }
    }
    return result;
}

}  // namespace sim

// The machine command record that travels from the calculator through the worker to the driver.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

struct SIMPLE_TOOL_TYPE;  // the 776-byte tool record of the tools table

// "No value" in a coordinate, feed, letter or parameter: the largest float below 2^127 (bits
// 0x7EFFFFFF), exactly the same number as a double. Anything at or above it counts as not given.
inline constexpr double INVALID_VALUE = 1.7014117331926443e38;
inline constexpr float INVALID_VALUE_F = 1.7014117331926443e38f;
static_assert(static_cast<double>(INVALID_VALUE_F) == INVALID_VALUE);

inline constexpr bool IsGiven(double value)
{
    return value < INVALID_VALUE;
}

// Where a block stands in the source: line and host file index (two int32, in this order).
struct SourceRef {
    int32_t m_line;
    int32_t m_file;
};
static_assert(sizeof(SourceRef) == 8);

// One machine command, or a position read back from the driver. Plain bytes, copied by value;
// its layout is shared with every driver library, which reads and writes only the first
// kDriverBytes. Groups are X, Y, Z, C in millimetres (C in degrees); letters are A to Z.
struct CMD_PARAMS {
    enum : int { X = 0, Y = 1, Z = 2, C = 3 };
    static constexpr std::size_t kDriverBytes = 328;  // what a driver reads and writes
    static constexpr std::size_t kLetterCount = 26;

    double m_rawStart[4];           // programmed start, never converted; position record: actual position
    double m_rawEnd[4];             // programmed end, never converted; position record: commanded end
    double m_start[4];              // tool-path start, tool offset added before it goes to the driver
    double m_end[4];                // tool-path end: the point every driver moves to
    double m_rawAux[4];             // G53..G57: the work offset X, Y, Z; position record: work offset in force
    double m_aux[4];                // arc: centre X, Y, Z and the radius in place of C; converted;
                                    // tool change: the tool's radius in place of C
    float m_letters[kLetterCount];  // A..Z as written in the block
    int32_t m_function;             // G or M number (queued M: 10000 + M; markers: negative kind); -1 fresh
    int32_t m_argument;             // parameter index, marker argument, arc plane 17/18/19 or axis
    int32_t m_tool;                 // tool number of a tool change or a position record
    int32_t m_line;                 // source line of the block
    int32_t m_file;                 // source file index of the block (host's file table)
    int32_t m_number;               // running command number in this run; position: last finished command
    int32_t m_feedMode;             // 1 feed per minute (mm/min), 0 feed per spindle revolution (mm)
    // 0, or on a move of a tool-radius compensated contour the contour's side, 41 (tool left of
    // it) or 42 (right): such a move ends with the tool's nose centre at m_end, where any other
    // move ends with the tool's point there. Drivers read it; the letters stay as written.
    int32_t m_compSide;
    int32_t m_sequence;  // queue sequence: 1, 2, 3.. sent to the driver, -1 marker, <= 0 local
    int32_t m_spare;

    // Letter k of the block ('A' .. 'Z').
    float& Letter(char letter) { return m_letters[letter - 'A']; }
    float Letter(char letter) const { return m_letters[letter - 'A']; }

    // A fresh command: every group 0, letters not given except F and S (0), no function, feed
    // per minute, no compensated contour. The spare and the queue sequence keep what they held.
    void Init()
    {
        std::memset(m_rawStart, 0, sizeof m_rawStart);
        std::memset(m_rawEnd, 0, sizeof m_rawEnd);
        std::memset(m_start, 0, sizeof m_start);
        std::memset(m_end, 0, sizeof m_end);
        std::memset(m_rawAux, 0, sizeof m_rawAux);
        std::memset(m_aux, 0, sizeof m_aux);
        for (float& letter : m_letters)
            letter = INVALID_VALUE_F;
        Letter('F') = 0.0f;
        Letter('S') = 0.0f;
        m_function = -1;
        m_argument = m_tool = m_line = m_file = m_number = 0;
        m_feedMode = 1;
        m_compSide = 0;
    }

    // The target (group 4) becomes p, and the programmed end follows it.
    void SetPosition(const double p[4])
    {
        std::memcpy(m_end, p, sizeof m_end);
        std::memcpy(m_rawEnd, m_end, sizeof m_rawEnd);
    }

    // The tool-path start (group 3) becomes p, and the programmed start follows it.
    void SetStartPoint(const double p[4])
    {
        std::memcpy(m_start, p, sizeof m_start);
        std::memcpy(m_rawStart, m_start, sizeof m_rawStart);
    }

    // Adds a tool offset to the converted groups 3, 4 and 6. Undefined coordinates take it too:
    // they stay far above INVALID_VALUE's threshold for any offset a machine can have.
    void AddOffset(const double o[4])
    {
        for (int axis = 0; axis < 4; ++axis) {
            m_start[axis] += o[axis];
            m_end[axis] += o[axis];
            m_aux[axis] += o[axis];
        }
    }

    // A tool-change record from the tool record's fixed layout; fields it does not name keep
    // their values. Group 6 carries the radius at full precision in place of C, as an arc record
    // carries its radius there: the calculator offsets a contour by that double, the letter R is
    // only its float.
    static void FillFromTool(CMD_PARAMS* out, const SIMPLE_TOOL_TYPE* tool);
};

static_assert(std::is_trivially_copyable_v<CMD_PARAMS>);
static_assert(std::is_standard_layout_v<CMD_PARAMS>);
static_assert(sizeof(CMD_PARAMS) == 336);
static_assert(offsetof(CMD_PARAMS, m_rawStart) == 0);
static_assert(offsetof(CMD_PARAMS, m_rawEnd) == 32);
static_assert(offsetof(CMD_PARAMS, m_start) == 64);
static_assert(offsetof(CMD_PARAMS, m_end) == 96);
static_assert(offsetof(CMD_PARAMS, m_rawAux) == 128);
static_assert(offsetof(CMD_PARAMS, m_aux) == 160);
static_assert(offsetof(CMD_PARAMS, m_letters) == 192);
static_assert(offsetof(CMD_PARAMS, m_function) == 296);
static_assert(offsetof(CMD_PARAMS, m_argument) == 300);
static_assert(offsetof(CMD_PARAMS, m_tool) == 304);
static_assert(offsetof(CMD_PARAMS, m_line) == 308);
static_assert(offsetof(CMD_PARAMS, m_file) == 312);
static_assert(offsetof(CMD_PARAMS, m_number) == 316);
static_assert(offsetof(CMD_PARAMS, m_feedMode) == 320);
static_assert(offsetof(CMD_PARAMS, m_compSide) == 324);
static_assert(offsetof(CMD_PARAMS, m_sequence) == CMD_PARAMS::kDriverBytes);

// Byte offsets of the tool record that a tool change reads; the record itself belongs to the
// simulator's settings, whose header pins the same offsets.
namespace tool_record {
inline constexpr std::size_t kGeometry = 0;      // 8 doubles: X, Y, Z, C, then the end point X, Y, Z, C
inline constexpr std::size_t kRadius = 64;       // double, compensation radius
inline constexpr std::size_t kAfterRadius = 72;  // double
inline constexpr std::size_t kKind = 80;         // int32
inline constexpr std::size_t kNumber = 84;       // int32, tool number T counted from 1
inline constexpr std::size_t kLetterS = 88;      // int32 carried as the letter S
inline constexpr std::size_t kSize = 776;
}  // namespace tool_record

inline void CMD_PARAMS::FillFromTool(CMD_PARAMS* out, const SIMPLE_TOOL_TYPE* tool)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(tool);
    double geometry[8];
    double radius, afterRadius;
    int32_t kind, number, letterS;
    std::memcpy(geometry, bytes + tool_record::kGeometry, sizeof geometry);
    std::memcpy(&radius, bytes + tool_record::kRadius, sizeof radius);
    std::memcpy(&afterRadius, bytes + tool_record::kAfterRadius, sizeof afterRadius);
    std::memcpy(&kind, bytes + tool_record::kKind, sizeof kind);
    std::memcpy(&number, bytes + tool_record::kNumber, sizeof number);
    std::memcpy(&letterS, bytes + tool_record::kLetterS, sizeof letterS);

    out->Letter('T') = static_cast<float>(number);
    out->Letter('X') = static_cast<float>(geometry[0]);
    out->Letter('Y') = static_cast<float>(geometry[1]);
    out->Letter('Z') = static_cast<float>(geometry[2]);
    out->Letter('A') = static_cast<float>(geometry[4]);
    out->Letter('B') = static_cast<float>(geometry[5]);
    out->Letter('C') = static_cast<float>(geometry[6]);
    out->Letter('R') = static_cast<float>(radius);
    out->Letter('L') = static_cast<float>(afterRadius);
    out->Letter('N') = static_cast<float>(kind);
    out->Letter('S') = static_cast<float>(letterS);
    std::memcpy(out->m_start, geometry, sizeof out->m_start);
    std::memcpy(out->m_rawStart, out->m_start, sizeof out->m_rawStart);
    std::memcpy(out->m_end, geometry + 4, sizeof out->m_end);
    std::memcpy(out->m_rawEnd, out->m_end, sizeof out->m_rawEnd);
    out->m_aux[C] = radius;
    out->m_tool = number;
}

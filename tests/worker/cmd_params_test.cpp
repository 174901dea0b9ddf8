// The machine command record: its fresh state, the offset and position helpers, and the
// tool-change record built from a tool record's fixed layout.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "include/cmd_params.h"

namespace {

// Checks which fields of CMD_PARAMS each operation writes and which it must leave alone.
// Coordinates come in raw and converted groups: AddOffset moves only the converted ones, while
// SetPosition and SetStartPoint write both groups of their pair. Letters are floats that hold
// INVALID_VALUE_F when not given. The inputs are built from recognisable values, such as a record
// of one repeated byte or a tool record assembled at its byte offsets, so that a skipped or
// misplaced field shows.
CMD_PARAMS FilledWith(unsigned char byte)
{
    CMD_PARAMS record;
    std::memset(&record, byte, sizeof record);
    return record;
}

TEST(CmdParams, NoValueIsTheLargestFloatBelowTwoToThe127)
{
    // Copying the bytes is the well-defined way to see a float's bit pattern; reading it through a
    // cast pointer would break the aliasing rules.
    uint32_t bits;
    std::memcpy(&bits, &INVALID_VALUE_F, sizeof bits);
    // The exponent field is 253, meaning 2 to the 126, and all mantissa bits are set, so the value
    // is 2 to the 127 less 2 to the 103, about 1.70141173e38.
    EXPECT_EQ(bits, 0x7EFFFFFFu);
    // The two constants must be exactly equal, so that a letter widened to double still counts as
    // not given.
    EXPECT_EQ(static_cast<double>(INVALID_VALUE_F), INVALID_VALUE);
    EXPECT_FALSE(IsGiven(INVALID_VALUE));
    // The test for a given value is one-sided: the limit and anything above it are not given,
    // 1.7014117e38 just below it is, and so is the negative limit.
    EXPECT_FALSE(IsGiven(1e39));
    EXPECT_TRUE(IsGiven(1.7014117e38));
    EXPECT_TRUE(IsGiven(-INVALID_VALUE));
}

TEST(CmdParams, InitGivesAFreshCommandAndKeepsTheQueueWords)
{
    // The filler makes any field that Init forgets stand out, and gives the two queue words a
    // nonzero value whose survival can be checked.
    CMD_PARAMS record = FilledWith(0x5A);
    const int32_t sequenceBefore = record.m_sequence;
    const int32_t spareBefore = record.m_spare;
    record.Init();

    for (int axis = 0; axis < 4; ++axis) {
        EXPECT_EQ(record.m_rawStart[axis], 0.0);
        EXPECT_EQ(record.m_rawEnd[axis], 0.0);
        EXPECT_EQ(record.m_start[axis], 0.0);
        EXPECT_EQ(record.m_end[axis], 0.0);
        EXPECT_EQ(record.m_rawAux[axis], 0.0);
        EXPECT_EQ(record.m_aux[axis], 0.0);
    }
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        // F and S start at 0, a usable value; the other 24 letters start as not given.
        if (letter == 'F' || letter == 'S')
            EXPECT_EQ(record.Letter(letter), 0.0f) << letter;
        else
            EXPECT_EQ(record.Letter(letter), INVALID_VALUE_F) << letter;
    }
    EXPECT_EQ(record.m_function, -1);
    EXPECT_EQ(record.m_argument, 0);
    EXPECT_EQ(record.m_tool, 0);
    EXPECT_EQ(record.m_line, 0);
    EXPECT_EQ(record.m_file, 0);
    EXPECT_EQ(record.m_number, 0);
    EXPECT_EQ(record.m_feedMode, 1);
    EXPECT_EQ(record.m_compSide, 0);  // no move of a compensated contour
    EXPECT_EQ(record.m_sequence, sequenceBefore);
    EXPECT_EQ(record.m_spare, spareBefore);
}

TEST(CmdParams, LettersSitAtTheirFixedOffsets)
{
    CMD_PARAMS record{};
    record.Init();
    record.Letter('F') = 250.0f;
    record.Letter('S') = 800.0f;
    record.Letter('T') = 3.0f;
    // The expected offsets fit consecutive 4-byte floats with A at 192: F is five letters on, at
    // 212, S eighteen, at 264, and T nineteen, at 268.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    float f, s, t;
    std::memcpy(&f, bytes + 212, 4);
    std::memcpy(&s, bytes + 264, 4);
    std::memcpy(&t, bytes + 268, 4);
    EXPECT_EQ(f, 250.0f);
    EXPECT_EQ(s, 800.0f);
    EXPECT_EQ(t, 3.0f);
}

TEST(CmdParams, AddOffsetMovesOnlyTheConvertedGroups)
{
    CMD_PARAMS record{};
    record.Init();
    for (int axis = 0; axis < 4; ++axis) {
        record.m_rawStart[axis] = record.m_rawEnd[axis] = record.m_rawAux[axis] = 10.0;
        record.m_start[axis] = record.m_end[axis] = record.m_aux[axis] = 10.0;
    }
    // A different amount for each axis exposes swapped axes: axis 0 becomes 10 + 1 = 11 and axis 3
    // becomes 10 + 4 = 14.
    const double offset[4] = {1, 2, 3, 4};
    record.AddOffset(offset);
    for (int axis = 0; axis < 4; ++axis) {
        EXPECT_EQ(record.m_start[axis], 11.0 + axis);
        EXPECT_EQ(record.m_end[axis], 11.0 + axis);
        EXPECT_EQ(record.m_aux[axis], 11.0 + axis);
        EXPECT_EQ(record.m_rawStart[axis], 10.0);
        EXPECT_EQ(record.m_rawEnd[axis], 10.0);
        EXPECT_EQ(record.m_rawAux[axis], 10.0);
    }
}

TEST(CmdParams, AnOffsetLeavesAnUndefinedCoordinateUndefined)
{
    CMD_PARAMS record{};
    record.Init();
    record.m_end[CMD_PARAMS::X] = INVALID_VALUE;
    // A negative offset is the one that could pull the marker below the limit of IsGiven.
    // Neighbouring doubles of this size lie 2 to the 74 apart, so even a plain addition of -500
    // rounds back to the marker.
    const double offset[4] = {-500.0, 0, 0, 0};
    record.AddOffset(offset);
    EXPECT_FALSE(IsGiven(record.m_end[CMD_PARAMS::X]));
}

TEST(CmdParams, SetPositionAndSetStartPointWriteTheirGroupPairs)
{
    CMD_PARAMS record{};
    record.Init();
    const double end[4] = {1.5, 2.5, 3.5, 4.5};
    record.SetPosition(end);
    for (int axis = 0; axis < 4; ++axis) {
        EXPECT_EQ(record.m_end[axis], end[axis]);
        EXPECT_EQ(record.m_rawEnd[axis], end[axis]);
        EXPECT_EQ(record.m_start[axis], 0.0);
        EXPECT_EQ(record.m_rawStart[axis], 0.0);
    }
    // Written only after the start groups were seen to be still 0, so the two setters' effects are
    // kept apart; the loop below then checks that m_end survived.
    const double start[4] = {-1, -2, -3, -4};
    record.SetStartPoint(start);
    for (int axis = 0; axis < 4; ++axis) {
        EXPECT_EQ(record.m_start[axis], start[axis]);
        EXPECT_EQ(record.m_rawStart[axis], start[axis]);
        EXPECT_EQ(record.m_end[axis], end[axis]);
    }
}

// A tool record laid out as the tools table keeps it.
std::vector<unsigned char> ToolRecord()
{
    // Fields not copied in below read as zero. The buffer has to span the whole record, because
    // each field is placed by its byte offset.
    std::vector<unsigned char> tool(tool_record::kSize, 0);
    const double geometry[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const double radius = 0.4, afterRadius = 0.25;
    const int32_t kind = 9, number = 7, letterS = 1200;
    std::memcpy(tool.data() + tool_record::kGeometry, geometry, sizeof geometry);
    std::memcpy(tool.data() + tool_record::kRadius, &radius, sizeof radius);
    std::memcpy(tool.data() + tool_record::kAfterRadius, &afterRadius, sizeof afterRadius);
    std::memcpy(tool.data() + tool_record::kKind, &kind, sizeof kind);
    std::memcpy(tool.data() + tool_record::kNumber, &number, sizeof number);
    std::memcpy(tool.data() + tool_record::kLetterS, &letterS, sizeof letterS);
    return tool;
}

TEST(CmdParams, ToolChangeRecordTakesTheToolRecordsFields)
{
    const std::vector<unsigned char> tool = ToolRecord();
    CMD_PARAMS record{};
    record.Init();
    // These three are set before the fill so that the checks at the end can show it leaves them
    // alone.
    record.m_line = 42;
    record.m_function = 6;
    record.Letter('F') = 99.0f;
    CMD_PARAMS::FillFromTool(&record, reinterpret_cast<const SIMPLE_TOOL_TYPE*>(tool.data()));

    // Geometry values 1, 2, 3 go to X, Y, Z and 5, 6, 7 to A, B, C; the fourth and eighth have no
    // letter and appear only in the start and end groups. N takes the kind, and L the value after
    // the radius.
    const struct {
        char letter;
        float value;
    } letters[] = {
        {'T', 7}, {'X', 1},    {'Y', 2},     {'Z', 3}, {'A', 5},    {'B', 6},
        {'C', 7}, {'R', 0.4f}, {'L', 0.25f}, {'N', 9}, {'S', 1200},
    };
    for (const auto& expected : letters)
        EXPECT_EQ(record.Letter(expected.letter), expected.value) << expected.letter;
    for (int axis = 0; axis < 4; ++axis) {
        EXPECT_EQ(record.m_start[axis], 1.0 + axis);
        EXPECT_EQ(record.m_rawStart[axis], 1.0 + axis);
        EXPECT_EQ(record.m_end[axis], 5.0 + axis);
        EXPECT_EQ(record.m_rawEnd[axis], 5.0 + axis);
    }
    EXPECT_EQ(record.m_tool, 7);
    // The radius at full precision beside its letter: 0.4 is no float.
    EXPECT_EQ(record.m_aux[CMD_PARAMS::C], 0.4);
    // The float nearest to 0.4 widens to about 0.400000006, so it cannot equal the double. Code
    // that needs the exact radius has to read m_aux.
    EXPECT_NE(double(record.Letter('R')), 0.4);
    // Fields the tool record does not name keep their values.
    EXPECT_EQ(record.m_line, 42);
    EXPECT_EQ(record.m_function, 6);
    EXPECT_EQ(record.Letter('F'), 99.0f);
    // Init's marker for a letter not given also survives the fill.
    EXPECT_EQ(record.Letter('D'), INVALID_VALUE_F);
}

}  // namespace

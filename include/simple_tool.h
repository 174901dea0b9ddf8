// The tool record of the tools table. The panel keeps its tools in these records and hands them
// whole, by pointer, to the machining calculator (tool query, tool change, machine state), so the
// byte layout is fixed and pinned below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "include/cmd_params.h"  // tool_record offsets read by a tool-change command

struct SIMPLE_TOOL_TYPE {
    static constexpr int kNameChars = 256;  // the name's capacity including its terminator

    // Offsets in mm. The primary four are the tool's X, Y, Z, C (a tool change's start), the
    // secondary four the end point a tool-change command carries. Y and C are not in the table.
    double PrimX;
    double PrimY;
    double PrimZ;
    double PrimC;
    double SecX;
    double SecY;
    double SecZ;
    double SecC;
    double R;         // cutting-edge radius, the compensation radius
    double RAux;      // carried after the radius, not interpreted
    int32_t Kind;     // 9 for a table tool; 10 a round tool given by its diameter
    int32_t Number;   // tool number T, counted from 1
    int32_t Extra1;   // second integer of a correction line (carried as the letter S)
    int32_t Extra2;   // integer column of a tool line
    double Diameter;  // diameter of a round tool; also scales its shape drawing
    uint8_t Reserved[32];
    uint8_t ChangeBlock[128];   // taken over as a whole at a tool change
    char16_t Name[kNameChars];  // zero-terminated; also the file name of the tool's shape drawing

    // A new record is all zero before it is filled.
    static SIMPLE_TOOL_TYPE Zero()
    {
        SIMPLE_TOOL_TYPE tool;
        std::memset(&tool, 0, sizeof tool);
        return tool;
    }
};

static_assert(std::is_trivially_copyable_v<SIMPLE_TOOL_TYPE>);
static_assert(std::is_standard_layout_v<SIMPLE_TOOL_TYPE>);
static_assert(sizeof(SIMPLE_TOOL_TYPE) == tool_record::kSize);
static_assert(sizeof(SIMPLE_TOOL_TYPE) == 776);
static_assert(offsetof(SIMPLE_TOOL_TYPE, PrimX) == tool_record::kGeometry);
static_assert(offsetof(SIMPLE_TOOL_TYPE, PrimZ) == 16);
static_assert(offsetof(SIMPLE_TOOL_TYPE, SecX) == 32);
static_assert(offsetof(SIMPLE_TOOL_TYPE, SecZ) == 48);
static_assert(offsetof(SIMPLE_TOOL_TYPE, R) == tool_record::kRadius);
static_assert(offsetof(SIMPLE_TOOL_TYPE, RAux) == tool_record::kAfterRadius);
static_assert(offsetof(SIMPLE_TOOL_TYPE, Kind) == tool_record::kKind);
static_assert(offsetof(SIMPLE_TOOL_TYPE, Number) == tool_record::kNumber);
static_assert(offsetof(SIMPLE_TOOL_TYPE, Extra1) == tool_record::kLetterS);
static_assert(offsetof(SIMPLE_TOOL_TYPE, Extra2) == 92);
static_assert(offsetof(SIMPLE_TOOL_TYPE, Diameter) == 96);
static_assert(offsetof(SIMPLE_TOOL_TYPE, Reserved) == 104);
static_assert(offsetof(SIMPLE_TOOL_TYPE, ChangeBlock) == 136);
static_assert(offsetof(SIMPLE_TOOL_TYPE, Name) == 264);
static_assert(sizeof(char16_t) == 2);

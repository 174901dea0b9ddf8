// The lathe simulator's tool path (one TURNMOVE per move, tool placement and reference run), which
// the drawing window draws and the settings keep a copy of, and the roughness records the settings
// carry and the simulator copies.
#pragma once

#include <cstdint>

#include "panel/sim/geometry.h"
#include "panel/sim/sim_array.h"

namespace sim {

// Kinds of a tool-path record besides the move's function number (0 to 3, 33 with TURNMOVE_THREAD_BIT).
inline constexpr int32_t TURNMOVE_THREAD_BIT = 0x4000;
inline constexpr int32_t TURNMOVE_TOOL_PLACEMENT = 92;
inline constexpr int32_t TURNMOVE_REFERENCE = 98;

struct TURNMOVE {
    int32_t kind = -1;    // function number; -1 for a new record
    double X = kNoValue;  // physical end point
    double Z = kNoValue;
    double feed = kNoValue;
    double centreX = kNoValue;  // arc centre (arcs only)
    double centreZ = kNoValue;
};

// Stored and copied only; nothing in the simulator reads the fields.
struct ROUGHNESS {
    int32_t a = -1;
    int32_t b = 0;
    double c = 0.0;
    int32_t d = 0;
};

using ToolPath = SimArray<TURNMOVE>;
// A copy of the tool path whose count of entries added (CLatheSimulator::ToolPathCopy) is not known.
inline constexpr uint64_t kPathAddedUnknown = ~uint64_t{0};
using RoughnessList = SimArray<ROUGHNESS>;

}  // namespace sim

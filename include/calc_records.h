// Records the executor hands to the machining calculator: one evaluated block, and the G-code
// parameter block an outside host passes down through the tool chain to executor, calculator
// and worker. Both cross library boundaries, so their byte layouts are fixed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "include/cmd_params.h"  // INVALID_VALUE

// One block of the program, evaluated into absolute values.
struct CALC_BLOCK {
    static constexpr int kLetterCount = 26;
    static constexpr int kExtraMCount = 10;

    float m_letters[kLetterCount];   // A..Z ('A' + i at 4 i); INVALID_VALUE when not given
    int32_t m_number;                // G number (G blocks, library G calls) or M number (M blocks);
                                     // -2 for a block of only S, T or extra M words
    int32_t m_extraM[kExtraMCount];  // further M numbers of a G block; 0 for none

    float Letter(char letter) const { return m_letters[letter - 'A']; }
    float& Letter(char letter) { return m_letters[letter - 'A']; }
    bool IsGiven(char letter) const { return ::IsGiven(Letter(letter)); }

    // The state every block starts from: no letter given, no number, no extra M numbers.
    void Init()
    {
        for (float& letter : m_letters)
            letter = INVALID_VALUE_F;
        m_number = 0;
        for (int32_t& m : m_extraM)
            m = 0;
    }
};

static_assert(std::is_trivially_copyable_v<CALC_BLOCK>);
static_assert(std::is_standard_layout_v<CALC_BLOCK>);
static_assert(sizeof(CALC_BLOCK) == 148);
static_assert(offsetof(CALC_BLOCK, m_letters) == 0);
static_assert(offsetof(CALC_BLOCK, m_number) == 104);
static_assert(offsetof(CALC_BLOCK, m_extraM) == 108);

// The G-code parameter block of an outside host. Every receiver copies all 392 bytes; only the
// named fields are read (by the executor), the rest is the host's and carried unchanged.
struct GCODE_PARAMS {
    int32_t m_absolute;      // non-zero: axis words absolute at a StartCNC start and after library G calls
    int32_t m_forcedFeedOn;  // non-zero: every F of the run is replaced by m_forcedFeed
    uint8_t m_hostA[32];
    double m_forcedFeed;  // mm/min; also the start feed of a StartCNC run
    uint8_t m_hostB[24];
    double m_feedRunMode1;  // mm/min, feed of a StartCNC run in mode 1
    uint8_t m_hostC[56];
    double m_feedRunMode2;  // mm/min, feed of a StartCNC run in mode 2
    uint8_t m_hostD[248];

    // The executor's and calculator's starting copy: all zero, absolute mode on.
    static GCODE_PARAMS Default()
    {
        GCODE_PARAMS params{};
        params.m_absolute = 1;
        return params;
    }
};

static_assert(std::is_trivially_copyable_v<GCODE_PARAMS>);
static_assert(std::is_standard_layout_v<GCODE_PARAMS>);
static_assert(sizeof(GCODE_PARAMS) == 392);
static_assert(offsetof(GCODE_PARAMS, m_absolute) == 0);
static_assert(offsetof(GCODE_PARAMS, m_forcedFeedOn) == 4);
static_assert(offsetof(GCODE_PARAMS, m_forcedFeed) == 40);
static_assert(offsetof(GCODE_PARAMS, m_feedRunMode1) == 72);
static_assert(offsetof(GCODE_PARAMS, m_feedRunMode2) == 136);

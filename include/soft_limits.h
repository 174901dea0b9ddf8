// The panel worker's soft-limit record: per-axis limits in limit coordinates, the offset from a
// machine coordinate to its limit coordinate, the reference point, and which limits apply. Copied
// out whole through the worker interface's GetLimits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

struct SOFT_LIMITS {
    static constexpr int kAxes = 4;          // X, Y, Z, C
    static constexpr int kEnabledSlots = 8;  // one per axis of the worker; the first four are used

    double m_min[kAxes];  // mm, limit coordinates
    double m_max[kAxes];
    double m_offset[kAxes];     // added to a machine coordinate to give its limit coordinate
    double m_reference[kAxes];  // limit coordinate of the reference point
    int32_t m_enabled[kEnabledSlots];
    int32_t m_limitsOn;  // the checks run at all

    // Limits of +-10000 mm, no offset, no reference, nothing enabled.
    static SOFT_LIMITS Default()
    {
        SOFT_LIMITS limits{};
        for (int axis = 0; axis < kAxes; ++axis) {
            limits.m_min[axis] = -10000.0;
            limits.m_max[axis] = 10000.0;
        }
        return limits;
    }
};

static_assert(std::is_trivially_copyable_v<SOFT_LIMITS>);
static_assert(sizeof(SOFT_LIMITS) == 168);
static_assert(offsetof(SOFT_LIMITS, m_enabled) == 128);
static_assert(offsetof(SOFT_LIMITS, m_limitsOn) == 160);

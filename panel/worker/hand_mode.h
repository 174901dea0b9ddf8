// Pieces of the panel worker's hand mode: the guard that keeps the driver's position polling off
// during a jog, and the vector operations of jogs and reference runs (X, Y, Z, C in mm).
#pragma once

#include <cmath>

#include "include/CVirtualDriver.h"

// Switches the driver's position polling off for its lifetime and restores the previous interval
// on every way out.
class CAutoRestoreGetPosInterval {
public:
    explicit CAutoRestoreGetPosInterval(CVirtualDriver* driver) : m_driver(driver)
    {
        if (m_driver)
            m_restore = m_driver->SetGetPosInterval(0);
    }
    virtual ~CAutoRestoreGetPosInterval()
    {
        if (m_driver)
            m_driver->SetGetPosInterval(m_restore);
    }
    CAutoRestoreGetPosInterval(const CAutoRestoreGetPosInterval&) = delete;
    CAutoRestoreGetPosInterval& operator=(const CAutoRestoreGetPosInterval&) = delete;

private:
    int m_restore = 0;
    CVirtualDriver* m_driver;
};

namespace hand {

// Every axis of b lies less than tolerance from a.
inline bool IsSamePosition(const double a[4], const double b[4], double tolerance)
{
    for (int axis = 0; axis < 4; ++axis) {
        if (!(std::abs(b[axis] - a[axis]) < tolerance))
            return false;
    }
    return true;
}

inline void AddVectors(double out[4], const double a[4], const double b[4])
{
    for (int axis = 0; axis < 4; ++axis)
        out[axis] = a[axis] + b[axis];
}

}  // namespace hand

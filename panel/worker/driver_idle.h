// An optional part of a machine driver inside the panel library (the lathe simulator): an event that
// tells when the driver falls idle, so that the worker's wait for the end of a command wakes at that
// moment instead of at its next poll. A driver that has none (another plug-in's) is polled as before;
// a waiter asks for it with IdleEventOf.
#pragma once

#include "include/CVirtualDriver.h"
#include "platform/sync.h"

class CDriverIdleSignal {
public:
    // Auto reset, set whenever IsBusy falls to 0. A waiter still polls STOP and faults, and reads
    // IsBusy again after a wake: the event may be left over from an earlier command, or taken by
    // another waiter. [any]
    virtual platform::Event& IdleEvent() = 0;

protected:
    ~CDriverIdleSignal() = default;
};

// The driver's idle event, or null when it has none.
inline platform::Event* IdleEventOf(CVirtualDriver* driver)
{
    auto* signal = dynamic_cast<CDriverIdleSignal*>(driver);
    return signal ? &signal->IdleEvent() : nullptr;
}

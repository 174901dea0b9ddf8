// A machine driver for the program's end in the tests: it does nothing, and its end (the driver's
// Exit, which the program calls once its frame has closed) waits while the file named by
// ZELVO_TEST_HOLD_EXIT exists, after saying so on stderr, so that a test can act on a program held
// between its frame's close and its end. With ZELVO_TEST_AXIS_FAULT set, its axes report a fault
// whenever the worker asks, so that a run ends at once by a driver's error.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "include/CVirtualScriptApp.h"
#include "include/xexec.h"
#include "include/zelvo_export.h"
#include "tests/worker/test_driver.h"

namespace {

class HoldDriver : public StubDriver {
public:
    int GetAxisFault(int, int raise) override
    {
        if (!std::getenv("ZELVO_TEST_AXIS_FAULT"))
            return 0;
        if (raise)
            throw xexec(xexec::kDefaultCode, "hold driver: an axis reports a fault", 0, 0);
        return 1;
    }
};

HoldDriver g_driver;

}  // namespace

ZELVO_EXPORT CVirtualDriver* GetDriver()
{
    return &g_driver;
}
ZELVO_EXPORT CVirtualScriptApp* SetScriptApp(CVirtualScriptApp* host)
{
    return host;
}
ZELVO_EXPORT int SetDebugMode(int debug)
{
    return debug;
}
ZELVO_EXPORT void InitFromIni(const char*) {}
ZELVO_EXPORT void Exit()
{
    const char* hold = std::getenv("ZELVO_TEST_HOLD_EXIT");
    if (!hold || ::access(hold, F_OK) != 0)
        return;
    std::fputs("hold driver: the end is held\n", stderr);
    while (::access(hold, F_OK) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// A machine driver for the program's end in the tests: it does nothing, and its end (the driver's
// Exit, which the program calls once its frame has closed) waits while the file named by
// ZELVO_TEST_HOLD_EXIT exists, after saying so on stderr, so that a test can act on a program held
// between its frame's close and its end.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "include/CVirtualScriptApp.h"
#include "include/zelvo_export.h"
#include "tests/worker/test_driver.h"

namespace {

StubDriver g_driver;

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

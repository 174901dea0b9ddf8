// A driver plug-in for the tool chain's tests: records its entry points; "driver.allpanels" sets
// whether it allows every panel ("0" or "1", default 1).
#include <cstring>

#include "include/CVirtualScriptApp.h"
#include "include/zelvo_export.h"
#include "tests/toolchain/fakes/fake_recorder.h"
#include "tests/worker/test_driver.h"

namespace {
class FakeDriver : public StubDriver {
public:
    // The setting is read at each call, so a test can change the answer while the plug-in stays
    // loaded.
    int AllowsAllPanels() override { return FakeGet("driver.allpanels") == "0" ? 0 : 1; }
    int IsBusy() override { return 42; }
    const char* GetCaption() override { return "Fake driver"; }
    int GetPos(CMD_PARAMS* block, int) override
    {
        // Only the first end value is written; the rest of the block stays as the caller left it.
        block->m_end[0] = 12.5;
        FakeRecord("driver.GetPos");
        return 0;
    }
};
FakeDriver g_driver;
}  // namespace

ZELVO_EXPORT CVirtualDriver* GetDriver()
{
    // With "driver.none" set to "1" the entry point exists but gives no driver.
    return FakeGet("driver.none") == "1" ? nullptr : &g_driver;
}
ZELVO_EXPORT CVirtualScriptApp* SetScriptApp(CVirtualScriptApp* host)
{
    FakeRecord(std::string("driver.SetScriptApp ") + (host ? "host" : "null"));
    return host;
}
ZELVO_EXPORT int SetDebugMode(int debug)
{
    FakeRecord("driver.SetDebugMode " + std::to_string(debug));
    return debug;
}
ZELVO_EXPORT void InitFromIni(const char* iniPath)
{
    // A null and an empty path both count as "none", and the null check must come first. The path
    // itself is not recorded, so the entry does not depend on where the file lies.
    FakeRecord(std::string("driver.InitFromIni ") + (iniPath && *iniPath ? "path" : "none"));
}
ZELVO_EXPORT void Exit()
{
    FakeRecord("driver.Exit");
}

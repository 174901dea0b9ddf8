// A panel plug-in for the tool chain's tests, named FAKE_PANEL_NAME in its records: records its
// entry points and its worker's calls; "<name>.refuse" makes the worker refuse work modes.
// FAKE_INCOMPLETE leaves out PanelDll_GetIcon.
#include "include/CVirtualScriptApp.h"
#include "include/panel_api.h"
#include "tests/toolchain/fakes/fake_recorder.h"
#include "tests/worker/test_worker.h"

namespace {

// Answers a panel host's entry points with one static worker and the addresses of two static ints
// that stand for frames. Nearly everything the host calls is recorded as a line that starts with
// kName, so a test can check the order and arguments afterwards. Settings carry data both ways:
// the worker reads "<name>.refuse", while LoadDocView and the worker's three stop methods write
// settings that the test reads. Only SetHost and SetCallBack also pass their call on to
// TestWorker.
const std::string kName = FAKE_PANEL_NAME;
// The frames are told apart by address alone, so these two ints are never read or written.
int g_frame = 0;
int g_simFrame = 0;

class FakeWorker : public TestWorker {
public:
    CVirtualScriptApp* SetHost(CVirtualScriptApp* host, int mode) override
    {
        FakeRecord(kName + ".worker.SetHost " + (host ? "host" : "null") + " mode=" + std::to_string(mode));
        return TestWorker::SetHost(host, mode);
    }
    int LoadProgramInfo(const char*, const char* extension) override
    {
        FakeRecord(kName + ".worker.LoadProgramInfo " + extension);
        return 0;
    }
    // The setting is looked up on every call, so a test can switch between refusal (0) and
    // acceptance (1) while the plug-in stays loaded. A setting never made reads as "" and accepts.
    int SetWorkMode(int mode) override
    {
        FakeRecord(kName + ".worker.SetWorkMode " + std::to_string(mode));
        return FakeGet(kName + ".refuse") == "1" ? 0 : 1;
    }
    void ActivatePanelFrame(int show) override
    {
        FakeRecord(kName + ".worker.ActivatePanelFrame " + std::to_string(show));
    }
    int Stop() override
    {
        FakeRecord(kName + ".worker.Stop");
        // This key has no kName prefix, so fakes share it, and the last of Stop, CentralStop and
        // Break to run decides its value.
        FakeSet("stop", "stop");
        return 0;
    }
    int CentralStop() override
    {
        FakeRecord(kName + ".worker.CentralStop");
        FakeSet("stop", "central");
        return 0;
    }
    int Break() override
    {
        FakeRecord(kName + ".worker.Break");
        FakeSet("stop", "break");
        return 0;
    }
    void EndProgram(const SourceRef* source) override
    {
        FakeRecord(kName + ".worker.EndProgram " + std::to_string(source->m_line) + " " +
                   std::to_string(source->m_file));
    }
    int StartCNC() override
    {
        FakeRecord(kName + ".worker.StartCNC");
        return 9;
    }
    void AfterStartCNC() override { FakeRecord(kName + ".worker.AfterStartCNC"); }
    int GetUserKey(int) override { return 1005; }
    int ShowToolDialog() override { return 5; }
    CMD_PARAMS* GetPos(CMD_PARAMS* out) override
    {
        // Only the first end coordinate is written; the caller's other fields keep what they held.
        out->m_end[0] = 7.0;
        FakeRecord(kName + ".worker.GetPos");
        return out;
    }
    int IsConfigModified(const char* path) override
    {
        FakeRecord(kName + ".worker.IsConfigModified " + path);
        return 1;
    }
    void SetPanelOption(int a, int b, int c) override
    {
        // The sum is recorded, not the three values: 1, 2, 3 gives "6".
        FakeRecord(kName + ".worker.SetPanelOption " + std::to_string(a + b + c));
    }
    int GetPanelRect(ScreenRect* out, int which) override
    {
        *out = ScreenRect{1, 2, 3, which};
        return 1;
    }
    int SetCallBack(int id, void* context, CallbackFunction function) override
    {
        FakeRecord(kName + ".worker.SetCallBack " + std::to_string(id));
        return TestWorker::SetCallBack(id, context, function);
    }
};
FakeWorker g_worker;

}  // namespace

ZELVO_EXPORT void PanelDll_LoadDocView(CVirtualScriptApp* host, void* application, const char*)
{
    FakeRecord(kName + ".LoadDocView " + (host ? "host" : "null") + (application ? " app" : " noapp"));
    // Without a host the setting stays unwritten and reads as "", while "none" means that the host
    // was there but had no such key.
    if (host)
        FakeSet(kName + ".hostExt0", host->GetIniString("Modules", "Ext0", "none"));
}

// Both out pointers must be valid. They receive the same address, so activating either one is
// recorded as "sim".
ZELVO_EXPORT void* PanelDll_OpenDocView(intptr_t, int visible, void*, void** simFrame, void** simBar)
{
    FakeRecord(kName + ".OpenDocView " + std::to_string(visible));
    *simFrame = &g_simFrame;
    *simBar = &g_simFrame;
    return &g_frame;
}

ZELVO_EXPORT CVirtualPanel* PanelDll_SetDriver(CVirtualDriver* driver)
{
    FakeRecord(kName + ".SetDriver " + (driver ? "driver" : "null"));
    return nullptr;
}

ZELVO_EXPORT CVirtualWorker* PanelDll_GetWorker()
{
    return &g_worker;
}

ZELVO_EXPORT int PanelDll_FreeResources()
{
    FakeRecord(kName + ".FreeResources");
    return 0;
}

ZELVO_EXPORT void PanelDll_ActivateFrame(void* frame)
{
    FakeRecord(kName + ".ActivateFrame " + (frame == &g_frame ? "cnc" : frame == &g_simFrame ? "sim" : "other"));
}

#ifndef FAKE_INCOMPLETE
ZELVO_EXPORT void* PanelDll_GetIcon()
{
    // Static, so the address handed out stays valid after the return.
    static int icon = 0;
    return &icon;
}
#endif

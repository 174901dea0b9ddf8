// The plain C entry points of the driver plug-in and its one driver object.
// Each definition repeats the declaration of include/driver_api.h, so a changed signature fails to
// compile here.
#include "driver/pc_driver.h"
#include "include/driver_api.h"

namespace {

// Built when the library loads; its destructor stops the timer when the library is unloaded,
// whether Exit came first or not.
CZelvo_PCDrv2 g_driver;

}  // namespace

ZELVO_EXPORT CVirtualDriver* GetDriver()
{
    return &g_driver;
}

ZELVO_EXPORT void InitFromIni(const char* iniPath)
{
    g_driver.InitFromIni(iniPath);
}

ZELVO_EXPORT CVirtualScriptApp* SetScriptApp(CVirtualScriptApp* host)
{
    return g_driver.SetScriptApp(host);
}

ZELVO_EXPORT int SetDebugMode(int debug)
{
    return g_driver.SetDebugMode(debug);
}

ZELVO_EXPORT void Exit()
{
    g_driver.Exit();
}

// The plain C entry points of the driver plug-in and its one driver object.
#include <type_traits>

#include "driver/pc_driver.h"
#include "include/driver_api.h"
#include "include/zelvo_export.h"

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

// The entry points keep the types the tool chain binds them with.
static_assert(std::is_same_v<decltype(&GetDriver), driver_api::GetDriverFn>);
static_assert(std::is_same_v<decltype(&InitFromIni), driver_api::InitFromIniFn>);
static_assert(std::is_same_v<decltype(&SetScriptApp), driver_api::SetScriptAppFn>);
static_assert(std::is_same_v<decltype(&SetDebugMode), driver_api::SetDebugModeFn>);
static_assert(std::is_same_v<decltype(&Exit), driver_api::ExitFn>);

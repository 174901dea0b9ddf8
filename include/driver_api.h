// The entry points of the driver plug-in Zelvo_PCDrv2.so: declared once here, defined by the
// plug-in (which includes this header), bound by name by the tool chain, the tests and the
// benchmarks. The tool chain calls InitFromIni, SetScriptApp and SetDebugMode when it opens the
// panels, and Exit when the host finishes the driver.
#pragma once

#include "include/zelvo_export.h"

class CVirtualDriver;
class CVirtualScriptApp;

// The plug-in's one driver object; it lives until the library is unloaded and nobody frees it. [ui]
ZELVO_EXPORT CVirtualDriver* GetDriver();
// Allocates the interpolator, reads the axis keys of section [CNC] of the INI file (UTF-8 path) and
// starts the 1 ms timer (once). [ui]
ZELVO_EXPORT void InitFromIni(const char* iniPath);
// Keeps the host whose trace receives the driver's debug lines; answers it. [ui]
ZELVO_EXPORT CVirtualScriptApp* SetScriptApp(CVirtualScriptApp* host);
// Sets the debug flag (traces to the host); answers it. [ui]
ZELVO_EXPORT int SetDebugMode(int debug);
// Stops the timer; the driver object stays until the library is unloaded, whose unloading stops
// the timer too. [ui]
ZELVO_EXPORT void Exit();

namespace driver_api {

// The machine's increment on each axis (keys LSBX, LSBY, LSBZ, LSBC of section [CNC], mm per
// increment), read alike by the driver and the panel worker: 0 keeps the increment there was; a
// value that is no number or negative gives the default; one coarser than a millimetre (1e308
// rounds every position to 0) or finer than a nanometre (1 / 1e-307 puts 100 mm at infinity) is
// held at that bound.
inline constexpr double kDefaultLsbMm = 0.005;
inline constexpr double kHighestLsbMm = 1;
inline constexpr double kLowestLsbMm = 1e-6;

inline constexpr auto kGetDriver = ZELVO_ENTRY_POINT(GetDriver);
inline constexpr auto kInitFromIni = ZELVO_ENTRY_POINT(InitFromIni);
inline constexpr auto kSetScriptApp = ZELVO_ENTRY_POINT(SetScriptApp);
inline constexpr auto kSetDebugMode = ZELVO_ENTRY_POINT(SetDebugMode);
inline constexpr auto kExit = ZELVO_ENTRY_POINT(Exit);

// The function-pointer types loaders keep.
using GetDriverFn = decltype(kGetDriver)::Function;
using InitFromIniFn = decltype(kInitFromIni)::Function;
using SetScriptAppFn = decltype(kSetScriptApp)::Function;
using SetDebugModeFn = decltype(kSetDebugMode)::Function;
using ExitFn = decltype(kExit)::Function;

}  // namespace driver_api

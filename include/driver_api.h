// The driver plug-in's entry points, bound by name by the tool chain (and by tools, tests and
// benchmarks that load Zelvo_PCDrv2.so): their names and function types, in the order they are bound.
#pragma once

class CVirtualDriver;
class CVirtualScriptApp;

namespace driver_api {

// The plug-in's one driver object; it lives until the library is unloaded and nobody frees it. [ui]
using GetDriverFn = CVirtualDriver* (*)();
// Allocates the interpolator, reads the axis keys of section [CNC] of the INI file (UTF-8 path) and
// starts the 1 ms timer (once). [ui]
using InitFromIniFn = void (*)(const char* iniPath);
// Keeps the host whose trace receives the driver's debug lines; answers it. [ui]
using SetScriptAppFn = CVirtualScriptApp* (*)(CVirtualScriptApp* host);
// Sets the debug flag (traces to the host); answers it. [ui]
using SetDebugModeFn = int (*)(int debug);
// Stops the timer; the driver object stays until the library is unloaded. [ui]
using ExitFn = void (*)();

inline constexpr const char* kGetDriver = "GetDriver";
inline constexpr const char* kInitFromIni = "InitFromIni";
inline constexpr const char* kSetScriptApp = "SetScriptApp";
inline constexpr const char* kSetDebugMode = "SetDebugMode";
inline constexpr const char* kExit = "Exit";

}  // namespace driver_api

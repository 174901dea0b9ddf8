// The entry points of the lathe panel plug-in Merkan_DV.so: declared once here, defined by the
// plug-in (which includes this header), bound by name by the tool chain and the tests. Frames,
// bars, the application and the icon are the panel library's or the host's own objects: they
// cross as opaque pointers that the tool chain only passes on.
#pragma once

#include <cstdint>

#include "include/zelvo_export.h"

class CVirtualDriver;
class CVirtualPanel;
class CVirtualScriptApp;
class CVirtualWorker;

// Registers the panel's two documents (the CNC panel and the simulator) with the application
// when one is given, keeps the host (may be null) and loads the panel icon; puts the run-time
// dialogs in front of the prompt handler (questions go on to the earlier handler in a console
// host or an unattended run). The INI path (UTF-8) is not used. [ui]
ZELVO_EXPORT void PanelDll_LoadDocView(CVirtualScriptApp* host, void* application, const char* iniPath);
// Opens both documents with their frames (shown when makeVisible is non-zero), hands the workers
// to the switcher and the host to the workers. Without a registered application or a running
// QApplication the documents (and their workers) open without frames. modelFrame is the host's main window (a QWidget, or
// null); when it is a QMainWindow whose central widget is a QMdiArea, the frames become its
// sub-windows. *simulatorFrame receives the simulator's frame,
// *simulatorBar null; answers the CNC frame (null without frames). [ui]
ZELVO_EXPORT void* PanelDll_OpenDocView(intptr_t reserved, int makeVisible, void* modelFrame, void** simulatorFrame,
                                        void** simulatorBar);
// Binds the CNC worker to driver and the simulator's worker to its view's own driver; answers the
// simulator document's panel, or null without that document. [ui]
ZELVO_EXPORT CVirtualPanel* PanelDll_SetDriver(CVirtualDriver* driver);
// The library's one worker switcher: valid from load to unload, never freed by callers. [any]
ZELVO_EXPORT CVirtualWorker* PanelDll_GetWorker();
// Frees the library information and the icon and gives the prompt handler back to the one before
// the run-time dialogs; answers whether an icon was destroyed. [ui]
ZELVO_EXPORT int PanelDll_FreeResources();
// The icon loaded by PanelDll_LoadDocView, or null. [ui]
ZELVO_EXPORT void* PanelDll_GetIcon();
// Brings one of the library's frames (as PanelDll_OpenDocView gave them) to the front when it is
// visible; a hidden frame stays hidden, any other pointer is ignored. [ui]
ZELVO_EXPORT void PanelDll_ActivateFrame(void* frame);

namespace panel_api {

inline constexpr auto kLoadDocView = ZELVO_ENTRY_POINT(PanelDll_LoadDocView);
inline constexpr auto kOpenDocView = ZELVO_ENTRY_POINT(PanelDll_OpenDocView);
inline constexpr auto kSetDriver = ZELVO_ENTRY_POINT(PanelDll_SetDriver);
inline constexpr auto kGetWorker = ZELVO_ENTRY_POINT(PanelDll_GetWorker);
inline constexpr auto kFreeResources = ZELVO_ENTRY_POINT(PanelDll_FreeResources);
inline constexpr auto kGetIcon = ZELVO_ENTRY_POINT(PanelDll_GetIcon);
inline constexpr auto kActivateFrame = ZELVO_ENTRY_POINT(PanelDll_ActivateFrame);

// The function-pointer types loaders keep.
using LoadDocViewFn = decltype(kLoadDocView)::Function;
using OpenDocViewFn = decltype(kOpenDocView)::Function;
using SetDriverFn = decltype(kSetDriver)::Function;
using GetWorkerFn = decltype(kGetWorker)::Function;
using FreeResourcesFn = decltype(kFreeResources)::Function;
using GetIconFn = decltype(kGetIcon)::Function;
using ActivateFrameFn = decltype(kActivateFrame)::Function;

}  // namespace panel_api

// A tool chain library with only two of the program's entry points, to show how the program binds
// a library that lacks the others.
#include <cstring>
#include <string>

#include "include/toolchain_api.h"

namespace {
std::string s_seen;
}

ZELVO_EXPORT int ToolChain_LoadDriver(CVirtualScriptApp*, const char* version, const char* iniPath)
{
    s_seen = std::string(version) + "|" + iniPath;
    return 5;
}

ZELVO_EXPORT const char* ToolChain_GetDriverCaption()
{
    return s_seen.c_str();
}

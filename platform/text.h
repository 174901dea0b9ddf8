// Locale-free ASCII text helpers shared by the INI reader, the module loader and their callers:
// names in INI files and file names compare without regard to ASCII case, whatever the user's locale.
#pragma once

#include <string_view>

#include "platform/platform_api.h"

namespace platform {

constexpr char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

constexpr bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    }
    return true;
}

} // namespace platform

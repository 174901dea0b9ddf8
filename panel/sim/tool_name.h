// The tool record's name (2-byte characters, zero-terminated) as UTF-8 text and back.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

#include "include/simple_tool.h"
#include "platform/text.h"

// The name up to its terminator.
inline std::string ToolName(const SIMPLE_TOOL_TYPE& tool)
{
    const std::u16string_view name(tool.Name, SIMPLE_TOOL_TYPE::kNameChars);
    return platform::Utf16ToUtf8(name.substr(0, name.find(u'\0')));
}

// Sets the name. A name beyond kNameChars - 1 units is cut before the character that does not fit
// (never inside a surrogate pair); answers false then.
inline bool SetToolName(SIMPLE_TOOL_TYPE& tool, std::string_view utf8)
{
    std::u16string name = platform::Utf8ToUtf16(utf8);
    const bool fits = name.size() < SIMPLE_TOOL_TYPE::kNameChars;
    if (!fits) {
        size_t length = SIMPLE_TOOL_TYPE::kNameChars - 1;
        if (name[length - 1] >= 0xD800 && name[length - 1] <= 0xDBFF)
            --length;
        name.resize(length);
    }
    std::memset(tool.Name, 0, sizeof tool.Name);
    std::memcpy(tool.Name, name.data(), name.size() * sizeof(char16_t));
    return fits;
}

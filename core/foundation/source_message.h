// "file(line): message", the form of every error and warning text placed in a source file. The one
// home of that form: the host services, the compiler and the executor build their texts with it.
#pragma once

#include <string>
#include <string_view>

// Appends "file(line): " to out.
inline void AppendSourcePlace(std::string& out, std::string_view file, int line)
{
    out += file;
    out += '(';
    out += std::to_string(line);
    out += "): ";
}

// "file(line): message".
inline std::string SourceMessage(std::string_view file, int line, std::string_view message)
{
    std::string text;
    text.reserve(file.size() + message.size() + 16);
    AppendSourcePlace(text, file, line);
    text += message;
    return text;
}

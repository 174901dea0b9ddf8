// Reads a whole file into memory: the host's source-text reads and the compile path use it.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "toolchain/host_api.h"

class HOST_API CFileToBuffer {
public:
    virtual ~CFileToBuffer() = default;

    // The file's bytes with a NUL behind them; its length to *length and its number of line breaks
    // (counted by CountLineBreaks) to *lineCount, each when given. Null for a file of 2^31 - 1 bytes or
    // more. Throws std::filesystem::filesystem_error (path and system error) when the file cannot be
    // opened or read, or is not a regular file (a folder, a FIFO, a device).
    std::unique_ptr<char[]> Read(std::string_view path, int* length, int* lineCount) const;

    // Line breaks of a text up to its first NUL (or its end): each CR or LF counts one, and an LF right
    // behind a CR, or a CR right behind an LF, belongs to the same break.
    static int CountLineBreaks(const char* text, size_t size);

    // Where line `line` (1-based) of the text starts, counting breaks as CountLineBreaks does; null when
    // the line number is below 1 or the text ends before that line.
    static const char* FindLine(const char* text, size_t size, int line);
};

// The whole-file reader of the host and the line-break rules its callers share.
#include "toolchain/file_to_buffer.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_descriptor.h"
#include "platform/file_read.h"

namespace {

// Length of the break starting at text[i] (0: no break): CR LF and LF CR are one break.
size_t BreakLength(const char* text, size_t size, size_t i)
{
    const char c = text[i];
    if (c != '\r' && c != '\n')
        return 0;
    if (i + 1 < size && text[i + 1] != c && (text[i + 1] == '\r' || text[i + 1] == '\n'))
        return 2;
    return 1;
}

[[noreturn]] void ThrowFileError(std::string_view path, int error, const char* what)
{
    throw std::filesystem::filesystem_error(what, std::filesystem::path(std::string(path)),
                                            std::error_code(error, std::generic_category()));
}

}  // namespace

int CFileToBuffer::CountLineBreaks(const char* text, size_t size)
{
    // The text ends at its first NUL. Without a carriage return every break is one line feed,
    // which the library counts many bytes at a time.
    if (const void* end = std::memchr(text, '\0', size))
        size = static_cast<size_t>(static_cast<const char*>(end) - text);
    if (!std::memchr(text, '\r', size))
        return static_cast<int>(std::count(text, text + size, '\n'));
    int breaks = 0;
    for (size_t i = 0; i < size && text[i] != '\0';) {
        const size_t length = BreakLength(text, size, i);
        if (length) {
            ++breaks;
            i += length;
        } else {
            ++i;
        }
    }
    return breaks;
}

const char* CFileToBuffer::FindLine(const char* text, size_t size, int line)
{
    if (line < 1)
        return nullptr;
    size_t i = 0;
    for (int current = 1; current < line; ++current) {
        // Move past the next break; a text that ends first has no such line.
        while (i < size && text[i] != '\0' && !BreakLength(text, size, i))
            ++i;
        if (i >= size || text[i] == '\0')
            return nullptr;
        i += BreakLength(text, size, i);
    }
    if (i >= size || text[i] == '\0')
        return nullptr;
    return text + i;
}

std::unique_ptr<char[]> CFileToBuffer::Read(std::string_view path, int* length, int* lineCount) const
{
    const std::string name(path);
    // Non-blocking open: a FIFO or a device named as a source file is refused below instead of
    // waiting for a writer or streaming without end. Reads of a regular file ignore the flag.
    // A path longer than the system takes whole is opened folder by folder.
    const platform::FileDescriptor file(platform::OpenPath(name, O_RDONLY | O_NONBLOCK));
    if (file.get() < 0)
        ThrowFileError(path, errno, "cannot open file");
    if (length)
        *length = 0;

    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        ThrowFileError(path, errno, "cannot read file");
    if (S_ISDIR(info.st_mode))
        ThrowFileError(path, EISDIR, "cannot read file");
    if (!S_ISREG(info.st_mode))
        ThrowFileError(path, EINVAL, "not a regular file");
    if (info.st_size >= INT_MAX)
        return nullptr;

    // Read straight into the block, to the end rather than trusting the size: a file may change
    // while it is read. The block grows only for a file that grew meanwhile.
    size_t capacity = static_cast<size_t>(info.st_size) + 1;
    auto block = std::make_unique_for_overwrite<char[]>(capacity + 1);
    size_t size = 0;
    for (;;) {
        if (size == capacity) {
            if (capacity >= static_cast<size_t>(INT_MAX))
                return nullptr;
            const size_t larger = std::min<size_t>(capacity * 2, static_cast<size_t>(INT_MAX));
            auto grown = std::make_unique_for_overwrite<char[]>(larger + 1);
            std::memcpy(grown.get(), block.get(), size);
            block = std::move(grown);
            capacity = larger;
        }
        const ssize_t got = ::read(file.get(), block.get() + size, capacity - size);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            ThrowFileError(path, errno, "cannot read file");
        }
        if (got == 0)
            break;
        size += static_cast<size_t>(got);
        if (size >= static_cast<size_t>(INT_MAX))
            return nullptr;
    }
    block[size] = '\0';
    if (length)
        *length = static_cast<int>(size);
    if (lineCount)
        *lineCount = CountLineBreaks(block.get(), size);
    return block;
}

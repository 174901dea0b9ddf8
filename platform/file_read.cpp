// Bounded reads of whole files.
#include "platform/file_read.h"

#include <cerrno>
#include <cstdio>
#include <memory>

namespace platform {

std::error_code ReadFileBounded(const std::filesystem::path& file, size_t maxBytes, std::string& out)
{
    out.clear();
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    errno = 0;
    std::unique_ptr<std::FILE, Closer> in(std::fopen(file.c_str(), "rb"));
    if (!in)
        return std::error_code(errno != 0 ? errno : ENOENT, std::generic_category());
    // A regular file tells its size; a device or a pipe is read until the bound is passed.
    std::error_code sizeError;
    const auto size = std::filesystem::file_size(file, sizeError);
    if (!sizeError && size > maxBytes)
        return std::make_error_code(std::errc::file_too_large);
    if (!sizeError)
        out.reserve(static_cast<size_t>(size));
    char buffer[65536];
    for (;;) {
        const size_t got = std::fread(buffer, 1, sizeof buffer, in.get());
        if (got > maxBytes - out.size()) {
            out.clear();
            return std::make_error_code(std::errc::file_too_large);
        }
        out.append(buffer, got);
        if (got < sizeof buffer)
            break;
    }
    if (std::ferror(in.get())) {
        const int cause = errno != 0 ? errno : EIO;
        out.clear();
        return std::error_code(cause, std::generic_category());
    }
    return {};
}

}  // namespace platform

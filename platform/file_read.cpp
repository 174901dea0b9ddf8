// Bounded reads of whole regular files.
#include "platform/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include "platform/file_descriptor.h"

namespace platform {

namespace {

// Value 1: something that is no folder; kFolder: a folder.
class FileKindCategory final : public std::error_category {
public:
    static constexpr int kFolder = 2;

    const char* name() const noexcept override { return "file kind"; }
    std::string message(int) const override { return "není to obyčejný soubor"; }
    std::error_condition default_error_condition(int value) const noexcept override
    {
        return value == kFolder ? std::errc::is_a_directory : std::error_condition(value, *this);
    }
};

const FileKindCategory& FileKind()
{
    static const FileKindCategory category;
    return category;
}

std::error_code Errno(int error)
{
    return {error, std::generic_category()};
}

}  // namespace

std::error_code NotRegularFile()
{
    return {1, FileKind()};
}

std::error_code FolderNotFile()
{
    return {FileKindCategory::kFolder, FileKind()};
}

namespace {

// Empty for a regular file; the refusal of a folder or of anything else.
std::error_code KindError(const struct stat& info)
{
    if (S_ISDIR(info.st_mode))
        return Errno(EISDIR);
    return S_ISREG(info.st_mode) ? std::error_code() : NotRegularFile();
}

}  // namespace

std::error_code FileKindError(const std::filesystem::path& file)
{
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 ? KindError(info) : std::error_code();
}

std::error_code ReadFileBounded(const std::filesystem::path& file, size_t maxBytes, std::string& out)
{
    out.clear();
    // What the name shows is checked before it is opened (opening a device can act on it); the
    // open does not wait for a FIFO's writer, and what was opened is checked again.
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0)
        return Errno(errno);
    if (const std::error_code refused = KindError(info))
        return refused;
    const FileDescriptor in(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!in)
        return Errno(errno);
    if (::fstat(in.get(), &info) != 0)
        return Errno(errno);
    if (const std::error_code refused = KindError(info))
        return refused;
    if (static_cast<unsigned long long>(info.st_size) > maxBytes)
        return std::make_error_code(std::errc::file_too_large);
    out.reserve(static_cast<size_t>(info.st_size));
    // Read to the end rather than trusting the size: the file may grow while it is read.
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(in.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int cause = errno;
            out.clear();
            return Errno(cause);
        }
        if (got == 0)
            return {};
        if (static_cast<size_t>(got) > maxBytes - out.size()) {
            out.clear();
            return std::make_error_code(std::errc::file_too_large);
        }
        out.append(buffer, static_cast<size_t>(got));
    }
}

int OpenPath(const std::filesystem::path& file, int flags)
{
    const std::string path = file.string();
    const int opened = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    if (opened >= 0 || errno != ENAMETOOLONG || path.size() < PATH_MAX)
        return opened;
    std::vector<std::string> names;
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start)
            names.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    // A path that ends in '/' names its last folder itself.
    if (names.empty() || path.back() == '/')
        names.emplace_back(".");
    FileDescriptor folder(::open(path.front() == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (size_t i = 0; folder && i + 1 < names.size(); ++i)
        folder.Reset(::openat(folder.get(), names[i].c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder)
        return -1;
    return ::openat(folder.get(), names.back().c_str(), flags | O_CLOEXEC, 0666);
}

std::error_code SourceFileError(const std::filesystem::path& file)
{
    // O_PATH opens what stands there without opening it for reading: a FIFO waits on nobody, a
    // device does nothing on its open.
    FileDescriptor what(OpenPath(file, O_PATH));
    struct stat info {};
    if (!what || ::fstat(what.get(), &info) != 0)
        return std::error_code(errno, std::generic_category());
    if (S_ISDIR(info.st_mode))
        return FolderNotFile();
    if (!S_ISREG(info.st_mode))
        return NotRegularFile();
    const FileDescriptor readable(OpenPath(file, O_RDONLY | O_NONBLOCK));
    return readable ? std::error_code() : std::error_code(errno, std::generic_category());
}

}  // namespace platform

// Whole-file writes through a temporary file beside the target.
#include "platform/file_write.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>

namespace platform {

namespace fs = std::filesystem;

namespace {

std::error_code Errno(int error)
{
    return {error, std::generic_category()};
}

// The mode a new file gets, as open() would give it: 0666 less the process's umask. The mask is
// read from /proc, since umask() can only be read by changing it for every thread a moment.
mode_t NewFileMode()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0)
            return 0666 & ~mode_t(std::stoul(line.substr(6), nullptr, 8));
    }
    return 0644;
}

// 0 when every byte went to fd, else the cause.
int WriteAll(int fd, std::string_view bytes)
{
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        done += size_t(n);
    }
    return 0;
}

// The bytes in a new temporary file beside target, synced and closed; its path in temporary.
std::error_code WriteTemporary(const fs::path& target, std::string_view bytes, mode_t mode, std::string& temporary)
{
    temporary = target.string() + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return Errno(errno);
    int error = ::fchmod(fd, mode) == 0 ? 0 : errno;
    if (error == 0)
        error = WriteAll(fd, bytes);
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        return Errno(error);
    }
    return {};
}

}  // namespace

std::error_code ReplaceFileContents(const fs::path& file, std::string_view bytes)
{
    fs::path target = file;
    struct stat link {};
    if (::lstat(file.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        std::error_code error;
        target = fs::canonical(file, error);
        if (error)
            return error;
    }
    struct stat original {};
    const bool exists = ::stat(target.c_str(), &original) == 0;
    if (exists && S_ISDIR(original.st_mode))
        return Errno(EISDIR);
    if (exists && !S_ISREG(original.st_mode)) {
        // A device or a pipe is no file to replace: it takes the bytes itself.
        const int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0)
            return Errno(errno);
        int error = WriteAll(fd, bytes);
        if (::close(fd) != 0 && error == 0)
            error = errno;
        return error != 0 ? Errno(error) : std::error_code();
    }
    // Renaming would replace a read-only file too; refuse as writing it in place would.
    if (exists && ::access(target.c_str(), W_OK) != 0)
        return Errno(errno);
    if (exists && (original.st_mode & 0222) == 0)
        return Errno(EACCES);
    std::string temporary;
    if (const std::error_code error =
            WriteTemporary(target, bytes, exists ? mode_t(original.st_mode & 07777) : NewFileMode(), temporary))
        return error;
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return Errno(error);
    }
    return {};
}

std::error_code CreateFileWith(const fs::path& file, std::string_view bytes)
{
    struct stat existing {};
    if (::lstat(file.c_str(), &existing) == 0)
        return std::make_error_code(std::errc::file_exists);
    std::string temporary;
    if (const std::error_code error = WriteTemporary(file, bytes, NewFileMode(), temporary))
        return error;
    int error = 0;
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, file.c_str(), RENAME_NOREPLACE) != 0) {
        error = errno;
        // A file system that cannot rename without replacing can still link without replacing.
        if (error == EINVAL || error == ENOSYS)
            error = ::link(temporary.c_str(), file.c_str()) == 0 ? 0 : errno;
        ::unlink(temporary.c_str());
    }
    return error != 0 ? Errno(error) : std::error_code();
}

}  // namespace platform

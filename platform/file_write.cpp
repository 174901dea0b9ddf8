// Whole-file writes: through a temporary file beside the target that is renamed over it, or in
// place where a new file cannot stand for the old one.
#include "platform/file_write.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "platform/file_descriptor.h"
#include "platform/file_read.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

std::error_code Errno(int error)
{
    return error != 0 ? std::error_code(error, std::generic_category()) : std::error_code();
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

fs::path FolderOf(const fs::path& file)
{
    const fs::path folder = file.parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

// Errors of making or renaming a file in a folder that takes no new file (no write permission, an
// immutable folder, another user's file in a sticky folder, a read-only mount).
bool FolderTakesNoNewFile(int error)
{
    return error == EACCES || error == EPERM || error == EROFS;
}

// A new temporary file beside target, named after it: "<name>.XXXXXX", the name shortened (on a
// character boundary) where both would pass the folder's limit on the length of a name. The
// descriptor, or -1 with errno set; its path in temporary.
int CreateTemporary(const fs::path& target, std::string& temporary)
{
    constexpr std::string_view kSuffix = ".XXXXXX";
    std::string name = target.filename().string();
    long limit = ::pathconf(FolderOf(target).c_str(), _PC_NAME_MAX);
    if (limit <= 0)
        limit = NAME_MAX;
    if (name.size() + kSuffix.size() > size_t(limit)) {
        size_t keep = size_t(limit) > kSuffix.size() ? size_t(limit) - kSuffix.size() : 0;
        while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
            --keep;
        name.resize(keep);
    }
    temporary = (target.parent_path() / (name + std::string(kSuffix))).string();
    return ::mkostemp(temporary.data(), O_CLOEXEC);
}

// The temporary file's mode and bytes, synced; 0 or the cause.
int FillTemporary(int fd, std::string_view bytes, mode_t mode)
{
    if (::fchmod(fd, mode) != 0)
        return errno;
    if (const int error = WriteAll(fd, bytes))
        return error;
    return ::fsync(fd) == 0 ? 0 : errno;
}

// Makes a rename in file's folder last: until the folder is synced, a crash can lose the new name
// and the file with it.
int SyncFolder(const fs::path& file)
{
    const FileDescriptor folder(::open(FolderOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder)
        return 0;  // a folder one may write but not read cannot be synced by this process
    // EINVAL: a file system that syncs no folder.
    return ::fsync(folder.get()) == 0 || errno == EINVAL ? 0 : errno;
}

// Writes bytes over the regular file target itself, once they are all at hand: the file keeps its
// inode (owner, group, every name). Space for every new byte is taken first, so that a full disk
// or a size limit is met before an old byte is overwritten: past the old end, and within it too,
// where a sparse file's holes have none yet.
std::error_code WriteInPlace(const fs::path& target, std::string_view bytes)
{
    // Non-blocking: should a FIFO have taken the name meanwhile, it is refused below, not waited on.
    FileDescriptor file(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!file)
        return Errno(errno);
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        return Errno(errno);
    if (!S_ISREG(info.st_mode))
        return NotRegularFile();
    const auto length = off_t(bytes.size());
    if (length > 0 && ::fallocate(file.get(), 0, 0, length) != 0 && errno != EOPNOTSUPP && errno != ENOSYS) {
        const int error = errno;
        const int undone = ::ftruncate(file.get(), info.st_size);  // what a partial allocation added
        static_cast<void>(undone);
        return Errno(error);
    }
    int error = WriteAll(file.get(), bytes);
    if (error == 0 && ::ftruncate(file.get(), length) != 0)
        error = errno;
    if (error == 0 && ::fsync(file.get()) != 0)
        error = errno;
    const int closed = file.Close();
    return Errno(error != 0 ? error : closed);
}

// The owner and group of original on the open temporary file: 0, or the cause when this process
// may not give them (a group member writing another user's file).
int KeepOwner(int fd, const struct stat& original)
{
    struct stat made {};
    if (::fstat(fd, &made) != 0)
        return errno;
    if (made.st_uid == original.st_uid && made.st_gid == original.st_gid)
        return 0;
    return ::fchown(fd, original.st_uid, original.st_gid) == 0 ? 0 : errno;
}

// Narrows the mode of the new file fd, and the file itself, to the users who may read or write
// accessOf (CreateFileWith); 0 or the cause.
int LimitAccessTo(int fd, const fs::path& accessOf, mode_t& mode)
{
    struct stat like {};
    const bool known = ::stat(accessOf.c_str(), &like) == 0;
    mode &= known ? (0600 | (like.st_mode & 0077)) : 0600;
    // Named users and groups of an access list the folder hands down would read the file past the
    // bits.
    if (::fremovexattr(fd, "system.posix_acl_access") != 0 && errno != ENODATA && errno != ENOTSUP)
        return errno;
    struct stat made {};
    if (::fstat(fd, &made) != 0)
        return errno;
    // A new file takes the folder's group (set-group-ID) or the process's: the group's bits are for
    // accessOf's group alone.
    if (!known || (made.st_gid != like.st_gid && ::fchown(fd, uid_t(-1), like.st_gid) != 0))
        mode &= ~mode_t(0070);
    return 0;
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
    // A device or a pipe takes no whole file; it is refused before it is opened, so that a FIFO
    // never makes the write wait for a reader.
    if (exists && !S_ISREG(original.st_mode))
        return NotRegularFile();
    // Renaming would replace a read-only file too; refuse as writing it in place would.
    if (exists && ::access(target.c_str(), W_OK) != 0)
        return Errno(errno);
    if (exists && (original.st_mode & 0222) == 0)
        return Errno(EACCES);
    // A new file would leave the file's other names with the old bytes.
    if (exists && original.st_nlink > 1)
        return WriteInPlace(target, bytes);

    std::string temporary;
    FileDescriptor made(CreateTemporary(target, temporary));
    if (!made)
        return exists && FolderTakesNoNewFile(errno) ? WriteInPlace(target, bytes) : Errno(errno);
    int error = exists ? KeepOwner(made.get(), original) : 0;
    if (error == EPERM) {
        made.Close();
        ::unlink(temporary.c_str());
        return WriteInPlace(target, bytes);
    }
    if (error == 0)
        error = FillTemporary(made.get(), bytes, exists ? mode_t(original.st_mode & 07777) : NewFileMode());
    if (const int closed = made.Close(); error == 0)
        error = closed;
    if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) {
        error = errno;
        if (exists && FolderTakesNoNewFile(error)) {
            ::unlink(temporary.c_str());
            return WriteInPlace(target, bytes);
        }
    }
    if (error != 0) {
        ::unlink(temporary.c_str());
        return Errno(error);
    }
    return Errno(SyncFolder(target));
}

std::error_code CreateFileWith(const fs::path& file, std::string_view bytes, const fs::path& accessOf)
{
    struct stat existing {};
    if (::lstat(file.c_str(), &existing) == 0)
        return std::make_error_code(std::errc::file_exists);
    std::string temporary;
    FileDescriptor made(CreateTemporary(file, temporary));
    if (!made)
        return Errno(errno);
    mode_t mode = NewFileMode();
    int error = accessOf.empty() ? 0 : LimitAccessTo(made.get(), accessOf, mode);
    if (error == 0)
        error = FillTemporary(made.get(), bytes, mode);
    if (const int closed = made.Close(); error == 0)
        error = closed;
    if (error != 0) {
        ::unlink(temporary.c_str());
        return Errno(error);
    }
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, file.c_str(), RENAME_NOREPLACE) != 0) {
        error = errno;
        // A file system that cannot rename without replacing can still link without replacing.
        if (error == EINVAL || error == ENOSYS)
            error = ::link(temporary.c_str(), file.c_str()) == 0 ? 0 : errno;
        ::unlink(temporary.c_str());
        if (error != 0)
            return Errno(error);
    }
    return Errno(SyncFolder(file));
}

}  // namespace platform

// Whole-file writes: through a temporary file beside the target that is renamed over it, or in
// place where a new file cannot stand for the old one.
#include "platform/file_write.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>
#include <set>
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

// What ends the name of a copy of a file's old bytes kept while the file is written in place:
// "<file>.XXXXXX.prewrite"; and the name of the note of such a write in the spare folder.
constexpr std::string_view kOldBytesSuffix = ".prewrite";
constexpr std::string_view kInPlaceNoteSuffix = ".writing";
constexpr std::string_view kUniquePart = ".XXXXXX";

// The extended attribute that holds a file's access control list.
constexpr const char* kAccessList = "system.posix_acl_access";

// Where a copy of old bytes goes when the file's own folder takes no new file.
std::mutex spareFolderLock;
fs::path spareFolder;  // guarded by spareFolderLock; empty: the temporary folder

fs::path GivenSpareFolder()
{
    const std::lock_guard<std::mutex> lock(spareFolderLock);
    return spareFolder;
}

fs::path SpareFolder()
{
    if (fs::path given = GivenSpareFolder(); !given.empty())
        return given;
    std::error_code error;
    const fs::path temporary = fs::temp_directory_path(error);
    return error ? fs::path("/tmp") : temporary;
}

// The name of a new file in folder named after the file fileName: "<name>.XXXXXX<suffix>", the
// name shortened (on a character boundary) where all would pass the folder's limit on the length
// of a name.
std::string NameAfter(const fs::path& folder, const std::string& fileName, std::string_view suffix)
{
    std::string name = fileName;
    long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (limit <= 0)
        limit = NAME_MAX;
    const size_t added = kUniquePart.size() + suffix.size();
    if (name.size() + added > size_t(limit)) {
        size_t keep = size_t(limit) > added ? size_t(limit) - added : 0;
        while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
            --keep;
        name.resize(keep);
    }
    return (folder / (name + std::string(kUniquePart) + std::string(suffix))).string();
}

// A new file in folder named after the file fileName (NameAfter). The descriptor (mode 0600), or
// -1 with errno set; its path in made.
int CreateNamedAfter(const fs::path& folder, const std::string& fileName, std::string_view suffix, std::string& made)
{
    made = NameAfter(folder, fileName, suffix);
    return ::mkostemps(made.data(), int(suffix.size()), O_CLOEXEC);
}

// A name NameAfter gave, its XXXXXX made unique by chance, as mkstemp makes them.
void FillUniquePart(std::string& name, size_t suffixSize)
{
    static constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, kLetters.size() - 1);
    const size_t end = name.size() - suffixSize;
    for (size_t at = end - (kUniquePart.size() - 1); at < end; ++at)
        name[at] = kLetters[pick(random)];
}

// An unnamed file's entry in /proc, through which it is given a name.
std::string SelfEntry(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

// A new file in a folder that has a name only once it is whole: it is made without one (O_TMPFILE),
// so that a process killed while it is written leaves nothing; where the file system makes no
// such file, under a temporary name "<name>.XXXXXX" that no start offers as anything. What has
// not been named goes with the object.
class NewFile {
public:
    NewFile() = default;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile()
    {
        m_fd.Close();
        if (!m_temporary.empty())
            ::unlink(m_temporary.c_str());
    }

    // Makes the file (mode 0600) in folder, to be named after fileName: 0 or the cause.
    int Create(const fs::path& folder, const std::string& fileName)
    {
        m_folder = folder;
        m_fileName = fileName;
        // An unnamed file is named through its /proc entry.
        static const bool canName = ::access("/proc/self/fd", X_OK) == 0;
        if (canName) {
            m_fd.Reset(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
            if (m_fd)
                return 0;
            // EOPNOTSUPP: a file system without unnamed files; EISDIR: a kernel without them.
            if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
                return errno;
        }
        m_fd.Reset(CreateNamedAfter(folder, fileName, std::string_view(), m_temporary));
        if (!m_fd) {
            m_temporary.clear();
            return errno;
        }
        return 0;
    }

    int fd() const { return m_fd.get(); }

    // Gives the whole file the name path, never in place of what stands there (EEXIST): 0 or the
    // cause.
    int NameNew(const fs::path& path)
    {
        if (m_temporary.empty()) {
            const std::string entry = SelfEntry(fd());
            return ::linkat(AT_FDCWD, entry.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
        }
        if (::renameat2(AT_FDCWD, m_temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
            m_temporary.clear();
            return 0;
        }
        // A file system that cannot rename without replacing can still link without replacing;
        // the temporary name goes with the object.
        if (errno == EINVAL || errno == ENOSYS)
            return ::link(m_temporary.c_str(), path.c_str()) == 0 ? 0 : errno;
        return errno;
    }

    // Gives the whole file a free name "<fileName>.XXXXXX<suffix>" in its folder (made): 0 or the
    // cause.
    int NameFree(std::string_view suffix, std::string& made)
    {
        static constexpr int kAttempts = 100;
        int error = EEXIST;
        for (int attempt = 0; attempt < kAttempts && error == EEXIST; ++attempt) {
            made = NameAfter(m_folder, m_fileName, suffix);
            FillUniquePart(made, suffix.size());
            error = NameNew(made);
        }
        if (error != 0)
            made.clear();
        return error;
    }

    // Gives the whole file the name path in place of whatever stands there: 0 or the cause. An
    // unnamed file has a temporary name only for the moment before the rename.
    int NameOver(const fs::path& path)
    {
        if (m_temporary.empty()) {
            std::string made;
            if (const int error = NameFree(std::string_view(), made))
                return error;
            m_temporary = made;
        }
        if (::rename(m_temporary.c_str(), path.c_str()) != 0)
            return errno;
        m_temporary.clear();
        return 0;
    }

    // The descriptor, now the caller's.
    int Release() { return m_fd.Release(); }

private:
    FileDescriptor m_fd{-1};
    fs::path m_folder;
    std::string m_fileName;
    std::string m_temporary;  // the named file's name until it has its own
};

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

// Copies the bytes of the file open as from, from its start, to the current offset of to; 0 or
// the cause.
int CopyBytes(int from, int to)
{
    char buffer[65536];
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(from, buffer, sizeof buffer, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got < 0 ? errno : 0;
        if (const int error = WriteAll(to, std::string_view(buffer, size_t(got))))
            return error;
        at += got;
    }
}

// The note in the spare folder of a file being written in place (SetSpareFolder): written whole
// before the copy of the file's old bytes is taken, removed once that copy is gone, so that a start
// after an end that cut the write short finds the copy beside the file, wherever that is. Only
// where a spare folder was given: the temporary folder is no place for a user's notes. A note that
// cannot be written does not stop the write.
class InPlaceWriteNote {
public:
    explicit InPlaceWriteNote(const fs::path& target)
    {
        const fs::path folder = GivenSpareFolder();
        if (folder.empty())
            return;
        std::error_code error;
        const fs::path file = fs::absolute(target, error);
        if (error)
            return;
        fs::create_directories(folder, error);
        NewFile note;
        const std::string line = file.string() + "\n";
        if (note.Create(folder, file.filename().string()) == 0 && FillTemporary(note.fd(), line, 0600) == 0 &&
            note.NameFree(kInPlaceNoteSuffix, m_path) == 0)
            SyncFolder(m_path);
    }
    InPlaceWriteNote(const InPlaceWriteNote&) = delete;
    InPlaceWriteNote& operator=(const InPlaceWriteNote&) = delete;
    ~InPlaceWriteNote()
    {
        if (!m_path.empty())
            ::unlink(m_path.c_str());
    }

    // The copy stays (its old bytes could not be put back): so does the note that finds it.
    void Keep() { m_path.clear(); }

private:
    std::string m_path;
};

// A copy of the old bytes of a file written in place, taken before its first byte is overwritten
// and removed once the new bytes are synced. One left behind (the process was killed, or the old
// bytes could not be put back) is what is left of the file's earlier content. It is written
// unnamed and has its name only once it is whole and synced: a kill while it is written leaves no
// part of it that a start would offer as that content.
class OldBytesCopy {
public:
    OldBytesCopy() = default;
    OldBytesCopy(const OldBytesCopy&) = delete;
    OldBytesCopy& operator=(const OldBytesCopy&) = delete;
    ~OldBytesCopy() { Drop(); }

    // Copies the bytes of the file target open as fd (info: its status), synced with the copy's
    // folder: beside the file, or in the spare folder where the file's folder takes no new file.
    // The copy belongs to the file's owner where this process may give it (root writing a user's
    // file): the old text stays the owner's to read. 0 or the cause.
    int Take(int fd, const fs::path& target, const struct stat& info)
    {
        const std::string name = target.filename().string();
        NewFile copy;
        int error = copy.Create(FolderOf(target), name);
        if (FolderTakesNoNewFile(error)) {
            const fs::path spare = SpareFolder();
            std::error_code ignored;
            fs::create_directories(spare, ignored);
            error = copy.Create(spare, name);
        }
        if (error != 0)
            return error;
        if (info.st_uid != ::geteuid()) {
            const int given = ::fchown(copy.fd(), info.st_uid, info.st_gid);
            static_cast<void>(given);  // another user's copy only where this process may give it
        }
        error = CopyBytes(fd, copy.fd());
        if (error == 0 && ::fsync(copy.fd()) != 0)
            error = errno;
        if (error == 0)
            error = copy.NameFree(kOldBytesSuffix, m_path);
        if (error == 0)
            error = SyncFolder(m_path);
        if (error != 0) {
            Drop();
            return error;
        }
        m_copy.Reset(copy.Release());
        return 0;
    }

    // Writes the old bytes back over the file open as fd; the copy goes once they are synced and
    // stays where they could not be put back (Left). 0 or the cause.
    int PutBack(int fd, off_t oldSize)
    {
        if (m_path.empty())
            return ::ftruncate(fd, oldSize) == 0 ? 0 : errno;
        int error = ::lseek(fd, 0, SEEK_SET) == 0 ? CopyBytes(m_copy.get(), fd) : errno;
        if (error == 0 && ::ftruncate(fd, oldSize) != 0)
            error = errno;
        if (error == 0 && ::fsync(fd) != 0)
            error = errno;
        if (error == 0)
            Drop();
        else
            Leave();
        return error;
    }

    // Removes the copy.
    void Drop()
    {
        m_copy.Close();
        if (!m_path.empty())
            ::unlink(m_path.c_str());
        m_path.clear();
    }

    // A copy was left behind.
    bool Left() const { return m_left; }

private:
    void Leave()
    {
        m_copy.Close();
        m_path.clear();
        m_left = true;
    }

    FileDescriptor m_copy{-1};
    std::string m_path;
    bool m_left = false;
};

class SafetyCopyCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "safety copy"; }
    std::string message(int kiloBytes) const override
    {
        return "no room for a safety copy of the old text, " + std::to_string(kiloBytes) + " kB";
    }
    std::error_condition default_error_condition(int) const noexcept override { return std::errc::no_space_on_device; }
};

// How a file to be written in place is opened. Non-blocking: should a FIFO have taken the name
// meanwhile, it is refused once opened, not waited on. Read too: for the copy of the old bytes.
constexpr int kInPlaceOpenFlags = O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

// Writes bytes over the regular file target itself, open as file (status info), once they are all
// at hand: the file keeps its inode (owner, group, every name, attributes). Its old bytes are
// copied first, so that a write cut short (a kill included) leaves them; and space for every new
// byte is taken before an old byte is overwritten, so that a full disk or a size limit is met
// first: past the old end, and within it too, where a sparse file's holes have none yet. Where the
// file system reserves no space itself, posix_fallocate writes into every block that has none.
std::error_code WriteOpenFileInPlace(FileDescriptor& file, const struct stat& info, const fs::path& target,
                                     std::string_view bytes)
{
    std::optional<InPlaceWriteNote> note;
    OldBytesCopy old;
    if (info.st_size > 0) {
        note.emplace(target);
        if (const int error = old.Take(file.get(), target, info))
            return error == ENOSPC || error == EDQUOT ? NoRoomForSafetyCopy(std::uintmax_t(info.st_size))
                                                      : Errno(error);
    }
    const auto length = off_t(bytes.size());
    if (length > 0) {
        if (const int error = ::posix_fallocate(file.get(), 0, length)) {
            // What a partial reservation added goes; no old byte was overwritten.
            const int undone = ::ftruncate(file.get(), info.st_size);
            static_cast<void>(undone);
            return Errno(error);
        }
    }
    int error = WriteAll(file.get(), bytes);
    if (error == 0 && ::ftruncate(file.get(), length) != 0)
        error = errno;
    if (error == 0 && ::fsync(file.get()) != 0)
        error = errno;
    if (error != 0) {
        old.PutBack(file.get(), info.st_size);
        if (old.Left() && note)
            note->Keep();
        return Errno(error);
    }
    return Errno(file.Close());
}

// Writes bytes over the regular file target itself (WriteOpenFileInPlace).
std::error_code WriteInPlace(const fs::path& target, std::string_view bytes)
{
    FileDescriptor file(::open(target.c_str(), kInPlaceOpenFlags));
    if (!file)
        return Errno(errno);
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        return Errno(errno);
    if (!S_ISREG(info.st_mode))
        return NotRegularFile();
    return WriteOpenFileInPlace(file, info, target, bytes);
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

// What a file grants beyond its owner, each as permissions rwx (07): its owning group, others, and
// the least that a user or a group its access list names gets (07 where it names none).
struct GrantedAccess {
    mode_t owningGroup = 0;
    mode_t others = 0;
    mode_t leastNamedUser = 0;
    mode_t leastNamedGroup = 0;
};

// What a file of mode grants; readList reads its access list as getxattr does. Where the file has
// an access list, its group bits show the list's mask, the most that the owning group or a user or
// group the list names may get, and each of them has what its own entry grants within that mask; a
// list that cannot be read or understood grants nothing.
template <typename ReadList>
GrantedAccess AccessGrantedBy(const ReadList& readList, mode_t mode)
{
    const mode_t groupBits = (mode >> 3) & 07;
    ssize_t size = readList(nullptr, 0);
    if (size < 0)
        return errno == ENODATA || errno == ENOTSUP ? GrantedAccess{groupBits, mode & 07, 07, 07} : GrantedAccess{};
    std::string list(size_t(size), '\0');
    size = readList(list.data(), list.size());
    if (size < 0)
        return {};
    list.resize(size_t(size));
    // The list as the system keeps it: a 32-bit version (2), then per entry a 16-bit tag, 16-bit
    // permissions and a 32-bit id, all little-endian.
    constexpr size_t kHeaderBytes = 4;
    constexpr size_t kEntryBytes = 8;
    constexpr unsigned kVersion = 2;
    constexpr unsigned kNamedUserTag = 0x02;
    constexpr unsigned kOwningGroupTag = 0x04;
    constexpr unsigned kNamedGroupTag = 0x08;
    const auto half = [&list](size_t at) {
        return unsigned(static_cast<unsigned char>(list[at])) | unsigned(static_cast<unsigned char>(list[at + 1])) << 8;
    };
    if (list.size() < kHeaderBytes || (list.size() - kHeaderBytes) % kEntryBytes != 0 || half(0) != kVersion ||
        half(2) != 0)
        return {};
    GrantedAccess granted{0, mode & 07, 07, 07};
    for (size_t at = kHeaderBytes; at < list.size(); at += kEntryBytes) {
        const mode_t entry = mode_t(half(at + 2)) & groupBits;
        switch (half(at)) {
        case kNamedUserTag:
            granted.leastNamedUser &= entry;
            break;
        case kOwningGroupTag:
            granted.owningGroup = entry;
            break;
        case kNamedGroupTag:
            granted.leastNamedGroup &= entry;
            break;
        default:
            break;
        }
    }
    return granted;
}

// The most that a file written from accessOf (status like) may grant: its owner everything, its
// owning group and others no more than accessOf grants them. On the file, which has no access list,
// a user accessOf's list names is in that group or among others, and a member of a group it names
// among others: neither gets more than accessOf's list grants him.
mode_t AccessAllowedBy(const fs::path& accessOf, const struct stat& like)
{
    const auto readList = [&accessOf](void* list, size_t size) {
        return ::getxattr(accessOf.c_str(), kAccessList, list, size);
    };
    const GrantedAccess granted = AccessGrantedBy(readList, like.st_mode);
    const mode_t group = granted.owningGroup & granted.leastNamedUser;
    const mode_t others = granted.others & granted.leastNamedUser & granted.leastNamedGroup;
    return 0700 | group << 3 | others;
}

// The most that a file written from accessOf may grant (allowed) where it cannot have accessOf's
// group: its group nothing, and others no more than accessOf's group gets, whose members are among
// the others on it.
mode_t WithoutAccessOfGroup(mode_t allowed)
{
    return (allowed & 0700) | (allowed & (allowed >> 3) & 0007);
}

// Narrows the mode of the new file fd, and the file itself, to the users who may read or write
// accessOf (CreateFileWith); 0 or the cause.
int LimitAccessTo(int fd, const fs::path& accessOf, mode_t& mode)
{
    struct stat like {};
    const bool known = ::stat(accessOf.c_str(), &like) == 0;
    const mode_t allowed = known ? AccessAllowedBy(accessOf, like) : 0700;
    mode &= allowed;
    // Named users and groups of an access list the folder hands down would read the file past the
    // bits.
    if (::fremovexattr(fd, kAccessList) != 0 && errno != ENODATA && errno != ENOTSUP)
        return errno;
    struct stat made {};
    if (::fstat(fd, &made) != 0)
        return errno;
    // A new file takes the folder's group (set-group-ID) or the process's: the group's bits are for
    // accessOf's group alone.
    if (!known || (made.st_gid != like.st_gid && ::fchown(fd, uid_t(-1), like.st_gid) != 0))
        mode &= WithoutAccessOfGroup(allowed);
    return 0;
}

// The extended attributes of the file original (its access control lists among them) on the open
// temporary file: 0, or the cause when one cannot be given (an attribute this process may not set,
// a value that changed while it was read).
int KeepAttributes(const fs::path& original, int fd)
{
    ssize_t size = ::listxattr(original.c_str(), nullptr, 0);
    if (size < 0)
        return errno == ENOTSUP ? 0 : errno;  // a file system that keeps none
    std::string names(size_t(size), '\0');
    size = ::listxattr(original.c_str(), names.data(), names.size());
    if (size < 0)
        return errno;
    names.resize(size_t(size));
    bool hasAccessList = false;
    for (size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
        const char* name = names.c_str() + at;
        std::string value;
        ssize_t length = ::getxattr(original.c_str(), name, nullptr, 0);
        if (length >= 0) {
            value.resize(size_t(length));
            length = ::getxattr(original.c_str(), name, value.data(), value.size());
        }
        if (length < 0)
            return errno;
        if (::fsetxattr(fd, name, value.data(), size_t(length), 0) != 0)
            return errno;
        hasAccessList = hasAccessList || std::string_view(name) == kAccessList;
    }
    // The access list a folder hands down to a new file would give the users it names access to a
    // file that has none.
    if (!hasAccessList && ::fremovexattr(fd, kAccessList) != 0 && errno != ENODATA && errno != ENOTSUP)
        return errno;
    return 0;
}

}  // namespace

std::error_code LastWriteError()
{
    const int error = errno;
    return error != 0 ? Errno(error) : std::make_error_code(std::errc::io_error);
}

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

    // Unnamed until it is whole: a process killed while it is written leaves no part of it.
    std::optional<NewFile> made(std::in_place);
    int error = made->Create(FolderOf(target), target.filename().string());
    if (error != 0)
        return exists && FolderTakesNoNewFile(error) ? WriteInPlace(target, bytes) : Errno(error);
    error = exists ? KeepOwner(made->fd(), original) : 0;
    // A new file that cannot have the old one's owner or every attribute of it would take away
    // what they grant (a colleague's write through the file's access control list).
    if (error == EPERM || (error == 0 && exists && KeepAttributes(target, made->fd()) != 0)) {
        made.reset();
        return WriteInPlace(target, bytes);
    }
    if (error == 0)
        error = FillTemporary(made->fd(), bytes, exists ? mode_t(original.st_mode & 07777) : NewFileMode());
    const bool filled = error == 0;
    if (filled)
        error = made->NameOver(target);
    // The new bytes go before the old ones are written in their place.
    made.reset();
    if (filled && error != 0 && exists && FolderTakesNoNewFile(error))
        return WriteInPlace(target, bytes);
    if (error != 0)
        return Errno(error);
    return Errno(SyncFolder(target));
}

namespace {

// The new file made that is to stand under target's name, with mode (narrowed to who may use
// accessOf, when given) and bytes, synced: 0, or the cause (and nothing is left).
int WriteNewFile(NewFile& made, const fs::path& target, std::string_view bytes, mode_t mode,
                 const fs::path& accessOf = {})
{
    if (const int error = made.Create(FolderOf(target), target.filename().string()))
        return error;
    const int error = accessOf.empty() ? 0 : LimitAccessTo(made.fd(), accessOf, mode);
    return error == 0 ? FillTemporary(made.fd(), bytes, mode) : error;
}

// A new file with mode (narrowed to who may use accessOf, when given) and bytes put in place of
// whatever stands under file, synced with its folder: 0 or the cause.
int PutInPlaceOfName(const fs::path& file, std::string_view bytes, mode_t mode, const fs::path& accessOf)
{
    NewFile made;
    if (const int error = WriteNewFile(made, file, bytes, mode, accessOf))
        return error;
    if (const int error = made.NameOver(file))
        return error;
    return SyncFolder(file);
}

class FolderTakesNoNewFileCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "folder takes no new file"; }
    std::string message(int cause) const override
    {
        return "do jeho složky nelze zapisovat (" + std::generic_category().message(cause) + ")";
    }
    std::error_condition default_error_condition(int cause) const noexcept override
    {
        return std::generic_category().default_error_condition(cause);
    }
};

// The refusal of an output that no new file can stand for, because its folder takes none (cause:
// the error of making or naming one there), and that cannot be written in place either.
std::error_code FolderTakesNoNewFileError(int cause)
{
    static const FolderTakesNoNewFileCategory category;
    return {cause, category};
}

// Where an output's folder takes no new file (cause), the file under its name opened to be written
// in place (info: its status): only a regular file of this process's user with no other name that
// it may write (its mode bits count, also for a process that may write anything). Its permissions
// are narrowed first, as a new output's are, to the users who may read accessOf: no access list,
// and group bits only where the file has accessOf's group (where it has not, that group's members
// are among its others); a file this process may not narrow is refused. The refusals name the
// folder as the cause, but for what is no regular file (a link or a FIFO that took the name
// meanwhile), which is never written through or waited on. The descriptor, or -1 with the cause in
// error.
int OpenOutputInPlace(const fs::path& file, const fs::path& accessOf, int cause, struct stat& info,
                      std::error_code& error)
{
    const std::error_code refused = FolderTakesNoNewFileError(cause);
    FileDescriptor fd(::open(file.c_str(), kInPlaceOpenFlags | O_NOFOLLOW));
    if (!fd) {
        // ELOOP: a symbolic link; ENXIO: a socket.
        error = errno == ELOOP || errno == ENXIO ? NotRegularFile()
                : errno == ENOENT || FolderTakesNoNewFile(errno) ? refused
                                                                 : Errno(errno);
        return -1;
    }
    if (::fstat(fd.get(), &info) != 0) {
        error = Errno(errno);
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        error = NotRegularFile();
        return -1;
    }
    // Another name would show the program's text where the user never looks for it; another user's
    // file would show it to that user, who may always give himself the reading of his file.
    if (info.st_nlink != 1 || info.st_uid != ::geteuid() || (info.st_mode & 0222) == 0) {
        error = refused;
        return -1;
    }
    struct stat like {};
    const bool known = ::stat(accessOf.c_str(), &like) == 0;
    mode_t allowed = known ? AccessAllowedBy(accessOf, like) : 0700;
    if (!known || info.st_gid != like.st_gid)
        allowed = WithoutAccessOfGroup(allowed);
    const auto readList = [&fd](void* list, size_t size) { return ::fgetxattr(fd.get(), kAccessList, list, size); };
    const mode_t mode = ((info.st_mode & 0707) | AccessGrantedBy(readList, info.st_mode).owningGroup << 3) & allowed;
    const bool listed = readList(nullptr, 0) >= 0;
    if (listed || mode != (info.st_mode & 07777)) {
        if ((listed && ::fremovexattr(fd.get(), kAccessList) != 0) || ::fchmod(fd.get(), mode) != 0) {
            error = refused;
            return -1;
        }
        info.st_mode = (info.st_mode & S_IFMT) | mode;
    }
    error.clear();
    return fd.Release();
}

// Why an output may not take the place of what stands under its name (WriteOutputFile); empty
// where it may. Told from the name itself: a link is never followed.
std::error_code OutputNameError(const fs::path& file)
{
    struct stat existing {};
    if (::lstat(file.c_str(), &existing) != 0)
        return {};  // nothing there; a name that cannot be looked at fails when the file is put there
    if (S_ISDIR(existing.st_mode))
        return Errno(EISDIR);
    return S_ISREG(existing.st_mode) ? std::error_code() : NotRegularFile();
}

}  // namespace

std::string WriteErrorText(const fs::path& file, const std::error_code& error)
{
    if (error.category() != FolderTakesNoNewFileError(0).category())
        return error.message();
    return "do složky " + FolderOf(file).string() + " nelze zapisovat (" +
           std::generic_category().message(error.value()) + ")";
}

std::error_code NoRoomForSafetyCopy(std::uintmax_t bytes)
{
    static const SafetyCopyCategory category;
    const std::uintmax_t kiloBytes = std::max<std::uintmax_t>((bytes + 1023) / 1024, 1);
    return {int(std::min<std::uintmax_t>(kiloBytes, INT_MAX)), category};
}

std::error_code CreateFileWith(const fs::path& file, std::string_view bytes, const fs::path& accessOf)
{
    struct stat existing {};
    if (::lstat(file.c_str(), &existing) == 0)
        return std::make_error_code(std::errc::file_exists);
    NewFile made;
    if (const int error = WriteNewFile(made, file, bytes, NewFileMode(), accessOf))
        return Errno(error);
    if (const int error = made.NameNew(file))
        return Errno(error);
    return Errno(SyncFolder(file));
}

std::error_code ReplaceNameWith(const fs::path& file, std::string_view bytes, fs::perms permissions,
                                const fs::path& accessOf)
{
    struct stat existing {};
    if (::lstat(file.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode))
        return Errno(EISDIR);
    return Errno(PutInPlaceOfName(file, bytes, mode_t(permissions & fs::perms::mask), accessOf));
}

std::error_code WriteOutputFile(const fs::path& file, std::string_view bytes, const fs::path& accessOf)
{
    if (const std::error_code refused = OutputNameError(file))
        return refused;
    const int cause = PutInPlaceOfName(file, bytes, NewFileMode(), accessOf);
    if (!FolderTakesNoNewFile(cause))
        return Errno(cause);
    struct stat info {};
    std::error_code error;
    FileDescriptor existing(OpenOutputInPlace(file, accessOf, cause, info, error));
    return existing ? WriteOpenFileInPlace(existing, info, file, bytes) : error;
}

int OpenOutputFile(const fs::path& file, const fs::path& accessOf, std::error_code& error)
{
    error = OutputNameError(file);
    if (error)
        return -1;
    NewFile made;
    int cause = WriteNewFile(made, file, std::string_view(), NewFileMode(), accessOf);
    if (cause == 0)
        cause = made.NameOver(file);
    if (!FolderTakesNoNewFile(cause)) {
        error = Errno(cause);
        return cause == 0 ? made.Release() : -1;
    }
    struct stat info {};
    FileDescriptor existing(OpenOutputInPlace(file, accessOf, cause, info, error));
    if (!existing)
        return -1;
    if (::ftruncate(existing.get(), 0) != 0) {
        error = Errno(errno);
        return -1;
    }
    return existing.Release();
}

std::FILE* OpenOutputStream(const fs::path& file, const fs::path& accessOf, std::error_code& error)
{
    FileDescriptor fd(OpenOutputFile(file, accessOf, error));
    if (!fd)
        return nullptr;
    std::FILE* stream = ::fdopen(fd.get(), "wb");
    if (!stream) {
        error = LastWriteError();
        return nullptr;
    }
    fd.Release();
    return stream;
}

std::error_code OpenOutputStream(std::ofstream& stream, const fs::path& file, const fs::path& accessOf)
{
    std::error_code error;
    const FileDescriptor fd(OpenOutputFile(file, accessOf, error));
    if (!fd)
        return error;
    // Opened again through the descriptor's /proc entry: the very file made, whatever has taken
    // its name since.
    errno = 0;
    stream.open(SelfEntry(fd.get()), std::ios::out | std::ios::trunc);
    return stream.is_open() ? std::error_code() : LastWriteError();
}

void SetSpareFolder(const fs::path& folder)
{
    const std::lock_guard<std::mutex> lock(spareFolderLock);
    spareFolder = folder;
}

std::vector<fs::path> OldBytesCopiesIn(const fs::path& folder)
{
    // "<file>.XXXXXX.prewrite", the file's name not empty.
    const auto isCopyName = [](const std::string& name) {
        const size_t tail = kUniquePart.size() + kOldBytesSuffix.size();
        return name.size() > tail && name.ends_with(kOldBytesSuffix) && name[name.size() - tail] == '.';
    };
    std::vector<fs::path> copies;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        struct stat info {};
        if (isCopyName(it->path().filename().string()) && ::lstat(it->path().c_str(), &info) == 0 &&
            S_ISREG(info.st_mode) && info.st_uid == ::geteuid())
            copies.push_back(it->path());
    }
    std::sort(copies.begin(), copies.end());
    return copies;
}

std::vector<fs::path> OldBytesCopiesNotedIn(const fs::path& folder)
{
    std::vector<fs::path> notes;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        struct stat info {};
        if (it->path().filename().string().ends_with(kInPlaceNoteSuffix) && ::lstat(it->path().c_str(), &info) == 0 &&
            S_ISREG(info.st_mode) && info.st_uid == ::geteuid())
            notes.push_back(it->path());
    }
    std::sort(notes.begin(), notes.end());
    std::vector<fs::path> copies;
    std::set<fs::path> seen;
    for (const fs::path& note : notes) {
        std::string text;
        if (ReadFileBounded(note, PATH_MAX + 1, text) || !text.ends_with('\n'))
            continue;
        text.pop_back();
        const fs::path file(text);
        const fs::path fileFolder = FolderOf(file);
        // The copy's name as Take gave it, a name near the limit shortened the same way.
        const std::string pattern =
            fs::path(NameAfter(fileFolder, file.filename().string(), kOldBytesSuffix)).filename().string();
        const std::string prefix = pattern.substr(0, pattern.size() - kUniquePart.size() - kOldBytesSuffix.size() + 1);
        struct stat fileInfo {};
        const bool fileKnown = ::stat(file.c_str(), &fileInfo) == 0;
        std::vector<fs::path> found;
        std::error_code listed;
        for (fs::directory_iterator it(fileFolder, listed), end; !listed && it != end; it.increment(listed)) {
            const std::string name = it->path().filename().string();
            struct stat info {};
            if (name.size() == pattern.size() && name.starts_with(prefix) && name.ends_with(kOldBytesSuffix) &&
                ::lstat(it->path().c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
                (info.st_uid == ::geteuid() || (fileKnown && info.st_uid == fileInfo.st_uid)))
                found.push_back(it->path());
        }
        std::sort(found.begin(), found.end());
        for (const fs::path& copy : found) {
            if (seen.insert(copy).second)
                copies.push_back(copy);
        }
        struct stat folderInfo {};
        if (found.empty() && !listed && ::stat(fileFolder.c_str(), &folderInfo) == 0 && S_ISDIR(folderInfo.st_mode))
            ::unlink(note.c_str());
    }
    return copies;
}

}  // namespace platform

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

#include "platform/access_list.h"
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

// Where a copy of old bytes goes when the file's own folder takes no new file.
std::mutex spareFolderLock;
fs::path spareFolder;  // guarded by spareFolderLock; empty: the temporary folder

fs::path GivenSpareFolder()
{
    const std::lock_guard<std::mutex> lock(spareFolderLock);
    return spareFolder;
}

// The temporary folder the user set (TMPDIR), empty where none is set. One that is set is taken
// even where it does not exist (a copy there is then refused, naming it): a user who keeps his
// temporary files apart never finds a copy of his text in the shared one.
fs::path SetTemporaryFolder()
{
    const char* set = std::getenv("TMPDIR");
    return set != nullptr && *set != '\0' ? fs::path(set) : fs::path();
}

fs::path SpareFolder()
{
    if (fs::path given = GivenSpareFolder(); !given.empty())
        return given;
    const fs::path set = SetTemporaryFolder();
    return set.empty() ? fs::path("/tmp") : set;
}

// Where the copy of an output's old bytes goes while the output is written in place (its folder
// takes no new file): TMPDIR where that is set, else the spare folder, as any other copy.
fs::path OutputCopyFolder()
{
    const fs::path set = SetTemporaryFolder();
    return set.empty() ? SpareFolder() : set;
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
// after an end that cut the write short finds the copy beside the file, wherever that is, or in
// copyFolder where one is given (an output's: TMPDIR). It holds the file's path and a line end, or
// the path, a NUL (which no path holds), copyFolder and a line end. Only where a spare folder was given: the temporary
// folder is no place for a user's notes. A note that cannot be written does not stop the write.
class InPlaceWriteNote {
public:
    InPlaceWriteNote(const fs::path& target, const fs::path& copyFolder)
    {
        const fs::path folder = GivenSpareFolder();
        if (folder.empty())
            return;
        std::error_code error;
        const fs::path file = fs::absolute(target, error);
        const fs::path copies = copyFolder.empty() ? copyFolder : fs::absolute(copyFolder, error);
        if (error)
            return;
        fs::create_directories(folder, error);
        NewFile note;
        const std::string line = file.string() + (copies.empty() ? "" : '\0' + copies.string()) + "\n";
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

// Where the copy of a file's old bytes goes while the file is written in place; the write is noted
// in the spare folder either way (InPlaceWriteNote).
enum class CopyPlace {
    // Beside the file, else in the spare folder: a user's own file.
    kBesideOrSpare,
    // In OutputCopyFolder: an output (a listing) in a folder that takes no new file.
    kOutputCopyFolder,
};

fs::path CopyFolderOf(CopyPlace place)
{
    return place == CopyPlace::kOutputCopyFolder ? OutputCopyFolder() : SpareFolder();
}

// The refusal of a copy of a file's old bytes by the folder it was to go to: "kopii starého textu
// nelze uložit do složky <folder> (<why>)", comparing equal to the system's error (a disk or a
// quota too full for it: errc::no_space_on_device). A TMPDIR or a data folder that takes no new
// file is named, not taken for the file's own refusal. An error code holds a number, so the
// category keeps the texts it was given, each once: a process writes copies to few folders.
class CopyFolderCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "safety copy folder"; }
    std::string message(int value) const override
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        const auto index = size_t(value >> kCauseBits);
        return index < m_texts.size() ? m_texts[index] : std::generic_category().message(Cause(value));
    }
    std::error_condition default_error_condition(int value) const noexcept override
    {
        return std::generic_category().default_error_condition(Cause(value));
    }

    std::error_code Make(int cause, const std::string& text) const
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        auto found = std::find(m_texts.begin(), m_texts.end(), text);
        if (found == m_texts.end()) {
            if (m_texts.size() >= kMostTexts)
                return {cause, std::generic_category()};  // the system's error at least
            found = m_texts.insert(m_texts.end(), text);
        }
        return {cause | int(found - m_texts.begin()) << kCauseBits, *this};
    }

private:
    static constexpr int kCauseBits = 12;
    static constexpr size_t kMostTexts = size_t(1) << 18;  // the index fits above the cause in an int
    static int Cause(int value) { return value & ((1 << kCauseBits) - 1); }

    mutable std::mutex m_lock;
    mutable std::vector<std::string> m_texts;  // guarded by m_lock
};

std::error_code CopyFolderRefusal(int cause, const fs::path& folder, const std::string& why)
{
    static const CopyFolderCategory category;
    // Named as the user can find it: "." of a file named without a folder says nothing.
    std::error_code unknown;
    const fs::path named = fs::absolute(folder, unknown);
    return category.Make(cause, "kopii starého textu nelze uložit do složky " + (unknown ? folder : named).string() +
                                    " (" + why + ")");
}

std::error_code CopyFolderError(int cause, const fs::path& folder)
{
    return CopyFolderRefusal(cause, folder, std::generic_category().message(cause));
}

// A disk or a quota too full for a copy: told as one, with what it needed.
bool NoRoom(int error)
{
    return error == ENOSPC || error == EDQUOT;
}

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
    // folder: beside the file where place says so and the file's folder takes a new file, else
    // elsewhere (CopyFolderOf place). The copy belongs to the file's owner where this process may
    // give it (root writing a user's file): the old text stays the owner's to read. Empty, or the
    // cause.
    std::error_code Take(int fd, const fs::path& target, const struct stat& info, CopyPlace place,
                         const fs::path& elsewhere)
    {
        const std::string name = target.filename().string();
        NewFile copy;
        const bool besideFirst = place == CopyPlace::kBesideOrSpare;
        fs::path folder = FolderOf(target);
        int error = besideFirst ? copy.Create(folder, name) : 0;
        if (!besideFirst || FolderTakesNoNewFile(error)) {
            folder = elsewhere;
            // Only the program's own data folder is made: a TMPDIR that is not there is the user's
            // slip, refused naming it, not a folder to make and leave behind.
            std::error_code made;
            if (const fs::path given = GivenSpareFolder(); !given.empty() && elsewhere == given)
                fs::create_directories(elsewhere, made);
            error = copy.Create(elsewhere, name);
            // A folder that could not be made is refused for why it could not.
            if (error == ENOENT && made.value() > 0)
                error = made.value();
            if (FolderTakesNoNewFile(error) || error == ENOENT || error == ENOTDIR)
                return CopyFolderError(error, elsewhere);
        }
        if (error == 0 && info.st_uid != ::geteuid()) {
            const int given = ::fchown(copy.fd(), info.st_uid, info.st_gid);
            static_cast<void>(given);  // another user's copy only where this process may give it
        }
        if (error == 0)
            error = CopyBytes(fd, copy.fd());
        if (error == 0 && ::fsync(copy.fd()) != 0)
            error = errno;
        if (error == 0)
            error = copy.NameFree(kOldBytesSuffix, m_path);
        if (error == 0)
            error = SyncFolder(m_path);
        if (error != 0) {
            Drop();
            return NoRoom(error) ? NoRoomForSafetyCopy(std::uintmax_t(info.st_size), folder) : Errno(error);
        }
        m_copy.Reset(copy.Release());
        return {};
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

// Why a file was passed over that was to be written in place.
enum class PassedOver {
    kNoFile,      // none stands there (or its folder's cause tells all)
    kOtherNames,  // another name of it would show the new text where the user never looks
    kOtherUsers,  // its owner would read the new text, who may always give himself the reading
    kImmutable,   // the immutable flag
    kAppendOnly,  // the append-only flag
    kReadOnly,    // no write permission
    kGrantsMore,  // it grants someone more than the new file would
    // Where its folder is not the cause (a user's own file, written from a program): it grants
    // someone more than the program allows, and it must be written in place because of its other
    // names, or because a new file cannot have its owner, group or attributes.
    kOtherNamesGrantMore,
    kOwnerGrantsMore,
};

// The refusal of a file to be written in place: where its folder takes no new file (the cause is
// the system's error of making or naming one there) "do složky <folder> nelze zapisovat (<cause>)",
// and why the file was passed over; where the cause is 0, why alone. It compares equal to the
// cause, else to errc::permission_denied.
class PassedOverCategory final : public std::error_category {
public:
    // The cause's bits of a value; the reason's are above them.
    static constexpr int kCauseBits = 12;

    const char* name() const noexcept override { return "passed over"; }
    std::string message(int value) const override { return Text("jeho složky", value); }
    std::error_condition default_error_condition(int value) const noexcept override
    {
        const int cause = Cause(value);
        return std::generic_category().default_error_condition(cause != 0 ? cause : EACCES);
    }

    static int Cause(int value) { return value & ((1 << kCauseBits) - 1); }
    // The text, the folder named as folder ("jeho složky", or "složky" and its path).
    static std::string Text(const std::string& folder, int value)
    {
        static constexpr const char* kWhy[] = {
            "",
            "má i jiná jména (pevné odkazy)",
            "patří jinému uživateli",
            "je neměnný (atribut i)",
            "je jen pro připisování (atribut a)",
            "je jen pro čtení",
            "dovoluje jiným víc, než by dovolil nový",
            "má i jiná jména (pevné odkazy) a dovoluje jiným víc, než dovoluje program",
            ("má vlastníka, skupinu nebo atributy, které nový soubor mít nemůže, a dovoluje jiným víc, než "
             "dovoluje program"),
        };
        const int cause = Cause(value);
        const auto reason = size_t(value >> kCauseBits);
        const std::string why = reason < std::size(kWhy) ? kWhy[reason] : "";
        if (cause == 0)
            return "soubor " + why;
        std::string text = "do " + folder + " nelze zapisovat (" + std::generic_category().message(cause) + ")";
        return why.empty() ? text : text + " a soubor " + why;
    }
};

std::error_code PassedOverError(int cause, PassedOver why)
{
    static const PassedOverCategory category;
    return {cause | int(why) << PassedOverCategory::kCauseBits, category};
}

// Why this process's user may not write the regular file of status info in place, though it may
// open it: kNoFile where he may.
PassedOver WhyNotOwnToWrite(const struct stat& info)
{
    if (info.st_nlink != 1)
        return PassedOver::kOtherNames;
    if (info.st_uid != ::geteuid())
        return PassedOver::kOtherUsers;
    // A process that may write anything could: the mode bits still say the file is not to be written.
    return (info.st_mode & 0222) == 0 ? PassedOver::kReadOnly : PassedOver::kNoFile;
}

// The refusal of the file that could not be opened for writing in place (a permission refused), in
// a folder that takes no new file (cause): why, told from what stands under the name, a link never
// followed.
std::error_code WhyNotWritable(const fs::path& file, int cause)
{
    struct statx info {};
    if (::statx(AT_FDCWD, file.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                STATX_TYPE | STATX_MODE | STATX_UID | STATX_NLINK, &info) != 0)
        return PassedOverError(cause, PassedOver::kNoFile);
    if (!S_ISREG(info.stx_mode))
        return NotRegularFile();
    struct stat status {};
    status.st_nlink = info.stx_nlink;
    status.st_uid = info.stx_uid;
    status.st_mode = info.stx_mode;
    if (const PassedOver why = WhyNotOwnToWrite(status); why != PassedOver::kNoFile)
        return PassedOverError(cause, why);
    if (info.stx_attributes & info.stx_attributes_mask & STATX_ATTR_IMMUTABLE)
        return PassedOverError(cause, PassedOver::kImmutable);
    if (info.stx_attributes & info.stx_attributes_mask & STATX_ATTR_APPEND)
        return PassedOverError(cause, PassedOver::kAppendOnly);
    // A read-only mount is the folder's cause too.
    return PassedOverError(cause, cause == EROFS ? PassedOver::kNoFile : PassedOver::kReadOnly);
}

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
                                     std::string_view bytes, CopyPlace place)
{
    std::optional<InPlaceWriteNote> note;
    OldBytesCopy old;
    if (info.st_size > 0) {
        // Taken once: the note names the folder the copy goes to.
        const fs::path elsewhere = CopyFolderOf(place);
        note.emplace(target, place == CopyPlace::kBesideOrSpare ? fs::path() : elsewhere);
        if (const std::error_code error = old.Take(file.get(), target, info, place, elsewhere))
            return error;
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

// The most that a file written from accessOf (status like) may grant: its owner everything, its
// owning group and others no more than accessOf grants them. On the file, which has no access list,
// a user accessOf's list names is in that group or among others, and a member of a group it names
// among others: neither gets more than accessOf's list grants him. A list that cannot be read or
// understood grants nothing.
mode_t AccessAllowedBy(const fs::path& accessOf, const struct stat& like)
{
    constexpr GrantedAccess kNothing{0, 0, 0, 0, 0};
    const GrantedAccess granted = AccessGrantedByFile(accessOf, like.st_mode).value_or(kNothing);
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

// The most that a file of the group gid that stands beside accessOf may grant and give no one more
// than accessOf gives him: AccessAllowedBy; where gid is not accessOf's group, others what
// WithoutAccessOfGroup leaves them, and the file's group as much, since each member of it gets at
// least that from accessOf, whether he is in its group, named by its list or among its others (a
// user's own listing beside a program all may read keeps its 0644). The owner alone where accessOf
// cannot be examined.
mode_t AccessAllowedOnGroup(const fs::path& accessOf, gid_t gid)
{
    struct stat like {};
    if (::stat(accessOf.c_str(), &like) != 0)
        return 0700;
    const mode_t allowed = AccessAllowedBy(accessOf, like);
    if (gid == like.st_gid)
        return allowed;
    const mode_t everyone = WithoutAccessOfGroup(allowed) & 07;
    return 0700 | everyone << 3 | everyone;
}

// Whether a file that grants granted (nothing known: its list could not be read or understood)
// gives no one more than a file of mode limit without an access list would: its owning group no
// more than limit's group bits, others no more than its other bits, and a user or group its list
// names no more than others get (one it names may be among them).
bool GrantsNoMoreThan(const std::optional<GrantedAccess>& granted, mode_t limit)
{
    if (!granted)
        return false;
    const mode_t group = (limit >> 3) & 07;
    const mode_t others = limit & 07;
    return (granted->owningGroup & ~group) == 0 && (granted->others & ~others) == 0 &&
           (granted->mostNamed & ~others) == 0;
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
    if (::fremovexattr(fd, kAccessListAttribute) != 0 && errno != ENODATA && errno != ENOTSUP)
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
        hasAccessList = hasAccessList || std::string_view(name) == kAccessListAttribute;
    }
    // The access list a folder hands down to a new file would give the users it names access to a
    // file that has none.
    if (!hasAccessList && ::fremovexattr(fd, kAccessListAttribute) != 0 && errno != ENODATA && errno != ENOTSUP)
        return errno;
    return 0;
}

// Writes bytes over the regular file target itself (WriteOpenFileInPlace). With accessOf, only
// where the file grants no one more than accessOf allows on its group (AccessAllowedOnGroup), since
// its permissions are never narrowed in place: else the refusal wider.
std::error_code WriteInPlace(const fs::path& target, std::string_view bytes, const fs::path& accessOf = {},
                             const std::error_code& wider = {})
{
    FileDescriptor file(::open(target.c_str(), kInPlaceOpenFlags));
    if (!file)
        return Errno(errno);
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        return Errno(errno);
    if (!S_ISREG(info.st_mode))
        return NotRegularFile();
    if (!accessOf.empty() && !GrantsNoMoreThan(AccessGrantedByOpenFile(file.get(), info.st_mode),
                                               AccessAllowedOnGroup(accessOf, info.st_gid)))
        return wider;
    return WriteOpenFileInPlace(file, info, target, bytes, CopyPlace::kBesideOrSpare);
}

}  // namespace

std::error_code LastWriteError()
{
    const int error = errno;
    return error != 0 ? Errno(error) : std::make_error_code(std::errc::io_error);
}

std::error_code ReplaceFileContents(const fs::path& file, std::string_view bytes, const fs::path& accessOf)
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
        return FolderNotFile();
    // A device or a pipe takes no whole file; it is refused before it is opened, so that a FIFO
    // never makes the write wait for a reader.
    if (exists && !S_ISREG(original.st_mode))
        return NotRegularFile();
    // Renaming would replace a read-only file too; refuse as writing it in place would.
    if (exists && ::access(target.c_str(), W_OK) != 0)
        return Errno(errno);
    if (exists && (original.st_mode & 0222) == 0)
        return Errno(EACCES);
    // With accessOf, a file that grants someone more than accessOf allows is narrowed to what it
    // grants within that (narrowed): its permissions, without its access list. One that grants
    // no more keeps them, also where its list keeps one from it more than the bits would.
    mode_t mode = exists ? mode_t(original.st_mode & 07777) : NewFileMode();
    std::optional<mode_t> narrowed;
    if (exists && !accessOf.empty()) {
        const std::optional<GrantedAccess> granted = AccessGrantedByFile(target, original.st_mode);
        const mode_t allowed = AccessAllowedOnGroup(accessOf, original.st_gid);
        if (!GrantsNoMoreThan(granted, allowed))
            narrowed = ((mode & 07707) | (granted ? granted->owningGroup << 3 : 0)) & (allowed | 07000);
    }
    const auto inPlace = [&](int cause, PassedOver why) {
        return WriteInPlace(target, bytes, accessOf, PassedOverError(cause, why));
    };
    // A new file would leave the file's other names with the old bytes.
    if (exists && original.st_nlink > 1)
        return inPlace(0, PassedOver::kOtherNamesGrantMore);

    // Unnamed until it is whole: a process killed while it is written leaves no part of it.
    std::optional<NewFile> made(std::in_place);
    int error = made->Create(FolderOf(target), target.filename().string());
    if (error != 0)
        return exists && FolderTakesNoNewFile(error) ? inPlace(error, PassedOver::kGrantsMore) : Errno(error);
    error = exists ? KeepOwner(made->fd(), original) : 0;
    // A new file that cannot have the old one's owner or every attribute of it would take away
    // what they grant (a colleague's write through the file's access control list).
    if (error == EPERM || (error == 0 && exists && KeepAttributes(target, made->fd()) != 0)) {
        made.reset();
        return inPlace(0, PassedOver::kOwnerGrantsMore);
    }
    if (error == 0 && !exists && !accessOf.empty())
        error = LimitAccessTo(made->fd(), accessOf, mode);
    if (error == 0 && narrowed) {
        mode = *narrowed;
        if (::fremovexattr(made->fd(), kAccessListAttribute) != 0 && errno != ENODATA && errno != ENOTSUP)
            error = errno;
    }
    if (error == 0)
        error = FillTemporary(made->fd(), bytes, mode);
    const bool filled = error == 0;
    if (filled)
        error = made->NameOver(target);
    // The new bytes go before the old ones are written in their place.
    made.reset();
    if (filled && error != 0 && exists && FolderTakesNoNewFile(error))
        return inPlace(error, PassedOver::kGrantsMore);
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

// Where an output's folder takes no new file (cause), the regular file under its name opened to be
// written in place: only a file of this process's user with no other name that it may write (its
// mode bits count, also for a process that may write anything, and so do the immutable and the
// append-only flag), and that grants no one more than a new output would (NewFileMode narrowed to
// who may use accessOf, on the file's own group): its permissions are never narrowed in place, since
// a reader who opened a wider file before would read the new text through his descriptor. A
// refusal names the folder and why the file there was passed over; what is no regular file (a
// link or a FIFO that took the name meanwhile) is refused as such, never written through or waited
// on.
struct OutputInPlace {
    FileDescriptor file{-1};
    struct stat info {};
    std::error_code error;
};

OutputInPlace OpenOutputInPlace(const fs::path& file, const fs::path& accessOf, int cause)
{
    OutputInPlace opened;
    opened.file.Reset(::open(file.c_str(), kInPlaceOpenFlags | O_NOFOLLOW));
    if (!opened.file) {
        const int error = errno;
        // ELOOP: a symbolic link; ENXIO: a socket.
        opened.error = error == ELOOP || error == ENXIO ? NotRegularFile()
                       : error == ENOENT                ? PassedOverError(cause, PassedOver::kNoFile)
                       : FolderTakesNoNewFile(error)    ? WhyNotWritable(file, cause)
                                                        : Errno(error);
        return opened;
    }
    if (::fstat(opened.file.get(), &opened.info) != 0) {
        opened.error = Errno(errno);
    } else if (!S_ISREG(opened.info.st_mode)) {
        opened.error = NotRegularFile();
    } else if (const PassedOver why = WhyNotOwnToWrite(opened.info); why != PassedOver::kNoFile) {
        opened.error = PassedOverError(cause, why);
    } else if (const mode_t limit = NewFileMode() & AccessAllowedOnGroup(accessOf, opened.info.st_gid);
               !GrantsNoMoreThan(AccessGrantedByOpenFile(opened.file.get(), opened.info.st_mode), limit)) {
        opened.error = PassedOverError(cause, PassedOver::kGrantsMore);
    }
    if (opened.error)
        opened.file.Close();
    return opened;
}

// Why an output may not take the place of what stands under its name (WriteOutputFile); empty
// where it may. Told from the name itself: a link is never followed.
std::error_code OutputNameError(const fs::path& file)
{
    struct stat existing {};
    if (::lstat(file.c_str(), &existing) != 0)
        return {};  // nothing there; a name that cannot be looked at fails when the file is put there
    if (S_ISDIR(existing.st_mode))
        return FolderNotFile();
    return S_ISREG(existing.st_mode) ? std::error_code() : NotRegularFile();
}

// Why the system takes no file under this name whole: the path is longer than a path it takes, or
// one of its names longer than a name in its folder. Empty where neither is so.
std::string NameTooLongText(const fs::path& file)
{
    const std::string path = file.string();
    if (path.size() >= PATH_MAX)
        return "cesta má " + std::to_string(path.size()) + " bajtů, systém vezme celou nejvýš " +
               std::to_string(PATH_MAX - 1);
    for (const fs::path& part : file) {
        const std::string name = part.string();
        if (name.size() > NAME_MAX)
            return "jméno " + name.substr(0, 24) + "… má " + std::to_string(name.size()) +
                   " bajtů, systém vezme nejvýš " + std::to_string(NAME_MAX);
    }
    return {};
}

}  // namespace

std::string WriteErrorText(const fs::path& file, const std::error_code& error)
{
    if (error == std::errc::filename_too_long) {
        // Said as the limit it passes: the system's own text names no length.
        if (std::string why = NameTooLongText(file); !why.empty())
            return why;
    }
    if (error.category() != PassedOverError(0, PassedOver::kNoFile).category())
        return error.message();
    return PassedOverCategory::Text("složky " + FolderOf(file).string(), error.value());
}

std::error_code NewFileError(int error)
{
    return FolderTakesNoNewFile(error) ? PassedOverError(error, PassedOver::kNoFile) : Errno(error);
}

std::error_code NoRoomForSafetyCopy(std::uintmax_t bytes, const fs::path& folder)
{
    const std::uintmax_t kiloBytes = std::max<std::uintmax_t>((bytes + 1023) / 1024, 1);
    return CopyFolderRefusal(ENOSPC, folder, "na disku není místo pro " + std::to_string(kiloBytes) + " kB");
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
        return FolderNotFile();
    return Errno(PutInPlaceOfName(file, bytes, mode_t(permissions & fs::perms::mask), accessOf));
}

std::error_code WriteOutputFile(const fs::path& file, std::string_view bytes, const fs::path& accessOf)
{
    if (const std::error_code refused = OutputNameError(file))
        return refused;
    const int cause = PutInPlaceOfName(file, bytes, NewFileMode(), accessOf);
    if (!FolderTakesNoNewFile(cause))
        return Errno(cause);
    OutputInPlace existing = OpenOutputInPlace(file, accessOf, cause);
    return existing.error
               ? existing.error
               : WriteOpenFileInPlace(existing.file, existing.info, file, bytes, CopyPlace::kOutputCopyFolder);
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
    OutputInPlace existing = OpenOutputInPlace(file, accessOf, cause);
    error = existing.error;
    if (error)
        return -1;
    if (::ftruncate(existing.file.get(), 0) != 0) {
        error = Errno(errno);
        return -1;
    }
    return existing.file.Release();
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
        if (ReadFileBounded(note, 2 * (PATH_MAX + 1), text) || !text.ends_with('\n'))
            continue;
        text.pop_back();
        // The file's path, and where the note names one, the folder its copy went to (InPlaceWriteNote).
        const size_t split = text.find('\0');
        const fs::path file(text.substr(0, split));
        struct stat fileInfo {};
        const bool fileKnown = ::stat(file.c_str(), &fileInfo) == 0;
        std::vector<fs::path> searched{FolderOf(file)};
        if (split != std::string::npos)
            searched.emplace_back(text.substr(split + 1));
        std::vector<fs::path> found;
        bool everyFolderSeen = true;
        for (const fs::path& copyFolder : searched) {
            // The copy's name as Take gave it, a name near the limit shortened the same way.
            const std::string pattern =
                fs::path(NameAfter(copyFolder, file.filename().string(), kOldBytesSuffix)).filename().string();
            const std::string prefix =
                pattern.substr(0, pattern.size() - kUniquePart.size() - kOldBytesSuffix.size() + 1);
            std::error_code listed;
            for (fs::directory_iterator it(copyFolder, listed), end; !listed && it != end; it.increment(listed)) {
                const std::string name = it->path().filename().string();
                struct stat info {};
                if (name.size() == pattern.size() && name.starts_with(prefix) && name.ends_with(kOldBytesSuffix) &&
                    ::lstat(it->path().c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
                    (info.st_uid == ::geteuid() || (fileKnown && info.st_uid == fileInfo.st_uid)))
                    found.push_back(it->path());
            }
            struct stat folderInfo {};
            everyFolderSeen = everyFolderSeen && !listed && ::stat(copyFolder.c_str(), &folderInfo) == 0 &&
                              S_ISDIR(folderInfo.st_mode);
        }
        std::sort(found.begin(), found.end());
        for (const fs::path& copy : found) {
            if (seen.insert(copy).second)
                copies.push_back(copy);
        }
        if (found.empty() && everyFolderSeen)
            ::unlink(note.c_str());
    }
    return copies;
}

}  // namespace platform

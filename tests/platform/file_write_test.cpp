// Whole-file writes: a file is replaced only by complete new content and keeps its permissions,
// owner, group and names; where no new file can stand for it, it is written in place; what cannot
// be written leaves the old file as it was and nothing beside it; a new file never replaces one;
// what is no regular file is refused without being opened.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <linux/userfaultfd.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_read.h"
#include "platform/file_write.h"
#include "tests/support/access_list.h"
#include "tests/support/child_process.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/sealed_folder.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

std::string Read(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::set<std::string> Names(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Runs body in a child process that sees a small file system of its own (a tmpfs of sizeKiB) at
// folder, where a write meets a full disk; nothing when the child cannot have one (it may not make
// a mount namespace). Nobody else sees the mount, and it goes with the child.
std::optional<int> RunOnSmallDisk(const fs::path& folder, int sizeKiB, const std::function<int()>& body)
{
    const std::string options = "size=" + std::to_string(sizeKiB) + "k";
    return testsupport::RunInChild(
        [&] {
            return ::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
        },
        body);
}

// Fills the file system of folder with one file but for the last blocks of left bytes: room to write
// some of a file, not all of it.
void FillDisk(const fs::path& folder, off_t left)
{
    const int fd = ::open((folder / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const std::string block(4096, 'f');
    off_t size = 0;
    for (ssize_t written; (written = ::write(fd, block.data(), block.size())) > 0;)
        size += written;
    static_cast<void>(::ftruncate(fd, size > left ? size - left : 0));
    ::close(fd);
}

// An extended attribute's value; empty when the file has none of that name.
std::string Attribute(const fs::path& file, const char* name)
{
    std::string value(4096, '\0');
    const ssize_t size = ::getxattr(file.c_str(), name, value.data(), value.size());
    value.resize(size > 0 ? size_t(size) : 0);
    return value;
}

using testsupport::AccessListOf;
using testsupport::SetFileFlag;
using testsupport::kMask;
using testsupport::kNamedGroup;
using testsupport::kNamedUser;
using testsupport::kOthers;
using testsupport::kOwner;
using testsupport::kOwningGroup;

// The access control list of a 0660 file that grants user also reading and writing.
std::string GrantingAccessTo(uint32_t user)
{
    return AccessListOf({{kOwner, 6}, {kNamedUser, 6, user}, {kOwningGroup, 0}, {kMask, 6}, {kOthers, 0}});
}

struct stat StatOf(const fs::path& file)
{
    struct stat info {};
    ::stat(file.c_str(), &info);
    return info;
}

// Runs in a child process, which it may kill: two pages of new bytes ('n') of which page killing (0
// or 1) is not there yet, and the first touch of it kills the process, as a kill lands while a
// write is reading those bytes. Empty when the system tells no such touch (no userfaultfd here).
std::string_view PagesThatKill(int killing)
{
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    auto* pages = static_cast<char*>(::mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (pages == MAP_FAILED)
        return {};
    std::memset(pages + (1 - killing) * page, 'n', page);
    const int faults = int(::syscall(SYS_userfaultfd, O_CLOEXEC));
    uffdio_api api{};
    api.api = UFFD_API;
    uffdio_register missing{};
    missing.range.start = reinterpret_cast<uintptr_t>(pages + killing * page);
    missing.range.len = page;
    missing.mode = UFFDIO_REGISTER_MODE_MISSING;
    if (faults < 0 || ::ioctl(faults, UFFDIO_API, &api) != 0 || ::ioctl(faults, UFFDIO_REGISTER, &missing) != 0)
        return {};
    std::thread([faults] {
        uffd_msg touched{};
        if (::read(faults, &touched, sizeof touched) > 0)
            ::kill(::getpid(), SIGKILL);
    }).detach();
    return {pages, 2 * page};
}

size_t PageSize()
{
    return size_t(::sysconf(_SC_PAGESIZE));
}

// Each way a file is written from a program beside it, named by its suffix: it writes "listing\n"
// under the name output, narrowed to who may read program.
struct OutputWriter {
    const char* suffix;
    std::function<std::error_code(const fs::path& output, const fs::path& program)> write;
};

std::vector<OutputWriter> OutputWriters()
{
    return {
        {".exp",
         [](const fs::path& output, const fs::path& program) {
             return platform::WriteOutputFile(output, "listing\n", program);
         }},
        {".work",
         [](const fs::path& output, const fs::path& program) {
             std::error_code error;
             if (std::FILE* stream = platform::OpenOutputStream(output, program, error)) {
                 std::fputs("listing\n", stream);
                 std::fclose(stream);
             }
             return error;
         }},
        {".math",
         [](const fs::path& output, const fs::path& program) {
             std::ofstream stream;
             const std::error_code error = platform::OpenOutputStream(stream, output, program);
             stream << "listing\n";
             return error;
         }},
        {".bak",
         [](const fs::path& output, const fs::path& program) {
             return platform::ReplaceNameWith(output, "listing\n", fs::status(program).permissions(), program);
         }},
    };
}

// The outputs, and the kept copy of an unsaved program ("<program>.save"), written as they are.
std::vector<OutputWriter> OutputAndCopyWriters()
{
    std::vector<OutputWriter> writers = OutputWriters();
    writers.push_back({".save", [](const fs::path& output, const fs::path& program) {
                           return platform::CreateFileWith(output, "listing\n", program);
                       }});
    return writers;
}

// In folder (made passable to all): "open", which writer may add files to, and "closed", which he
// may not, each holding a program "part.kp" of root's and of group, of mode.
void MakeProgramFolders(const fs::path& folder, uid_t writer, gid_t group, mode_t mode)
{
    fs::permissions(folder, fs::perms(0755), fs::perm_options::replace);
    for (const char* place : {"open", "closed"}) {
        fs::create_directory(folder / place);
        const fs::path program = folder / place / "part.kp";
        std::ofstream(program) << "G00 X1 (the customer's part)\n";
        ASSERT_EQ(::chown(program.c_str(), 0, group), 0) << std::strerror(errno);
        ASSERT_EQ(::chmod(program.c_str(), mode), 0);
    }
    ASSERT_EQ(::chown((folder / "open").c_str(), writer, writer), 0) << std::strerror(errno);
}

// A spare folder of the writes for one test, and none again after it, also where the test ends
// half-way.
class SpareFolder {
public:
    SpareFolder() { platform::SetSpareFolder(m_folder.path()); }
    ~SpareFolder() { platform::SetSpareFolder(fs::path()); }
    SpareFolder(const SpareFolder&) = delete;
    SpareFolder& operator=(const SpareFolder&) = delete;
    const fs::path& path() const { return m_folder.path(); }

private:
    testsupport::TempFolder m_folder;
};

}  // namespace

TEST(FileWrite, AFileIsReplacedOnlyByWholeNewContent)
{
    testsupport::TempFolder folder;
    const fs::path program = folder.Write("part.kp", "G00 X1\n");
    const auto kShared = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(program, kShared, fs::perm_options::replace);
    EXPECT_FALSE(platform::ReplaceFileContents(program, "G00 X2\n"));
    EXPECT_EQ(Read(program), "G00 X2\n");
    EXPECT_EQ(fs::status(program).permissions(), kShared);

    // Through a link the file it names is rewritten; the link stays.
    const fs::path link = folder.path() / "link.kp";
    fs::create_symlink(program, link);
    EXPECT_FALSE(platform::ReplaceFileContents(link, "G00 X3\n"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Read(program), "G00 X3\n");

    // Refused writes leave the file as it was: no write permission (its mode bits count for a
    // process that may write anything too), and a write cut short.
    const fs::path readOnly = folder.Write("kept.png", "an image");
    fs::permissions(readOnly, fs::perms::owner_read, fs::perm_options::replace);
    EXPECT_EQ(platform::ReplaceFileContents(readOnly, "another"), std::errc::permission_denied);
    EXPECT_EQ(Read(readOnly), "an image");
    {
        testsupport::FileSizeLimit limit(1024);
        EXPECT_EQ(platform::ReplaceFileContents(program, std::string(4096, 'x')), std::errc::file_too_large);
    }
    EXPECT_EQ(Read(program), "G00 X3\n");
    EXPECT_EQ(fs::status(program).permissions(), kShared);

    EXPECT_EQ(platform::ReplaceFileContents(folder.path(), "bytes"), std::errc::is_a_directory);

    // Nothing was left beside the files.
    EXPECT_EQ(Names(folder.path()), (std::set<std::string>{"part.kp", "link.kp", "kept.png"}));
}

TEST(FileWrite, AFileKeepsItsOtherNamesAndANameNearTheLimitIsWritten)
{
    testsupport::TempFolder folder;
    const fs::path program = folder.Write("part.kp", "G00 X1\n");
    const fs::path other = folder.path() / "other.kp";
    fs::create_hard_link(program, other);
    EXPECT_FALSE(platform::ReplaceFileContents(program, "G00 X2\n"));
    EXPECT_EQ(Read(other), "G00 X2\n");
    EXPECT_EQ(fs::hard_link_count(program), 2u);
    // Written in place, a write cut short still leaves the old bytes under both names.
    {
        testsupport::FileSizeLimit limit(1024);
        EXPECT_EQ(platform::ReplaceFileContents(other, std::string(4096, 'x')), std::errc::file_too_large);
    }
    EXPECT_EQ(Read(program), "G00 X2\n");
    EXPECT_EQ(fs::file_size(program), 7u);

    // Names of 250 to 255 bytes, made and replaced; the last one in two-byte characters.
    std::string wide = "a";
    while (wide.size() < 255)
        wide += "\xC5\xBE";  // ž
    for (const std::string& name : {std::string(250, 'n'), std::string(255, 'n'), wide}) {
        const fs::path file = folder.path() / name;
        EXPECT_FALSE(platform::ReplaceFileContents(file, "made")) << name.size();
        EXPECT_FALSE(platform::ReplaceFileContents(file, "replaced")) << name.size();
        EXPECT_EQ(Read(file), "replaced") << name.size();
        fs::remove(file);
        EXPECT_FALSE(platform::CreateFileWith(file, "kept")) << name.size();
        EXPECT_EQ(Read(file), "kept") << name.size();
        fs::remove(file);
    }
    EXPECT_EQ(Names(folder.path()), (std::set<std::string>{"part.kp", "other.kp"}));
}

// On a full disk neither way of writing loses the old bytes: the temporary file cannot be made
// whole, and a file written in place (it has other names) gets all its space, holes of a sparse
// file included, before a byte of it is overwritten.
TEST(FileWrite, AFullDiskLeavesTheOldBytesOnBothWays)
{
    testsupport::TempFolder folder;
    const fs::path disk = folder.path();
    const std::optional<int> result = RunOnSmallDisk(disk, 256, [&] {
        const std::string earlier(40000, 'e');
        struct Case {
            const char* name;
            bool linked;     // written in place
            bool sparse;     // the old bytes are a hole: zeros without space on the disk
            size_t newSize;  // of the new content
        } cases[] = {
            {"replaced.obr", false, false, 60000},
            {"grown.obr", true, false, 60000},
            {"same.obr", true, true, 40000},
            {"shrunk.obr", true, true, 30000},
        };
        for (const Case& c : cases) {
            const fs::path file = disk / c.name;
            std::ofstream(file, std::ios::binary) << (c.sparse ? std::string() : earlier);
            if (c.sparse)
                fs::resize_file(file, earlier.size());
            if (c.linked)
                fs::create_hard_link(file, disk / (std::string(c.name) + ".link"));
        }
        FillDisk(disk, 8192);
        const std::set<std::string> names = Names(disk);
        int failed = 0;
        for (const Case& c : cases) {
            ++failed;
            const fs::path file = disk / c.name;
            const std::string before = Read(file);
            const std::error_code refused = platform::ReplaceFileContents(file, std::string(c.newSize, 'n'));
            if (refused != std::errc::no_space_on_device)
                return failed;
            // Written in place, the copy of the 40,000 old bytes does not fit: the refusal says so.
            if (c.linked && refused.message() != "kopii starého textu nelze uložit do složky " + disk.string() +
                                                     " (na disku není místo pro 40 kB)")
                return 30 + failed;
            if (Read(file) != before || (c.linked && Read(disk / (std::string(c.name) + ".link")) != before))
                return 10 + failed;
        }
        return Names(disk) == names ? 0 : 20;
    });
    if (!result)
        GTEST_SKIP() << "no file system of its own can be mounted here (needs a mount namespace)";
    // 1 to 4: the case that was not refused; 11 to 14: the case whose bytes changed; 20: a file left;
    // 32 to 34: the refusal did not tell the copy that found no room; above 128: the write crashed.
    EXPECT_EQ(*result, 0);
}

// A write in place that fails half-way (here: the second half of the new bytes cannot be read)
// puts the old bytes back under every name, and leaves nothing beside them.
TEST(FileWrite, AWriteInPlaceCutShortPutsTheOldBytesBack)
{
    testsupport::TempFolder folder;
    const size_t page = PageSize();
    const std::string earlier(2 * page, 'o');
    const fs::path program = folder.Write("part.kp", earlier);
    fs::create_hard_link(program, folder.path() / "other.kp");
    auto* pages = static_cast<char*>(::mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(pages, MAP_FAILED);
    std::memset(pages, 'n', 2 * page);
    ASSERT_EQ(::mprotect(pages + page, page, PROT_NONE), 0);
    EXPECT_EQ(platform::ReplaceFileContents(program, std::string_view(pages, 2 * page)), std::errc::bad_address);
    ::munmap(pages, 2 * page);
    EXPECT_EQ(Read(program), earlier);
    EXPECT_EQ(Read(folder.path() / "other.kp"), earlier);
    EXPECT_EQ(Names(folder.path()), (std::set<std::string>{"part.kp", "other.kp"}));
}

// A process killed while it writes a file in place leaves the old bytes in a copy named after the
// file: beside it, or in the spare folder where the file's folder takes no new file.
TEST(FileWrite, AWriteInPlaceKilledHalfWayLeavesTheOldBytesInACopy)
{
    testsupport::TempFolder folder;
    const SpareFolder spare;
    const size_t page = PageSize();
    const std::string earlier(2 * page, 'o');
    const fs::path linked = folder.Write("linked.kp", earlier);
    fs::create_hard_link(linked, folder.path() / "other.kp");
    fs::create_directory(folder.path() / "closed");
    const fs::path closed = folder.Write("closed/edit3.kp", earlier);
    testsupport::SealedFolder sealed(folder.path() / "closed");
    const struct {
        fs::path file;
        fs::path copyFolder;
    } cases[] = {{linked, folder.path()}, {closed, spare.path()}};
    for (const auto& c : cases) {
        // The linked case has run by now; the spare folder's needs a folder that takes no new file.
        if (c.file == closed && !sealed.sealed())
            GTEST_SKIP() << "the case of the spare folder: " << sealed.why();
        std::string_view bytes;
        const std::optional<int> result = testsupport::RunInChild(
            [&] { return !(bytes = PagesThatKill(1)).empty(); },
            [&] { return platform::ReplaceFileContents(c.file, bytes) ? 1 : 2; });
        if (!result)
            GTEST_SKIP() << "a touch of memory cannot be caught here (userfaultfd)";
        // 1: the write failed, 2: it ended, before it read the second half of the new bytes.
        EXPECT_EQ(*result, 128 + SIGKILL) << c.file;
        EXPECT_EQ(Read(c.file), std::string(page, 'n') + std::string(page, 'o')) << "killed half-way";
        const std::vector<fs::path> copies = platform::OldBytesCopiesIn(c.copyFolder);
        ASSERT_EQ(copies.size(), 1u) << c.file;
        EXPECT_TRUE(copies[0].filename().string().starts_with(c.file.filename().string() + ".")) << copies[0];
        EXPECT_EQ(Read(copies[0]), earlier);
    }
}

// A process killed while a write has a file half made leaves no part of it under any name: not the
// copy of a file's old bytes that a write in place takes (which the next start would offer as the
// file's earlier content), nor a new file made to take a name's place (a backup, a file's new
// contents) or to stand under a new name.
TEST(FileWrite, AKilledWriteLeavesNoPartOfAFileUnderAnyName)
{
    testsupport::TempFolder folder;
    const std::string earlier(103147, 'o');
    const fs::path program = folder.Write("part.kp", earlier);
    fs::create_hard_link(program, folder.path() / "other.kp");  // written in place
    const fs::path lone = folder.Write("lone.kp", earlier);     // replaced by a new file
    const std::set<std::string> names = Names(folder.path());
    const struct {
        const char* name;
        std::function<void()> write;
    } cases[] = {
        {"copy of the old bytes", [&] { static_cast<void>(platform::ReplaceFileContents(program, "G00 X2\n")); }},
        {"new file in place of a name",
         [&] {
             static_cast<void>(platform::ReplaceNameWith(folder.path() / "part.kp.bak", earlier, fs::perms(0600)));
         }},
        {"new file", [&] { static_cast<void>(platform::CreateFileWith(folder.path() / "part.kp.save", earlier)); }},
        {"new file in place of a file's contents",
         [&] { static_cast<void>(platform::ReplaceFileContents(lone, std::string(earlier.size(), 'n'))); }},
    };
    for (const auto& c : cases) {
        const std::optional<int> result = testsupport::RunKilledPastFileSize(32768, [&] {
            c.write();
            return 0;
        });
        ASSERT_TRUE(result) << "the file-size limit cannot be set";
        EXPECT_EQ(*result, 128 + SIGXFSZ) << c.name << ": the write was not cut short";
        EXPECT_EQ(Read(program), earlier) << c.name;
        EXPECT_EQ(Read(lone), earlier) << c.name;
        EXPECT_EQ(Names(folder.path()), names) << c.name;
        EXPECT_TRUE(platform::OldBytesCopiesIn(folder.path()).empty()) << c.name;
    }
}

// A write in place cut short after its copy of the old bytes was taken leaves that copy, which is
// found through the write's note in the spare folder wherever the file is, and which belongs to the
// file's owner also where root wrote the file. An output's copy (a listing in a folder that takes
// no new file) goes to TMPDIR where that is set, else to the spare folder, and is found the same
// way. Once the copy is gone, so is the note.
TEST(FileWrite, ACopyLeftByAWriteInPlaceIsFoundThroughItsNoteAndIsTheOwners)
{
    testsupport::TempFolder folder;
    testsupport::TempFolder spare;
    testsupport::TempFolder temporary;
    const fs::path closed = folder.path() / "closed";
    fs::create_directory(closed);
    const fs::path program = folder.Write("closed/part.kp", "G00 X1\n");
    ASSERT_EQ(::chmod(program.c_str(), 0600), 0);
    const bool asRoot = ::geteuid() == 0;
    enum class Kind { kLinked, kOthersLinked, kOutput };
    const struct {
        const char* name;
        Kind kind;
        fs::path tmpdir;      // empty: TMPDIR is not set
        fs::path copyFolder;  // where the copy is left
    } cases[] = {
        {"own.obr", Kind::kLinked, temporary.path(), folder.path()},
        {"part.kp.exp", Kind::kOutput, temporary.path(), temporary.path()},
        {"part.kp.work", Kind::kOutput, fs::path(), spare.path()},
        {"nobody.obr", Kind::kOthersLinked, fs::path(), folder.path()},
    };
    for (const auto& c : cases) {
        // The own files' cases have run by now.
        if (c.kind == Kind::kOthersLinked && !asRoot)
            GTEST_SKIP() << "the case of another user's file: only root may write it";
        SCOPED_TRACE(c.name);
        const std::string earlier(100, 'o');
        const fs::path file = c.kind == Kind::kOutput ? closed / c.name : folder.path() / c.name;
        std::ofstream(file) << earlier;
        ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
        if (c.kind != Kind::kOutput)
            fs::create_hard_link(file, file.string() + ".link");  // written in place
        if (c.kind == Kind::kOthersLinked) {
            ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0) << std::strerror(errno);
        }
        std::optional<testsupport::SealedFolder> sealed;
        if (c.kind == Kind::kOutput) {
            sealed.emplace(closed);
            if (!sealed->sealed())
                GTEST_SKIP() << "the case of an output: " << sealed->why();
        }
        // The copy of 100 bytes is made; the space for the 8,192 new ones is past the limit.
        const std::optional<int> result = testsupport::RunKilledPastFileSize(4096, [&] {
            platform::SetSpareFolder(spare.path());
            if (c.tmpdir.empty() ? ::unsetenv("TMPDIR") != 0 : ::setenv("TMPDIR", c.tmpdir.c_str(), 1) != 0)
                return 3;
            const std::string bytes(8192, 'n');
            const std::error_code error = c.kind == Kind::kOutput ? platform::WriteOutputFile(file, bytes, program)
                                                                  : platform::ReplaceFileContents(file, bytes);
            return error ? 1 : 2;
        });
        sealed.reset();
        ASSERT_TRUE(result) << "the file-size limit cannot be set";
        EXPECT_EQ(*result, 128 + SIGXFSZ) << "1: the write failed, 2: it ended, 3: TMPDIR was not set";
        EXPECT_EQ(Read(file), earlier);
        const std::vector<fs::path> copies = platform::OldBytesCopiesNotedIn(spare.path());
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(copies[0].parent_path(), c.copyFolder);
        EXPECT_TRUE(copies[0].filename().string().starts_with(std::string(c.name) + ".")) << copies[0];
        EXPECT_EQ(Read(copies[0]), earlier);
        EXPECT_EQ(StatOf(copies[0]).st_uid, StatOf(file).st_uid);
        EXPECT_EQ(StatOf(copies[0]).st_mode & 07777, 0600u);

        fs::remove(copies[0]);
        EXPECT_TRUE(platform::OldBytesCopiesNotedIn(spare.path()).empty());
        EXPECT_TRUE(Names(spare.path()).empty()) << "the note of a copy that is gone stays";
    }
}

// What is written from a program beside it (a listing, a dump, a backup) may be read by no one who
// may not read the program, whatever the file-creation mask and the folder's handed-down access
// list let through; and it never goes where a link under its name leads.
TEST(FileWrite, OutputIsNoMoreReadableThanItsProgramAndNeverWrittenThroughALink)
{
    testsupport::TempFolder folder;
    const mode_t mask = ::umask(022);
    const bool listHandedDown = testsupport::HandDownAccessTo(folder.path(), 4243);
    const struct {
        const char* program;
        unsigned mode;
    } programs[] = {{"private.kp", 0600}, {"group.kp", 0640}, {"all.kp", 0644}};
    const std::vector<OutputWriter> writers = OutputWriters();
    for (const auto& p : programs) {
        const fs::path program = folder.Write(p.program, "G00 X1\n");
        ASSERT_EQ(::chmod(program.c_str(), p.mode), 0);
        for (const auto& w : writers) {
            const fs::path output = program.string() + w.suffix;
            SCOPED_TRACE(output);
            EXPECT_FALSE(w.write(output, program));
            EXPECT_EQ(Read(output), "listing\n");
            EXPECT_EQ(StatOf(output).st_mode & 07777, p.mode);
            if (listHandedDown) {
                EXPECT_FALSE(testsupport::HasAccessList(output));
            }
        }
    }
    ::umask(mask);
    if (::geteuid() == 0) {
        // The colleague the folder's list names reads the program open to all, and nothing of the
        // others (he is not in their group).
        const std::optional<int> colleague = testsupport::RunAsUser(4243, 4243, [&] {
            int readable = 0;
            for (const auto& p : programs) {
                for (const auto& w : writers) {
                    const fs::path output = (folder.path() / p.program).string() + w.suffix;
                    const int fd = ::open(output.c_str(), O_RDONLY | O_CLOEXEC);
                    readable += fd >= 0 ? 1 : 0;
                    if (fd >= 0)
                        ::close(fd);
                }
            }
            return readable;
        });
        EXPECT_EQ(colleague, int(std::size(writers))) << "outputs the colleague reads";
    }

    // A link under an output's name: a symbolic one is refused by name (a backup replaces it),
    // another name of a file is replaced; the file linked to keeps its bytes.
    const fs::path program = folder.path() / "private.kp";
    const fs::path victim = folder.Write("victim.kp", "victim\n");
    for (const auto& w : writers) {
        const fs::path output = program.string() + w.suffix;
        SCOPED_TRACE(output);
        fs::remove(output);
        fs::create_symlink(victim, output);
        const std::error_code refused = w.write(output, program);
        if (std::string(w.suffix) == ".bak") {
            EXPECT_FALSE(refused);
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(output)));
        } else {
            EXPECT_EQ(refused, platform::NotRegularFile());
            EXPECT_TRUE(fs::is_symlink(output));
        }
        EXPECT_EQ(Read(victim), "victim\n");
        fs::remove(output);
        fs::create_hard_link(victim, output);
        EXPECT_FALSE(w.write(output, program));
        EXPECT_EQ(Read(output), "listing\n");
        EXPECT_EQ(Read(victim), "victim\n");
        EXPECT_EQ(fs::hard_link_count(victim), 1u);
    }
    // What is no regular file is refused without being opened or replaced.
    const fs::path fifo = program.string() + ".o";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(platform::WriteOutputFile(fifo, "bytes", program), platform::NotRegularFile());
    std::error_code error;
    EXPECT_EQ(platform::OpenOutputFile(fifo, program, error), -1);
    EXPECT_EQ(error, platform::NotRegularFile());
    EXPECT_TRUE(fs::is_fifo(fifo));
    // A folder too, in the same words, as a folder still.
    for (const std::error_code& refused : {platform::WriteOutputFile(folder.path(), "bytes", program),
                                           platform::ReplaceFileContents(folder.path(), "bytes"),
                                           platform::ReplaceNameWith(folder.path(), "bytes", fs::perms(0600))}) {
        EXPECT_EQ(refused, std::errc::is_a_directory);
        EXPECT_EQ(platform::WriteErrorText(folder.path(), refused), "není to obyčejný soubor");
    }
    EXPECT_EQ(platform::OpenOutputFile(folder.path(), program, error), -1);
    EXPECT_EQ(error.message(), "není to obyčejný soubor");
}

// A program's access list may let one more user read it, or keep one member of its group or one
// group of others from it; the group bits it shows are the list's mask, not what its owning group
// may. Nothing written from the program (a listing, a dump, a trace, a backup, a kept copy), new or
// written again in place where the folder takes no new file, is readable by anyone the list keeps
// from the program, nor by more of its group than the list lets read it.
TEST(FileWrite, OutputOfAProgramWithAnAccessListIsReadByNoOneTheListKeepsFromIt)
{
    constexpr uid_t kReader = 4243;  // a user a list names
    constexpr uid_t kMember = 4244;  // a member of the programs' group
    constexpr gid_t kGroup = 4242;
    constexpr uid_t kOutsider = 4245;  // a member of another group
    constexpr gid_t kOutsiders = 4246;
    const struct {
        const char* name;
        std::string list;
        unsigned mode;  // of every output
        uid_t kept;     // one the list keeps from the program (with his only group)
        gid_t keptGroup;
    } programs[] = {
        // chmod 600, setfacl -m u:reader:r (shows -rw-r-----+): the group reads nothing.
        {"reader.kp",
         AccessListOf({{kOwner, 6}, {kNamedUser, 4, kReader}, {kOwningGroup, 0}, {kMask, 4}, {kOthers, 0}}), 0600,
         kMember, kGroup},
        // chmod 640, setfacl -m u:member:-: the whole group but one member reads it.
        {"member.kp",
         AccessListOf({{kOwner, 6}, {kNamedUser, 0, kMember}, {kOwningGroup, 4}, {kMask, 4}, {kOthers, 0}}), 0600,
         kMember, kGroup},
        // chmod 644, setfacl -m u:outsider:-: every user but one reads it.
        {"outsider.kp",
         AccessListOf({{kOwner, 6}, {kNamedUser, 0, kOutsider}, {kOwningGroup, 4}, {kMask, 4}, {kOthers, 4}}), 0600,
         kOutsider, kOutsiders},
        // chmod 644, setfacl -m g:outsiders:-: every other user but one group reads it.
        {"outsiders.kp",
         AccessListOf({{kOwner, 6}, {kOwningGroup, 4}, {kNamedGroup, 0, kOutsiders}, {kMask, 4}, {kOthers, 4}}),
         0640, kOutsider, kOutsiders},
        // chmod 640, setfacl -m u:reader:r, setfacl -m m::-: the mask leaves the group nothing.
        {"masked.kp",
         AccessListOf({{kOwner, 6}, {kNamedUser, 4, kReader}, {kOwningGroup, 4}, {kMask, 0}, {kOthers, 0}}), 0600,
         kMember, kGroup},
        // chmod 640, setfacl -m u:reader:rw: the group reads it, and its outputs.
        {"colleague.kp",
         AccessListOf({{kOwner, 6}, {kNamedUser, 6, kReader}, {kOwningGroup, 4}, {kMask, 6}, {kOthers, 0}}), 0640,
         kOutsider, kOutsiders},
    };
    testsupport::TempFolder folder;
    const SpareFolder spare;
    const bool asRoot = ::geteuid() == 0;
    fs::permissions(folder.path(), fs::perms(0755), fs::perm_options::replace);
    std::vector<OutputWriter> writers = OutputAndCopyWriters();
    // Those the lists keep from their programs read nothing of the programs nor of their outputs.
    const auto checkReaders = [&] {
        if (!asRoot)
            return;  // only root may take another user's identity: said at the end
        for (const auto& p : programs) {
            const fs::path program = folder.path() / p.name;
            const std::optional<int> kept = testsupport::RunAsUser(p.kept, p.keptGroup, [&] {
                if (::access(program.c_str(), R_OK) == 0)
                    return 100;  // the program itself is not his to read
                int readable = 0;
                for (const auto& w : writers) {
                    const int fd = ::open((program.string() + w.suffix).c_str(), O_RDONLY | O_CLOEXEC);
                    readable += fd >= 0 ? 1 : 0;
                    if (fd >= 0)
                        ::close(fd);
                }
                return readable;
            });
            EXPECT_EQ(kept, 0) << "outputs of " << p.name << " read by one its list keeps from it";
        }
    };
    for (const auto& p : programs) {
        const fs::path program = folder.Write(p.name, "G00 X1 (the customer's part)\n");
        if (asRoot) {
            ASSERT_EQ(::chown(program.c_str(), 0, kGroup), 0) << std::strerror(errno);
        }
        if (::setxattr(program.c_str(), "system.posix_acl_access", p.list.data(), p.list.size(), 0) != 0)
            GTEST_SKIP() << "this file system keeps no access control list: " << std::strerror(errno);
        for (const auto& w : writers) {
            const fs::path output = program.string() + w.suffix;
            SCOPED_TRACE(output);
            EXPECT_FALSE(w.write(output, program));
            EXPECT_EQ(Read(output), "listing\n");
            EXPECT_EQ(StatOf(output).st_mode & 07777, p.mode);
        }
    }
    ASSERT_EQ(StatOf(folder.path() / "reader.kp").st_mode & 0070, 0040u) << "the group bits show the list's mask";
    checkReaders();

    // The outputs of an earlier run, written again in place: one open to all is passed over, its
    // text kept, since a reader who opened it before would read the new text; one that grants no
    // more than a new output would is written, its permissions kept.
    writers.erase(writers.begin() + 3, writers.end());  // the listing, the trace and the dump: a backup or a
                                                        // kept copy is always new
    for (const auto& p : programs) {
        for (const auto& w : writers) {
            const fs::path output = (folder.path() / p.name).string() + w.suffix;
            std::ofstream(output) << "earlier\n";
            ASSERT_EQ(::chown(output.c_str(), uid_t(-1), StatOf(folder.path() / p.name).st_gid), 0);
            ASSERT_EQ(::chmod(output.c_str(), 0666), 0);
        }
    }
    {
        testsupport::SealedFolder sealed(folder.path());
        if (!sealed.sealed())
            GTEST_SKIP() << sealed.why();
        for (const auto& p : programs) {
            const fs::path program = folder.path() / p.name;
            for (const auto& w : writers) {
                const fs::path output = program.string() + w.suffix;
                SCOPED_TRACE(output);
                const std::error_code refused = w.write(output, program);
                EXPECT_TRUE(platform::WriteErrorText(output, refused)
                                .ends_with(" a soubor dovoluje jiným víc, než by dovolil nový"))
                    << platform::WriteErrorText(output, refused);
                EXPECT_EQ(Read(output), "earlier\n");
                EXPECT_EQ(StatOf(output).st_mode & 07777, 0666u);
                ASSERT_EQ(::chmod(output.c_str(), p.mode), 0);
                const ino_t inode = StatOf(output).st_ino;
                EXPECT_FALSE(w.write(output, program));
                EXPECT_EQ(Read(output), "listing\n");
                EXPECT_EQ(StatOf(output).st_ino, inode);
                EXPECT_EQ(StatOf(output).st_mode & 07777, p.mode);
            }
        }
        checkReaders();
    }
    EXPECT_TRUE(Names(spare.path()).empty()) << "a copy of old bytes or a note was left";
    if (!asRoot)
        GTEST_SKIP() << "the outputs' modes were checked, but not who reads them: only root may take the identity of "
                        "the users the lists name";
}

// A user who reads a program of a group he is not in as one of its others cannot give what he
// writes from it that group: on his outputs the group's members are among the others, and they get
// no more than the program grants the group (mode 604: nothing), whether an output is new or
// written again in place where the folder takes no new file; there, an output that grants others
// more (mode 604) is passed over.
TEST(FileWrite, OutputThatCannotHaveItsProgramsGroupGrantsOthersNoMoreThanThatGroup)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may take another user's identity";
    constexpr uid_t kWriter = 4243;
    constexpr gid_t kGroup = 4242;  // the program's group, not the writer's
    testsupport::TempFolder folder;
    ASSERT_NO_FATAL_FAILURE(MakeProgramFolders(folder.path(), kWriter, kGroup, 0604));
    const fs::path open = folder.path() / "open";
    const fs::path closed = folder.path() / "closed";
    const std::vector<OutputWriter> writers = OutputAndCopyWriters();
    const size_t kOutputs = 3;  // the listing, the trace and the dump: what is written again in place
    const auto closedOutput = [&](size_t i) { return closed / ("part.kp" + std::string(writers[i].suffix)); };
    for (size_t i = 0; i < kOutputs; ++i) {
        std::ofstream(closedOutput(i)) << "earlier\n";
        ASSERT_EQ(::chown(closedOutput(i).c_str(), kWriter, kWriter), 0);
        ASSERT_EQ(::chmod(closedOutput(i).c_str(), 0604), 0);
    }
    // The failures of the writer's writes of every output, in the open folder too when asked.
    const auto failuresWriting = [&](bool inOpenFolder) {
        return testsupport::RunAsUser(kWriter, kWriter, [&] {
            int failures = 0;
            for (const fs::path& place : {open, closed}) {
                if (place == open && !inOpenFolder)
                    continue;
                for (size_t i = 0; i < (place == open ? writers.size() : kOutputs); ++i) {
                    const fs::path program = place / "part.kp";
                    failures += writers[i].write(program.string() + writers[i].suffix, program) ? 1 : 0;
                }
            }
            return failures;
        });
    };
    ASSERT_EQ(failuresWriting(true), int(kOutputs)) << "the outputs that grant others more were written";
    for (size_t i = 0; i < kOutputs; ++i) {
        EXPECT_EQ(Read(closedOutput(i)), "earlier\n");
        EXPECT_EQ(StatOf(closedOutput(i)).st_mode & 07777, 0604u);
        ASSERT_EQ(::chmod(closedOutput(i).c_str(), 0600), 0);
    }
    ASSERT_EQ(failuresWriting(false), 0);
    for (const fs::path& place : {open, closed}) {
        for (size_t i = 0; i < (place == open ? writers.size() : kOutputs); ++i) {
            const fs::path output = place / ("part.kp" + std::string(writers[i].suffix));
            SCOPED_TRACE(output);
            EXPECT_EQ(Read(output), "listing\n");
            EXPECT_EQ(StatOf(output).st_mode & 07777, 0600u);
        }
    }
}

// A user's own file beside a program of another user's and group, the file of the user's own group:
// each member of that group gets from the program at least what the program leaves its others, as
// one of them, a member of its group or one its list names. The file may grant its group that much:
// a 0644 listing beside a shared program all may read is written again in place where the folder
// takes no new file, and a settings file keeps its 0644. One that grants its group more than that is
// passed over in place, and a settings file is narrowed where a new one stands for it; an output
// that grants more than a new one would (the file-creation mask counted) is passed over too.
TEST(FileWrite, AFileOfTheWritersGroupMayGrantItWhatTheProgramGrantsEveryone)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may take another user's identity";
    constexpr uid_t kWriter = 4243;
    constexpr gid_t kGroup = 4242;  // the program's group, not the writer's
    const struct {
        unsigned program;     // root's, of kGroup
        unsigned file;        // the writer's, of his own group
        bool outputsInPlace;  // the outputs are written in place, their mode kept
        bool settingsInPlace;
        unsigned saved;  // the settings file's mode once saved where a new file stands for it
    } cases[] = {
        {0644, 0644, true, true, 0644},
        {0644, 0664, false, false, 0644},  // its group would write it
        {0604, 0644, false, false, 0600},  // the program's group, among the file's, reads nothing of it
        {0640, 0640, false, false, 0600},  // others read nothing of the program
        {0640, 0600, true, true, 0600},
        // All may write the program; a new output would let no one but its owner (umask 022).
        {0666, 0666, false, true, 0666},
    };
    const std::vector<OutputWriter> writers = OutputWriters();
    const size_t kOutputs = 3;  // the listing, the trace and the dump: what is written again in place
    for (const auto& c : cases) {
        SCOPED_TRACE("program " + std::to_string(c.program) + ", file " + std::to_string(c.file));
        testsupport::TempFolder folder;
        ASSERT_NO_FATAL_FAILURE(MakeProgramFolders(folder.path(), kWriter, kGroup, c.program));
        const fs::path open = folder.path() / "open";
        const fs::path closed = folder.path() / "closed";
        std::vector<fs::path> files{open / "part.SET", closed / "part.SET"};
        for (size_t i = 0; i < kOutputs; ++i)
            files.push_back(closed / ("part.kp" + std::string(writers[i].suffix)));
        for (const fs::path& file : files) {
            std::ofstream(file) << "earlier\n";
            ASSERT_EQ(::chown(file.c_str(), kWriter, kWriter), 0);
            ASSERT_EQ(::chmod(file.c_str(), c.file), 0);
        }
        const std::optional<int> failures = testsupport::RunAsUser(kWriter, kWriter, [&] {
            ::umask(022);
            int failed = 0;
            for (const fs::path& place : {open, closed})
                failed += platform::ReplaceFileContents(place / "part.SET", "listing\n", place / "part.kp") ? 1 : 0;
            for (size_t i = 0; i < kOutputs; ++i)
                failed += writers[i].write(files[2 + i], closed / "part.kp") ? 1 : 0;
            return failed;
        });
        ASSERT_TRUE(failures);
        EXPECT_EQ(*failures, (c.outputsInPlace ? 0 : int(kOutputs)) + (c.settingsInPlace ? 0 : 1));
        EXPECT_EQ(Read(open / "part.SET"), "listing\n");
        EXPECT_EQ(StatOf(open / "part.SET").st_mode & 07777, c.saved);
        for (auto file = files.begin() + 1; file != files.end(); ++file) {
            SCOPED_TRACE(*file);
            const bool inPlace = file == files.begin() + 1 ? c.settingsInPlace : c.outputsInPlace;
            EXPECT_EQ(Read(*file), inPlace ? "listing\n" : "earlier\n");
            EXPECT_EQ(StatOf(*file).st_mode & 07777, c.file);
        }
    }
}

// Where the file system reserves no space itself (ramfs), space for the new bytes is still taken
// before they are read: a size limit is met before an old byte is overwritten.
TEST(FileWrite, ASizeLimitIsMetFirstWhereTheFileSystemReservesNoSpace)
{
    testsupport::TempFolder folder;
    const fs::path disk = folder.path();
    const size_t page = PageSize();
    std::string_view bytes;
    const std::optional<int> result = testsupport::RunInChild(
        [&] {
            return ::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   ::mount("ramfs", disk.c_str(), "ramfs", 0, nullptr) == 0 && !(bytes = PagesThatKill(0)).empty();
        },
        [&] {
            const std::string earlier(page / 2, 'o');
            const fs::path file = disk / "part.kp";
            std::ofstream(file, std::ios::binary) << earlier;
            fs::create_hard_link(file, disk / "other.kp");
            if (::fallocate(::open(file.c_str(), O_WRONLY | O_CLOEXEC), 0, 0, 1) == 0 || errno != EOPNOTSUPP)
                return 3;
            testsupport::FileSizeLimit limit(page);
            if (platform::ReplaceFileContents(file, bytes) != std::errc::file_too_large)
                return 1;
            return Read(file) == earlier && Names(disk) == std::set<std::string>{"part.kp", "other.kp"} ? 0 : 2;
        });
    if (!result)
        GTEST_SKIP() << "no ramfs of its own can be mounted here, or a touch of memory cannot be caught";
    // 1: not refused; 2: the old bytes changed or a file was left; 3: this ramfs reserves space;
    // 128 + SIGKILL: the new bytes were read before space was taken.
    EXPECT_EQ(*result, 0);
}

TEST(FileWrite, AFileKeepsItsOwnerAndGroup)
{
    testsupport::TempFolder folder;
    const fs::path program = folder.Write("nobody.kp", "G00 X1\n");
    fs::permissions(program, fs::perms(0664), fs::perm_options::replace);
    if (::chown(program.c_str(), 65534, 65534) != 0)
        GTEST_SKIP() << "only root may give a file to another user: " << std::strerror(errno);
    EXPECT_FALSE(platform::ReplaceFileContents(program, "G00 X2\n"));
    EXPECT_EQ(Read(program), "G00 X2\n");
    const struct stat info = StatOf(program);
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
    EXPECT_EQ(info.st_mode & 07777, 0664u);
}

// The owner's save keeps the file's extended attributes: its access control list (a colleague it
// grants writing still may write the file) and the user's own.
TEST(FileWrite, AFileKeepsItsAccessControlListAndAttributes)
{
    constexpr uid_t kColleague = 4243;
    testsupport::TempFolder folder;
    const fs::path program = folder.Write("shared.kp", "G00 X1\n");
    fs::permissions(program, fs::perms(0600), fs::perm_options::replace);
    const std::string granting = GrantingAccessTo(kColleague);
    if (::setxattr(program.c_str(), "system.posix_acl_access", granting.data(), granting.size(), 0) != 0 ||
        ::setxattr(program.c_str(), "user.machine", "lathe 2", 7, 0) != 0)
        GTEST_SKIP() << "this file system keeps no access control list or user attribute: " << std::strerror(errno);
    const std::string acl = Attribute(program, "system.posix_acl_access");
    const mode_t mode = StatOf(program).st_mode;
    EXPECT_FALSE(platform::ReplaceFileContents(program, "G00 X2\n"));
    EXPECT_EQ(Read(program), "G00 X2\n");
    EXPECT_EQ(Attribute(program, "system.posix_acl_access"), acl);
    EXPECT_EQ(Attribute(program, "user.machine"), "lathe 2");
    EXPECT_EQ(StatOf(program).st_mode, mode);

    // A file without a list keeps having none where its folder hands one down to new files: the
    // user named there may read no more of it than before.
    const fs::path own = folder.path() / "shared" / "own.kp";
    fs::create_directory(own.parent_path());
    std::ofstream(own) << "G00 X1\n";
    fs::permissions(own, fs::perms(0640), fs::perm_options::replace);
    ASSERT_EQ(::setxattr(own.parent_path().c_str(), "system.posix_acl_default", granting.data(), granting.size(), 0), 0)
        << std::strerror(errno);
    EXPECT_FALSE(platform::ReplaceFileContents(own, "G00 X2\n"));
    EXPECT_EQ(Read(own), "G00 X2\n");
    EXPECT_EQ(Attribute(own, "system.posix_acl_access"), "");
    EXPECT_EQ(StatOf(own).st_mode & 07777, 0640u);

    if (::geteuid() != 0)
        return;  // only root may take the colleague's identity
    const std::optional<int> colleague =
        testsupport::RunAsUser(kColleague, kColleague, [&] { return platform::ReplaceFileContents(program, "G00 X3\n") ? 1 : 0; });
    EXPECT_EQ(colleague, 0);
    EXPECT_EQ(Read(program), "G00 X3\n");
}

// A folder that takes no new file holds a writable program: it is saved in place; a new file
// there is refused.
TEST(FileWrite, AWritableFileInAFolderThatTakesNoNewFileIsWrittenInPlace)
{
    testsupport::TempFolder folder;
    const fs::path program = folder.Write("edit3.kp", "G00 X1\n");
    testsupport::SealedFolder sealed(folder.path());
    if (!sealed.sealed())
        GTEST_SKIP() << sealed.why();
    EXPECT_FALSE(platform::ReplaceFileContents(program, "G00 X2\nM30\n"));
    EXPECT_EQ(Read(program), "G00 X2\nM30\n");
    EXPECT_FALSE(platform::ReplaceFileContents(program, "M30\n"));
    EXPECT_EQ(Read(program), "M30\n");
    const std::error_code refused = platform::ReplaceFileContents(folder.path() / "edit3.kp.SET", "[Solid]\n");
    EXPECT_TRUE(refused == std::errc::permission_denied || refused == std::errc::operation_not_permitted)
        << refused.message();
    EXPECT_EQ(Names(folder.path()), (std::set<std::string>{"edit3.kp"}));
}

// A folder that takes no new file holds the outputs of a program's earlier runs. A regular file of
// the user's with no other name that grants no one more than a new output would is written in place,
// its permissions (and an access list that keeps one from it) as they were; any other is passed
// over, and the refusal names the folder and why (one that grants more: a reader who opened it
// before would read the new text through his descriptor). A link or a FIFO is refused unopened, as
// anywhere.
TEST(FileWrite, OutputInAFolderThatTakesNoNewFileIsWrittenInPlaceWhereItMayBe)
{
    testsupport::TempFolder folder;
    const SpareFolder spare;
    const mode_t mask = ::umask(022);
    const fs::path program = folder.Write("part.kp", "G00 X1\n");
    ASSERT_EQ(::chmod(program.c_str(), 0640), 0);
    const fs::path notes = folder.Write("notes.txt", "the user's notes\n");
    const auto earlier = [](const fs::path& output, mode_t mode) {
        std::ofstream(output) << "an earlier listing, longer than the new\n";
        return ::chmod(output.c_str(), mode) == 0;
    };
    const auto listed = [&](const fs::path& output, mode_t mode, const std::string& list) {
        return earlier(output, mode) &&
               ::setxattr(output.c_str(), "system.posix_acl_access", list.data(), list.size(), 0) == 0;
    };
    enum class Outcome { Written, PassedOver, NotRegular };
    const struct {
        const char* name;
        // Makes the output; false where this system cannot (no access list, no file flag).
        std::function<bool(const fs::path& output)> prepare;
        Outcome outcome;
        const char* why;      // of a file passed over: what the refusal says after the folder's cause
        unsigned mode = 0;    // of a file written: as it was
        bool asRoot = false;  // only root may give a file to another user or set its flags
    } cases[] = {
        {"narrow", [&](const fs::path& output) { return earlier(output, 0600); }, Outcome::Written, "", 0600},
        {"as a new one", [&](const fs::path& output) { return earlier(output, 0640); }, Outcome::Written, "", 0640},
        // chmod 640, setfacl -m u:4243:-: it keeps one from it whom a new output would not.
        {"keeping one out",
         [&](const fs::path& output) {
             return listed(
                 output, 0640,
                 AccessListOf({{kOwner, 6}, {kNamedUser, 0, 4243}, {kOwningGroup, 4}, {kMask, 4}, {kOthers, 0}}));
         },
         Outcome::Written, "", 0640},
        {"open", [&](const fs::path& output) { return earlier(output, 0644); }, Outcome::PassedOver,
         "dovoluje jiným víc, než by dovolil nový"},
        {"group writes", [&](const fs::path& output) { return earlier(output, 0660); }, Outcome::PassedOver,
         "dovoluje jiným víc, než by dovolil nový"},
        {"listed", [&](const fs::path& output) { return listed(output, 0600, GrantingAccessTo(4243)); },
         Outcome::PassedOver, "dovoluje jiným víc, než by dovolil nový"},
        {"missing", [](const fs::path&) { return true; }, Outcome::PassedOver, ""},
        {"read-only", [&](const fs::path& output) { return earlier(output, 0444); }, Outcome::PassedOver,
         "je jen pro čtení"},
        {"other name",
         [&](const fs::path& output) {
             fs::create_hard_link(notes, output);
             return true;
         },
         Outcome::PassedOver, "má i jiná jména (pevné odkazy)"},
        // Its owner would read the program's text in it, whatever its mode.
        {"another user's",
         [&](const fs::path& output) { return earlier(output, 0600) && ::chown(output.c_str(), 4243, gid_t(-1)) == 0; },
         Outcome::PassedOver, "patří jinému uživateli", 0, true},
        {"immutable",
         [&](const fs::path& output) { return earlier(output, 0600) && SetFileFlag(output, FS_IMMUTABLE_FL, true); },
         Outcome::PassedOver, "je neměnný (atribut i)", 0, true},
        {"append-only",
         [&](const fs::path& output) { return earlier(output, 0600) && SetFileFlag(output, FS_APPEND_FL, true); },
         Outcome::PassedOver, "je jen pro připisování (atribut a)", 0, true},
        {"symbolic link",
         [&](const fs::path& output) {
             fs::create_symlink(notes, output);
             return true;
         },
         Outcome::NotRegular, ""},
        {"fifo", [](const fs::path& output) { return ::mkfifo(output.c_str(), 0600) == 0; }, Outcome::NotRegular, ""},
        {"fifo no one may open", [](const fs::path& output) { return ::mkfifo(output.c_str(), 0) == 0; },
         Outcome::NotRegular, ""},
    };
    std::vector<OutputWriter> writers = OutputWriters();
    writers.pop_back();  // the backup, which always takes its name's place
    const auto outputOf = [&](const char* name, const OutputWriter& w) {
        return folder.path() / (std::string(name) + w.suffix);
    };
    const bool asRoot = ::geteuid() == 0;
    std::set<std::string> made;
    for (const auto& c : cases) {
        if (c.asRoot && !asRoot)
            continue;
        bool all = true;
        for (const auto& w : writers)
            all = all && c.prepare(outputOf(c.name, w));
        if (all)
            made.insert(c.name);
        else
            std::cout << "[ NOTE     ] the case \"" << c.name << "\" cannot be made here: " << std::strerror(errno)
                      << "\n";
    }
    // The flags go before the folder does, whatever the test's end.
    struct Unflag {
        std::function<void()> undo;
        ~Unflag() { undo(); }
    } unflag{[&] {
        for (const auto& w : writers) {
            SetFileFlag(outputOf("immutable", w), FS_IMMUTABLE_FL, false);
            SetFileFlag(outputOf("append-only", w), FS_APPEND_FL, false);
        }
    }};
    ::umask(mask);
    const std::set<std::string> names = Names(folder.path());
    testsupport::SealedFolder sealed(folder.path());
    if (!sealed.sealed())
        GTEST_SKIP() << sealed.why();
    for (const auto& c : cases) {
        if (!made.count(c.name))
            continue;
        for (const auto& w : writers) {
            const fs::path output = outputOf(c.name, w);
            SCOPED_TRACE(output);
            const struct stat before = StatOf(output);
            const fs::file_type kind = fs::symlink_status(output).type();
            const std::string text = fs::is_regular_file(output) ? Read(output) : std::string();
            const std::string list = Attribute(output, "system.posix_acl_access");
            // A reader who opened it before (a tail -f of a trace).
            const int reader = ::open(output.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
            const std::error_code error = w.write(output, program);
            switch (c.outcome) {
            case Outcome::Written:
                EXPECT_FALSE(error) << error.message();
                EXPECT_EQ(Read(output), "listing\n");
                EXPECT_EQ(StatOf(output).st_ino, before.st_ino);
                EXPECT_EQ(StatOf(output).st_mode & 07777, c.mode);
                EXPECT_EQ(Attribute(output, "system.posix_acl_access"), list);
                break;
            case Outcome::PassedOver: {
                EXPECT_TRUE(error == std::errc::permission_denied || error == std::errc::operation_not_permitted)
                    << error.message();
                const std::string why = *c.why ? std::string(" a soubor ") + c.why : std::string();
                EXPECT_EQ(platform::WriteErrorText(output, error),
                          "do složky " + folder.path().string() + " nelze zapisovat (" +
                              std::generic_category().message(error.default_error_condition().value()) + ")" + why);
                EXPECT_EQ(fs::is_regular_file(output) ? Read(output) : std::string(), text);
                EXPECT_EQ(StatOf(output).st_mode, before.st_mode);
                if (reader >= 0) {
                    std::string seen(256, '\0');
                    seen.resize(size_t(std::max<ssize_t>(::pread(reader, seen.data(), seen.size(), 0), 0)));
                    EXPECT_EQ(seen, text) << "what a reader who opened it before reads";
                }
                break;
            }
            case Outcome::NotRegular:
                EXPECT_EQ(error, platform::NotRegularFile());
                EXPECT_EQ(fs::symlink_status(output).type(), kind);
                break;
            }
            if (reader >= 0)
                ::close(reader);
        }
    }
    EXPECT_EQ(Read(notes), "the user's notes\n");
    EXPECT_EQ(fs::hard_link_count(notes), 1u + writers.size());
    EXPECT_EQ(Names(folder.path()), names);
    EXPECT_TRUE(Names(spare.path()).empty()) << "a copy of old bytes or a note was left";
}

// The copy of an output's old bytes, taken while it is written in place, goes to TMPDIR where that
// is set, not to the spare folder, and goes once the output is written, its note in the spare
// folder with it.
TEST(FileWrite, TheCopyOfAnOutputWrittenInPlaceGoesToTheTemporaryFolder)
{
    testsupport::TempFolder folder;
    testsupport::TempFolder temporary;
    const SpareFolder spare;
    const fs::path program = folder.Write("part.kp", "G00 X1\n");
    const fs::path output = folder.Write("part.kp.exp", "an earlier listing\n");
    for (const fs::path& file : {program, output})
        ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    const char* set = std::getenv("TMPDIR");
    const std::optional<std::string> before = set ? std::optional<std::string>(set) : std::nullopt;
    struct Restore {
        std::function<void()> undo;
        ~Restore() { undo(); }
    } restore{[&] { before ? ::setenv("TMPDIR", before->c_str(), 1) : ::unsetenv("TMPDIR"); }};
    testsupport::SealedFolder sealed(folder.path());
    if (!sealed.sealed())
        GTEST_SKIP() << sealed.why();

    // Where the copy is named.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0) << std::strerror(errno);
    ASSERT_GE(::inotify_add_watch(watch, temporary.path().c_str(), IN_CREATE | IN_MOVED_TO), 0);
    ASSERT_EQ(::setenv("TMPDIR", temporary.path().c_str(), 1), 0);
    EXPECT_FALSE(platform::WriteOutputFile(output, "listing\n", program));
    EXPECT_EQ(Read(output), "listing\n");
    std::vector<std::string> named;
    alignas(inotify_event) char events[4096];
    for (ssize_t got; (got = ::read(watch, events, sizeof events)) > 0;) {
        for (char* at = events; at < events + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            if (event->len > 0)
                named.emplace_back(event->name);
            at += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);
    ASSERT_EQ(named.size(), 1u);
    EXPECT_TRUE(named[0].starts_with("part.kp.exp.") && named[0].ends_with(".prewrite")) << named[0];
    EXPECT_TRUE(Names(temporary.path()).empty()) << "the copy was left";

    // A TMPDIR that is not there is refused, naming it, and not made; so is one that takes no new
    // file, or one in a folder that takes none: the output keeps its bytes.
    const fs::path unmade = temporary.path() / "not yet";
    const auto refusal = [](const fs::path& tmpdir, const std::error_code& refused) {
        return "kopii starého textu nelze uložit do složky " + tmpdir.string() + " (" +
               std::generic_category().message(refused.default_error_condition().value()) + ")";
    };
    ASSERT_EQ(::setenv("TMPDIR", unmade.c_str(), 1), 0);
    std::error_code refused = platform::WriteOutputFile(output, "listing again\n", program);
    EXPECT_EQ(refused, std::errc::no_such_file_or_directory) << refused.message();
    EXPECT_EQ(platform::WriteErrorText(output, refused), refusal(unmade, refused));
    EXPECT_EQ(Read(output), "listing\n");
    EXPECT_FALSE(fs::exists(unmade)) << "the missing TMPDIR was made";
    EXPECT_TRUE(Names(spare.path()).empty()) << "a copy or a note was left in the spare folder";

    fs::create_directory(unmade);
    testsupport::SealedFolder sealedTemporary(unmade);
    if (!sealedTemporary.sealed())
        GTEST_SKIP() << sealedTemporary.why();
    for (const fs::path& refusing : {unmade, unmade / "not made"}) {
        SCOPED_TRACE(refusing);
        ASSERT_EQ(::setenv("TMPDIR", refusing.c_str(), 1), 0);
        refused = platform::WriteOutputFile(output, "listing again\n", program);
        EXPECT_TRUE(refused == std::errc::permission_denied || refused == std::errc::operation_not_permitted ||
                    refused == std::errc::no_such_file_or_directory)
            << refused.message();
        EXPECT_EQ(platform::WriteErrorText(output, refused), refusal(refusing, refused));
        EXPECT_EQ(Read(output), "listing\n");
    }
}

// A TMPDIR on a full disk refuses the copy of an output's old bytes in the words a user reads,
// naming the folder and the room the copy needed; the output keeps its bytes, and nothing is left
// in TMPDIR.
TEST(FileWrite, AFullTemporaryFolderIsNamedWhenTheCopyOfAnOutputFindsNoRoom)
{
    testsupport::TempFolder folder;
    testsupport::TempFolder temporary;
    const SpareFolder spare;
    const fs::path program = folder.Write("part.kp", "G00 X1\n");
    const fs::path output = folder.Write("part.kp.exp", std::string(1500, 'e'));
    for (const fs::path& file : {program, output})
        ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    testsupport::SealedFolder sealed(folder.path());
    if (!sealed.sealed())
        GTEST_SKIP() << sealed.why();
    const fs::path disk = temporary.path();
    const std::optional<int> result = RunOnSmallDisk(disk, 64, [&] {
        FillDisk(disk, 0);
        const std::set<std::string> names = Names(disk);
        if (::setenv("TMPDIR", disk.c_str(), 1) != 0)
            return 1;
        const std::error_code refused = platform::WriteOutputFile(output, "listing\n", program);
        if (refused != std::errc::no_space_on_device)
            return 2;
        if (platform::WriteErrorText(output, refused) !=
            "kopii starého textu nelze uložit do složky " + disk.string() + " (na disku není místo pro 2 kB)")
            return 3;
        if (Read(output) != std::string(1500, 'e'))
            return 4;
        return Names(disk) == names ? 0 : 5;
    });
    if (!result)
        GTEST_SKIP() << "no file system of its own can be mounted here (needs a mount namespace)";
    // 1: TMPDIR was not set; 2: not refused for want of room; 3: the refusal did not read as it
    // should; 4: the output's bytes changed; 5: something was left in TMPDIR.
    EXPECT_EQ(*result, 0);
}

// A file written for a program's readers (its settings file): a new one is no more readable than
// the program; one that grants someone more than the program allows is narrowed to what it grants
// within that, without its access list, a new file standing for it; one that grants no more keeps
// its permissions and list. Where it must be written in place (it has other names, its folder takes
// no new file), one that grants more is passed over, naming why, and its bytes and permissions are
// kept; one that grants no more is written.
TEST(FileWrite, AFileForAProgramsReadersIsNarrowedWhereANewOneStandsForItAndPassedOverInPlace)
{
    constexpr uid_t kReader = 4243;
    testsupport::TempFolder folder;
    const mode_t mask = ::umask(022);
    const fs::path program = folder.Write("part.kp", "G00 X1 (the customer's part)\n");
    ASSERT_EQ(::chmod(program.c_str(), 0600), 0);
    // chmod 600, setfacl -m u:reader:r: the program grants one more user reading, and none of its
    // outputs may.
    const std::string readerList =
        AccessListOf({{kOwner, 6}, {kNamedUser, 4, kReader}, {kOwningGroup, 0}, {kMask, 4}, {kOthers, 0}});
    if (::setxattr(program.c_str(), "system.posix_acl_access", readerList.data(), readerList.size(), 0) != 0)
        GTEST_SKIP() << "this file system keeps no access control list: " << std::strerror(errno);
    const std::string keepingOut =
        AccessListOf({{kOwner, 6}, {kNamedUser, 0, kReader}, {kOwningGroup, 0}, {kMask, 0}, {kOthers, 0}});
    // A program its group reads, without a list.
    const fs::path groupProgram = folder.Write("group.kp", "G00 X1 (the shop's part)\n");
    ASSERT_EQ(::chmod(groupProgram.c_str(), 0640), 0);
    const auto make = [&](const char* name, mode_t mode, const std::string& list = std::string()) {
        const fs::path file = folder.Write(name, "[Solid]\nL=10\n");
        EXPECT_EQ(::chmod(file.c_str(), mode), 0);
        if (!list.empty()) {
            EXPECT_EQ(::setxattr(file.c_str(), "system.posix_acl_access", list.data(), list.size(), 0), 0);
        }
        return file;
    };
    const struct {
        const char* name;
        const fs::path& of;  // the program
        mode_t mode;         // 0: none stands there
        std::string list;    // its access list
        unsigned written;    // its mode once written
        bool keepsList;
    } replaced[] = {
        {"new.SET", program, 0, "", 0600, false},
        {"open.SET", program, 0644, "", 0600, false},
        {"listed.SET", program, 0600, GrantingAccessTo(kReader), 0600, false},
        {"keeping out.SET", program, 0600, keepingOut, 0600, true},
        {"group open.SET", groupProgram, 0664, "", 0640, false},
        // chmod 600, setfacl -m u:reader:r (shows 0640): its group had nothing, and gets nothing.
        {"group reader.SET", groupProgram, 0600, readerList, 0600, false},
    };
    for (const auto& c : replaced) {
        SCOPED_TRACE(c.name);
        const fs::path file = c.mode != 0 ? make(c.name, c.mode, c.list) : folder.path() / c.name;
        const std::string list = Attribute(file, "system.posix_acl_access");
        EXPECT_FALSE(platform::ReplaceFileContents(file, "[Solid]\nL=20\n", c.of));
        EXPECT_EQ(Read(file), "[Solid]\nL=20\n");
        EXPECT_EQ(StatOf(file).st_mode & 07777, c.written);
        EXPECT_EQ(Attribute(file, "system.posix_acl_access"), c.keepsList ? list : std::string());
    }

    // Other names: written in place, only where it grants no more.
    const fs::path linked = make("linked.SET", 0644);
    fs::create_hard_link(linked, folder.path() / "other.SET");
    std::error_code refused = platform::ReplaceFileContents(linked, "[Solid]\nL=20\n", program);
    EXPECT_EQ(refused, std::errc::permission_denied);
    EXPECT_EQ(platform::WriteErrorText(linked, refused),
              "soubor má i jiná jména (pevné odkazy) a dovoluje jiným víc, než dovoluje program");
    EXPECT_EQ(Read(linked), "[Solid]\nL=10\n");
    ASSERT_EQ(::chmod(linked.c_str(), 0600), 0);
    EXPECT_FALSE(platform::ReplaceFileContents(linked, "[Solid]\nL=20\n", program));
    EXPECT_EQ(Read(folder.path() / "other.SET"), "[Solid]\nL=20\n");

    // A folder that takes no new file: the same.
    const fs::path open = make("sealed open.SET", 0644);
    const fs::path narrow = make("sealed narrow.SET", 0600, keepingOut);
    const std::string narrowList = Attribute(narrow, "system.posix_acl_access");
    ::umask(mask);
    testsupport::SealedFolder sealed(folder.path());
    if (!sealed.sealed())
        GTEST_SKIP() << sealed.why();
    refused = platform::ReplaceFileContents(open, "[Solid]\nL=20\n", program);
    EXPECT_TRUE(refused == std::errc::permission_denied || refused == std::errc::operation_not_permitted)
        << refused.message();
    EXPECT_EQ(platform::WriteErrorText(open, refused),
              "do složky " + folder.path().string() + " nelze zapisovat (" +
                  std::generic_category().message(refused.default_error_condition().value()) +
                  ") a soubor dovoluje jiným víc, než by dovolil nový");
    EXPECT_EQ(Read(open), "[Solid]\nL=10\n");
    EXPECT_EQ(StatOf(open).st_mode & 07777, 0644u);
    EXPECT_FALSE(platform::ReplaceFileContents(narrow, "[Solid]\nL=20\n", program));
    EXPECT_EQ(Read(narrow), "[Solid]\nL=20\n");
    EXPECT_EQ(Attribute(narrow, "system.posix_acl_access"), narrowList);
    EXPECT_FALSE(narrowList.empty());
}

// Where the folder takes no new file, a symbolic link that takes an output's name after the name
// was looked at, and before the file is opened to be written in place, is not written through:
// another user of the folder swaps the output and a link to the writer's notes all the while, and
// the notes keep their bytes.
TEST(FileWrite, OutputInPlaceIsNotWrittenThroughALinkThatTakesItsNameMeanwhile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may swap names in a folder that its writer may not add to";
    constexpr uid_t kWriter = 4243;
    constexpr int kWrites = 500;
    testsupport::TempFolder folder;
    fs::permissions(folder.path(), fs::perms(0755), fs::perm_options::replace);
    const fs::path program = folder.Write("part.kp", "G00 X1\n");
    const fs::path output = folder.Write("part.kp.work", "");
    const fs::path notes = folder.Write("notes.txt", "the user's notes\n");
    const fs::path link = folder.path() / "link";
    fs::create_symlink(notes, link);
    for (const fs::path& file : {output, notes})
        ASSERT_EQ(::chown(file.c_str(), kWriter, kWriter), 0) << std::strerror(errno);
    // No wider than a new output: one that grants more is passed over.
    ASSERT_EQ(::chmod(output.c_str(), 0600), 0);
    std::atomic<bool> started{false};
    std::atomic<bool> done{false};
    std::thread swapper([&] {
        started = true;
        while (!done)
            ::renameat2(AT_FDCWD, output.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
    });
    // The child is forked once the swapper has started: a thread that is setting itself up may hold
    // a lock of the memory allocator that the child would inherit held.
    while (!started)
        std::this_thread::yield();
    const std::optional<int> written = testsupport::RunAsUser(kWriter, kWriter, [&] {
        int opened = 0;
        // Until the output itself, not only the link, has been met a few times.
        for (int i = 0; (i < kWrites || opened < 10) && i < 100 * kWrites; ++i) {
            std::error_code error;
            const int fd = platform::OpenOutputFile(output, program, error);
            opened += fd >= 0 ? 1 : 0;
            if (fd >= 0)
                ::close(fd);
        }
        return opened > 0 ? 0 : 1;
    });
    done = true;
    swapper.join();
    EXPECT_EQ(written, 0) << "the output was never written";
    EXPECT_EQ(Read(notes), "the user's notes\n");
}

// What another user meets (a child of a root test process that became that user): a group
// member's save of a shared program leaves it to its owner, and a writable program in a folder
// that user may not add to is saved in place.
TEST(FileWrite, AnotherUsersSaveKeepsTheOwnerAndIsWrittenInPlaceWhereItMustBe)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may take another user's identity to see what that user meets";
    constexpr uid_t kMember = 4243;
    constexpr gid_t kGroup = 4242;
    testsupport::TempFolder folder;
    fs::permissions(folder.path(), fs::perms(0777), fs::perm_options::replace);
    const fs::path shared = folder.Write("shared.kp", "G00 X1\n");
    ASSERT_EQ(::chown(shared.c_str(), 0, kGroup), 0);
    fs::permissions(shared, fs::perms(0664), fs::perm_options::replace);
    const fs::path closed = folder.path() / "closed";
    fs::create_directory(closed);
    fs::permissions(closed, fs::perms(0755), fs::perm_options::replace);
    const fs::path open = folder.Write("closed/edit3.kp", "G00 X1\n");
    fs::permissions(open, fs::perms(0666), fs::perm_options::replace);

    const std::optional<int> result = testsupport::RunAsUser(kMember, kGroup, [&] {
        if (platform::ReplaceFileContents(shared, "G00 X2\n"))
            return 1;
        if (platform::ReplaceFileContents(open, "G00 X3\n"))
            return 2;
        if (platform::ReplaceFileContents(closed / "edit3.kp.SET", "[Solid]\n") != std::errc::permission_denied)
            return 3;
        return 0;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Read(shared), "G00 X2\n");
    const struct stat info = StatOf(shared);
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(info.st_gid, kGroup);
    EXPECT_EQ(info.st_mode & 07777, 0664u);
    EXPECT_EQ(Read(open), "G00 X3\n");
    EXPECT_EQ(Names(closed), (std::set<std::string>{"edit3.kp"}));
    EXPECT_EQ(Names(folder.path()), (std::set<std::string>{"shared.kp", "closed"}));
}

TEST(FileWrite, WhatIsNoRegularFileIsRefusedUnopened)
{
    testsupport::TempFolder folder;
    const fs::path fifo = folder.path() / "pipe.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // With a reader waiting, a write that opened the pipe would go through instead of blocking.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const fs::path socket = folder.path() / "socket.SET";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const fs::path link = folder.path() / "link.exp";
    fs::create_symlink(fifo, link);
    for (const fs::path& file : {fifo, socket, link, fs::path("/dev/null"), fs::path("/dev/full")})
        EXPECT_EQ(platform::ReplaceFileContents(file, "bytes"), platform::NotRegularFile()) << file;
    char byte = 0;
    EXPECT_LE(::read(reader, &byte, 1), 0) << "nothing reached the pipe";
    ::close(reader);
    ::close(listener);
    EXPECT_EQ(platform::NotRegularFile().message(), "není to obyčejný soubor");
    EXPECT_EQ(Names(folder.path()), (std::set<std::string>{"pipe.png", "socket.SET", "link.exp"}));
}

TEST(FileWrite, ANewFileNeverReplacesOne)
{
    testsupport::TempFolder folder;
    const fs::path earlier = folder.Write("part.kp.save", "earlier");
    EXPECT_EQ(platform::CreateFileWith(earlier, "later"), std::errc::file_exists);
    EXPECT_EQ(Read(earlier), "earlier");
    // A link that names nothing is taken too: writing through it would land elsewhere.
    const fs::path dangling = folder.path() / "dangling.save";
    fs::create_symlink(folder.path() / "nowhere", dangling);
    EXPECT_EQ(platform::CreateFileWith(dangling, "later"), std::errc::file_exists);
    EXPECT_FALSE(fs::exists(folder.path() / "nowhere"));

    const fs::path fresh = folder.path() / "part.kp.2.save";
    EXPECT_FALSE(platform::CreateFileWith(fresh, "later"));
    EXPECT_EQ(Read(fresh), "later");
    {
        testsupport::FileSizeLimit limit(1024);
        EXPECT_EQ(platform::CreateFileWith(folder.path() / "big.save", std::string(4096, 'x')),
                  std::errc::file_too_large);
    }
    EXPECT_EQ(platform::CreateFileWith(folder.path() / "no" / "folder.save", "x"),
              std::errc::no_such_file_or_directory);
    EXPECT_EQ(Names(folder.path()), (std::set<std::string>{"part.kp.save", "dangling.save", "part.kp.2.save"}));
}

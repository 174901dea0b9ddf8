// Whole-file writes: a file is replaced only by complete new content and keeps its permissions and
// links; what cannot be written leaves the old file as it was and nothing beside it; a new file
// never replaces one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "platform/file_write.h"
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

// While it lives, a write past `bytes` bytes of a file fails (as on a full disk).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_signal = ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_limit);
        rlimit limit = m_limit;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_limit);
        ::signal(SIGXFSZ, m_signal);
    }

private:
    rlimit m_limit{};
    sighandler_t m_signal;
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
        FileSizeLimit limit(1024);
        EXPECT_EQ(platform::ReplaceFileContents(program, std::string(4096, 'x')), std::errc::file_too_large);
    }
    EXPECT_EQ(Read(program), "G00 X3\n");
    EXPECT_EQ(fs::status(program).permissions(), kShared);

    // What is no file takes the bytes itself, or is refused.
    EXPECT_FALSE(platform::ReplaceFileContents("/dev/null", "bytes"));
    EXPECT_EQ(platform::ReplaceFileContents("/dev/full", "bytes"), std::errc::no_space_on_device);
    EXPECT_EQ(platform::ReplaceFileContents(folder.path(), "bytes"), std::errc::is_a_directory);

    // Nothing was left beside the files.
    EXPECT_EQ(Names(folder.path()), (std::set<std::string>{"part.kp", "link.kp", "kept.png"}));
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
        FileSizeLimit limit(1024);
        EXPECT_EQ(platform::CreateFileWith(folder.path() / "big.save", std::string(4096, 'x')),
                  std::errc::file_too_large);
    }
    EXPECT_EQ(platform::CreateFileWith(folder.path() / "no" / "folder.save", "x"),
              std::errc::no_such_file_or_directory);
    EXPECT_EQ(Names(folder.path()), (std::set<std::string>{"part.kp.save", "dangling.save", "part.kp.2.save"}));
}

// Whole-file reads with a bound on the size: a file at the bound is read, one past it is refused
// without reading more than the bound, and what is no regular file (a FIFO without a writer, a
// device that never ends) is refused without waiting or reading.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <unistd.h>

#include "platform/file_read.h"

namespace {

namespace fs = std::filesystem;

TEST(FileRead, FilesPastTheBoundAreRefused)
{
    std::string pattern = (fs::temp_directory_path() / "zelvo_file_read_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    std::ofstream(dir / "ten", std::ios::binary) << "0123456789";
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    fs::create_symlink(dir / "pipe", dir / "pipe link");
    const struct {
        fs::path file;
        size_t maxBytes;
        std::error_code expected;
    } cases[] = {
        {dir / "ten", 10, {}},
        {dir / "ten", 9, std::make_error_code(std::errc::file_too_large)},
        {"/dev/zero", 1000, platform::NotRegularFile()},
        {"/dev/null", 1000, platform::NotRegularFile()},
        {dir / "pipe", 1000, platform::NotRegularFile()},
        {dir / "pipe link", 1000, platform::NotRegularFile()},
        {dir, 1000, std::make_error_code(std::errc::is_a_directory)},
        {dir / "missing", 1000, std::make_error_code(std::errc::no_such_file_or_directory)},
    };
    for (const auto& c : cases) {
        std::string bytes = "left over";
        EXPECT_EQ(platform::ReadFileBounded(c.file, c.maxBytes, bytes), c.expected) << c.file << " " << c.maxBytes;
        EXPECT_EQ(bytes, c.expected ? "" : "0123456789") << c.file;
    }
    fs::remove_all(dir);
}

}  // namespace

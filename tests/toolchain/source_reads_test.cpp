// Whole-file and single-line reads of source files through the host.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>

#include "tests/support/child_process.h"
#include "tests/toolchain/temp_folder.h"
#include "toolchain/base_script_app.h"
#include "toolchain/file_to_buffer.h"

namespace fs = std::filesystem;

namespace {

TEST(LineBreaks, PairsOfCrAndLfCountOnce)
{
    const struct {
        std::string text;
        int breaks;
    } cases[] = {
        {"", 0},
        {"A", 0},
        {"A\r\nB\n", 2},
        {"A\r\n\r\nB", 2},
        {"A\n\rB", 1},
        {"A\n\nB", 2},
        {"A\r\rB", 2},
        {"A\n\r\nB", 2},
        {std::string("A\nB\0\nC\n", 7), 1},  // counting stops at the first NUL
        {"A\nB\nC\n\n", 4},
        {std::string("A\n\0\r\rB", 6), 1},  // line feeds only, up to the NUL
    };
    for (const auto& c : cases)
        EXPECT_EQ(CFileToBuffer::CountLineBreaks(c.text.data(), c.text.size()), c.breaks) << c.text;
}

TEST(FileText, WholeFileWithLengthLineCountAndATerminatingNul)
{
    TempFolder folder;
    const std::string file = folder.Write("p.kp", "N10 G0 X1\r\nN20 M30");
    CBaseScriptApp host("none.ini");
    int length = -1, lines = -1;
    const auto text = host.GetFileText(file, &length, &lines);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text.get(), "N10 G0 X1\r\nN20 M30");
    EXPECT_EQ(length, 18);
    EXPECT_EQ(lines, 1);
    EXPECT_NE(host.GetFileText(file, nullptr, nullptr), nullptr);
}

TEST(FileText, AnEmptyFileIsAnEmptyText)
{
    TempFolder folder;
    const std::string file = folder.Write("empty.kp", "");
    CBaseScriptApp host("none.ini");
    int length = -1, lines = -1;
    const auto text = host.GetFileText(file, &length, &lines);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text[0], '\0');
    EXPECT_EQ(length, 0);
    EXPECT_EQ(lines, 0);
}

TEST(FileText, AFolderIsNoFile)
{
    TempFolder folder;
    CBaseScriptApp host("none.ini");
    EXPECT_EQ(host.GetFileText(folder.path().string(), nullptr, nullptr), nullptr);
    EXPECT_EQ(host.GetFileLine(folder.path().string(), 1, nullptr), nullptr);
}

// File permissions do not bind root, which the tests may run as: a root process reads as another
// user, in a child that says by its exit code what went wrong.
TEST(FileText, AFileThatCannotBeOpenedThrowsAFileError)
{
    TempFolder folder;
    std::filesystem::permissions(folder.path(), std::filesystem::perms(0755), std::filesystem::perm_options::replace);
    const std::string file = folder.Write("locked.kp", "G0\n");
    std::filesystem::permissions(file, std::filesystem::perms::none);
    const auto body = [&] {
        CBaseScriptApp host("none.ini");
        try {
            host.GetFileText(file, nullptr, nullptr);
            return 1;  // no exception
        } catch (const std::filesystem::filesystem_error& error) {
            if (error.path1() != std::filesystem::path(file))
                return 2;
            if (error.code() != std::errc::permission_denied)
                return 3;
        }
        try {
            host.GetFileLine(file, 1, nullptr);
            return 4;
        } catch (const std::filesystem::filesystem_error&) {
        }
        return host.GetFileTime(host.FileToIndex(file)) == 0u ? 0 : 5;
    };
    constexpr uid_t kNobody = 65534;
    const std::optional<int> result =
        ::geteuid() == 0 ? testsupport::RunAsUser(kNobody, kNobody, body) : testsupport::RunInChild([] { return true; }, body);
    // 1: nothing thrown; 2: another file named; 3: another cause; 4: a line read; 5: a file time;
    // above 128: the read crashed.
    EXPECT_EQ(result, 0);
}

// Names taken from programs and INI files may use backslashes: every spelling the file table takes
// for one file reads that file.
TEST(FileText, BackslashedNamesReadTheSameFile)
{
    TempFolder folder;
    const std::string file = folder.Write("Prog/Part.kp", "G0 X1\nM30\n");
    const std::string backslashed = folder.path().string() + "\\Prog\\Part.kp";
    CBaseScriptApp host("none.ini");
    int length = 0, lines = 0;
    const auto text = host.GetFileText(backslashed, &length, &lines);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text.get(), "G0 X1\nM30\n");
    EXPECT_EQ(lines, 2);
    const auto line = host.GetFileLine(backslashed, 2, &length);
    ASSERT_NE(line, nullptr);
    EXPECT_STREQ(line.get(), "M30");
    const int index = host.FileToIndex(backslashed);
    EXPECT_EQ(host.IndexToFile(index), backslashed);
    EXPECT_NE(host.GetFileTime(index), 0u);
    EXPECT_EQ(host.GetFileTime(index), host.GetFileTime(host.FileToIndex(file)));
}

// A backslash is a byte of a file name: a name that names a file as it stands is read, indexed,
// timed and found as that file, never as the other file its backslashes would name as separators.
TEST(FileText, ANameThatNamesAFileAsGivenIsThatFile)
{
    TempFolder folder;
    const std::string other = folder.Write("Prog/Part.kp", "G0 X9\n");
    const std::string named = folder.Write("Prog\\Part.kp", "G0 X1\nM30\n");
    const auto earlier = fs::file_time_type::clock::now() - std::chrono::hours(48);
    fs::last_write_time(other, earlier);
    CBaseScriptApp host("none.ini");

    int length = 0, lines = 0;
    const auto text = host.GetFileText(named, &length, &lines);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text.get(), "G0 X1\nM30\n");
    const auto line = host.GetFileLine(named, 2, &length);
    ASSERT_NE(line, nullptr);
    EXPECT_STREQ(line.get(), "M30");
    const int index = host.FileToIndex(named);
    EXPECT_NE(index, host.FileToIndex(other));
    EXPECT_EQ(host.IndexToFile(index), named);
    EXPECT_GT(host.GetFileTime(index), host.GetFileTime(host.FileToIndex(other)));
    EXPECT_EQ(CBaseScriptApp::SearchFile(named), named);
    EXPECT_EQ(CBaseScriptApp::SearchFirstOf({"Prog\\Part.kp"}, {folder.path()}).path, named);

    // What stands under the name is what is read, even when it is no file to read: the other file
    // does not stand in for it.
    const std::string fifo = (folder.path() / "Prog\\Pipe.kp").string();
    folder.Write("Prog/Pipe.kp", "G0 X9\n");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(host.GetFileText(fifo, nullptr, nullptr), nullptr);
    EXPECT_EQ(host.GetFileLine(fifo, 1, nullptr), nullptr);
    EXPECT_EQ(host.GetFileTime(host.FileToIndex(fifo)), 0u);
    EXPECT_EQ(CBaseScriptApp::SearchFile(fifo), "");
}

// A FIFO named as a source file would block the reader until some writer came along.
TEST(FileText, AFifoIsNoFileAndNeverBlocksTheReader)
{
    TempFolder folder;
    const std::string fifo = (folder.path() / "pipe.kp").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    CBaseScriptApp host("none.ini");
    int length = -1, lines = -1;
    EXPECT_EQ(host.GetFileText(fifo, &length, &lines), nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(lines, 0);
    EXPECT_EQ(host.GetFileLine(fifo, 1, nullptr), nullptr);
    EXPECT_EQ(host.GetFileTime(host.FileToIndex(fifo)), 0u);
    EXPECT_THROW(CFileToBuffer().Read(fifo, nullptr, nullptr), std::filesystem::filesystem_error);
}

TEST(FileText, TheReaderThrowsAFileErrorForAFileItCannotOpen)
{
    TempFolder folder;
    const std::string missing = (folder.path() / "gone.kp").string();
    try {
        CFileToBuffer().Read(missing, nullptr, nullptr);
        FAIL() << "no exception";
    } catch (const std::filesystem::filesystem_error& error) {
        EXPECT_EQ(error.path1(), std::filesystem::path(missing));
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
    }
}

TEST(FileLine, OneLineWithoutItsBreak)
{
    const struct {
        std::string text;
        int line;
        const char* expected;  // null: no line
    } cases[] = {
        {"A\r\nB\n", 1, "A"},
        {"A\r\nB\n", 2, "B"},
        {"A\r\nB\n", 3, nullptr},  // past the end
        {"A\r\nB\n", 0, nullptr},  // lines count from 1
        {"A\r\nB\n", -2, nullptr},
        {"first\nlast", 2, "last"},  // last line without a line end
        {"first\nlast", 3, nullptr},
        {"A\n\rB", 2, "B"},      // LF CR is one break
        {"A\n\nB", 2, nullptr},  // an empty line
        {"A\n\nB", 3, "B"},
        {"X1\tY2 ; Z\x01tail\n", 1, "X1\tY2 ; Z"},                    // a control byte ends the line, a tab does not
        {"P1=\"\xC5\xBE\xC3\xA1\"\n", 1, "P1=\"\xC5\xBE\xC3\xA1\""},  // UTF-8 bytes belong to the line
        {"", 1, nullptr},
    };
    TempFolder folder;
    CBaseScriptApp host("none.ini");
    int serial = 0;
    for (const auto& c : cases) {
        const std::string file = folder.Write("case" + std::to_string(serial++) + ".kp", c.text);
        int length = -1;
        const auto line = host.GetFileLine(file, c.line, &length);
        if (!c.expected) {
            EXPECT_EQ(line, nullptr) << c.text << " line " << c.line;
            EXPECT_EQ(length, 0);
            continue;
        }
        ASSERT_NE(line, nullptr) << c.text << " line " << c.line;
        EXPECT_STREQ(line.get(), c.expected);
        EXPECT_EQ(length, static_cast<int>(std::strlen(c.expected)));
        EXPECT_NE(host.GetFileLine(file, c.line, nullptr), nullptr);  // no length wanted
    }
}

TEST(FileLine, ALongLineIsCutAt2047BytesOnACharacterBoundary)
{
    TempFolder folder;
    CBaseScriptApp host("none.ini");
    const std::string ascii = folder.Write("long.kp", std::string(3000, 'x') + "\nB\n");
    int length = 0;
    auto line = host.GetFileLine(ascii, 1, &length);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(length, 2047);
    EXPECT_EQ(std::strlen(line.get()), 2047u);

    // "ž" is two bytes; 2046 x's put its first byte at the limit.
    const std::string utf8 = folder.Write("wide.kp", std::string(2046, 'x') + "\xC5\xBE" + "yyy\n");
    line = host.GetFileLine(utf8, 1, &length);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(length, 2046);
}

}  // namespace

// The shared policies of paths and text: backslashes as separators, the file look-up that tries
// the exact name before one in another case, the ASCII and hexadecimal helpers, and the
// "file(line): message" form.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/foundation/source_message.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

class FileLookUp : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() / ("zelvo-paths-" + std::to_string(::getpid()));
        fs::create_directories(folder / "Sub.SET");  // a folder is never the file looked for
        std::ofstream(folder / "Program.SET") << "x";
        std::ofstream(folder / "exact.kp") << "x";
        std::ofstream(folder / "EXACT.KP") << "x";
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
};

TEST_F(FileLookUp, ExactNameFirstThenAnotherCaseInTheSameFolder)
{
    EXPECT_EQ(platform::FindFileNoCase(folder / "exact.kp"), folder / "exact.kp");
    EXPECT_EQ(platform::FindFileNoCase(folder / "EXACT.KP"), folder / "EXACT.KP");
    EXPECT_EQ(platform::FindFileNoCase(folder / "program.set"), folder / "Program.SET");
    EXPECT_EQ(platform::FindFileNoCase(folder / "sub.set"), fs::path());
    EXPECT_EQ(platform::FindFileNoCase(folder / "missing.kp"), fs::path());
    EXPECT_EQ(platform::FindFileNoCase(folder / "nowhere" / "Program.SET"), fs::path());
}

TEST_F(FileLookUp, OneSearchGivesTheSameAnswersAndReadsEachFolderOnce)
{
    platform::FileNoCaseSearch search;
    for (const fs::path& file : {folder / "exact.kp", folder / "EXACT.KP", folder / "program.set", folder / "sub.set",
                                 folder / "missing.kp", folder / "nowhere" / "Program.SET", folder / "PROGRAM.set"})
        EXPECT_EQ(search.Find(file), platform::FindFileNoCase(file)) << file;

    // A file made after its folder was read is found under its own name, not under another case.
    std::ofstream(folder / "Late.kp") << "G0";
    EXPECT_EQ(search.Find(folder / "Late.kp"), folder / "Late.kp");
    EXPECT_EQ(search.Find(folder / "late.kp"), fs::path());
    EXPECT_EQ(platform::FindFileNoCase(folder / "late.kp"), folder / "Late.kp");
}

// A backslash is a byte of a name: a name that names something as it stands is that, whatever
// another file its backslashes read as separators would name; only a name that names nothing keeps
// the stored names' separators.
TEST_F(FileLookUp, ANameThatNamesAFileAsGivenIsThatFile)
{
    fs::create_directories(folder / "x");
    std::ofstream(folder / "x" / "y.kp") << "other";
    std::ofstream(folder / "x\\y.kp") << "named";
    std::ofstream(folder / "only\\given.kp") << "named";
    ASSERT_EQ(::mkfifo((folder / "x\\pipe.kp").c_str(), 0600), 0);
    std::ofstream(folder / "x" / "pipe.kp") << "other";
    fs::create_symlink(folder / "gone.kp", folder / "x\\link.kp");
    std::ofstream(folder / "x" / "link.kp") << "other";
    const std::string base = folder.string();
    const struct {
        std::string name;
        std::string named;
    } cases[] = {
        {base + "/x\\y.kp", base + "/x\\y.kp"},
        {base + "/only\\given.kp", base + "/only\\given.kp"},
        {base + "/x\\pipe.kp", base + "/x\\pipe.kp"},  // no regular file, but what the name names
        {base + "/x\\link.kp", base + "/x\\link.kp"},  // a link to nothing is still there
        {base + "\\Program.SET", base + "/Program.SET"},
        {base + "\\x\\missing.kp", base + "/x/missing.kp"},
        {".\\System\\Lib", "./System/Lib"},
        {base + "/exact.kp", base + "/exact.kp"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::NamedFile(c.name), c.named) << c.name;

    // In a folder, as a search of the name there takes it.
    EXPECT_EQ(platform::NamedFile("x\\y.kp", folder), (folder / "x\\y.kp").string());
    EXPECT_EQ(platform::NamedFile("x\\missing.kp", folder), (folder / "x/missing.kp").string());
    EXPECT_EQ(platform::NamedFile("exact.kp", folder), (folder / "exact.kp").string());
}

TEST(PathText, BackslashesBecomeSlashes)
{
    EXPECT_EQ(platform::WithSlashes("C:\\Programs\\LIB\\L100.kp"), "C:/Programs/LIB/L100.kp");
    EXPECT_EQ(platform::WithSlashes("already/plain"), "already/plain");
    EXPECT_EQ(platform::WithSlashes(""), "");
}

TEST(AsciiText, CaseAndHexadecimalDigitsIgnoreTheLocale)
{
    struct Case {
        char c;
        int hex;
        char upper;
    };
    const Case kCases[] = {
        {'0', 0, '0'},  {'9', 9, '9'},  {'a', 10, 'A'}, {'F', 15, 'F'}, {'f', 15, 'F'},
        {'g', -1, 'G'}, {'G', -1, 'G'}, {'z', -1, 'Z'}, {' ', -1, ' '}, {'\xE9', -1, '\xE9'},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(platform::HexDigitValue(c.c), c.hex) << c.c;
        EXPECT_EQ(platform::IsHexDigit(c.c), c.hex >= 0) << c.c;
        EXPECT_EQ(platform::AsciiUpper(c.c), c.upper) << c.c;
    }
    EXPECT_TRUE(platform::EqualsNoCase("Zelvo.INI", "zelvo.ini"));
}

TEST(SourceMessageText, FileLineAndMessage)
{
    EXPECT_EQ(SourceMessage("prog.kp", 7, "Dělení nulou"), "prog.kp(7): Dělení nulou");
    EXPECT_EQ(SourceMessage("", 0, "x"), "(0): x");
}

}  // namespace

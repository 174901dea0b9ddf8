// The developer tool zelvo-compile: errors and warnings on stderr as the host shows them, the
// listing on stdout, and its exit codes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/compiler/compiler_fixture.h"
#include "tests/support/sealed_folder.h"

using namespace compiler_test;
namespace fs = std::filesystem;

namespace {

struct ToolResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// shell: commands run before the tool in its shell (a file-size limit).
ToolResult RunTool(const fs::path& folder, const std::string& arguments, const std::string& shell = std::string())
{
    const fs::path errFile = folder / "stderr.txt";
    // Run in the folder: a debug compile's expression dumps land in the current folder.
    const std::string command = "cd '" + folder.string() + "' && " + shell + std::string(ZELVO_BIN_DIR) +
                                "/zelvo-compile " + arguments + " 2>'" + errFile.string() + "'";
    ToolResult result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return result;
    std::array<char, 4096> buffer;
    while (size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        result.out.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.err = ReadFile(errFile);
    return result;
}

struct ToolCase {
    const char* name;
    const char* arguments;  // "PROG" stands for the program
    const char* text;
    int exitCode;
    const char* err;  // "PROG" stands for the program's path
    const char* out;
};

class ZelvoCompileTool : public ::testing::TestWithParam<ToolCase> {};

std::string Replace(std::string text, const std::string& what, const std::string& with)
{
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

TEST_P(ZelvoCompileTool, PrintsWhatTheHostShows)
{
    const ToolCase& c = GetParam();
    TempFolder folder;
    const std::string program = fs::canonical(folder.Write("prog.kp", c.text)).string();
    const ToolResult result = RunTool(folder.path(), Replace(c.arguments, "PROG", "'" + program + "'"));
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    EXPECT_EQ(result.err, Replace(c.err, "PROG", program));
    EXPECT_EQ(result.out, c.out);
    // A listing alone leaves nothing next to the program.
    if (std::string(c.arguments).find("--debug") == std::string::npos) {
        EXPECT_FALSE(fs::exists(program + ".exp"));
        EXPECT_FALSE(fs::exists(program + ".o"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ZelvoCompileTool,
    ::testing::Values(
        ToolCase{"Compiles", "PROG", "G0 X1\nG1 X2\n", 0, "", ""},
        ToolCase{"Listing", "--listing PROG", "G0 X1\nG1 X2\n", 0, "",
                 "   0  1     1 G0\t\tX1\t\t\n   1  1     2 G1\t\tX2\t\t\n   2  1     3 END\n\n"},
        ToolCase{"WarningStillCompiles", "PROG", "G0 X1\nK10\n", 0, "PROG(2): Neznámý text K10\n", ""},
        ToolCase{"CompileError", "--listing PROG", "G0 X1\nEND\n", 1, "PROG(2): END bez IF, FOR nebo WHILE\n", ""},
        ToolCase{"PreprocessorError", "--listing PROG", "// $$UseCPP\n#define X0 X10\n#error broken here\nG0 X0\n", 1,
                 "PROG(3): Preprocessor syntax error: 'PROG(3) : #error broken here'\n", ""},
        ToolCase{"PreprocessorWarning", "--listing PROG", "// $$UseCPP\nG0 X1\n#warning take care\nG1 X2\n", 0,
                 "PROG(3): Upozornění preprocesoru: #warning take care\n",
                 "   0  1     2 G0\t\tX1\t\t\n   1  1     4 G1\t\tX2\t\t\n   2  1     5 END\n\n"},
        ToolCase{"LineNumbersStopAtTheTopOfTheRange", "--listing PROG", "#line 2147483647\nG0 X1\n\nG1 X2\n", 0, "",
                 "   0  1 2147483647 G0\t\tX1\t\t\n   1  1 2147483647 G1\t\tX2\t\t\n   2  1 2147483647 END\n\n"},
        ToolCase{"PreprocessorErrorAtTheTopOfTheRange", "PROG", "// $$UseCPP\n#line 2147483647\n\n#error x\n", 1,
                 "PROG(2147483647): Preprocessor syntax error: 'PROG(2147483647) : #error x'\n", ""},
        ToolCase{"PreprocessorWarningAtTheTopOfTheRange", "--listing PROG",
                 "// $$UseCPP\n#line 2147483646\n\n\n#warning w\nG0 X1\n", 0,
                 "PROG(2147483647): Upozornění preprocesoru: #warning w\n",
                 "   0  1 2147483647 G0\t\tX1\t\t\n   1  1 2147483647 END\n\n"},
        ToolCase{"LineMarkerOutOfRange", "PROG", "G0\n#line 3000000000\nG0 X1\n", 1,
                 "PROG(2): Číslo řádku 3000000000 v direktivě #line je mimo rozsah (nejvýše 2147483647)\n", ""},
        ToolCase{"CallOfBlockNumberOutOfRange", "PROG", "CALL 2147483648\nM30\n", 1,
                 "PROG(1): Řádek N 2147483648 je mimo rozsah (nejvýše 2147483647)\n", ""},
        ToolCase{"ByteOrderMarkIsSkipped", "--listing PROG", "\xEF\xBB\xBFG0 X1\nG1 X2\n", 0, "",
                 "   0  1     1 G0\t\tX1\t\t\n   1  1     2 G1\t\tX2\t\t\n   2  1     3 END\n\n"},
        ToolCase{"ByteOrderMarkBeforeThePreprocessorMarker", "--listing PROG",
                 "\xEF\xBB\xBF// $$UseCPP\n#define A 1\nG0 X A\n", 0, "",
                 "   0  1     3 G0\t\tX1\t\t\n   1  1     4 END\n\n"},
        ToolCase{"ConditionalInTheMiddleOfAConditional", "--listing PROG",
                 "// $$UseCPP\n#if 1 ? 1 ? 2 : 3 : 4\nG0 X1\n#endif\n", 0, "",
                 "   0  1     3 G0\t\tX1\t\t\n   1  1     5 END\n\n"},
        ToolCase{"NoFile", "", "", 2, "usage: zelvo-compile [--listing] [--debug] FILE\n", ""},
        ToolCase{"UnknownOption", "--fast PROG", "G0", 2, "usage: zelvo-compile [--listing] [--debug] FILE\n", ""},
        ToolCase{"TwoFiles", "PROG PROG", "G0", 2, "usage: zelvo-compile [--listing] [--debug] FILE\n", ""},
        ToolCase{"MissingFile", "PROG.none", "G0", 2, "zelvo-compile: cannot read PROG.none: No such file or directory\n", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// What the compile was asked to write and could not (a debug file whose name a folder has taken,
// standard output on a full disk) fails the tool, and says what was lost.
TEST(ZelvoCompileOutput, OutputThatCannotBeWrittenFailsTheCompile)
{
    const struct {
        const char* name;
        const char* arguments;  // "PROG" stands for the program
        const char* text;
        const char* takenName;  // a folder (or a FIFO) in the way of PROG + this, or null
        bool fifo;
        std::vector<std::string> said;  // "PROG" stands for the program's path
        const char* notSaid;
    } cases[] = {
        {"listing",
         "--debug PROG",
         "G0 X1\n",
         ".exp",
         false,
         {"zelvo-compile: Soubor PROG.exp nelze zapsat: není to obyčejný soubor.\n"},
         "Cannot write"},
        {"preprocessor output",
         "--debug PROG",
         "// $$UseCPP\nG0 X1\n",
         ".o",
         false,
         {"zelvo-compile: Soubor PROG.o nelze zapsat: není to obyčejný soubor.\n"},
         "Cannot write"},
        // A FIFO is refused without waiting for a reader (a compile that waited would never end).
        {"listing into a FIFO",
         "--debug PROG",
         "G0 X1\n",
         ".exp",
         true,
         {"zelvo-compile: Soubor PROG.exp nelze zapsat: není to obyčejný soubor.\n"},
         nullptr},
        {"preprocessor output into a FIFO",
         "--debug PROG",
         "// $$UseCPP\nG0 X1\n",
         ".o",
         true,
         {"zelvo-compile: Soubor PROG.o nelze zapsat: není to obyčejný soubor.\n"},
         nullptr},
        {"standard output",
         "--listing PROG >/dev/full",
         "G0 X1\n",
         nullptr,
         false,
         {"zelvo-compile: cannot write standard output: No space left on device\n"},
         nullptr},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        const std::string program = fs::canonical(folder.Write("prog.kp", c.text)).string();
        if (c.takenName && c.fifo)
            ASSERT_EQ(::mkfifo((program + c.takenName).c_str(), 0600), 0) << c.name;
        else if (c.takenName)
            fs::create_directory(program + c.takenName);
        const ToolResult result = RunTool(folder.path(), Replace(c.arguments, "PROG", "'" + program + "'"));
        EXPECT_EQ(result.exitCode, 1) << c.name << ": " << result.err;
        for (const std::string& text : c.said)
            EXPECT_NE(result.err.find(Replace(text, "PROG", program)), std::string::npos)
                << c.name << ": " << result.err;
        if (c.notSaid) {
            EXPECT_EQ(result.err.find(c.notSaid), std::string::npos) << c.name << ": " << result.err;
        }
    }
}

// In a folder that takes no new file, the listing and the preprocessor's output of an earlier
// compile are written again in place; where there is none, the refusal names the folder.
TEST(ZelvoCompileOutput, DebugFilesAreWrittenInPlaceWhereTheFolderTakesNoNewFile)
{
    TempFolder folder;
    const std::string program = fs::canonical(folder.Write("closed/prog.kp", "// $$UseCPP\nG0 X1\n")).string();
    const std::string closed = fs::path(program).parent_path().string();
    const std::string arguments = "--debug '" + program + "'";
    ToolResult result = RunTool(folder.path(), arguments);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string listing = ReadFile(program + ".exp");
    const std::string preprocessed = ReadFile(program + ".o");
    ASSERT_NE(listing, "");
    for (const char* suffix : {".exp", ".o"})
        std::ofstream(program + suffix) << "written by an earlier compile, and longer than the new\n";
    {
        testsupport::SealedFolder sealed(closed);
        if (!sealed.sealed())
            GTEST_SKIP() << sealed.why();
        result = RunTool(folder.path(), arguments);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(ReadFile(program + ".exp"), listing);
        EXPECT_EQ(ReadFile(program + ".o"), preprocessed);
    }
    fs::remove(program + ".exp");
    testsupport::SealedFolder sealed(closed);
    result = RunTool(folder.path(), arguments);
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find("zelvo-compile: Soubor " + program + ".exp nelze zapsat: do složky " + closed +
                              " nelze zapisovat ("),
              std::string::npos)
        << result.err;
    EXPECT_FALSE(fs::exists(program + ".exp"));
}

// A debug compile dumps each expression and condition into the current folder; a dump that cannot
// be written there (a folder that takes no new file, a file-size limit) is named as the listing's
// refusal is, fails the compile's result, and leaves no part of it: the dumps of an earlier compile
// keep their text, and no new one is taken for whole.
TEST(ZelvoCompileOutput, DumpsThatCannotBeWrittenAreNamedAndFailTheCompile)
{
    TempFolder folder;
    const std::string program =
        fs::canonical(folder.Write("closed/prog.kp", "G0 X1\nP1 = 2 * 3\nIF P1 > 2 THEN\nG0 X2\nEND\n")).string();
    const std::string closed = fs::path(program).parent_path().string();
    const std::string inClosed = "cd '" + closed + "' && ";
    const std::string arguments = "--debug '" + program + "'";
    ToolResult result = RunTool(folder.path(), arguments, inClosed);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string expression = ReadFile(closed + "/2.0.expr");
    const std::string condition = ReadFile(closed + "/3.0.cond");
    ASSERT_NE(expression, "");
    ASSERT_NE(condition, "");
    {
        testsupport::SealedFolder sealed(closed);
        if (!sealed.sealed())
            GTEST_SKIP() << sealed.why();
        result = RunTool(folder.path(), arguments, inClosed);
    }
    EXPECT_EQ(result.exitCode, 1) << result.err;
    for (const char* dump : {"/2.1.expr", "/3.1.cond"}) {
        EXPECT_NE(result.err.find("zelvo-compile: Soubor " + closed + dump + " nelze zapsat: do složky " + closed +
                                  " nelze zapisovat ("),
                  std::string::npos)
            << result.err;
        EXPECT_FALSE(fs::exists(closed + dump));
    }
    EXPECT_EQ(result.err.find(".exp nelze zapsat"), std::string::npos) << "the listing is written in place";
    EXPECT_EQ(ReadFile(closed + "/2.0.expr"), expression);
    EXPECT_EQ(ReadFile(closed + "/3.0.cond"), condition);

    // A dump longer than the file-size limit (2 blocks of 512 bytes) is not left cut at the limit.
    std::string sum = "P1 = 1";
    for (int i = 0; i < 200; ++i)
        sum += " + 1";
    const std::string summing = fs::canonical(folder.Write("sum.kp", "G0 X1\n" + sum + "\n")).string();
    result = RunTool(folder.path(), "--debug '" + summing + "'", "ulimit -f 2; ");
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find("zelvo-compile: Soubor " + fs::canonical(folder.path()).string() +
                              "/2.0.expr nelze zapsat: File too large.\n"),
              std::string::npos)
        << result.err;
    EXPECT_FALSE(fs::exists(folder.path() / "2.0.expr"));
}

// A backslash is a byte of a file name: the program named is compiled, whether or not its
// backslashes read as separators would name another file.
TEST(ZelvoCompileOutput, ABackslashedNameCompilesTheFileOfThatName)
{
    TempFolder folder;
    const std::string program = fs::canonical(folder.Write("x\\y.kp", "G0 X1\nK10\n")).string();
    for (const bool otherFile : {false, true}) {
        SCOPED_TRACE(otherFile ? "with x/y.kp" : "alone");
        if (otherFile)
            folder.Write("x/y.kp", "G0 X1\nEND\n");
        const ToolResult result = RunTool(folder.path(), "'" + program + "'");
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err, program + "(2): Neznámý text K10\n");
    }
}

// A preprocessed program's listing goes beside it under its own name, and its messages name it,
// whatever its path holds: quotes, control bytes, more bytes than a path once had.
TEST(ZelvoCompileOutput, APreprocessedProgramKeepsItsPathWhole)
{
    const std::string text = "// $$UseCPP\n#define X0 X10\nG0 X0\nK10\n";
    for (const std::string& name :
         {std::string("q\"uote.kp"), std::string("tab\tname.kp"), std::string(250, 'd') + "/prog.kp"}) {
        SCOPED_TRACE(name);
        TempFolder folder;
        const std::string program = fs::canonical(folder.Write(name, text)).string();
        const ToolResult result = RunTool(folder.path(), "--debug '" + program + "'");
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err, program + "(4): Neznámý text K10\n");
        EXPECT_EQ(ReadFile(program + ".exp"), "   0  1     3 G0\t\tX10\t\t\n   1  1     5 END\n\n");
        // Nothing else is written: no listing under a name cut short or cut at a quote.
        std::vector<std::string> written;
        for (const auto& entry : fs::recursive_directory_iterator(folder.path())) {
            const std::string extension = entry.path().extension().string();
            if (entry.is_regular_file() && extension != ".expr" && extension != ".cond")
                written.push_back(fs::relative(entry.path(), folder.path()).string());
        }
        std::vector<std::string> expected{name, name + ".exp", name + ".o", "stderr.txt"};
        std::sort(written.begin(), written.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(written, expected);
    }
}

// A file-size limit (ulimit -f) is a write that fails, as a full disk is: the tool says which file
// it could not write and exits with its code for output not written, leaving no temporary file and
// no listing cut at the limit; the signal of the limit never ends it.
TEST(ZelvoCompileOutput, AFileSizeLimitFailsTheWriteNamingTheFile)
{
    // Its preprocessor output fits in the limit below, its listing not.
    std::string text = "// $$UseCPP\n";
    for (int i = 0; i < 100; ++i)
        text += "G0 X" + std::to_string(i) + "\n";
    const struct {
        const char* arguments;          // "PROG" stands for the program
        const char* said;               // "PROG" stands for the program's path
        std::vector<std::string> left;  // what the folder holds afterwards
    } cases[] = {
        {"--debug PROG",
         "zelvo-compile: Soubor PROG.exp nelze zapsat: File too large.\n",
         {"prog.kp", "prog.kp.o", "stderr.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        TempFolder folder;
        const std::string program = fs::canonical(folder.Write("prog.kp", text)).string();
        // 2 blocks of 512 bytes, the unit of the shell's ulimit.
        const ToolResult result =
            RunTool(folder.path(), Replace(c.arguments, "PROG", "'" + program + "'"), "ulimit -f 2; ");
        EXPECT_EQ(result.exitCode, 1) << result.err;
        EXPECT_NE(result.err.find(Replace(c.said, "PROG", program)), std::string::npos) << result.err;
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(folder.path())) {
            // The expression dumps of a debug compile are not what it was asked to write.
            if (entry.path().extension() != ".expr" && entry.path().extension() != ".cond")
                left.push_back(entry.path().filename().string());
        }
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, c.left);
    }
}

// --listing alone prints the listing of the program just compiled and touches nothing beside the
// program: a listing or preprocessor output that stood there (or the file a link there leads to)
// stays as it was, also where a listing could not be written there; what it prints is never the
// text that stood there, and a program that does not compile prints nothing.
TEST(ZelvoCompileOutput, AListingAloneLeavesWhatStandsBesideTheProgram)
{
    const std::string compiles = "G0 X1\nG1 X2\n";
    const std::string listing = "   0  1     1 G0\t\tX1\t\t\n   1  1     2 G1\t\tX2\t\t\n   2  1     3 END\n\n";
    const struct {
        const char* name;
        std::string program;
        bool readOnly;  // the listing that stands there may not be written
        bool linked;    // what stands there is a link to another file
    } cases[] = {
        {"a listing of its own", compiles, false, false},
        {"a read-only listing", compiles, true, false},
        {"a link", compiles, false, true},
        {"a program that does not compile", "G0 X1\nEND\n", false, false},
    };
    const std::string earlier = "an earlier listing\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string program = fs::canonical(folder.Write("prog.kp", c.program)).string();
        const fs::path other = folder.Write("notes.txt", earlier);
        if (c.linked)
            fs::create_symlink(other, program + ".exp");
        else
            std::ofstream(program + ".exp") << earlier;
        if (c.readOnly)
            fs::permissions(program + ".exp", fs::perms::owner_read, fs::perm_options::replace);
        std::ofstream(program + ".o") << "earlier output\n";
        const ToolResult result = RunTool(folder.path(), "--listing '" + program + "'");
        EXPECT_EQ(result.exitCode, c.program == compiles ? 0 : 1) << result.err;
        EXPECT_EQ(result.out, c.program == compiles ? listing : "");
        EXPECT_EQ(ReadFile(program + ".exp"), earlier);
        EXPECT_EQ(fs::is_symlink(program + ".exp"), c.linked);
        EXPECT_EQ(ReadFile(other), earlier);
        EXPECT_EQ(ReadFile(program + ".o"), "earlier output\n");
    }

    // A preprocessed program with a listing larger than a file-size limit (ulimit -f, blocks of 512
    // bytes) lets: its listing is printed whole, and neither it nor the preprocessor's output is
    // written beside the program.
    std::string text = "// $$UseCPP\n";
    for (int i = 0; i < 100; ++i)
        text += "G0 X" + std::to_string(i) + "\n";
    TempFolder folder;
    const std::string program = fs::canonical(folder.Write("prog.kp", text)).string();
    const ToolResult result = RunTool(folder.path(), "--listing '" + program + "'", "ulimit -f 2; ");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_GT(result.out.size(), 1024u);
    EXPECT_EQ(result.out.rfind("   0  1     2 G0\t\tX0\t\t\n", 0), 0u) << result.out.substr(0, 80);
    EXPECT_NE(result.out.find("  99  1   101 G0\t\tX99\t\t\n 100  1   102 END\n\n"), std::string::npos);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder.path()))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"prog.kp", "stderr.txt"}));
}

// What --debug writes beside a program may be read by no one who may not read the program, and
// never goes where a link under its name leads: such a link is refused by name, and the file it
// leads to keeps its bytes.
TEST(ZelvoCompileOutput, DebugOutputIsNoMoreReadableThanTheProgramAndNeverWrittenThroughALink)
{
    const std::string text = "// $$UseCPP\nG0 X1\n";
    TempFolder folder;
    const std::string program = fs::canonical(folder.Write("prog.kp", text)).string();
    fs::permissions(program, fs::perms(0600), fs::perm_options::replace);
    ToolResult result = RunTool(folder.path(), "--debug '" + program + "'", "umask 022; ");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    for (const char* suffix : {".exp", ".o"}) {
        EXPECT_EQ(fs::status(program + suffix).permissions(), fs::perms(0600)) << suffix;
        EXPECT_NE(ReadFile(program + suffix), "") << suffix;
    }

    const fs::path other = folder.Write("notes.txt", "the user's notes\n");
    for (const char* suffix : {".exp", ".o"}) {
        fs::remove(program + suffix);
        fs::create_symlink(other, program + suffix);
    }
    result = RunTool(folder.path(), "--debug '" + program + "'");
    EXPECT_EQ(result.exitCode, 1) << result.err;
    for (const char* suffix : {".exp", ".o"}) {
        EXPECT_NE(
            result.err.find("zelvo-compile: Soubor " + program + suffix + " nelze zapsat: není to obyčejný soubor.\n"),
            std::string::npos)
            << result.err;
        EXPECT_TRUE(fs::is_symlink(program + suffix)) << suffix;
    }
    EXPECT_EQ(ReadFile(other), "the user's notes\n");
}

}  // namespace

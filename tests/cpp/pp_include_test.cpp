// Include search (#import, #include_next, chains from options and the environment), once-only
// files, dependency output and the option words of the preprocessor.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "tests/cpp/pp_test_util.h"

namespace {

// Runs small programs through the preprocessor and compares its output, messages and result code
// with exact text or with fragments of it. Most programs are given the name of a file in the test
// data folder, so quoted names are found beside it, while the program text itself comes from the
// string in the test. Tests that need special files, a terminal or environment variables set them
// up first and undo that at the end. The option words are covered by a table of cases that one
// parameterized test runs.
const std::string kDir = std::string(ZELVO_TEST_DATA_DIR) + "/cpp";
const std::string kMain = kDir + "/main.kp";

// Counts occurrences by searching again one character after each hit, so overlapping matches count
// too: "aa" occurs twice in "aaa".
size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Environment variables are process-wide: each test restores what it set.
class EnvGuard {
public:
    EnvGuard(const char* name, const std::string& value) : m_name(name)
    {
        // The old value is copied before setenv, which may invalidate the pointer getenv returned.
        // The flag is separate from the text because a variable set to an empty string must be
        // restored as empty, not removed.
        if (const char* old = std::getenv(name))
            m_old = old, m_had = true;
        setenv(name, value.c_str(), 1);
    }
    // Runs also when a fatal assertion leaves the test early, so a failed test does not pass its
    // environment on to the next one.
    ~EnvGuard()
    {
        if (m_had)
            setenv(m_name, m_old.c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the guard; the tests pass string
    // literals.
    const char* m_name;
    std::string m_old;
    bool m_had = false;
};

TEST(Include, ImportReadsFileBetweenMarkers)
{
    PpResult r = RunPp("#import \"a.h\"\nx\n", kMain.c_str());
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.out, "#line 1 \"" + kMain + "\" 0\n" + "#line 1 \"" + kDir + "/a.h\" 0\nA_BODY\n" + "#line 1 \"" +
                         kMain + "\" 13\n\nx\n");
    EXPECT_EQ(r.err, kMain + "(1) : warning: #import is obsolete, use an #ifndef wrapper in the header file\n");
}

TEST(Include, ImportTwiceReadsOnceAndWarnsOnce)
{
    PpResult r = RunPp("#import \"a.h\"\n#import \"a.h\"\n", kMain.c_str());
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(Count(r.out, "A_BODY"), 1u);
    EXPECT_EQ(Count(r.err, "#import is obsolete"), 1u);
}

TEST(Include, GuardedFileIsReadOnce)
{
    // #import would by itself read a file once, so #include_next is used to show that the guard in
    // the header does the work. The directive warns on both lines, even though the second one
    // reads nothing.
    PpResult r = RunPp("#include_next \"guard.h\"\n#include_next \"guard.h\"\nG_H\n", kMain.c_str());
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(Count(r.out, "guarded"), 1u);
    EXPECT_EQ(Count(r.err, "#include_next in primary source file"), 2u);
}

TEST(Include, PragmaOnceFileIsReadOnce)
{
    // -w silences the warnings about #include_next in the main text, which are not the subject
    // here.
    PpResult r = RunPp("#include_next \"once.h\"\n#include_next \"once.h\"\n", kMain.c_str(), {"-w"});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(Count(r.out, "once_body"), 1u);
}

TEST(Include, IncludeNextContinuesAlongTheChain)
{
    std::string first = kDir + "/first", second = kDir + "/second";
    // Both spellings of the option are covered, the directory as a word of its own and joined to
    // -I. The joined string is a temporary that lives until the end of this full expression, hence
    // long enough for the run.
    PpResult r = RunPp("#import <x.h>\n", kMain.c_str(), {"-w", "-I", first.c_str(), ("-I" + second).c_str()});
    EXPECT_EQ(r.rc, 0) << r.err;
    size_t a = r.out.find("first\n"), b = r.out.find("second\n");
    // These must be fatal: with a missing text the comparison of positions below would say nothing
    // about the order.
    ASSERT_NE(a, std::string::npos) << r.out;
    ASSERT_NE(b, std::string::npos) << r.out;
    EXPECT_LT(a, b);
    EXPECT_NE(r.out.find("#line 1 \"" + second + "/x.h\" 0\n"), std::string::npos) << r.out;
}

TEST(Include, ErrorInNestedFileNamesFileLineAndChain)
{
    PpResult r = RunPp("a\n\n#import \"nest.h\"\nb\n", kMain.c_str(), {"-w"});
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.err.find("In file included from " + kDir + "/nest.h:(1)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("from " + kMain + ":(3)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(kDir + "/err.h(2) : #error in header\n"), std::string::npos) << r.err;
    // The compiler reports the failed run at the line of the program that leads to the error.
    EXPECT_EQ(r.line, 2);
    // Line numbering of the main text resumes after the files.
    EXPECT_NE(r.out.find("#line 3 \"" + kMain + "\" 19\n\nb\n"), std::string::npos) << r.out;
}

TEST(Include, CallLeftOpenAtEndOfFileStillReturnsToIncludingFile)
{
    // The header opens a call of f and ends before closing it. The error belongs to the header,
    // and the main text must not be swallowed as further arguments.
    PpResult r = RunPp("#define f(a, b) a b\n#import \"call_open.h\"\nb\n", kMain.c_str(), {"-w"});
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.err.find(kDir + "/call_open.h(2) : unterminated macro call\n"), std::string::npos) << r.err;
    // Without the marker the compiler would read "b" as a line of the header.
    EXPECT_NE(r.out.find("x\n#line 2 \"" + kMain + "\" "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - 3), "\nb\n") << r.out;
}

// Only a regular file is read: a device, a FIFO, a socket or a folder named by a directive is
// refused before a byte of it is read (a FIFO without waiting for a writer), at the directive.
TEST(Include, WhatIsNoRegularFileIsRefusedUnread)
{
    // The process id keeps test runs that share a temporary folder apart.
    const std::string base = testing::TempDir() + "pp_include_kinds_" + std::to_string(::getpid());
    // Leftovers must go first, because mkfifo and bind both fail on a path that already exists.
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(base + "/folder");
    const std::string fifo = base + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string socketPath = base + "/socket";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less, so that strcpy below has room for the terminating NUL.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    // Binding is what creates the socket's entry in the file system; nothing has to listen on it
    // or connect to it.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    for (const std::string& name :
         {std::string("/dev/zero"), std::string("/dev/null"), fifo, socketPath, base + "/folder"}) {
        for (const char* directive : {"#import", "#include_next"}) {
            PpResult r = RunPp(std::string(directive) + " \"" + name + "\"\nx\n", kMain.c_str(), {"-w"});
            EXPECT_EQ(r.rc, 1) << name;
            // The whole message text is compared, so a second message, for example from an
            // attempted read, would fail the test.
            EXPECT_EQ(r.err, kMain + "(1) : `" + name + "' is not a regular file\n") << directive;
            EXPECT_EQ(r.out, "#line 1 \"" + kMain + "\" 0\n\nx\n") << name;
        }
    }
    ::close(listener);
    // Closing the socket does not remove its entry from the file system; this does, together with
    // the FIFO and the folder.
    std::filesystem::remove_all(base);
}

// A terminal with a line waiting: including it leaves the line unread. (Reading it, as a device
// was read before, takes the line; the check needs no timer.)
TEST(Include, ADeviceIsNotReadAByteFrom)
{
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    // Copied at once, since ptsname may return a static buffer. The other end can be opened only
    // after grantpt and unlockpt.
    const std::string terminal = ::ptsname(master);
    // O_NONBLOCK makes the final read fail at once if the line is gone, where a blocking read
    // would hang the test.
    const int reader = ::open(terminal.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    // The newline matters: a terminal in its default line mode hands input to readers only once a
    // line is complete.
    ASSERT_EQ(::write(master, "G0 X1\n", 6), 6);

    PpResult r = RunPp("#import \"" + terminal + "\"\nx\n", kMain.c_str(), {"-w"});
    EXPECT_EQ(r.err, kMain + "(1) : `" + terminal + "' is not a regular file\n");

    // Zero filled and longer than the six bytes expected, so the text stays terminated for the
    // string comparison.
    char line[16] = {};
    EXPECT_EQ(::read(reader, line, sizeof line), 6) << "the line was read by the include";
    EXPECT_STREQ(line, "G0 X1\n");
    ::close(reader);
    ::close(master);
}

TEST(Include, NulBytesInFileAreDroppedWithWarning)
{
    // The compiler stops reading its text at a NUL; the rest of the program must still reach it.
    std::string file = testing::TempDir() + "pp_nul.h";
    {
        std::ofstream f(file, std::ios::binary);
        // The NULs are written as single characters because a string literal streamed as text
        // would end at them. The file holds a, NUL, b, newline, NUL, c, newline, which must arrive
        // as "ab" and "c" on two lines.
        f << "a" << '\0' << "b\n" << '\0' << "c\n";
    }
    PpResult r = RunPp("#include_next \"" + file + "\"\nx\n", kMain.c_str());
    std::remove(file.c_str());
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.out.find('\0'), std::string::npos);
    // The search text starts with the tail of the header's own marker, which proves that nothing
    // stands between that marker and "ab".
    EXPECT_NE(r.out.find("\" 0\nab\nc\n#line 1 \"" + kMain + "\""), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(file + "(1) : warning: null character(s) ignored\n"), std::string::npos) << r.err;
}

TEST(Include, MissingFileIsErrorWithSystemText)
{
    PpResult r = RunPp("#include_next \"nope.h\"\n", kMain.c_str(), {"-w"});
    EXPECT_EQ(r.rc, 1);
    // With -w the message is the only one, so the whole text can be compared. The reason after the
    // name is the system's wording for a file that does not exist.
    EXPECT_EQ(r.err, kMain + "(1) : nope.h: No such file or directory\n");
}

TEST(Include, BackslashesInNamesSeparateDirectories)
{
    // The program contains a single backslash, the doubled one being C++ escaping. The run must
    // find second/x.h, although a backslash is an ordinary file name character on POSIX systems.
    PpResult r = RunPp("#import \"second\\x.h\"\n", kMain.c_str(), {"-w"});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(r.out.find("second\n"), std::string::npos) << r.out;
}

TEST(Include, DirectoryOptionNamingFileIsNotADirectory)
{
    std::string plain = kDir + "/plain.txt";
    PpResult r = RunPp("x\n", kMain.c_str(), {("-I" + plain).c_str()});
    EXPECT_EQ(r.rc, 1);
    // The message carries no line number, because the fault lies in an option and not in a line of
    // the program.
    EXPECT_EQ(r.err, kMain + ": " + plain + ": Not a directory\n");
}

TEST(Include, IncludeVariableListsSystemDirectories)
{
    // Entries are separated by semicolons. The first directory does not exist and must not keep
    // the search from reaching the second.
    EnvGuard env("INCLUDE", kDir + "/missing;" + kDir + "/second");
    PpResult r = RunPp("#import <x.h>\n", kMain.c_str(), {"-w"});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(r.out.find("second\n"), std::string::npos) << r.out;
}

TEST(Include, NostdincIgnoresEnvironment)
{
    // This directory does hold an x.h, as the earlier tests show, so the error proves that
    // -nostdinc leaves the variable out of the search.
    EnvGuard env("CPATH", kDir + "/second");
    PpResult r = RunPp("#import <x.h>\n", kMain.c_str(), {"-w", "-nostdinc"});
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err, kMain + "(1) : No include path in which to find x.h\n");
}

TEST(Include, PathsAreSimplified)
{
    // A ".." removes the name before it, as in a/b/.. giving a, but stays when there is no name to
    // remove, as in ../a. At the root it is dropped. Exactly two leading slashes are kept, while
    // three become one. An empty path becomes ".", so the result is never empty in these cases.
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"./a.h", "a.h"}, {"a//b/./c", "a/b/c"}, {"a/../b", "b"}, {"../a", "../a"}, {"/../a", "/a"}, {"//x/y", "//x/y"},
        {"///x", "/x"},   {"a/", "a"},           {"", "."},       {".", "."},       {"a/b/..", "a"}, {"/", "/"}};
    for (auto& c : cases) {
        // SimplifyPath changes its argument in place, so it works on a copy of the table entry.
        std::string path = c.in;
        zpp::SimplifyPath(path);
        EXPECT_EQ(path, c.out) << c.in;
    }
}

TEST(Dependencies, UnwritableFileEndsRunNamingIt)
{
    // The folder is missing, so the file cannot be created even by a user with full rights.
    EnvGuard env("DEPENDENCIES_OUTPUT", "/nonexistent-zelvo/deps.d");
    PpResult r = RunPp("x\n", kMain.c_str());
    // A fatal end gives -1, and both texts must still be terminated so that a caller can read
    // them.
    EXPECT_EQ(r.rc, -1);
    EXPECT_NE(r.err.find("/nonexistent-zelvo/deps.d: No such file or directory"), std::string::npos) << r.err;
    EXPECT_TRUE(r.errTerminated);
    EXPECT_TRUE(r.outTerminated);
}

TEST(Dependencies, FileListsProgramAndItsIncludes)
{
    std::string deps = testing::TempDir() + "zelvo_cpp_deps.d";
    // A file left by an earlier run could otherwise satisfy the checks below.
    std::filesystem::remove(deps);
    PpResult r = RunPp("#import \"a.h\"\n", kMain.c_str(), {"-w", "-MD", deps.c_str()});
    EXPECT_EQ(r.rc, 0) << r.err;
    std::ifstream in(deps);
    std::stringstream text;
    text << in.rdbuf();
    std::string got = text.str();
    // rfind limited to position 0 is a prefix test. The target drops the folder of the program and
    // appends .o to its full name, extension included.
    EXPECT_EQ(got.rfind("main.kp.o:", 0), 0u) << got;
    EXPECT_NE(got.find(kMain), std::string::npos) << got;
    EXPECT_NE(got.find(kDir + "/a.h"), std::string::npos) << got;
    EXPECT_EQ(got.back(), '\n');
    std::filesystem::remove(deps);
}

// Unlike the cases for macros, output here includes the markers, since several options change or
// suppress them. The name becomes part of the test's name, where GoogleTest accepts only letters,
// digits and underscores.
struct OptionCase {
    const char* name;
    std::vector<const char*> options;
    std::string input;
    std::string output;  // whole output
    std::string messages;
    int rc;
};

// GoogleTest finds this by argument type and prints the short name when a case fails.
void PrintTo(const OptionCase& c, std::ostream* os)
{
    *os << c.name;
}

class OptionWords : public testing::TestWithParam<OptionCase> {};

TEST_P(OptionWords, ChangeTheRun)
{
    const OptionCase& c = GetParam();
    PpResult r = RunPp(c.input, "p.kp", c.options);
    EXPECT_EQ(r.out, c.output);
    EXPECT_EQ(r.err, c.messages);
    EXPECT_EQ(r.rc, c.rc);
    EXPECT_TRUE(r.outTerminated);
    EXPECT_TRUE(r.errTerminated);
}

// Options apply in order, so -UC removes the C that -DC=3 made. In these cases rc counts errors:
// -pedantic-errors turns both redefinition messages into errors and gives 2, while a fatal option
// fault gives -1. The question marks are escaped so that the C++ compiler does not take them for
// trigraphs. With -ifoutput the skipped group is kept between #failed and #endfailed; offset 7 is
// the end of `#if 0` after "a" and its newline, and 16 is the end of `#endif`.
INSTANTIATE_TEST_SUITE_P(
    Options, OptionWords,
    testing::Values(
        OptionCase{
            "DefineAndUndefine", {"-DA", "-D", "B=2", "-DC=3", "-UC"}, "A B C\n", "#line 1 \"p.kp\" 0\n1 2 C\n", "", 0},
        OptionCase{"NoLineMarkers", {"-P"}, "a /*\n\n\n\n\n\n\n\n\n*/ b\nc\n", "a   b\nc\n", "", 0},
        OptionCase{"KeepComments", {"-C", "-P"}, "a /* c */ b // d\n", "a /* c */ b // d\n", "", 0},
        OptionCase{"Trigraphs", {"-trigraphs", "-P"}, "?\?=define X 1\nX ?\?( ?\?)\n", "\n1 [ ]\n", "", 0},
        OptionCase{"TrigraphWarnings",
                   {"-Wall", "-P"},
                   "a ?\?< b\n",
                   "a ?\?< b\n",
                   "p.kp(1) : warning: trigraph ?\?< encountered\n",
                   0},
        OptionCase{"InhibitWarnings", {"-w", "-P"}, "#warning x\n", "\n", "", 0},
        OptionCase{"WarningsAsErrors", {"-Werror", "-P"}, "#warning x\n", "\n", "p.kp(1) : warning: #warning x\n", 1},
        OptionCase{"PedanticErrors",
                   {"-pedantic-errors", "-P"},
                   "#define X 1\n#define X 2\n",
                   "\n\n",
                   "p.kp(2) : `X' redefined\np.kp(1) : this is the location of the previous definition\n",
                   2},
        OptionCase{"UnknownWordStopsOptions", {"-bogus", "-DX"}, "X\n", "#line 1 \"p.kp\" 0\nX\n", "", 0},
        OptionCase{"Traditional",
                   {"-traditional", "-P"},
                   "#define s(x) \"x\"\ns(ab) __STDC__\n",
                   "\n\"ab\" __STDC__\n",
                   "",
                   0},
        OptionCase{"C89HasNoLineComments", {"-lang-c89", "-P"}, "a // b\n", "a // b\n", "", 0},
        OptionCase{"SkippedGroupsInOutputKeepNumbering",
                   {"-ifoutput"},
                   "a\n#if 0\nb\n#endif\nd\n",
                   "#line 1 \"p.kp\" 0\na\n#failed\n#line 2 \"p.kp\" 7\n\nb\n#endfailed\n#line 4 \"p.kp\" 16\n\nd\n",
                   "",
                   0},
        OptionCase{"InputAndOutputNames", {"-P", "in.c", "out.c"}, "x\n", "x\n", "", 0},
        OptionCase{"ThirdNameIsTooMany",
                   {"in.c", "out.c", "more.c"},
                   "never read\n",
                   "",
                   "p.kp: Usage: p.kp [switches] input output\np.kp: Too many arguments\n",
                   -1},
        OptionCase{"OutputTwiceIsFatal",
                   {"-o", "a", "-o", "b"},
                   "never read\n",
                   "",
                   "p.kp: Output filename specified twice\n",
                   -1},
        OptionCase{
            "MissingDirectoryIsFatal", {"-I"}, "x\n", "", "p.kp: Directory name missing after `-I' option\n", -1},
        OptionCase{"MissingMacroIsFatal", {"-D"}, "x\n", "", "p.kp: Macro name missing after -D option\n", -1},
        OptionCase{
            "MissingGeneratedNeedsM", {"-MG"}, "x\n", "", "p.kp: -MG must be specified with one of -M or -MM\n", 1},
        OptionCase{"DumpDefinesKeepsThemInOutput", {"-dD", "-P"}, "#define X 1\nX\n", "#define X 1\n1\n", "", 0},
        OptionCase{"NoDollarsInNames", {"-$", "-P", "-DA=1"}, "$A A$\n", "$1 1$\n", "", 0}),
    [](const testing::TestParamInfo<OptionCase>& info) { return info.param.name; });

TEST(Options, HelpEndsRunWithoutEscaping)
{
    // The help request must come back as a result code; a call of exit inside the preprocessor
    // would end the whole test program.
    PpResult r = RunPp("x\n", "p.kp", {"--help"});
    EXPECT_EQ(r.rc, -1);
    EXPECT_EQ(r.err, "p.kp: Usage: p.kp [switches] input output\n");
    EXPECT_TRUE(r.outTerminated);
    EXPECT_TRUE(r.errTerminated);
}

TEST(Options, ImacrosKeepsMacrosDropsText)
{
    std::string file = kDir + "/macros.h";
    PpResult r = RunPp("CUT(10, -5)\n", "p.kp", {"-P", "-imacros", file.c_str()});
    // Neither text from the macro file nor a marker may show up, yet CUT is defined afterwards.
    EXPECT_EQ(r.rc, 0) << r.err;
    // The blank before an argument stays with it.
    EXPECT_EQ(r.out, "G01 X 10 Z  -5 F 0.25\n");
}

TEST(Options, IncludeFileComesBeforeMainText)
{
    std::string file = kDir + "/a.h";
    PpResult r = RunPp("x\n", "p.kp", {"-include", file.c_str()});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.out, "#line 1 \"p.kp\" 0\n#line 1 \"" + file + "\" 0\nA_BODY\n#line 1 \"p.kp\" 0\nx\n");
}

TEST(Options, PendingAssertion)
{
    // The assertion is given as an option but must hold when the first line of the program is
    // evaluated.
    PpResult r = RunPp("#if #machine(lathe)\nyes\n#endif\n", "p.kp", {"-P", "-Amachine(lathe)"});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.out, "\nyes\n\n");
}

}  // namespace

namespace {

TEST(Include, RemapReadsMappedFile)
{
    std::string mapped = kDir + "/mapped";
    // The request names x.h, and the marker must name real.h, the file actually read, so that
    // messages and line numbers refer to it.
    PpResult r = RunPp("#import <x.h>\n", kMain.c_str(), {"-w", "-remap", "-I", mapped.c_str()});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(r.out.find("mapped_body\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("#line 1 \"" + mapped + "/real.h\" 0\n"), std::string::npos) << r.out;
}

}  // namespace

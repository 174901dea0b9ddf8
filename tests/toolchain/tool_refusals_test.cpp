// What the developer tools (zelvo-compile, zelvo-exec, zelvo-run, zelvo-sim) refuse, and how: a
// program they cannot read, a dump they cannot write, a device a program includes, a target the
// driver refuses. Each refusal names the file and the cause, leaves nothing written, and has its
// exit code; a program in a folder deeper than the system takes a path whole is read all the same.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/built_files.h"
#include "tests/toolchain/temp_folder.h"
#include "tests/toolchain/tool_outcome.h"

namespace {

class ToolRefusals : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(testsupport::BuiltFilesPresent()); }
    void TearDown() override
    {
        // A folder deeper than PATH_MAX is beyond std::filesystem's reach; rm walks it by descriptors.
        if (!m_deep.empty())
            std::system(("rm -rf '" + m_deep + "'").c_str());
    }

    // Runs tool (with its arguments) in the test's folder, the current folder of the run.
    Outcome Run(const std::string& tool, const std::string& arguments)
    {
        const std::string out = (m_folder.path() / "out.txt").string();
        const std::string err = (m_folder.path() / "err.txt").string();
        const std::string command = "cd '" + m_folder.path().string() + "' && timeout 120 " +
                                    std::string(ZELVO_BIN_DIR) + "/" + tool + " " + arguments + " >" + out + " 2>" +
                                    err;
        const int status = std::system(command.c_str());
        Outcome outcome{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(out), ReadAll(err)};
        std::filesystem::remove(out);
        std::filesystem::remove(err);
        return outcome;
    }

    // A program in a folder made deep enough that the program's path is length bytes long: folder
    // by folder, each made and entered relative to the one before, as no path to it may be longer
    // than PATH_MAX. Answers the program's path.
    std::string DeepProgram(size_t length, const std::string& text)
    {
        m_deep = (m_folder.path() / "deep").string();
        const std::string name = "short.kp";
        std::string path = m_deep;
        std::vector<std::string> folders;
        while (path.size() + 1 + name.size() < length) {
            const size_t room = length - path.size() - 1 - name.size();
            // The last folder fills the room exactly; no folder name passes NAME_MAX.
            const size_t part = room > 200 + 1 ? std::min<size_t>(200, room - 3) : room - 1;
            folders.push_back(std::string(part, 'd'));
            path += "/" + folders.back();
        }
        path += "/" + name;
        EXPECT_EQ(path.size(), length);
        int folder = ::open(m_folder.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        std::vector<std::string> all{"deep"};
        all.insert(all.end(), folders.begin(), folders.end());
        for (const std::string& part : all) {
            EXPECT_EQ(::mkdirat(folder, part.c_str(), 0700), 0) << part.size();
            const int next = ::openat(folder, part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            ::close(folder);
            folder = next;
        }
        const int file = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        EXPECT_EQ(::write(file, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        ::close(file);
        ::close(folder);
        return path;
    }

    // Whether anything stands under the absolute path, looked up folder by folder (it may be longer
    // than PATH_MAX).
    static bool Exists(const std::string& path)
    {
        int folder = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        std::stringstream parts(path.substr(1));
        std::string part;
        std::vector<std::string> names;
        while (std::getline(parts, part, '/'))
            names.push_back(part);
        for (size_t i = 0; folder >= 0 && i < names.size(); ++i) {
            const int next = ::openat(folder, names[i].c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
            ::close(folder);
            folder = next;
        }
        if (folder < 0)
            return false;
        ::close(folder);
        return true;
    }

    const std::string m_ini = std::string(ZELVO_BIN_DIR) + "/Zelvo.INI";
    TempFolder m_folder;
    std::string m_deep;
};

const char* const kTools[] = {"zelvo-compile", "zelvo-exec", "zelvo-run", "zelvo-sim"};

// A program that cannot be opened is refused by every tool with the system's cause, exit 2,
// nothing written beside it.
TEST_F(ToolRefusals, AProgramThatCannotBeReadIsRefusedWithItsCause)
{
    m_folder.Write("folder.kp/inside", "");
    m_folder.Write("locked.kp", "G0 X1\nM30\n");
    ::chmod((m_folder.path() / "locked.kp").c_str(), 0);
    const std::string fifo = (m_folder.path() / "fifo.kp").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* file;
        const char* cause;
    };
    std::vector<Case> cases{{"missing.kp", "No such file or directory"},
                            {"folder.kp", "není to obyčejný soubor"},
                            {"fifo.kp", "není to obyčejný soubor"},
                            {"/dev/zero", "není to obyčejný soubor"},
                            {"missing/in/folder.kp", "No such file or directory"}};
    // Root reads a file without permissions.
    if (::geteuid() != 0)
        cases.push_back({"locked.kp", "Permission denied"});
    for (const char* tool : kTools) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(tool) + " " + c.file);
            const Outcome outcome = Run(tool, c.file);
            EXPECT_EQ(outcome.exitCode, 2);
            EXPECT_EQ(outcome.err, std::string(tool) + ": cannot read " + c.file + ": " + c.cause + "\n");
            EXPECT_EQ(outcome.out, "");
        }
    }
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(m_folder.path()))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"fifo.kp", "folder.kp", "locked.kp"})) << "a tool wrote a file";
}

// A program whose path is longer than the system takes whole (PATH_MAX) is read through the
// descriptors of its folders: every tool compiles and runs it.
TEST_F(ToolRefusals, AProgramDeeperThanThePathLimitIsRead)
{
    const std::string program = DeepProgram(4116, "P1 = 2\nM30\n");
    for (const char* tool : kTools) {
        SCOPED_TRACE(tool);
        const Outcome outcome = Run(tool, "'" + program + "'");
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err.substr(0, 300);
        EXPECT_EQ(outcome.err.find("cannot read"), std::string::npos);
    }
}

// A dump or trace that cannot be written is named on stderr with its cause and the run exits 1; a
// path the system cannot take whole is such a cause, said as such. Up to the limit both are written.
TEST_F(ToolRefusals, ADumpWhosePathIsTooLongIsNamedAndFailsTheRun)
{
    const std::string text = "G0 X10 Z5\nG1 Z0 F100\nM30\n";
    // The 520 characters: both written, as at 510.
    std::string program = DeepProgram(520, text);
    Outcome outcome = Run("zelvo-exec", "--tester --ini " + m_ini + " --debug '" + program + "'");
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.err.find("nelze zapsat"), std::string::npos) << outcome.err;
    EXPECT_TRUE(Exists(program + ".math"));
    EXPECT_TRUE(Exists(program + ".work"));
    std::system(("rm -rf '" + m_deep + "'").c_str());

    // A program the system still opens whole, whose dumps' paths it does not; and one it opens only
    // folder by folder.
    for (const size_t length : {size_t(PATH_MAX) - 3, size_t(4116)}) {
        SCOPED_TRACE(length);
        program = DeepProgram(length, text);
        outcome = Run("zelvo-exec", "--tester --ini " + m_ini + " --debug '" + program + "'");
        EXPECT_EQ(outcome.exitCode, 1) << outcome.err;
        for (const char* dump : {".math", ".work"}) {
            const std::string path = program + dump;
            EXPECT_NE(outcome.err.find("zelvo-exec: Soubor " + path + " nelze zapsat: cesta má " +
                                       std::to_string(path.size()) + " bajtů, systém vezme celou nejvýš " +
                                       std::to_string(PATH_MAX - 1) + ".\n"),
                      std::string::npos)
                << dump << ": " << outcome.err;
            EXPECT_FALSE(Exists(path)) << dump;
        }
        std::system(("rm -rf '" + m_deep + "'").c_str());
    }
}

// A file a program includes that is no regular file is refused at the directive, nothing of it read
// (a device no longer read to 1 GiB); the compile fails with exit 1.
TEST_F(ToolRefusals, AnIncludedDeviceIsRefusedUnread)
{
    for (const char* device : {"/dev/zero", "/dev/urandom"}) {
        SCOPED_TRACE(device);
        const std::string program =
            m_folder.Write("device.kp", std::string("% $$UseCPP\n#import \"") + device + "\"\nM30\n");
        const Outcome outcome = Run("zelvo-compile", "--listing device.kp");
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_NE(outcome.err.find("`" + std::string(device) + "' is not a regular file"), std::string::npos)
            << outcome.err;
        EXPECT_NE(outcome.err.find(program), std::string::npos) << "the including file is named: " << outcome.err;
        EXPECT_EQ(outcome.out, "");
    }
}

// The driver's refusal of a target names the move as written, the program's file and line, and the
// value: the letter's text when written literally, else the parameter and its value as the run
// evaluated it (not rounded to a float); an increment is named as one. A value the block cannot
// carry is refused by the executor with the word and its value.
TEST_F(ToolRefusals, ARefusedTargetNamesMoveFileLineAndValue)
{
    const std::string beyond = " lies beyond the machine's count of 2147483647 increments of 0.005 mm";
    const struct {
        const char* program;
        std::string message;  // after "<program>(<line>): "
        int line;
    } cases[] = {
        {"P1 = -1e12\nG0 Z P1\nM30\n", "Zelvo PC Driver refused G0: the target Z P1" + beyond + " (P1 = -1e+12)", 2},
        {"P1 = -1e12\nG1 Z P1 F100\nM30\n", "Zelvo PC Driver refused G1: the target Z P1" + beyond + " (P1 = -1e+12)",
         2},
        {"P1 = -1e12\nG92 Z P1\nM30\n", "Zelvo PC Driver refused G92: the target Z P1" + beyond + " (P1 = -1e+12)", 2},
        {"P1 = -5e11\nG0 Z(P1 * 2)\nM30\n",
         "Zelvo PC Driver refused G0: the target Z (P1 * 2)" + beyond + " ((P1 * 2) = -1e+12)", 2},
        {"G92 Z-99999999.5\nM30\n", "Zelvo PC Driver refused G92: the target Z-99999999.5" + beyond, 1},
        {"G0 Z-12345678.9\nM30\n", "Zelvo PC Driver refused G0: the target Z-12345678.9" + beyond, 1},
        {"P1 = 1e308\nG0 X P1\nM30\n", "Hodnota adresy X není konečné číslo: P1 = 1e+308", 2},
        // An increment (dZ, or any axis word under G91) is named as one, with its value and the
        // target it leads to; the target is not the parameter's value.
        {"P1 = -1e12\nG1 dZ P1 F100\nM30\n",
         "Zelvo PC Driver refused G1: the target of the increment dZ P1" + beyond +
             " (P1 = -1e+12, the target Z = -1e+12)",
         2},
        {"G0 Z5\nP1 = -1e12\nG1 dZ P1 F100\nM30\n",
         "Zelvo PC Driver refused G1: the target of the increment dZ P1" + beyond +
             " (P1 = -1e+12, the target Z = -999999999995)",
         3},
        {"P1 = -1e12\nG92 dZ P1\nM30\n",
         "Zelvo PC Driver refused G92: the target of the increment dZ P1" + beyond +
             " (P1 = -1e+12, the target Z = -1e+12)",
         2},
        {"P1 = -1e12\nG98 dZ P1\nM30\n",
         "Zelvo PC Driver refused G98: the target of the increment dZ P1" + beyond +
             " (P1 = -1e+12, the target Z = -1e+12)",
         2},
        {"G0 dZ-99999999.5\nM30\n",
         "Zelvo PC Driver refused G0: the target of the increment dZ-99999999.5" + beyond + " (the target Z = -1e+08)",
         1},
        {"G91\nP1 = -1e12\nG0 Z P1\nM30\n",
         "Zelvo PC Driver refused G0: the target of the increment Z P1" + beyond +
             " (P1 = -1e+12, the target Z = -1e+12)",
         3},
        // Two blocks on one line that both write Z: the refusal quotes neither word's text but gives
        // the refused word's value.
        {"P1 = -1e12\nG0 Z5 G1 dZ P1 F100\nM30\n",
         "Zelvo PC Driver refused G1: the target Z-9.999999959e+11" + beyond +
             " (dZ = -1e+12, the target Z = -999999999995)",
         2},
        {"P1 = -1e12\nG0 dZ5 G1 Z P1 F100\nM30\n",
         "Zelvo PC Driver refused G1: the target Z-9.999999959e+11" + beyond + " (Z = -1e+12)", 2},
        {"G91\nG1 X1 Z-99999999.5 F100\nM30\n",
         "Zelvo PC Driver refused G1: the target of the increment Z-99999999.5" + beyond + " (the target Z = -1e+08)",
         2},
        // Hostile values: beyond any float, no number at all, or one that would read as a word not
        // given.
        {"P1 = 1e308\nG0 dX P1\nM30\n", "Hodnota adresy dX není konečné číslo: P1 = 1e+308, cílový bod X = 1e+308", 2},
        {"P1 = 1e308 * 1e308\nP1 = P1 - P1\nG1 dZ P1 F100\nM30\n",
         "Hodnota adresy dZ není konečné číslo: P1 = nan, cílový bod Z = nan", 3},
        {"P1 = 1e308\nG1 X1 Z P1 * 10 F100\nM30\n", "Hodnota adresy Z není konečné číslo: P1 * 10 = inf", 2},
        {"P1 = 3e38\nG0 Z P1\nM30\n",
         "Hodnota adresy Z není menší než 1.7014117e+38 (takovou hodnotou blok označuje nezadanou adresu): P1 = 3e+38",
         2},
        {"P1 = 3e38\nG0 dZ P1\nM30\n",
         "Hodnota adresy dZ není menší než 1.7014117e+38 (takovou hodnotou blok označuje nezadanou adresu): P1 = "
         "3e+38, cílový bod Z = 3e+38",
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        const std::string program = m_folder.Write("far.kp", c.program);
        const Outcome outcome = Run("zelvo-run", "--ini " + m_ini + " far.kp");
        EXPECT_EQ(outcome.exitCode, 1) << outcome.err;
        EXPECT_NE(outcome.err.find(program + "(" + std::to_string(c.line) + "): " + c.message + "\n"),
                  std::string::npos)
            << outcome.err;
    }
}

}  // namespace

namespace {

// A target given through a macro that stands for a number is neither a literal on the line nor a
// parameter: the refusal still has to name the value the run gave it (the compiler keeps a
// constant as a float, so -99999999999 runs as -99999997952).
TEST_F(ToolRefusals, ATargetGivenThroughAMacroNamesItsValue)
{
    const std::string program = m_folder.Write("macro.kp", "% $$UseCPP\n#define FAR -99999999999\nG0 Z FAR\nM30\n");
    const Outcome outcome = Run("zelvo-run", "--ini " + m_ini + " macro.kp");
    EXPECT_EQ(outcome.exitCode, 1) << outcome.err;
    EXPECT_NE(outcome.err.find(program + "(3): Zelvo PC Driver refused G0: the target Z FAR"), std::string::npos)
        << outcome.err;
    EXPECT_NE(outcome.err.find(" (FAR = -99999997952)\n"), std::string::npos) << "the value is named: " << outcome.err;
}

// A sanitizer's shadow memory alone takes more address space than the limit leaves (GCC says so
// with __SANITIZE_*__, clang with __has_feature).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZELVO_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZELVO_SANITIZED_BUILD 1
#endif
#endif
#if !defined(ZELVO_SANITIZED_BUILD)
// A program too large for the memory the tool may take is refused as unreadable (exit 2), not
// ended by an uncaught exception (std::bad_alloc from the host's read).
TEST_F(ToolRefusals, AProgramTooLargeForMemoryIsRefusedNotAborted)
{
    const std::string big = (m_folder.path() / "big.kp").string();
    ASSERT_EQ(::truncate(m_folder.Write("big.kp", "").c_str(), off_t(1900) << 20), 0);
    for (const char* tool : {"zelvo-compile", "zelvo-exec"}) {
        SCOPED_TRACE(tool);
        const std::string err = (m_folder.path() / "err.txt").string();
        const std::string command = "cd '" + m_folder.path().string() + "' && (ulimit -v 600000; exec " +
                                    std::string(ZELVO_BIN_DIR) + "/" + tool + " big.kp) >/dev/null 2>" + err;
        const int status = std::system(command.c_str());
        const std::string text = ReadAll(err);
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 2) << text;
        EXPECT_EQ(text.rfind(std::string(tool) + ": cannot read big.kp: ", 0), 0u) << text;
    }
    std::filesystem::remove(big);
}
#endif

}  // namespace

// The compiler plug-in loaded by file name: its entry points, the run and help instances, the
// listing written in debug mode (compared with golden files) and NeedCompile.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/compiler/compiler_fixture.h"

using namespace compiler_test;
namespace fs = std::filesystem;

namespace {

// Drives the compiler plug-in through its entry points, with a recording host and a temporary
// folder fresh for each test. The fixture hands the host to init before anything is compiled; its
// Compile helper then writes the program to disk, gets the host's index for that path and passes
// the text from memory. Results come back through getBinary, needCompile or a thrown xexec. The
// golden-file tests add debug mode and compare the listing found beside the program.
class PluginCompile : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.SetLibraryPath((folder.path() / "Lib").string());
        plugin.init(&host);
    }

    int Compile(const std::string& name, const std::string& text)
    {
        const std::string path = folder.Write(name, text);
        const int index = host.FileToIndex(path);
        // Starts at 1 because the last line needs no newline: "G0\nELSE" counts as 2.
        int lines = 1;
        for (char c : text)
            lines += c == '\n';
        plugin.compile(text.data(), static_cast<int>(text.size()), lines, index);
        return index;
    }

    // Members are destroyed in reverse order, so the plug-in goes before the host whose pointer it
    // was given, and the folder goes last.
    TempFolder folder;
    RecordingHost host;
    CompilerPlugin plugin;
};

TEST_F(PluginCompile, EntryPointsAreAllThere)
{
    EXPECT_NE(plugin.init, nullptr);
    EXPECT_NE(plugin.compile, nullptr);
    EXPECT_NE(plugin.compileForHelp, nullptr);
    EXPECT_NE(plugin.getBinary, nullptr);
    EXPECT_NE(plugin.needCompile, nullptr);
    EXPECT_NE(plugin.flush, nullptr);
    EXPECT_NE(plugin.freeResources, nullptr);
    EXPECT_NE(plugin.breakCompile, nullptr);
}

TEST_F(PluginCompile, RunInstanceCompilesControlFlow)
{
    Compile("prog.kp", "FOR P1=1 TO 3\nIF P1>2 THEN\nG0 X1\nELSE\nG1 X2\nEND\nEND\nM30");
    // Targets are record indexes from 0: a false IF goes to 4, the ELSE branch; JUMP->5 skips that
    // branch; JUMP->0 closes the loop, and FOR leaves to 6. M30 gives the first END, the end of
    // the text the second.
    EXPECT_EQ(DescribeAll(*plugin.getBinary()), "FOR P1->6; IF->4; G0 X1; JUMP->5; G1 X2; JUMP->0; END; END");
}

TEST_F(PluginCompile, ErrorsCrossTheLibraryBoundary)
{
    try {
        Compile("bad.kp", "G0\nELSE");
        FAIL();
    } catch (const xexec& e) {
        EXPECT_EQ(e.m_code, 3011);
        EXPECT_EQ(e.m_line, 2);
    }
    // A failed compile leaves the file still needing one.
    EXPECT_EQ(plugin.needCompile(host.FileToIndex((folder.path() / "bad.kp").string())), 1);
}

TEST_F(PluginCompile, FreeResourcesLeavesAnEmptyProgram)
{
    Compile("prog.kp", "G0 X1");
    EXPECT_GT(plugin.getBinary()->GetItemsInContainer(), 0);
    plugin.freeResources();
    EXPECT_EQ(plugin.getBinary()->GetItemsInContainer(), 0);
}

TEST_F(PluginCompile, NeedCompileAfterTheFileChanges)
{
    const int index = Compile("prog.kp", "G0 X1");
    EXPECT_EQ(plugin.needCompile(index), 0);
    const fs::path file = folder.path() / "prog.kp";
    // Setting the time explicitly avoids waiting and does not depend on how finely the file system
    // keeps time.
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(3));
    EXPECT_EQ(plugin.needCompile(index), 1);
    plugin.flush();
    EXPECT_EQ(plugin.needCompile(index), 1);
}

TEST_F(PluginCompile, HelpInstanceStopsAtTheCursorAndKeepsTheRunProgram)
{
    Compile("prog.kp", "G0 X1\nG1 X2");
    const std::string text = "IF P1 THEN\nG2 X3\nG3 X4\nG0 X5";
    // Offset 13 falls inside "G2 X3" (offsets 11 to 15), so that line is the last one compiled.
    // The IF never meets its END and keeps the target -1.
    LinearArray<OPCODE>* help = plugin.compileForHelp(&host, 0, text.data(), static_cast<int>(text.size()), 4, 13);
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(DescribeAll(*help), "IF->-1; G2 X3; END");
    EXPECT_EQ(DescribeAll(*plugin.getBinary()), "G0 X1; G1 X2; END");
}

// ---- listings in debug mode

class GoldenListing : public PluginCompile, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        PluginCompile::SetUp();
        host.SetDebugMode(true);
        // Expression dumps of a debug compile land in the current folder.
        previous = fs::current_path();
        fs::current_path(folder.path());
    }
    // The current folder belongs to the whole process, so it is restored before the temporary
    // folder is removed.
    void TearDown() override { fs::current_path(previous); }

    fs::path previous;
};

TEST_P(GoldenListing, MatchesTheGoldenFile)
{
    const fs::path data = fs::path(ZELVO_TEST_DATA_DIR) / "compiler" / "listings";
    fs::create_directories(folder.path() / "Lib");
    for (const auto& entry : fs::directory_iterator(data / "Lib"))
        fs::copy_file(entry.path(), folder.path() / "Lib" / entry.path().filename(),
                      fs::copy_options::overwrite_existing);
    const std::string name = GetParam();
    const int index = Compile(name + ".kp", ReadFile(data / (name + ".kp")));
    const std::string listing = ReadFile(host.IndexToFile(index) + ".exp");
    const std::string golden = ReadFile(data / (name + ".kp.exp"));
    if (listing != golden && std::getenv("ZELVO_UPDATE_GOLDEN"))
        std::ofstream(data / (name + ".kp.exp"), std::ios::binary) << listing;
    // The golden text was read before any update, so a run that rewrites the file still fails
    // here; the next run compares with the new text.
    EXPECT_EQ(listing, golden);
}

// Each name needs both a .kp and a .kp.exp file in the listings folder.
INSTANTIATE_TEST_SUITE_P(Programs, GoldenListing, ::testing::Values("control", "words", "library"));

}  // namespace

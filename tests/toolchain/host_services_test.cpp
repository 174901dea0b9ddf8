// The host's file table, INI reads and message pump.
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <sstream>

#include "platform/prompt.h"
#include "tests/toolchain/temp_folder.h"
#include "toolchain/base_script_app.h"
#include "toolchain/console_script_app.h"

namespace {

// Checks how a host maps file names to indices and back, reads and converts INI values, and keeps
// its message pump from re-entering itself. Most file table and pump tests use a CBaseScriptApp on
// "none.ini"; most INI tests read host.ini through a CConsoleScriptApp and depend on the keys in
// it. A new host numbers its files from 1, so an expected index holds only within its own test.
// Tests that change the current folder, the locale or the pump handler put the old one back,
// because these belong to the whole process.
const std::string kIniFile = std::string(ZELVO_TEST_DATA_DIR) + "/toolchain/host.ini";

TEST(FileTable, ReservedNamesHaveFixedIndicesAndOnlyTheirExactSpelling)
{
    CBaseScriptApp host("none.ini");
    // Pseudo files have negative indices and so cannot collide with real files. Looking up all
    // four uses up no real index: the next new name still gets 1.
    const struct {
        const char* name;
        int index;
    } reserved[] = {{"__unknown__", -1}, {"__end__", -2}, {"__stop__", -3}, {"__exec__", -4}};
    for (const auto& entry : reserved) {
        EXPECT_EQ(host.FileToIndex(entry.name), entry.index) << entry.name;
        EXPECT_EQ(host.IndexToFile(entry.index), entry.name);
    }
    // The same word in capitals is an ordinary file name, and the first real file gets index 1.
    EXPECT_EQ(host.FileToIndex("__STOP__"), 1);
    EXPECT_EQ(host.IndexToFile(1), "__STOP__");
}

TEST(FileTable, SameFileTwiceGetsOneIndex)
{
    TempFolder folder;
    const std::string first = folder.Write("a.kp", "G0 X1\n");
    const std::string second = folder.Write("b.kp", "G0 X2\n");
    CBaseScriptApp host("none.ini");
    EXPECT_EQ(host.FileToIndex(first), 1);
    EXPECT_EQ(host.FileToIndex(second), 2);
    // The repeated name must find its old entry; a table that only appended would answer 3 here.
    EXPECT_EQ(host.FileToIndex(first), 1);
    EXPECT_EQ(host.IndexToFile(2), second);
}

TEST(FileTable, SpellingsOfOnePathShareTheIndexOfTheFirstAndKeepIt)
{
    TempFolder folder;
    const std::string plain = folder.Write("Prog/Part.kp", "M30\n");
    // The temporary folder's own name lets the relative path below climb two levels out of Prog
    // and come back in by name.
    const std::string parent = folder.path().filename().string();
    CBaseScriptApp host("none.ini");
    const int index = host.FileToIndex(plain);

    const std::string detour = (folder.path() / "Prog" / ".." / "Prog" / "." / "Part.kp").string();
    const std::string backslashed = folder.path().string() + "\\Prog\\Part.kp";
    const std::filesystem::path saved = std::filesystem::current_path();
    // Relative names depend on the current folder at the moment of the lookup, so both lookups run
    // inside Prog and only their indices are kept for the checks after the folder is restored.
    std::filesystem::current_path(folder.path() / "Prog");
    const int relative = host.FileToIndex("../../" + parent + "/Prog/Part.kp");
    const int bare = host.FileToIndex("Part.kp");
    std::filesystem::current_path(saved);

    EXPECT_EQ(host.FileToIndex(detour), index);
    EXPECT_EQ(host.FileToIndex(backslashed), index);
    EXPECT_EQ(relative, index);
    EXPECT_EQ(bare, index);
    // The path as first given, never upper-cased; a name differing in case is another file here.
    EXPECT_EQ(host.IndexToFile(index), plain);
    EXPECT_NE(host.FileToIndex(folder.path().string() + "/Prog/PART.kp"), index);
}

TEST(FileTable, MissingFileGetsAnIndexButNoTextNorTime)
{
    TempFolder folder;
    const std::string missing = (folder.path() / "missing.kp").string();
    CBaseScriptApp host("none.ini");
    const int index = host.FileToIndex(missing);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(host.IndexToFile(index), missing);
    // The odd start values show that a failed read sets both outputs to 0 and does not leave them
    // untouched.
    int length = -5, lines = -5;
    EXPECT_EQ(host.GetFileText(missing, &length, &lines), nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(lines, 0);
    EXPECT_EQ(host.GetFileLine(missing, 1, &length), nullptr);
    EXPECT_EQ(host.GetFileTime(index), 0u);
}

TEST(FileTable, IndicesNeverGivenOutNameTheUnknownFile)
{
    CBaseScriptApp host("none.ini");
    host.FileToIndex("one.kp");
    host.FileToIndex("two.kp");
    // Two files were added, so only 1 and 2 are real. 0 and 3 lie just outside that range, and -5
    // is one past the last pseudo file, -4.
    for (int index : {0, 3, 99, -5, -1000})
        EXPECT_EQ(host.IndexToFile(index), "__unknown__") << index;
    EXPECT_EQ(host.FileToIndex(""), kFileIndexUnknown);
    EXPECT_EQ(host.GetFileTime(0), 0u);
    EXPECT_EQ(host.GetFileTime(-4), 0u);
}

// A host that renames its pseudo files, as the main program does.
class RenamingHost : public CBaseScriptApp {
public:
    RenamingHost() : CBaseScriptApp("none.ini")
    {
        // A new name counts in both directions, from name to index and back. It is also the answer
        // for an index never given out, such as 42, while pseudo files not renamed keep their
        // default names.
        SetReservedName(kFileIndexUnknown, "(bez souboru)");
        SetReservedName(kFileIndexExec, "Příkaz");
    }
};

TEST(FileTable, RenamedPseudoFilesAnswerTheirNewNames)
{
    RenamingHost host;
    EXPECT_EQ(host.FileToIndex("Příkaz"), kFileIndexExec);
    EXPECT_EQ(host.IndexToFile(kFileIndexExec), "Příkaz");
    EXPECT_EQ(host.IndexToFile(42), "(bez souboru)");
    EXPECT_EQ(host.IndexToFile(kFileIndexEnd), "__end__");
}

TEST(FileTime, FollowsTheFilesLastWrite)
{
    TempFolder folder;
    const std::string file = folder.Write("t.kp", "G0\n");
    CBaseScriptApp host("none.ini");
    const int index = host.FileToIndex(file);
    // The epoch of the file clock is left open by the standard, so the test relies on the
    // difference between two stamps and not on an absolute value.
    const auto stamp = std::filesystem::file_time_type(std::chrono::seconds(1700000000));
    std::filesystem::last_write_time(file, stamp);
    const uint64_t before = host.GetFileTime(index);
    EXPECT_NE(before, 0u);
    std::filesystem::last_write_time(file, stamp + std::chrono::seconds(2));
    const uint64_t after = host.GetFileTime(index);
    // Two seconds must come out as 2000000000, so file times count nanoseconds.
    EXPECT_EQ(after - before, 2000000000u);
}

// ---- INI reads ----

TEST(IniReads, StringsComeFromTheGivenFileOrTheDefault)
{
    CConsoleScriptApp host(kIniFile);
    EXPECT_EQ(host.GetIniString("CNC", "Driver", "x"), "Zelvo_PCDrv2.dll");
    EXPECT_EQ(host.GetIniString("cnc", "DRIVER", "x"), "Zelvo_PCDrv2.dll");
    EXPECT_EQ(host.GetIniString("Modules", "Compiler", ""), "Zelvo_ZozOvor.dll");  // first key wins
    // A key that is present but empty answers "", not the default. The default is for a missing
    // key or section, and a null default then reads as "".
    EXPECT_EQ(host.GetIniString("CNC", "Empty", "default"), "");
    EXPECT_EQ(host.GetIniString("CNC", "Missing", "default"), "default");
    EXPECT_EQ(host.GetIniString("CNC", "Missing", nullptr), "");
    EXPECT_EQ(host.GetIniString("Nowhere", "Driver", "d"), "d");
}

TEST(IniReads, IntegersTakeTheirBaseFromTheText)
{
    CConsoleScriptApp host(kIniFile);
    const struct {
        const char* key;
        int expected;
    } cases[] = {{"Hex", 16}, {"Octal", 8}, {"Count", 12},  {"Negative", -7},
                 {"Word", 0}, {"Empty", 0}, {"Missing", 77}};
    // The fallback 77 comes back only for the missing key; the Word and Empty entries are present
    // and convert to 0.
    for (const auto& c : cases)
        EXPECT_EQ(host.GetIniInt("CNC", c.key, 77), c.expected) << c.key;
}

TEST(IniReads, DoublesReadTheLeadingNumberAndKeepTheDefaultExact)
{
    CConsoleScriptApp host(kIniFile);
    EXPECT_EQ(host.GetIniDouble("CNC", "Speed", 0), 2.5);
    EXPECT_EQ(host.GetIniDouble("CNC", "Exponent", 0), 1500.0);
    EXPECT_EQ(host.GetIniDouble("CNC", "Word", 9), 0.0);
    // Compared exactly, so a default must not lose digits on the way: printed with plain %g,
    // 1234567.125 would come back as 1234570.
    for (double fallback : {2.5, 3.0, 0.1, 1234567.125, -1.5e20, 2.5e-10})
        EXPECT_EQ(host.GetIniDouble("CNC", "Missing", fallback), fallback);
}

TEST(IniReads, NumbersInReadsAndMessagesIgnoreACommaLocale)
{
    // Copied into a string because a later setlocale call may overwrite the text that the returned
    // pointer refers to.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    bool comma = false;
    for (const char* name : {"cs_CZ.UTF-8", "cs_CZ.utf8", "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"}) {
        // setlocale returns null and changes nothing when a locale is not installed. The decimal
        // point is checked as well, since a locale can load without using a comma.
        if (std::setlocale(LC_ALL, name) && std::localeconv()->decimal_point[0] == ',') {
            comma = true;
            break;
        }
    }
    if (!comma) {
        // The loop may have switched to a locale that has no decimal comma, and GTEST_SKIP leaves
        // the test at once, so the old locale has to be restored first.
        std::setlocale(LC_ALL, saved.c_str());
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    }
    std::ostringstream out;
    // Traces and messages share one stream, so the text checked at the end also fixes their order.
    CConsoleScriptApp host(kIniFile, &out, &out);
    const double speed = host.GetIniDouble("CNC", "Speed", 0);
    const double fallback = host.GetIniDouble("CNC", "Missing", 0.75);
    host.Trace(nullptr, 0, "X%g F%.2f", 2.5, 0.25);
    host.Message(nullptr, 0, "%g", 1e-3);
    // The results wait in variables until the old locale is back, so the checks and their failure
    // texts do not run under the comma locale.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(speed, 2.5);
    EXPECT_EQ(fallback, 0.75);
    EXPECT_EQ(out.str(), "X2.5 F0.25\n0.001\n");
}

TEST(IniReads, AMissingFileGivesEveryDefault)
{
    TempFolder folder;
    CConsoleScriptApp host((folder.path() / "absent.ini").string());
    EXPECT_EQ(host.GetIniString("CNC", "Driver", "d"), "d");
    EXPECT_EQ(host.GetIniInt("CNC", "Hex", -3), -3);
    EXPECT_EQ(host.GetIniDouble("CNC", "Speed", 4.25), 4.25);
}

TEST(IniReads, TheIniPathCanBeReplaced)
{
    CConsoleScriptApp host("absent.ini");
    EXPECT_EQ(host.GetIniString("CNC", "Driver", "d"), "d");
    host.SetIniPath(kIniFile);
    EXPECT_EQ(host.GetIniPath(), kIniFile);
    // The same read gave the default before the path changed, so an earlier miss must not stick to
    // the host.
    EXPECT_EQ(host.GetIniString("CNC", "Driver", "d"), "Zelvo_PCDrv2.dll");
}

TEST(IniSearch, FindsTheFileWithoutRegardToCaseInTheCurrentFolder)
{
    TempFolder folder;
    folder.Write("zelvo.ini", "[CNC]\nDriver=found\n");
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    const std::string found = CBaseScriptApp::FindIniFile();
    std::filesystem::current_path(saved);
    // The result is still compared correctly after the folder is restored because it is a full
    // path, spelled as on disk.
    EXPECT_EQ(std::filesystem::path(found), folder.path() / "zelvo.ini");
}

// ---- message pump ----

TEST(MessagePump, ACallFromInsideThePumpDoesNotPumpAgain)
{
    CBaseScriptApp host("none.ini");
    int calls = 0;
    auto previous = platform::SetPumpHandler([&](int) {
        ++calls;
        // Without the guard this call would enter the handler again and recurse without end.
        host.PumpMessages(-1);  // a library called back while the pump runs
    });
    host.PumpMessages(-1);
    EXPECT_EQ(calls, 1);
    // A second call from outside must pump again, which shows that the guard is released once the
    // pump returns.
    host.PumpMessages(-1);
    EXPECT_EQ(calls, 2);
    // The handler refers to this test's local variables and must not stay installed after they are
    // gone.
    platform::SetPumpHandler(previous);
}

}  // namespace

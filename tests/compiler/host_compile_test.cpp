// Compiles with a host: warnings and progress lines with their records, cancelling, memory
// reservation, library subprograms, the G2/G3 swap of the settings file and NeedCompile.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "compiler/system_services.h"
#include "platform/keystate.h"
#include "tests/compiler/compiler_fixture.h"

using namespace compiler_test;

namespace {

// The members are destroyed in reverse order of declaration, so the compiler goes first, then the
// host it was given by pointer, then the folder. Keep that order when adding members.
class HostCompile : public ::testing::Test {
protected:
    // The library path is the same "Lib" folder that WriteLibrary writes to, so a test may add
    // subprograms at any time before it compiles.
    void SetUp() override { host.SetLibraryPath((folder.path() / "Lib").string()); }

    // Writes the program and compiles it as the tool chain does; returns the records.
    std::string CompileFile(const std::string& name, const std::string& text, int lineCount = -1)
    {
        const std::string path = folder.Write(name, text);
        // The index is stored before the compile starts, so a test can compare it even when
        // Compile throws. The path is then read back from the host, because expected messages must
        // spell it as the host does.
        fileIndex = host.FileToIndex(path);
        programPath = host.IndexToFile(fileIndex);
        // A negative count means "count the lines here": newlines plus one. "G0 X1\nK10 rest\nG1
        // X2" has two newlines and gives 3. Tests of large programs pass their own count, which
        // need not match the text.
        if (lineCount < 0) {
            lineCount = 1;
            for (char c : text)
                lineCount += c == '\n';
        }
        compiler.Init(&host);
        compiler.Compile(text.data(), static_cast<int>(text.size()), lineCount, fileIndex);
        return DescribeAll(*compiler.GetBinary());
    }

    // Turns the expected exception into a return value, so that the test can check its code, line
    // and text with ordinary expectations. A compile that succeeds is a test failure and yields a
    // default xexec.
    xexec CompileFails(const std::string& name, const std::string& text, int lineCount = -1)
    {
        try {
            CompileFile(name, text, lineCount);
        } catch (const xexec& e) {
            return e;
        }
        // ADD_FAILURE lets the function go on to its return. FAIL and the ASSERT macros return
        // without a value and can't be used in a function that returns an xexec.
        ADD_FAILURE() << "compiled: " << DescribeAll(*compiler.GetBinary());
        return xexec();
    }

    void WriteLibrary(const std::string& name, const std::string& text) { folder.Write("Lib/" + name, text); }

    TempFolder folder;
    RecordingHost host;
    CZozOvoriler compiler;
    int fileIndex = 0;
    std::string programPath;
};

TEST_F(HostCompile, UnknownTextIsAWarningWithFileAndLine)
{
    EXPECT_EQ(CompileFile("prog.kp", "G0 X1\nK10 rest\nG1 X2"), "G0 X1; G1 X2; END");
    ASSERT_EQ(host.traces.size(), 1u);
    const auto& warning = host.traces[0];
    EXPECT_EQ(warning.record.code, 3018);
    // The extent is the line count handed to Compile, 3 for this text, while the position is the
    // line of the warning.
    EXPECT_EQ(warning.record.extent, 3);
    EXPECT_EQ(warning.record.position, 2);
    EXPECT_EQ(warning.record.fileIndex, fileIndex);
    EXPECT_EQ(warning.flags, 1);
    EXPECT_EQ(warning.text, programPath + "(2): Neznámý text K10 rest");
}

// Blocks that come to nothing at run time compile as they always did, with a warning at their line:
// words the block's G function never reads (a G word ends the block, so the words of
// "G1 G95 Z-20" go to G95), and G numbers nothing serves, once per number. A number written as a
// constant after the G is judged as the run rounds it.
struct GWarningCase {
    // Also becomes the suffix of the test name, so it must be unique in the list and made of
    // letters, digits and underscores.
    const char* name;
    const char* text;
    // The listing puts the words in its own order, not the written one: "Z-20 F0.2" reads back as
    // "F0.2 Z-20".
    const char* records;
    std::vector<std::pair<int, std::string>> warnings;  // line and text after "file(line): "
};

// googletest finds this by the type's namespace when it prints a parameter. Without it a failing
// case would be shown as raw bytes.
void PrintTo(const GWarningCase& c, std::ostream* os)
{
    *os << c.name;
}

// WithParamInterface is added to the fixture instead of using TestWithParam, because HostCompile
// already derives from Test and a second Test base would be ambiguous.
class GBlockWarnings : public HostCompile, public ::testing::WithParamInterface<GWarningCase> {};

TEST_P(GBlockWarnings, AtTheirLines)
{
    const GWarningCase& c = GetParam();
    EXPECT_EQ(CompileFile("prog.kp", c.text), c.records);
    std::vector<std::pair<int, std::string>> warnings;
    for (const auto& trace : host.traces) {
        // The place is built from the line in the record, so the prefix check also proves that the
        // text and the record name the same line.
        const std::string place = programPath + "(" + std::to_string(trace.record.position) + "): ";
        EXPECT_EQ(trace.text.rfind(place, 0), 0u) << trace.text;
        // The prefix check above doesn't stop the test, so a text shorter than the prefix can get
        // here. The min keeps substr from throwing out_of_range in that case.
        warnings.emplace_back(trace.record.position, trace.text.substr(std::min(place.size(), trace.text.size())));
    }
    // Whole lists are compared, so a missing, extra or reordered warning fails the case, and an
    // empty list demands silence.
    EXPECT_EQ(warnings, c.warnings);
}

INSTANTIATE_TEST_SUITE_P(
    HostCompile, GBlockWarnings,
    ::testing::Values(
        GWarningCase{"FeedModeAfterAMove",
                     "G0 X50\nG1 G95 Z-20 F0.2",
                     "G0 X50; G1; G95 F0.2 Z-20; END",
                     {{2, "Funkce G1 zůstala bez adres: blok končí u další funkce G a adresy Z patří k G95"},
                      {2, "Adresy Z nemají ve funkci G95 žádný účinek"}}},
        GWarningCase{"CompensationTakesNoWords",
                     "G0 G42 X10 Z2",
                     "G0; G42 X10 Z2; END",
                     {{1, "Funkce G0 zůstala bez adres: blok končí u další funkce G a adresy X, Z patří k G42"},
                      {1, "Adresy X, Z nemají ve funkci G42 žádný účinek"}}},
        GWarningCase{"ZeroOffsetTakesTheTarget",
                     "G00 G54 X53.34 Z2.54",
                     "G0; G54 X53.34 Z2.54; END",
                     {{1, "Funkce G0 zůstala bez adres: blok končí u další funkce G a adresy X, Z patří k G54"}}},
        GWarningCase{
            "PlaneDropsEveryWord", "G18 S800", "G18 S800; END", {{1, "Adresy S nemají ve funkci G18 žádný účinek"}}},
        GWarningCase{"DwellReadsX", "G4 X2 Z1", "G4 X2 Z1; END", {{1, "Adresy Z nemají ve funkci G4 žádný účinek"}}},
        GWarningCase{"WordsWhereTheyAreRead",
                     "G90 G0 X10 Z5\nG0 G1 X1\nG95 F0.2\nG54 X1 Z2\nG0 G54\nG4 X1\nG1 X1 M8 G95",
                     "G90; G0 X10 Z5; G0; G1 X1; G95 F0.2; G54 X1 Z2; G0; G54; G4 X1; G1 X1 M8; G95; END",
                     {}},
        GWarningCase{"UnservedNumbersOncePerNumber",
                     "G20\nG71 U2 R1\nG1 X1\nG71 P1\nG28 U0",
                     "G20; G71 R1 U2; G1 X1; G71 P1; G28 U0; END",
                     {{1, "Funkce G20 není podporována a nemá žádný účinek"},
                      {2, "Funkce G71 není podporována a nemá žádný účinek"},
                      {5, "Funkce G28 není podporována a nemá žádný účinek"}}},
        GWarningCase{"AxesOfSwitchesThatMoveNothingAreTheNextMovesPosition",
                     "G97 X10\nG24 Z2\nG9 X1 C1",
                     "G97 X10; G24 Z2; G9 C1 X1; END",
                     {}},
        GWarningCase{"BlockNumberAndParameterWordsAreNeverRead",
                     "G1 P2 X1 N5",
                     "G1 N5 P2 X1; END",
                     {{1, "Adresy N, P nemají ve funkci G1 žádný účinek"}}},
        GWarningCase{
            "NumberWrittenAsAConstant",
            "G-1 X30\nG+4 Z1\nG-0.4 X1\nG-1 Z2",
            "G-1 X30; G-1 Z1; G-1 X1; G-1 Z2; END",
            {{1, "Funkce G-1 není podporována a nemá žádný účinek"}, {2, "Adresy Z nemají ve funkci G4 žádný účinek"}}},
        GWarningCase{"NumberByExpressionIsNotJudged", "G P1 X1", "G=expr X1; END", {}},
        // A number written on into an E where the block reads neither the number's word nor the E:
        // nothing written is used, as the warning says.
        GWarningCase{"NumberIntoEWhereNeitherIsRead",
                     "G0 X1\nG18 Z-1.5E3\nG53 dZ-1,5e-3\nG40e3 X1",
                     "G0 X1; G18 E3 Z-1.5; G53 E-3 dZ-1.5; G40 E3 X1; END",
                     {{2, "Adresy E, Z nemají ve funkci G18 žádný účinek"},
                      {3, "Adresy E, Z nemají ve funkci G53 žádný účinek"},
                      {4, "Adresy E, X nemají ve funkci G40 žádný účinek"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The same G71 is reported as unsupported in the table above. Here a G71.kp in the library folder
// serves it, and its words U and X give no warning either.
TEST_F(HostCompile, LibraryServesAGNumberWithoutWarning)
{
    WriteLibrary("G71.kp", "RETURN");
    CompileFile("prog.kp", "G0 X1\nG71 U2 X5");
    // The streamed text is evaluated only when the check fails, and then the list has an element,
    // so traces[0] isn't read from an empty list.
    EXPECT_TRUE(host.traces.empty()) << host.traces[0].text;
}

// The text holds what other tests expect warnings for: a G1 left without words, Z given to G95, a
// G70 without a library file, and text after a control byte. The library file adds a G18 with an
// axis word.
TEST_F(HostCompile, HelpCompilesShowNoBlockWarnings)
{
    WriteLibrary("L100.kp", "G18 X1\nRETURN\n");
    const std::string text = "G1 G95 Z-20\nG70\nL100\nG0 X1\x01X2\n";
    compiler.Init(&host);
    // The mode is set between Init and Compile. The 5 passed to Compile below is the four newlines
    // plus one.
    compiler.SetHelpMode(true, static_cast<int>(text.size()));
    compiler.Compile(text.data(), static_cast<int>(text.size()), 5, host.FileToIndex(folder.Write("help.kp", text)));
    // Shows that L100 really was loaded and compiled, so the silence checked next also covers the
    // G18 X1 inside it.
    EXPECT_NE(DescribeAll(*compiler.GetBinary()).find("@@@L100@@@:; G18 X1"), std::string::npos);
    EXPECT_TRUE(host.traces.empty()) << host.traces[0].text;
}

// A control byte ends the text where it stands (the records stop there); the user is told when
// text follows it that is never compiled.
struct ControlByteCase {
    const char* name;
    // A std::string and not a char pointer, because some cases contain a zero byte, at which a C
    // string would end.
    std::string text;
    const char* records;
    int line;  // of the warning; 0 for none
    // The byte as the warning prints it, in hex. Not read when line is 0.
    const char* byte;
};

void PrintTo(const ControlByteCase& c, std::ostream* os)
{
    *os << c.name;
}

class ControlByteEndsTheText : public HostCompile, public ::testing::WithParamInterface<ControlByteCase> {};

TEST_P(ControlByteEndsTheText, WarnedWhenTextIsLost)
{
    const ControlByteCase& c = GetParam();
    EXPECT_EQ(CompileFile("prog.kp", c.text), c.records);
    if (c.line == 0) {
        EXPECT_TRUE(host.traces.empty()) << host.traces[0].text;
        return;
    }
    ASSERT_EQ(host.traces.size(), 1u);
    EXPECT_EQ(host.traces[0].record.code, 3039);
    EXPECT_EQ(host.traces[0].record.position, c.line);
    EXPECT_EQ(host.traces[0].text, programPath + "(" + std::to_string(c.line) + "): Řídicí znak " + c.byte +
                                       " ukončil text programu, další text souboru se nekompiluje");
}

// Texts with a zero byte need their length given, or the constructor would stop at that byte. "G0
// X1\n" and "G1 X2\n" take 6 each, the zero 1, "G1 X3\n" 6 and "M30\n" 4, together 23. Recount
// when changing such a text. In InsideABlock the words before the byte stay in the block, so X30
// is kept and Z-5 is lost.
INSTANTIATE_TEST_SUITE_P(
    HostCompile, ControlByteEndsTheText,
    ::testing::Values(
        ControlByteCase{"InsideABlock", "G0 X1\nG1 X30\x01 Z-5\nG0 X0\n", "G0 X1; G1 X30; END", 2, "0x01"},
        ControlByteCase{"NulBeforeMoreLines", std::string("G0 X1\nG1 X2\n\0G1 X3\nM30\n", 23), "G0 X1; G1 X2; END", 3,
                        "0x00"},
        ControlByteCase{"CtrlZOnItsOwnLine", "G0 X1\n\x1A\nG1 X2\n", "G0 X1; END", 2, "0x1A"},
        ControlByteCase{"CtrlZClosingTheFile", "G0 X1\nM30\n\x1A", "G0 X1; END; END", 0, ""},
        ControlByteCase{"OnlyBlanksAndControlsFollow", std::string("G0 X1\x1A \r\n\0\x1A", 11), "G0 X1; END", 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostCompile, ProgressOpensAndClosesTheCompile)
{
    CompileFile("prog.kp", "G0 X1\nG1 X2");
    // At least two messages are needed, so that front and back below are different reports.
    ASSERT_GE(host.messages.size(), 2u);
    const auto& first = host.messages.front();
    EXPECT_EQ(first.record.code, 3025);
    EXPECT_EQ(first.record.extent, 2);
    EXPECT_EQ(first.record.position, 0);
    EXPECT_EQ(first.record.fileIndex, fileIndex);
    EXPECT_EQ(first.flags, 0);
    EXPECT_EQ(first.text, "Probíhá kompilace souboru " + programPath + ", řádek 1 (ESC: zastavit)");
    const auto& last = host.messages.back();
    EXPECT_EQ(last.record.code, 3025);
    // The closing report has the same code as the opening one and is told apart by its zero extent
    // and empty text.
    EXPECT_EQ(last.record.extent, 0);
    EXPECT_EQ(last.text, "");
}

// A host that holds the compile at its first expression until a progress report is due.
class SlowHost : public RecordingHost {
public:
    // The answer is false whatever SetDebugMode was given, so these compiles stay out of debug
    // mode. The wait happens once per host, which keeps a test of a thousand and more expressions
    // from sleeping at each of them.
    bool IsDebugMode() override
    {
        if (!m_waited) {
            m_waited = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(450));
        }
        return false;
    }

private:
    bool m_waited = false;
};

// Each line assigns an expression, which is what brings the compile to IsDebugMode and so to the
// wait in SlowHost. Callers pass the same count as the line count.
std::string ManyLines(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "P1=P1+1\n";
    return text;
}

TEST(HostCancel, EscapeCancelsAtAProgressReport)
{
    SlowHost host;
    CZozOvoriler compiler;
    compiler.Init(&host);
    // The key state is shared by the whole process. It is released after the try block, on both
    // ways out, or later compiles would see Escape held down.
    platform::SetKeyDown(platform::Key::Escape, true);
    const std::string text = ManyLines(1500);
    try {
        compiler.Compile(text.data(), static_cast<int>(text.size()), 1500, 0);
        ADD_FAILURE() << "compiled";
    } catch (const xexec& e) {
        EXPECT_EQ(e.m_code, 3024);
        EXPECT_EQ(e.m_line, 1000);
        EXPECT_NE(e.m_text.find("Kompilace zrušena uživatelem."), std::string::npos);
    }
    platform::SetKeyDown(platform::Key::Escape, false);
    bool reported = false;
    for (const auto& line : host.messages)
        if (line.record.code == 3025 && line.record.position == 1000 && line.record.extent == 1500)
            reported = true;
    EXPECT_TRUE(reported);
}

TEST(HostCancel, InterruptRequestCancels)
{
    SlowHost host;
    CZozOvoriler compiler;
    compiler.Init(&host);
    // Cancels through the host's interrupt request, with no key held. The result is the same code,
    // 3024, as for Escape.
    host.SetInterrupt(true);
    const std::string text = ManyLines(1200);
    try {
        compiler.Compile(text.data(), static_cast<int>(text.size()), 1200, 0);
        ADD_FAILURE() << "compiled";
    } catch (const xexec& e) {
        EXPECT_EQ(e.m_code, 3024);
    }
}

TEST(HostCancel, ProgressReportLetsTheHostPump)
{
    SlowHost host;
    CZozOvoriler compiler;
    compiler.Init(&host);
    const std::string text = ManyLines(1200);
    // Nothing asks for a cancel here, so the compile must run to its end. An exception would fail
    // the test.
    compiler.Compile(text.data(), static_cast<int>(text.size()), 1200, 0);
    EXPECT_GT(host.pumps, 0);
}

// The request is made before the compile starts and must not carry over into it. This compile also
// runs without Init, so it has no host to report to.
TEST(HostCancel, StaleBreakRequestDoesNotCutTheNextCompile)
{
    CZozOvoriler compiler;
    compiler.BreakCompile();
    const std::string text = "G0 X1\nG1 X2";
    compiler.Compile(text.data(), static_cast<int>(text.size()), 2, 0);
    EXPECT_EQ(DescribeAll(*compiler.GetBinary()), "G0 X1; G1 X2; END");
}

TEST_F(HostCompile, ProgramNoArrayCanHoldFailsWithRealKilobytes)
{
    const int lines = 100'000'000;  // as the caller counts them; the text itself is short
    const xexec e = CompileFails("big.kp", "G0 X1", lines);
    EXPECT_EQ(e.m_code, 3030);
    // Room is reckoned at 1.1 records per line: 100 000 000 lines give 110 000 000 records, times
    // the record size, in kB rounded down plus one. The product needs 64 bits, and the order of
    // the integer steps matters for an exact match with the message.
    const uint64_t requiredKb = uint64_t{lines} * 11 / 10 * sizeof(OPCODE) / 1024 + 1;
    const uint64_t availableKb = zelvo::compiler::AvailablePhysicalBytes() / 1024;
    EXPECT_NE(e.m_text.find("Požadováno:  " + std::to_string(requiredKb) + " kB"), std::string::npos) << e.m_text;
    // Just the label is checked. Free memory changes between the compiler's look and the one
    // above, so its number can't be compared.
    EXPECT_NE(e.m_text.find("Volná paměť: "), std::string::npos);
    EXPECT_TRUE(host.HasMessage(3031));
    // The trace is expected just where the machine has less free memory than the program asks for,
    // so the check depends on where the test runs. Its flags, 0x101, differ from the 1 of a
    // warning.
    if (availableKb < requiredKb) {
        ASSERT_FALSE(host.traces.empty());
        EXPECT_EQ(host.traces[0].record.code, 3030);
        EXPECT_EQ(host.traces[0].flags, 0x101);
    }
}

// The count alone makes this a long program; the text is one block.
TEST_F(HostCompile, LongProgramsAreCheckedFirst)
{
    CompileFile("long.kp", "G0 X1", 100'001);
    EXPECT_TRUE(host.HasMessage(3032));
    EXPECT_TRUE(host.HasMessage(3031));  // 150 001 records are more than 10 MB
}

// ---- library subprograms

TEST_F(HostCompile, LCallsLoadTheFileOnceAndAppendIt)
{
    WriteLibrary("L100.kp", "G0 X1\nM17");
    WriteLibrary("L12300.kp", "RETURN");
    // L12305 splits into subprogram 12300 and a repeat count of 5 from the last two digits, while
    // the three-digit L100 is a whole name run once. Each call takes five records, so the three
    // calls fill 0 to 14, M30 and the program's end are 15 and 16, and L100 starts at 17. Its four
    // records put L12300 at 21. Both calls of L100 jump to the same copy.
    EXPECT_EQ(CompileFile("prog.kp", "L100\nL100\nL12305\nM30"),
              "PUSH; STORE 100; LOOP @@@L100@@@->17 x1; ENDEXT; POP; "
              "PUSH; STORE 100; LOOP @@@L100@@@->17 x1; ENDEXT; POP; "
              "PUSH; STORE 12300; LOOP @@@L12300@@@->21 x5; ENDEXT; POP; "
              "END; END; @@@L100@@@:; G0 X1; RETURN; END; @@@L12300@@@:; RETURN; END");
    const auto& program = *compiler.GetBinary();
    // Record 18 is the G0 X1 after the L100 label. Appended records keep the file and line they
    // came from, not those of the call.
    EXPECT_EQ(program[18].m_fileIndex, host.FileToIndex((folder.path() / "Lib/L100.kp").string()));
    EXPECT_EQ(program[18].m_line, 1);
}

TEST_F(HostCompile, LibraryFileIsFoundWithoutRegardToCase)
{
    // Name and extension both have their case flipped against the L100.kp used elsewhere. The
    // label still takes the form of the call.
    WriteLibrary("l100.KP", "RETURN");
    EXPECT_EQ(CompileFile("prog.kp", "L100"),
              "PUSH; STORE 100; LOOP @@@L100@@@->6 x1; ENDEXT; POP; END; @@@L100@@@:; RETURN; END");
}

// With four digits the last two are already the repeat count, so L1000 is subprogram 1000 run zero
// times. The file is still loaded and appended.
TEST_F(HostCompile, RepeatCountZero)
{
    WriteLibrary("L1000.kp", "RETURN");
    EXPECT_EQ(CompileFile("prog.kp", "L1000"),
              "PUSH; STORE 1000; LOOP @@@L1000@@@->6 x0; ENDEXT; POP; END; @@@L1000@@@:; RETURN; END");
}

TEST_F(HostCompile, LibraryGNumberBecomesACall)
{
    WriteLibrary("G81.kp", "G0 X1\nRETURN");
    // G81 has a library file, so its block turns into a call: a g81 record carrying the words,
    // then the CALL. G82 has no file and stays a plain block. N5 is carried on to the following
    // blocks, which have no N of their own.
    EXPECT_EQ(CompileFile("prog.kp", "N5 G81 X5 Z P1\nG17\nG82 X1"),
              "PUSH; STORE -1; N5 g81 X5 Z=expr; N5 CALL @@@G81@@@->9; ENDEXT; POP; N5 G17; N5 G82 X1; END; "
              "@@@G81@@@:; G0 X1; RETURN; END");
    // The parameter record, listed with a small g, keeps the G number as its index.
    EXPECT_EQ((*compiler.GetBinary())[2].m_index, 81);
}

TEST_F(HostCompile, NestedSubprogramsLandOnceEach)
{
    WriteLibrary("L200.kp", "L201\nRETURN");
    WriteLibrary("L201.kp", "G1 X2\nRETURN");
    // L201 is met while L200 is being compiled, so the inner file is appended first, at 11, and
    // L200 follows at 15. The program's own call of L201 uses that same copy.
    EXPECT_EQ(CompileFile("prog.kp", "L200\nL201"),
              "PUSH; STORE 200; LOOP @@@L200@@@->15 x1; ENDEXT; POP; "
              "PUSH; STORE 201; LOOP @@@L201@@@->11 x1; ENDEXT; POP; END; "
              "@@@L201@@@:; G1 X2; RETURN; END; "
              "@@@L200@@@:; PUSH; STORE 201; LOOP @@@L201@@@->11 x1; ENDEXT; POP; RETURN; END");
}

TEST_F(HostCompile, MissingLibraryFileIsAnError)
{
    const xexec e = CompileFails("prog.kp", "G0\nL150");
    EXPECT_EQ(e.m_code, 3023);
    EXPECT_EQ(e.m_line, 2);
    // The error is placed at the calling block in the program, since there is no library file to
    // point to.
    EXPECT_EQ(e.m_text, programPath + "(2): Neznámý externí podprogram L150");
}

TEST_F(HostCompile, ErrorInsideALibraryFileNamesThatFile)
{
    WriteLibrary("L300.kp", "G0 X1\nEND");
    const xexec e = CompileFails("prog.kp", "L300");
    // The name is asked back from the host, so that the expected text has the spelling the message
    // uses. The line is the one inside the library file, not the line of the call.
    const std::string library = host.IndexToFile(host.FileToIndex((folder.path() / "Lib/L300.kp").string()));
    EXPECT_EQ(e.m_code, 3013);
    EXPECT_EQ(e.m_line, 2);
    EXPECT_EQ(e.m_text, library + "(2): END bez IF, FOR nebo WHILE");
}

// The loop goes through two files: L400 calls L401, which calls L400 again. The message names the
// file that was entered a second time.
TEST_F(HostCompile, SubprogramThatCallsItselfStops)
{
    WriteLibrary("L400.kp", "L401\nRETURN");
    WriteLibrary("L401.kp", "L400\nRETURN");
    const xexec e = CompileFails("prog.kp", "L400");
    EXPECT_EQ(e.m_code, 3033);
    EXPECT_NE(e.m_text.find("L400.kp volá sám sebe"), std::string::npos) << e.m_text;
}

// INNER is in the compiled records once L500 is appended, yet a CALL from the program must not
// find it. Labels belong to the file that defines them.
TEST_F(HostCompile, SubprogramLabelsAreNotVisibleToTheProgram)
{
    WriteLibrary("L500.kp", "INNER:\nRETURN");
    const xexec e = CompileFails("prog.kp", "L500\nCALL INNER");
    EXPECT_EQ(e.m_code, 3004);
    EXPECT_EQ(e.m_line, 2);
}

// ---- settings file and NeedCompile

TEST_F(HostCompile, SettingsFileSwapsG2AndG3ButNotInSubprograms)
{
    // The G2 in the library file must come out unchanged, although the program that calls it is
    // swapped.
    WriteLibrary("L600.kp", "G2 X1\nRETURN");
    folder.Write("prog.kp.SET", "[SwapG2G3]\nSwap=1\n");
    EXPECT_EQ(
        CompileFile("prog.kp", "G2 X1\nG3 X2\nL600"),
        "G3 X1; G2 X2; PUSH; STORE 600; LOOP @@@L600@@@->8 x1; ENDEXT; POP; END; @@@L600@@@:; G2 X1; RETURN; END");
    // Another program without a settings file is not swapped.
    EXPECT_EQ(CompileFile("other.kp", "G2 X1"), "G2 X1; END");
}

TEST_F(HostCompile, SettingsFileWithoutTheExtension)
{
    // The settings name may replace the program's extension as well as follow it. Section and key
    // are matched without regard to case, and blanks around the equals sign are accepted.
    folder.Write("prog.SET", "[swapg2g3]\nswap = 1\n");
    EXPECT_EQ(CompileFile("prog.kp", "G2 X1"), "G3 X1; END");
}

TEST_F(HostCompile, LineFormatSettingsFileSwapsAsTheSimulatorReadsIt)
{
    // In this format a name stands on one line and its value on the next. Another setting comes
    // first here and SwapG2G3 comes first below, so the name has to be looked up and not expected
    // at a fixed line.
    folder.Write("prog.SET", ";TOLVANEX Config Data File V1.0\nCorrections\n0\nSwapG2G3\n1\n");
    EXPECT_EQ(CompileFile("prog.kp", "G2 X1"), "G3 X1; END");
    folder.Write("prog.SET", ";TOLVANEX Config Data File V1.0\nSwapG2G3\n0\n");
    EXPECT_EQ(CompileFile("prog.kp", "G2 X1"), "G2 X1; END");
}

TEST_F(HostCompile, NeedCompileFollowsFileTimesAndTheSwap)
{
    WriteLibrary("L700.kp", "RETURN");
    CompileFile("prog.kp", "L700");
    // 0 means the compiled program is still good, 1 that it must be compiled again. An index other
    // than the one compiled gives 1.
    EXPECT_EQ(compiler.NeedCompile(fileIndex), 0);
    EXPECT_EQ(compiler.NeedCompile(fileIndex + 100), 1);
    EXPECT_EQ(compiler.NeedCompile(0), 1);

    // Moves the file time on by five seconds instead of writing the file again, as two writes
    // close together can get the same time on a coarse file system.
    const auto later = [](const std::filesystem::path& file) {
        std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(5));
    };
    later(programPath);
    EXPECT_EQ(compiler.NeedCompile(fileIndex), 1);

    CompileFile("prog.kp", "L700");
    EXPECT_EQ(compiler.NeedCompile(fileIndex), 0);
    // The times of the library files that were used count as much as the program's own.
    later(folder.path() / "Lib/L700.kp");
    EXPECT_EQ(compiler.NeedCompile(fileIndex), 1);

    CompileFile("prog.kp", "L700");
    // Neither the program nor its library file is touched here. The new settings file alone makes
    // the result out of date, because it changes the swap.
    folder.Write("prog.kp.SET", "[SwapG2G3]\nSwap=1\n");
    EXPECT_EQ(compiler.NeedCompile(fileIndex), 1);
    CompileFile("prog.kp", "L700");
    EXPECT_EQ(compiler.NeedCompile(fileIndex), 0);

    // A library file that is gone also asks for a compile, although there is no newer time to
    // compare.
    std::filesystem::remove(folder.path() / "Lib/L700.kp");
    EXPECT_EQ(compiler.NeedCompile(fileIndex), 1);
}

// A good compile comes first, to show that its result doesn't stand in for the failed one that
// follows.
TEST_F(HostCompile, FailedCompileMustBeRepeated)
{
    CompileFile("prog.kp", "G0 X1");
    EXPECT_EQ(compiler.NeedCompile(fileIndex), 0);
    CompileFails("prog.kp", "END");
    EXPECT_EQ(compiler.NeedCompile(fileIndex), 1);
}

}  // namespace

namespace {

// ---- the C preprocessor

// A preprocessor error fails the compile at the program line it names (the #include's line for an
// error in an included file); a run with warnings only compiles and shows them.
struct PreprocessorCase {
    const char* name;
    const char* text;
    const char* header;  // written as "inc.h" next to the program when set
    bool fails;
    int line;  // line of the failure or of the warning
    const char* records;
    // For a failure, a part of the text to look for; for a warning, the whole text after the file
    // and line.
    const char* messageBit;
};

class PreprocessorMessages : public HostCompile, public ::testing::WithParamInterface<PreprocessorCase> {};

TEST_P(PreprocessorMessages, ErrorsFailWarningsDoNot)
{
    const PreprocessorCase& c = GetParam();
    if (c.header)
        folder.Write("inc.h", c.header);
    if (c.fails) {
        const xexec e = CompileFails("cpp.kp", c.text);
        EXPECT_EQ(e.m_code, 81);
        EXPECT_EQ(e.m_line, c.line);
        // The error belongs to the program even when it arose in the included file.
        EXPECT_EQ(e.m_fileIndex, fileIndex);
        const std::string head = programPath + "(" + std::to_string(c.line) + "): Preprocessor syntax error: '";
        // rfind with position 0 matches at the start of the text alone, so this is a "starts with"
        // check.
        EXPECT_EQ(e.m_text.rfind(head, 0), 0u) << e.m_text;
        EXPECT_NE(e.m_text.find(c.messageBit), std::string::npos) << e.m_text;
        EXPECT_EQ(compiler.NeedCompile(fileIndex), 1);
    } else {
        EXPECT_EQ(CompileFile("cpp.kp", c.text), c.records);
        ASSERT_EQ(host.traces.size(), 1u);
        const auto& warning = host.traces[0];
        EXPECT_EQ(warning.record.code, 3040);
        EXPECT_EQ(warning.flags, 1);
        EXPECT_EQ(warning.record.position, c.line);
        const std::string head = programPath + "(" + std::to_string(c.line) + "): Upozornění preprocesoru: ";
        EXPECT_EQ(warning.text, head + c.messageBit);
    }
    // Checked for failures and warnings alike.
    EXPECT_TRUE(host.HasMessage(3032));
}

INSTANTIATE_TEST_SUITE_P(
    HostCompile, PreprocessorMessages,
    ::testing::Values(PreprocessorCase{"ErrorDirective", "// $$UseCPP\n#define X0 X10\n#error broken here\nG0 X0",
                                       nullptr, true, 3, nullptr, "broken here"},
                      PreprocessorCase{"UnterminatedIf", "// $$UseCPP\nG0 X1\n#if 1\nG1 X2\n", nullptr, true, 3,
                                       nullptr, "unterminated"},
                      PreprocessorCase{"ErrorInIncludedFile", "// $$UseCPP\nG0 X1\n\n#import \"inc.h\"\nG1 X2",
                                       "#error in header\n", true, 4, nullptr, "in header"},
                      PreprocessorCase{"MissingInclude", "// $$UseCPP\n#import \"nothere.h\"\nG1 X2", nullptr, true, 2,
                                       nullptr, "nothere.h"},
                      PreprocessorCase{"WarningOnly", "// $$UseCPP\nG0 X1\n#warning take care\nG1 X2\n", nullptr, false,
                                       3, "G0 X1; G1 X2; END", "#warning take care"}),
    [](const auto& info) { return std::string(info.param.name); });

// An error after more warnings than its text holds (or after one, in a folder whose long name each
// repeats) keeps its cause: the warnings are left out and counted. A short report stays whole.
TEST_F(HostCompile, APreprocessorErrorAfterManyWarningsKeepsItsCause)
{
    std::string text = "// $$UseCPP\n";
    const int warnings = 60;
    for (int i = 0; i < warnings; ++i)
        text += "#warning one of many warnings, each a line of the report of the preprocessor\n";
    text += "#error the cause\nG0 X1\n";
    const xexec e = CompileFails("many.kp", text);
    EXPECT_EQ(e.m_code, 81);
    EXPECT_EQ(e.m_line, warnings + 2);
    EXPECT_NE(e.m_text.find("#error the cause\n(60 warnings left out)'"), std::string::npos) << e.m_text;
    EXPECT_EQ(e.m_text.find("one of many"), std::string::npos) << e.m_text;

    // With one short warning the report fits, so the warning stays and the closing quote follows
    // the cause directly, with no count of warnings left out.
    const xexec few = CompileFails("few.kp", "// $$UseCPP\n#warning one\n#error the cause\n");
    EXPECT_NE(few.m_text.find("#warning one\n"), std::string::npos) << few.m_text;
    EXPECT_NE(few.m_text.find("#error the cause'"), std::string::npos) << few.m_text;
}

TEST_F(HostCompile, LineMarkersKeepTheProgramsLines)
{
    std::string text = "// $$UseCPP\n#if 0\n";
    for (int i = 0; i < 12; ++i)
        text += "G0 X" + std::to_string(i) + "\n";
    text += "#endif\nG1 X99\nEND\n";
    const xexec e = CompileFails("lines.kp", text);
    EXPECT_EQ(e.m_code, 3013);
    EXPECT_EQ(e.m_line, 17);
    EXPECT_EQ(e.m_fileIndex, fileIndex);
    // The records made before the error can still be read after the exception. The first is G1
    // X99.
    EXPECT_EQ((*compiler.GetBinary())[0].m_line, 16);
}

TEST_F(HostCompile, DebugModeWritesThePreprocessorOutput)
{
    host.SetDebugMode(true);
    // The current folder belongs to the whole process, so it is put back before the temporary
    // folder goes away.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());  // expression dumps land here
    CompileFile("dbg.kp", "// $$UseCPP\n#define A 7\nG0 X A");
    std::filesystem::current_path(previous);
    std::ifstream output(programPath + ".o");
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    std::string all((std::istreambuf_iterator<char>(output)), std::istreambuf_iterator<char>());
    // A has become 7, so the file holds the text after macro expansion and not the source.
    EXPECT_NE(all.find("G0 X 7"), std::string::npos) << all;
    EXPECT_TRUE(std::filesystem::exists(programPath + ".exp"));
}

}  // namespace

namespace {

// ---- progress that falls due by time: a clock that runs a second ahead at every look

int64_t RacingClock()
{
    // The counter isn't reset between tests. Callers see 1000, 2000, 3000 and so on, so the step
    // between two looks is at least 1000 and reports due by time come without any real waiting.
    static std::atomic<int64_t> now{0};
    return now += 1000;
}

class TimedHostCompile : public HostCompile {
protected:
    void SetUp() override
    {
        HostCompile::SetUp();
        // The clock is set for the compiler as a whole, not for one object, so TearDown must take
        // it out again or later tests would run on racing time.
        zelvo::compiler::SetProgressClock(&RacingClock);
    }
    void TearDown() override
    {
        zelvo::compiler::SetProgressClock(nullptr);
        // Released here because EscapeAtListingHost presses the key and has no place to let it go.
        platform::SetKeyDown(platform::Key::Escape, false);
        // Empty unless the test called InTempFolder. TearDown runs before the members are
        // destroyed, so the folder is no longer the current one when it is removed.
        if (!previous.empty())
            std::filesystem::current_path(previous);
    }
    // Debug compiles write expression dumps into the current folder.
    void InTempFolder()
    {
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder.path());
    }

    std::filesystem::path previous;
};

// One record per line, plus the END that closes the program: 3000 blocks make 3001 records. The
// tests below rely on this for their percentages and line numbers.
std::string Blocks(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "G01 X" + std::to_string(i) + "\n";
    return text;
}

TEST_F(TimedHostCompile, ReleasingAProgramShowsItsProgress)
{
    CompileFile("big.kp", Blocks(3000));
    // Drops the reports of the compile itself, so that those of Flush are left to check.
    host.messages.clear();
    compiler.Flush();
    std::vector<RecordingHost::Line> releasing;
    for (const auto& line : host.messages)
        if (line.record.code == 3027)
            releasing.push_back(line);
    ASSERT_GE(releasing.size(), 2u);
    // Position 999 of 3001 records is 33.3 percent, shown without its fraction.
    EXPECT_EQ(releasing[0].text, "Probíhá uvolňování paměti 33%, prosím čekejte...");
    EXPECT_EQ(releasing[0].record.extent, 3001);
    EXPECT_EQ(releasing[0].record.position, 999);
    // Releasing memory concerns no single file, so the index is -1.
    EXPECT_EQ(releasing[0].record.fileIndex, -1);
    // As with the compile's progress, an empty text closes the report.
    EXPECT_EQ(releasing.back().text, "");
    EXPECT_EQ(releasing.back().record.position, 0);
}

TEST_F(TimedHostCompile, ListingShowsItsProgress)
{
    InTempFolder();
    host.SetDebugMode(true);
    CompileFile("big.kp", Blocks(3000));
    bool dumping = false;
    for (const auto& line : host.messages)
        if (line.record.code == 3026 && line.text == "Debug: Dump binary 33%... (ESC to cancel)")
            dumping = true;
    EXPECT_TRUE(dumping);
    EXPECT_TRUE(host.HasMessage(3025));
}

// A host that presses Esc once the listing reports progress.
class EscapeAtListingHost : public RecordingHost {
public:
    // The key goes down while the report is being delivered, so the cancel must come from a later
    // look at the keyboard. The record is tested for null before it is read, and the call is
    // passed on so that the message is still recorded.
    int OutputMessage(const MESSAGE_RECORD* record, int flags, std::string_view text) override
    {
        if (record && record->code == 3026)
            platform::SetKeyDown(platform::Key::Escape, true);
        return RecordingHost::OutputMessage(record, flags, text);
    }
};

TEST_F(TimedHostCompile, EscapeWhileTheListingIsWrittenCancels)
{
    InTempFolder();
    // CompileFile would hand the compiler the fixture's own host, so the steps are written out
    // here with this one.
    EscapeAtListingHost escapeHost;
    escapeHost.SetDebugMode(true);
    const std::string text = Blocks(3000);
    const std::string path = folder.Write("big.kp", text);
    const int index = escapeHost.FileToIndex(path);
    compiler.Init(&escapeHost);
    try {
        compiler.Compile(text.data(), static_cast<int>(text.size()), 3001, index);
        ADD_FAILURE() << "compiled";
    } catch (const xexec& e) {
        EXPECT_EQ(e.m_code, 3024);
        // Records count from 0 and lines from 1, and Blocks gives one record per line, hence 2002
        // and 2003.
        EXPECT_EQ(e.m_line, 2003);  // the line of record 2002, where the listing looked next
        EXPECT_EQ(e.m_fileIndex, index);
    }
}

// A folder with the output file's name makes it impossible to open that file for writing. The
// compile must still finish with its normal records and throw nothing.
TEST_F(HostCompile, UnwritablePreprocessorOutputIsOnlyNoted)
{
    host.SetDebugMode(true);
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    std::filesystem::create_directories(folder.path() / "blocked.kp.o");  // a folder where the file would go
    EXPECT_EQ(CompileFile("blocked.kp", "// $$UseCPP\nG0 X1"), "G0 X1; END");
    std::filesystem::current_path(previous);
}

}  // namespace

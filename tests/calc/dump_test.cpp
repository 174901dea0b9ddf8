// The calculator's dump of a run in the host's debug mode: block lines byte for byte, the
// detailed form of verbose mode, and a dump that an error ended.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "include/xexec.h"
#include "tests/calc/calc_rig.h"

namespace {

std::string ReadAll(const std::string& path)
{
    // Binary mode keeps tabs and line ends as they are on disk, so the tests can compare byte for
    // byte. A file that can't be opened gives an empty string, which then fails the comparison.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Switches the host to debug mode and points the program at the temp folder; the dump lands beside
// it under the program's name plus ".math". Each test passes its own file name, so their dumps
// don't collide.
struct DumpRig : CalcRig {
    explicit DumpRig(bool verbose, const char* name)
    {
        host.SetDebugMode(true);
        host.SetVerbose(verbose);
        program = testing::TempDir() + name;
        // A dump left by an earlier run must go first, or a test could read it in place of its
        // own.
        std::filesystem::remove(program + ".math");
    }
    std::string Dump() const { return ReadAll(program + ".math"); }

    // Picks the calculator's entry point by the record's kind: M blocks and library G blocks have
    // their own, and any other kind goes in as a motion block. The file index defaults to 0 and
    // shows as the first column of the dump line.
    void Block(int line, int kind, int number, std::initializer_list<std::pair<char, float>> letters,
               std::initializer_list<int> extraM = {}, int fileIndex = 0)
    {
        const OPCODE r = Op(line, kind, fileIndex);
        // The member hides the free helper of the same name, so the call needs the leading "::".
        const CALC_BLOCK b = ::Block(number, letters, extraM);
        if (kind == OP_M_BLOCK)
            calc.MFunctionBlock(&r, &b);
        else if (kind == OP_LIB_G_BLOCK)
            calc.GFunction(&r, &b);
        else
            calc.MotionBlock(&r, &b);
    }
};

TEST(CalcDump, BlockLinesAndRunEnd)
{
    DumpRig rig(false, "dump_plain.kp");
    rig.Start();
    rig.Block(12, OP_G_BLOCK, 1, {{'X', 10}, {'Z', -5}, {'F', 100}}, {8});
    rig.Block(13, OP_G_BLOCK, 40, {});
    rig.Block(14, OP_M_BLOCK, 3, {{'S', 800}});
    // The letters go in as A, R, Z but are expected as Z, A, R: the dump has its own letter order.
    rig.Block(15, OP_LIB_G_BLOCK, 81, {{'A', 1.5f}, {'R', -2}, {'Z', 1}});
    const OPCODE assign = Op(16, OP_EXPRESSION, 0);
    // The plain dump shortens the value to 1.23.
    rig.calc.SetParameter(&assign, 5, 1.23456789);
    const OPCODE trace = Op(17, OP_CALL, 0);
    rig.calc.TraceInstruction(&trace);  // detailed dumps only
    rig.calc.Message(&trace, "hello");  // detailed dumps only
    rig.calc.UpdateParams(rig.P, CalcRig::kParamCount);
    // File index 2 appears as the 2 that opens the g60 line.
    const OPCODE special = Op(18, OP_G_BLOCK, 2);
    const CALC_BLOCK g60 = Block(60, {{'X', 4}});
    rig.calc.SpecialFunction(&special, &g60, rig.P, CalcRig::kParamCount);
    rig.End(19);
    EXPECT_EQ(rig.Dump(), "Initialize\n"
                          "  0    12 G1      X +10.000\tZ -5.000\tF +100.000\t\t\t M8\n"
                          "  0    13 G40      \t\t\n"
                          "  0    14 M3       S +800.000\t\t\t\n"
                          "  0    15 g81      Z +1.000\tA +1.500\tR -2.000\t\t\t\n"
                          "  0    16 P5 = 1.23\n"
                          "UpdateParams\n"
                          "  2    18 g60\t     X +4.000\t\t\t\n"
                          "  1    19 END\n");
}

TEST(CalcDump, DetailedDumpShowsInstructionsMessagesAndErrors)
{
    DumpRig rig(true, "dump_detailed.kp");
    rig.Start();
    const OPCODE assign = Op(2, OP_EXPRESSION, 0);
    rig.calc.SetParameter(&assign, 7, 2.5);
    struct Instruction {
        int kind;
        int index;
    } instructions[] = {{OP_NONE, -1},  {OP_STORE_XYZ, 12}, {OP_END_EXTERNAL, -1}, {OP_COMMENT, -1},
                        {OP_LABEL, -1}, {OP_PUSH, -1},      {OP_JUMP, -1},         {OP_END, -1}};
    int line = 3;
    for (const Instruction& i : instructions) {
        OPCODE r = Op(line++, i.kind, 0);
        r.m_index = i.index;
        rig.calc.TraceInstruction(&r);
    }
    OPCODE libCall = Op(line++, OP_LIB_G_BLOCK, 0);
    libCall.m_block.m_mainNumber = 84;
    rig.calc.TraceInstruction(&libCall);
    OPCODE error = Op(line++, OP_ERROR, 0);
    std::snprintf(error.m_text, sizeof error.m_text, "%s", "\"bad\"");
    rig.calc.TraceInstruction(&error);
    // A FOR record assigning its counter writes its instruction line before the parameter line.
    const OPCODE loop = Op(line++, OP_FOR, 0);
    rig.calc.SetParameter(&loop, 1, 3);
    rig.calc.Message(&loop, "text");
    rig.calc.RefreshAllParams(rig.P, CalcRig::kParamCount);
    // G33 without its pitch K throws, but only after its block line is written, so the dump ends
    // with that line, an empty one and the error text.
    EXPECT_THROW(rig.G(20, 33, {{'Z', -1}}), xexec);
    EXPECT_EQ(rig.Dump(), "Initialize\n"
                          "  0     2 P7 = 2.5\n"
                          "  0     3  ***!!! NONE !!!\n"
                          "  0     4  ***l12\n"
                          "  0     5  ***return\n"
                          "  0     8  ***PUSH\n"
                          "  0     9  ***JUMP\n"
                          "  0    10  ***Unknown opCode 1\n"
                          "  0    11  ***g84\n"
                          "  0    12  ***ERROR \"bad\"\n"
                          "  0    13  ***FOR\n"
                          "  0    13 P1 = 3\n"
                          "  0    13 text\n"
                          " *** Refresh all params\n"
                          "  1    20 G33      Z -1.000\t\t\t\n"
                          "\nG29 *** prog.kp(20): Chybí stoupání závitu K.\n");
}

TEST(CalcDump, RunEndedByAnErrorLeavesAWholeDumpForTheNext)
{
    DumpRig rig(false, "dump_again.kp");
    rig.Start();
    rig.G(2, 1, {{'X', 1}});
    EXPECT_THROW(rig.G(3, 33, {{'Z', -1}}), xexec);
    // Read while the rig is still alive and before the next start, so the error itself must have
    // left the text on disk.
    const std::string first = rig.Dump();
    EXPECT_EQ(first.rfind("Initialize\n", 0), 0u);
    EXPECT_NE(first.find("G33"), std::string::npos);
    rig.Start();
    rig.G(2, 1, {{'X', 2}});
    rig.End(4);
    // The second run replaces the first one's dump: a single "Initialize", and X 2 instead of 1.
    EXPECT_EQ(rig.Dump(), "Initialize\n  1     2 G1      X +2.000\t\t\t\n  1     4 END\n");
}

TEST(CalcDump, NoDumpOutsideDebugModeAndAnUnwritableFileOnlyDisablesIt)
{
    CalcRig quiet;
    quiet.program = testing::TempDir() + "dump_none.kp";
    // Without this a leftover file would fail the check below.
    std::filesystem::remove(quiet.program + ".math");
    quiet.Start();
    quiet.End(2);
    EXPECT_FALSE(std::filesystem::exists(quiet.program + ".math"));

    // The folder doesn't exist, so the dump can't be opened; the run must still reach the worker's
    // end of program.
    DumpRig rig(false, "no_such_folder/x.kp");
    rig.Start();
    rig.G(2, 1, {{'X', 1}});
    rig.End(3);
    EXPECT_EQ(rig.worker.Lines().back(), "EndProgram 3");
}

}  // namespace

namespace {

TEST(CalcDump, DetailedDumpReportsItsProgress)
{
    DumpRig rig(true, "dump_progress.kp");
    rig.Start();
    rig.G(2, 1, {{'X', 1}});
    rig.calc.PollNow();
    rig.G(3, 1, {{'X', 2}});
    EXPECT_NE(rig.messages.str().find("Debug: Dump pre-calc math, line 2... (ESC to cancel)"), std::string::npos)
        << rig.messages.str();
    rig.End(4);
}

}  // namespace

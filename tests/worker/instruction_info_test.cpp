// Instruction titles and information texts, the markers of library subprograms and the call chain.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "panel/worker/instruction_info.h"
#include "tests/compiler/compiler_fixture.h"

using namespace compiler_test;

namespace {

// Titles and scanned library texts are reached through free functions, so they outlive a single
// test. The fixture drops the library part on both sides of each test, so no marker scanned by one
// test can answer a lookup in another.
class InstructionInfo : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The expected strings in these tests come from this text file. ASSERT ends the set-up at
        // once when it cannot be loaded, and the test body is then not run.
        ASSERT_TRUE(LoadPanelMessages(std::filesystem::path(ZELVO_BIN_DIR) / "System" / kInstructionTextsFile));
        FreeLibraryInfo();
    }
    void TearDown() override { FreeLibraryInfo(); }

    TempFolder folder;
    RecordingHost host;
};

// Keeps a null answer apart from an empty one: the tests expect "<null>" in some places and "" in
// others. It also avoids building a std::string from a null pointer, which is undefined.
std::string Text(const char* text)
{
    return text ? text : "<null>";
}

// A number without a title answers with an empty string, not null, as for G5, M7 and OP_PUSH.
TEST_F(InstructionInfo, TitlesByNumber)
{
    EXPECT_EQ(Text(StraightMoveTitle(33)), "Závitový cyklus");
    EXPECT_EQ(Text(StraightMoveTitle(2)), "");
    EXPECT_EQ(Text(ArcTitle(3)), "Kruhová interpolace CCW");
    EXPECT_EQ(Text(GFunctionTitle(1)), "Lineární interpolace");
    EXPECT_EQ(Text(GFunctionTitle(57)), "Posunutí nulového bodu 4");
    EXPECT_EQ(Text(GFunctionTitle(5)), "");
    EXPECT_EQ(Text(MFunctionTitle(6)), "Výměna nástroje");
    EXPECT_EQ(Text(MFunctionTitle(7)), "");
    EXPECT_EQ(Text(InstructionKindTitle(OP_LOOP)), "Volání cyklu");
    EXPECT_EQ(Text(InstructionKindTitle(OP_PUSH)), "");
}

TEST_F(InstructionInfo, InformationTextsByNumber)
{
    EXPECT_EQ(Text(GFunctionInfo(1)), "G01 X... Z... F...\nLineární interpolace");
    EXPECT_EQ(Text(MFunctionInfo(6)), "M06 T... [X...] [Z...]\nVýměna nástroje");
    EXPECT_EQ(Text(MFunctionInfo(7)), "<null>");
    EXPECT_EQ(Text(InstructionKindInfo(OP_FOR)),
              "FOR Pxx=počáteční_hodnota TO konečná_hodnota [STEP krok]\nProgramový cyklus");
    EXPECT_EQ(Text(InstructionKindInfo(OP_LOOP)), "G26 Lnávěští [J...]\nVolání cyklu (podprogram se opakuje J krát)");
    EXPECT_EQ(Text(InstructionKindInfo(OP_COMMENT)), "<null>");
    // Every built-in G function has its text.
    for (int g : {0, 1, 2, 3, 4, 8, 9, 25, 26, 27, 29, 40, 41, 42, 53, 54, 55, 56, 57, 90, 91, 92, 94, 95, 97, 98})
        EXPECT_NE(Text(GFunctionInfo(g)).find('\n'), std::string::npos) << g;
}

// A file's letter and number select the entry its marker text fills: L100.kp answers for L100, and
// L.kp, having no digits, for L0.
TEST_F(InstructionInfo, LibraryMarkersAreScanned)
{
    folder.Write("L100.kp", "// $$Info: Najeti\\nvychozi\nG0 X1");
    // With several markers in one file the ToolTip text wins over Info, and the tab before it is
    // dropped.
    folder.Write("G81.kp", "%$$Info: Vrtani\n% $$ToolTip:\tG81 X Z\\nVrtaci cyklus\n% $$Format: G81 X Z F");
    folder.Write("x25.kp", ";$$ToolTip: dvacet pet");
    folder.Write("L.kp", ";$$Info: nula");
    // A marker at offset 0, with no comment character before it, is not picked up, so G82 stays
    // empty.
    folder.Write("G82.kp", "$$Info: at the first byte");
    // An escape at the very start of the text is not converted and comes back as two characters.
    folder.Write("L300.kp", ";$$Info: \\nstays");
    // The 3000 characters are cut to 2047.
    folder.Write("L400.kp", ";$$Info: " + std::string(3000, 'a') + "\nG0");
    folder.Write("notes.txt", ";$$Info: other extension");
    EXPECT_EQ(ScanProgramInfo(folder.path().string(), ".kp", &host), 0);
    EXPECT_EQ(Text(LSubprogramInfo(100)), "Najeti\nvychozi");
    EXPECT_EQ(Text(GFunctionInfo(81)), "G81 X Z\nVrtaci cyklus");
    EXPECT_EQ(Text(GFunctionInfo(25)), "G25 Lnávěští\nVolání podprogramu");  // built-in text first
    EXPECT_EQ(Text(GFunctionInfo(33)), "");
    EXPECT_EQ(Text(LSubprogramInfo(0)), "nula");
    EXPECT_EQ(Text(GFunctionInfo(82)), "");
    EXPECT_EQ(Text(LSubprogramInfo(300)), "\\nstays");
    EXPECT_EQ(std::strlen(LSubprogramInfo(400)), 2047u);
    EXPECT_EQ(Text(LSubprogramInfo(101)), "");
}

TEST_F(InstructionInfo, FolderWithoutFilesAnswersMinusOne)
{
    EXPECT_EQ(ScanProgramInfo(folder.path().string(), ".kp", &host), -1);
    EXPECT_EQ(ScanProgramInfo((folder.path() / "missing").string(), ".kp", &host), -1);
}

// The second scan must find the same .kp file though asked for .KP, and its text must replace
// "first" rather than leave the older entry to answer.
TEST_F(InstructionInfo, RescanOfAnExtensionInAnotherCaseRefillsTheSameLibrary)
{
    folder.Write("L100.kp", ";$$Info: first");
    ScanProgramInfo(folder.path().string(), ".kp", &host);
    folder.Write("L100.kp", ";$$Info: second");
    ScanProgramInfo(folder.path().string(), ".KP", &host);
    EXPECT_EQ(Text(LSubprogramInfo(100)), "second");
}

TEST_F(InstructionInfo, CallChainPrecedesTheBlockTitles)
{
    folder.Write("G81.kp", ";$$Info: Vrtání");
    ScanProgramInfo(folder.path().string(), ".kp", &host);
    COpcodeToInfo info;
    EXPECT_EQ(Text(info.LineText(1)), "Lineární interpolace");
    info.PushCall('G', 81);
    EXPECT_EQ(info.ChainText(), "Vrtání (G81): ");
    // No marker was scanned for L100, so the chain shows the bare "L100: ", while G81 shows its
    // text with the code in brackets.
    info.PushCall('L', 100);
    EXPECT_EQ(Text(info.LineText(1)), "Vrtání (G81): L100: Lineární interpolace");
    EXPECT_EQ(Text(info.MText(5)), "Vrtání (G81): L100: Stop otáček");
    info.PopCall();
    EXPECT_EQ(Text(info.ArcText(2)), "Vrtání (G81): Kruhová interpolace CW");
    // With block texts off the answer is empty although G81 is still on the chain.
    info.m_blockTextsOn = 0;
    EXPECT_EQ(Text(info.GText(1)), "");
    info.m_blockTextsOn = 1;
    info.Reset();
    EXPECT_EQ(Text(info.KindText(OP_CALL)), "Volání podprogramu");
    info.PopCall();  // an empty chain stays empty
    EXPECT_EQ(info.ChainText(), "");
}

// Each entry without a text adds "L10000: ", 8 bytes, so 40 of them would need 320 and must be
// cut.
TEST_F(InstructionInfo, LongChainIsCutAt255Bytes)
{
    COpcodeToInfo info;
    for (int i = 0; i < 40; ++i)
        info.PushCall('L', 10000 + i);
    EXPECT_LE(info.ChainText().size(), 255u);
    EXPECT_LE(std::strlen(info.LineText(1)), 383u);
}

TEST_F(InstructionInfo, ToolTipsOfCompiledRecords)
{
    folder.Write("G81.kp", ";$$ToolTip: vrtani");
    folder.Write("L100.kp", ";$$Info: odjezd");
    ScanProgramInfo(folder.path().string(), ".kp", &host);
    CZozOvoriler compiler;
    // Records are indexed from 0 in line order here: END is record 6, which is not checked, and
    // the N1 line with its comment is record 7.
    const std::string text = "G01 X1\nG33 X1\nG81 X1\nM30\nM3\nFOR P1=1 TO 2\nEND\nN1 // x\nG P1";
    compiler.Compile(text.data(), static_cast<int>(text.size()), 9, 1);
    const auto& program = *compiler.GetBinary();
    EXPECT_EQ(Text(InstructionToolTip(program[0])), "G01 X... Z... F...\nLineární interpolace");
    EXPECT_EQ(Text(InstructionToolTip(program[1])), "");
    EXPECT_EQ(Text(InstructionToolTip(program[2])), "vrtani");  // no host: the G81 block stays a G block
    EXPECT_EQ(Text(InstructionToolTip(program[3])), "M30\nKonec programu");
    EXPECT_EQ(Text(InstructionToolTip(program[4])), "M03 S...\nStart otáček CW");
    EXPECT_EQ(Text(InstructionToolTip(program[5])).rfind("FOR", 0), 0u);
    EXPECT_EQ(Text(InstructionToolTip(program[7])), "<null>");  // comment
    EXPECT_EQ(Text(InstructionToolTip(program[8])), "<null>");  // G as an expression: as an M block
    OPCODE store{};
    // A store record takes its tip from the L subprogram numbered by m_index, here the Info text
    // of L100; index -1 gives null.
    store.m_kind = OP_STORE_XYZ;
    store.m_index = 100;
    EXPECT_EQ(Text(InstructionToolTip(store)), "odjezd");
    store.m_index = -1;
    EXPECT_EQ(Text(InstructionToolTip(store)), "<null>");
}

}  // namespace

// Part programs and the records they compile into, and the errors they raise with file and line.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "compiler/messages.h"
#include "tests/compiler/compiler_fixture.h"

using namespace compiler_test;

namespace {

// Counts line ends for the compiler's line argument: an LF counts, and so does a CR that has no LF
// after it. A CR LF pair is therefore one line end, taken at its LF. The count starts at 1 because
// the last line needs no end, so an empty text is one line and "a\r\nb\rc" is three.
int CountLines(const std::string& text)
{
    int lines = 1;
    for (size_t i = 0; i < text.size(); ++i) {
        // The test for the end of the text comes before the look at the next character, so a CR
        // that closes the text counts as a line end without reading on.
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
            ++lines;
    }
    return lines;
}

// Compiles the text as file 1, the index the failure tests expect back in the error, and returns
// the records as one string to compare. The caller passes the compiler in so that it can look at
// the records itself afterwards. An xexec is not caught here: it reaches the caller, which
// ProgramFails relies on.
std::string Compile(CZozOvoriler& compiler, const std::string& text)
{
    compiler.Compile(text.data(), static_cast<int>(text.size()), CountLines(text), 1);
    return DescribeAll(*compiler.GetBinary());
}

// A program text and the records it must become, written as DescribeAll writes them and joined by
// "; ". A number after "->" is the index of a record, counted from 0: in "IF->2; G1 X5; END" the
// IF leads to the END.
struct ProgramCase {
    const char* name;
    // A std::string rather than a char pointer, so that a text can hold a NUL: NulEndsThePass
    // builds one from 11 characters with the NUL in the middle, where a pointer would end after
    // "G0 X1".
    std::string text;
    std::string records;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of ProgramCase. Without it the failure output would show the bytes of the
// struct instead of the name of the case.
void PrintTo(const ProgramCase& c, std::ostream* os)
{
    *os << c.name;
}

// The fixture of the table cases. Their suites carry the prefix of their instantiation, such as
// Words/ProgramCompiles, so the plain TESTs named ProgramCompiles further down form a suite of
// their own and do not clash with this class.
class ProgramCompiles : public ::testing::TestWithParam<ProgramCase> {};

// Each case gets a new compiler, so no block number, label or mode carries over from another. The
// whole description is compared, so a record too many fails just as a wrong one does.
TEST_P(ProgramCompiles, IntoTheseRecords)
{
    CZozOvoriler compiler;
    EXPECT_EQ(Compile(compiler, GetParam().text), GetParam().records);
}

// How words become a record. The expected text lists the letters alphabetically, not as written: F
// comes before X although the program ends with it. G-1 stands for a block of letters without a G,
// G-2 for one begun by S. The END that closes each expected list is added by the compiler, so a
// program with its own M30 shows two. A repeated letter keeps its last value, even a constant
// after an expression. Of eleven extra M numbers the first ten stay and the last M8 is dropped.
// M29 passes over five characters, or as many as the text still has.
INSTANTIATE_TEST_SUITE_P(
    Words, ProgramCompiles,
    ::testing::Values(ProgramCase{"ConstantsWithDecimalComma", "G01 X10 Z-5.5 F0,2", "G1 F0.2 X10 Z-5.5; END"},
                      ProgramCase{"ExpressionValue", "G01 X10+P3", "G1 X=expr; END"},
                      ProgramCase{"FunctionNameStaysInExpression", "X sin(P1) Z5", "G-1 X=expr Z5; END"},
                      ProgramCase{"IncrementalPrefix", "dX5 dZ-1", "G-1 dX5 dZ-1; END"},
                      ProgramCase{"EFollowedByDigitStartsAWord", "X1E3", "G-1 E3 X1; END"},
                      ProgramCase{"ExtraMNumbersAndM30", "G01 X10 M8 M3 M30", "G1 X10 M8 M3; END; END"},
                      ProgramCase{"TEndsAGBlock", "G00 X0 T5", "G0 X0; M6 T5; END"},
                      ProgramCase{"TWithM6IsOneRecord", "T5 M6", "M6 T5; END"},
                      ProgramCase{"TWithM3IsTwoRecords", "T5 M3", "M6 T5; M3; END"},
                      ProgramCase{"TWithParameter", "T P2", "M6 T=expr; END"},
                      ProgramCase{"SBlock", "S1000 M3", "G-2 S1000 M3; END"},
                      ProgramCase{"FWordIsALetterBlock", "F200 X1", "G-1 F200 X1; END"},
                      ProgramCase{"MAsExpression", "M P1", "M=expr; END"},
                      ProgramCase{"EmptyValueIsZero", "G01 X Z1", "G1 X0 Z1; END"},
                      ProgramCase{"SecondWordOverwrites", "G01 XP1 X2", "G1 X2; END"},
                      ProgramCase{"CommentEndsTheBlock", "G01 X1 // Z2", "G1 X1; END"},
                      ProgramCase{"SemicolonSeparatesStatements", "G01 X1;G00 Z2", "G1 X1; G0 Z2; END"},
                      ProgramCase{"ElevenExtraMKeepsTen", "G0 M3 M4 M5 M7 M8 M9 M3 M4 M5 M7 M8",
                                  "G0 M3 M4 M5 M7 M8 M9 M3 M4 M5 M7; END"},
                      ProgramCase{"M17IsReturn", "M17", "RETURN; END"},
                      ProgramCase{"PrintSkipsFiveCharacters", "M29abcde \"A\",P1", "PRINT \"A\",P1; END"},
                      ProgramCase{"PrintAtTheEndOfTheText", "M29ab", "PRINT ; END"}));

// A number is digits with a decimal point or comma and a sign: no exponent. An E after one begins
// a word of its own, which the blocks that take an E carry (a move hands it on, a library cycle
// reads it as P133); a blank before it changes nothing.
INSTANTIATE_TEST_SUITE_P(Numbers, ProgramCompiles,
                         ::testing::Values(ProgramCase{"PointAndFraction", "G1 X1.5 Z-.5", "G1 X1.5 Z-0.5; END"},
                                           ProgramCase{"PointWithoutFraction", "G1 X1. Z+2", "G1 X1 Z2; END"},
                                           ProgramCase{"CommaAndIncrement", "G1 X1,25 dZ-,5", "G1 X1.25 dZ-0.5; END"},
                                           ProgramCase{"ParameterAndExpression", "G1 Z P1 X-P2",
                                                       "G1 X=expr Z=expr; END"},
                                           ProgramCase{"EAfterAMoveIsItsWordE", "G1 X1e3 Z-1E12", "G1 E12 X1 Z-1; END"},
                                           ProgramCase{"EAfterADwellIsItsWordE", "G4 X1e3", "G4 E3 X1; END"},
                                           ProgramCase{"EAfterAnMWord", "M3 S1e3", "M3 E3 S1; END"},
                                           ProgramCase{"EWithABlankWhereNoEIsTaken", "G17 X1 E3", "G17 E3 X1; END"},
                                           // The E of one block is not held against the next.
                                           ProgramCase{"EOfAMoveBeforeAJump", "G1 X1e3\nG27 LDONE\nDONE:",
                                                       "G1 E3 X1; JUMP DONE->2; DONE:; END"}));

INSTANTIATE_TEST_SUITE_P(Scanning, ProgramCompiles,
                         ::testing::Values(ProgramCase{"BlockNumberStaysAcrossLines", "N10 G01 X5\nG00 X1\nZ3",
                                                       "N10 G1 X5; N10 G0 X1; N10 G-1 Z3; END"},
                                           ProgramCase{"BlockNumberOnItsOwnLine", "N7\nG01 X1", "N7 G1 X1; END"},
                                           ProgramCase{"LabelSkipsTheRestOfTheLine", "MARK1: G01 X10", "MARK1:; END"},
                                           ProgramCase{"CommentWithNMakesARecord", "N15 // comment", "N15 //; END"},
                                           ProgramCase{"CommentWithoutNMakesNone", "// comment\n(paren) % x\n'q",
                                                       "END"},
                                           ProgramCase{"ParenCommentWithN", "N3 (note)", "N3 //; END"},
                                           ProgramCase{"RemWithN", "N4 REM note", "N4 //; END"},
                                           ProgramCase{"UnknownTextIsSkipped", "K10\n5 X\nG0 X1", "G0 X1; END"},
                                           ProgramCase{"NulEndsThePass", std::string("G0 X1\0G1 X2", 11), "G0 X1; END"},
                                           ProgramCase{"CtrlZEndsThePass", "G0 X1\x1AG1 X2", "G0 X1; END"},
                                           ProgramCase{"DollarsAreSkipped", "$$ G0 X1", "G0 X1; END"},
                                           ProgramCase{"LibraryGWithoutHostStaysABlock", "G81 X5", "G81 X5; END"},
                                           ProgramCase{"EmptyText", "", "END"}));

// Targets are resolved to record indices, and a call may come before its label: SUB1 is record 2,
// behind the M30. Where two blocks carry the same number the first is taken, so CALL 20 leads to
// record 1 and not to 2. In G25, G26 and G27 a leading L is the word's letter and not part of the
// name, hence LOOP1 looks for the label OOP1, while CALL takes its name whole. A G27 without a
// name is no error: its target stays -1.
INSTANTIATE_TEST_SUITE_P(
    Links, ProgramCompiles,
    ::testing::Values(ProgramCase{"CallResolvesLaterLabel", "CALL SUB1\nM30\nSUB1:\nRETURN",
                                  "CALL SUB1->2; END; SUB1:; RETURN; END"},
                      ProgramCase{"CallOfBlockNumber", "N10 G0 X1\nN20 G1 X2\nN20 Z3\nCALL 20",
                                  "N10 G0 X1; N20 G1 X2; N20 G-1 Z3; N20 CALL 20->1; END"},
                      ProgramCase{"G29DefinesG27Jumps", "G29 NAME rest is comment\nG27 NAME\nG27 LNAME",
                                  "NAME:; JUMP NAME->0; JUMP NAME->0; END"},
                      ProgramCase{"G25LeadingLIsTheWordLetter", "OOP1:\nG25 LOOP1", "OOP1:; CALL OOP1->0; END"},
                      ProgramCase{"G26RepeatsJTimes", "REP:\nG26 LREP J3", "REP:; LOOP REP->0 x3; END"},
                      ProgramCase{"G26WithoutCountRepeatsOnce", "REP:\nG26 LREP", "REP:; LOOP REP->0 x1; END"},
                      ProgramCase{"G26TakesHWithoutJ", "REP:\nG26 LREP H2", "REP:; LOOP REP->0 x2; END"},
                      ProgramCase{"G26CountExpression", "REP:\nG26 LREP JP1", "REP:; LOOP REP->0 x=expr; END"},
                      ProgramCase{"G27WithoutNameStaysUnlinked", "G27", "JUMP->-1; END"},
                      ProgramCase{"LabelsAreUpperCase", "call sub\nsub:", "CALL SUB->1; SUB:; END"}));

// Blocks are flattened into conditional and plain jumps. In IfElseEnd a false condition goes to
// record 3, the start of the ELSE part, and the jump at record 2 carries the THEN part past it to
// record 4. A WHILE is an IF with a jump back to it at its END. In BreakLeavesTheFor the FOR is
// record 0, the WHILE record 1 and the inner IF record 2; the BREAK at record 3 refers to the FOR,
// not to the nearer WHILE, and the two ENDs become the jumps to 1 and to 0.
INSTANTIATE_TEST_SUITE_P(
    Control, ProgramCompiles,
    ::testing::Values(
        ProgramCase{"IfThenOnOneLine", "IF P1>0 THEN G01 X5\nEND", "IF->2; G1 X5; END"},
        ProgramCase{"IfReturn", "IF P1>0 RETURN\nG0 X1", "IF->2; RETURN; G0 X1; END"},
        ProgramCase{"IfElseEnd", "IF P1 THEN\nG0 X1\nELSE\nG0 X2\nEND", "IF->3; G0 X1; JUMP->4; G0 X2; END"},
        ProgramCase{"BreakLeavesTheFor", "FOR P1=1 TO 3\nWHILE P2<5\nIF P2>3 BREAK\nEND\nEND",
                    "FOR P1->6; IF->5; IF->4; BREAK->0; JUMP->1; JUMP->0; END"},
        ProgramCase{"ContinueInWhile", "WHILE P1<3\nIF P1>1 CONTINUE\nEND", "IF->4; IF->3; JUMP->0; JUMP->0; END"},
        ProgramCase{"ForWithStep", "FOR P3 = 1 TO P5 STEP 2\nEND", "FOR P3 STEP->2; JUMP->0; END"},
        ProgramCase{"ForWithLowerCaseStep", "for p3 = 1 to p5 step 2\nend", "FOR P3 STEP->2; JUMP->0; END"},
        ProgramCase{"ForWithoutStep", "FOR P3=1 TO 10\nEND", "FOR P3->2; JUMP->0; END"},
        ProgramCase{"WhileWithoutBlank", "WHILE(P1<3)\nEND", "IF->2; JUMP->0; END"},
        ProgramCase{"Assignments", "P1 = 5; P2=P1*2", "P1=expr; P2=expr; END"},
        ProgramCase{"ErrorStatement", "ERROR \"bad\",P1", "ERROR \"bad\",P1; END"},
        ProgramCase{"ErrorListOnlyParsed", "ERROR P1/(P2-1)", "ERROR P1/(P2-1); END"},
        ProgramCase{"IfReturnAtTheVeryEnd", "G0 X1\nIF P1 RETURN", "G0 X1; IF->3; RETURN; END"}));

// A compiled text ends open blocks only in help mode; outside it they are errors.
TEST(ProgramCompiles, HelpModeAcceptsOpenBlocks)
{
    CZozOvoriler compiler;
    // The cursor at 1000 lies far behind the 16 characters of the text, so the whole text is read
    // and the open IF alone is tested. Having no END to link to, the IF keeps the target -1.
    compiler.SetHelpMode(true, 1000);
    EXPECT_EQ(Compile(compiler, "IF P1 THEN\nG0 X1"), "IF->-1; G0 X1; END");
}

TEST(ProgramCompiles, HelpModeStopsAfterTheCursor)
{
    CZozOvoriler compiler;
    // Offset 8 falls inside the second block, which begins at offset 6. The block that holds the
    // cursor is still compiled to its end; G2 and G3 after it are not read, and the closing END
    // follows at once.
    compiler.SetHelpMode(true, 8);
    EXPECT_EQ(Compile(compiler, "G0 X1\nG1 X2\nG2 X3\nG3 X4"), "G0 X1; G1 X2; END");
}

// The swap goes by the number and not by the spelling, so G02 turns into G3 just as G2 does. It is
// set before the compile because the records themselves carry the exchanged numbers.
TEST(ProgramCompiles, SwapExchangesG2AndG3)
{
    CZozOvoriler compiler;
    const std::string text = "G2 X1\nG3 X2\nG02 X3";
    compiler.SetSwap(true);
    compiler.CompileText(text.data(), static_cast<int>(text.size()), 3, 1, nullptr);
    EXPECT_EQ(DescribeAll(*compiler.GetBinary()), "G3 X1; G2 X2; G3 X3; END");
}

// Start, limit and step are all kept as expressions, even where the program gives a plain constant
// such as 1 or 2, so none of the three pointers may be null here.
TEST(ProgramCompiles, ForRecordOwnsThreeExpressionsWithStep)
{
    CZozOvoriler compiler;
    Compile(compiler, "FOR P3 = 1 TO P5 STEP 2\nEND");
    const FOR_PARS* pars = (*compiler.GetBinary())[0].m_forPars;
    // An assertion and not an expectation, because the checks below read through the pointer.
    ASSERT_NE(pars, nullptr);
    EXPECT_NE(pars->assign, nullptr);
    EXPECT_NE(pars->to, nullptr);
    EXPECT_NE(pars->step, nullptr);
    // A freshly compiled FOR is marked as not yet entered; the counter's index is the number in
    // P3.
    EXPECT_EQ(pars->firstEntry, 1);
    EXPECT_EQ(pars->counterParamIdx, 3);
}

TEST(ProgramCompiles, RecordsCarryLineAndFile)
{
    CZozOvoriler compiler;
    const std::string text = "G0 X1\n\nG1 X2\r\nG2 X3\rG3 X4";
    // Calls the compiler directly because the helper above fixes the file index at 1; 7 shows that
    // the records take the index they are given.
    compiler.Compile(text.data(), static_cast<int>(text.size()), 5, 7);
    const auto& program = *compiler.GetBinary();
    // Four blocks and the closing END. The loop compares the four blocks only.
    ASSERT_EQ(program.GetItemsInContainer(), 5);
    const int lines[] = {1, 3, 4, 5};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(program[i].m_line, lines[i]) << i;
        EXPECT_EQ(program[i].m_fileIndex, 7);
    }
}

TEST(ProgramCompiles, LineMarkerSetsTheNextLine)
{
    CZozOvoriler compiler;
    const std::string text = "#line 40\nG0 X1\n#line\nG1 X1";
    Compile(compiler, text);
    EXPECT_EQ((*compiler.GetBinary())[0].m_line, 40);
    EXPECT_EQ((*compiler.GetBinary())[1].m_line, 42);
}

// The program is chosen for records that hold expressions in different places: the three of a FOR,
// the values of words and the count of a G26 loop. Flush has to let go of them all and leave no
// record behind, not even the END.
TEST(ProgramCompiles, FlushReleasesTheProgram)
{
    CZozOvoriler compiler;
    Compile(compiler, "FOR P1=1 TO P2 STEP P3\nG01 X P1 Z P2\nEND\nREP:\nG26 LREP JP4");
    EXPECT_GT(compiler.GetBinary()->GetItemsInContainer(), 0);
    compiler.Flush();
    EXPECT_EQ(compiler.GetBinary()->GetItemsInContainer(), 0);
    // A second call meets an empty program and must get through it without releasing anything
    // twice.
    compiler.Flush();
}

// ---- errors

const std::string kNumberIntoE = ": číslo adresy nemá exponent a E za ním začíná další adresu, která nemá ve funkci ";
// The second half of the message of code 3042. The number as written goes before the first half
// and the function's name between the two: "J1e1", then the first half, "G26", then this.
const std::string kUseP = " žádný účinek; velkou hodnotu zadejte parametrem (P1 = 1e12)";

// A text that must not compile and the xexec it must raise. The line is counted from 1. The
// message is given without its "tester(line): " prefix, which the test builds from the line, so a
// case states its line once. The code is -1 for faults in expressions and for assignments to
// parameters that cannot be written.
struct ErrorCase {
    const char* name;
    std::string text;
    int code;
    int line;
    std::string message;
};

void PrintTo(const ErrorCase& c, std::ostream* os)
{
    *os << c.name;
}

class ProgramFails : public ::testing::TestWithParam<ErrorCase> {};

// Expects an xexec and compares its code, line, file index and full text. An exception of another
// type is not caught here, and GoogleTest reports it as a failure.
TEST_P(ProgramFails, WithThisMessage)
{
    const ErrorCase& c = GetParam();
    CZozOvoriler compiler;
    try {
        Compile(compiler, c.text);
        // Reached only if the compile did not throw; the records in the message show what the
        // faulty text was taken for.
        FAIL() << "compiled: " << DescribeAll(*compiler.GetBinary());
    } catch (const xexec& e) {
        EXPECT_EQ(e.m_code, c.code);
        EXPECT_EQ(e.m_line, c.line);
        EXPECT_EQ(e.m_fileIndex, 1);
        EXPECT_EQ(e.m_text, "tester(" + std::to_string(c.line) + "): " + c.message);
        EXPECT_EQ(e.m_flag, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ProgramFails,
    ::testing::Values(
        ErrorCase{"MissingEndNamesInnermostBlock", "\nFOR P1=1 TO 2\nG0 X1\nIF P1>0 THEN\nG1 X1", 3001, 4,
                  "Chybí klíčové slovo END pro IF"},
        ErrorCase{"MissingEndOfWhile", "WHILE P1", 3001, 1, "Chybí klíčové slovo END pro WHILE"},
        ErrorCase{"MissingEndOfElse", "IF P1 THEN\nELSE\n", 3001, 2, "Chybí klíčové slovo END pro ELSE"},
        ErrorCase{"MissingEndOfFor", "FOR P1=1 TO 2", 3001, 1, "Chybí klíčové slovo END pro FOR"},
        ErrorCase{"IfThenAtTheVeryEndOpensABlock", "G0\nIF P1 THEN", 3001, 2, "Chybí klíčové slovo END pro IF"},
        ErrorCase{"CallOfMissingBlockNumber", "G0 X1\nCALL 99", 3003, 2, "Řádek N 99 nenalezen"},
        ErrorCase{"CallOfMissingLabel", "G0\n\nCALL SUB", 3004, 3, "Návěští SUB nenalezeno"},
        ErrorCase{"G25WithoutName", "G25", 3004, 1, "Návěští  nenalezeno"},
        ErrorCase{"LoopOfMissingLabel", "G26 LNOWHERE J2", 3004, 1, "Návěští NOWHERE nenalezeno"},
        // Of several missing targets, the first in the program is named.
        ErrorCase{"FirstMissingTargetIsALoop", "G0\nG26 LFIRST J2\nCALL SECOND", 3004, 2, "Návěští FIRST nenalezeno"},
        ErrorCase{"FirstMissingTargetIsACall", "CALL FIRST\nG26 LSECOND J2\nCALL 99", 3004, 1,
                  "Návěští FIRST nenalezeno"},
        ErrorCase{"IfWithoutKeyword", "IF P1>0\nG0", 3005, 1,
                  "Chybná syntaxe podmínky IF. Musí následovat THEN, CONTINUE, BREAK nebo RETURN"},
        ErrorCase{"ContinueOutsideLoop", "IF P1 CONTINUE", 3006, 1, "IF ... CONTINUE musí být v cyklu FOR nebo WHILE"},
        ErrorCase{"BreakOutsideLoop", "IF P1 BREAK", 3007, 1, "IF ... BREAK musí být v cyklu FOR nebo WHILE"},
        ErrorCase{"ForWithoutParameter", "FOR X=1 TO 2", 3008, 1,
                  "Musí následovat přiřazení hodnoty parametru, např. P01=10"},
        ErrorCase{"PWithoutDigits", "P=5", 3009, 1, "Není parametr, musí být P00, P01, ..., P99"},
        ErrorCase{"ForPWithoutDigits", "FOR P=1 TO 2", 3009, 1, "Není parametr, musí být P00, P01, ..., P99"},
        ErrorCase{"MissingAssignment", "P1 5", 3010, 1, "Chybí přiřazovací operátor ="},
        ErrorCase{"ElseWithNothingOpen", "ELSE", 3011, 1,
                  "Chybně umístěné ELSE, musí být v bloku s IF ... THEN ... ELSE ... END"},
        ErrorCase{"ElseInsideFor", "FOR P1=1 TO 2\nELSE", 3012, 2,
                  "ELSE bez IF, musí být v bloku IF ... THEN ... ELSE ... END"},
        ErrorCase{"EndWithNothingOpen", "G0\nEND", 3013, 2, "END bez IF, FOR nebo WHILE"},
        ErrorCase{"IncludeWithoutPreprocessor", "#include \"x.h\"", 3014, 1,
                  "Neznámá direktiva preprocesoru #include\nPreprocesor se aktivuje textem $$UseCPP v komentáři na "
                  "prvním řádku."},
        ErrorCase{"NWithoutNumber", "N G01", 3015, 1, "Po adrese N musí následovat číslo"},
        ErrorCase{"MisspeltWhile", "WHLIE P1<3", 3017, 1, "Očekáváno klíčové slovo WHILE, nalezeno WHLIE"},
        ErrorCase{"EndRunningOn", "ENDIF", 3017, 1, "Očekáváno klíčové slovo END, nalezeno ENDIF"},
        ErrorCase{"MisspeltReturn", "RETRUN", 3017, 1, "Očekáváno klíčové slovo RETURN, nalezeno RETRUN"},
        ErrorCase{"ForWithoutTo", "FOR P1=1", 3017, 1, "Očekáváno klíčové slovo TO, nalezeno "},
        ErrorCase{"UnknownTextInGBlock", "G01 #", 3020, 1, "Neznámý text v G funkci nebo syntaktická chyba:\n#"},
        ErrorCase{"UnknownTextInMBlock", "M3 #x", 3021, 1, "Neznámý text v M funkci nebo syntaktická chyba:\n#x"},
        ErrorCase{"LWithoutNumber", "LX1", 3022, 1, "Neznámý text v L funkci nebo syntaktická chyba:\nX1"},
        ErrorCase{"LBelow100", "L99", 3023, 1, "Neznámý externí podprogram L99"},
        ErrorCase{"LWithoutHost", "L100", 3023, 1, "Neznámý externí podprogram L100"},
        ErrorCase{"TWithoutNumber", "T#", 3029, 1, "Syntaktická chyba ve výměně nástroje T:\nT#"},
        ErrorCase{"BadExpression", "\nG01 X(P1", -1, 2, "Expected ')'"},
        ErrorCase{"AssignsALibraryArgument", "P138 = 5", -1, 1,
                  "Parametry P100 - P138 lze pouze číst (nemohou být na levé straně přiřazení)"},
        ErrorCase{"AssignsAMachineParameter", "P149 = 5", -1, 1,
                  "Parametry P139 - P149 lze pouze číst (nemohou být na levé straně přiřazení)"},
        ErrorCase{"AssignsBeyondTheParameters", "P150 = 5", -1, 1,
                  "Parametry od P150 výše neexistují (parametry jsou P00 - P149)"},
        ErrorCase{"AssignsBeyondInsideAnExpression", "P1 = (P2000 = 1)", -1, 1,
                  "Parametry od P150 výše neexistují (parametry jsou P00 - P149)"}));

// Faults of the plain algorithm that the compiler refuses instead of compiling wrongly.
INSTANTIATE_TEST_SUITE_P(
    Mends, ProgramFails,
    ::testing::Values(
        ErrorCase{"BlockNumberBeyond32Bits", "N99999999999 G0", 3015, 1, "Po adrese N musí následovat číslo"},
        ErrorCase{"GNumberBeyond32Bits", "G4294967297 X1", 3020, 1,
                  "Neznámý text v G funkci nebo syntaktická chyba:\nG4294967297 X1"},
        ErrorCase{"MNumberBeyond32Bits", "M999999999999999", 3021, 1,
                  "Neznámý text v M funkci nebo syntaktická chyba:\nM999999999999999"},
        ErrorCase{"LNumberBeyond32Bits", "L12345678901", 3022, 1,
                  "Neznámý text v L funkci nebo syntaktická chyba:\n12345678901"},
        ErrorCase{"LineMarkerBeyond32Bits", "#line 99999999999\n", 3034, 1,
                  "Číslo řádku 99999999999 v direktivě #line je mimo rozsah (nejvýše 2147483647)"},
        ErrorCase{"CallOfBlockNumberBeyond32Bits", "G0\nCALL 2147483648\nN5 G1", 3035, 2,
                  "Řádek N 2147483648 je mimo rozsah (nejvýše 2147483647)"},
        ErrorCase{"ExpressionNestedTooDeeply", "G0\nP1=" + std::string(101, '(') + "1" + std::string(101, ')'), -1, 2,
                  "Expression nested too deeply (more than 100 levels)"},
        ErrorCase{"ByteAbove127InGBlock", "G01 \xC3\xA9", 3020, 1,
                  "Neznámý text v G funkci nebo syntaktická chyba:\n\xC3\xA9"},
        ErrorCase{"ByteAbove127InMBlock", "M3 \xC3\xA9", 3021, 1,
                  "Neznámý text v M funkci nebo syntaktická chyba:\n\xC3\xA9"},
        // A number written on into an E where the block takes no E: the E would be lost and the
        // number be another than the one written.
        ErrorCase{"NumberIntoEOfALoopCount", "REP:\nG26 LREP J1e1", 3042, 2, "J1e1" + kNumberIntoE + "G26" + kUseP},
        ErrorCase{"NumberIntoEWithCommaAndIncrement", "REP:\nG26 LREP dJ-1,5e-3", 3042, 2,
                  "dJ-1,5e-3" + kNumberIntoE + "G26" + kUseP},
        // A number ending in its point or comma is one too; the first such number is named.
        ErrorCase{"NumberWithPointIntoEIsNamedFirst", "REP:\nG26 LREP J2.e1 H3e1", 3042, 2,
                  "J2.e1" + kNumberIntoE + "G26" + kUseP},
        ErrorCase{"NumberWithCommaIntoE", "REP:\nG26 LREP H3,e1", 3042, 2, "H3,e1" + kNumberIntoE + "G26" + kUseP},
        ErrorCase{"ConstantBeyondFloat", "X1" + std::string(40, '0'), 3020, 1,
                  "Neznámý text v G funkci nebo syntaktická chyba:\n1" + std::string(40, '0')},
        ErrorCase{"LineCountStopsAtTheTopOfTheRange", "#line 2147483647\nG0\n\nM29\nabcd\nEND", 3013, 2147483647,
                  "END bez IF, FOR nebo WHILE"},
        // The five characters M29 passes over hold a line end: the lines after it keep their numbers.
        ErrorCase{"PrintSkipCountsLineEnds", "M29\nabcd\nP1=(", -1, 3, "Invalid expression"},
        ErrorCase{"PrintSkipCountsCrLfOnce", "M29\r\nabc\r\nP1=(", -1, 3, "Invalid expression"}));

// The limit from both sides: 1000 open blocks compile, and one more is refused.
TEST(ProgramFails, ThousandAndOneNestedBlocks)
{
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += "IF P1 THEN\n";
    for (int i = 0; i < 1000; ++i)
        text += "END\n";
    CZozOvoriler compiler;
    EXPECT_NO_THROW(Compile(compiler, text));
    text = "G0\n";
    for (int i = 0; i < 1001; ++i)
        text += "WHILE P1\n";
    try {
        Compile(compiler, text);
        FAIL();
    } catch (const xexec& e) {
        EXPECT_EQ(e.m_code, 3016);
        EXPECT_EQ(e.m_line, 1002);
        EXPECT_EQ(e.m_text, "tester(1002): Příliš mnoho vnoření FOR, WHILE nebo IF ( > 1000 )");
    }
}

// The marker in the comment on the first line turns the preprocessor on, so DEPTH is replaced by 5
// before the block is compiled.
TEST(ProgramCompiles, UseCppRunsThePreprocessor)
{
    CZozOvoriler compiler;
    const std::string text = "// $$UseCPP\n#define DEPTH 5\n\nG0 X1 Z-DEPTH\nG1 X2";
    EXPECT_EQ(Compile(compiler, text), "G0 X1 Z-5; G1 X2; END");
    // The lines are those of the text as written: the comment, the #define and the blank line
    // still count after preprocessing, so the blocks are on 4 and 5.
    EXPECT_EQ((*compiler.GetBinary())[0].m_line, 4);
    EXPECT_EQ((*compiler.GetBinary())[1].m_line, 5);
}

// Outside a comment the marker's two '$' are skipped and the word draws warning 3018.
TEST(ProgramCompiles, UseCppMarkerOutsideAComment)
{
    CZozOvoriler compiler;
    // Only the records are compared: the marker leaves none, and the block on the next line
    // compiles as usual.
    EXPECT_EQ(Compile(compiler, "$$UseCPP\nG0 X1"), "G0 X1; END");
}

}  // namespace

namespace {

// Constants and the listing read the same under a locale whose decimal point is a comma.
TEST(ProgramCompiles, NumbersDoNotFollowTheUsersLocale)
{
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // Copied at once, because the string setlocale returns may be overwritten by the calls below.
    // The copy is what the locale is restored from.
    const std::string saved = previous ? previous : "C";
    bool comma = false;
    // Which locales are installed, and how their names are spelled, differs between systems, so
    // several are tried. A call that fails returns null and changes nothing; the first that
    // succeeds stays in force for the compile.
    for (const char* name : {"cs_CZ.UTF-8", "cs_CZ.utf8", "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"}) {
        if (std::setlocale(LC_ALL, name)) {
            comma = true;
            break;
        }
    }
    // Nothing has to be restored on this way out, since no call changed the locale.
    if (!comma)
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    CZozOvoriler compiler;
    const std::string text = "G01 X10.5 Z-0,25 dZ1.5";
    compiler.CompileText(text.data(), static_cast<int>(text.size()), 1, 1, nullptr);
    // Taken while the comma locale is still in force, because the listing formats its numbers as
    // well as the compiler reading them.
    const std::string listing = compiler.Listing();
    // Restored before the checks, so that neither DescribeAll nor any later test runs under the
    // comma locale, whatever the checks find.
    std::setlocale(LC_ALL, saved.c_str());
    // The text has Z twice: the later dZ1.5 replaces Z-0,25, so only the increment is left in the
    // record and in the listing. The decimal points have to come out as points in both.
    EXPECT_EQ(DescribeAll(*compiler.GetBinary()), "G1 X10.5 dZ1.5; END");
    EXPECT_NE(listing.find("G1\t\tX10.5\t\tdZ1.5"), std::string::npos) << listing;
}

}  // namespace

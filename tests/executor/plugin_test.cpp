// Whole part programs through the compiler and executor plug-ins: control flow, library
// subprograms with PUSH and POP, modal state, errors as the user sees them, help pages and tool
// tips, and the start-and-continue entry points.
#include "core/script/script_messages.h"
#include "tests/executor/plugin_fixture.h"

namespace {

using Lines = std::vector<std::string>;

}  // namespace

// The inner loop breaks at P2 = 3, so each of the three outer passes adds 2 to P3, giving 6. In
// the WHILE loop an odd P4 leaves a nonzero remainder and CONTINUE skips the sum, so P5 collects 2
// + 4 + 6 + 8 + 10 = 30.
TEST_F(ExecutorPluginTest, NestedLoopsWithBreakAndContinue)
{
    const Lines lines = Run("P3 = 0\n"
                            "FOR P1 = 1 TO 3\n"
                            "  FOR P2 = 1 TO 4\n"
                            "    IF P2 > 2 BREAK\n"
                            "    P3 = P3 + 1\n"
                            "  END\n"
                            "END\n"
                            "WHILE P4 < 10\n"
                            "  P4 = P4 + 1\n"
                            "  IF P4 % 2 CONTINUE\n"
                            "  P5 = P5 + P4\n"
                            "END\n");
    EXPECT_EQ(LastValue(lines, 3), 6) << "the inner loop starts afresh after every BREAK";
    // A finished FOR leaves its counter at the last value the body saw: 3, not the 4 that would
    // fail the limit.
    EXPECT_EQ(LastValue(lines, 1), 3);
    EXPECT_EQ(LastValue(lines, 5), 30);
    EXPECT_EQ(lines.back(), "EndProgram 13");
}

// A FOR statement reached anew starts from its start value, however its loop was left before:
// by RETURN out of a subprogram, or by a G27 jump out of the body.
TEST_F(ExecutorPluginTest, ForLoopLeftWithoutFinishingStartsAnew)
{
    // M30 keeps the main program from running on into SUB, where RETURN would fail for want of a
    // CALL. Each call leaves the loop at P1 = 2. A loop resumed from 2 would step to 3, miss the
    // test for 2 and finish with P1 = 5, which is how P4 would show the difference.
    Lines lines = Run("CALL SUB\n"
                      "P3 = P1\n"
                      "CALL SUB\n"
                      "P4 = P1\n"
                      "M30\n"
                      "SUB:\n"
                      "FOR P1 = 1 TO 5\n"
                      "  IF P1 == 2 RETURN\n"
                      "END\n"
                      "RETURN\n");
    EXPECT_EQ(LastValue(lines, 3), 2);
    EXPECT_EQ(LastValue(lines, 4), 2) << "the second call ran the loop from P1 = 1 again";

    // P2 counts the passes and allows one jump back to AGAIN. Each pass appends the final P1 as a
    // decimal digit of P5: first 0 * 10 + 3 = 3, then 3 * 10 + 3 = 33, so one number shows that
    // both loops ended at 3.
    lines = Run("AGAIN:\n"
                "P2 = P2 + 1\n"
                "FOR P1 = 1 TO 5\n"
                "  IF P1 == 3 THEN\n"
                "    G27 OUT\n"
                "  END\n"
                "END\n"
                "OUT:\n"
                "P5 = P5 * 10 + P1\n"
                "IF P2 < 2 THEN\n"
                "  G27 AGAIN\n"
                "END\n");
    EXPECT_EQ(LastValue(lines, 5), 33);
}

// A statement of any length compiles whole: nothing past some length is cut off.
TEST_F(ExecutorPluginTest, LongStatementsCompileWhole)
{
    // 1500 times "+0" adds 3000 characters to an expression without changing its value.
    std::string zeros;
    for (int i = 0; i < 1500; ++i)
        zeros += "+0";
    // In each statement the part that matters stands behind the padding, so a cut anywhere in the
    // zeros changes a result. Whole, the statements give P1 = 1 + 5 = 6, a FOR limit of 1 + 6 = 7,
    // a WHILE limit of 2 + 1 = 3 and a true IF. Cut, P1 would stay 1 and P4 would stop at 2.
    const Lines lines = Run("P1 = 1" + zeros +
                            "+5\n"
                            "FOR P2 = 1 TO 1" +
                            zeros + "+6 STEP 1" + zeros +
                            "\n"
                            "  P3 = P3 + 1\n"
                            "END\n"
                            "WHILE P4 < 2" +
                            zeros +
                            "+1\n"
                            "  P4 = P4 + 1\n"
                            "END\n"
                            "IF P1 == 1" +
                            zeros +
                            "+5 THEN\n"
                            "  P5 = 1\n"
                            "END\n");
    EXPECT_EQ(LastValue(lines, 1), 6);
    EXPECT_EQ(LastValue(lines, 3), 7);
    EXPECT_EQ(LastValue(lines, 4), 3);
    EXPECT_EQ(LastValue(lines, 5), 1);
}

TEST_F(ExecutorPluginTest, CallsAndRepeatedCallsReturnBehindTheCall)
{
    // Two calls of ADD make P1 = 2, and G26 runs the subprogram at label REP three times (J3),
    // making P2 = 3. P9 packs both counts into one number, 2 * 100 + 3 = 203. A return to the
    // wrong place would repeat or skip a statement and change one of the two.
    const Lines lines = Run("CALL ADD\n"
                            "CALL ADD\n"
                            "G26 LREP J3\n"
                            "P9 = P1 * 100 + P2\n"
                            "M30\n"
                            "ADD:\n"
                            "P1 = P1 + 1\n"
                            "RETURN\n"
                            "REP:\n"
                            "P2 = P2 + 1\n"
                            "RETURN\n");
    EXPECT_EQ(LastValue(lines, 9), 203);
    EXPECT_EQ(lines.back(), "EndProgram 5");
}

TEST_F(ExecutorPluginTest, LibrarySubprogramsLeaveNoParameterChangesBehind)
{
    // L100 changes a parameter and also switches to incremental words, so the caller can check
    // that both are undone. G81 shows the other direction: how the words of a call arrive as
    // parameters.
    WriteFile("Lib/L100.kp", "P1 = 99\nG91\nRETURN\n");
    WriteFile("Lib/G81.kp", "P10 = P100 + P104\nRETURN\n");
    // The start write to P117 puts the X axis at 10. That makes the two modes tell apart in G1 X2:
    // absolute it ends at 2, incremental it would end at 12.
    const Lines lines = Run("P1 = 5\n"
                            "L100\n"
                            "P3 = P1\n"
                            "G1 X2\n"
                            "G81 X4 R3\n"
                            "P4 = P10\n",
                            {{117, 10}});
    EXPECT_EQ(LastValue(lines, 3), 5) << "POP restored P1";
    // Index 1, because the G91 inside L100 reports a motion block of its own before this one.
    EXPECT_EQ(Select(lines, "MotionBlock ").at(1),
              "MotionBlock 4 1 C0.000000 F0.000000 G1.000000 X2.000000 Y0.000000 Z0.000000")
        << "POP restored absolute words";
    EXPECT_EQ(Select(lines, "GFunction ").at(0), "GFunction 5 81 F0.000000 R3.000000 X4.000000");
    // X4 arrives as P100 and R3 as P104, so the cycle writes 4 + 3 = 7 to P10. The first write is
    // the one to look at, since restoring P10 afterwards may write it again.
    EXPECT_EQ(Select(lines, "SetParameter 1 10 ").at(0), "SetParameter 1 10 7.000000") << "P100 + P104 in the cycle";
    // P10 held 7 only inside the cycle. The caller never set it, so it reads 0 again after the
    // return.
    EXPECT_EQ(LastValue(lines, 4), 0);
    // One of each for each of the two library calls, L100 and G81.
    EXPECT_EQ(Select(lines, "RefreshAllParams ").size(), 2u);
    EXPECT_EQ(Select(lines, "UpdateParams ").size(), 2u);
}

TEST_F(ExecutorPluginTest, ModalStateFollowsTheWords)
{
    // X starts at 10 from P117. The incremental blocks lead to 15 and then 20, and F0 keeps the
    // feed of 100 instead of setting zero. After G90, X1 is the target itself and Z is 3 * 2 = 6.
    // G54 X1 makes the current X1 the new zero, so the last block, which names only Z, shows X0.
    const Lines blocks = Select(Run("G91\n"
                                    "G1 X5 F100\n"
                                    "G1 X5 F0\n"
                                    "G90\n"
                                    "G1 Z(P7*2) X1\n"
                                    "G54 X1\n"
                                    "G1 Z1\n",
                                    {{117, 10}, {7, 3}}),
                                "MotionBlock ");
    ASSERT_EQ(blocks.size(), 6u);
    EXPECT_EQ(blocks[1], "MotionBlock 2 1 C0.000000 F100.000000 G1.000000 X15.000000 Y0.000000 Z0.000000");
    EXPECT_EQ(blocks[2], "MotionBlock 3 1 C0.000000 F100.000000 G1.000000 X20.000000 Y0.000000 Z0.000000");
    EXPECT_EQ(blocks[4], "MotionBlock 5 1 C0.000000 F100.000000 G1.000000 X1.000000 Y0.000000 Z6.000000");
    EXPECT_EQ(blocks[5], "MotionBlock 7 1 C0.000000 F100.000000 G1.000000 X0.000000 Y0.000000 Z1.000000")
        << "G54 X1 re-expressed the current point in the new system";
}

TEST_F(ExecutorPluginTest, PrintStatementReachesTheCalculator)
{
    // The list mixes a text and a value. A value is printed with a space before it and six
    // decimals, so "P6=" and 2.5 become "P6= 2.500000".
    const Lines lines = Run("P6 = 2.5\nM29 MSG,\"P6=\";P6\n");
    EXPECT_EQ(Select(lines, "Message "), Lines{"Message 2 P6= 2.500000"});
}

TEST_F(ExecutorPluginTest, ErrorInASubprogramShowsTheCallHistory)
{
    // P1 is never set and prints as 0. The text ends in a space and the number brings one of its
    // own, hence the two spaces in the expected message.
    const xexec error = RunExpectingError("CALL FAIL\nM30\nFAIL:\nERROR \"bad \";P1\n");
    EXPECT_EQ(error.m_code, -1);
    // The error carries the line of the ERROR statement inside the subprogram; the line of the
    // CALL appears only in the history.
    EXPECT_EQ(error.m_line, 4);
    EXPECT_EQ(error.m_text, MainName() + "(4): Klíčové slovo ERROR: bad  0.000000\n\nHistorie volání:\n   " +
                                MainName() + "(1): CALL FAIL");
}

TEST_F(ExecutorPluginTest, RunErrorsNameFileLineAndMessage)
{
    // Each case gives a program, the error code, the line that fails and the message without its
    // history. The limits come from single precision, which ends near 3.4E38: Z at -3E38 still
    // fits, but a further -3E38 leads to -6E38 and fails on the target. In the 4015 case 1.7E38
    // plus the small increment lands exactly on the marker of a word not given.
    struct Case {
        const char* program;
        int code;
        int line;
        const char* message;
    } cases[] = {
        {"G0 X1\nRETURN\n", 4004, 2, "RETURN bez CALL - podtečení zásobníku"},
        {"REC:\nCALL REC\n", 4003, 2, "Příliš mnoho volání CALL ( > 1000 ) - přetečení zásobníku"},
        {"G1 X1\nG1 dY2\n", 4010, 2, "Neinicializovaná adresa nebo parametr [defValue < INVALID_VALUE] @516"},
        // NaN would run as G0 or M0, infinity as some other function.
        {"P1 = 1E308 * 1E308\nG P1 X1\n", 4013, 2, "Číslo funkce G není konečné číslo"},
        {"P1 = 1E308 * 1E308\nP1 = P1 - P1\nG1 X1\nG P1 X2\n", 4013, 4, "Číslo funkce G není konečné číslo"},
        {"P1 = -1E308 * 1E308\nM P1\n", 4013, 2, "Číslo funkce M není konečné číslo"},
        {"P1 = 1E308 * 1E308\nP1 = P1 - P1\nM P1\n", 4013, 3, "Číslo funkce M není konečné číslo"},
        // A word without a single-precision value would run as a block without that word.
        {"P2 = 1E308 * 1E308\nG1 X1 F1\nG2 X2 R P2\n", 4014, 3, "Hodnota adresy R není konečné číslo: P2 = inf"},
        {"P1 = 1E300\nG1 X P1 F1\n", 4014, 2, "Hodnota adresy X není konečné číslo: P1 = 1e+300"},
        {"P1 = -1E300\nG0 Z P1\n", 4014, 2, "Hodnota adresy Z není konečné číslo: P1 = -1e+300"},
        {"P1 = 1E308 * 1E308\nP1 = P1 - P1\nG1 X1 F P1\n", 4014, 3, "Hodnota adresy F není konečné číslo: P1 = nan"},
        {"P1 = 1E300\nG54 X P1\n", 4014, 2, "Hodnota adresy X není konečné číslo: P1 = 1e+300"},
        // An increment names its prefix, and the target it leads to, which may be no number where
        // the increment is one.
        {"P1 = 1E308 * 1E308\nG1 X1 Z1 F1\nG1 dZ P1\n", 4014, 3,
         "Hodnota adresy dZ není konečné číslo: P1 = inf, cílový bod Z = inf"},
        {"P1 = 3E38\nP2 = -P1\nG1 X1 Z P2 F1\nG1 dZ -P1\n", 4014, 4,
         "Hodnota adresy dZ není konečné číslo: -P1 = -3e+38, cílový bod Z = -6e+38"},
        {"G91\nP1 = 1e308\nG0 X P1\n", 4014, 3,
         "Hodnota adresy X není konečné číslo: P1 = 1e+308, cílový bod X = 1e+308"},
        // An increment that is a number and lands exactly on the mark of a word not given would
        // run as a block without the word.
        {"P1 = 1.7E38\nP2 = 1.7014117331926443E38 - P1\nG1 X1 Z P1 F1\nG1 dZ P2\n", 4015, 4,
         "Hodnota adresy dZ není menší než 1.7014117e+38 (takovou hodnotou blok označuje nezadanou adresu): "
         "P2 = 1.4117331926443184e+35, cílový bod Z = 1.7014117331926443e+38"},
        // The issue's case: a parameter beyond the float range names its value, read back exactly.
        {"P1 = 1e308\nG0 X P1\n", 4014, 2, "Hodnota adresy X není konečné číslo: P1 = 1e+308"},
        {"P1 = 2e38\nG0 X1 Z P1 * 2 F5\n", 4014, 2, "Hodnota adresy Z není konečné číslo: P1 * 2 = 4e+38"},
    };
    // Y starts out as not given. The dY2 case needs this: an increment has no point to start from,
    // where a start at 0 would let the block run and raise no error.
    calc.startWrites[118] = INVALID_VALUE;
    for (const Case& c : cases) {
        const xexec error = RunExpectingError(c.program);
        EXPECT_EQ(error.m_code, c.code) << c.program;
        EXPECT_EQ(error.m_line, c.line) << c.program;
        EXPECT_EQ(error.m_fileIndex, fileIndex);
        // A failure inside a call has the call history after its message, and only the part before
        // it is compared. Without a history, find returns npos and substr keeps the whole text.
        EXPECT_EQ(error.m_text.substr(0, error.m_text.find("\nHistorie")),
                  MainName() + "(" + std::to_string(c.line) + "): " + c.message);
        // The calculator is told of the end even when the run fails, with the failing line and not
        // the last one.
        EXPECT_EQ(calc.Lines().back(), "EndProgram " + std::to_string(c.line));
    }
}

// Library subprograms pass the marker of a letter not given on through parameters: a word holding
// it is a word not given, not a value out of range.
TEST_F(ExecutorPluginTest, WordHoldingTheNotGivenMarkerRunsAsNotGiven)
{
    // With Y not given at the start, the expected blocks below carry no Y word at all, where other
    // tests show Y0.
    calc.startWrites[118] = INVALID_VALUE;
    Lines lines;
    // P1 holds the marker number itself, so X is written in the program but counts as left out.
    // Any other number too large for single precision would raise an error here.
    ASSERT_NO_THROW(lines = Run("P1 = 1.7014117331926443E38\nG0 X P1 Z1\nM30\n"));
    EXPECT_EQ(Select(lines, "MotionBlock "), Lines{"MotionBlock 2 0 C0.000000 F0.000000 G0.000000 Z1.000000"})
        << "the block runs without X";

    // The call leaves R out: the cycle hands P104 (the marker) on to a block of its own.
    WriteFile("Lib/G81.kp", "G1 X P100 Z P102 R P104\nRETURN\n");
    ASSERT_NO_THROW(lines = Run("G1 X2 Z3 F1\nG81 Z5\n"));
    const Lines blocks = Select(lines, "MotionBlock ");
    ASSERT_EQ(blocks.size(), 2u);
    // The line number is that of the block inside G81.kp. Z5 comes from the call, while X2 and F1
    // are still in force from the first statement of the main program.
    EXPECT_EQ(blocks[1], "MotionBlock 1 1 C0.000000 F1.000000 G1.000000 X2.000000 Z5.000000")
        << "the cycle's block runs without R";
}

// The interpreters of a compiled program are made by the compiler plug-in, whose copy of the
// script core stores the failure text: the executor plug-in must still show it, for every kind of
// record that evaluates an expression.
TEST_F(ExecutorPluginTest, ScriptCoreFailureTextReachesTheRunError)
{
    // Parameters a program does not set are 0, so 1 / P1 and 5 / P1 divide by zero without an
    // assignment before them. The cases go through assignments, loops, repeated calls and word
    // blocks because each of them evaluates its expression in its own place.
    struct Case {
        const char* program;
        int line;
        const char* message;
    } cases[] = {
        {"P1 = 0\nP2 = 5 / P1\n", 2, "Dělení nulou"},
        {"P2 = 7 % 0\n", 1, "Dělení nulou"},
        {"P2 = sqrt(-1)\n", 1, "Invalid method call"},
        {"P2 = log(0)\n", 1, "Invalid method call"},
        {"P2 = P150\n", 1, "Parametry od P150 výše neexistují (parametry jsou P00 - P149)"},
        {"P2 = (P120 = 1)\n", 1, "Parametry P100 - P138 lze pouze číst (nemohou být na levé straně přiřazení)"},
        {"P2 = (P145 = 1)\n", 1, "Parametry P139 - P149 lze pouze číst (nemohou být na levé straně přiřazení)"},
        {"WHILE 5 / P1 > 1\nEND\n", 1, "Dělení nulou"},
        {"FOR P1 = 1 / P2 TO 3\nEND\n", 1, "Dělení nulou"},
        {"FOR P1 = 1 TO 3 / P2\nEND\n", 1, "Dělení nulou"},
        {"FOR P1 = 1 TO 3 STEP 1 / P2\nEND\n", 1, "Dělení nulou"},
        {"G26 LREP J(1 / P1)\nM30\nREP:\nRETURN\n", 1, "Dělení nulou"},
        {"G1 X(1 / P1)\n", 1, "Dělení nulou"},
        {"G1\nG1 dZ(sqrt(-1))\n", 2, "Invalid method call"},
        {"G(1 / P1) X1\n", 1, "Dělení nulou"},
        {"M(1 / P1)\n", 1, "Dělení nulou"},
        {"G81 X(1 / P1)\n", 1, "Dělení nulou"},
    };
    // The library file must exist for the last case, so that what fails is the division in the
    // word X and not the search for the subprogram.
    WriteFile("Lib/G81.kp", "RETURN\n");
    for (const Case& c : cases) {
        const xexec error = RunExpectingError(c.program);
        // Failures of the script core reach the run error with the general code -1, so only the
        // text tells them apart.
        EXPECT_EQ(error.m_code, -1) << c.program;
        EXPECT_EQ(error.m_line, c.line) << c.program;
        EXPECT_EQ(error.m_text, MainName() + "(" + std::to_string(c.line) + "): " + c.message) << c.program;
        EXPECT_EQ(calc.Lines().back(), "EndProgram " + std::to_string(c.line)) << c.program;
    }
    // A print list reports through the formatter, with the message id as the code.
    const xexec error = RunExpectingError("M29 MSG,\"x\";1/P1\n");
    EXPECT_EQ(error.m_code, kMsgDivisionByZero);
    EXPECT_EQ(error.m_text, MainName() + "(1): Dělení nulou");
}

TEST_F(ExecutorPluginTest, TestRunIsAnnouncedAndTheEndReportTraced)
{
    // Debug mode has to be on before the run, because the end report is written to the trace only
    // then. The 10 passed to Run is the run mode, and a mode other than 0 announces a test run.
    // The report counts 3 instructions: two assignments and the end record.
    host.SetDebugMode(true);
    Run("P1 = 1\nP2 = 2\n", {}, 10);
    EXPECT_NE(messages.str().find("Běží test CNC programu..."), std::string::npos) << messages.str();
    EXPECT_NE(traces.str().find("Konec programu. 3 instrukcí"), std::string::npos) << traces.str();
}

TEST_F(ExecutorPluginTest, HelpPagesAndToolTipsAtTheCursor)
{
    // The lines L100 and G81 call library subprograms, so both files are written before the text
    // is compiled.
    WriteFile("Lib/L100.kp", "P1 = 99\nRETURN\n");
    WriteFile("Lib/G81.kp", "RETURN\n");
    const std::string text = "G0 X10 Z2\n"
                             "G1 Z-5 F0.2\n"
                             "M3 S1000\n"
                             "L100\n"
                             "G81 X2 R3\n"
                             "P1 = 2\n";
    const std::string path = WriteFile("help.kp", text);
    const int helpFile = host.FileToIndex(path);

    // Lines count from 0 here. The L100 line has no words, so its X must come back as the
    // not-given value although X10 from the first line is still in force.
    struct Ask {
        int line;
        const char* page;
        char letter;
        double value;
    } asks[] = {{0, "G00.htm", 'X', 10},
                {1, "G01.htm", 'Z', -5},
                {2, "M03.htm", 'S', 1000},
                {3, "L100.htm", 'X', INVALID_VALUE},
                {4, "G81.htm", 'R', 3}};
    for (const Ask& ask : asks) {
        SCOPED_TRACE(ask.page);
        size_t offset = 0;
        for (int line = 0; line < ask.line; ++line)
            offset = text.find('\n', offset) + 1;
        auto* program = lib.compileForHelp(&host, helpFile, text.c_str(), static_cast<int>(text.size()), ask.line + 1,
                                           static_cast<int>(offset + 1));
        ASSERT_NE(program, nullptr);
        double letters[26];
        double params[150] = {};
        const char* page = lib.getHTMLHelp(helpFile, ask.line, program, &host, &calc, letters, 26, params, 150);
        ASSERT_NE(page, nullptr);
        EXPECT_STREQ(page, ask.page);
        // The array has one slot for each letter from A to Z, so X is slot 23.
        EXPECT_EQ(letters[ask.letter - 'A'], ask.value);

        const char* tip = lib.getToolTip(program, &calc);
        ASSERT_NE(tip, nullptr);
        // A search with rfind from position 0 can match only at the start, which makes this a
        // prefix test.
        EXPECT_EQ(std::string(tip).rfind("info ", 0), 0u);
    }
}

TEST_F(ExecutorPluginTest, NullProgramsAreRefusedByEveryEntryPoint)
{
    double letters[26];
    double params[150];
    // Host and calculator are bound first, so the refusals below come from the null program and
    // not from a missing calculator.
    lib.init(&host, &calc);
    lib.execute(nullptr, 0, 0, nullptr, 0);
    EXPECT_EQ(lib.startCNC(nullptr, 0), -1);
    EXPECT_EQ(lib.getToolTip(nullptr, &calc), nullptr);
    EXPECT_EQ(lib.getHTMLHelp(1, 0, nullptr, &host, &calc, letters, 26, params, 150), nullptr);
    // execute returns nothing, so the empty call list is the only sign that it refused.
    EXPECT_TRUE(calc.Lines().empty());
}

TEST_F(ExecutorPluginTest, StartAndContinueInterface)
{
    Compile("G1 X1\nM8\nG1 X2\n");
    lib.init(&host, &calc);
    GCODE_PARAMS params = GCODE_PARAMS::Default();
    params.m_forcedFeedOn = 1;
    // Neither motion block has an F word, so the 75 seen below can come only from this setting.
    params.m_forcedFeed = 75;
    EXPECT_EQ(lib.setGCodeParameters(&params), 7);
    // The first four values are the start position. The nines fill the rest, so that one used by
    // mistake would show up in the output.
    const double start[8] = {100, 0, 50, 0, 9, 9, 9, 9};
    EXPECT_EQ(lib.resetCNC(8, start), 0);
    EXPECT_EQ(lib.connectCNC(), 0);
    // Drops the calls made by the setup, so that the indexes below count from the start of the
    // run.
    calc.TakeLines();
    EXPECT_EQ(lib.startCNC(lib.getBinary(), 0), 0);
    const Lines lines = calc.TakeLines();
    EXPECT_EQ(lines.at(1), "SetStartPosition 100.000000 0.000000 50.000000 0.000000");
    // X1 is an absolute target and replaces the start value 100, while Z is not named and keeps
    // its 50.
    EXPECT_EQ(Select(lines, "MotionBlock ").at(0),
              "MotionBlock 1 1 C0.000000 F75.000000 G1.000000 X1.000000 Y0.000000 Z50.000000");
    EXPECT_EQ(Select(lines, "MFunctionBlock ").size(), 1u);
}

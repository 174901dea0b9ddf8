// Every check of the executor ends a run with its own message and check number; each row builds
// the smallest program that reaches it.
#include <functional>

#include "executor/executor_messages.h"
#include "tests/executor/executor_fixture.h"

namespace {

using W = TestWord;

// One row of the table: a program, the way to run it and the error it has to end with. The line
// number is not part of the row, because the loop takes it from the error itself.
struct CheckCase {
    const char* name;
    // Adds only the records that lead to the check; the loop appends the end record.
    std::function<void(ProgramBuilder&)> build;
    int mode;  // 0: an editor run; 1: the silent replay of StartCNC
    int expectedCode;
    const char* expectedMessage;  // behind "file(line): "
};

// A bare record of the assignment kind, with no expression attached. The editor run and the replay
// share this builder but stop at different checks, 165 and 103.
void MissingExpressionAssignment(ProgramBuilder& p)
{
    p.Record(OP_EXPRESSION, 1, -1, 3);
}

void AssignmentToMachineParameter(ProgramBuilder& p)
{
    // The expression writes P1, the record names P120: the record's number is checked.
    p.At(p.Assign(1, 1, "P1=5")).m_index = 120;
}

// With the end record added the program has two records, so target 50 lies outside it.
void JumpOutside(ProgramBuilder& p)
{
    p.Jump(1, 50);
}

}  // namespace

// Each row is run on its own and has to throw. The error code, the text with its check number and
// the calculator's closing line are then compared.
TEST_F(ExecutorTest, EveryCheckEndsTheRunWithItsMessageAndNumber)
{
    // The same message can come from several checks, so the number behind @ tells which one was
    // hit: a jump outside ends at 208 in an editor run and at 146 in the replay. The texts must
    // match to the letter, including the quoted condition.
    const CheckCase cases[] = {
        {"return without call", [](ProgramBuilder& p) { p.Return(1); }, 0, kMsgReturnWithoutCall,
         "RETURN bez CALL - podtečení zásobníku"},
        {"assignment without expression", MissingExpressionAssignment, 0, kMsgMissingRecord,
         "Nedostatek paměti [c.m_expression] @165"},
        {"assignment without expression, replay", MissingExpressionAssignment, 1, kMsgMissingRecord,
         "Nedostatek paměti [c.m_expression] @103"},
        {"assignment to P120", AssignmentToMachineParameter, 0, kMsgBadParameter,
         "Chybné číslo parametru P00-P99 [c.m_index < 100] @169"},
        {"assignment to P120, replay", AssignmentToMachineParameter, 1, kMsgBadParameter,
         "Chybné číslo parametru P00-P99 [c.m_index < 100] @107"},
        {"jump outside", JumpOutside, 0, kMsgBadJump,
         "Chybný programový skok [m_IP < binary.GetItemsInContainer()] @208"},
        {"jump outside, replay", JumpOutside, 1, kMsgBadJump,
         "Chybný programový skok [m_IP < binary.GetItemsInContainer()] @146"},
        {"break to no loop head", [](ProgramBuilder& p) { p.Break(1, 70); }, 0, kMsgBadJump,
         "Chybný programový skok [m_IP < binary.GetItemsInContainer()] @217"},
        {"break of a loop without exit",
         [](ProgramBuilder& p) {
             // The break leads to record 1, the loop head, which exists and passes check 217. The
             // break then takes the exit of that head, record 90, and this fails at 223. In the
             // row above, target 70 is already outside.
             p.Break(1, 1);
             p.If(2, "1", 90);
         },
         0, kMsgBadJump, "Chybný programový skok [m_IP < binary.GetItemsInContainer()] @223"},
        {"break of a loop without exit, replay",
         [](ProgramBuilder& p) {
             p.Break(1, 1);
             p.If(2, "1", 90);
         },
         1, kMsgBadJump, "Chybný programový skok [m_IP < binary.GetItemsInContainer()] @161"},
        {"if without condition", [](ProgramBuilder& p) { p.Record(OP_IF, 1, 1); }, 0, kMsgMissingRecord,
         "Nedostatek paměti [o.m_expression] @360"},
        {"for without parameters", [](ProgramBuilder& p) { p.Record(OP_FOR, 1, 1); }, 0, kMsgMissingRecord,
         "Nedostatek paměti [o.m_forPars] @298"},
        {"for without start", [](ProgramBuilder& p) { p.At(p.For(1, 1, "1", "2")).m_forPars->assign = nullptr; }, 0,
         kMsgMissingRecord, "Nedostatek paměti [o.m_forPars->assign] @299"},
        {"for without end", [](ProgramBuilder& p) { p.At(p.For(1, 1, "1", "2")).m_forPars->to = nullptr; }, 0,
         kMsgMissingRecord, "Nedostatek paměti [o.m_forPars->to] @318"},
        {"for counter P100", [](ProgramBuilder& p) { p.At(p.For(1, 1, "1", "2")).m_forPars->counterParamIdx = 100; }, 0,
         kMsgBadParameter, "Chybné číslo parametru P00-P99 [p->counterParamIdx >= 0 && p->counterParamIdx < 100] @302"},
        {"loop without parameters", [](ProgramBuilder& p) { p.Record(OP_LOOP, 1, 0); }, 0, kMsgMissingRecord,
         "Nedostatek paměti [c.m_loopPars] @446"},
        {"axis expression missing",
         [](ProgramBuilder& p) {
             // The word is written by hand because its type promises an expression that is not
             // there. X and Z reach the axis checks, while R in the rows below reaches those of
             // plain words.
             p.G(1, 1, {{'X', LETTER_EXPRESSION}});
         },
         0, kMsgMissingRecord, "Nedostatek paměti [a.m_expression] @491"},
        {"relative axis expression missing",
         [](ProgramBuilder& p) {
             p.G(1, 1, {{'Z', LETTER_INCREMENTAL_EXPRESSION}});
         },
         0, kMsgMissingRecord, "Nedostatek paměti [a.m_expression] @509"},
        {"plain expression missing",
         [](ProgramBuilder& p) {
             p.G(1, 1, {{'R', LETTER_EXPRESSION}});
         },
         0, kMsgMissingRecord, "Nedostatek paměti [a.m_expression] @532"},
        {"relative plain expression missing",
         [](ProgramBuilder& p) {
             p.G(1, 1, {{'R', LETTER_INCREMENTAL_EXPRESSION}});
         },
         0, kMsgMissingRecord, "Nedostatek paměti [a.m_expression] @540"},
        {"incremental axis expression without base",
         [](ProgramBuilder& p) {
             // G91 makes the Y word of the next block incremental; without it the word would be
             // absolute and would need no base.
             p.G(1, 91);
             p.G(2, 1, {W::Expr('Y', "1")});
         },
         0, kMsgUndefinedBase, "Neinicializovaná adresa nebo parametr [defValue < INVALID_VALUE] @496"},
        {"relative axis expression without base", [](ProgramBuilder& p) { p.G(1, 1, {W::RelExpr('Y', "1")}); }, 0,
         kMsgUndefinedBase, "Neinicializovaná adresa nebo parametr [defValue < INVALID_VALUE] @512"},
        {"relative plain constant without base", [](ProgramBuilder& p) { p.G(1, 1, {W::Rel('Q', 1)}); }, 0,
         kMsgUndefinedBase, "Neinicializovaná adresa nebo parametr [defValue < INVALID_VALUE] @547"},
        {"call depth", [](ProgramBuilder& p) { p.Call(1, 0); }, 0, kMsgCallOverflow,
         "Příliš mnoho volání CALL ( > 1000 ) - přetečení zásobníku"},
        {"loop depth", [](ProgramBuilder& p) { p.Loop(1, 0, LETTER_CONSTANT, 2); }, 0, kMsgCallOverflow,
         "Příliš mnoho volání CALL ( > 1000 ) - přetečení zásobníku"},
    };
    calc.startWrites[118] = INVALID_VALUE;  // no Y from the worker: a Y word has no base
    // In the two depth rows, the last of the table, the record leads back to record 0, which is
    // itself, so the nesting grows until the limit of 1000 is passed.
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramBuilder built(FileIndex());
        c.build(built);
        // The end record lets a program whose check does not fire finish normally, so that the
        // case is reported as a failure below.
        built.End(99);
        exec->Init(&host, &calc);
        calc.TakeLines();
        try {
            if (c.mode == 1)
                exec->StartCNC(&built.Program(), 1);
            else
                exec->Execute(&built.Program(), 0, 0, nullptr, 0);
            ADD_FAILURE() << "the run ended without an error";
        } catch (const xexec& error) {
            EXPECT_EQ(error.m_code, c.expectedCode);
            // A call history may follow the message and is cut off here. Without one, find gives
            // npos and substr keeps the whole text.
            const std::string text = error.m_text.substr(0, error.m_text.find("\nHistorie"));
            // The line in the text is compared with m_line of the same error, so this proves that
            // the two agree, not which line it was.
            EXPECT_EQ(text, SourceName() + "(" + std::to_string(error.m_line) + "): " + c.expectedMessage);
            EXPECT_EQ(calc.Lines().back(), "EndProgram " + std::to_string(error.m_line))
                << "the calculator ends its program before the error leaves";
        }
        // Done after both kinds of run, so that the next row does not start from what a broken-off
        // replay left behind.
        exec->ResetCNC(0, nullptr);
    }
}

// The compiler's use of the script core: parsing expressions and conditions into interpreters,
// releasing them, and the parameter records and owned strings that hang from compiled records.
#include "compiler/expressions.h"

#include <cstring>
#include <new>

#include "core/foundation/rt_block_allocator.h"
#include "core/script/interpreter.h"
#include "core/script/script_messages.h"

namespace zelvo::compiler {

// Takes the text by value because parsing may rewrite it in place: the caller's string stays as it
// was, and the copy ends with the call. ParseKind picks the parser; a nonzero result from either
// means failure.
CInterpreter* ParseScript(std::string text, int line, ParseKind kind, bool dump, CArena* arena, ScriptDump* dumped)
{
    CInterpreter* interpreter = CInterpreter::Create(arena);
    const long result = kind == ParseKind::kExpression ? interpreter->ParseExpression(text.data(), line, dump, dumped)
                                                       : interpreter->ParseCondition(text.data(), line, dump, dumped);
    if (result != 0) {
        // A failed parse still leaves an interpreter behind, so it is ended here before null goes
        // back to the caller.
        CInterpreter::Destroy(interpreter);
        return nullptr;
    }
    return interpreter;
}

std::string LastScriptError()
{
    return ScriptLastErrorText();
}

void DestroyExpression(CInterpreter* expression)
{
    CInterpreter::Destroy(expression);
}

// Copies size() + 1 bytes so the terminator comes along; an empty text still gets an array of one
// byte. The caller owns the array and gives it to FreeText, since new[] must be paired with
// delete[].
char* DuplicateText(const std::string& text)
{
    char* copy = new char[text.size() + 1];
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

void FreeText(char* text)
{
    delete[] text;
}

FOR_PARS* NewForPars(int32_t counter)
{
    void* block = RtBlockAllocator::Alloc(sizeof(FOR_PARS));
    if (!block)
        throw std::bad_alloc();
    // The record is built in a block from RtBlockAllocator, so DestroyForPars must return it there
    // and not use delete.
    return new (block) FOR_PARS{nullptr, nullptr, nullptr, 1, counter};
}

void DestroyForPars(FOR_PARS* pars)
{
    if (!pars)
        return;
    DestroyExpression(pars->assign);
    DestroyExpression(pars->to);
    DestroyExpression(pars->step);
    RtBlockAllocator::Free(pars);
}

LOOP_PARS* NewLoopPars(const std::string& label)
{
    void* block = RtBlockAllocator::Alloc(sizeof(LOOP_PARS));
    if (!block)
        throw std::bad_alloc();
    auto* pars = new (block) LOOP_PARS{};
    pars->m_countKind = LETTER_ABSENT;
    try {
        pars->m_label = DuplicateText(label);
    } catch (...) {
        // No caller has seen the block yet, so a failed label copy must give it back here.
        RtBlockAllocator::Free(block);
        throw;
    }
    return pars;
}

void DestroyLoopPars(LOOP_PARS* pars)
{
    if (!pars)
        return;
    // Only these two kinds carry an expression in m_expression; for a constant or absent count
    // there is none to release.
    if (pars->m_countKind == LETTER_EXPRESSION || pars->m_countKind == LETTER_INCREMENTAL_EXPRESSION)
        DestroyExpression(pars->m_expression);
    FreeText(pars->m_label);
    RtBlockAllocator::Free(pars);
}

}  // namespace zelvo::compiler

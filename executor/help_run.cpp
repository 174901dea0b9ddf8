// Tool tips and help pages for the word under the editor's cursor: the record of the cursor line
// is picked from the help compile of the text up to the cursor, and for a help page the program
// runs silently up to that record so that the calculator's check worker holds the machine state.
#include <algorithm>
#include <cstdio>
#include <string>

#include "core/foundation/thread_lock.h"
#include "core/script/script_messages.h"
#include "executor/execute.h"
#include "include/CVirtualMathCalc.h"
#include "include/CVirtualScriptApp.h"
#include "include/xexec.h"

namespace {

// The page name handed out by GetHTMLHelp, valid until the next request; guarded by the help lock.
CThreadLock g_helpLock;
std::string g_pageText;

constexpr int kStatementKinds[] = {OP_EXPRESSION, OP_FOR,  OP_IF,    OP_CALL,  OP_RETURN,
                                   OP_JUMP,       OP_LOOP, OP_BREAK, OP_ERROR, OP_PRINT};

constexpr int kLetterG = 'G' - 'A';
constexpr int kLetterM = 'M' - 'A';

bool IsStatement(int kind)
{
    for (int statement : kStatementKinds)
        if (statement == kind)
            return true;
    return false;
}

std::string PageName(const char* format, int number)
{
    char name[32];
    std::snprintf(name, sizeof(name), format, number);
    return name;
}

}  // namespace

int CExecute::LastRecordUpToLine(const CompiledProgram& program, int fileIndex, int line) const
{
    const OPCODE* records = program.GetData();
    for (int i = program.GetItemsInContainer() - 1; i >= 0; --i)
        if (records[i].m_fileIndex == fileIndex && records[i].m_line <= line)
            return i;
    return 0;
}

int CExecute::FindBlockOnLine(const CompiledProgram& program, int fileIndex, int kind, int line, int limit) const
{
    const OPCODE* records = program.GetData();
    const int count = program.GetItemsInContainer();
    const int first = LastRecordUpToLine(program, fileIndex, line);
    int last = count - 1;
    for (int i = first; i < count; ++i) {
        if (records[i].m_fileIndex == fileIndex && records[i].m_line > line + 1) {
            last = i - 1;
            break;
        }
    }
    for (int i = last; i >= first; --i) {
        const OPCODE& r = records[i];
        if (r.m_fileIndex == fileIndex && r.m_kind == kind && r.m_line <= line + 1 && i > limit)
            return i;
    }
    return -1;
}

int CExecute::FindLCallFrom(const CompiledProgram& program, int fileIndex, int line, int limit) const
{
    const OPCODE* records = program.GetData();
    const int count = program.GetItemsInContainer();
    for (int i = LastRecordUpToLine(program, fileIndex, line); i < count; ++i) {
        const OPCODE& r = records[i];
        if (r.m_fileIndex == fileIndex && r.m_line > line && r.m_kind == OP_STORE_XYZ && r.m_index != -1 && i > limit)
            return i;
    }
    return -1;
}

int CExecute::FindLastOfKind(const CompiledProgram& program, int kind)
{
    for (int i = program.GetItemsInContainer() - 1; i >= 0; --i)
        if (program.GetData()[i].m_kind == kind)
            return i;
    return -1;
}

int CExecute::FindLastStatement(const CompiledProgram& program)
{
    for (int i = program.GetItemsInContainer() - 1; i >= 0; --i)
        if (IsStatement(program.GetData()[i].m_kind))
            return i;
    return -1;
}

const char* CExecute::GetToolTip(CompiledProgram* program, CVirtualMathCalc* calc)
{
    if (program == nullptr || program->GetItemsInContainer() == 0 || calc == nullptr)
        return nullptr;
    int index = FindLastOfKind(*program, OP_G_BLOCK);
    if (index < 0)
        index = FindLastOfKind(*program, OP_M_BLOCK);
    if (index < 0)
        index = FindLastOfKind(*program, OP_STORE_XYZ);
    if (index < 0)
        index = FindLastStatement(*program);
    if (index < 0)
        return nullptr;
    return calc->GetFunctionInfo(&program->GetData()[index]);
}

void CExecute::HelpRun(CompiledProgram& program, int fileIndex, int stopIndex, double* params, int paramCount)
{
    const bool machineParams = params != nullptr && paramCount > 100;
    m_stopFile = fileIndex;
    m_stopIP = stopIndex;
    try {
        if (machineParams) {
            // The start position is the caller's P117, P118, P119 and P123, as far as it has them.
            constexpr int kPositionParams[4] = {117, 118, 119, 123};
            for (int k = 0; k < 4; ++k)
                m_startValues[k] = kPositionParams[k] < paramCount ? params[kPositionParams[k]] : 0;
        }
        m_IP = 0;
        StartCNC(&program, kModeHelp);
        if (machineParams)
            m_calc->GetSystemParameters(params + 100, paramCount - 100);
        m_calc->HelpStopReached();
        m_stopIP = -1;
        RunWithProgress(program);
        const OPCODE end = EndRecord();
        m_calc->EndProgram(&end);
    } catch (const xexec& error) {
        ScriptDebugOutput(("CExecute::GetHTMLHelp local exception:\n" + error.m_text).c_str());
    } catch (const xbreak&) {
        ScriptDebugOutput("CExecute::GetHTMLHelp xbreak\n");
    } catch (const COXSEHException&) {
        ScriptDebugOutput("CExecute::GetHTMLHelp COXSEHException\n");
    } catch (const std::exception&) {
        ScriptDebugOutput("CExecute::GetHTMLHelp CException\n");
    }
    m_stopIP = -1;
}

const char* CExecute::GetHTMLHelp(int fileIndex, int line, CompiledProgram* program, double* letters, int letterCount,
                                  double* params, int paramCount)
{
    if (program == nullptr || program->GetItemsInContainer() == 0 || m_calc == nullptr)
        return nullptr;

    // The record of the cursor line; each later search must find a record behind the earlier find,
    // and an M block beats an L call, which beats a library G call, which beats a G block.
    int chosen = FindBlockOnLine(*program, fileIndex, OP_G_BLOCK, line, -1);
    int limit = chosen;
    if (int found = FindBlockOnLine(*program, fileIndex, OP_LIB_G_BLOCK, line, limit); found >= 0)
        chosen = limit = found;
    if (int found = FindLCallFrom(*program, fileIndex, line, limit); found >= 0)
        chosen = limit = found;
    if (int found = FindBlockOnLine(*program, fileIndex, OP_M_BLOCK, line, limit); found >= 0)
        chosen = found;

    // The run starts from the caller's values, not from where an earlier request's run left the
    // worker: each request shows what this program reaches before its block.
    HelpRun(*program, fileIndex, chosen, params, paramCount);

    const int letterSlots = letters != nullptr ? std::min(letterCount, kLetterCount) : 0;
    for (int i = 0; i < letterSlots; ++i)
        letters[i] = INVALID_VALUE;

    CThreadLock::Guard guard(g_helpLock);
    g_pageText.clear();
    if (chosen < 0)
        return nullptr;

    const OPCODE& r = program->GetData()[chosen];
    // The letter values of a word block; the slot of the main letter keeps the block's own
    // number unless that letter was written with a value of its own.
    auto fillLetters = [&](int mainSlot, int mainNumber) {
        for (int i = 0; i < letterSlots; ++i) {
            const LETTER_ENTRY& entry = r.m_block.m_letters[i];
            if (i == mainSlot && entry.m_kind == LETTER_ABSENT)
                letters[i] = mainNumber;
            else
                letters[i] = PlainWordValue(r, entry, INVALID_VALUE);
        }
    };

    switch (r.m_kind) {
    case OP_G_BLOCK:
    case OP_LIB_G_BLOCK: {
        const int g = GNumber(r);  // a block without a G number runs as G01
        g_pageText = PageName(r.m_kind == OP_G_BLOCK ? "G%02i.htm" : "G%i.htm", g);
        fillLetters(kLetterG, g);
        break;
    }
    case OP_STORE_XYZ:
        // The page of an L call is the called subprogram's.
        g_pageText = PageName("L%i.htm", r.m_index);
        break;
    case OP_M_BLOCK: {
        const int m = MNumber(r);
        g_pageText = PageName("M%02i.htm", m);
        fillLetters(kLetterM, m);
        if (params != nullptr) {
            for (int p : {117, 118, 119})
                if (p < paramCount)
                    params[p] = INVALID_VALUE;
            if (m != 99 && 124 < paramCount)
                params[124] = INVALID_VALUE;
        }
        break;
    }
    default:
        return nullptr;
    }
    return g_pageText.c_str();
}

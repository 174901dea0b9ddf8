// The text of a compiled program's listing, one entry per record: what the compiler writes to
// "<program>.exp" in debug mode and what the developers' tool prints.
#include "compiler/program_listing.h"

#include <cstdio>
#include <locale>
#include <sstream>

#include "core/script/interpreter.h"

namespace zelvo::compiler {
namespace {

// The interpreter's own listing of an expression or condition, one line per instruction.
void WriteExpressionListing(const CInterpreter* expression, std::ostream& out)
{
    // A null expression adds nothing, so callers need not test for one first.
    if (expression)
        expression->WriteListing(out);
}

// Decides which field of an entry may be read: m_expression for these two kinds, otherwise
// m_constant.
bool IsExpressionEntry(const LETTER_ENTRY& entry)
{
    return entry.m_kind == LETTER_EXPRESSION || entry.m_kind == LETTER_INCREMENTAL_EXPRESSION;
}

std::ostringstream ClassicStream()
{
    std::ostringstream out;
    out.imbue(std::locale::classic());  // numbers read the same under every user locale
    return out;
}

// A word block on one line: the letter with its number or expression, then the other letters.
void WriteWordBlock(char letter, const OPCODE& record, std::string& text)
{
    std::ostringstream out = ClassicStream();
    const WORD_BLOCK& block = record.m_block;
    // Index of the block's own letter. The lower-case 'g' marks a library G block but uses G's
    // entry, index 6; taken as it is, 'g' - 'A' would give 38, beyond the letters.
    const int own = (letter == 'g' ? 'G' : letter) - 'A';
    out << letter;
    // The own letter's value comes from its expression if it has one, otherwise from m_mainNumber
    // and not from the entry's constant.
    if (IsExpressionEntry(block.m_letters[own]))
        WriteExpressionListing(block.m_letters[own].m_expression, out);
    else
        out << block.m_mainNumber;
    for (int i = 0; i < kLetterCount; ++i) {
        const LETTER_ENTRY& entry = block.m_letters[i];
        // The own letter is already written at the start of the line, and absent letters are left
        // out.
        if (i == own || entry.m_kind == LETTER_ABSENT)
            continue;
        out << "\t\t";
        // A leading 'd' marks an incremental value: X with the incremental constant 5 is listed as
        // "dX5", a plain one as "X5".
        if (entry.m_kind == LETTER_INCREMENTAL_CONSTANT || entry.m_kind == LETTER_INCREMENTAL_EXPRESSION)
            out << 'd';
        out << static_cast<char>('A' + i);
        if (IsExpressionEntry(entry))
            WriteExpressionListing(entry.m_expression, out);
        else
            out << entry.m_constant;
    }
    out << "\t\t";
    for (int32_t m : block.m_extraM)
        if (m > 0)
            out << " M" << m;
    out << '\n';
    text += out.str();
}

}  // namespace

void WriteListingLine(const LinearArray<OPCODE>& program, const OPCODE& record, int& depth, std::string& text)
{
    // The index comes from the record's address, so record must be a reference into program's own
    // storage; a copy would give a meaningless number.
    const int index = static_cast<int>(&record - program.GetData());
    // POP lowers the depth before its line is indented and PUSH raises it after, so both stand in
    // the same column with the records between them one tab deeper. The test against 0 matters
    // because a negative depth, cast to size_t below, would ask for a huge run of tabs.
    if (record.m_kind == OP_POP && depth > 0)
        --depth;
    char head[64];
    std::snprintf(head, sizeof head, "%4d%3u %5u ", index, static_cast<unsigned>(record.m_fileIndex),
                  static_cast<unsigned>(record.m_line));
    text += head;
    text.append(static_cast<size_t>(depth), '\t');
    if (record.m_kind == OP_PUSH)
        ++depth;

    std::ostringstream out = ClassicStream();
    // A link not yet resolved is -1 and shows as 4294967295 in the listing.
    const unsigned link = static_cast<unsigned>(record.m_link);
    switch (record.m_kind) {
    case OP_NONE:
        out << "!!! NONE !!!\n";
        break;
    case OP_END:
        out << "END\n\n";
        break;
    case OP_EXPRESSION:
        out << "EXPRESSION P" << static_cast<unsigned>(record.m_index) << '\n';
        WriteExpressionListing(record.m_expression, out);
        break;
    case OP_G_BLOCK:
        WriteWordBlock('G', record, text);
        // WriteWordBlock has already appended the finished line to text, so the three word-block
        // cases return without using out.
        return;
    case OP_M_BLOCK:
        WriteWordBlock('M', record, text);
        return;
    case OP_LIB_G_BLOCK:
        WriteWordBlock('g', record, text);
        return;
    case OP_STORE_XYZ:
        out << "store actual XYZ\n";
        break;
    case OP_END_EXTERNAL:
        out << "end external func\n";
        break;
    case OP_FOR: {
        const FOR_PARS& pars = *record.m_forPars;
        out << "FOR P" << pars.counterParamIdx << '\n';
        WriteExpressionListing(pars.assign, out);
        out << "\tTO\n";
        WriteExpressionListing(pars.to, out);
        // STEP is optional in a FOR, and a null step leaves its heading out as well.
        if (pars.step) {
            out << "\tSTEP\n";
            WriteExpressionListing(pars.step, out);
        }
        break;
    }
    case OP_IF:
        out << "IF\tip: " << link << '\n';
        WriteExpressionListing(record.m_expression, out);
        break;
    case OP_CALL:
        out << "CALL " << record.m_text << "\tip: " << link << '\n';
        break;
    case OP_RETURN:
        out << "RETURN\n";
        break;
    case OP_JUMP:
        out << "JUMP\tip: " << link << '\n';
        break;
    case OP_LOOP: {
        const LOOP_PARS& pars = *record.m_loopPars;
        out << "LOOP " << pars.m_label << "\tip: " << link;
        // Testing the plain kind is enough here, because MakeLoop turns incremental counts into
        // plain ones before it stores them.
        if (pars.m_countKind == LETTER_EXPRESSION) {
            out << '\n';
            WriteExpressionListing(pars.m_expression, out);
        } else {
            // An absent count is listed as the constant 1, whatever m_constant holds.
            out << "\tconstant " << (pars.m_countKind == LETTER_ABSENT ? 1.0f : pars.m_constant) << '\n';
        }
        break;
    }
    case OP_BREAK:
        out << "BREAK\tip: " << link << '\n';
        break;
    case OP_CONTINUE:
        out << "CONTINUE\n";
        break;
    case OP_PUSH:
        out << "PUSH\n";
        break;
    case OP_POP:
        out << "POP\n";
        break;
    case OP_COMMENT:
        out << "// \n";
        break;
    case OP_LABEL:
        out << record.m_text << ":\n";
        break;
    case OP_ERROR:
        out << "ERROR " << record.m_text << '\n';
        break;
    default:
        // A kind without a case is listed by its number, and the listing goes on with the next
        // record.
        out << "Unknown opCode " << record.m_kind << '\n';
        break;
    }
    text += out.str();
}

std::string ProgramListing(const LinearArray<OPCODE>& program)
{
    std::string text;
    // One depth is carried through all records, so they must be visited in order from the first
    // for the indentation to be right.
    int depth = 0;
    const int count = program.GetItemsInContainer();
    for (int i = 0; i < count; ++i)
        WriteListingLine(program, program[i], depth, text);
    return text;
}

}  // namespace zelvo::compiler

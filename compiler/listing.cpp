// The listing of a compiled program ("<program>.exp"), one entry per record, written in debug mode
// for the people who develop part programs and the system itself.
#include <cstdio>
#include <locale>
#include <sstream>

#include "compiler/expressions.h"
#include "compiler/messages.h"
#include "compiler/system_services.h"
#include "compiler/zoz_compiler.h"
#include "platform/file_write.h"

using namespace zelvo::compiler;

namespace {

constexpr int kListingCheckStep = 1000;
constexpr int kListingIntervalMs = 500;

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

}  // namespace

void CZozOvoriler::WriteWordBlock(char letter, const OPCODE& record, std::string& text) const
{
    std::ostringstream out = ClassicStream();
    const WORD_BLOCK& block = record.m_block;
    const int own = (letter == 'g' ? 'G' : letter) - 'A';
    out << letter;
    if (IsExpressionEntry(block.m_letters[own]))
        WriteExpressionListing(block.m_letters[own].m_expression, out);
    else
        out << block.m_mainNumber;
    for (int i = 0; i < kLetterCount; ++i) {
        const LETTER_ENTRY& entry = block.m_letters[i];
        if (i == own || entry.m_kind == LETTER_ABSENT)
            continue;
        out << "\t\t";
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

void CZozOvoriler::WriteListingLine(const OPCODE& record, int& depth, std::string& text) const
{
    const int index = static_cast<int>(&record - m_program->GetData());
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
        if (pars.m_countKind == LETTER_EXPRESSION) {
            out << '\n';
            WriteExpressionListing(pars.m_expression, out);
        } else {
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
        out << "Unknown opCode " << record.m_kind << '\n';
        break;
    }
    text += out.str();
}

std::string CZozOvoriler::Listing() const
{
    std::string text;
    int depth = 0;
    const int count = m_program->GetItemsInContainer();
    for (int i = 0; i < count; ++i)
        WriteListingLine((*m_program)[i], depth, text);
    return text;
}

void CZozOvoriler::WriteExpFile()
{
    // Beside the program, under its name, whatever file a line marker named last.
    const std::string path = m_mainFileName + ".exp";
    const int count = RecordCount();
    int64_t nextReport = NowMs() + kListingIntervalMs;
    int nextCheck = kListingCheckStep;
    int depth = 0;
    std::string text;
    for (int i = 0; i < count; ++i) {
        WriteListingLine(Record(i), depth, text);
        if (i <= nextCheck)
            continue;
        nextCheck = i + kListingCheckStep;
        const int64_t now = NowMs();
        if (now < nextReport)
            continue;
        if (EscapePressed()) {
            m_line = Record(i).m_line;
            m_fileIndex = Record(i).m_fileIndex;
            ThrowError(kMsgCancelled);
        }
        char line[256];
        std::snprintf(line, sizeof line, MessageText(kMsgDumpProgress), static_cast<int>(int64_t{i} * 100 / count));
        Progress(kMsgDumpProgress, count, i, m_fileIndex, line);
        nextReport = now + kListingIntervalMs;
        PumpHostMessages(m_app);
    }
    // Written whole once complete: a listing that cannot be written (a full disk, a FIFO under its
    // name) leaves what was there and is reported.
    if (const std::error_code error = platform::ReplaceFileContents(path, text))
        ReportFileNotWritten(path, error);
}

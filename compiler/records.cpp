// Records of the compiled program: appending, labels, link resolution, release and relocation.
#include <algorithm>
#include <cstring>
#include <string>

#include "compiler/expressions.h"
#include "compiler/messages.h"
#include "compiler/zoz_compiler.h"

using namespace zelvo::compiler;

OPCODE& CZozOvoriler::Record(int index)
{
    return (*m_program)[index];
}

int CZozOvoriler::RecordCount() const
{
    return m_program->GetItemsInContainer();
}

namespace {

// Kinds whose record may name the record it goes to.
bool MayNameTarget(int kind)
{
    return kind == OP_CALL || kind == OP_JUMP || kind == OP_LOOP;
}

}  // namespace

OPCODE& CZozOvoriler::AppendRecord(int kind, int blockNumber)
{
    OPCODE& record = m_program->AppendNew();
    if (MayNameTarget(kind))
        m_linkRecords.push_back(RecordCount() - 1);
    record.m_line = m_line;
    record.m_fileIndex = m_fileIndex;
    record.m_blockNumber = blockNumber;
    record.m_link = -1;
    record.m_index = -1;
    // The payload comes cleared from AppendNew.
    record.m_kind = kind;
    return record;
}

int CZozOvoriler::EmitOpcode(int kind, int blockNumber, const char* text)
{
    OPCODE& record = AppendRecord(kind, blockNumber);
    if (text) {
        // The rest of the text stays as AppendNew cleared it.
        std::memcpy(record.m_text, text, strnlen(text, kOpcodeTextSize - 1));
    }
    return RecordCount() - 1;
}

int CZozOvoriler::EmitWordBlock(int kind, int blockNumber, int index, const WORD_BLOCK* block)
{
    OPCODE& record = AppendRecord(kind, blockNumber);
    // The record comes cleared from AppendNew: an empty block needs only its main number.
    if (block)
        record.m_block = *block;
    else
        record.m_block.m_mainNumber = kMainNumberNone;
    record.m_index = index;
    return RecordCount() - 1;
}

int CZozOvoriler::EmitLoop(int blockNumber, const char* label)
{
    OPCODE& record = AppendRecord(OP_LOOP, blockNumber);
    record.m_loopPars = NewLoopPars(label);
    return RecordCount() - 1;
}

void CZozOvoriler::MakeLoop(int index, int blockNumber, const char* label, LETTER_ENTRY count)
{
    OPCODE& record = Record(index);
    LOOP_PARS* pars = NewLoopPars(label);
    // An incremental count has no meaning of its own: it counts like the plain one.
    if (count.m_kind == LETTER_INCREMENTAL_EXPRESSION)
        count.m_kind = LETTER_EXPRESSION;
    if (count.m_kind == LETTER_INCREMENTAL_CONSTANT)
        count.m_kind = LETTER_CONSTANT;
    pars->m_countKind = count.m_kind;
    if (count.m_kind == LETTER_EXPRESSION)
        pars->m_expression = count.m_expression;
    else
        pars->m_constant = count.m_constant;
    std::memset(record.m_text, 0, sizeof(record.m_block));
    m_linkRecords.push_back(index);
    record.m_loopPars = pars;
    record.m_blockNumber = blockNumber;
    record.m_kind = OP_LOOP;
}

void CZozOvoriler::RemoveLastRecord()
{
    // Removing the only record must not give back the block reserved for the whole program.
    if (RecordCount() == 1)
        m_program->Flush(LinearArray<OPCODE>::FlushKeepBlock);
    else
        m_program->RemoveAt(RecordCount() - 1);
}

void CZozOvoriler::DefineLabel(const std::string& name, int blockNumber)
{
    std::string upper = name;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    LABEL label{RecordCount(), DuplicateText(upper)};
    m_labels.push_back(label);
    // The first definition of a name wins, as a search from the start of the table would find it.
    m_labelIndex.emplace(upper, static_cast<int32_t>(m_labels.size() - 1));
    EmitOpcode(OP_LABEL, blockNumber, upper.c_str());
}

void CZozOvoriler::ClearLabels()
{
    for (LABEL& label : m_labels)
        FreeText(label.m_name);
    m_labels.clear();
    m_labelIndex.clear();
    m_blockIndex.clear();
    m_blockIndexBuilt = false;
}

int CZozOvoriler::FindLabelTarget(const char* name, int referringRecord)
{
    if (name[0] >= '0' && name[0] <= '9') {
        int64_t number = 0;
        const char* c = name;
        for (; *c >= '0' && *c <= '9' && number <= INT32_MAX; ++c)
            number = number * 10 + (*c - '0');
        if (number <= INT32_MAX) {
            const int found = FirstRecordOfBlock(static_cast<int32_t>(number));
            if (found >= 0)
                return found;
        }
        if (!m_labelErrors)
            return -1;
        m_line = Record(referringRecord).m_line;
        m_fileIndex = Record(referringRecord).m_fileIndex;
        // No N word can carry a number beyond the record's 32-bit field.
        if (number > INT32_MAX) {
            while (*c >= '0' && *c <= '9')
                ++c;
            ThrowError(kMsgBlockNumberOutOfRange, std::string(name, c).c_str());
        }
        ThrowError(kMsgBlockNotFound, static_cast<int>(number));
    }
    if (name[0]) {
        auto found = m_labelIndex.find(name);
        if (found != m_labelIndex.end())
            return m_labels[found->second].m_position;
    }
    if (!m_labelErrors)
        return -1;
    m_line = Record(referringRecord).m_line;
    m_fileIndex = Record(referringRecord).m_fileIndex;
    ThrowError(kMsgLabelNotFound, name);
}

int CZozOvoriler::FirstRecordOfBlock(int32_t number)
{
    // Built once per resolution pass, on its first CALL of an N number: a search of the whole
    // program for every such CALL made a program full of them quadratic in its length.
    if (!m_blockIndexBuilt) {
        m_blockIndex.clear();
        const int count = RecordCount();
        for (int i = 0; i < count; ++i)
            m_blockIndex.emplace(Record(i).m_blockNumber, i);  // the first wins
        m_blockIndexBuilt = true;
    }
    const auto found = m_blockIndex.find(number);
    return found == m_blockIndex.end() ? -1 : found->second;
}

void CZozOvoriler::ResolveLinks(bool finalPass)
{
    // The records may have changed since the last pass (library subprograms appended).
    m_blockIndexBuilt = false;
    const int count = RecordCount();
    // In record order, as a pass over every record would meet them (the first failure is reported).
    std::sort(m_linkRecords.begin(), m_linkRecords.end());
    m_linkRecords.erase(std::unique(m_linkRecords.begin(), m_linkRecords.end()), m_linkRecords.end());
    m_linkRecords.erase(std::lower_bound(m_linkRecords.begin(), m_linkRecords.end(), count), m_linkRecords.end());
    for (const int i : m_linkRecords) {
        OPCODE& record = Record(i);
        if (record.m_link != -1)
            continue;
        const char* name = nullptr;
        switch (record.m_kind) {
        case OP_CALL:
            name = record.m_text;
            break;
        // The jumps the compiler makes itself carry no name and are never resolved by name.
        case OP_JUMP:
            name = (!finalPass || record.m_text[0]) ? record.m_text : nullptr;
            break;
        case OP_LOOP:
            name = record.m_loopPars->m_label;
            break;
        default:
            break;
        }
        if (!name)
            continue;
        const int target = FindLabelTarget(name, i);
        Record(i).m_link = target;
    }
}

void CZozOvoriler::ReleaseBlock(WORD_BLOCK& block)
{
    for (LETTER_ENTRY& entry : block.m_letters) {
        if (entry.m_kind == LETTER_EXPRESSION || entry.m_kind == LETTER_INCREMENTAL_EXPRESSION) {
            DestroyExpression(entry.m_expression);
            entry.m_kind = LETTER_ABSENT;
            entry.m_expression = nullptr;
        }
    }
}

void CZozOvoriler::ReleasePayload(OPCODE& record)
{
    switch (record.m_kind) {
    case OP_EXPRESSION:
    case OP_IF:
        DestroyExpression(record.m_expression);
        record.m_expression = nullptr;
        break;
    case OP_G_BLOCK:
    case OP_M_BLOCK:
    case OP_LIB_G_BLOCK:
        // END and RETURN made from M30 and M17 keep their M word's block, but the rest of such a
        // line is never read, so it holds no expression.
        ReleaseBlock(record.m_block);
        break;
    case OP_FOR:
        DestroyForPars(record.m_forPars);
        record.m_forPars = nullptr;
        break;
    case OP_LOOP:
        DestroyLoopPars(record.m_loopPars);
        record.m_loopPars = nullptr;
        break;
    default:
        break;
    }
    record.m_kind = OP_NONE;
}

void CZozOvoriler::AppendMovedRecord(OPCODE& source, int base)
{
    MoveRecord(source, AppendRecord(OP_NONE, -1), base);
    if (MayNameTarget(Record(RecordCount() - 1).m_kind))
        m_linkRecords.push_back(RecordCount() - 1);
}

void CZozOvoriler::MoveRecord(OPCODE& source, OPCODE& destination, int base)
{
    destination.m_line = source.m_line;
    destination.m_fileIndex = source.m_fileIndex;
    destination.m_blockNumber = source.m_blockNumber;
    destination.m_kind = source.m_kind;
    destination.m_index = source.m_index;
    std::memcpy(destination.m_text, source.m_text, sizeof(source.m_block));
    destination.m_link = source.m_link == -1 ? -1 : source.m_link + base;
    // Ownership of the payload passes with the record.
    source.m_kind = OP_NONE;
}

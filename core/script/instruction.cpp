// Instruction records: mnemonics, listing text and ownership of their strings.
#include "core/script/instruction.h"

#include <cstring>
#include <new>

#include "core/script/number_text.h"

namespace {

// Indexed by opcode; values without a mnemonic show a single blank.
constexpr const char* kOpNames[] = {
    "LOAD ",
    "SAVE ",
    "CONSTDBL ",
    "CONSTINT ",
    "CONSTCHAR ",
    "CALL ",
    "INC ",
    "DEC ",
    "POS ",
    "NEG ",
    "NOT ",
    "BITWISE_NOT ",
    "MUL ",
    "DIV ",
    "MOD ",
    "ADD ",
    "SUB ",
    "LEFT_SHIFT ",
    "RIGHT_SHIFT ",
    "GE ",
    "LE ",
    "LT ",
    "GT ",
    "EQ ",
    "NE ",
    "OR ",
    "AND ",
    "BITWISE_OR ",
    "BITWISE_XOR ",
    "BITWISE_AND ",
    "JUMP ",
    "Branch_FALSE ",
    "Branch_TRUE ",
    "RET ",
    "CHECKARG ",
    "CLEAN ",
    "ERR_OP ",
    "NOOP ",
    "PUSH ",
    "POP ",
    "IMMEDIATE ",
    "DEFERRED ",
    " ",
    "DATA ",
    "PARAM ",
    "CONSTSTR ",
    "FUNC_PARAMS_BEGIN",
    "FUNC_PARAMS_END",
    "ARRAY_INDEX_END ",
    "TRY_BEGIN ",
    "TRY_END ",
    "THROW_OP ",
    " ",
    " ",
    "SIZEOF_OP ",
    "TYPEOF_OP ",
    "OBJECT_SYMBOL ",
};
constexpr int kOpNameCount = static_cast<int>(sizeof kOpNames / sizeof kOpNames[0]);
// Stops the build when an opcode is added without its row: 57 rows for opcodes 0 to 56. It checks
// only the length, so the rows must be kept in enum order by hand.
static_assert(kOpNameCount == OBJECT_SYMBOL + 1);

}  // namespace

// Recognised by its address, not its content; the destructor and SetName compare against it to
// know there is nothing to free.
const char CInstruction::kNoName[] = "";

CInstruction* CInstruction::SharedEnd()
{
    static CInstruction* const end = [] {
        static CInstruction instruction(NOOP);
        // Set inside the initialiser, so the line is in place before any thread can get the
        // pointer.
        instruction.m_line = -1;
        return &instruction;
    }();
    return end;
}

CInstruction::~CInstruction()
{
    // Only the two texts are freed; the union's prototype or jump target belongs to others.
    FreeString(m_string);
    if (m_name != kNoName)
        delete[] m_name;
}

const char* CInstruction::GetOpName(int opcode)
{
    return opcode >= 0 && opcode < kOpNameCount ? kOpNames[opcode] : " ";
}

std::string CInstruction::Format() const
{
    std::string text;
    text.reserve(64);
    text += GetOpName(m_opcode);
    if (m_opcode == LOAD || m_opcode == SAVE) {
        text += 'P';
        text += std::to_string(m_intValue);
    } else if (m_opcode == Branch_FALSE || m_opcode == Branch_TRUE) {
        // A branch that tests a single value has the sub-opcode NOOP and lists as "Branch_FALSE
        // NOOP " before its label.
        text += GetOpName(m_subOpcode);
    }
    if (m_string)
        text += m_string;
    if (m_opcode == CONSTDBL)
        numtext::AppendGeneral(text, m_double);
    else if (m_opcode == CONSTINT)
        text += std::to_string(m_intValue);
    text += m_name;
    return text;
}

void CInstruction::SetString(char* text)
{
    // The old text goes back through delete[], so it must have come from DupString, and text must
    // not be that same pointer.
    FreeString(m_string);
    m_string = text;
}

void CInstruction::SetName(const char* name, CArena* arena)
{
    if (!arena && m_name != kNoName)
        delete[] m_name;
    // Reset before allocating, so that if the allocation throws, the destructor does not free the
    // old name again.
    m_name = kNoName;
    // Reads at most 31 characters, so a longer name is cut without its end being looked for.
    const std::size_t length = name ? strnlen(name, kMaxInstructionName) : 0;
    if (length == 0)
        return;
    char* copy = arena ? static_cast<char*>(arena->Allocate(length + 1, 1)) : new char[length + 1];
    if (!copy)
        throw std::bad_alloc();
    std::memcpy(copy, name, length);
    copy[length] = '\0';
    m_name = copy;
}

char* CInstruction::DupString(const char* text)
{
    if (!text)
        return nullptr;
    const size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    // The extra byte copies the terminator.
    std::memcpy(copy, text, length + 1);
    return copy;
}

void CInstruction::FreeString(char* text)
{
    delete[] text;
}

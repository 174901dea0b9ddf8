// One instruction of a parsed expression: the operation set of the evaluator, its mnemonics for
// listings and dumps, and the record the parser emits and the interpreter runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/foundation/arena.h"
#include "core/foundation/rt_block_allocator.h"
#include "core/script/script_api.h"

class CFunctionPrototype;

enum INSTRUCTION_OP : int {
    LOAD = 0,
    SAVE = 1,
    CONSTDBL = 2,
    CONSTINT = 3,
    CONSTCHAR = 4,
    CALL = 5,
    INC = 6,
    DEC = 7,
    POS = 8,
    NEG = 9,
    NOT = 10,
    BITWISE_NOT = 11,
    MUL = 12,
    DIV = 13,
    MOD = 14,
    ADD = 15,
    SUB = 16,
    LEFT_SHIFT = 17,
    RIGHT_SHIFT = 18,
    GE = 19,
    LE = 20,
    LT = 21,
    GT = 22,
    EQ = 23,
    NE = 24,
    OR = 25,
    AND = 26,
    BITWISE_OR = 27,
    BITWISE_XOR = 28,
    BITWISE_AND = 29,
    JUMP = 30,
    Branch_FALSE = 31,
    Branch_TRUE = 32,
    RET = 33,
    CHECKARG = 34,
    CLEAN = 35,
    ERR_OP = 36,
    NOOP = 37,
    PUSH = 38,
    POP = 39,
    IMMEDIATE = 40,
    DEFERRED = 41,
    DATA = 43,
    PARAM = 44,
    CONSTSTR = 45,
    FUNC_PARAMS_BEGIN = 46,
    FUNC_PARAMS_END = 47,
    ARRAY_INDEX_END = 48,
    TRY_BEGIN = 49,
    TRY_END = 50,
    THROW_OP = 51,
    SIZEOF_OP = 54,
    TYPEOF_OP = 55,
    OBJECT_SYMBOL = 56,
    // Values above this one are refused by the evaluator as invalid instructions.
    LAST_EXECUTABLE_OP = 42,
};

inline constexpr int kMaxInstructionName = 31;

// Instructions live in their interpreter's arena (the parser's) or in the outside allocator's
// blocks (made with new). An instruction's texts live where it does: in the arena, or owned by it.
// A compiled program holds hundreds of thousands of them, so the record is kept small: no virtual
// members, the name a pointer (most instructions have none), the fields ordered by size.
class SCRIPT_API CInstruction : public RtAllocated {
public:
    CInstruction() = default;
    explicit CInstruction(int opcode) : m_opcode(opcode) {}
    // Frees the texts of an instruction made with new; one in an arena is never destroyed.
    ~CInstruction();
    CInstruction(const CInstruction&) = delete;
    CInstruction& operator=(const CInstruction&) = delete;

    // Mnemonic of an opcode as listings show it (trailing blank included); " " for a value without one.
    static const char* GetOpName(int opcode);

    // Listing text: mnemonic ("LOAD P12", "Branch_FALSE GT"), then the string, the constant and the name.
    std::string Format() const;

    // Takes ownership of a text made with DupString (or null).
    void SetString(char* text);
    // The name (at most kMaxInstructionName characters of it; null: none): a copy of its own, or
    // with an arena (only for an instruction that lives in that arena) a copy in the arena.
    void SetName(const char* name, CArena* arena = nullptr);

    // The unlabelled NOOP that ends every list the parser makes in an arena: one instruction shared by
    // all such lists, never changed and never freed by them.
    static CInstruction* SharedEnd();

    // A heap copy of a text that instructions and list labels own.
    static char* DupString(const char* text);
    static void FreeString(char* text);

    int m_opcode = NOOP;
    int m_subOpcode = NOOP;
    int m_intValue = -1;  // parameter index of LOAD / SAVE, constant of CONSTINT
    int m_line = 0;
    char* m_string = nullptr;  // label a jump or branch goes to (owned)
    union {
        double m_double = 0.0;           // constant of CONSTDBL
        CFunctionPrototype* m_function;  // prototype of CALL
        void* m_target;                  // resolved list node of a jump or branch
    };
    const char* m_name = kNoName;  // identifier, character or string constant; never null

private:
    static const char kNoName[];  // the one empty name: defined once, in the script core
};

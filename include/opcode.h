// Records of a compiled part program: the compiler writes an array of OPCODE records, the executor
// reads it in place. Pointer slots are pointer-sized; every size is pinned below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

class CInterpreter;
class CZozOvoriler;

// What one compiled record does. The listing names each kind (see the compiler's listing writer).
enum OPCODE_KIND : int32_t {
    OP_NONE = 0,          // empty slot, or a record whose payload was released or moved away
    OP_END = 1,           // end of program (M30, and the closing record of every compiled text)
    OP_EXPRESSION = 2,    // parameter assignment; m_index = parameter number, m_expression
    OP_G_BLOCK = 3,       // word block beginning with G, S or an address letter
    OP_M_BLOCK = 4,       // M word (a T word makes one with main number 6)
    OP_LIB_G_BLOCK = 5,   // G word served by a library subprogram; m_index = G number
    OP_STORE_XYZ = 6,     // made before every library call
    OP_END_EXTERNAL = 7,  // made after every library call
    OP_FOR = 8,           // loop head; m_forPars; m_link = the loop's exit
    OP_IF = 9,            // conditional branch (IF and WHILE); m_link = where a false condition goes
    OP_ELSE = 10,         // only on the compiler's block stack
    OP_WHILE = 11,        // only on the compiler's block stack
    OP_CALL = 12,         // subprogram call; m_text = label or block number; m_link = target
    OP_RETURN = 13,       // return from a subprogram
    OP_JUMP = 14,         // unconditional jump; m_link = target
    OP_LOOP = 15,         // repeated subprogram call; m_loopPars; m_link = target
    OP_BREAK = 16,        // IF ... BREAK; m_link = the loop head
    OP_CONTINUE = 17,     // never emitted: IF ... CONTINUE compiles into a jump
    OP_PUSH = 18,         // made before every library call
    OP_POP = 19,          // made after every library call
    OP_COMMENT = 20,      // comment on a line with an N word
    OP_LABEL = 21,        // label definition; m_text = the name in upper case
    OP_ERROR = 22,        // ERROR statement; m_text = the print list
    OP_PRINT = 23,        // print statement (M29); m_text = the print list
};

// How a letter of a word block holds its value.
enum LETTER_KIND : int32_t {
    LETTER_ABSENT = 0,
    LETTER_EXPRESSION = 1,              // m_expression holds the parsed value
    LETTER_CONSTANT = 2,                // m_constant
    LETTER_INCREMENTAL_EXPRESSION = 3,  // written with the prefix 'd'
    LETTER_INCREMENTAL_CONSTANT = 4,
};

inline constexpr int kLetterCount = 26;      // entries 'A' .. 'Z'
inline constexpr int kExtraMCount = 10;      // M3, M4, M5, M7, M8, M9 written inside a block
inline constexpr int kOpcodeTextSize = 252;  // 251 characters and the terminating zero

// Main numbers of a word block that are not a G or M number.
inline constexpr int32_t kMainNumberNone = -1;    // no number, or written as an expression
inline constexpr int32_t kMainNumberSBlock = -2;  // the block began with S

struct LETTER_ENTRY {
    int32_t m_kind;  // LETTER_KIND
    union {
        float m_constant;            // kinds 2 and 4
        CInterpreter* m_expression;  // kinds 1 and 3, owned by the compiled program
    };
};

struct WORD_BLOCK {
    int32_t m_mainNumber;                  // G or M number, kMainNumberNone or kMainNumberSBlock
    LETTER_ENTRY m_letters[kLetterCount];  // entry i is letter 'A' + i
    int32_t m_extraM[kExtraMCount];        // in the order written; 0 marks an empty slot
};

struct FOR_PARS {
    CInterpreter* assign;     // P<counter> = <start>
    CInterpreter* to;         // end value
    CInterpreter* step;       // step value, null without STEP
    int32_t firstEntry;       // 1 until the executor has run `assign`; set again when the loop ends
    int32_t counterParamIdx;  // the number written after P
};

struct LOOP_PARS {
    int32_t m_countKind;  // LETTER_KIND of the count; 0 means a count of 1
    union {
        float m_constant;
        CInterpreter* m_expression;
    };
    char* m_label;  // owned, NUL-terminated label of the called subprogram
};

struct OPCODE {
    int32_t m_line;         // source line, from 1
    int32_t m_fileIndex;    // host file-table index of the source file
    int32_t m_blockNumber;  // N number in force, -1 before the first
    int32_t m_link;         // index of another record, -1 = none
    int32_t m_index;        // parameter number, G number or subprogram number; otherwise -1
    union {
        char m_text[kOpcodeTextSize];
        CInterpreter* m_expression;  // kinds 2 and 9
        FOR_PARS* m_forPars;         // kind 8
        LOOP_PARS* m_loopPars;       // kind 15
        WORD_BLOCK m_block;          // kinds 3, 4 and 5 (and 1 and 13 made from M30 and M17)
    };
    int32_t m_kind;  // OPCODE_KIND
};

// One entry of the label table of a compile in progress.
struct LABEL {
    int32_t m_position;  // index of the label's own record, -1 until set
    char* m_name;        // owned, upper case
};

// One library subprogram loaded for a compile in progress.
struct EXT_SUB {
    int32_t m_letter;  // 'L' or 'G'
    int32_t m_number;
    CZozOvoriler* m_compiler;  // owned: the compiler that compiled the subprogram's file
};

static_assert(sizeof(void*) == 8, "record sizes below are pinned for the 64-bit build");
static_assert(sizeof(LETTER_ENTRY) == 16);
static_assert(offsetof(WORD_BLOCK, m_letters) == 8);
static_assert(offsetof(WORD_BLOCK, m_extraM) == 424);
static_assert(sizeof(WORD_BLOCK) == 464);
static_assert(sizeof(FOR_PARS) == 32);
static_assert(sizeof(LOOP_PARS) == 24);
static_assert(offsetof(OPCODE, m_index) == 16);
static_assert(offsetof(OPCODE, m_text) == 24);
static_assert(offsetof(OPCODE, m_kind) == 488);
static_assert(sizeof(OPCODE) == 496);
static_assert(sizeof(LABEL) == 16);
static_assert(sizeof(EXT_SUB) == 16);
static_assert(std::is_trivially_copyable_v<OPCODE>);
static_assert(std::is_trivially_copyable_v<WORD_BLOCK>);

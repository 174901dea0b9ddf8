// Tokens of the control language: the token kinds, their spelled names, and the token record the
// lexer hands to the parser.
#pragma once

#include <cstdint>

#include "core/script/script_api.h"

enum MY_TOKEN_TYPE : int {
    TOKEN_IDENTIFIER = 0,
    TOKEN_HEXCONSTANT = 1,
    TOKEN_INTCONSTANT = 2,
    TOKEN_CHARCONSTANT = 3,
    TOKEN_FLOATCONSTANT = 4,
    TOKEN_STRING_LITERAL = 5,
    TOKEN_SIZEOF = 6,
    TOKEN_TYPEOF = 7,
    TOKEN_NEW = 8,
    TOKEN_DELETE = 9,
    TOKEN_PTR_OP = 10,
    TOKEN_INC_OP = 11,
    TOKEN_DEC_OP = 12,
    TOKEN_LEFT_OP = 13,
    TOKEN_RIGHT_OP = 14,
    TOKEN_CONDITIONAL = 15,
    TOKEN_LE_OP = 16,
    TOKEN_GE_OP = 17,
    TOKEN_EQ_OP = 18,
    TOKEN_NE_OP = 19,
    TOKEN_AND_OP = 20,
    TOKEN_OR_OP = 21,
    TOKEN_MUL_ASSIGN = 22,
    TOKEN_DIV_ASSIGN = 23,
    TOKEN_MOD_ASSIGN = 24,
    TOKEN_ADD_ASSIGN = 25,
    TOKEN_SUB_ASSIGN = 26,
    TOKEN_LEFT_ASSIGN = 27,
    TOKEN_RIGHT_ASSIGN = 28,
    TOKEN_AND_ASSIGN = 29,
    TOKEN_XOR_ASSIGN = 30,
    TOKEN_OR_ASSIGN = 31,
    TOKEN_TYPE_NAME = 32,
    TOKEN_TYPEDEF = 33,
    TOKEN_EXTERN = 34,
    TOKEN_STATIC = 35,
    TOKEN_AUTO = 36,
    TOKEN_REGISTER = 37,
    TOKEN_CHAR = 38,
    TOKEN_SHORT = 39,
    TOKEN_INT = 40,
    TOKEN_LONG = 41,
    TOKEN_BSTR = 42,
    TOKEN_LPDISPATCH = 43,
    TOKEN_VARIANT = 44,
    TOKEN_SIGNED = 45,
    TOKEN_UNSIGNED = 46,
    TOKEN_FLOAT = 47,
    TOKEN_DOUBLE = 48,
    TOKEN_CONST = 49,
    TOKEN_VOLATILE = 50,
    TOKEN_VOID = 51,
    TOKEN_STRUCT = 52,
    TOKEN_UNION = 53,
    TOKEN_ENUM = 54,
    TOKEN_ELLIPSIS = 55,
    TOKEN_CASE = 56,
    TOKEN_DEFAULT = 57,
    TOKEN_IF = 58,
    TOKEN_ELSE = 59,
    TOKEN_SWITCH = 60,
    TOKEN_WHILE = 61,
    TOKEN_DO = 62,
    TOKEN_FOR = 63,
    TOKEN_GOTO = 64,
    TOKEN_CONTINUE = 65,
    TOKEN_BREAK = 66,
    TOKEN_RETURN = 67,
    TOKEN_SEMICOLON = 68,
    TOKEN_LCURLY = 69,
    TOKEN_RCURLY = 70,
    TOKEN_COMMA = 71,
    TOKEN_COLON = 72,
    TOKEN_ASSIGN = 73,
    TOKEN_LPAREN = 74,
    TOKEN_RPAREN = 75,
    TOKEN_LBRACKET = 76,
    TOKEN_RBRACKET = 77,
    TOKEN_FIELD = 78,
    TOKEN_BITWISE_AND = 79,
    TOKEN_BOOLEAN_NOT = 80,
    TOKEN_BITWISE_NOT = 81,
    TOKEN_ADD = 82,
    TOKEN_SUB = 83,
    TOKEN_MUL = 84,
    TOKEN_DIV = 85,
    TOKEN_MOD = 86,
    TOKEN_LT = 87,
    TOKEN_GT = 88,
    TOKEN_BITWISE_XOR = 89,
    TOKEN_BITWISE_OR = 90,
    TOKEN_ERROR = 91,
    TOKEN_COMMENT = 92,
    TOKEN_TRY = 93,
    TOKEN_CATCH = 94,
    TOKEN_THROW = 95,
    TOKEN_EOF = 96,
};

inline constexpr int kTokenTypeCount = 97;
// Longest token text a record keeps; longer tokens are refused by the lexer.
inline constexpr int kMaxTokenText = 31;

struct SCRIPT_API TOKEN {
    MY_TOKEN_TYPE type = TOKEN_EOF;
    char text[kMaxTokenText + 1] = {};
    int line = 0;
    int column = 0;
    int start = 0;  // character position where the token starts
    int owner = 0;  // the value the caller gave when it started the parse
};

// Spelled name of a token kind ("TOKEN_ADD"); null outside 0 to 96.
SCRIPT_API const char* TokenName(int type);

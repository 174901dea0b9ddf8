// The grammar's token sets: FIRST and FOLLOW of every rule, built once from texts of token names.
// The parser consults them to decide between a rule's alternatives and to refuse a token.
#pragma once

#include <bitset>

#include "core/script/script_api.h"
#include "core/script/tokens.h"

// Rule numbers of the grammar; a rule that fails reports its own number (message = number + 1).
enum PRODUCTION : int {
    PROD_START = 0,
    PROD_EXTERNAL_DECLARATION,
    PROD_TYPE_SPECIFIER,
    PROD_TYPE_SPECIFIER_LIST,
    PROD_DECLARATOR_TAIL,
    PROD_PARAMETER_LIST,
    PROD_INITIALIZER,
    PROD_DECLARATION,
    PROD_PARAMETER,
    PROD_PARAMETER_LIST_TAIL,
    PROD_DECLARATION_LIST,
    PROD_DECLARATION_LIST_TAIL,
    PROD_STATEMENT_LIST,
    PROD_STATEMENT_LIST_TAIL,
    PROD_STATEMENT,
    PROD_EXPRESSION_STATEMENT,
    PROD_COMPOUND_STATEMENT,
    PROD_LOCAL_DECLARATION,
    PROD_BLOCK_ITEM,
    PROD_SELECTION_STATEMENT,
    PROD_ELSE_PART,
    PROD_ITERATION_STATEMENT,
    PROD_FOR_INIT,
    PROD_FOR_CONDITION,
    PROD_JUMP_STATEMENT,
    PROD_RETURN_VALUE,
    PROD_EXPRESSION,  // 26
    PROD_ASSIGNMENT_OPERATOR,
    PROD_ASSIGNMENT,
    PROD_ASSIGNMENT_TAIL,
    PROD_CONDITIONAL,  // 30
    PROD_LOGICAL_OR,
    PROD_LOGICAL_OR_TAIL,
    PROD_LOGICAL_AND,
    PROD_LOGICAL_AND_TAIL,
    PROD_BITWISE_OR,
    PROD_BITWISE_OR_TAIL,
    PROD_BITWISE_XOR,
    PROD_BITWISE_XOR_TAIL,
    PROD_BITWISE_AND,
    PROD_BITWISE_AND_TAIL,  // 40
    PROD_EQUALITY_OPERATOR,
    PROD_EQUALITY,
    PROD_EQUALITY_TAIL,
    PROD_RELATIONAL_OPERATOR,
    PROD_RELATIONAL,
    PROD_RELATIONAL_TAIL,
    PROD_SHIFT_OPERATOR,
    PROD_SHIFT,
    PROD_SHIFT_TAIL,
    PROD_ADDITIVE_OPERATOR,  // 50
    PROD_ADDITIVE,
    PROD_ADDITIVE_TAIL,
    PROD_MULTIPLICATIVE_OPERATOR,
    PROD_MULTIPLICATIVE,
    PROD_MULTIPLICATIVE_TAIL,
    PROD_UNARY,
    PROD_POSTFIX,
    PROD_POSTFIX_TAIL,
    PROD_ARGUMENT_LIST,
    PROD_ARGUMENT_LIST_TAIL,  // 60
    PROD_PRIMARY,
    PROD_CONSTANT,
    PROD_STRUCT_DECLARATION,
    PROD_UNION_DECLARATION,
    PROD_MEMBER_DECLARATION,
    PROD_IDENTIFIER,
    PROD_STRUCT_REFERENCE,
    PROD_OPEN_PAREN,
    PROD_CLOSE_PAREN,  // 69
    PROD_DO_WHILE,
    PROD_FUNCTION_CALL,  // 71
    PROD_EXTERN,
    PROD_STATIC,
    PROD_COUNT  // 74
};

class SCRIPT_API CParserSet {
public:
    using TokenSet = std::bitset<kTokenTypeCount>;

    // The one instance, built on first use and read-only afterwards.
    static const CParserSet& Instance();

    // Exact, case-sensitive name to value; -1 for an unknown name ("EPSILON" included).
    static int TokenFromName(const char* name);

    // Members of a set written as token names separated by blanks, commas, tabs or newlines;
    // names that resolve to -1 ("EPSILON") add nothing.
    static TokenSet Build(const char* names);

    const TokenSet& First(PRODUCTION rule) const { return m_first[rule]; }
    const TokenSet& Follow(PRODUCTION rule) const { return m_follow[rule]; }
    bool InFirst(PRODUCTION rule, int token) const { return Contains(m_first[rule], token); }
    bool InFollow(PRODUCTION rule, int token) const { return Contains(m_follow[rule], token); }

private:
    CParserSet();
    static bool Contains(const TokenSet& set, int token)
    {
        return token >= 0 && token < kTokenTypeCount && set.test(static_cast<size_t>(token));
    }

    TokenSet m_first[PROD_COUNT];
    TokenSet m_follow[PROD_COUNT];
};

// The token names and the grammar's FIRST and FOLLOW sets, written as texts of token names.
#include "core/script/parser_set.h"

#include <cstring>
#include <string>

namespace {

// The position in this table is the token's numeric value: TokenName indexes it by type, and
// TokenFromName returns the index that Build uses as a set member. The order must therefore follow
// MY_TOKEN_TYPE exactly, or the sets would silently hold the wrong tokens. A short table would
// leave null entries at its end, and the strcmp in TokenFromName must not meet one.
constexpr const char* kTokenNames[kTokenTypeCount] = {
    "TOKEN_IDENTIFIER",
    "TOKEN_HEXCONSTANT",
    "TOKEN_INTCONSTANT",
    "TOKEN_CHARCONSTANT",
    "TOKEN_FLOATCONSTANT",
    "TOKEN_STRING_LITERAL",
    "TOKEN_SIZEOF",
    "TOKEN_TYPEOF",
    "TOKEN_NEW",
    "TOKEN_DELETE",
    "TOKEN_PTR_OP",
    "TOKEN_INC_OP",
    "TOKEN_DEC_OP",
    "TOKEN_LEFT_OP",
    "TOKEN_RIGHT_OP",
    "TOKEN_CONDITIONAL",
    "TOKEN_LE_OP",
    "TOKEN_GE_OP",
    "TOKEN_EQ_OP",
    "TOKEN_NE_OP",
    "TOKEN_AND_OP",
    "TOKEN_OR_OP",
    "TOKEN_MUL_ASSIGN",
    "TOKEN_DIV_ASSIGN",
    "TOKEN_MOD_ASSIGN",
    "TOKEN_ADD_ASSIGN",
    "TOKEN_SUB_ASSIGN",
    "TOKEN_LEFT_ASSIGN",
    "TOKEN_RIGHT_ASSIGN",
    "TOKEN_AND_ASSIGN",
    "TOKEN_XOR_ASSIGN",
    "TOKEN_OR_ASSIGN",
    "TOKEN_TYPE_NAME",
    "TOKEN_TYPEDEF",
    "TOKEN_EXTERN",
    "TOKEN_STATIC",
    "TOKEN_AUTO",
    "TOKEN_REGISTER",
    "TOKEN_CHAR",
    "TOKEN_SHORT",
    "TOKEN_INT",
    "TOKEN_LONG",
    "TOKEN_BSTR",
    "TOKEN_LPDISPATCH",
    "TOKEN_VARIANT",
    "TOKEN_SIGNED",
    "TOKEN_UNSIGNED",
    "TOKEN_FLOAT",
    "TOKEN_DOUBLE",
    "TOKEN_CONST",
    "TOKEN_VOLATILE",
    "TOKEN_VOID",
    "TOKEN_STRUCT",
    "TOKEN_UNION",
    "TOKEN_ENUM",
    "TOKEN_ELLIPSIS",
    "TOKEN_CASE",
    "TOKEN_DEFAULT",
    "TOKEN_IF",
    "TOKEN_ELSE",
    "TOKEN_SWITCH",
    "TOKEN_WHILE",
    "TOKEN_DO",
    "TOKEN_FOR",
    "TOKEN_GOTO",
    "TOKEN_CONTINUE",
    "TOKEN_BREAK",
    "TOKEN_RETURN",
    "TOKEN_SEMICOLON",
    "TOKEN_LCURLY",
    "TOKEN_RCURLY",
    "TOKEN_COMMA",
    "TOKEN_COLON",
    "TOKEN_ASSIGN",
    "TOKEN_LPAREN",
    "TOKEN_RPAREN",
    "TOKEN_LBRACKET",
    "TOKEN_RBRACKET",
    "TOKEN_FIELD",
    "TOKEN_BITWISE_AND",
    "TOKEN_BOOLEAN_NOT",
    "TOKEN_BITWISE_NOT",
    "TOKEN_ADD",
    "TOKEN_SUB",
    "TOKEN_MUL",
    "TOKEN_DIV",
    "TOKEN_MOD",
    "TOKEN_LT",
    "TOKEN_GT",
    "TOKEN_BITWISE_XOR",
    "TOKEN_BITWISE_OR",
    "TOKEN_ERROR",
    "TOKEN_COMMENT",
    "TOKEN_TRY",
    "TOKEN_CATCH",
    "TOKEN_THROW",
    "TOKEN_EOF",
};

// The tokens of kPrimaryStart plus the six prefix operators that CParser lists in kPrefixOps.
// CParser::InStart tests this set before Unary looks at its own table, so a new prefix operator
// has to be added in both places.
constexpr const char* kExpressionStart =
    "TOKEN_IDENTIFIER TOKEN_FLOATCONSTANT TOKEN_INTCONSTANT TOKEN_HEXCONSTANT TOKEN_CHARCONSTANT "
    "TOKEN_STRING_LITERAL TOKEN_LPAREN TOKEN_INC_OP TOKEN_DEC_OP TOKEN_ADD TOKEN_SUB "
    "TOKEN_BOOLEAN_NOT TOKEN_BITWISE_NOT";
// The same seven tokens that send CParser::Unary straight to Postfix; the two lists have to agree,
// because Postfix tests this set again and refuses what is not in it.
constexpr const char* kPrimaryStart =
    "TOKEN_IDENTIFIER TOKEN_FLOATCONSTANT TOKEN_INTCONSTANT TOKEN_HEXCONSTANT TOKEN_CHARCONSTANT "
    "TOKEN_STRING_LITERAL TOKEN_LPAREN";
// Matches the five tokens that IsConstantToken accepts in the parser.
constexpr const char* kConstants =
    "TOKEN_FLOATCONSTANT TOKEN_INTCONSTANT TOKEN_HEXCONSTANT TOKEN_CHARCONSTANT TOKEN_STRING_LITERAL";
// Serves twice: as a FIRST set, and in kFollow, where it lets the operand rules end before an
// assignment operator. In "P1 = 2" every binary level has to return at the "=" so that
// AssignmentTail gets to see it.
constexpr const char* kAssignmentOperators =
    "TOKEN_ASSIGN TOKEN_MUL_ASSIGN TOKEN_DIV_ASSIGN TOKEN_MOD_ASSIGN TOKEN_ADD_ASSIGN "
    "TOKEN_SUB_ASSIGN TOKEN_LEFT_ASSIGN TOKEN_RIGHT_ASSIGN TOKEN_AND_ASSIGN TOKEN_XOR_ASSIGN "
    "TOKEN_OR_ASSIGN";

// FIRST sets of the expression rules; statement and declaration rules are not parsed here.
struct FirstEntry {
    // Used directly as the index into m_first.
    PRODUCTION rule;
    const char* names;
};
// EPSILON is no token name, so Build drops it and the sets do not record that a tail may be empty.
// The parser settles that with the FOLLOW set instead: a tail that finds none of its operators
// returns if the token may follow it and refuses otherwise.
constexpr FirstEntry kFirst[] = {
    {PROD_EXPRESSION, kExpressionStart},
    {PROD_ASSIGNMENT, kExpressionStart},
    {PROD_ASSIGNMENT_OPERATOR, kAssignmentOperators},
    {PROD_CONDITIONAL, kExpressionStart},
    {PROD_LOGICAL_OR, kExpressionStart},
    {PROD_LOGICAL_AND, kExpressionStart},
    {PROD_BITWISE_OR, kExpressionStart},
    {PROD_BITWISE_XOR, kExpressionStart},
    {PROD_BITWISE_AND, kExpressionStart},
    {PROD_EQUALITY, kExpressionStart},
    {PROD_RELATIONAL, kExpressionStart},
    {PROD_SHIFT, kExpressionStart},
    {PROD_ADDITIVE, kExpressionStart},
    {PROD_MULTIPLICATIVE, kExpressionStart},
    {PROD_UNARY, kExpressionStart},
    {PROD_ARGUMENT_LIST, kExpressionStart},
    {PROD_POSTFIX, kPrimaryStart},
    {PROD_PRIMARY, kPrimaryStart},
    {PROD_CONSTANT, kConstants},
    {PROD_ASSIGNMENT_TAIL, "EPSILON"},
    {PROD_LOGICAL_OR_TAIL, "TOKEN_OR_OP EPSILON"},
    {PROD_LOGICAL_AND_TAIL, "TOKEN_AND_OP EPSILON"},
    {PROD_BITWISE_OR_TAIL, "TOKEN_BITWISE_OR EPSILON"},
    {PROD_BITWISE_XOR_TAIL, "TOKEN_BITWISE_XOR EPSILON"},
    {PROD_BITWISE_AND_TAIL, "TOKEN_BITWISE_AND EPSILON"},
    {PROD_EQUALITY_OPERATOR, "TOKEN_EQ_OP TOKEN_NE_OP"},
    {PROD_EQUALITY_TAIL, "TOKEN_EQ_OP TOKEN_NE_OP EPSILON"},
    {PROD_RELATIONAL_OPERATOR, "TOKEN_GE_OP TOKEN_LE_OP TOKEN_LT TOKEN_GT"},
    {PROD_RELATIONAL_TAIL, "TOKEN_GE_OP TOKEN_LE_OP TOKEN_LT TOKEN_GT EPSILON"},
    {PROD_SHIFT_OPERATOR, "TOKEN_LEFT_OP TOKEN_RIGHT_OP"},
    {PROD_SHIFT_TAIL, "TOKEN_LEFT_OP TOKEN_RIGHT_OP EPSILON"},
    {PROD_ADDITIVE_OPERATOR, "TOKEN_ADD TOKEN_SUB"},
    {PROD_ADDITIVE_TAIL, "TOKEN_ADD TOKEN_SUB EPSILON"},
    {PROD_MULTIPLICATIVE_OPERATOR, "TOKEN_MUL TOKEN_DIV TOKEN_MOD"},
    {PROD_MULTIPLICATIVE_TAIL, "TOKEN_MUL TOKEN_DIV TOKEN_MOD EPSILON"},
    {PROD_POSTFIX_TAIL, "TOKEN_LPAREN EPSILON"},
    {PROD_ARGUMENT_LIST_TAIL, "TOKEN_COMMA EPSILON"},
};

// FOLLOW sets nest: each level adds the operators of the level above it. The conditional tail
// reports as the conditional rule and uses its set.
struct FollowEntry {
    PRODUCTION rule;
    // Its set is copied in as it stands when this row is reached, so the rows that fill the base
    // must come earlier in kFollow.
    PRODUCTION base;  // PROD_COUNT: none
    const char* names;
};
// In "P1 + 2" the token after P1 is "+". PROD_POSTFIX_TAIL inherits it from
// PROD_MULTIPLICATIVE_TAIL, so both tails return and the additive level consumes it.
// PROD_CONDITIONAL has two rows that add up, and both must stand before PROD_LOGICAL_OR_TAIL, or
// the colon would not reach the operator levels below. PROD_ASSIGNMENT_TAIL lacks the colon, since
// the middle part of a conditional is parsed by Conditional, not Assignment.
constexpr FollowEntry kFollow[] = {
    {PROD_ASSIGNMENT_TAIL, PROD_COUNT,
     "TOKEN_EOF TOKEN_SEMICOLON TOKEN_RPAREN TOKEN_COMMA TOKEN_LBRACKET TOKEN_RBRACKET"},
    {PROD_EXPRESSION, PROD_ASSIGNMENT_TAIL, ""},
    {PROD_ASSIGNMENT, PROD_ASSIGNMENT_TAIL, ""},
    {PROD_ARGUMENT_LIST, PROD_COUNT, "TOKEN_RPAREN"},
    {PROD_ARGUMENT_LIST_TAIL, PROD_COUNT, "TOKEN_RPAREN"},
    {PROD_CONDITIONAL, PROD_ASSIGNMENT_TAIL, kAssignmentOperators},
    {PROD_CONDITIONAL, PROD_COUNT, "TOKEN_COLON"},
    {PROD_LOGICAL_OR_TAIL, PROD_CONDITIONAL, "TOKEN_CONDITIONAL"},
    {PROD_LOGICAL_AND_TAIL, PROD_LOGICAL_OR_TAIL, "TOKEN_OR_OP"},
    {PROD_BITWISE_OR_TAIL, PROD_LOGICAL_AND_TAIL, "TOKEN_AND_OP"},
    {PROD_BITWISE_XOR_TAIL, PROD_BITWISE_OR_TAIL, "TOKEN_BITWISE_OR"},
    {PROD_BITWISE_AND_TAIL, PROD_BITWISE_XOR_TAIL, "TOKEN_BITWISE_XOR"},
    {PROD_EQUALITY_TAIL, PROD_BITWISE_AND_TAIL, "TOKEN_BITWISE_AND"},
    {PROD_RELATIONAL_TAIL, PROD_EQUALITY_TAIL, "TOKEN_EQ_OP TOKEN_NE_OP"},
    {PROD_SHIFT_TAIL, PROD_RELATIONAL_TAIL, "TOKEN_GE_OP TOKEN_LE_OP TOKEN_LT TOKEN_GT"},
    {PROD_ADDITIVE_TAIL, PROD_SHIFT_TAIL, "TOKEN_LEFT_OP TOKEN_RIGHT_OP"},
    {PROD_MULTIPLICATIVE_TAIL, PROD_ADDITIVE_TAIL, "TOKEN_ADD TOKEN_SUB"},
    {PROD_POSTFIX_TAIL, PROD_MULTIPLICATIVE_TAIL, "TOKEN_MUL TOKEN_DIV TOKEN_MOD"},
    {PROD_LOGICAL_OR, PROD_LOGICAL_OR_TAIL, ""},
    {PROD_LOGICAL_AND, PROD_LOGICAL_AND_TAIL, ""},
    {PROD_BITWISE_OR, PROD_BITWISE_OR_TAIL, ""},
    {PROD_BITWISE_XOR, PROD_BITWISE_XOR_TAIL, ""},
    {PROD_BITWISE_AND, PROD_BITWISE_AND_TAIL, ""},
    {PROD_EQUALITY, PROD_EQUALITY_TAIL, ""},
    {PROD_RELATIONAL, PROD_RELATIONAL_TAIL, ""},
    {PROD_SHIFT, PROD_SHIFT_TAIL, ""},
    {PROD_ADDITIVE, PROD_ADDITIVE_TAIL, ""},
    {PROD_MULTIPLICATIVE, PROD_MULTIPLICATIVE_TAIL, ""},
    {PROD_UNARY, PROD_MULTIPLICATIVE_TAIL, "TOKEN_MUL TOKEN_DIV TOKEN_MOD"},
    {PROD_POSTFIX, PROD_POSTFIX_TAIL, ""},
    {PROD_PRIMARY, PROD_POSTFIX_TAIL, "TOKEN_LPAREN"},
    {PROD_CONSTANT, PROD_POSTFIX_TAIL, "TOKEN_LPAREN"},
};

}  // namespace

// Gives nullptr for a negative or too large type, so a caller must test the result before using it
// as text.
const char* TokenName(int type)
{
    return type >= 0 && type < kTokenTypeCount ? kTokenNames[type] : nullptr;
}

// A linear search for an exact, case-sensitive match; -1 means a null or unknown name.
int CParserSet::TokenFromName(const char* name)
{
    if (!name)
        return -1;
    for (int i = 0; i < kTokenTypeCount; ++i)
        if (std::strcmp(kTokenNames[i], name) == 0)
            return i;
    return -1;
}

// Splits the text at blanks, commas, tabs and line ends, and sets one member for each known name.
// A name must match kTokenNames letter for letter, because an unknown one is skipped without a
// message. The text itself must not be null.
CParserSet::TokenSet CParserSet::Build(const char* names)
{
    TokenSet set;
    std::string name;
    // The loop has no end test because the terminating zero also counts as a separator: in
    // "TOKEN_ADD TOKEN_SUB" it is the zero that stores TOKEN_SUB, and only then does the loop
    // stop.
    for (const char* p = names;; ++p) {
        const char c = *p;
        if (c == '\0' || c == ' ' || c == ',' || c == '\t' || c == '\n' || c == '\r') {
            // Two separators in a row leave the name empty, and nothing is looked up.
            if (!name.empty()) {
                const int token = TokenFromName(name.c_str());
                // Without this test the -1 for EPSILON would turn into a huge index in the cast.
                if (token >= 0)
                    set.set(static_cast<size_t>(token));
                name.clear();
            }
            if (c == '\0')
                break;
        } else {
            name.push_back(c);
        }
    }
    return set;
}

// Fills both tables in row order, merging with |= so that several rows for one rule add up.
CParserSet::CParserSet()
{
    for (const FirstEntry& entry : kFirst)
        m_first[entry.rule] |= Build(entry.names);
    for (const FollowEntry& entry : kFollow) {
        // PROD_COUNT marks a row without a base and must not be used as an index.
        if (entry.base != PROD_COUNT)
            m_follow[entry.rule] |= m_follow[entry.base];
        m_follow[entry.rule] |= Build(entry.names);
        // A colon closes an operand only inside a conditional; the parser admits it there itself.
        if (entry.rule == PROD_POSTFIX_TAIL)
            m_follow[entry.rule].reset(TOKEN_COLON);
    }
}

// Builds the sets on the first call and hands out the same constant object afterwards; the
// language makes that first construction safe across threads. Each CParser keeps a reference to
// it, so making a parser does not parse the name texts again.
const CParserSet& CParserSet::Instance()
{
    static const CParserSet instance;
    return instance;
}

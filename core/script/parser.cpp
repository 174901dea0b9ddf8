// The LL(1) parser of expressions and conditions: each rule looks at the current token only,
// decides by the FIRST and FOLLOW sets, emits postfix instructions or refuses with its own number.
#include "core/script/parser.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "core/script/functions.h"
#include "core/script/number_text.h"
#include "core/script/script_messages.h"

namespace {

struct TokenOp {
    MY_TOKEN_TYPE token;
    int opcode;
};

// The two-operand levels from the loosest to the tightest binding. A head code of -1: the level
// does not test its first token (the level above has).
struct BinaryLevelRule {
    int headCode;
    PRODUCTION tail;
    TokenOp ops[4];
    int opCount;
};
constexpr BinaryLevelRule kLevels[] = {
    {PROD_LOGICAL_OR, PROD_LOGICAL_OR_TAIL, {{TOKEN_OR_OP, OR}}, 1},
    {PROD_LOGICAL_AND, PROD_LOGICAL_AND_TAIL, {{TOKEN_AND_OP, AND}}, 1},
    {-1, PROD_BITWISE_OR_TAIL, {{TOKEN_BITWISE_OR, BITWISE_OR}}, 1},
    {-1, PROD_BITWISE_XOR_TAIL, {{TOKEN_BITWISE_XOR, BITWISE_XOR}}, 1},
    {-1, PROD_BITWISE_AND_TAIL, {{TOKEN_BITWISE_AND, BITWISE_AND}}, 1},
    {PROD_EQUALITY, PROD_EQUALITY_TAIL, {{TOKEN_EQ_OP, EQ}, {TOKEN_NE_OP, NE}}, 2},
    {PROD_RELATIONAL, PROD_RELATIONAL_TAIL, {{TOKEN_GE_OP, GE}, {TOKEN_LE_OP, LE}, {TOKEN_LT, LT}, {TOKEN_GT, GT}}, 4},
    {PROD_SHIFT, PROD_SHIFT_TAIL, {{TOKEN_LEFT_OP, LEFT_SHIFT}, {TOKEN_RIGHT_OP, RIGHT_SHIFT}}, 2},
    {PROD_ADDITIVE, PROD_ADDITIVE_TAIL, {{TOKEN_ADD, ADD}, {TOKEN_SUB, SUB}}, 2},
    {PROD_MULTIPLICATIVE, PROD_MULTIPLICATIVE_TAIL, {{TOKEN_MUL, MUL}, {TOKEN_DIV, DIV}, {TOKEN_MOD, MOD}}, 3},
};
constexpr int kLevelCount = static_cast<int>(sizeof kLevels / sizeof kLevels[0]);

// Assignment operators with the operation a compound one applies (NOOP: plain assignment).
constexpr TokenOp kAssignmentOps[] = {
    {TOKEN_ASSIGN, NOOP},
    {TOKEN_DIV_ASSIGN, DIV},
    {TOKEN_MUL_ASSIGN, MUL},
    {TOKEN_MOD_ASSIGN, MOD},
    {TOKEN_ADD_ASSIGN, ADD},
    {TOKEN_SUB_ASSIGN, SUB},
    {TOKEN_AND_ASSIGN, BITWISE_AND},
    {TOKEN_OR_ASSIGN, BITWISE_OR},
    {TOKEN_XOR_ASSIGN, BITWISE_XOR},
    {TOKEN_LEFT_ASSIGN, LEFT_SHIFT},
    {TOKEN_RIGHT_ASSIGN, RIGHT_SHIFT},
};

// Prefix operators with the operation emitted after their operand (NOOP: none).
constexpr TokenOp kPrefixOps[] = {
    {TOKEN_ADD, NOOP},   {TOKEN_SUB, NEG},    {TOKEN_BOOLEAN_NOT, NOT}, {TOKEN_BITWISE_NOT, BITWISE_NOT},
    {TOKEN_INC_OP, INC}, {TOKEN_DEC_OP, DEC},
};

const TokenOp* FindOp(const TokenOp* begin, const TokenOp* end, int token)
{
    for (const TokenOp* op = begin; op != end; ++op)
        if (op->token == token)
            return op;
    return nullptr;
}

bool IsComparison(int opcode)
{
    return opcode >= GE && opcode <= NE;
}

bool IsConstantToken(int token)
{
    return token == TOKEN_INTCONSTANT || token == TOKEN_HEXCONSTANT || token == TOKEN_CHARCONSTANT ||
           token == TOKEN_FLOATCONSTANT || token == TOKEN_STRING_LITERAL;
}

// Instructions and texts of a list with an arena stay in the arena when dropped; those of a list
// without one are the heap's.
struct InstructionDropper {
    CArena* arena;
    void operator()(CInstruction* instruction) const
    {
        if (!arena)
            delete instruction;
    }
};
using InstructionPtr = std::unique_ptr<CInstruction, InstructionDropper>;

struct TextDropper {
    CArena* arena;
    void operator()(char* text) const
    {
        if (!arena)
            CInstruction::FreeString(text);
    }
};
using TextPtr = std::unique_ptr<char, TextDropper>;

CInstruction* NewInstruction(CArena* arena)
{
    if (!arena)
        return new CInstruction();
    void* raw = arena->Allocate(sizeof(CInstruction), alignof(CInstruction));
    if (!raw)
        throw std::bad_alloc();
    return ::new (raw) CInstruction();
}

// Parameter words P0 to P149: the first letter P or p, then a decimal digit.
bool IsParameterName(const char* text)
{
    return (text[0] == 'P' || text[0] == 'p') && text[1] >= '0' && text[1] <= '9';
}

}  // namespace

CParser::CParser(const CFunctionRegistry& registry) : m_registry(registry), m_sets(CParserSet::Instance()) {}

CParser::~CParser() = default;

void CParser::StartExpression(InstructionList& list, char* text, int line, int owner)
{
    Start(list, text, line, owner);
}

void CParser::StartCondition(InstructionList& list, char* text, int line, int owner)
{
    Start(list, text, line, owner);
}

void CParser::Start(InstructionList& list, char* text, int line, int owner)
{
    m_list = &list;
    // A second parse into one list appends behind the first, wherever an evaluation left the cursor.
    list.SetCursor(list.GetTail());
    m_labelCounter = 0;
    m_conditionalDepth = 0;
    m_nesting = 0;
    static char empty[] = "";
    StartLexer(text ? text : empty, line, owner);
    Next();
    Expression();
    // What follows the token that closed the expression is not read. The closing NOOP of a list in
    // an arena is the shared one: an expression of a compiled program costs one instruction less.
    if (Arena())
        Append(CInstruction::SharedEnd(), nullptr);
    else
        EmitStringOp(NOOP, nullptr, nullptr);
    CheckParameters();
}

// ---- refusals ----

void CParser::RefuseAt(const char* text, int line, int code)
{
    CallParserErrorHook(text, line, code);
    throw CParseFailure{code};
}

void CParser::Refuse(int code)
{
    RefuseAt(m_token.text, m_token.line, code);
}

bool CParser::InStart() const
{
    return m_sets.InFirst(PROD_EXPRESSION, m_token.type);
}

void CParser::EnterNesting()
{
    // Each level costs a dozen stack frames; a runaway text must not exhaust the thread's stack.
    if (++m_nesting > kMaxNesting)
        Refuse(kCodeNestedTooDeeply);
}

// ---- rules ----

void CParser::Expression()
{
    if (!InStart())
        Refuse(PROD_EXPRESSION);
    Assignment();
}

void CParser::Assignment()
{
    if (!InStart())
        Refuse(PROD_ASSIGNMENT);
    Conditional();
    AssignmentTail();
}

void CParser::AssignmentTail()
{
    const TokenOp* op = FindOp(std::begin(kAssignmentOps), std::end(kAssignmentOps), m_token.type);
    if (!op) {
        if (m_sets.InFollow(PROD_ASSIGNMENT_TAIL, m_token.type))
            return;
        Refuse(PROD_ASSIGNMENT_TAIL);
    }
    const bool plain = op->opcode == NOOP;
    CInstruction* target = LastInstruction();
    const int index = target ? target->m_intValue : -1;
    const int line = target ? target->m_line : m_token.line;
    const bool targetIsLoad = target && target->m_opcode == LOAD;
    InstructionPtr removed(nullptr, InstructionDropper{Arena()});
    if (plain && targetIsLoad)
        removed.reset(TakeLast());
    EnterNesting();  // each further assignment operator recurses once more
    Next();
    Conditional();
    if (!plain)
        EmitOp(-1, op->opcode);
    EmitIntOp(index, line, SAVE);
    AssignmentTail();
    // The left side's own value leaves the stack when it was not a parameter load.
    if (plain && !targetIsLoad)
        EmitOp(-1, CLEAN);
    --m_nesting;
}

void CParser::Conditional()
{
    if (!InStart())
        Refuse(PROD_CONDITIONAL);
    BinaryLevel(0);
    ConditionalTail();
}

void CParser::ConditionalTail()
{
    if (m_token.type != TOKEN_CONDITIONAL) {
        if (m_sets.InFollow(PROD_CONDITIONAL, m_token.type))
            return;
        Refuse(PROD_CONDITIONAL);
    }
    TextPtr elseText(NewLabel("?"), TextDropper{Arena()});
    TextPtr endText(NewLabel("?"), TextDropper{Arena()});

    // A comparison just before the "?" is fused into the branch as its test.
    int subOpcode = NOOP;
    if (CInstruction* last = LastInstruction(); last && IsComparison(last->m_opcode)) {
        InstructionPtr comparison(TakeLast(), InstructionDropper{Arena()});
        subOpcode = comparison->m_opcode;
    }
    EnterNesting();
    CInstruction* branch = EmitBranch(Branch_FALSE, nullptr, nullptr);
    branch->m_subOpcode = subOpcode;
    branch->SetString(CopyText(elseText.get()));
    Next();

    ++m_conditionalDepth;
    Conditional();
    if (m_token.type != TOKEN_COLON)
        Refuse(kCodeExpectedColon);
    --m_conditionalDepth;
    Next();

    EmitStringOp(JUMP, CopyText(endText.get()), nullptr);
    EmitStringOp(NOOP, nullptr, elseText.release());
    Conditional();
    EmitStringOp(NOOP, nullptr, endText.release());
    --m_nesting;
}

void CParser::BinaryLevel(int level)
{
    const BinaryLevelRule& rule = kLevels[level];
    if (rule.headCode >= 0 && !InStart())
        Refuse(rule.headCode);
    Operand(level + 1);
    for (;;) {
        const TokenOp* op = FindOp(rule.ops, rule.ops + rule.opCount, m_token.type);
        if (!op) {
            if (m_sets.InFollow(rule.tail, m_token.type))
                return;
            Refuse(rule.tail);
        }
        Next();
        Operand(level + 1);
        EmitOp(-1, op->opcode);
    }
}

void CParser::Operand(int level)
{
    if (level < kLevelCount)
        BinaryLevel(level);
    else
        Unary();
}

void CParser::Unary()
{
    if (m_token.type == TOKEN_IDENTIFIER || m_token.type == TOKEN_LPAREN || IsConstantToken(m_token.type)) {
        Postfix();
        return;
    }
    const TokenOp* op = FindOp(std::begin(kPrefixOps), std::end(kPrefixOps), m_token.type);
    if (!op)
        Refuse(PROD_UNARY);
    EnterNesting();
    Next();
    Unary();
    if (op->opcode != NOOP)
        EmitOp(-1, op->opcode);
    --m_nesting;
}

void CParser::Postfix()
{
    if (!m_sets.InFirst(PROD_POSTFIX, m_token.type))
        Refuse(PROD_POSTFIX);
    Primary();
    PostfixTail();
}

void CParser::PostfixTail()
{
    for (;;) {
        switch (m_token.type) {
        case TOKEN_LPAREN:
            FunctionCall();
            continue;
        case TOKEN_FIELD:
        case TOKEN_LBRACKET:
            Refuse(PROD_POSTFIX_TAIL);
        case TOKEN_COLON:
            if (m_conditionalDepth > 0)
                return;
            Refuse(PROD_POSTFIX_TAIL);
        case TOKEN_INC_OP:
        case TOKEN_DEC_OP: {
            CInstruction* operand = LastInstruction();
            const int index = operand ? operand->m_intValue : -1;
            const int line = operand ? operand->m_line : m_token.line;
            EmitOp(-1, m_token.type == TOKEN_INC_OP ? INC : DEC);
            EmitIntOp(index, line, SAVE);
            Next();
            continue;
        }
        default:
            if (m_sets.InFollow(PROD_POSTFIX_TAIL, m_token.type))
                return;
            Refuse(PROD_POSTFIX_TAIL);
        }
    }
}

void CParser::FunctionCall()
{
    // Only a name can be called: the identifier's load emitted just before the parenthesis.
    CInstruction* last = LastInstruction();
    if (!last || last->m_opcode != LOAD || last->m_name[0] == '\0')
        Refuse(PROD_FUNCTION_CALL);
    InstructionPtr call(TakeLast(), InstructionDropper{Arena()});
    CFunctionPrototype* prototype = m_registry.Find(call->m_name);
    if (!prototype)
        Refuse(PROD_FUNCTION_CALL);
    EnterNesting();
    Next();
    const int count = Arguments();
    if (m_token.type != TOKEN_RPAREN)
        Refuse(PROD_CLOSE_PAREN);
    // A call must bring exactly the values its function takes: with fewer it would take operands
    // of the surrounding expression from the stack, with more it would leave some behind.
    if (count < prototype->ArgumentCount())
        Refuse(PROD_ARGUMENT_LIST);
    if (count > prototype->ArgumentCount())
        Refuse(PROD_ARGUMENT_LIST_TAIL);
    Next();
    call->m_opcode = CALL;
    call->m_intValue = -1;
    call->m_function = prototype;
    Append(call.get(), NewLabel(""));
    call.release();
    --m_nesting;
}

int CParser::Arguments()
{
    if (m_token.type == TOKEN_RPAREN)
        return 0;
    if (!InStart())
        Refuse(PROD_ARGUMENT_LIST);
    Assignment();
    int count = 1;
    while (m_token.type == TOKEN_COMMA) {
        Next();
        if (!InStart())
            Refuse(PROD_ARGUMENT_LIST_TAIL);
        Assignment();
        ++count;
    }
    return count;
}

void CParser::Primary()
{
    if (IsConstantToken(m_token.type)) {
        Constant();
        return;
    }
    if (m_token.type == TOKEN_LPAREN) {
        EnterNesting();
        Next();
        Expression();
        if (m_token.type != TOKEN_RPAREN)
            Refuse(PROD_CLOSE_PAREN);
        Next();
        --m_nesting;
        return;
    }
    if (m_token.type != TOKEN_IDENTIFIER)
        Refuse(PROD_PRIMARY);
    if (IsParameterName(m_token.text))
        EmitIntOp(numtext::ParseDecimalPrefix(m_token.text + 1), m_token.line, LOAD);
    else
        EmitTokenOp(&m_token, -1, LOAD);
    Next();
}

void CParser::Constant()
{
    switch (m_token.type) {
    case TOKEN_INTCONSTANT:
    case TOKEN_HEXCONSTANT:
        EmitIntOp(numtext::ParseIntAutoBase(m_token.text), m_token.line, CONSTINT);
        break;
    case TOKEN_FLOATCONSTANT: {
        double value = 0;
        // "." alone reads as 0; a number beyond the range of double is refused, not made infinite.
        if (numtext::ParseDoublePrefix(m_token.text, value) == std::errc::result_out_of_range)
            Refuse(PROD_CONSTANT);
        EmitDouble(value);
        break;
    }
    case TOKEN_CHARCONSTANT:
        EmitTokenOp(&m_token, -1, CONSTCHAR);
        break;
    case TOKEN_STRING_LITERAL:
        EmitTokenOp(&m_token, -1, CONSTSTR);
        break;
    default:
        Refuse(PROD_CONSTANT);
    }
    Next();
}

void CParser::CheckParameters()
{
    for (auto* node = m_list->GetHead(); node; node = node->next) {
        const CInstruction* instruction = node->value;
        if (instruction->m_opcode != LOAD && instruction->m_opcode != SAVE)
            continue;
        if (instruction->m_intValue < 0)
            RefuseAt(instruction->m_name, instruction->m_line, kCodeExpectedParameter);
        if (instruction->m_opcode == SAVE && instruction->m_intValue > 99)
            RefuseAt(instruction->m_name, instruction->m_line, ReadOnlyParameterCode(instruction->m_intValue));
    }
}

// ---- the target list ----

CInstruction* CParser::LastInstruction() const
{
    auto* tail = m_list->GetTail();
    return tail ? tail->value : nullptr;
}

CInstruction* CParser::TakeLast()
{
    auto* tail = m_list->GetTail();
    if (!tail)
        return nullptr;
    CInstruction* instruction = tail->value;
    DropText(tail->label);
    m_list->SetCursor(tail);
    m_list->RemoveAt();
    return instruction;
}

void CParser::Append(CInstruction* instruction, char* label)
{
    if (m_list->Add(instruction, label) != 0) {
        DropText(label);
        throw std::bad_alloc();
    }
}

char* CParser::NewLabel(const char* suffix)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d%s", ++m_labelCounter, suffix);
    return CopyText(text);
}

CArena* CParser::Arena() const
{
    return m_list->Arena();
}

char* CParser::CopyText(const char* text)
{
    CArena* arena = Arena();
    if (!arena)
        return CInstruction::DupString(text);
    char* copy = arena->CopyText(text);
    if (text && !copy)
        throw std::bad_alloc();
    return copy;
}

void CParser::DropText(char* text)
{
    if (!Arena())
        CInstruction::FreeString(text);
}

// ---- emitters ----

namespace {

// Appends a fresh instruction; the list takes the label only when the instruction got in.
template <class Fill>
CInstruction* MakeAndAppend(CParser::InstructionList& list, char* label, Fill fill)
{
    CArena* arena = list.Arena();
    TextPtr ownedLabel(label, TextDropper{arena});
    InstructionPtr instruction(NewInstruction(arena), InstructionDropper{arena});
    fill(*instruction);
    if (list.Add(instruction.get(), label) != 0)
        throw std::bad_alloc();
    ownedLabel.release();
    return instruction.release();
}

}  // namespace

CInstruction* CParser::EmitIntOp(int value, int line, int opcode)
{
    return MakeAndAppend(*m_list, nullptr, [&](CInstruction& i) {
        i.m_opcode = opcode;
        i.m_intValue = value;
        i.m_line = line;
    });
}

CInstruction* CParser::EmitTokenOp(const TOKEN* token, int value, int opcode)
{
    return MakeAndAppend(*m_list, nullptr, [&](CInstruction& i) {
        i.m_opcode = opcode;
        i.m_intValue = value;
        i.SetName(token ? token->text : "", Arena());
        i.m_line = token ? token->line : -4;
    });
}

CInstruction* CParser::EmitDouble(double value)
{
    return MakeAndAppend(*m_list, nullptr, [&](CInstruction& i) {
        i.m_opcode = CONSTDBL;
        i.m_double = value;
        i.m_line = m_token.line;
    });
}

CInstruction* CParser::EmitOp(int value, int opcode)
{
    return MakeAndAppend(*m_list, nullptr, [&](CInstruction& i) {
        i.m_opcode = opcode;
        i.m_intValue = value;
        i.m_line = -2;
    });
}

CInstruction* CParser::EmitNamedOp(int opcode, const char* name, int line)
{
    return MakeAndAppend(*m_list, nullptr, [&](CInstruction& i) {
        i.m_opcode = opcode;
        i.SetName(name, Arena());
        i.m_line = line;
    });
}

CInstruction* CParser::EmitStringOp(int opcode, char* string, char* label)
{
    TextPtr owned(string, TextDropper{Arena()});
    return MakeAndAppend(*m_list, label, [&](CInstruction& i) {
        i.m_opcode = opcode;
        i.SetString(owned.release());
        i.m_line = -1;
    });
}

CInstruction* CParser::EmitBranch(int opcode, const TOKEN* token, char* label)
{
    return MakeAndAppend(*m_list, label, [&](CInstruction& i) {
        i.m_opcode = opcode;
        i.SetName(token ? token->text : "", Arena());
        i.m_line = token ? token->line : -3;
    });
}

CInstruction* CParser::EmitCopy(const CInstruction& source, char* label, bool keepString)
{
    return MakeAndAppend(*m_list, label, [&](CInstruction& i) {
        i.m_opcode = source.m_opcode;
        i.m_subOpcode = source.m_subOpcode;
        i.m_intValue = source.m_intValue;
        // The constant or prototype slot is copied as it stands; a resolved jump target points into
        // the source's list and is searched again in this one.
        std::memcpy(&i.m_double, &source.m_double, sizeof i.m_double);
        if (source.m_opcode == JUMP || source.m_opcode == Branch_FALSE || source.m_opcode == Branch_TRUE)
            i.m_target = nullptr;
        i.SetName(source.m_name, Arena());
        i.m_line = source.m_line;
        if (keepString)
            i.SetString(CopyText(source.m_string));
    });
}

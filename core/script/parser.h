// The lexer and the LL(1) recursive-descent parser of the control language's expressions and
// conditions: text in, a postfix instruction list with labelled jumps out. One parser per parse;
// the interpreter makes one on its stack.
#pragma once

#include "core/script/instruction.h"
#include "core/script/parser_set.h"
#include "core/script/script_api.h"
#include "core/script/tokens.h"

#include "core/foundation/tlist.h"

class CFunctionRegistry;

// A refused parse: the rule number or message code that gave up. The error hook has already been
// called when it is thrown; CInterpreter::ParseExpression catches it.
struct SCRIPT_API CParseFailure {
    int code;
};

class SCRIPT_API CParser {
public:
    using InstructionList = TList<CInstruction*>;

    explicit CParser(const CFunctionRegistry& registry);
    virtual ~CParser();
    CParser(const CParser&) = delete;
    CParser& operator=(const CParser&) = delete;

    // Parse one expression (or condition: the same grammar) of the text, appending its
    // instructions and a final NOOP to the list. The lexer turns a decimal comma into a point in
    // the text itself. Throws CParseFailure after calling the parser error hook.
    void StartExpression(InstructionList& list, char* text, int line, int owner);
    void StartCondition(InstructionList& list, char* text, int line, int owner);

    // The lexer on its own: set up on a text, then read tokens up to TOKEN_EOF. NextToken throws
    // CParseFailure for an unrecognised character, an unterminated string or an overlong token.
    void StartLexer(char* text, int line, int owner);
    const TOKEN& NextToken();
    const TOKEN& CurrentToken() const { return m_token; }

    // Deepest nesting of parentheses, prefix operators and conditionals a text may have.
    static constexpr int kMaxNesting = 100;

protected:
    // Emitters: each makes one instruction and appends it to the target list; strings and labels
    // handed in are owned from then on by the instruction and the list. They come from the list's
    // arena (CopyText) when it has one, else from the heap (CInstruction::DupString).
    virtual CInstruction* EmitIntOp(int value, int line, int opcode);
    virtual CInstruction* EmitTokenOp(const TOKEN* token, int value, int opcode);
    virtual CInstruction* EmitDouble(double value);
    virtual CInstruction* EmitOp(int value, int opcode);
    virtual CInstruction* EmitNamedOp(int opcode, const char* name, int line);
    virtual CInstruction* EmitStringOp(int opcode, char* string, char* label);
    virtual CInstruction* EmitBranch(int opcode, const TOKEN* token, char* label);
    virtual CInstruction* EmitCopy(const CInstruction& instruction, char* label, bool keepString);

private:
    // Lexer steps.
    char Peek(int ahead) const;
    void Advance();
    void Collect(char c);
    void FinishToken(MY_TOKEN_TYPE type);
    [[noreturn]] void LexFailure(int code);
    void ScanIdentifier();
    void ScanNumber();
    void ScanString();
    void ScanCharConstant();
    void ScanOperator();
    bool ScanSlash();      // false when a comment was skipped
    bool ScanDirective();  // false when a #line or #pragma line was skipped

    // Grammar rules.
    void Start(InstructionList& list, char* text, int line, int owner);
    void Expression();
    void Assignment();
    void AssignmentTail();
    void Conditional();
    void ConditionalTail();
    void BinaryLevel(int level);
    void Operand(int level);
    void Unary();
    void Postfix();
    void PostfixTail();
    void FunctionCall();
    int Arguments();
    void Primary();
    void Constant();
    void CheckParameters();

    void Next() { NextToken(); }
    bool InStart() const;
    [[noreturn]] void Refuse(int code);
    [[noreturn]] void RefuseAt(const char* text, int line, int code);
    void EnterNesting();

    // The target list: the last instruction, taking it out, appending an existing one.
    CInstruction* LastInstruction() const;
    CInstruction* TakeLast();
    void Append(CInstruction* instruction, char* label);
    char* NewLabel(const char* suffix);
    // Texts of the target list: in its arena when it has one, else on the heap.
    CArena* Arena() const;
    char* CopyText(const char* text);
    void DropText(char* text);

    const CFunctionRegistry& m_registry;
    const CParserSet& m_sets;
    InstructionList* m_list = nullptr;

    // Lexer state.
    char* m_text = nullptr;
    int m_pos = 0;
    int m_line = 0;
    int m_column = 0;
    int m_charPos = 0;
    int m_owner = 0;
    TOKEN m_token;
    char m_scratch[256] = {};
    int m_scratchLength = 0;

    int m_labelCounter = 0;
    int m_conditionalDepth = 0;
    int m_nesting = 0;
};

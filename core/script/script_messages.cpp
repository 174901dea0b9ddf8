// Messages of the script core: the message table, the error hooks and the per-thread last error.
#include "core/script/script_messages.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

// Indexed by message id; entry 0 is unused.
constexpr const char* kMessageTexts[kScriptMessageCount + 1] = {
    /*  0 */ nullptr,
    /*  1 */ "Failure in Parser::Start",
    /*  2 */ "Not a variable or function declaration",
    /*  3 */ "Invalid type specifier",
    /*  4 */ "Expected type specifier",
    /*  5 */ "Expected '(' or ';'",
    /*  6 */ "Expected function parameter list or ')'",
    /*  7 */ "Expected initializer",
    /*  8 */ "Expected declaration",
    /*  9 */ "Expected parameter",
    /* 10 */ "Bad list format",
    /* 11 */ "Expected declaration",
    /* 12 */ "Bad list format",
    /* 13 */ "Expected statement",
    /* 14 */ "Bad list format",
    /* 15 */ "Not a valid statement",
    /* 16 */ "Expected expression",
    /* 17 */ "Expected curly brace '{'",
    /* 18 */ "Expected declaration",
    /* 19 */ "Expected statement",
    /* 20 */ "Expected 'If'",
    /* 21 */ "Syntax Error",
    /* 22 */ "Invalid iterator statement",
    /* 23 */ "Expected expression",
    /* 24 */ "Expected expression",
    /* 25 */ "Expected 'break' or 'return'",
    /* 26 */ "Expected expression",
    /* 27 */ "Invalid expression",
    /* 28 */ "Expected assignment operator",
    /* 29 */ "Invalid assignment expression",
    /* 30 */ "Invalid assignment expression",
    /* 31 */ "Invalid conditional (' ? : ') expression",
    /* 32 */ "Invalid logical or ('||') expression",
    /* 33 */ "Invalid logical or ('||') expression",
    /* 34 */ "Invalid logical and ('&&') expression",
    /* 35 */ "Invalid logical and ('&&') expression",
    /* 36 */ "Invalid bitwise or ('|') expression",
    /* 37 */ "Invalid bitwise or ('|') expression",
    /* 38 */ "Invalid bitwise xor ('^') expression",
    /* 39 */ "Invalid bitwise xor ('^') expression",
    /* 40 */ "Invalid bitwise and ('&') expression",
    /* 41 */ "Invalid bitwise and ('&') expression",
    /* 42 */ "Expected equality operator",
    /* 43 */ "Invalid equality expression",
    /* 44 */ "Invalid expression",
    /* 45 */ "Expected comparison ('==', '!=', '>', '<', '>=', '<=') operator",
    /* 46 */ "Invalid comparison ('==', '!=', '>', '<', '>=', '<=') expression",
    /* 47 */ "Invalid comparison ('==', '!=', '>', '<', '>=', '<=') expression",
    /* 48 */ "Expected shift ('<<' or '>>') operator",
    /* 49 */ "Invalid shift expression",
    /* 50 */ "Invalid shift expression",
    /* 51 */ "Expected addition ('+' or '-') operator",
    /* 52 */ "Invalid addition or subtraction expression",
    /* 53 */ "Invalid addition or subtraction expression",
    /* 54 */ "Expected multiplication or division operator ('*', '/', '%')",
    /* 55 */ "Invalid multiplication or division expression",
    /* 56 */ "Invalid multiplication or division expression",
    /* 57 */ "Invalid unary expression",
    /* 58 */ "Invalid prefix/postfix expression",
    /* 59 */ "Invalid prefix/postfix expression",
    /* 60 */ "Expected expression",
    /* 61 */ "Bad list format",
    /* 62 */ "Expected constant or identifier",
    /* 63 */ "Invalid constant",
    /* 64 */ "Invalid struct declaration",
    /* 65 */ "Invalid union declaration",
    /* 66 */ "Expected ';'",
    /* 67 */ "Expected identifier",
    /* 68 */ "Unknown struct",
    /* 69 */ "Expected '('",
    /* 70 */ "Expected ')'",
    /* 71 */ "Expected 'while'",
    /* 72 */ "Unknown function call (missing function prototype)",
    /* 73 */ "Warning: 'extern' keyword not supported, ignored",
    /* 74 */ "Warning: 'static' keyword not supported, ignored",
    /* 75 */ "Unrecognized character",
    /* 76 */ "Invalid reference",
    /* 77 */ "COM object required",
    /* 78 */ "Invalid method call",
    /* 79 */ "Interpreter encountered invalid instruction",
    /* 80 */ "Interpreter detected stack corruption",
    /* 81 */ "Preprocessor syntax error: '%s'",
    /* 82 */ "Variable or symbol already exists (duplicate symbol in the current scope)",
    /* 83 */ "Array size must be integer or hexadecimal constant, only one dimension is allowed.",
    /* 84 */ "Array definition must end with right bracket ']'",
    /* 85 */ "Missing right bracket ']'",
    /* 86 */ "Array index out of bounds",
    /* 87 */ "Expected 'case', 'default' or '}'",
    /* 88 */ "Duplicate default statement encoutered",
    /* 89 */ "Expected ':'",
    /* 90 */ "Unexpected 'break'",
    /* 91 */ "Unexpected 'return'",
    /* 92 */ "Invalid jump instruction - label not found",
    /* 93 */ "try/catch statement mismatch",
    /* 94 */ "Unexpected 'continue'",
    /* 95 */ "Parametry P100 - P138 lze pouze číst (nemohou být na levé straně přiřazení)",
    /* 96 */ "Očekáváno číslo nebo výraz s parametry ve tvaru Pxx (P00 - P99)",
    /* 97 */ "Dělení nulou",
    /* 98 */ "Expression nested too deeply (more than 100 levels)",
    /* 99 */ "Parametry P139 - P149 lze pouze číst (nemohou být na levé straně přiřazení)",
    /* 100 */ "Parametry od P150 výše neexistují (parametry jsou P00 - P149)",
};

// Two threads compile and evaluate at once (the run and the help instance), so the last error
// belongs to the thread that failed.
thread_local int t_lastMessageId = -1;
// Written together with the id by StoreLastError, so the two describe the same failure. Each
// thread has its own string, and ScriptLastErrorText hands out a reference to it rather than a
// copy.
thread_local std::string t_lastErrorText;

// The hooks are shared by the whole process while the last error is per thread, so a host can swap
// a hook while another thread is failing; the atomics keep that free of a data race. Both start at
// the defaults, so a failure before any host setup is still recorded.
std::atomic<ParserErrorHook> g_parserHook{&DefaultParserErrorHook};
std::atomic<InterpreterErrorHook> g_interpreterHook{&DefaultInterpreterErrorHook};

// Turns a failure code into an id and its text and overwrites whatever the thread held before.
// Code 26 (PROD_EXPRESSION) becomes id 27, "Invalid expression"; code 97 stays 97, "Dělení nulou".
void StoreLastError(int code)
{
    const int id = ScriptMessageIdFromCode(code);
    t_lastMessageId = id;
    if (const char* text = ScriptMessageText(id)) {
        t_lastErrorText = text;
    } else {
        // The prefix takes 13 characters and a 32-bit id at most 11, so with the terminator 25
        // bytes are enough.
        char buffer[48];
        std::snprintf(buffer, sizeof buffer, "Script error %d", id);
        t_lastErrorText = buffer;
    }
}

}  // namespace

// There is no lower bound: the caller must already know that the index is refused, since P05 would
// get code 95 as well. Index 120 gives 95, 145 gives 99 and 150 gives 100.
int ReadOnlyParameterCode(int index)
{
    constexpr int kLastArgument = 138;  // P100 to P138 carry a library call's words
    constexpr int kParameterCount = 150;
    if (index <= kLastArgument)
        return kCodeReadOnlyParameter;
    return index < kParameterCount ? kCodeReadOnlyMachineParameter : kCodeNoSuchParameter;
}

int ScriptMessageIdFromCode(int code)
{
    // The limit equals PROD_COUNT, so a new grammar rule must move it and the message table along
    // with it. Codes 73 and 74 both give id 74.
    return code < 74 ? code + 1 : code;
}

const char* ScriptMessageText(int id)
{
    // Keeps the index inside the table; StoreLastError relies on the null to fall back to a
    // numbered text.
    if (id < 1 || id > kScriptMessageCount)
        return nullptr;
    return kMessageTexts[id];
}

// The token text and line are dropped here. A caller that wants a position in the message adds it
// itself, as CPrintInterpreter::ReportError does.
void DefaultParserErrorHook(const char*, int, int code)
{
    StoreLastError(code);
}

void DefaultInterpreterErrorHook(TList<CInstruction*>*, int code, int32_t)
{
    StoreLastError(code);
}

void SetParserErrorHook(ParserErrorHook hook)
{
    // Null is replaced before it is stored, so CallParserErrorHook can call what it loads without
    // a check.
    g_parserHook.store(hook ? hook : &DefaultParserErrorHook);
}

void SetInterpreterErrorHook(InterpreterErrorHook hook)
{
    g_interpreterHook.store(hook ? hook : &DefaultInterpreterErrorHook);
}

// The hook runs on the failing thread, which is how the default reaches the right thread's last
// error. A null token text arrives as an empty string, so a hook can read it unchecked.
void CallParserErrorHook(const char* tokenText, int line, int code)
{
    g_parserHook.load()(tokenText ? tokenText : "", line, code);
}

void CallInterpreterErrorHook(TList<CInstruction*>* list, int code, int32_t result)
{
    // The list is passed on as it came, null included, so a hook that reads it must check first.
    g_interpreterHook.load()(list, code, result);
}

int ScriptLastMessageId()
{
    // Success does not reset this: the id stays until the thread's next failure, so read it only
    // after a call has reported one.
    return t_lastMessageId;
}

const std::string& ScriptLastErrorText()
{
    // The next failure on the same thread rewrites the referenced string; copy it to keep it
    // longer.
    return t_lastErrorText;
}

void ScriptDebugOutput(const char* text)
{
    // The environment is read once, on the first call, so setting the variable later has no
    // effect. Its presence counts, even with an empty value.
    static const bool enabled = std::getenv("ZELVO_DEBUG_OUTPUT") != nullptr;
    // No newline is added, so the text must bring its own.
    if (enabled && text)
        std::fputs(text, stderr);
}

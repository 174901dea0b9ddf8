// How the compiler makes and releases the script core's parsed expressions, and the owned strings
// and parameter records that hang from compiled records.
#pragma once

#include <ostream>
#include <string>

#include "include/opcode.h"

class CArena;
struct ScriptDump;

namespace zelvo::compiler {

enum class ParseKind { kExpression, kCondition };

// A parsed expression or condition, or null when the text does not parse; the script core's
// last-error text then tells why. The text is parsed in place (the lexer may rewrite it). With an
// arena (the compiled program's) the interpreter and all its parts live in it. With dump, the parsed
// list is dumped beside the current folder's others, and dumped (where given) tells what became of
// that file.
CInterpreter* ParseScript(std::string text, int line, ParseKind kind, bool dump, CArena* arena,
                          ScriptDump* dumped = nullptr);
std::string LastScriptError();
// Ends an expression made by ParseScript; what lives in an arena goes with the arena.
void DestroyExpression(CInterpreter* expression);

char* DuplicateText(const std::string& text);
void FreeText(char* text);

FOR_PARS* NewForPars(int32_t counter);
void DestroyForPars(FOR_PARS* pars);
LOOP_PARS* NewLoopPars(const std::string& label);
void DestroyLoopPars(LOOP_PARS* pars);

}  // namespace zelvo::compiler

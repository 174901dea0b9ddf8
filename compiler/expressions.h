// How the compiler makes and releases the script core's parsed expressions, and the owned strings
// and parameter records that hang from compiled records.
#pragma once

#include <ostream>
#include <string>

#include "include/opcode.h"

namespace zelvo::compiler {

enum class ParseKind { kExpression, kCondition };

// A parsed expression or condition, or null when the text does not parse; the script core's
// last-error text then tells why.
CInterpreter* ParseScript(const std::string& text, int line, ParseKind kind, bool dump);
std::string LastScriptError();
void DestroyExpression(CInterpreter* expression);
// The interpreter's own listing, one line per instruction.
void WriteExpressionListing(const CInterpreter* expression, std::ostream& out);

char* DuplicateText(const std::string& text);
void FreeText(char* text);

FOR_PARS* NewForPars(int32_t counter);
void DestroyForPars(FOR_PARS* pars);
LOOP_PARS* NewLoopPars(const std::string& label);
void DestroyLoopPars(LOOP_PARS* pars);

}  // namespace zelvo::compiler

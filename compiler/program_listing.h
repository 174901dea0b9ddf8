// The text of a compiled program's listing (one entry per record, the records' expressions in the
// script core's own listing): the compiler's "<program>.exp" and the developers' tool use it.
#pragma once

#include <string>

#include "core/foundation/linear_array.h"
#include "include/opcode.h"

namespace zelvo::compiler {

// Appends the entry of record, one of program's, to text; depth counts the PUSH records open
// before it (0 at the start of a listing).
void WriteListingLine(const LinearArray<OPCODE>& program, const OPCODE& record, int& depth, std::string& text);
// The whole listing of program.
std::string ProgramListing(const LinearArray<OPCODE>& program);

}  // namespace zelvo::compiler

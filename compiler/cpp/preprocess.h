// Entry of the C preprocessor that the DIN compiler runs over a program asking for it ("$$UseCPP").
#pragma once

#include <cstddef>

#include "core/foundation/linear_array.h"

namespace zpp {
class PpSink;

// The same run with the output and the message text handed to sinks instead of arrays.
int PreprocessToSinks(const char* text, PpSink& output, PpSink& errors, const char* fileName,
                      const char* const* options, int optionCount, int* outLine);
}  // namespace zpp

// Preprocesses the NUL-terminated `text`. Appends the result and one NUL to `output`, every message
// and one NUL to `errors`. `fileName` names the main text in messages, markers and __FILE__.
// Returns 0 without errors, the error count (at most 1000), or -1 when the run ended abnormally.
// `outLine` (may be null) receives the line (counted from 0) of the program that the first error
// points at, or -1. Any thread may call it.
int Preprocess(const char* text, LinearArray<char>* output, LinearArray<char>* errors, const char* fileName,
               const char* const* options, int optionCount, int* outLine);

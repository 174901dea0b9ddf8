// libFuzzer target: any byte text through the lexer, parser and evaluator (and a second parse into
// the same interpreter), and through the print-list formatter, must end in a result or a refusal,
// never a crash or a sanitizer report.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/script/interpreter.h"
#include "core/script/print_interpreter.h"
#include "include/xexec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the parameter block: none, a short one, or the run's 150.
    const int mode = data[0] % 3;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t split = text.find('\n');

    double parameters[CInterpreter::kRunParameterCount];
    for (int i = 0; i < CInterpreter::kRunParameterCount; ++i)
        parameters[i] = i * 0.5 - 3;
    double* bound = mode == 0 ? nullptr : parameters;
    const int count = mode == 1 ? 7 : CInterpreter::kRunParameterCount;

    CInterpreter interpreter;
    if (interpreter.ParseExpression(text.data(), 1) == 0) {
        double result = 0;
        interpreter.Evaluate(bound, count, &result);
        interpreter.Evaluate(bound, count, &result);
        if (split != std::string::npos && interpreter.ParseCondition(text.c_str() + split + 1, 2) == 0) {
            int truth = 0;
            interpreter.EvaluateCondition(bound, count, &truth);
        }
    }

    // The same text as a print list: a laid-out line or an xexec.
    CPrintInterpreter printer;
    printer.m_decimals = data[0] % 12;
    try {
        printer.Format(1, 1, text.c_str(), bound, count, nullptr);
    } catch (const xexec&) {
    }
    return 0;
}

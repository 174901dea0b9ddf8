// libFuzzer target: any byte text through the lexer, parser and evaluator (and a second parse into
// the same interpreter), and through the print-list formatter, must end in a result or a refusal,
// never a crash or a sanitizer report. The evaluation also runs through the checked steps alone:
// the proved plan must leave the same value, code, message and parameters.
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/script/interpreter.h"
#include "core/script/print_interpreter.h"
#include "include/xexec.h"

namespace {

class CheckedOnly : public CInterpreter {
public:
    using CInterpreter::UseCheckedSteps;
};

bool Same(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

// The same text evaluated by the plan and by the checked steps, from the same parameters.
void CompareWithCheckedSteps(const std::string& text, const double* start, bool bound, int count)
{
    // The tick count moves between the two runs.
    std::string lower = text;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.find("tickcount") != std::string::npos)
        return;
    std::string planText = text;
    std::string checkedText = text;
    CInterpreter planned;
    CheckedOnly checked;
    if (planned.ParseExpression(planText.data(), 1) != 0 || checked.ParseExpression(checkedText.data(), 1) != 0)
        return;
    checked.UseCheckedSteps();
    std::vector<double> a(start, start + CInterpreter::kRunParameterCount);
    std::vector<double> b = a;
    for (int round = 0; round < 2; ++round) {
        double va = 0;
        double vb = 0;
        const int32_t ca = planned.Evaluate(bound ? a.data() : nullptr, count, &va);
        const int32_t cb = checked.Evaluate(bound ? b.data() : nullptr, count, &vb);
        if (ca != cb || !Same(va, vb) || planned.GetLastMessageId() != checked.GetLastMessageId())
            std::abort();
        for (size_t i = 0; i < a.size(); ++i)
            if (!Same(a[i], b[i]))
                std::abort();
    }
}

}  // namespace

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

    CompareWithCheckedSteps(text, parameters, bound != nullptr, count);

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

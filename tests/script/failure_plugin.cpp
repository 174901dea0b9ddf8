// A small plug-in built twice (two separate modules) that raises a script-core failure and reads
// the calling thread's last error, as the compiler and executor plug-ins do, to show that all of
// them and the host share one script core.
#include <cstdint>

#include "core/script/interpreter.h"
#include "core/script/script_messages.h"
#include "include/zelvo_export.h"

// Parses and evaluates the expression; the script core's result code (0 when it succeeds).
ZELVO_EXPORT int32_t RaiseScriptFailure(const char* expression)
{
    CInterpreter interpreter;
    if (const int32_t code = interpreter.ParseExpression(expression, 1); code != 0)
        return code;
    double result = 0;
    return interpreter.Evaluate(nullptr, 0, &result);
}

// The calling thread's last script-core failure as this module sees it: its id and its text.
ZELVO_EXPORT int ReadScriptFailure(const char** text)
{
    *text = ScriptLastErrorText().c_str();
    return ScriptLastMessageId();
}

// Test plug-in: throws the shared exceptions through its entry points.
#include "include/CVirtualScriptApp.h"
#include "include/xexec.h"
#include "include/zelvo_export.h"

ZELVO_EXPORT void Thrower_Throw(int kind)
{
    switch (kind) {
    case 0:
        throw xexec(3017, "prog.kp(4): Očekáváno klíčové slovo THEN", 4, 1);
    case 1:
        throw xbreak(3, 5);
    case 2:
        RaiseFault(fault_code::kIntDivideByZero);
    case 3:
        RaiseFault(fault_code::kStackOverflow);
    default:
        break;
    }
}

// Names the file through the host that the caller passes (a call back across the library boundary).
ZELVO_EXPORT void Thrower_ThrowAt(CVirtualScriptApp* host, int fileIndex, int line)
{
    throw MakeSourceError(host, 4005, fileIndex, line, "Chyba v bloku", "tester");
}

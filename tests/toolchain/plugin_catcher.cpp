// Test plug-in: calls a function of another plug-in and catches what it throws.
#include <cstdio>

#include "include/xexec.h"
#include "include/zelvo_export.h"

// What was caught: 0 nothing, 1 xexec, 2 xbreak, 3 math fault, 4 memory fault, 5 other fault, -1 anything
// else. code gets the xexec's code, the xbreak's second word or the fault code; text the xexec's text.
ZELVO_EXPORT int Catcher_Call(void (*function)(int), int kind, int* code, char* text, int textSize)
{
    try {
        function(kind);
    } catch (const xexec& error) {
        *code = error.m_code;
        std::snprintf(text, static_cast<size_t>(textSize), "%s|%d|%d", error.m_text.c_str(), error.m_line,
                      error.m_fileIndex);
        return 1;
    } catch (const xbreak& stop) {
        *code = stop.m_second;
        return 2;
    } catch (const COXSEHMathException& fault) {
        *code = static_cast<int>(fault.GetFaultCode());
        return 3;
    } catch (const COXSEHMemoryException& fault) {
        *code = static_cast<int>(fault.GetFaultCode());
        return 4;
    } catch (const COXSEHException& fault) {
        *code = static_cast<int>(fault.GetFaultCode());
        return 5;
    } catch (...) {
        return -1;
    }
    return 0;
}

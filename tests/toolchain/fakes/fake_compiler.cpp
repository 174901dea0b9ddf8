// A compiler plug-in for the tool chain's tests: records its calls and throws what the test asks
// for ("compile.throw": xexec, xbreak, fault, memory, file). FAKE_INCOMPLETE leaves out the help
// compile and the compiled program.
#include <new>
#include <stdexcept>

#include "core/foundation/linear_array.h"
#include "include/CVirtualScriptApp.h"
#include "include/compiler_api.h"
#include "include/opcode.h"
#include "include/xexec.h"
#include "include/zelvo_export.h"
#include "tests/toolchain/fakes/fake_recorder.h"

namespace {
// Nothing here fills or replaces these programs, so callers get the same two addresses whatever
// was compiled.
LinearArray<OPCODE> g_program{4, 4};
LinearArray<OPCODE> g_helpProgram{4, 4};
}  // namespace

ZELVO_EXPORT void Compiler_Init(CVirtualScriptApp* host)
{
    FakeRecord(std::string("compiler.Init ") + (host ? "host" : "null"));
}

ZELVO_EXPORT void Compiler_Compile(const char* text, int length, int lineCount, int fileIndex)
{
    // The text is read by its length and needs no terminating zero. The length must not be
    // negative, as the cast would make it a huge size.
    FakeRecord("compiler.Compile " + std::string(text, static_cast<size_t>(length)) +
               " lines=" + std::to_string(lineCount) + " file=" + std::to_string(fileIndex));
    // The setting is read after the call is recorded, so a compile that throws still shows in the
    // record. A value that matches no branch lets the compile return normally.
    const std::string what = FakeGet("compile.throw");
    if (what == "xexec")
        throw xexec(3001, "prog.kp(7): chyba", 7, fileIndex);
    if (what == "xbreak")
        throw xbreak(4, 5);
    if (what == "fault")
        RaiseFault(fault_code::kAccessViolation);
    if (what == "memory")
        throw std::bad_alloc();
    if (what == "other")
        throw std::runtime_error("other failure");
}

ZELVO_EXPORT int Compiler_NeedCompile(int fileIndex)
{
    FakeRecord("compiler.NeedCompile " + std::to_string(fileIndex));
    // Only "0" says that no compile is needed; with any other value the answer is 1.
    return FakeGet("compile.need") == "0" ? 0 : 1;
}

ZELVO_EXPORT void Compiler_Flush()
{
    FakeRecord("compiler.Flush");
}
ZELVO_EXPORT void Compiler_FreeResources()
{
    FakeRecord("compiler.FreeResources");
}
ZELVO_EXPORT void Compiler_BreakCompile()
{
    FakeRecord("compiler.BreakCompile");
}

#ifndef FAKE_INCOMPLETE
// A build with FAKE_INCOMPLETE has no such symbol, so looking it up by name finds nothing.
ZELVO_EXPORT LinearArray<OPCODE>* Compiler_GetBinary()
{
    return &g_program;
}

ZELVO_EXPORT LinearArray<OPCODE>* Compiler_CompileForHelp(CVirtualScriptApp*, int fileIndex, const char* text,
                                                          int length, int lineCount, int cursorOffset)
{
    // The host is neither used nor recorded, and "compile.throw" has no effect on this call.
    FakeRecord("compiler.CompileForHelp file=" + std::to_string(fileIndex) + " " +
               std::string(text, static_cast<size_t>(length)) + " lines=" + std::to_string(lineCount) +
               " cursor=" + std::to_string(cursorOffset));
    return &g_helpProgram;
}
#endif

// Entry points of the compiler plug-in Zelvo_ZozOvor: a run instance whose program the executor
// runs, and a help instance that compiles the text up to the cursor for help pages and tool tips.
// Each definition repeats the declaration of include/compiler_api.h, so a changed signature fails
// to compile here.
#include "compiler/zoz_compiler.h"
#include "include/compiler_api.h"

namespace {

// Both live as long as the library. Destroying one releases its program.
CZozOvoriler g_run;
CZozOvoriler g_help;

}  // namespace

ZELVO_EXPORT void Compiler_Init(CVirtualScriptApp* app)
{
    g_run.Init(app);
}

ZELVO_EXPORT void Compiler_Compile(const char* text, int length, int lineCount, int fileIndex)
{
    g_run.Compile(text, length, lineCount, fileIndex);
}

ZELVO_EXPORT LinearArray<OPCODE>* Compiler_CompileForHelp(CVirtualScriptApp* app, int fileIndex, const char* text,
                                                          int length, int lineCount, int cursorOffset)
{
    g_help.Init(app);
    g_help.SetHelpMode(true, cursorOffset);
    g_help.Compile(text, length, lineCount, fileIndex);
    return g_help.GetBinary();
}

ZELVO_EXPORT LinearArray<OPCODE>* Compiler_GetBinary()
{
    return g_run.GetBinary();
}

ZELVO_EXPORT int Compiler_NeedCompile(int fileIndex)
{
    return g_run.NeedCompile(fileIndex);
}

ZELVO_EXPORT void Compiler_Flush()
{
    g_run.Flush();
}

ZELVO_EXPORT void Compiler_FreeResources()
{
    g_run.Flush();
    g_help.Flush();
}

ZELVO_EXPORT void Compiler_BreakCompile()
{
    g_help.BreakCompile();
}

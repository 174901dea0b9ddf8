// The entry points of the compiler plug-in Zelvo_ZozOvor.so: declared once here, defined by the
// plug-in (which includes this header), bound by name by the tool chain, the tools and the tests.
// [run] entry points use the run instance, [help] ones the help instance.
#pragma once

#include "core/foundation/linear_array.h"
#include "include/opcode.h"
#include "include/zelvo_export.h"

class CVirtualScriptApp;

// Binds the run instance to its host (file table, messages, settings). [run]
ZELVO_EXPORT void Compiler_Init(CVirtualScriptApp* host);
// Compiles the text (length bytes, lineCount lines as the editor counts them) of the host file
// fileIndex into the run instance's program. Errors leave as xexec. [run]
ZELVO_EXPORT void Compiler_Compile(const char* text, int length, int lineCount, int fileIndex);
// Compiles the text up to cursorOffset for help pages and tool tips, bound to host; the help
// instance's program, valid until its next compile. [help]
ZELVO_EXPORT LinearArray<OPCODE>* Compiler_CompileForHelp(CVirtualScriptApp* host, int fileIndex, const char* text,
                                                          int length, int lineCount, int cursorOffset);
// The run instance's program, valid until its next Compile or Flush. [run]
ZELVO_EXPORT LinearArray<OPCODE>* Compiler_GetBinary();
// 1 when the file must be compiled again, 0 when the compiled program is current. [run]
ZELVO_EXPORT int Compiler_NeedCompile(int fileIndex);
// Releases the run instance's program. [run]
ZELVO_EXPORT void Compiler_Flush();
// Releases the programs of both instances.
ZELVO_EXPORT void Compiler_FreeResources();
// Asks a help compile in progress on another thread to stop before its next statement. [any thread]
ZELVO_EXPORT void Compiler_BreakCompile();

namespace compiler_api {

using Program = LinearArray<OPCODE>;

inline constexpr auto kInit = ZELVO_ENTRY_POINT(Compiler_Init);
inline constexpr auto kCompile = ZELVO_ENTRY_POINT(Compiler_Compile);
inline constexpr auto kCompileForHelp = ZELVO_ENTRY_POINT(Compiler_CompileForHelp);
inline constexpr auto kGetBinary = ZELVO_ENTRY_POINT(Compiler_GetBinary);
inline constexpr auto kNeedCompile = ZELVO_ENTRY_POINT(Compiler_NeedCompile);
inline constexpr auto kFlush = ZELVO_ENTRY_POINT(Compiler_Flush);
inline constexpr auto kFreeResources = ZELVO_ENTRY_POINT(Compiler_FreeResources);
inline constexpr auto kBreakCompile = ZELVO_ENTRY_POINT(Compiler_BreakCompile);

// The function-pointer types loaders keep.
using InitFn = decltype(kInit)::Function;
using CompileFn = decltype(kCompile)::Function;
using CompileForHelpFn = decltype(kCompileForHelp)::Function;
using GetBinaryFn = decltype(kGetBinary)::Function;
using NeedCompileFn = decltype(kNeedCompile)::Function;
using FlushFn = decltype(kFlush)::Function;
using FreeResourcesFn = decltype(kFreeResources)::Function;
using BreakCompileFn = decltype(kBreakCompile)::Function;

}  // namespace compiler_api

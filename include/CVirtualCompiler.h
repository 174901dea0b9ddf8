// The compiler interface that the tool chain drives: one compiled program per instance, handed to
// the executor by address. The operation order is fixed.
#pragma once

#include "core/foundation/linear_array.h"
#include "include/opcode.h"

class CVirtualScriptApp;

class CVirtualCompiler {
public:
    virtual ~CVirtualCompiler() = default;
    // Compiles the text (length bytes, lineCount lines as the editor counts them) of the file with
    // that host file index; a failure is thrown as xexec.
    virtual void Compile(const char* text, int length, int lineCount, int fileIndex) = 0;
    // Releases the compiled program and everything its records own.
    virtual void Flush() = 0;
    // The compiled program, valid until the next Compile or Flush of this instance.
    virtual LinearArray<OPCODE>* GetBinary() = 0;
    virtual void Init(CVirtualScriptApp* app) { m_app = app; }
    // Asks a compile in progress (on another thread) to stop before its next statement.
    virtual void BreakCompile() = 0;

protected:
    CVirtualScriptApp* m_app = nullptr;
};

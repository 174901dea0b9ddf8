// Messages of the script core: the text of every message id, the two error hooks the lexer, parser
// and evaluator call when they give up, and the calling thread's last error that callers read after.
#pragma once

#include <cstdint>
#include <string>

#include "core/foundation/tlist.h"
#include "core/script/script_api.h"

class CInstruction;

// Result codes of a failed parse or evaluation (32-bit, negative).
inline constexpr int32_t kScriptFailure = static_cast<int32_t>(0x80004005);     // general failure
inline constexpr int32_t kScriptInvalidArg = static_cast<int32_t>(0x80070057);  // refused SAVE
inline constexpr int32_t kScriptOverflow = static_cast<int32_t>(0x8002000A);    // function domain / overflow
inline constexpr int32_t kScriptDivByZero = static_cast<int32_t>(0x80020012);   // function division by zero

// Message ids the expression language reaches (the full table holds 1 to 100).
enum ScriptMessageId : int {
    kMsgInvalidExpression = 27,
    kMsgUnknownFunction = 72,
    kMsgUnrecognizedCharacter = 75,
    kMsgInvalidMethodCall = 78,
    kMsgInvalidInstruction = 79,
    kMsgStackCorruption = 80,
    kMsgExpectedColon = 89,
    kMsgLabelNotFound = 92,
    kMsgReadOnlyParameter = 95,
    kMsgExpectedParameter = 96,
    kMsgDivisionByZero = 97,
    kMsgNestedTooDeeply = 98,
    kMsgReadOnlyMachineParameter = 99,
    kMsgNoSuchParameter = 100,
};
inline constexpr int kScriptMessageCount = 100;

// Failure codes: 0 to 73 number the grammar's rules (message = code + 1), 74 and up are messages.
enum ScriptFailureCode : int {
    kCodeUnrecognizedCharacter = 75,
    kCodeInvalidMethodCall = 78,
    kCodeInvalidInstruction = 79,
    kCodeStackCorruption = 80,
    kCodeExpectedColon = 89,
    kCodeLabelNotFound = 92,
    kCodeReadOnlyParameter = 95,
    kCodeExpectedParameter = 96,
    kCodeDivisionByZero = 97,
    kCodeNestedTooDeeply = 98,
    kCodeReadOnlyMachineParameter = 99,
    kCodeNoSuchParameter = 100,
};

// The failure code of a SAVE refused at a parameter index: message 95 (P100 to P138) up to P138;
// P139 to P149, the rest of the machine side, and numbers beyond the parameter block have their own.
SCRIPT_API int ReadOnlyParameterCode(int index);

// Message id of a failure code: code + 1 below 74, the code itself from 74 on.
SCRIPT_API int ScriptMessageIdFromCode(int code);

// Text of a message id, exactly as the user sees it (UTF-8); null for an id without text.
SCRIPT_API const char* ScriptMessageText(int id);

// Hooks called just before a parse or an evaluation gives up. The defaults store the message id
// and its text as the calling thread's last error; a host may install its own (which should call
// the default to keep the last error).
using ParserErrorHook = void (*)(const char* tokenText, int line, int code);
using InterpreterErrorHook = void (*)(TList<CInstruction*>* list, int code, int32_t result);

SCRIPT_API void DefaultParserErrorHook(const char* tokenText, int line, int code);
SCRIPT_API void DefaultInterpreterErrorHook(TList<CInstruction*>* list, int code, int32_t result);
SCRIPT_API void SetParserErrorHook(ParserErrorHook hook);            // null restores the default
SCRIPT_API void SetInterpreterErrorHook(InterpreterErrorHook hook);  // null restores the default
SCRIPT_API void CallParserErrorHook(const char* tokenText, int line, int code);
SCRIPT_API void CallInterpreterErrorHook(TList<CInstruction*>* list, int code, int32_t result);

// The calling thread's last failure: its message id (-1 before the first) and text (empty before).
SCRIPT_API int ScriptLastMessageId();
SCRIPT_API const std::string& ScriptLastErrorText();

// The debugger output channel of the script core: silent unless the environment variable
// ZELVO_DEBUG_OUTPUT is set, then written to stderr.
SCRIPT_API void ScriptDebugOutput(const char* text);

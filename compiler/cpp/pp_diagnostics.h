// The preprocessor's diagnostics: every message it gives, by id, with its severity and its text;
// the parts report by id and pp_messages.cpp places the message in the caller's error text.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <variant>

namespace zpp {

struct PpState;
struct PpInput;

enum class Severity : uint8_t {
    kNote,          // the program's name in front, no line end, not counted
    kContinuation,  // text that goes on with the message before it
    kWarning,       // "warning: " in front; none under -w, counted as an error under -Werror
    kPedwarn,       // a warning, or an error under -pedantic-errors
    kError,         // counted towards the run's error count
    kFatal,         // the program's name in front; the error count goes to its limit
};

enum class Diag : uint16_t {
    // Directives
    kTextAfterDirective,
    kInvalidDirectiveName,
    kDirectiveAfterElse,
    kHashFollowedByInteger,
    kUnterminatedConditional,
    kDirectiveWithoutArgument,
    kDirectiveWithInvalidArgument,
    kGarbageAfterDirectiveArgument,
    kElseOutsideConditional,
    kElseAfterElse,
    kElifOutsideConditional,
    kElifAfterElse,
    kUnbalancedEndif,
    kLineWithoutNumber,
    kLineNumberOutOfRange,
    kLineNumberNotPositive,
    kLineNameNotAString,
    kGarbageAfterLine,
    kInvalidLineFormat,
    kPragmaOnceObsolete,
    kPragmaOnceInMainFile,
    kPragmaImplementationTooLate,
    kIdentNotStandard,
    kWarningNotStandard,
    kWarningDirective,
    kErrorDirective,
    kAssertionPredicateNotAName,
    kUnterminatedAssertionAnswer,
    kEmptyAssertionAnswer,
    kDirectiveNotStandard,
    kMissingAssertionAnswer,
    kJunkAfterAssertion,
    kReasserted,
    kInternalAssertionKind,
    // #if expressions
    kNonStandardEscape,
    kHexEscapeWithoutDigits,
    kHexEscapeOutOfRange,
    kOctalEscapeOutOfRange,
    kEscapeOutOfRange,
    kMalformedCharConstant,
    kEmptyCharConstant,
    kCharConstantTooLong,
    kMultiCharConstant,
    kFloatInIf,
    kTooManyLSuffixes,
    kTooManyUSuffixes,
    kInvalidNumberInIf,
    kDigitsBeyondRadix,
    kIntegerConstantOutOfRange,
    kIntegerConstantUnsigned,
    kDefinedWithoutName,
    kStringInIf,
    kUndefinedNameInIf,
    kOperatorNotAllowedInIf,
    kIntegerOverflow,
    kQuotientOverflow,
    kSyntaxErrorInIf,
    kInvalidCharacterInIf,
    kMissingRightOperand,
    kMissingLeftOperand,
    kUnaryWithLeftOperand,
    kDivisionByZeroInIf,
    kCommaInIf,
    kColonWithoutQuestion,
    kBadConditional,
    kUnimplementedOperator,
    kUnimplementedOperatorCode,
    kMismatchedParentheses,
    kInternalIfStack,
    kIfWithoutExpression,
    // Include files
    kIncludeNotReadable,
    kIgnoringMissingDirectory,
    kNotADirectory,
    kImportNotStandard,
    kIncludeNextNotStandard,
    kImportObsolete,
    kIncludeExpectsName,
    kJunkAfterInclude,
    kEmptyIncludeName,
    kInternalIncludeWithoutFile,
    kIncludeNextInMainFile,
    kNoIncludePath,
    kNoIncludePathForNext,
    kMissingCloseAngle,
    // Input
    kRecursionTooDeep,
    kExpansionTooLarge,
    kInternalMarkSet,
    kInternalMarkGoto,
    kInternalMarkClear,
    kNullCharactersIgnored,
    kTrigraphEncountered,
    kNoNewlineAtEnd,
    kFileTooLarge,
    kNotRegularFile,
    kReadTooLarge,
    kSystemError,
    // Macros
    kInvalidMacroName,
    kInvalidMacroNameQuoted,
    kPasteAtStart,
    kPasteAtEnd,
    kStringizeNeedsArgument,
    kStringizeWithoutArgument,
    kArgumentStringified,
    kArgumentWouldBeStringified,
    kUnterminatedParameterList,
    kParameterAfterEllipsis,
    kInvalidParameterCharacter,
    kBadParameterList,
    kDuplicateParameter,
    kMissingSpaceAfterName,
    kRedefined,
    kPreviousDefinition,
    kUndefWithoutName,
    kJunkAfterUndef,
    kUndefiningBuiltin,
    kInternalBuiltinKind,
    kUnterminatedMacroCall,
    kArgumentsToObjectMacro,
    kMacroWithoutArguments,
    kMacroWithOneArgument,
    kMacroWithTooFewArguments,
    kMacroWithTooManyArguments,
    // Scanner
    kInternalUnknownEscape,
    kSpaceInDirective,
    kUnterminatedConstant,
    kUnterminatedConstantStart,
    kInternalEscapeInString,
    kUnterminatedCharConstant,
    kStringPastEndOfLine,
    kDollarInIdentifier,
    kUnterminatedComment,
    kCommentInComment,
    kInternalNegativeLength,
    // Options and the run
    kUsage,
    kTooManyArguments,
    kVersion,
    kOutputNamedTwice,
    kSplitIncludeTwice,
    kOutputError,
    kMissingHeadersWithoutDeps,
    kChillWithTrigraphs,
    kQuoteSearchStart,
    kBracketSearchStart,
    kSearchEnd,
    kInternalInputLeftOpen,
    kFileNameMissing,
    kDirectoryNameMissing,
    kDefineNameMissing,
    kUndefNameMissing,
    kAssertionMissing,
    // Include stack
    kIncludedFrom,
    kInIncludedFile,
    kAlsoIncludedFrom,
    kAlsoIncluded,
    kIncludeStackEnd,
    kCount
};

struct DiagInfo {
    Diag id;
    Severity severity;
    const char* text;  // printf-style: %s, %.*s, %c, %d, %ld, %lu, %03o
};

const DiagInfo& InfoOf(Diag id);

// One value for a conversion of a diagnostic's text: an integer of any width or a text.
class DiagArg {
public:
    template <std::integral T>
    DiagArg(T value) : m_value(static_cast<long long>(value))  // NOLINT: converts at call sites
    {}
    DiagArg(const char* text) : m_value(text) {}  // NOLINT: converts at call sites
    DiagArg(const unsigned char* text) : m_value(reinterpret_cast<const char*>(text)) {}  // NOLINT

    long long Integer() const;
    const char* Text() const;

private:
    std::variant<long long, const char*> m_value;
};

// The text of a diagnostic filled with its values as printf would fill it.
std::string FormatDiag(Diag id, std::initializer_list<DiagArg> args);

void ReportArgs(PpState& s, Diag id, std::initializer_list<DiagArg> args);
void ReportAtArgs(PpState& s, long line, Diag id, std::initializer_list<DiagArg> args);
void ReportAtFileArgs(PpState& s, PpInput* where, const char* file, long line, Diag id,
                      std::initializer_list<DiagArg> args);
void ReportUnplacedArgs(PpState& s, Diag id, std::initializer_list<DiagArg> args);

// At the current line of the current file (notes, continuations and fatal messages carry no
// position).
template <class... Args>
void Report(PpState& s, Diag id, const Args&... args)
{
    ReportArgs(s, id, {DiagArg(args)...});
}

// At another line of the current file.
template <class... Args>
void ReportAt(PpState& s, long line, Diag id, const Args&... args)
{
    ReportAtArgs(s, line, id, {DiagArg(args)...});
}

// At a line of a named file; `where` (may be null) is the buffer of that file, for the line the
// compiler reports a failed run at.
template <class... Args>
void ReportAtFile(PpState& s, PpInput* where, const char* file, long line, Diag id, const Args&... args)
{
    ReportAtFileArgs(s, where, file, line, id, {DiagArg(args)...});
}

// An error about the run rather than the text: the program's name in front, no position.
template <class... Args>
void ReportUnplaced(PpState& s, Diag id, const Args&... args)
{
    ReportUnplacedArgs(s, id, {DiagArg(args)...});
}

}  // namespace zpp

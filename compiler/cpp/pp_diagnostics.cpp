// The table of the preprocessor's diagnostics and the filling of their texts.
#include "compiler/cpp/pp_diagnostics.h"

#include <cstdio>
#include <iterator>
#include <string>

namespace zpp {
namespace {

// Indexed by id. The texts are what the user sees, byte for byte.
constexpr DiagInfo kDiagnostics[] = {
    // Directives
    {Diag::kTextAfterDirective, Severity::kPedwarn, "text following `%s' violates ANSI standard"},
    {Diag::kInvalidDirectiveName, Severity::kPedwarn, "invalid preprocessor directive name"},
    {Diag::kDirectiveAfterElse, Severity::kError, "`%s' after `#else'"},
    {Diag::kHashFollowedByInteger, Severity::kPedwarn, "`#' followed by integer"},
    {Diag::kUnterminatedConditional, Severity::kError, "unterminated conditional directive"},
    {Diag::kDirectiveWithoutArgument, Severity::kPedwarn, "`#%s' with no argument"},
    {Diag::kDirectiveWithInvalidArgument, Severity::kError, "`#%s' with invalid argument"},
    {Diag::kGarbageAfterDirectiveArgument, Severity::kPedwarn, "garbage at end of `#%s' argument"},
    {Diag::kElseOutsideConditional, Severity::kError, "`#else' not within a conditional"},
    {Diag::kElseAfterElse, Severity::kError, "`#else' after `#else'"},
    {Diag::kElifOutsideConditional, Severity::kError, "`#elif' not within a conditional"},
    {Diag::kElifAfterElse, Severity::kError, "`#elif' after `#else'"},
    {Diag::kUnbalancedEndif, Severity::kError, "unbalanced `#endif'"},
    {Diag::kLineWithoutNumber, Severity::kError, "token after `#line' is not an integer"},
    {Diag::kLineNumberOutOfRange, Severity::kError, "line number out of range in `#line' command"},
    {Diag::kLineNumberNotPositive, Severity::kPedwarn, "line number out of range in `#line' command"},
    {Diag::kLineNameNotAString, Severity::kError, "token after `#line %d' is not a string"},
    {Diag::kGarbageAfterLine, Severity::kPedwarn, "garbage at end of `#line' command"},
    {Diag::kInvalidLineFormat, Severity::kError, "invalid format `#line' command"},
    {Diag::kPragmaOnceObsolete, Severity::kWarning, "`#pragma once' is obsolete"},
    {Diag::kPragmaOnceInMainFile, Severity::kWarning, "`#pragma once' outside include file"},
    {Diag::kPragmaImplementationTooLate, Severity::kWarning,
     "`#pragma implementation' for `%s' appears after file is included"},
    {Diag::kIdentNotStandard, Severity::kPedwarn, "ANSI C does not allow `#ident'"},
    {Diag::kWarningNotStandard, Severity::kPedwarn, "ANSI C does not allow `#warning'"},
    {Diag::kWarningDirective, Severity::kWarning, "#warning %s"},
    {Diag::kErrorDirective, Severity::kError, "#error %s"},
    {Diag::kAssertionPredicateNotAName, Severity::kError, "assertion predicate is not an identifier"},
    {Diag::kUnterminatedAssertionAnswer, Severity::kError, "un-terminated assertion answer"},
    {Diag::kEmptyAssertionAnswer, Severity::kError, "empty token sequence in assertion"},
    {Diag::kDirectiveNotStandard, Severity::kPedwarn, "ANSI C does not allow `#%s'"},
    {Diag::kMissingAssertionAnswer, Severity::kError, "missing token-sequence in `#%s'"},
    {Diag::kJunkAfterAssertion, Severity::kError, "junk at end of `#%s'"},
    {Diag::kReasserted, Severity::kWarning, "`%s' re-asserted"},
    {Diag::kInternalAssertionKind, Severity::kFatal, "cpp internal error: base->type != T_ASSERT in do_assert"},
    // #if expressions
    {Diag::kNonStandardEscape, Severity::kPedwarn, "non-ANSI-standard escape sequence, `\\%c'"},
    {Diag::kHexEscapeWithoutDigits, Severity::kError, "\\x used with no following hex digits"},
    {Diag::kHexEscapeOutOfRange, Severity::kPedwarn, "hex escape sequence out of range"},
    {Diag::kOctalEscapeOutOfRange, Severity::kPedwarn, "octal escape sequence out of range"},
    {Diag::kEscapeOutOfRange, Severity::kPedwarn, "escape sequence out of range for character"},
    {Diag::kMalformedCharConstant, Severity::kError, "malformatted character constant"},
    {Diag::kEmptyCharConstant, Severity::kError, "empty character constant"},
    {Diag::kCharConstantTooLong, Severity::kError, "character constant too long"},
    {Diag::kMultiCharConstant, Severity::kWarning, "multi-character character constant"},
    {Diag::kFloatInIf, Severity::kError, "floating point numbers are not allowed in #if expressions"},
    {Diag::kTooManyLSuffixes, Severity::kError, "too many `l' suffixes in integer constant"},
    {Diag::kTooManyUSuffixes, Severity::kError, "too many `u' suffixes in integer constant"},
    {Diag::kInvalidNumberInIf, Severity::kError, "invalid number in #if expression"},
    {Diag::kDigitsBeyondRadix, Severity::kPedwarn, "integer constant contains digits beyond the radix"},
    {Diag::kIntegerConstantOutOfRange, Severity::kPedwarn, "integer constant out of range"},
    {Diag::kIntegerConstantUnsigned, Severity::kWarning, "integer constant is so large that it is unsigned"},
    {Diag::kDefinedWithoutName, Severity::kError, "`defined' without an identifier"},
    {Diag::kStringInIf, Severity::kError, "string constants not allowed in #if expressions"},
    {Diag::kUndefinedNameInIf, Severity::kWarning, "`%.*s' is not defined"},
    {Diag::kOperatorNotAllowedInIf, Severity::kError, "`%s' not allowed in operand of `#if'"},
    {Diag::kIntegerOverflow, Severity::kPedwarn, "integer overflow in preprocessor expression"},
    {Diag::kQuotientOverflow, Severity::kWarning, "integer overflow in preprocessor expression"},
    {Diag::kSyntaxErrorInIf, Severity::kError, "syntax error in #if"},
    {Diag::kInvalidCharacterInIf, Severity::kError, "invalid character in #if"},
    {Diag::kMissingRightOperand, Severity::kError, "syntax error - missing right operand"},
    {Diag::kMissingLeftOperand, Severity::kError, "syntax error - missing left operand"},
    {Diag::kUnaryWithLeftOperand, Severity::kError, "syntax error"},
    {Diag::kDivisionByZeroInIf, Severity::kError, "division by zero in #if"},
    {Diag::kCommaInIf, Severity::kPedwarn, "comma operator in operand of `#if'"},
    {Diag::kColonWithoutQuestion, Severity::kError, "syntax error ':' without preceding '?'"},
    {Diag::kBadConditional, Severity::kError, "bad syntax for ?: operator"},
    {Diag::kUnimplementedOperator, Severity::kError, "unimplemented operator '%c'\n"},
    {Diag::kUnimplementedOperatorCode, Severity::kError, "unimplemented operator '\\%03o'\n"},
    {Diag::kMismatchedParentheses, Severity::kError, "mismatched parentheses in #if"},
    {Diag::kInternalIfStack, Severity::kError, "internal error in #if expression"},
    {Diag::kIfWithoutExpression, Severity::kError, "#if with no expression"},
    // Include files
    {Diag::kIncludeNotReadable, Severity::kError, "included file `%s' exists but is not readable"},
    {Diag::kIgnoringMissingDirectory, Severity::kNote, "ignoring nonexistent directory `%s'\n"},
    {Diag::kNotADirectory, Severity::kError, "%s: Not a directory"},
    {Diag::kImportNotStandard, Severity::kPedwarn, "ANSI C does not allow `#import'"},
    {Diag::kIncludeNextNotStandard, Severity::kPedwarn, "ANSI C does not allow `#include_next'"},
    {Diag::kImportObsolete, Severity::kWarning, "#import is obsolete, use an #ifndef wrapper in the header file"},
    {Diag::kIncludeExpectsName, Severity::kError, "`#%s' expects \"FILENAME\" or <FILENAME>"},
    {Diag::kJunkAfterInclude, Severity::kError, "junk at end of `#include'"},
    {Diag::kEmptyIncludeName, Severity::kError, "empty file name in `#%s'"},
    {Diag::kInternalIncludeWithoutFile, Severity::kFatal, "cpp internal error: fp == NULL_BUFFER in do_include"},
    {Diag::kIncludeNextInMainFile, Severity::kWarning, "#include_next in primary source file"},
    {Diag::kNoIncludePath, Severity::kError, "No include path in which to find %s"},
    {Diag::kNoIncludePathForNext, Severity::kWarning, "No include path in which to find %s"},
    {Diag::kMissingCloseAngle, Severity::kError, "missing '>' in `#include <FILENAME>'"},
    // Input
    {Diag::kRecursionTooDeep, Severity::kFatal, "macro or `#include' recursion too deep"},
    {Diag::kExpansionTooLarge, Severity::kFatal, "macro expansions too large (over 16 MiB of text)"},
    {Diag::kInternalMarkSet, Severity::kFatal, "cpp internal error: ip->mark != -1 in parse_set_mark"},
    {Diag::kInternalMarkGoto, Severity::kFatal, "cpp internal error: ip->mark == -1 in parse_goto_mark"},
    {Diag::kInternalMarkClear, Severity::kFatal, "cpp internal error: ip->mark == -1 in parse_clear_mark"},
    {Diag::kNullCharactersIgnored, Severity::kWarning, "null character(s) ignored"},
    {Diag::kTrigraphEncountered, Severity::kWarning, "trigraph ??%c encountered"},
    {Diag::kNoNewlineAtEnd, Severity::kWarning, "no newline at end of file\n"},
    {Diag::kFileTooLarge, Severity::kError, "file `%s' is too large"},
    {Diag::kNotRegularFile, Severity::kError, "`%s' is not a regular file"},
    {Diag::kReadTooLarge, Severity::kError, "file is too large (>%lu bytes)\n"},
    {Diag::kSystemError, Severity::kError, "%s: %s"},
    // Macros
    {Diag::kInvalidMacroName, Severity::kError, "invalid macro name"},
    {Diag::kInvalidMacroNameQuoted, Severity::kError, "invalid macro name `%s'"},
    {Diag::kPasteAtStart, Severity::kError, "`##' at start of macro definition"},
    {Diag::kPasteAtEnd, Severity::kError, "`##' at end of macro definition"},
    {Diag::kStringizeNeedsArgument, Severity::kError, "`#' operator should be followed by a macro argument name"},
    {Diag::kStringizeWithoutArgument, Severity::kError, "`#' operator is not followed by a macro argument name"},
    {Diag::kArgumentStringified, Severity::kWarning, "macro argument `%.*s' is stringified."},
    {Diag::kArgumentWouldBeStringified, Severity::kWarning, "macro arg `%.*s' would be stringified with -traditional."},
    {Diag::kUnterminatedParameterList, Severity::kError, "unterminated parameter list in `#define'"},
    {Diag::kParameterAfterEllipsis, Severity::kPedwarn, "another parameter follows `%s'"},
    {Diag::kInvalidParameterCharacter, Severity::kPedwarn, "invalid character in macro parameter name"},
    {Diag::kBadParameterList, Severity::kError, "badly punctuated parameter list in `#define'"},
    {Diag::kDuplicateParameter, Severity::kError, "duplicate argument name `%.*s' in `#define'"},
    {Diag::kMissingSpaceAfterName, Severity::kPedwarn, "missing white space after `#define %.*s'"},
    {Diag::kRedefined, Severity::kPedwarn, "`%.*s' redefined"},
    {Diag::kPreviousDefinition, Severity::kPedwarn, "this is the location of the previous definition"},
    {Diag::kUndefWithoutName, Severity::kError, "token after #undef is not an identifier"},
    {Diag::kJunkAfterUndef, Severity::kPedwarn, "junk on line after #undef"},
    {Diag::kUndefiningBuiltin, Severity::kWarning, "undefining `%s'"},
    {Diag::kInternalBuiltinKind, Severity::kFatal, "cpp internal error: invalid special hash type"},
    {Diag::kUnterminatedMacroCall, Severity::kError, "unterminated macro call"},
    {Diag::kArgumentsToObjectMacro, Severity::kError, "arguments given to macro `%s'"},
    {Diag::kMacroWithoutArguments, Severity::kError, "macro `%s' used without args"},
    {Diag::kMacroWithOneArgument, Severity::kError, "macro `%s' used with just one arg"},
    {Diag::kMacroWithTooFewArguments, Severity::kError, "macro `%s' used with only %d args"},
    {Diag::kMacroWithTooManyArguments, Severity::kError, "macro `%s' used with too many (%d) args"},
    // Scanner
    {Diag::kInternalUnknownEscape, Severity::kFatal, "internal error: unrecognized escape \\r%c"},
    {Diag::kSpaceInDirective, Severity::kPedwarn, "%s in preprocessing directive"},
    {Diag::kUnterminatedConstant, Severity::kError, "unterminated string or character constant"},
    {Diag::kUnterminatedConstantStart, Severity::kError, "possible real start of unterminated constant"},
    {Diag::kInternalEscapeInString, Severity::kFatal, "internal error: \\r escape inside string constant"},
    {Diag::kUnterminatedCharConstant, Severity::kError, "unterminated character constant"},
    {Diag::kStringPastEndOfLine, Severity::kPedwarn, "string constant runs past end of line"},
    {Diag::kDollarInIdentifier, Severity::kPedwarn, "`$' in identifier"},
    {Diag::kUnterminatedComment, Severity::kError, "unterminated comment"},
    {Diag::kCommentInComment, Severity::kWarning, "`/*' within comment"},
    {Diag::kInternalNegativeLength, Severity::kFatal, "internal error: length < 0 in cpp_expand_to_buffer"},
    // Options and the run
    {Diag::kUsage, Severity::kNote, "Usage: %s [switches] input output\n"},
    {Diag::kTooManyArguments, Severity::kFatal, "Too many arguments"},
    {Diag::kVersion, Severity::kNote, "cpp version 2.95.3 20010315 (release)\n"},
    {Diag::kOutputNamedTwice, Severity::kFatal, "Output filename specified twice"},
    {Diag::kSplitIncludeTwice, Severity::kFatal, "-I- specified twice"},
    {Diag::kOutputError, Severity::kFatal, "I/O error on output"},
    {Diag::kMissingHeadersWithoutDeps, Severity::kFatal, "-MG must be specified with one of -M or -MM"},
    {Diag::kChillWithTrigraphs, Severity::kWarning, "-lang-chill and -trigraphs are mutually exclusive"},
    {Diag::kQuoteSearchStart, Severity::kNote, "#include \"...\" search starts here:\n"},
    {Diag::kBracketSearchStart, Severity::kNote, "#include <...> search starts here:\n"},
    {Diag::kSearchEnd, Severity::kNote, "End of search list.\n"},
    {Diag::kInternalInputLeftOpen, Severity::kFatal, "cpp internal error: cpp_finish: input stack not empty"},
    {Diag::kFileNameMissing, Severity::kFatal, "Filename missing after `%s' option"},
    {Diag::kDirectoryNameMissing, Severity::kFatal, "Directory name missing after `%s' option"},
    {Diag::kDefineNameMissing, Severity::kFatal, "Macro name missing after -D option"},
    {Diag::kUndefNameMissing, Severity::kFatal, "Macro name missing after -U option"},
    {Diag::kAssertionMissing, Severity::kFatal, "Assertion missing after -A option"},
    // Include stack
    {Diag::kIncludedFrom, Severity::kNote, "In file included from %s:(%ld)"},
    {Diag::kInIncludedFile, Severity::kNote, "In included file"},
    {Diag::kAlsoIncludedFrom, Severity::kContinuation, ",\n                 from %s:(%ld)"},
    {Diag::kAlsoIncluded, Severity::kContinuation, ",\n                 from"},
    {Diag::kIncludeStackEnd, Severity::kNote, ":\n"},
};

// Checks at compile time that entry i of the table carries the id whose value is i. InfoOf relies
// on this, because it indexes the table by id without a search. For instance kInvalidDirectiveName
// has the value 1, so its entry must be the second one.
constexpr bool InIdOrder()
{
    for (size_t i = 0; i < std::size(kDiagnostics); ++i)
        if (static_cast<size_t>(kDiagnostics[i].id) != i)
            return false;
    // The loop alone would accept a table whose last entries were left out. kCount stands last in
    // the enum, so its value equals the number of ids before it, and the sizes must agree.
    return std::size(kDiagnostics) == static_cast<size_t>(Diag::kCount);
}
// A new diagnostic therefore needs an enumerator and a table entry at the same position. If either
// is missing or out of place, the build stops here instead of a wrong message being shown at run
// time.
static_assert(InIdOrder(), "one entry per id, in the order of the ids");

// Tells whether a character ends a printf conversion. Flags, digits, the dot, the star and the
// length letter l are left out, so that the scan in FormatDiag runs over them. A message that uses
// a further conversion letter needs that letter here and a matching case in FormatDiag, or the
// scan would run on into the words behind it.
bool IsConversion(char c)
{
    return c == 'd' || c == 'i' || c == 'o' || c == 'u' || c == 'x' || c == 'X' || c == 'c' || c == 's';
}

// Appends the result of a single conversion to out, in two passes: the first measures, the second
// writes. The values go through C variable arguments, where nothing converts them to fit, so each
// must already have the type that spec reads. FormatDiag sees to that with its casts.
template <class... Values>
void AppendPrintf(std::string& out, const char* spec, Values... values)
{
    // With a null buffer of size 0 snprintf writes nothing and returns the length the text would
    // have, not counting the terminating null.
    const int n = std::snprintf(nullptr, 0, spec, values...);
    // Zero means an empty result, such as %s with an empty text, and a negative number means a
    // failed conversion. Both leave out as it was; a negative length must not reach the size_t
    // casts below.
    if (n <= 0)
        return;
    const size_t at = out.size();
    // snprintf also writes a terminating null, so one byte more than the text is needed. With 5
    // characters in out and n = 3, the string grows to 9, bytes 5 to 8 are written, and the last
    // resize leaves 8.
    out.resize(at + static_cast<size_t>(n) + 1);
    std::snprintf(out.data() + at, static_cast<size_t>(n) + 1, spec, values...);
    // Cuts off the terminating null. It would otherwise stay inside the string as a character, and
    // whatever is appended next would come after it.
    out.resize(at + static_cast<size_t>(n));
}

}  // namespace

// Gives the table entry of a diagnostic. The reference points into a constant table, so it stays
// valid for the whole run. The id must be below kCount; it is used as an index without a check.
const DiagInfo& InfoOf(Diag id)
{
    return kDiagnostics[static_cast<size_t>(id)];
}

// The integer of the argument, or 0 when the argument holds a text. A message and a call that do
// not match thus give a wrong number rather than an exception.
long long DiagArg::Integer() const
{
    const long long* value = std::get_if<long long>(&m_value);
    return value ? *value : 0;
}

// The text of the argument, which is never null. DiagArg keeps just the pointer it was given, so
// the characters still belong to the caller and must live until the message has been formatted.
const char* DiagArg::Text() const
{
    // The variant itself stores a pointer, so get_if yields a pointer to a pointer. It is null
    // when an integer is held, while the stored pointer may be null by itself; the return below
    // tests both.
    const char* const* text = std::get_if<const char*>(&m_value);
    // A missing text reads as printf shows a null one.
    return text && *text ? *text : "(null)";
}

std::string FormatDiag(Diag id, std::initializer_list<DiagArg> args)
{
    const DiagArg* arg = args.begin();
    // Hands out the arguments in order, then null once they are used up. Callers test for null, so
    // a call with too few arguments never reads past the list.
    auto next = [&]() -> const DiagArg* { return arg != args.end() ? arg++ : nullptr; };
    std::string out;
    for (const char* p = InfoOf(id).text; *p; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        // A doubled percent sign stands for one and takes no argument. The extra step passes the
        // second sign, which would otherwise be read as the start of a conversion.
        if (p[1] == '%') {
            out += '%';
            ++p;
            continue;
        }
        // One conversion with its flags, width, precision and length, filled by printf itself so
        // that every value reads exactly as printf would write it.
        const char* start = p++;
        // Leaves p on the letter that ends the conversion: the u of "%lu", the o of "%03o", the s
        // of "%.*s". The loop's own step then moves on to the character after it.
        while (*p && !IsConversion(*p))
            ++p;
        // The text ended in the middle of a conversion, and the unfinished piece is dropped. Going
        // on would let the loop step past the terminating null.
        if (!*p)
            break;
        // The piece runs from the percent sign up to and including the letter, hence the + 1:
        // "%03o" is copied as four characters.
        const std::string spec(start, static_cast<size_t>(p - start + 1));
        // The length letter decides which type must be passed: "%ld" reads a long where "%d" reads
        // an int, and the two can differ in size.
        const bool isLong = spec.find('l') != std::string::npos;
        const bool hasStar = spec.find('*') != std::string::npos;
        // A star takes its number from the argument before the value, as in printf, so this call
        // to next must come first. For "%.*s" the arguments 3 and "ABCDEF" give "ABC", which lets
        // callers pass names that are not null-terminated.
        const DiagArg* star = hasStar ? next() : nullptr;
        const DiagArg* value = next();
        // Without a value the message stops here. What has been filled so far is still returned,
        // but the plain text behind this conversion is lost as well.
        if (!value)
            break;
        // A generic lambda, so that the value keeps the exact type chosen in the switch until it
        // reaches snprintf. The star's number is always passed as an int, which is what printf
        // reads for it; a missing one counts as 0.
        auto append = [&](auto converted) {
            if (hasStar)
                AppendPrintf(out, spec.c_str(), star ? static_cast<int>(star->Integer()) : 0, converted);
            else
                AppendPrintf(out, spec.c_str(), converted);
        };
        // DiagArg stores every integer as long long, whatever the caller passed. Here it is cast
        // back to the type that the conversion reads, because a mismatch in variable arguments is
        // undefined behaviour.
        switch (*p) {
        case 's':
            append(value->Text());
            break;
        case 'u':
        case 'o':
        case 'x':
        case 'X':
            // Unsigned conversions get unsigned types. With "%03o" the value 7 becomes 007, so
            // kUnimplementedOperatorCode reads "unimplemented operator '\007'" for it.
            if (isLong)
                append(static_cast<unsigned long>(value->Integer()));
            else
                append(static_cast<unsigned>(value->Integer()));
            break;
        default:  // d, i, c
            if (isLong)
                append(static_cast<long>(value->Integer()));
            else
                append(static_cast<int>(value->Integer()));
            break;
        }
    }
    return out;
}

}  // namespace zpp

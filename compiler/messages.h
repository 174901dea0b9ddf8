// The compiler's message table: progress lines, warnings and errors by id, as the user sees them.
// Used by the compiler's error reports and progress messages.
#pragma once

#include <cstddef>

namespace zelvo::compiler {

// Message ids of the compiler's string table.
enum MessageId : int {
    kMsgPreprocessorError = 81,
    kMsgMissingEnd = 3001,
    kMsgBadLabel = 3002,
    kMsgBlockNotFound = 3003,
    kMsgLabelNotFound = 3004,
    kMsgIfSyntax = 3005,
    kMsgContinueOutsideLoop = 3006,
    kMsgBreakOutsideLoop = 3007,
    kMsgForNeedsAssignment = 3008,
    kMsgNotAParameter = 3009,
    kMsgMissingAssign = 3010,
    kMsgMisplacedElse = 3011,
    kMsgElseWithoutIf = 3012,
    kMsgEndWithoutBlock = 3013,
    kMsgUnknownDirective = 3014,
    kMsgNWithoutNumber = 3015,
    kMsgTooDeep = 3016,
    kMsgExpectedKeyword = 3017,
    kMsgUnknownText = 3018,
    kMsgBadGBlock = 3020,
    kMsgBadMBlock = 3021,
    kMsgBadLCall = 3022,
    kMsgUnknownLibrarySub = 3023,
    kMsgCancelled = 3024,
    kMsgCompiling = 3025,
    kMsgDumpProgress = 3026,
    kMsgReleasing = 3027,
    kMsgTooManyLines = 3028,
    kMsgBadToolChange = 3029,
    kMsgLowMemory = 3030,
    kMsgReserving = 3031,
    kMsgCheckingText = 3032,
    kMsgCyclicLibrarySub = 3033,
    kMsgLineOutOfRange = 3034,
    kMsgBlockNumberOutOfRange = 3035,
    kMsgUnusedWords = 3036,
    kMsgWordsPassedOn = 3037,
    kMsgUnservedG = 3038,
    kMsgTextEndsAtControl = 3039,
    kMsgPreprocessorWarning = 3040,
    kMsgFileNotWritten = 3041,  // a debug file (listing, preprocessor output) could not be written whole
    kMsgNumberIntoE = 3042,     // a number written on into an E where the block takes no E
};

// The printf-style template of a message, UTF-8; an empty text for an id the table does not hold.
// Bytes of an error's text (without its "file(line): "); a longer text is cut to it.
inline constexpr size_t kMaxMessageText = 2048;

const char* MessageText(int id);

}  // namespace zelvo::compiler

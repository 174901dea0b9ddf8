// The machining calculator's string table: the texts of its errors and of the dump's progress
// line, by id, as printf templates (%g doubles, %i integers).
#pragma once

enum CalcMessageId : int {
    kMsgNoToolRadius = 4501,
    kMsgContourStartsWithArc = 4503,
    kMsgArcChordTooLong = 4505,
    kMsgArcCentreNotEquidistant = 4508,
    kMsgArcSmallerThanTool = 4510,
    // a compensated tool path that would run against its element or into the contour; the second
    // line says which rule refused it and the lines concerned
    kMsgToolDoesNotFit = 4511,
    kMsgDumpProgress = 5001,
    kMsgCancelledByUser = 5002,
    kMsgSpecialFunctionInContour = 5003,
    kMsgThreadWithoutLead = 5005,
    kMsgNoWorker = 5006,
    kMsgDumpNotWritten = 5007,  // the dump file could not be created or written to the end
};

// The template of an id, UTF-8; null for an id without text.
const char* CalcMessageText(int id);

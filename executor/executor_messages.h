// The executor's string table: every text the executor shows or puts into an error, by id, and
// the locale-free filling of their printf-style templates.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

enum ExecutorMessageId : int {
    kMsgPushOverflow = 4001,
    kMsgPopUnderflow = 4002,
    kMsgCallOverflow = 4003,
    kMsgReturnWithoutCall = 4004,
    kMsgErrorKeyword = 4005,
    kMsgCallHistory = 4006,
    kMsgMissingRecord = 4007,
    kMsgBadJump = 4008,
    kMsgBadParameter = 4009,
    kMsgUndefinedBase = 4010,
    kMsgTestRunning = 4011,
    kMsgEndReport = 4012,
    kMsgFunctionNotFinite = 4013,
    kMsgWordNotFinite = 4014,
    kMsgWordAboveMarker = 4015,
};

// The template of an id, UTF-8; null for an id without text.
const char* ExecutorMessageText(int id);

// One argument of a template: %s takes text, %i / %li an integer, %f forms (with a precision)
// a double.
using MessageArg = std::variant<std::string_view, long, double>;

// Fills the template with the arguments in order, as printf would in the C locale: %s, %i, %li,
// %d, %f and %.Nf, and %% for a percent sign. A conversion without a fitting argument is left out.
std::string FillTemplate(std::string_view tmpl, std::initializer_list<MessageArg> args);

// The template of an id filled with the arguments.
std::string FormatExecutorMessage(int id, std::initializer_list<MessageArg> args = {});

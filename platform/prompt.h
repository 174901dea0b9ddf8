// The user-prompt seam: how code outside the user interface asks the user something (the message
// box of the desktop system) and lets the interface breathe during long work (the message pump).
// The program installs a handler that shows a dialog on the GUI thread; tests install scripted ones.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/platform_api.h"

namespace platform {

// Box types and flags, with the desktop system's numbers because stored code passes the numbers.
namespace box {
inline constexpr unsigned Ok = 0x0;
inline constexpr unsigned OkCancel = 0x1;
inline constexpr unsigned AbortRetryIgnore = 0x2;
inline constexpr unsigned YesNoCancel = 0x3;
inline constexpr unsigned YesNo = 0x4;
inline constexpr unsigned RetryCancel = 0x5;
inline constexpr unsigned ButtonsMask = 0xF;
inline constexpr unsigned IconStop = 0x10;  // also called hand or error
inline constexpr unsigned IconQuestion = 0x20;
inline constexpr unsigned IconWarning = 0x30;  // also called exclamation
inline constexpr unsigned IconInformation = 0x40;
inline constexpr unsigned IconMask = 0xF0;
inline constexpr unsigned DefaultButton2 = 0x100;
inline constexpr unsigned DefaultButton3 = 0x200;
inline constexpr unsigned TopMost = 0x40000;
}  // namespace box

// Answers, with the desktop system's numbers.
namespace answer {
inline constexpr int Ok = 1;
inline constexpr int Cancel = 2;
inline constexpr int Abort = 3;
inline constexpr int Retry = 4;
inline constexpr int Ignore = 5;
inline constexpr int Yes = 6;
inline constexpr int No = 7;
}  // namespace answer

struct PromptRequest {
    std::string text;     // UTF-8, shown literally
    std::string caption;  // UTF-8, may be empty
    unsigned type = box::Ok;
    int defaultAnswer = answer::Ok;
    // An optional check box under the text: its label (empty: none) and its state, which the
    // handler shows and writes back; without a handler the state stays as it was.
    std::string checkText;
    bool* checkState = nullptr;
    // Optional numbers the handler shows for editing and writes back when the user confirms (a
    // position, say); a question's caption says what they are. Without a handler they stay.
    std::span<double> numbers;
};

// Shows the request and answers one of the answer:: values; called on the asking thread, it must
// hand the dialog to the GUI thread itself and wait for the answer.
using PromptHandler = std::function<int(const PromptRequest& request)>;
// Lets the user interface handle pending events; the argument is the caller's message filter.
using PumpHandler = std::function<void(int messageFilter)>;

// Installs the process-wide prompt handler (an empty one removes it); answers the previous one.
PLATFORM_API PromptHandler SetPromptHandler(PromptHandler handler);
// Installs handler only while isCurrent answers true for the one installed now (so that a handler
// leaving puts back the one before it only when nobody has come in front of it since); answers
// whether it did. isCurrent runs under the seam's lock: it must neither prompt nor install.
PLATFORM_API bool ReplacePromptHandlerIf(const std::function<bool(const PromptHandler& current)>& isCurrent,
                                         PromptHandler handler);
// Asks the user through the handler; with none installed, writes caption and text to stderr and
// answers defaultAnswer. Safe from any thread; calls from several threads reach the handler at once.
PLATFORM_API int Prompt(std::string_view text, std::string_view caption, unsigned type, int defaultAnswer);
// The same for a whole request (with its check box).
PLATFORM_API int Prompt(const PromptRequest& request);

// Whether the process runs without anyone to answer (a run that ends by itself, a display that
// shows nothing): handlers that would show a dialog leave the question to the one that answers
// without a user. Off until the program says otherwise. Safe from any thread.
PLATFORM_API void SetUnattended(bool unattended);
PLATFORM_API bool IsUnattended();

// A text for stderr, where every line says what it comes from: each of its lines that holds more
// than blanks, after the prefix ("Zelvo prompt: ", "zelvo-sim: "), ended by a line feed (a text of
// no such line gives nothing).
PLATFORM_API std::string PrefixedLines(std::string_view prefix, std::string_view text);

// Installs the process-wide pump handler (an empty one removes it); answers the previous one.
PLATFORM_API PumpHandler SetPumpHandler(PumpHandler handler);
// Runs the pump handler, or does nothing without one. Safe from any thread.
PLATFORM_API void PumpMessages(int messageFilter);

}  // namespace platform

// The per-thread floating-point set-up of compile and run threads and the texts of processor faults.
#include "toolchain/fault_translation.h"

#include <cfenv>
#include <iterator>

#include "include/xexec.h"
#include "platform/prompt.h"

namespace {

// Prepares a thread's floating-point environment and turns processor fault codes into text for the
// user. EnableFaultTranslation switches off the floating-point traps of the calling thread and
// keeps the earlier trap mask in that thread's own COXSEHState. The texts are a separate path:
// DescribeFault asks FaultDescription, which asks FaultText, which searches a fixed table. An
// unknown code travels back along that path as an empty string, and no box is shown. The text
// functions do not depend on the floating-point set-up.
struct FaultEntry {
    uint32_t code;
    const char* text;
};

constexpr FaultEntry kFaultTexts[] = {
    {fault_code::kAccessViolation,
     "The thread attempted to read from or write to a virtual address for which it does not have the "
     "appropriate access."},
    {fault_code::kMisalignment,
     "The thread attempted to read or write data that is misaligned on hardware that does not provide "
     "alignment. For example, 16-bit values must be aligned on 2-byte boundaries, 32-bit values on 4-byte "
     "boundaries, and so on."},
    {fault_code::kBreakpoint, "A breakpoint was encountered."},
    {fault_code::kSingleStep,
     "A trace trap or other single-instruction mechanism signaled that one instruction has been executed."},
    {fault_code::kNoncontinuable,
     "The thread attempted to continue execution after a noncontinuable exception occurred."},
    {fault_code::kArrayBounds,
     "The thread attempted to access an array element that is out of bounds, and the underlying hardware "
     "supports bounds checking."},
    {fault_code::kFloatDenormal,
     "One of the operands in a floating-point operation is denormal. A denormal value is one that is too "
     "small to represent as a standard floating-point value."},
    {fault_code::kFloatDivideByZero,
     "The thread attempted to divide a floating-point value by a floating-point divisor of zero."},
    {fault_code::kFloatInexact,
     "The result of a floating-point operation cannot be represented exactly as a decimal fraction."},
    {fault_code::kFloatInvalid, "This exception represents any floating-point exception not included in this list."},
    {fault_code::kFloatOverflow,
     "The exponent of a floating-point operation is greater than the magnitude allowed by the corresponding "
     "type."},
    {fault_code::kFloatStackCheck, "The stack overflowed or underflowed as the result of a floating-point operation."},
    {fault_code::kFloatUnderflow,
     "The exponent of a floating-point operation is less than the magnitude allowed by the corresponding type."},
    {fault_code::kIntDivideByZero, "The thread attempted to divide an integer value by an integer divisor of zero."},
    {fault_code::kIntOverflow,
     "The result of an integer operation caused a carry out of the most significant bit of the result."},
    {fault_code::kPrivilegedInstruction,
     "The thread attempted to execute an instruction whose operation is not allowed in the current machine "
     "mode."},
    {fault_code::kStackOverflow, "Stack oveflow"},
};

constexpr const char* kRestartHint = "\nSave all documents and start the application again.";
constexpr const char* kFaultCaption = "SEH Exception";

}  // namespace

// Each thread gets its own state, created on its first call. The reference is valid only as long
// as that thread lives.
COXSEHState& CurrentFaultState()
{
    thread_local COXSEHState state;
    return state;
}

bool EnableFaultTranslation()
{
    COXSEHState& state = CurrentFaultState();
    // A second call must not go further: the traps are already off by then, so fegetexcept would
    // give 0 and overwrite the mask saved by the first call. False therefore means the set-up was
    // already in place.
    if (state.installed)
        return false;
    // The mask has to be read before the next line clears it. With the traps off, an operation
    // such as 1.0 / 0.0 gives infinity and sets a status flag instead of raising a signal.
    state.previousTraps = fegetexcept();
    fedisableexcept(FE_ALL_EXCEPT);
    state.installed = true;
    return true;
}

std::string FaultText(uint32_t code)
{
    for (const FaultEntry& entry : kFaultTexts) {
        if (entry.code == code)
            return entry.text;
    }
    return {};
}

std::string FaultDescription(uint32_t code)
{
    // The hint is added only to a known text. Added to an empty one, it would make the result
    // non-empty, and DescribeFault would show a box with nothing but the hint.
    std::string text = FaultText(code);
    if (!text.empty())
        text += kRestartHint;
    return text;
}

void DescribeFault(uint32_t code)
{
    const std::string text = FaultDescription(code);
    if (text.empty())
        return;
    platform::Prompt(text, kFaultCaption, platform::box::Ok | platform::box::TopMost, platform::answer::Ok);
}

// The exceptions that end a compile or a run: xexec (an error), xbreak (a stop while the host holds
// the run thread) and the processor-fault family. Thrown in one library, caught in another.
#pragma once

#include <cfenv>
#include <cstdint>
#include <exception>
#include <string>
#include <utility>

// Exception types cross shared libraries built with -fvisibility=hidden and loaded RTLD_LOCAL: their
// type information must be visible, and every member is inline so each library carries its own copy
// (the runtime then matches the types by name).
#define ZELVO_SHARED_EXCEPTION __attribute__((visibility("default")))

// An error of a compile or a run. Thrown by value, caught by reference.
class ZELVO_SHARED_EXCEPTION xexec {
public:
    // Code of the default record: the tool chain's "out of memory / internal fault" message.
    static constexpr int32_t kDefaultCode = 2024;

    std::string m_text;             // the message as the user sees it, UTF-8; as a rule "file(line): message"
    int32_t m_line = -1;            // source line, -1 for none
    int32_t m_fileIndex = -1;       // file-table index of the host, -1 for none
    int32_t m_code = kDefaultCode;  // message number in the thrower's string table; -1 for an executor break
    uint8_t m_flag = 0;             // 0 in every error that is thrown, or kShownFlag

    // The flag of an error its thrower has already put before the user, in a dialog the user ended
    // the run with: whoever reports the end of the run does not show it to the user again.
    static constexpr uint8_t kShownFlag = 2;

    xexec() = default;
    xexec(int32_t code, std::string text, int32_t line, int32_t fileIndex, uint8_t flag = 0)
        : m_text(std::move(text)), m_line(line), m_fileIndex(fileIndex), m_code(code), m_flag(flag)
    {}

    // The tool chain's "no error kept" state: empty text, line -1, file index -1, code -1, flag 1.
    static xexec Cleared() { return xexec(-1, std::string(), -1, -1, 1); }

    const char* what() const noexcept { return m_text.c_str(); }
};

// A break or stop of the run while the run thread waits (in the host's stepping wait, in the worker).
// Both words are 0 for a plain stop. Thrown by value, caught by reference.
class ZELVO_SHARED_EXCEPTION xbreak {
public:
    int32_t m_first = 0;
    int32_t m_second = 0;

    xbreak() = default;
    xbreak(int32_t first, int32_t second) : m_first(first), m_second(second) {}
};

// Processor faults. Floating-point traps stay masked and memory faults are not caught, so no signal
// is ever turned into one of these; they are thrown by code that detects such a fault itself (a
// recursion-depth guard standing in for a stack overflow, for instance) through RaiseFault. They are
// thrown by value and caught by reference.
class ZELVO_SHARED_EXCEPTION COXSEHException : public std::exception {
public:
    explicit COXSEHException(uint32_t faultCode = 0) noexcept : m_faultCode(faultCode) {}
    ~COXSEHException() override = default;

    // The fault code (the numbers of the fault table: 0xC0000005 access violation, ...); 0 for none.
    uint32_t GetFaultCode() const noexcept { return m_faultCode; }
    // The run-time class name: "COXSEHException" and the three below.
    virtual const char* ClassName() const noexcept { return "COXSEHException"; }
    const char* what() const noexcept override { return ClassName(); }

private:
    uint32_t m_faultCode;
};

// Memory faults: access violation, misaligned data, array bounds, stack overflow, ...
class ZELVO_SHARED_EXCEPTION COXSEHMemoryException : public COXSEHException {
public:
    using COXSEHException::COXSEHException;
    const char* ClassName() const noexcept override { return "COXSEHMemoryException"; }
};

// Arithmetic faults: the floating-point faults, integer division by zero and integer overflow.
class ZELVO_SHARED_EXCEPTION COXSEHMathException : public COXSEHException {
public:
    using COXSEHException::COXSEHException;
    const char* ClassName() const noexcept override { return "COXSEHMathException"; }
};

// Breakpoints, single steps, privileged and illegal instructions, non-continuable exceptions.
class ZELVO_SHARED_EXCEPTION COXSEHSpecialException : public COXSEHException {
public:
    using COXSEHException::COXSEHException;
    const char* ClassName() const noexcept override { return "COXSEHSpecialException"; }
};

// Fault codes of the fault table.
namespace fault_code {
inline constexpr uint32_t kGuardPage = 0x80000001;
inline constexpr uint32_t kMisalignment = 0x80000002;
inline constexpr uint32_t kBreakpoint = 0x80000003;
inline constexpr uint32_t kSingleStep = 0x80000004;
inline constexpr uint32_t kAccessViolation = 0xC0000005;
inline constexpr uint32_t kInPageError = 0xC0000006;
inline constexpr uint32_t kIllegalInstruction = 0xC000001D;
inline constexpr uint32_t kNoncontinuable = 0xC0000025;
inline constexpr uint32_t kInvalidDisposition = 0xC0000026;
inline constexpr uint32_t kArrayBounds = 0xC000008C;
inline constexpr uint32_t kFloatDenormal = 0xC000008D;
inline constexpr uint32_t kFloatDivideByZero = 0xC000008E;
inline constexpr uint32_t kFloatInexact = 0xC000008F;
inline constexpr uint32_t kFloatInvalid = 0xC0000090;
inline constexpr uint32_t kFloatOverflow = 0xC0000091;
inline constexpr uint32_t kFloatStackCheck = 0xC0000092;
inline constexpr uint32_t kFloatUnderflow = 0xC0000093;
inline constexpr uint32_t kIntDivideByZero = 0xC0000094;
inline constexpr uint32_t kIntOverflow = 0xC0000095;
inline constexpr uint32_t kPrivilegedInstruction = 0xC0000096;
inline constexpr uint32_t kStackOverflow = 0xC00000FD;
}  // namespace fault_code

enum class FaultClass { kGeneral, kMemory, kMath, kSpecial };

// Which exception class a fault code belongs to.
constexpr FaultClass ClassOfFault(uint32_t code) noexcept
{
    using namespace fault_code;
    switch (code) {
    case kAccessViolation:
    case kMisalignment:
    case kArrayBounds:
    case kStackOverflow:
    case kInvalidDisposition:
    case kInPageError:
    case kGuardPage:
        return FaultClass::kMemory;
    case kBreakpoint:
    case kSingleStep:
    case kPrivilegedInstruction:
    case kIllegalInstruction:
    case kNoncontinuable:
        return FaultClass::kSpecial;
    default:
        return code >= kFloatDenormal && code <= kIntOverflow ? FaultClass::kMath : FaultClass::kGeneral;
    }
}

// Throws the exception of the fault's class carrying the code. Never returns.
[[noreturn]] inline void RaiseFault(uint32_t code)
{
    switch (ClassOfFault(code)) {
    case FaultClass::kMemory:
        throw COXSEHMemoryException(code);
    case FaultClass::kMath:
        // The thread computes on after the handler: no stale status flag may leak into later checks.
        std::feclearexcept(FE_ALL_EXCEPT);
        throw COXSEHMathException(code);
    case FaultClass::kSpecial:
        throw COXSEHSpecialException(code);
    case FaultClass::kGeneral:
        break;
    }
    throw COXSEHException(code);
}

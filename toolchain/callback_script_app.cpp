// The plain-C host's services: one registered C function per operation, or the base behaviour.
#include "toolchain/callback_script_app.h"

#include <cstdlib>
#include <cstring>

namespace tc = toolchain_api;

namespace {

// Text a C host allocated with malloc, taken over into the block the operation's callers free.
std::unique_ptr<char[]> TakeHostText(char* text)
{
    // A null answer from the host stays null, the same result the base reads give when there is no
    // text.
    if (!text)
        return nullptr;
    const size_t size = std::strlen(text);
    // The text cannot simply be handed over: unique_ptr<char[]> releases with delete[], while the
    // host's block came from malloc and must go back through free. One extra byte carries the
    // terminator, so "abc" takes 4 bytes.
    auto copy = std::make_unique<char[]>(size + 1);
    std::memcpy(copy.get(), text, size + 1);
    std::free(text);
    return copy;
}

}  // namespace

// Registers one host function with the context pointer it gets back as its first argument. The
// same function type is taken for all ids, so nothing here checks a signature: the type spelled
// out in the matching Get call must be the function's real one.
bool CCallBackScriptApp::SetCallBack(int id, void* context, tc::CallbackFunction function)
{
    // Ids count from 1, so id 1 fills slot 0 and id kCallbackCount the last slot. A null function
    // is refused, which means a registration can be replaced but not withdrawn here; a null
    // context is accepted.
    if (id < 1 || id > tc::kCallbackCount || !function)
        return false;
    std::lock_guard lock(m_pairsMutex);
    // Function and context are stored as one pair under the mutex, so that one is not replaced
    // without the other.
    m_pairs[id - 1] = Pair{function, context};
    return true;
}

void CCallBackScriptApp::OutputTrace(const MESSAGE_RECORD* record, int flags, std::string_view text)
{
    void* context = nullptr;
    // The view need not end in a zero byte, so the host gets a terminated copy. That copy dies
    // when the call returns; a host that wants to keep the text must copy it.
    if (auto f = Get<void (*)(void*, int, const char*, const MESSAGE_RECORD*)>(tc::kOutputTrace, &context))
        return f(context, flags, std::string(text).c_str(), record);
    CBaseScriptApp::OutputTrace(record, flags, text);
}

// Both Message and SetProgress end here. For progress the host sees kMsgProgressFlags, an empty
// but non-null text and the percentage in the record; its answer becomes the caller's result.
int CCallBackScriptApp::OutputMessage(const MESSAGE_RECORD* record, int flags, std::string_view text)
{
    void* context = nullptr;
    if (auto f = Get<int (*)(void*, int, const char*, const MESSAGE_RECORD*)>(tc::kOutputMessage, &context))
        return f(context, flags, std::string(text).c_str(), record);
    return CBaseScriptApp::OutputMessage(record, flags, text);
}

bool CCallBackScriptApp::IsDebugMode()
{
    void* context = nullptr;
    if (auto f = Get<int (*)(void*)>(tc::kIsDebugMode, &context))
        return f(context) != 0;
    return false;
}

bool CCallBackScriptApp::IsVerbose()
{
    void* context = nullptr;
    if (auto f = Get<int (*)(void*)>(tc::kIsVerbose, &context))
        return f(context) != 0;
    return false;
}

std::string CCallBackScriptApp::GetLibraryPath()
{
    void* context = nullptr;
    if (auto f = Get<const char* (*)(void*)>(tc::kGetLibraryPath, &context)) {
        const char* folder = f(context);
        // Null becomes an empty path, not the base's "./System/Lib", because a std::string must
        // not be built from null. The host keeps its string: it is copied here and not freed.
        return folder ? folder : "";
    }
    return CBaseScriptApp::GetLibraryPath();
}

std::string CCallBackScriptApp::GetToolsFolder()
{
    void* context = nullptr;
    if (auto f = Get<const char* (*)(void*)>(tc::kGetToolsFolder, &context)) {
        const char* folder = f(context);
        return folder ? folder : "";
    }
    return CBaseScriptApp::GetToolsFolder();
}

std::string CCallBackScriptApp::GetSystemFolder()
{
    void* context = nullptr;
    if (auto f = Get<const char* (*)(void*)>(tc::kGetSystemFolder, &context)) {
        const char* folder = f(context);
        return folder ? folder : "";
    }
    return CBaseScriptApp::GetSystemFolder();
}

// A registered function replaces the base read entirely, including its regular-file check, its
// file-table lock and its zeroing of the two counts. It must return a malloc block, which
// TakeHostText frees.
std::unique_ptr<char[]> CCallBackScriptApp::GetFileText(std::string_view path, int* length, int* lineCount)
{
    void* context = nullptr;
    if (auto f = Get<char* (*)(void*, const char*, int*, int*)>(tc::kGetFileText, &context))
        return TakeHostText(f(context, std::string(path).c_str(), length, lineCount));
    return CBaseScriptApp::GetFileText(path, length, lineCount);
}

// The base's cut at kMaxLineBytes does not apply to a line the host supplies.
std::unique_ptr<char[]> CCallBackScriptApp::GetFileLine(std::string_view path, int line, int* length)
{
    void* context = nullptr;
    if (auto f = Get<char* (*)(void*, const char*, int, int*)>(tc::kGetFileLine, &context))
        return TakeHostText(f(context, std::string(path).c_str(), line, length));
    return CBaseScriptApp::GetFileLine(path, line, length);
}

uint64_t CCallBackScriptApp::GetFileTime(int index)
{
    void* context = nullptr;
    // The index goes to the host unchecked, reserved negative ones included, for which the base
    // would answer 0.
    if (auto f = Get<uint64_t (*)(void*, int)>(tc::kGetFileTime, &context))
        return f(context, index);
    return CBaseScriptApp::GetFileTime(index);
}

void CCallBackScriptApp::PumpMessages(int message)
{
    void* context = nullptr;
    // The owner-thread test and the busy flag live in the base, so a host function is called on
    // whichever thread asks and may be entered again while it runs.
    if (auto f = Get<void (*)(void*, int)>(tc::kPumpMessages, &context))
        return f(context, message);
    CBaseScriptApp::PumpMessages(message);
}

std::string CCallBackScriptApp::GetIniString(std::string_view section, std::string_view key, const char* defaultValue)
{
    void* context = nullptr;
    if (auto f = Get<char* (*)(void*, const char*, const char*, const char*)>(tc::kGetIniString, &context)) {
        char* value =
            f(context, std::string(section).c_str(), std::string(key).c_str(), defaultValue ? defaultValue : "");
        // Null reads as an empty string, not as the default; a host lacking the key has to return
        // a malloc copy of the default itself.
        if (!value)
            return {};
        // Copy first, then free: the result must not depend on the host's block.
        std::string result(value);
        std::free(value);
        return result;
    }
    return CBaseScriptApp::GetIniString(section, key, defaultValue);
}

double CCallBackScriptApp::GetIniDouble(std::string_view section, std::string_view key, double defaultValue)
{
    void* context = nullptr;
    // The number passes straight through, without the base's trip through text.
    if (auto f = Get<double (*)(void*, const char*, const char*, double)>(tc::kGetIniDouble, &context))
        return f(context, std::string(section).c_str(), std::string(key).c_str(), defaultValue);
    return CBaseScriptApp::GetIniDouble(section, key, defaultValue);
}

int CCallBackScriptApp::GetIniInt(std::string_view section, std::string_view key, int defaultValue)
{
    void* context = nullptr;
    if (auto f = Get<int (*)(void*, const char*, const char*, int)>(tc::kGetIniInt, &context))
        return f(context, std::string(section).c_str(), std::string(key).c_str(), defaultValue);
    return CBaseScriptApp::GetIniInt(section, key, defaultValue);
}

int CCallBackScriptApp::ReportState(int line, int fileIndex, const char* text, int noBreakpoint, int stopHere,
                                    const double* params, int paramCount)
{
    void* context = nullptr;
    if (auto f = Get<int (*)(void*, int, int, const char*, int, int, const double*, int)>(tc::kReportState, &context))
        f(context, line, fileIndex, text, noBreakpoint, stopHere, params, paramCount);
    return kRunStateNone;  // the host's answer is not used: the plain-C host keeps no run state
}

void CCallBackScriptApp::ReportBlock(int line, int fileIndex, const char* text)
{
    void* context = nullptr;
    // The host's int answer is dropped, yet it stays in the type because calling through a
    // different function type is undefined.
    if (auto f = Get<int (*)(void*, int, int, const char*)>(tc::kReportBlock, &context))
        f(context, line, fileIndex, text);
}

bool CCallBackScriptApp::IsBreakpoint(int line, int fileIndex)
{
    void* context = nullptr;
    if (auto f = Get<int (*)(void*, int, int)>(tc::kIsBreakpoint, &context))
        return f(context, line, fileIndex) != 0;
    return false;
}

void CCallBackScriptApp::ReportError(int line, int fileIndex, const char* text, const MESSAGE_RECORD* record)
{
    void* context = nullptr;
    // The host gets the text as it is, null or empty included, whereas the base prints nothing for
    // those.
    if (auto f = Get<void (*)(void*, int, int, const char*, const MESSAGE_RECORD*)>(tc::kReportError, &context))
        return f(context, line, fileIndex, text, record);
    CBaseScriptApp::ReportError(line, fileIndex, text, record);
}

void CCallBackScriptApp::EndOfRun()
{
    void* context = nullptr;
    // Without a registration nothing is left to do, as the base version is empty.
    if (auto f = Get<void (*)(void*)>(tc::kEndOfRun, &context))
        f(context);
}

bool CCallBackScriptApp::IsStepping()
{
    void* context = nullptr;
    if (auto f = Get<int (*)(void*)>(tc::kIsStepping, &context))
        return f(context) != 0;
    return false;
}

bool CCallBackScriptApp::IsManualMode()
{
    void* context = nullptr;
    if (auto f = Get<int (*)(void*)>(tc::kIsManualMode, &context))
        return f(context) != 0;
    return false;
}

void CCallBackScriptApp::PanelModeKey(int key)
{
    void* context = nullptr;
    if (auto f = Get<void (*)(void*, int)>(tc::kPanelModeKey, &context))
        f(context, key);
}

void CCallBackScriptApp::PanelActionKey(int key)
{
    void* context = nullptr;
    if (auto f = Get<void (*)(void*, int)>(tc::kPanelActionKey, &context))
        f(context, key);
}

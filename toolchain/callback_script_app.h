// CCallBackScriptApp: the host services of a host written in plain C. Each operation calls the C
// function the host registered for it (with the host's context first), or keeps the base behaviour.
#pragma once

#include <mutex>
#include <string>

#include "include/toolchain_api.h"
#include "toolchain/base_script_app.h"

class CCallBackScriptApp : public CBaseScriptApp {
public:
    using CBaseScriptApp::CBaseScriptApp;

    // Stores the pair of callback id (1 to 23); false for any other id or a null function.
    bool SetCallBack(int id, void* context, toolchain_api::CallbackFunction function);

    bool IsDebugMode() override;
    bool IsVerbose() override;
    std::string GetLibraryPath() override;
    std::string GetToolsFolder() override;
    std::string GetSystemFolder() override;
    std::unique_ptr<char[]> GetFileText(std::string_view path, int* length, int* lineCount) override;
    std::unique_ptr<char[]> GetFileLine(std::string_view path, int line, int* length) override;
    uint64_t GetFileTime(int index) override;
    void PumpMessages(int message) override;
    std::string GetIniString(std::string_view section, std::string_view key, const char* defaultValue) override;
    double GetIniDouble(std::string_view section, std::string_view key, double defaultValue) override;
    int GetIniInt(std::string_view section, std::string_view key, int defaultValue) override;
    int ReportState(int line, int fileIndex, const char* text, int noBreakpoint, int stopHere, const double* params,
                    int paramCount) override;
    void ReportBlock(int line, int fileIndex, const char* text) override;
    bool IsBreakpoint(int line, int fileIndex) override;
    void ReportError(int line, int fileIndex, const char* text, const MESSAGE_RECORD* record) override;
    void EndOfRun() override;
    bool IsStepping() override;
    bool IsManualMode() override;
    void PanelModeKey(int key) override;
    void PanelActionKey(int key) override;
    void OutputTrace(const MESSAGE_RECORD* record, int flags, std::string_view text) override;
    int OutputMessage(const MESSAGE_RECORD* record, int flags, std::string_view text) override;

private:
    // A function and the context it must be called with: always read and replaced together.
    struct Pair {
        toolchain_api::CallbackFunction function = nullptr;
        void* context = nullptr;
    };
    // The function of id cast to its signature F, with its context; null function when unset.
    template <class F>
    F Get(int id, void** context) const
    {
        Pair pair;
        {
            // Written by the host's thread, read by the run, worker and help threads.
            std::lock_guard lock(m_pairsMutex);
            pair = m_pairs[id - 1];
        }
        *context = pair.context;
        return reinterpret_cast<F>(pair.function);
    }

    mutable std::mutex m_pairsMutex;
    Pair m_pairs[toolchain_api::kCallbackCount];
};

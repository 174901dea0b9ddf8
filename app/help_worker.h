// CFrameWorker: the main frame's worker thread that finds tool tips and help pages through the tool
// chain, away from the user-interface thread. The editors' requests only store values and signal an
// event; a tip comes back through a hook the frame posts to itself, a help page goes to the help pane.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <string>

#include "app/tthread.h"
#include "core/foundation/thread_lock.h"
#include "include/toolchain_api.h"
#include "platform/sync.h"

class CFrameWorker : private TThread {
public:
    static constexpr int kLetterCount = 26;
    static constexpr int kParameterCount = 150;
    // Timer ticks (of 200 ms) after which a help request still pending is broken off.
    static constexpr int kHelpBreakTicks = 50;
    static constexpr int kStopTimeoutMs = 1000;

    // The tool chain's entry points the worker calls; an unbound (null) one is skipped.
    struct ToolChainCalls {
        toolchain_api::GetToolTipFn getToolTip = nullptr;
        toolchain_api::GetHTMLHelpFn getHTMLHelp = nullptr;
        toolchain_api::BreakHelpFn breakHelp = nullptr;
    };

    // What the worker needs of the frame. Each hook may be empty.
    struct Hooks {
        // Whether the help pane is visible (asked on both threads).
        std::function<bool()> helpPaneVisible;
        // Fills the parameter snapshot from the INI file (GUI thread, on an accepted help request).
        std::function<void(double* values, int count)> readIniParameters;
        // Worker thread: the help pane shows the page (relative to the extension's help folder).
        std::function<void(const std::string& page, const std::string& extension, const double* letters,
                           int letterCount, const double* params, int paramCount)>
            showHelp;
        // Worker thread: a request of another program than the one whose page the pane shows found
        // no page: the pane shows the extension's contents instead of that program's page.
        std::function<void(const std::string& extension)> showContents;
        // Worker thread: a tool tip is ready; the frame posts itself a notification and then, on the
        // GUI thread, takes it with TakeToolTip.
        std::function<void()> toolTipReady;
    };

    CFrameWorker(ToolChainCalls calls, Hooks hooks);
    ~CFrameWorker() override;  // stops the thread
    CFrameWorker(const CFrameWorker&) = delete;
    CFrameWorker& operator=(const CFrameWorker&) = delete;

    bool Start();
    // Signals the stop event and waits for the thread up to timeoutMs; a help run that is still going
    // then is broken off and the thread joined. True once the thread is joined (or never ran).
    bool Stop(int timeoutMs = kStopTimeoutMs);
    bool IsRunning() const { return GetState() == kRunning; }

    // GUI thread. Ignored while the help pane is visible; replaces a request not yet served.
    void RequestToolTip(const std::string& word, int value, const std::string& extension);
    // GUI thread. Ignored while the help pane is hidden; dropped while another help request is
    // pending. True when accepted.
    bool RequestHelp(int fileIndex, std::string text, int line, int position, const std::string& extension);
    // GUI thread: the frame's 200 ms timer. On the 50th tick after a help request was accepted, a
    // request still pending is broken off (once for that request).
    void OnHelpTimerTick();
    // GUI thread: the last tool tip found.
    std::string TakeToolTip();

    bool IsHelpPending() const;

private:
    // The stop flag, and the wait for requests ends at once.
    void RequestStop() override;
    int Run() override;
    void ServeToolTip();
    void ServeHelp();

    const ToolChainCalls m_calls;
    const Hooks m_hooks;
    platform::Event m_stopEvent;
    platform::Event m_toolTipEvent;
    platform::Event m_helpEvent;

    // The frame lock: the requests and the tool-tip result.
    mutable CThreadLock m_lock;
    std::string m_tipWord;
    int m_tipValue = 0;
    std::string m_tipExtension;
    std::string m_tipResult;

    bool m_helpPending = false;  // the help request below is held until served
    int m_pageFile = 0;          // worker thread: the file index of the page last shown
    int m_helpFile = 0;
    std::string m_helpText;
    int m_helpLine = 0;
    int m_helpPosition = 0;
    std::string m_helpExtension;
    std::array<double, kParameterCount> m_params{};
    int m_helpTicks = 0;  // GUI thread only

    std::array<double, kLetterCount> m_letters{};  // worker thread only
};

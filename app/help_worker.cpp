// The frame's worker thread: tool-tip and help requests, their service through the tool chain, and
// the break of a help run that does not answer.
#include "app/help_worker.h"

#include <utility>

// One worker thread answers tool-tip and help requests from other threads. A caller leaves its
// data in the request fields under m_lock and then sets an event; Run wakes, and the serving
// method copies the fields out under the lock and calls the tool chain with the lock released.
// Tool-tip requests overwrite each other, while a help request holds its slot until ServeHelp
// clears m_helpPending. Results leave through the hooks, which run on this thread.
CFrameWorker::CFrameWorker(ToolChainCalls calls, Hooks hooks) : m_calls(calls), m_hooks(std::move(hooks)) {}

CFrameWorker::~CFrameWorker()
{
    // Stopped here: the base's destructor no longer reaches this class's RequestStop.
    Stop();
}

bool CFrameWorker::Start()
{
    // Cleared before the thread starts, so that a stop signalled for an earlier run cannot wake
    // the new one.
    m_stopEvent.Reset();
    return TThread::Start() != 0;
}

void CFrameWorker::RequestStop()
{
    TThread::RequestStop();
    // Run waits without a time limit, so the base's request alone would not wake it. The request
    // comes first so that the woken loop finds it.
    m_stopEvent.Set();
}

bool CFrameWorker::Stop(int timeoutMs)
{
    if (TThread::Stop(timeoutMs) != kWaitTimeout)
        return true;  // ended, or never running
    // A help run that does not end is broken off; the thread is always joined.
    if (m_calls.breakHelp)
        m_calls.breakHelp();
    // timeoutMs bounds only the first wait; from here the call blocks until the thread has ended.
    while (Wait(kStopTimeoutMs) == kWaitTimeout) {
    }
    return true;
}

void CFrameWorker::RequestToolTip(const std::string& word, int value, const std::string& extension)
{
    if (m_hooks.helpPaneVisible && m_hooks.helpPaneVisible())
        return;
    {
        CThreadLock::Guard guard(m_lock);
        m_tipWord = word;
        m_tipValue = value;
        m_tipExtension = extension;
    }
    m_toolTipEvent.Set();
}

bool CFrameWorker::RequestHelp(int fileIndex, std::string text, int line, int position, const std::string& extension)
{
    // A missing hook counts as a hidden pane, so help is refused here while RequestToolTip would
    // go on.
    if (!m_hooks.helpPaneVisible || !m_hooks.helpPaneVisible())
        return false;  // the text is freed with the argument
    {
        CThreadLock::Guard guard(m_lock);
        if (m_helpPending)
            return false;
        m_helpPending = true;
        m_helpFile = fileIndex;
        m_helpText = std::move(text);
        m_helpLine = line;
        m_helpPosition = position;
        m_helpExtension = extension;
        m_helpTicks = 0;
        // Read with the request, so the run gets the values of this moment.
        if (m_hooks.readIniParameters)
            m_hooks.readIniParameters(m_params.data(), kParameterCount);
    }
    m_helpEvent.Set();
    return true;
}

void CFrameWorker::OnHelpTimerTick()
{
    // The test is for equality, so one request gets at most one break; later ticks pass until
    // RequestHelp sets the count to 0.
    if (++m_helpTicks != kHelpBreakTicks)
        return;
    if (IsHelpPending() && m_calls.breakHelp)
        m_calls.breakHelp();
}

bool CFrameWorker::IsHelpPending() const
{
    CThreadLock::Guard guard(m_lock);
    return m_helpPending;
}

std::string CFrameWorker::TakeToolTip()
{
    CThreadLock::Guard guard(m_lock);
    // The text stays stored, so a second call returns it again until a new tip replaces it.
    return m_tipResult;
}

int CFrameWorker::Run()
{
    while (!IsStopRequested()) {
        // The result is the place in the list: 0, the stop event, falls to default and the loop
        // condition ends the run.
        switch (platform::WaitAny({&m_stopEvent, &m_toolTipEvent, &m_helpEvent}, platform::kInfinite)) {
        case 1:
            ServeToolTip();
            break;
        case 2:
            ServeHelp();
            break;
        default:
            break;
        }
    }
    return 0;
}

void CFrameWorker::ServeToolTip()
{
    std::string word, extension;
    int value = 0;
    {
        CThreadLock::Guard guard(m_lock);
        word = m_tipWord;
        value = m_tipValue;
        extension = m_tipExtension;
    }
    if (!m_calls.getToolTip)
        return;
    const char* tip = m_calls.getToolTip(word.c_str(), value, extension.c_str());
    // Without a tip the previous result stays and nobody is notified.
    if (!tip || !*tip)
        return;
    {
        CThreadLock::Guard guard(m_lock);
        m_tipResult = tip;
    }
    if (m_hooks.toolTipReady)
        m_hooks.toolTipReady();
}

void CFrameWorker::ServeHelp()
{
    int fileIndex = 0, line = 0, position = 0;
    std::string text, extension;
    std::array<double, kParameterCount> params{};
    {
        // The request cannot change while it is pending; copied so that the tool chain may write.
        CThreadLock::Guard guard(m_lock);
        fileIndex = m_helpFile;
        text = m_helpText;
        line = m_helpLine;
        position = m_helpPosition;
        extension = m_helpExtension;
        params = m_params;
    }
    if (m_calls.getHTMLHelp) {
        const char* page =
            m_calls.getHTMLHelp(fileIndex, text.c_str(), int(text.size()), line, position, extension.c_str(),
                                m_letters.data(), kLetterCount, params.data(), kParameterCount);
        // Asked again because the pane may have been hidden during the run.
        const bool visible = m_hooks.helpPaneVisible && m_hooks.helpPaneVisible();
        if (page && *page) {
            if (visible && m_hooks.showHelp) {
                m_hooks.showHelp(page, extension, m_letters.data(), kLetterCount, params.data(), kParameterCount);
                m_pageFile = fileIndex;
            }
        } else if (visible && fileIndex != m_pageFile && m_hooks.showContents) {
            // Without a page, the contents appear only when the file differs from the one last
            // shown; within the same file the old page stays.
            m_hooks.showContents(extension);
            m_pageFile = fileIndex;
        }
    }
    // Reached even without a getHTMLHelp call, since a flag left set would refuse every later
    // request.
    CThreadLock::Guard guard(m_lock);
    m_helpText.clear();
    m_helpText.shrink_to_fit();
    m_helpPending = false;
}

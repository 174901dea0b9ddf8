// The help requests the frame's worker hands the tool chain, recorded instead of answered. A member
// of a frame fixture: it takes the tool chain's help entry point before the frame's worker does (the
// fixture's SetUp makes the frame) and gives it back after the frame is gone.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "app/toolchain_module.h"

// One help request as the frame's worker handed it to the tool chain.
struct HelpRequest {
    int fileIndex;
    std::string text;
    int lineCount;
    int cursor;
};

class HelpRequestRecorder {
public:
    HelpRequestRecorder() : m_previous(ToolChain().m_GetHTMLHelp)
    {
        {
            std::lock_guard lock(s_mutex);
            s_requests.clear();
        }
        ToolChain().m_GetHTMLHelp = Record;
    }
    ~HelpRequestRecorder() { ToolChain().m_GetHTMLHelp = m_previous; }
    HelpRequestRecorder(const HelpRequestRecorder&) = delete;
    HelpRequestRecorder& operator=(const HelpRequestRecorder&) = delete;

    static size_t Count()
    {
        std::lock_guard lock(s_mutex);
        return s_requests.size();
    }
    static HelpRequest Last()
    {
        std::lock_guard lock(s_mutex);
        return s_requests.back();
    }
    // The line counts of the requests: the lines whose pages were asked for.
    static std::vector<int> Lines()
    {
        std::lock_guard lock(s_mutex);
        std::vector<int> lines;
        for (const HelpRequest& request : s_requests)
            lines.push_back(request.lineCount);
        return lines;
    }

private:
    // Called on the worker thread.
    static const char* Record(int fileIndex, const char* text, int length, int lineCount, int cursor, const char*,
                              double*, int, double*, int)
    {
        std::lock_guard lock(s_mutex);
        s_requests.push_back({fileIndex, std::string(text, size_t(length)), lineCount, cursor});
        return nullptr;  // no page: the pane keeps what it shows
    }

    inline static std::mutex s_mutex;
    inline static std::vector<HelpRequest> s_requests;
    decltype(ToolChain().m_GetHTMLHelp) m_previous;
};

// TThread: the base of the program's own worker threads (derive, override Run, Start, later Stop);
// CSimpleProfiler: elapsed-time lines of a named measurement through an output function.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/sync.h"

class TThread {
public:
    enum State : int { kNotStarted = 0, kRunning = 1, kEnded = 3, kFailed = 4 };
    static constexpr int kWaitSignalled = 0;
    static constexpr int kWaitTimeout = 258;

    TThread() = default;
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Asks Run to end (the stop flag); a derived class may also wake its thread here.
    virtual void RequestStop() { m_stop.store(true); }
    // Sets the stop flag and joins the thread: a thread never outlives its object. A derived class
    // whose Run waits on more than the flag stops it in its own destructor (RequestStop of the
    // derived class is no longer reachable here).
    virtual ~TThread();
    // The thread's body; the base ends at once with -1.
    virtual int Run() { return -1; }

    // Clears the stop flag and starts the thread; its identifier (never 0), or 0 when it could not
    // be started (state kFailed). A thread still held from an earlier start is joined first.
    uint32_t Start();
    // Waits for the end of the thread: a short poll of t + 1 one-millisecond steps, then once 50 ms
    // and a wait of t / 50 ms. -1 when the thread is not running, else 0 (ended) or 258 (time-out).
    int Wait(int timeoutMs);
    // RequestStop, then Wait.
    int Stop(int timeoutMs);

    int GetState() const { return m_state.load(); }
    bool IsStopRequested() const { return m_stop.load(); }
    // Quiet objects say nothing about a thread still running at destruction.
    void SetQuiet(bool quiet) { m_quiet = quiet; }

private:
    void Entry();

    platform::Event m_done{platform::EventReset::Auto};
    platform::Thread m_thread;
    std::atomic<int> m_state{kNotStarted};
    std::atomic<bool> m_stop{false};
    bool m_quiet = false;
};

// Measures elapsed time from construction or the last report; each report writes one line.
class CSimpleProfiler {
public:
    using Output = std::function<void(const std::string& line)>;
    static constexpr size_t kMaxName = 256;

    CSimpleProfiler(std::string name, bool absolute, bool difference, Output output);
    virtual ~CSimpleProfiler();
    CSimpleProfiler(const CSimpleProfiler&) = delete;
    CSimpleProfiler& operator=(const CSimpleProfiler&) = delete;

    // Seconds of the high-resolution counter.
    static double GetSeconds();
    // Writes the line of the current name (nothing when the name is empty) and restarts with the
    // new name; null clears the name, so that a later report writes nothing.
    void Report(const char* newName);

    // The line a report writes, from the times in seconds.
    static std::string FormatLine(const std::string& name, bool absolute, bool difference, double now, double start,
                                  double last);

private:
    std::string m_name;
    double m_start = 0;
    double m_last = 0;
    bool m_absolute;
    bool m_difference;
    Output m_output;
};

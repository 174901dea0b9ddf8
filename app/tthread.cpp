// The worker-thread base and the elapsed-time profiler.
#include "app/tthread.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "toolchain/message_format.h"

TThread::~TThread()
{
    m_stop.store(true);
    if (m_thread.Running() && !m_thread.Finished() && !m_quiet) {
        std::fprintf(stderr, "*** Destroy class before exit ***\nThread [id: 0x%X] is stopped and joined\n",
                     m_thread.Id());
    }
    // There is no time limit: a Run that ignores the flag holds the destructor here. The derived
    // part is already destroyed, so a class whose Run uses its own members must stop the thread in
    // its own destructor.
    m_thread.Join();
}

uint32_t TThread::Start()
{
    // The old body is not asked to stop, so one still at work blocks this call until it ends.
    if (m_thread.Running())
        m_thread.Join();
    // All three are set before the launch; set after it, they could wipe out the end of a body
    // that returns at once.
    m_stop.store(false);
    m_done.Reset();
    m_state.store(kRunning);
    if (!m_thread.Start([this] { Entry(); })) {
        m_state.store(kFailed);
        return 0;
    }
    return m_thread.Id();
}

void TThread::Entry()
{
    Run();
    // The state comes before the event, so a waiter woken by the event already reads kEnded.
    m_state.store(kEnded);
    m_done.Set();
}

int TThread::Wait(int timeoutMs)
{
    // A thread that ended but was not joined yet still counts: its end is what the caller waits for.
    if (!m_thread.Running())
        return -1;
    bool ended = false;
    // With timeoutMs 100 this polls up to 101 times with 1 ms sleeps, then sleeps 50 ms and waits
    // 100 / 50 = 2 ms more; with 0 it still polls once.
    for (int step = 0; step <= timeoutMs && !ended; ++step) {
        ended = m_done.Wait(0);
        if (!ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!ended) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ended = m_done.Wait(timeoutMs / 50);
    }
    if (!ended)
        return kWaitTimeout;
    m_thread.Join();  // the body has returned: this is immediate
    return kWaitSignalled;
}

int TThread::Stop(int timeoutMs)
{
    RequestStop();
    return Wait(timeoutMs);
}

// ---- profiler ----

CSimpleProfiler::CSimpleProfiler(std::string name, bool absolute, bool difference, Output output)
    : m_name(std::move(name)), m_absolute(absolute), m_difference(difference), m_output(std::move(output))
{
    if (m_name.size() > kMaxName)
        m_name.resize(kMaxName);
    m_start = GetSeconds();
    m_last = m_start;
}

CSimpleProfiler::~CSimpleProfiler()
{
    Report(nullptr);
}

double CSimpleProfiler::GetSeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string CSimpleProfiler::FormatLine(const std::string& name, bool absolute, bool difference, double now,
                                        double start, double last)
{
    // Start 10.0, last 10.2 and now 10.25 give 250 ms for takes and 50 ms for diff.
    const double takes = (now - start) * 1000.0;
    const double diff = (now - last) * 1000.0;
    if (difference && absolute)
        return host_text::Format("DIFF %8.3f ms | %10.3f %s takes %8.3f ms\n", diff, now, name.c_str(), takes);
    if (difference)
        return host_text::Format("DIFF %8.3f ms | %s takes %g ms\n", diff, name.c_str(), takes);
    if (absolute)
        return host_text::Format("%10.3f %s lasts for %8.3f ms\n", now, name.c_str(), takes);
    return host_text::Format("%s lasts for %g ms\n", name.c_str(), takes);
}

void CSimpleProfiler::Report(const char* newName)
{
    const double now = GetSeconds();
    // Tested before newName is looked at: once null has cleared the name, later calls write
    // nothing and take no new name.
    if (m_name.empty())
        return;
    if (m_output)
        m_output(FormatLine(m_name, m_absolute, m_difference, now, m_start, m_last));
    if (m_difference)
        m_last = now;
    if (newName) {
        // Read again so that the time spent in m_output stays out of the new measurement; m_last,
        // taken before the output, counts it into the next DIFF.
        m_start = GetSeconds();
        m_name = newName;
        if (m_name.size() > kMaxName)
            m_name.resize(kMaxName);
    } else {
        m_name.clear();
    }
}

// The fakes' shared notebook.
#include "tests/toolchain/fakes/fake_recorder.h"

#include <map>
#include <mutex>

namespace {

// Keeps one record list and one settings map behind a single mutex. Each function holds the lock
// for its whole body, and the reads return copies, so a caller can keep using a result while
// another thread records or clears.
std::mutex g_mutex;
std::vector<std::string> g_records;
std::map<std::string, std::string> g_settings;

}  // namespace

void FakeRecord(const std::string& line)
{
    std::lock_guard lock(g_mutex);
    g_records.push_back(line);
}

std::vector<std::string> FakeRecords()
{
    std::lock_guard lock(g_mutex);
    return g_records;
}

void FakeClear()
{
    std::lock_guard lock(g_mutex);
    g_records.clear();
    g_settings.clear();
}

void FakeSet(const std::string& key, const std::string& value)
{
    std::lock_guard lock(g_mutex);
    g_settings[key] = value;
}

std::string FakeGet(const std::string& key)
{
    std::lock_guard lock(g_mutex);
    auto found = g_settings.find(key);
    return found == g_settings.end() ? std::string() : found->second;
}

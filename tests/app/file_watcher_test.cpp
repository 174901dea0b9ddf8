// The file watcher with real files in a folder of their own: the lists it keeps, and what its
// thread reports after appends, deletions and changes to other files of a watched folder.
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>

#include <gtest/gtest.h>

#include "app/file_watcher.h"
#include "tests/support/temp_folder.h"

namespace {

using Report = std::pair<int, std::string>;
constexpr int kBoundMs = 20000;  // only guards against a hang

// Records every report; the tests wait on the reports themselves, never on the clock.
class RecordingWatcher : public CFileChangeEvent {
public:
    ~RecordingWatcher() override { Shutdown(); }

    void OnFileChanged(int kind, std::string path) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_reports.emplace_back(kind, std::move(path));
        m_changed.notify_all();
    }

    // The reports of the next whole pass (up to and with its end); empty on a hang.
    std::vector<Report> NextPass()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        auto passEnd = [&] {
            return std::find_if(m_reports.begin(), m_reports.end(),
                                [](const Report& r) { return r.first == FILE_CHANGE_PASS_END; });
        };
        if (!m_changed.wait_for(lock, std::chrono::milliseconds(kBoundMs),
                                [&] { return passEnd() != m_reports.end(); }))
            return {};
        const auto end = passEnd() + 1;
        std::vector<Report> pass(m_reports.begin(), end);
        m_reports.erase(m_reports.begin(), end);
        return pass;
    }

    // The next pass that reports anything besides its end: one change can reach the watcher as
    // several notifications, so passes with nothing to report may come first.
    std::vector<Report> NextReportingPass()
    {
        for (;;) {
            std::vector<Report> pass = NextPass();
            if (pass.size() != 1)
                return pass;  // reports, or nothing at all on a hang
        }
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Report> m_reports;
};

// Files start with a last-write time well in the past, so that a later write is always newer
// whatever the file system's time resolution.
std::string MakeOldFile(const testsupport::TempFolder& folder, const std::string& name)
{
    const auto file = folder.Write(name, "G00 X1\n");
    std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    return file.string();
}

void Append(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::app) << text;
}

const Report kPassEnd{FILE_CHANGE_PASS_END, std::string()};

}  // namespace

TEST(FileWatcher, KeepsOneFolderEntryPerFolderWithItsCount)
{
    testsupport::TempFolder folder, other;
    RecordingWatcher watcher;
    const std::string a = MakeOldFile(folder, "a.kp"), b = MakeOldFile(folder, "b.kp");
    const std::string c = MakeOldFile(other, "c.kp");
    watcher.AddFile(a);
    watcher.AddFile(b);
    watcher.AddFile(b);       // the same path twice is one entry
    watcher.AddFile("a.kp");  // a relative path is not watched
    watcher.AddFile(std::string());
    watcher.AddFile(c);
    const std::string dir = folder.path().string(), otherDir = other.path().string();
    using Folders = std::vector<std::pair<std::string, int>>;
    EXPECT_EQ(watcher.WatchedFiles(), (std::vector<std::string>{a, b, c}));
    EXPECT_EQ(watcher.WatchedFolders(), (Folders{{dir, 2}, {otherDir, 1}}));
    // A file never watched leaves the counts alone.
    watcher.RemoveFile((folder.path() / "unknown.kp").string());
    EXPECT_EQ(watcher.WatchedFolders(), (Folders{{dir, 2}, {otherDir, 1}}));
    watcher.RemoveFile(a);
    EXPECT_EQ(watcher.WatchedFolders(), (Folders{{dir, 1}, {otherDir, 1}}));
    watcher.RemoveFile(b);
    watcher.RemoveFile(b);
    EXPECT_EQ(watcher.WatchedFolders(), (Folders{{otherDir, 1}}));
    EXPECT_EQ(watcher.WatchedFiles(), (std::vector<std::string>{c}));
}

TEST(FileWatcher, ReportsAppendsAndChangesOfOtherFilesPassByPass)
{
    testsupport::TempFolder folder;
    RecordingWatcher watcher;
    const std::string a = MakeOldFile(folder, "a.kp"), b = MakeOldFile(folder, "b.kp");
    watcher.AddFile(a);
    watcher.AddFile(b);
    watcher.Start();
    ASSERT_TRUE(watcher.WaitUntilWatching(kBoundMs));

    // Another file of the folder: a pass that ends without a change.
    folder.Write("other.txt", "x");
    EXPECT_EQ(watcher.NextPass(), std::vector<Report>{kPassEnd});

    // An append: modified, then the end of the pass; once only.
    Append(b, "M30\n");
    EXPECT_EQ(watcher.NextReportingPass(), (std::vector<Report>{{FILE_CHANGE_MODIFIED, b}, kPassEnd}));

    // A deletion: unreadable on this pass and on every later one (and b is not reported again).
    std::filesystem::remove(a);
    EXPECT_EQ(watcher.NextReportingPass(), (std::vector<Report>{{FILE_CHANGE_UNREADABLE, a}, kPassEnd}));
    folder.Write("other.txt", "z");
    EXPECT_EQ(watcher.NextPass(), (std::vector<Report>{{FILE_CHANGE_UNREADABLE, a}, kPassEnd}));

    // Made again: its first readable time is newer than the one remembered.
    MakeOldFile(folder, "a.kp");
    Append(a, "M30\n");
    EXPECT_EQ(watcher.NextReportingPass(), (std::vector<Report>{{FILE_CHANGE_MODIFIED, a}, kPassEnd}));
}

TEST(FileWatcher, FileAddedWhileRunningInANewFolderIsWatchedAtOnce)
{
    testsupport::TempFolder first, second;
    RecordingWatcher watcher;
    watcher.AddFile(MakeOldFile(first, "a.kp"));
    watcher.Start();
    ASSERT_TRUE(watcher.WaitUntilWatching(kBoundMs));
    const std::string late = MakeOldFile(second, "late.kp");
    watcher.AddFile(late);
    ASSERT_TRUE(watcher.WaitUntilWatching(kBoundMs));
    Append(late, "M30\n");
    EXPECT_EQ(watcher.NextReportingPass(), (std::vector<Report>{{FILE_CHANGE_MODIFIED, late}, kPassEnd}));
    // Removed while the thread runs: the next pass no longer looks at it.
    watcher.RemoveFile(late);
    std::filesystem::remove(late);
    Append((first.path() / "a.kp").string(), "M30\n");
    EXPECT_EQ(watcher.NextReportingPass(),
              (std::vector<Report>{{FILE_CHANGE_MODIFIED, (first.path() / "a.kp").string()}, kPassEnd}));
}

TEST(FileWatcher, ChangesWhileStoppedAreSeenOnlyByTheirTimes)
{
    testsupport::TempFolder folder;
    RecordingWatcher watcher;
    const std::string a = MakeOldFile(folder, "a.kp");
    watcher.AddFile(a);
    watcher.Start();
    ASSERT_TRUE(watcher.WaitUntilWatching(kBoundMs));
    watcher.Stop();
    EXPECT_FALSE(watcher.IsRunning());
    EXPECT_FALSE(watcher.WaitUntilWatching(0));
    // What the owner does around its own save: forget the file, write it, watch it again.
    watcher.RemoveFile(a);
    Append(a, "saved\n");
    watcher.AddFile(a);
    watcher.Start();
    ASSERT_TRUE(watcher.WaitUntilWatching(kBoundMs));
    folder.Write("other.txt", "x");
    EXPECT_EQ(watcher.NextPass(), std::vector<Report>{kPassEnd});
    // Stopping and starting again many times leaves one thread that still reports.
    for (int i = 0; i < 20; ++i) {
        watcher.Stop();
        watcher.Start();
    }
    ASSERT_TRUE(watcher.WaitUntilWatching(kBoundMs));
    Append(a, "outside\n");
    EXPECT_EQ(watcher.NextReportingPass(), (std::vector<Report>{{FILE_CHANGE_MODIFIED, a}, kPassEnd}));
}

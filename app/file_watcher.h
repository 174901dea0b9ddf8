// CFileChangeEvent: notices when a program open in the editor pane is changed on disk by another
// program. A thread of its own sleeps on the change notifications of the folders the watched files
// lie in; after each notification it compares every watched file's last-write time with the one it
// remembered and reports what it found through OnFileChanged, on that thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/folder_watch.h"
#include "platform/sync.h"

enum FileChangeKind {
    FILE_CHANGE_MODIFIED = 0,    // written since last seen; the new time is remembered
    FILE_CHANGE_UNREADABLE = 1,  // cannot be opened (deleted, moved, no access); on every pass
    FILE_CHANGE_TIME_KNOWN = 2,  // the remembered time was unknown and has now been read
    FILE_CHANGE_PASS_END = 3,    // every watched file has been examined; the path is empty
};

// A last-write time in nanoseconds since the epoch, and whether it could be read as a time.
struct FileTime {
    int64_t ns = 0;
    bool valid = true;
};

// One watched file.
class CFileInfo {
public:
    explicit CFileInfo(std::string path);
    virtual ~CFileInfo() = default;

    std::string m_path;    // as passed in
    std::string m_folder;  // the folder it lies in
    FileTime m_lastWrite;  // 0 while the file could not be opened when it was added
};

// One watched folder and the number of watched files in it.
struct CFilePath {
    std::string m_path;
    int m_count = 0;
};

class CFileChangeEvent {
public:
    static constexpr int kStopWaitMs = 1000;
    // Passes never follow each other closer than this, however busy a watched folder is.
    static constexpr int kPassPauseMs = 100;

    CFileChangeEvent();
    // The derived class calls Shutdown in its own destructor: the thread calls OnFileChanged.
    virtual ~CFileChangeEvent();
    CFileChangeEvent(const CFileChangeEvent&) = delete;
    CFileChangeEvent& operator=(const CFileChangeEvent&) = delete;

    // Called on the watcher thread; must not wait for the thread that calls Stop.
    virtual void OnFileChanged(int kind, std::string path) = 0;

    // Starts watching a file given by its absolute path; nothing for a relative path or a path
    // already watched (exact comparison). Safe while the thread runs.
    void AddFile(std::string path);
    // Stops watching a file; safe while the thread runs.
    void RemoveFile(const std::string& path);
    // Starts the thread when it is not meant to run; a thread that an earlier Stop gave up waiting
    // for is joined first.
    void Start();
    // Asks the thread to end and waits for it kStopWaitMs at most; after that it ends at its next
    // wake-up without the caller.
    void Stop();
    // Stops and waits for the thread without limit.
    void Shutdown();
    bool IsRunning() const { return m_running.load(); }
    // Waits up to timeoutMs until the running thread watches every folder of the list as it is now;
    // a change made after that is seen. False when no thread runs or on time-out.
    bool WaitUntilWatching(int timeoutMs);

    // The watched files and folders (with their counts), for the pane's tests and its lookups.
    std::vector<std::string> WatchedFiles() const;
    std::vector<std::pair<std::string, int>> WatchedFolders() const;

    // The file's last-write time; none when it cannot be opened.
    static std::optional<FileTime> ReadLastWrite(const std::string& path);
    // The folder of a path (its parent, as written); empty for a relative path.
    static std::string FolderOf(const std::string& path);

private:
    void Run();
    void SyncFolders();
    void Pass();

    platform::Event m_evStop{platform::EventReset::Auto};
    // Shared with the watcher thread: the lists and the remembered times.
    mutable std::mutex m_lock;
    std::vector<std::unique_ptr<CFileInfo>> m_files;
    std::vector<std::unique_ptr<CFilePath>> m_folders;
    uint64_t m_wantedSync = 0;  // raised by every new folder and every start
    uint64_t m_doneSync = 0;    // the last value the thread's folder watches answer
    std::condition_variable m_synced;
    std::atomic<bool> m_running{false};
    const bool m_enabled = true;
    // Only the watcher thread waits on it; any thread wakes it.
    platform::FolderNotifier m_notifier;
    platform::Thread m_thread;
};

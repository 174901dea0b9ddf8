// The file watcher's lists, its thread and its passes over the watched files.
#include "app/file_watcher.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sys/stat.h>

CFileInfo::CFileInfo(std::string path) : m_path(std::move(path)), m_folder(CFileChangeEvent::FolderOf(m_path))
{
    if (const std::optional<FileTime> time = CFileChangeEvent::ReadLastWrite(m_path))
        m_lastWrite = *time;
}

CFileChangeEvent::CFileChangeEvent() = default;

CFileChangeEvent::~CFileChangeEvent()
{
    Shutdown();
}

std::optional<FileTime> CFileChangeEvent::ReadLastWrite(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return FileTime{int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec, true};
}

std::string CFileChangeEvent::FolderOf(const std::string& path)
{
    const std::filesystem::path p(path);
    if (!p.is_absolute())
        return std::string();
    return p.parent_path().string();
}

void CFileChangeEvent::AddFile(std::string path)
{
    if (!m_enabled)
        return;
    const std::string folder = FolderOf(path);
    if (folder.empty())
        return;
    // The time is read before the lock is taken: the thread never waits on a disk access of ours.
    auto info = std::make_unique<CFileInfo>(std::move(path));
    bool newFolder = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (const auto& file : m_files) {
            if (file->m_path == info->m_path)
                return;
        }
        m_files.push_back(std::move(info));
        auto known = std::find_if(m_folders.begin(), m_folders.end(),
                                  [&](const auto& entry) { return entry->m_path == folder; });
        if (known != m_folders.end()) {
            ++(*known)->m_count;
        } else {
            m_folders.push_back(std::make_unique<CFilePath>(CFilePath{folder, 1}));
            ++m_wantedSync;
            newFolder = true;
        }
    }
    // A running thread takes the new folder into its wait at once.
    if (newFolder && m_running.load())
        m_notifier.Wake();
}

void CFileChangeEvent::RemoveFile(const std::string& path)
{
    if (!m_enabled)
        return;
    const std::string folder = FolderOf(path);
    if (folder.empty())
        return;
    std::lock_guard<std::mutex> lock(m_lock);
    auto file = std::find_if(m_files.begin(), m_files.end(), [&](const auto& entry) { return entry->m_path == path; });
    if (file == m_files.end())
        return;  // a file never watched leaves its folder's count alone
    m_files.erase(file);
    auto known =
        std::find_if(m_folders.begin(), m_folders.end(), [&](const auto& entry) { return entry->m_path == folder; });
    if (known != m_folders.end() && --(*known)->m_count <= 0)
        m_folders.erase(known);
}

void CFileChangeEvent::Start()
{
    if (!m_enabled || m_running.load())
        return;
    // A thread that an earlier Stop gave up waiting for ends first: one watcher thread at a time.
    if (m_thread.Running())
        m_thread.Join();
    m_evStop.Reset();
    m_notifier.ClearWake();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        ++m_wantedSync;
    }
    m_running.store(m_thread.Start([this] { Run(); }));
}

void CFileChangeEvent::Stop()
{
    if (!m_enabled || !m_running.load())
        return;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_running.store(false);
    }
    m_synced.notify_all();
    m_evStop.Set();
    m_notifier.Wake();
    m_thread.Join(kStopWaitMs);
}

void CFileChangeEvent::Shutdown()
{
    Stop();
    m_thread.Join();
}

std::vector<std::string> CFileChangeEvent::WatchedFiles() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<std::string> files;
    for (const auto& file : m_files)
        files.push_back(file->m_path);
    return files;
}

std::vector<std::pair<std::string, int>> CFileChangeEvent::WatchedFolders() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<std::pair<std::string, int>> folders;
    for (const auto& folder : m_folders)
        folders.emplace_back(folder->m_path, folder->m_count);
    return folders;
}

bool CFileChangeEvent::WaitUntilWatching(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_lock);
    const uint64_t wanted = m_wantedSync;
    return m_synced.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return !m_running.load() || m_doneSync >= wanted;
    }) && m_running.load();
}

void CFileChangeEvent::SyncFolders()
{
    std::vector<std::string> folders;
    uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (const auto& folder : m_folders)
            folders.push_back(folder->m_path);
        generation = m_wantedSync;
    }
    m_notifier.SetFolders(folders);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_doneSync = generation;
    }
    m_synced.notify_all();
}

void CFileChangeEvent::Run()
{
    // Reports queued while no thread ran (the pane's own saves among them) are not looked at.
    m_notifier.Open();
    for (;;) {
        if (m_evStop.IsSet())
            break;
        SyncFolders();
        const platform::FolderNotifier::WaitResult result = m_notifier.Wait();
        if (m_evStop.IsSet())
            break;
        if (result == platform::FolderNotifier::WaitResult::Woken)
            continue;  // the folder list changed, or a stop is on its way
        if (result == platform::FolderNotifier::WaitResult::Change) {
            Pass();
            OnFileChanged(FILE_CHANGE_PASS_END, std::string());
        }
        // A folder that keeps changing, or a wait that fails, never makes the passes run back to back.
        if (m_evStop.Wait(kPassPauseMs))
            break;
    }
    m_evStop.Reset();
    m_notifier.Close();
}

void CFileChangeEvent::Pass()
{
    std::vector<std::string> paths;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (const auto& file : m_files)
            paths.push_back(file->m_path);
    }
    // The disk is read without the lock; what was found is applied to the entries that are still
    // there, and reported after the lock is given back.
    std::vector<std::optional<FileTime>> times;
    for (const std::string& path : paths)
        times.push_back(ReadLastWrite(path));
    std::vector<std::pair<int, std::string>> reports;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (size_t i = 0; i < paths.size(); ++i) {
            auto file = std::find_if(m_files.begin(), m_files.end(),
                                     [&](const auto& entry) { return entry->m_path == paths[i]; });
            if (file == m_files.end())
                continue;  // removed meanwhile
            FileTime& remembered = (*file)->m_lastWrite;
            if (!times[i]) {
                reports.emplace_back(FILE_CHANGE_UNREADABLE, paths[i]);
            } else if (!remembered.valid) {
                remembered = *times[i];
                reports.emplace_back(FILE_CHANGE_TIME_KNOWN, paths[i]);
            } else if (times[i]->valid && times[i]->ns > remembered.ns) {
                remembered = *times[i];
                reports.emplace_back(FILE_CHANGE_MODIFIED, paths[i]);
            }
        }
    }
    for (auto& [kind, path] : reports)
        OnFileChanged(kind, std::move(path));
}

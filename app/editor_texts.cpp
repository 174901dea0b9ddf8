// The open programs' texts for readers on any thread.
#include "app/editor_texts.h"

#include <filesystem>
#include <system_error>

#include "platform/paths.h"

// Works on the path's text without resolving symbolic links, so the file need not exist:
// "/a/b/../c" becomes "/a/c". A relative path depends on the current folder.
std::string CEditorTexts::Key(std::string_view path)
{
    namespace fs = std::filesystem;
    const std::string named = platform::NamedFile(path);
    std::error_code error;
    const fs::path absolute = fs::absolute(fs::path(named), error);
    if (error)
        return named;
    return absolute.lexically_normal().generic_string();
}

void CEditorTexts::Publish(std::string_view path, Snapshot snapshot)
{
    // The snapshot is built before the lock is taken. Replacing a map entry leaves readers' older
    // snapshots intact, as their shared pointers keep them alive.
    auto shared = std::make_shared<const Snapshot>(std::move(snapshot));
    std::lock_guard lock(m_mutex);
    m_texts[Key(path)] = std::move(shared);
}

void CEditorTexts::Remove(std::string_view path)
{
    std::lock_guard lock(m_mutex);
    m_texts.erase(Key(path));
}

void CEditorTexts::Clear()
{
    std::lock_guard lock(m_mutex);
    m_texts.clear();
}

std::shared_ptr<const CEditorTexts::Snapshot> CEditorTexts::Find(std::string_view path) const
{
    const std::string key = Key(path);
    std::lock_guard lock(m_mutex);
    const auto found = m_texts.find(key);
    // The pointer is copied while the lock is still held.
    return found == m_texts.end() ? nullptr : found->second;
}

// CEditorTexts: the texts of the programs open in editors, readable from any thread. The editors
// publish a copy of their bytes on the user-interface thread after every change, so the host's
// source reads on the run and worker threads never touch a widget and never wait for the
// user-interface thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

class CEditorTexts {
public:
    struct Snapshot {
        std::string bytes;     // the text as the editor holds it (encoding and line ends as read)
        int lineCount = 0;     // lines as the editor counts them (a last empty line included)
        uint64_t timeSec = 0;  // seconds since 1970 of the load or the last change
    };

    // The key of a path: absolute, "." and ".." resolved, '/' separators; never case-folded, so two
    // files whose names differ only in case stay two files.
    static std::string Key(std::string_view path);

    // Publishes (or replaces) the text of an open program.
    void Publish(std::string_view path, Snapshot snapshot);
    // Forgets a program (closed, or renamed: publish the new path after).
    void Remove(std::string_view path);
    void Clear();
    // The text of an open program, or nothing when no editor holds the path.
    std::shared_ptr<const Snapshot> Find(std::string_view path) const;

private:
    mutable std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<const Snapshot>> m_texts;
};

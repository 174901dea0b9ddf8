// Names, record and search of the copies kept at an end on a signal.
#include "app/kept_copies.h"

#include <QSettings>
#include <QString>
#include <algorithm>
#include <charconv>
#include <filesystem>
#include <map>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "app/editor_texts.h"
#include "platform/file_write.h"

namespace kept_copies {

namespace fs = std::filesystem;

namespace {

constexpr const char* kCopySuffix = ".save";

// A copy this program wrote: a regular file of the user's own, not a link. A file someone else put
// under such a name in a shared folder is never offered as the user's unsaved text.
bool IsOwnCopy(const fs::path& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid();
}

}  // namespace

std::string NamedProgram(const std::string& copy)
{
    const fs::path path(copy);
    const std::string name = path.filename().string();
    const std::string suffix = kCopySuffix;
    if (!name.ends_with(suffix) || name.size() == suffix.size())
        return {};
    std::string file = name.substr(0, name.size() - suffix.size());
    if (const size_t dot = file.rfind('.'); dot != std::string::npos && CopyNumber(name, file.substr(0, dot)) >= 2)
        file.resize(dot);
    return (path.parent_path() / file).string();
}

std::string CopyName(const std::string& fileName, int n)
{
    return n == 1 ? fileName + kCopySuffix : fileName + "." + std::to_string(n) + kCopySuffix;
}

std::string UntitledCopyName(int n)
{
    return "untitled-" + std::to_string(n) + ".kp" + kCopySuffix;
}

int CopyNumber(const std::string& copyName, const std::string& fileName)
{
    const std::string suffix = kCopySuffix;
    if (fileName.empty() || copyName.size() <= fileName.size() + suffix.size() ||
        !copyName.starts_with(fileName) || !copyName.ends_with(suffix))
        return copyName == fileName + suffix ? 1 : 0;
    // "<file>.<n>.save": a dot, then n written as CopyName writes it (no sign, no leading zero).
    const size_t first = fileName.size() + 1;
    const size_t last = copyName.size() - suffix.size();
    if (copyName[fileName.size()] != '.' || first >= last || copyName[first] == '0')
        return 0;
    int n = 0;
    const auto [end, error] = std::from_chars(copyName.data() + first, copyName.data() + last, n);
    return error == std::errc() && end == copyName.data() + last && n >= 2 ? n : 0;
}

std::vector<KeptCopy> Read(QSettings& settings)
{
    std::vector<KeptCopy> copies;
    // A record of an earlier version: the copies' paths alone; a copy's program is the file it is
    // named after, where that file stands beside it.
    for (const QString& listed : settings.value(QString::fromUtf8(kSettingsKey)).toStringList()) {
        const std::string copy = listed.toStdString();
        std::string program = NamedProgram(copy);
        std::error_code error;
        if (!fs::is_regular_file(program, error))
            program.clear();
        copies.push_back({copy, program});
    }
    const int count = settings.beginReadArray(QString::fromUtf8(kSettingsKey));
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        KeptCopy entry{settings.value(QStringLiteral("Copy")).toString().toStdString(),
                       settings.value(QStringLiteral("Program")).toString().toStdString()};
        if (!entry.copy.empty())
            copies.push_back(std::move(entry));
    }
    settings.endArray();
    return copies;
}

void Write(QSettings& settings, const std::vector<KeptCopy>& copies)
{
    settings.remove(QString::fromUtf8(kSettingsKey));
    if (!copies.empty()) {
        settings.beginWriteArray(QString::fromUtf8(kSettingsKey), int(copies.size()));
        for (int i = 0; i < int(copies.size()); ++i) {
            settings.setArrayIndex(i);
            settings.setValue(QStringLiteral("Copy"), QString::fromStdString(copies[size_t(i)].copy));
            settings.setValue(QStringLiteral("Program"), QString::fromStdString(copies[size_t(i)].program));
        }
        settings.endArray();
    }
    settings.sync();
}

std::vector<KeptCopy> Find(const std::vector<KeptCopy>& recorded, const std::vector<std::string>& programs,
                           const std::string& dataFolder)
{
    std::vector<KeptCopy> found;
    std::set<std::string> seen;
    const auto add = [&](const std::string& copy, const std::string& program) {
        if (IsOwnCopy(copy) && seen.insert(CEditorTexts::Key(copy)).second)
            found.push_back({copy, program});
    };
    for (const KeptCopy& entry : recorded)
        add(entry.copy, entry.program);

    std::vector<std::string> besides = programs;
    for (const KeptCopy& entry : recorded)
        besides.push_back(entry.program);
    std::set<std::string> searched;
    for (const std::string& program : besides) {
        if (program.empty() || !searched.insert(CEditorTexts::Key(program)).second)
            continue;
        const fs::path path(program);
        const std::string name = path.filename().string();
        std::error_code error;
        std::vector<std::string> names;
        for (fs::directory_iterator it(path.parent_path(), error), end; !error && it != end; it.increment(error)) {
            const std::string entry = it->path().filename().string();
            if (CopyNumber(entry, name) > 0)
                names.push_back(entry);
        }
        std::sort(names.begin(), names.end(), [&name](const std::string& a, const std::string& b) {
            return CopyNumber(a, name) < CopyNumber(b, name);
        });
        for (const std::string& entry : names)
            add((path.parent_path() / entry).string(), program);
    }

    if (!dataFolder.empty()) {
        std::error_code error;
        std::vector<std::string> copies;
        for (fs::directory_iterator it(dataFolder, error), end; !error && it != end; it.increment(error)) {
            if (it->path().filename().string().ends_with(kCopySuffix))
                copies.push_back(it->path().string());
        }
        std::sort(copies.begin(), copies.end());
        for (const std::string& copy : copies)
            add(copy, std::string());
    }
    return found;
}

std::vector<KeptCopy> NewestOfEachProgram(const std::vector<KeptCopy>& copies)
{
    const auto newer = [](const KeptCopy& a, const KeptCopy& b) {
        std::error_code error;
        const auto timeA = fs::last_write_time(a.copy, error);
        const auto timeB = fs::last_write_time(b.copy, error);
        if (timeA != timeB)
            return timeA > timeB;
        const std::string name = fs::path(a.program).filename().string();
        return CopyNumber(fs::path(a.copy).filename().string(), name) >
               CopyNumber(fs::path(b.copy).filename().string(), name);
    };
    std::map<std::string, size_t> newest;  // program -> index in copies
    for (size_t i = 0; i < copies.size(); ++i) {
        if (copies[i].program.empty())
            continue;
        const auto [at, added] = newest.emplace(CEditorTexts::Key(copies[i].program), i);
        if (!added && newer(copies[i], copies[at->second]))
            at->second = i;
    }
    std::vector<KeptCopy> chosen;
    for (size_t i = 0; i < copies.size(); ++i) {
        if (copies[i].program.empty() || newest[CEditorTexts::Key(copies[i].program)] == i)
            chosen.push_back(copies[i]);
    }
    return chosen;
}

std::vector<std::string> InterruptedWrites(const std::vector<std::string>& programs, const std::string& dataFolder)
{
    std::vector<std::string> folders{dataFolder};
    for (const std::string& program : programs) {
        if (!program.empty())
            folders.push_back(fs::path(program).parent_path().string());
    }
    std::vector<std::string> copies;
    std::set<std::string> searched;
    for (const std::string& folder : folders) {
        if (folder.empty() || !searched.insert(CEditorTexts::Key(folder)).second)
            continue;
        for (const fs::path& copy : platform::OldBytesCopiesIn(folder))
            copies.push_back(copy.string());
    }
    return copies;
}

}  // namespace kept_copies

// The copies kept at an end on a signal: writing them, their names, their record, the search for
// them at a later start, bringing them back and removing them once their text is saved.
#include "app/kept_copies.h"

#include <QDateTime>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "app/app_messages.h"
#include "app/editor_pane.h"
#include "app/editor_texts.h"
#include "app/main_frame.h"
#include "app/output_pane.h"
#include "app/program_editor.h"
#include "app/zelvo_app.h"
#include "include/CVirtualScriptApp.h"
#include "platform/file_read.h"
#include "platform/file_write.h"
#include "platform/prompt.h"
#include "toolchain/message_format.h"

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
    SyncSettingsFile(settings);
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

namespace {

// When file was last written; nullopt when it cannot be told.
std::optional<fs::file_time_type> WriteTime(const std::string& file)
{
    std::error_code error;
    const fs::file_time_type time = fs::last_write_time(file, error);
    return error ? std::nullopt : std::optional(time);
}

// Of the copies of one program the newest (last written, then the highest number), which is
// brought back first; every untitled copy stands alone. In the order of copies.
std::vector<KeptCopy> NewestOfEachProgram(const std::vector<KeptCopy>& copies)
{
    const auto newer = [](const KeptCopy& a, const KeptCopy& b) {
        const auto timeA = WriteTime(a.copy);
        const auto timeB = WriteTime(b.copy);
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

// Writes the editor's text under the first free name of folder/nameOf(n) for n = 1, 2, ... (a few
// thousand at most), readable by no one who may not read its program; the path written, or empty
// with the cause of the failure.
std::string WriteUnderFreeName(const CScintillaMFCWnd& editor, const fs::path& folder,
                               const std::function<std::string(int)>& nameOf, std::error_code& error)
{
    static constexpr int kMaxNames = 10000;
    for (int n = 1; n <= kMaxNames; ++n) {
        const std::string copy = (folder / nameOf(n)).string();
        error = platform::CreateFileWith(copy, editor.GetTextBytes(), editor.GetPath());
        if (!error)
            return copy;
        if (error != std::errc::file_exists)
            return {};
    }
    return {};
}

// A time as the question shows it, in local time.
std::string TimeText(std::optional<fs::file_time_type> time)
{
    if (!time)
        return "?";
    const auto since = std::chrono::file_clock::to_sys(*time).time_since_epoch();
    return QDateTime::fromMSecsSinceEpoch(std::chrono::duration_cast<std::chrono::milliseconds>(since).count())
        .toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"))
        .toStdString();
}

// The program has been saved since the copy was kept: its file is newer than the copy, whose text
// would replace the later saved one.
bool SavedAfter(const KeptCopy& kept)
{
    if (kept.program.empty())
        return false;
    const auto program = WriteTime(kept.program);
    const auto copy = WriteTime(kept.copy);
    return program && copy && *program > *copy;
}

// A recorded copy that Find did not see may still be there when its folder cannot be seen now (a
// share that is not mounted) or the copy cannot be looked at; only one whose folder is there and
// that is gone (or is no file of the user's own) is known to be gone.
bool MayStillBeThere(const std::string& copy)
{
    struct stat status {};
    if (::stat(fs::path(copy).parent_path().c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return true;
    return ::lstat(copy.c_str(), &status) != 0 && errno != ENOENT && errno != ENOTDIR;
}

// A program takes a copy's text back unless its tab holds changes of its own (unsaved, or another
// copy's text), which it keeps: its copy waits for a later start.
bool TakesBack(const CEditorPane& pane, const std::string& program)
{
    const CScintillaMFCWnd* open = pane.FindEditor(program);
    return !open || (!open->IsModifiedText() && open->CarriedCopy().empty());
}

void TellInOutputPane(CMainFrame& frame, const std::string& text)
{
    frame.OutputTrace(kMsgShowPane | COutputBar::kRunMessage, QString::fromStdString(text));
}

// The program brought back from copy has been saved with its text: the copy has served.
void CopySaved(CZelvoApp& app, const std::string& copy)
{
    QSettings& settings = app.Settings();
    std::vector<KeptCopy> copies = Read(settings);
    std::erase_if(copies, [&copy](const KeptCopy& entry) { return entry.copy == copy; });
    Write(settings, copies);
    std::error_code error;
    fs::remove(copy, error);
    if (CMainFrame* frame = app.MainFrame()) {
        TellInOutputPane(*frame, error ? host_text::Format(app_text::kKeptCopyNotRemoved, copy.c_str(),
                                                           error.message().c_str())
                                       : host_text::Format(app_text::kKeptCopyRemoved, copy.c_str()));
    }
}

// The copies of earlier content that writes cut short by an end left (beside the programs, in the
// data folder): named in the output pane and in a box, unattended on stderr only.
void NameInterruptedWrites(CZelvoApp& app, CMainFrame& frame, const std::vector<std::string>& programs)
{
    const std::vector<std::string> copies = InterruptedWrites(programs, DataFolder());
    if (copies.empty())
        return;
    if (app.IsUnattended()) {
        for (const std::string& copy : copies)
            std::fprintf(stderr,
                         "Zelvo: the earlier content of a file whose write was cut short is kept in %s (the file "
                         "itself may be whole)\n",
                         copy.c_str());
        return;
    }
    std::string list;
    for (const std::string& copy : copies) {
        TellInOutputPane(frame, host_text::Format(app_text::kInterruptedWriteLine, copy.c_str()));
        list += copy + "\n";
    }
    platform::Prompt(host_text::Format(app_text::kInterruptedWritesNotice, list.c_str()), app.Title(),
                     platform::box::Ok | platform::box::IconWarning, platform::answer::Ok);
}

}  // namespace

std::string DataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation).toStdString();
}

void KeepModifiedPrograms(CEditorPane& pane, QSettings& settings)
{
    const std::string dataFolder = DataFolder();
    std::vector<KeptCopy> kept;
    for (int i = 0; i < pane.TabCount(); ++i) {
        CScintillaMFCWnd* editor = pane.Editor(i);
        if (!editor || !editor->IsModifiedText())
            continue;
        const std::string& path = editor->GetPath();
        std::error_code error;
        std::string copy;
        // "<file>.save", "<file>.2.save", ... beside the program, else in the data folder.
        const std::string file = fs::path(path).filename().string();
        const auto copyOf = [&file](int n) { return CopyName(file, n); };
        if (!path.empty())
            copy = WriteUnderFreeName(*editor, fs::path(path).parent_path(), copyOf, error);
        if (copy.empty()) {
            std::error_code ignored;
            fs::create_directories(dataFolder, ignored);
            copy = path.empty() ? WriteUnderFreeName(*editor, dataFolder, UntitledCopyName, error)
                                : WriteUnderFreeName(*editor, dataFolder, copyOf, error);
            // A file name too long for a copy's name after it: a short one there, the record (and
            // the start's question) naming the program.
            if (copy.empty() && error == std::errc::filename_too_long)
                copy = WriteUnderFreeName(*editor, dataFolder, UntitledCopyName, error);
        }
        const std::string name = path.empty() ? std::string(app_text::kUntitled) : path;
        if (!copy.empty()) {
            std::fprintf(stderr, "Zelvo: unsaved changes of %s are kept in %s\n", name.c_str(), copy.c_str());
            kept.push_back({copy, path});
        } else {
            std::fprintf(stderr, "Zelvo: unsaved changes of %s could not be kept (neither beside it nor in %s): %s\n",
                         name.c_str(), dataFolder.c_str(), error.message().c_str());
        }
    }
    if (kept.empty())
        return;
    // Named at the next start, so that no copy stays unknown.
    std::vector<KeptCopy> copies = Read(settings);
    copies.insert(copies.end(), kept.begin(), kept.end());
    Write(settings, copies);
}

void Offer(CZelvoApp& app)
{
    CMainFrame* frame = app.MainFrame();
    if (!frame)
        return;
    // Every copy there is, also one an earlier start named and the user left: beside the programs
    // the record names and the programs open now, and in the data folder. All stay recorded until
    // the user has dealt with them (brought back and saved, or removed), and so does one that
    // cannot be seen now (its folder on a share that is away).
    QSettings& settings = app.Settings();
    std::vector<std::string> programs;
    for (int i = 0; i < frame->EditorPane()->TabCount(); ++i) {
        if (CScintillaMFCWnd* editor = frame->EditorPane()->Editor(i))
            programs.push_back(editor->GetPath());
    }
    const std::vector<KeptCopy> recorded = Read(settings);
    const std::vector<KeptCopy> copies = Find(recorded, programs, DataFolder());
    std::vector<KeptCopy> record = copies;
    for (const KeptCopy& entry : recorded) {
        if (MayStillBeThere(entry.copy) &&
            std::none_of(record.begin(), record.end(), [&entry](const KeptCopy& kept) { return kept.copy == entry.copy; }))
            record.push_back(entry);
    }
    Write(settings, record);
    for (const KeptCopy& kept : recorded)
        programs.push_back(kept.program);
    NameInterruptedWrites(app, *frame, programs);
    if (copies.empty())
        return;
    if (app.IsUnattended()) {
        // Nobody to ask now: named here, and offered again at a start with someone to answer.
        for (const KeptCopy& kept : copies)
            std::fprintf(stderr, "Zelvo: unsaved changes of an earlier session are kept in %s\n", kept.copy.c_str());
        return;
    }
    // A signal may have come while that notice was open.
    frame = app.MainFrame();
    if (!frame || app.EndRequested())
        return;
    std::string list;
    for (const KeptCopy& kept : copies) {
        TellInOutputPane(*frame, host_text::Format(app_text::kKeptCopyLine, kept.copy.c_str()));
        list += kept.copy;
        if (!kept.program.empty() && fs::path(kept.copy).parent_path() != fs::path(kept.program).parent_path())
            list += host_text::Format(app_text::kKeptCopyOfProgram, kept.program.c_str());
        list += host_text::Format(app_text::kKeptCopyKeptAt, TimeText(WriteTime(kept.copy)).c_str());
        if (!kept.program.empty()) {
            list += SavedAfter(kept) ? host_text::Format(app_text::kKeptCopySavedAfter,
                                                         TimeText(WriteTime(kept.program)).c_str())
                                     : std::string(app_text::kKeptCopyNotSavedAfter);
        }
        list += "\n";
    }
    const int answer = platform::Prompt(host_text::Format(app_text::kKeptCopiesQuestion, list.c_str()), app.Title(),
                                        platform::box::YesNo | platform::box::IconQuestion, platform::answer::Yes);
    // A signal during the question closes it unanswered: the copies stay for a later start.
    frame = app.MainFrame();
    if (answer != platform::answer::Yes || !frame || app.EndRequested())
        return;
    // "Ano" answers for the copies newer than their programs' files; the program's later saved
    // text is replaced by an older copy's only on that copy's own question.
    std::vector<KeptCopy> newer;
    std::vector<KeptCopy> older;
    for (const KeptCopy& kept : copies)
        (SavedAfter(kept) ? older : newer).push_back(kept);
    std::vector<KeptCopy> waiting = copies;
    const auto broughtBack = [&](const KeptCopy& kept) {
        const std::string program = kept.program.empty() ? std::string(app_text::kUntitled) : kept.program;
        TellInOutputPane(*frame, host_text::Format(app_text::kKeptCopyBroughtBack, program.c_str(), kept.copy.c_str()));
        std::erase_if(waiting, [&kept](const KeptCopy& entry) { return entry.copy == kept.copy; });
    };
    for (const KeptCopy& kept : NewestOfEachProgram(newer)) {
        if (BringBack(app, kept))
            broughtBack(kept);
    }
    std::stable_sort(older.begin(), older.end(),
                     [](const KeptCopy& a, const KeptCopy& b) { return WriteTime(a.copy) > WriteTime(b.copy); });
    for (const KeptCopy& kept : older) {
        if (!TakesBack(*frame->EditorPane(), kept.program))
            continue;
        const std::string question =
            host_text::Format(app_text::kOlderKeptCopyQuestion, kept.copy.c_str(), TimeText(WriteTime(kept.copy)).c_str(),
                              kept.program.c_str(), TimeText(WriteTime(kept.program)).c_str());
        const int olderAnswer = platform::Prompt(
            question, app.Title(), platform::box::YesNo | platform::box::IconWarning | platform::box::DefaultButton2,
            platform::answer::No);
        frame = app.MainFrame();
        if (!frame || app.EndRequested())
            return;
        if (olderAnswer == platform::answer::Yes && BringBack(app, kept))
            broughtBack(kept);
    }
    for (const KeptCopy& kept : waiting)
        TellInOutputPane(*frame, host_text::Format(app_text::kKeptCopyWaits, kept.copy.c_str()));
}

bool BringBack(CZelvoApp& app, const KeptCopy& kept)
{
    CMainFrame* frame = app.MainFrame();
    if (!frame)
        return false;
    CEditorPane& pane = *frame->EditorPane();
    // A copy holds a program's text: it is read within the bound of a program's load.
    std::string bytes;
    if (pane.IsRunning() || !TakesBack(pane, kept.program) ||
        platform::ReadFileBounded(kept.copy, platform::kMaxDataFileBytes, bytes))
        return false;
    pane.OpenFile(kept.program);
    // The program's tab, or (an untitled program, one no longer there) the new untitled one.
    CScintillaMFCWnd* editor = pane.FindEditor(kept.program);
    if (!editor)
        editor = pane.GetActiveEditor();
    if (!editor)
        return false;
    editor->TakeKeptText(bytes, kept.copy);
    // The editor carries one copy at a time, so it has one listener for its save.
    QObject::disconnect(editor, &CScintillaMFCWnd::keptCopySaved, nullptr, nullptr);
    QObject::connect(editor, &CScintillaMFCWnd::keptCopySaved, editor,
                     [&app](const QString& copy) { CopySaved(app, copy.toStdString()); });
    pane.RefreshTitles(editor);
    return true;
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
    std::set<std::string> named;
    const auto add = [&](const fs::path& copy) {
        if (named.insert(CEditorTexts::Key(copy.string())).second)
            copies.push_back(copy.string());
    };
    for (const std::string& folder : folders) {
        if (folder.empty() || !searched.insert(CEditorTexts::Key(folder)).second)
            continue;
        for (const fs::path& copy : platform::OldBytesCopiesIn(folder))
            add(copy);
    }
    // Beside files no program names (a workpiece, an INI file): the writes noted in the data folder.
    if (!dataFolder.empty()) {
        for (const fs::path& copy : platform::OldBytesCopiesNotedIn(dataFolder))
            add(copy);
    }
    return copies;
}

}  // namespace kept_copies

// The panel library's settings store: settings per part program, the current settings, their
// tool tables and zero offsets, and the private copies the settings dialogs edit.
#include "panel/worker/panel_settings.h"

#include <mutex>

#include "panel/sim/tool_name.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSettingsExtension = ".SET";
constexpr const char* kAppendedToolName = "Stranovy";

// Gives the name as found on disk, or the path unchanged if there is no such file, so callers get
// a usable path either way.
fs::path ExistingOr(const fs::path& file)
{
    fs::path found = platform::FindFileNoCase(file);
    return found.empty() ? file : found;
}

// Guard of the settings lock.
using Locked = CThreadLock::Guard;

}  // namespace

// For part.nc this tries part.nc.SET first and then part.SET. If neither exists the answer is the
// part.SET path, which the caller must expect to be absent.
fs::path SettingsFileForLoad(const fs::path& program)
{
    fs::path whole = program;
    whole += kSettingsExtension;
    fs::path found = platform::FindFileNoCase(whole);
    if (!found.empty())
        return found;
    fs::path replaced = program;
    replaced.replace_extension(kSettingsExtension);
    return ExistingOr(replaced);
}

// Saving always uses the long form: settings loaded from part.SET go to part.nc.SET, which the
// next load then finds first.
fs::path SettingsFileForSave(const fs::path& program)
{
    fs::path whole = program;
    whole += kSettingsExtension;
    return ExistingOr(whole);
}

std::shared_ptr<CPanelSettings> CPanelSettings::Acquire()
{
    static std::mutex guard;
    // A weak pointer, so the store is freed with its last holder and a later call builds a new
    // one. The mutex keeps two threads from each creating a store.
    static std::weak_ptr<CPanelSettings> library;
    std::lock_guard<std::mutex> lock(guard);
    std::shared_ptr<CPanelSettings> settings = library.lock();
    if (!settings) {
        settings = std::make_shared<CPanelSettings>();
        library = settings;
    }
    return settings;
}

// Normalising makes different spellings share one entry, for example a/./b.nc and a/b.nc.
std::string CPanelSettings::Key(const char* program)
{
    return fs::path(platform::NamedFile(program)).lexically_normal().string();
}

// The caller must hold m_lock and use the returned pointer only while holding it; the same goes
// for EntryOf.
CPanelSettings::Entry* CPanelSettings::FindEntry(const std::string& key)
{
    auto it = m_map.find(key);
    return it == m_map.end() ? nullptr : &it->second;
}

CPanelSettings::Entry* CPanelSettings::EntryOf(const CSimConfig* settings)
{
    for (auto& [key, entry] : m_map) {
        if (entry.settings.get() == settings)
            return &entry;
    }
    return nullptr;
}

void CPanelSettings::SetIniPath(const fs::path& iniPath)
{
    Locked lock(m_lock);
    m_iniPath = iniPath;
}

fs::path CPanelSettings::IniPath() const
{
    // The guard needs a non-const lock, hence the cast; the path is returned by value and stays
    // valid after unlocking.
    Locked lock(const_cast<CThreadLock&>(m_lock));
    return m_iniPath;
}

// Looks up only: unlike Select it leaves the current settings alone. The shared pointer keeps the
// settings alive after the lock is released.
std::shared_ptr<CSimConfig> CPanelSettings::Find(const char* program)
{
    if (!program)
        return nullptr;
    Locked lock(m_lock);
    Entry* entry = FindEntry(Key(program));
    return entry ? entry->settings : nullptr;
}

// A null program answers the current settings. An unknown one answers null and changes nothing,
// which is how FindOrLoad knows that it must load.
std::shared_ptr<CSimConfig> CPanelSettings::Select(const char* program)
{
    Locked lock(m_lock);
    if (!program)
        return m_current;
    Entry* entry = FindEntry(Key(program));
    if (!entry)
        return nullptr;
    m_current = entry->settings;
    return m_current;
}

std::shared_ptr<CSimConfig> CPanelSettings::Current()
{
    Locked lock(m_lock);
    return m_current;
}

std::shared_ptr<CSimConfig> CPanelSettings::FindOrLoad(const char* program)
{
    if (!program)
        return Current();
    if (std::shared_ptr<CSimConfig> found = Select(program))
        return found;

    // Loaded outside the lock: reading files and reporting a bad one to the user may take long,
    // and the run thread must not wait on that for a tool query. The base is a copy of the
    // current settings taken under the lock, so a write-back meanwhile cannot tear it.
    auto loaded = std::make_shared<CSimConfig>();
    CSimConfig base;
    std::string source;  // the program whose settings the base is
    fs::path iniPath;
    {
        Locked lock(m_lock);
        // Without current settings the base stays as constructed and source stays empty.
        if (m_current) {
            base.CopyFrom(*m_current);
            for (const auto& [key, entry] : m_map) {
                if (entry.settings == m_current)
                    source = key;
            }
        }
        iniPath = m_iniPath;
    }
    loaded->LoadFromIni(SettingsFileForLoad(platform::NamedFile(program)), iniPath, base, source);

    Locked lock(m_lock);
    m_map[Key(program)] = Entry{loaded, false};
    // A freshly loaded program becomes the current one and starts unmodified.
    m_current = loaded;
    return loaded;
}

int CPanelSettings::IsModified(const char* program)
{
    if (!program)
        return 0;
    Locked lock(m_lock);
    Entry* entry = FindEntry(Key(program));
    return entry && entry->modified ? 1 : 0;
}

int CPanelSettings::Save(const char* program)
{
    if (!program)
        return 0;
    std::shared_ptr<CSimConfig> settings;
    {
        Locked lock(m_lock);
        const std::string key = Key(program);
        if (Entry* entry = FindEntry(key)) {
            settings = entry->settings;
        } else {
            // A program without an entry is saved with a copy of the current settings, so later
            // changes to one do not reach the other.
            settings = std::make_shared<CSimConfig>();
            if (m_current)
                settings->CopyFrom(*m_current);
            m_map[key] = Entry{settings, false};
        }
        m_current = settings;
    }
    const fs::path programFile = platform::NamedFile(program);
    // The file is written outside the lock, so tool queries need not wait for the disk; IniPath
    // takes the lock for itself.
    const int saved = settings->SetChanged(SettingsFileForSave(programFile), IniPath(), programFile) == 1;
    if (saved) {
        Locked lock(m_lock);
        // The entry is looked up again by the settings' address, because the map may have changed
        // while the file was written. After a failed save the modified mark stays.
        if (Entry* entry = EntryOf(settings.get()))
            entry->modified = false;
    }
    return saved ? 1 : 0;
}

// The Number in tool selects the entry; on false the caller's tool is left untouched.
bool CPanelSettings::QueryTool(SIMPLE_TOOL_TYPE* tool)
{
    if (!tool)
        return false;
    Locked lock(m_lock);
    if (!m_current)
        return false;
    const SIMPLE_TOOL_TYPE* found = m_current->FindTool(tool->Number);
    if (!found)
        return false;
    // The caller may pass the table entry itself, and then there is nothing to copy.
    if (found != tool)
        *tool = *found;
    return true;
}

// True means only that activeTool was updated, which tells the caller to pass it on to the worker.
// Replacing another tool or appending a new one also stores it, but answers false.
bool CPanelSettings::StoreTool(const SIMPLE_TOOL_TYPE& tool, SIMPLE_TOOL_TYPE* activeTool)
{
    SIMPLE_TOOL_TYPE copy = tool;  // tool may be an entry of the table about to grow
    Locked lock(m_lock);
    if (!m_current)
        return false;
    if (SIMPLE_TOOL_TYPE* found = m_current->FindTool(copy.Number)) {
        *found = copy;
        if (activeTool && activeTool->Number == copy.Number) {
            *activeTool = copy;
            return true;
        }
        return false;
    }
    // An appended tool always gets this fixed name, whatever name it came with.
    SetToolName(copy, kAppendedToolName);
    m_current->Tools.Add(copy);
    return false;
}

bool CPanelSettings::QueryZeroOffset(int g, double* out)
{
    if (!out || g < 54 || g > 57)
        return false;
    Locked lock(m_lock);
    if (!m_current)
        return false;
    // G54 to G57 map to indexes 0 to 3, so G56 reads entry 2. out must have room for three values.
    const CSimConfig::ZeroOffset& offset = m_current->ZeroOffsets[g - 54];
    out[0] = offset.X;
    out[1] = offset.Y;
    out[2] = offset.Z;
    return true;
}

int CPanelSettings::ActiveToolNumber()
{
    Locked lock(m_lock);
    return m_current ? m_current->ActiveTool : 0;
}

// One flag per kind of dialog, tested and set under the lock. Because both documents share the
// store, a dialog open in one is refused in the other. Each true answer needs a matching
// EndDialog, or that dialog stays refused.
bool CPanelSettings::BeginDialog(Dialog dialog)
{
    Locked lock(m_lock);
    bool& open = m_dialogOpen[static_cast<int>(dialog)];
    if (open)
        return false;
    open = true;
    return true;
}

void CPanelSettings::EndDialog(Dialog dialog)
{
    Locked lock(m_lock);
    m_dialogOpen[static_cast<int>(dialog)] = false;
}

// Only the tools dialog gets null when there are no current settings; the others then edit a
// default-constructed copy.
std::unique_ptr<CSimConfig> CPanelSettings::DialogCopy(Dialog dialog)
{
    Locked lock(m_lock);
    if (dialog == Dialog::Tools)
        return m_current ? std::make_unique<CSimConfig>(*m_current) : nullptr;
    auto copy = std::make_unique<CSimConfig>();
    if (m_current)
        copy->CopyFrom(*m_current);
    return copy;
}

void CPanelSettings::WriteBack(const CSimConfig& copy, bool changed)
{
    // Under the lock: the run thread reads tools and offsets of these settings meanwhile.
    Locked lock(m_lock);
    if (!m_current || m_current.get() == &copy)
        return;
    // Copied into the existing object, so everyone already holding these settings sees the new
    // values. The copy happens even when changed is false; the flag only decides about the
    // modified mark, which is never cleared here.
    m_current->CopyFrom(copy);
    if (Entry* entry = EntryOf(m_current.get()); entry && changed)
        entry->modified = true;
}

std::function<CSimConfig*(const char* program)> SimulatorSettingsSource(std::weak_ptr<CPanelSettings> store)
{
    // Capturing a weak pointer keeps this function from prolonging the store's life. The raw
    // pointer it returns carries no ownership, so it is valid only while the store or another
    // holder keeps those settings. A program not yet loaded gives null, as Find does not load.
    return [store = std::move(store)](const char* program) -> CSimConfig* {
        const std::shared_ptr<CPanelSettings> settings = store.lock();
        if (!settings)
            return nullptr;
        return (program ? settings->Find(program) : settings->Current()).get();
    };
}

// CPanelSettings: the settings of every part program the panel has seen (one CSimConfig each, by
// program path) with one of them current, shared by the panel's two documents, its views, dialogs
// and simulator. The run thread reads tools and zero offsets while the user-interface thread loads
// and writes settings back, so every access goes through the one settings lock.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "core/foundation/thread_lock.h"
#include "include/simple_tool.h"
#include "panel/sim/sim_config.h"

// The settings file of a program: its whole file name with ".SET" appended when that file exists,
// else its name with the extension replaced by ".SET" (existing or not). Each is found by its
// exact name first, then without regard to case in the same folder.
std::filesystem::path SettingsFileForLoad(const std::filesystem::path& program);
// The file the settings of program are saved to: the whole file name with ".SET" appended (an
// existing one that differs only in case is reused).
std::filesystem::path SettingsFileForSave(const std::filesystem::path& program);

class CPanelSettings {
public:
    enum class Dialog { Tools, Simulation, Machine };

    CPanelSettings() = default;
    CPanelSettings(const CPanelSettings&) = delete;
    CPanelSettings& operator=(const CPanelSettings&) = delete;

    // The store of the panel library: the one a document still holds, or a new empty one. Each
    // document keeps its reference, so the settings live until the last document is gone.
    static std::shared_ptr<CPanelSettings> Acquire();

    // The INI file whose machine keys every program's settings start from. [ui]
    void SetIniPath(const std::filesystem::path& iniPath);
    std::filesystem::path IniPath() const;

    // The settings of program, or null (also for a null program). [any]
    std::shared_ptr<CSimConfig> Find(const char* program);
    // Null program: the current settings; otherwise Find, and found settings become current. [any]
    std::shared_ptr<CSimConfig> Select(const char* program);
    // The settings of program, made current; loaded from the INI file and the program's settings
    // file the first time (starting from the settings current then). [ui]
    std::shared_ptr<CSimConfig> FindOrLoad(const char* program);
    std::shared_ptr<CSimConfig> Current();
    // Whether program's settings changed since they were loaded or saved; 0 for an unknown one.
    int IsModified(const char* program);
    // Saves program's settings (made current; a copy of the current ones when program has none
    // yet) to its settings file; 1 on success, else 0. Null program: the current settings, without
    // a file to write, answer 0. [ui]
    int Save(const char* program);

    // Fills tool from the current tool table by its number; false (tool unchanged) without
    // current settings or when the table lacks the number. [run, ui]
    bool QueryTool(SIMPLE_TOOL_TYPE* tool);
    // Replaces the table's tool of that number, or appends it named "Stranovy"; a replaced tool
    // that is activeTool's number replaces activeTool too (answering true). Nothing without current
    // settings. [ui]
    bool StoreTool(const SIMPLE_TOOL_TYPE& tool, SIMPLE_TOOL_TYPE* activeTool);
    // X, Y, Z of zero offset G54 to G57 into out; false (nothing written) otherwise. [run]
    bool QueryZeroOffset(int g, double* out);
    // The current settings' active tool number, 0 without current settings.
    int ActiveToolNumber();

    // The dialogs: one of each kind at a time. BeginDialog answers false when it is open already.
    bool BeginDialog(Dialog dialog);
    void EndDialog(Dialog dialog);
    // The private copy a dialog edits: for the tools dialog a copy of the current settings (null
    // without current settings), for the others defaults with the current settings copied in.
    std::unique_ptr<CSimConfig> DialogCopy(Dialog dialog);
    // The dialog's OK: copy becomes the current settings' content, which are marked modified when
    // the dialog changed them (an OK that changed nothing keeps them as they were: saved or not).
    void WriteBack(const CSimConfig& copy, bool changed);

    CThreadLock& Lock() { return m_lock; }

private:
    struct Entry {
        std::shared_ptr<CSimConfig> settings;
        bool modified = false;
    };
    static std::string Key(const char* program);
    Entry* FindEntry(const std::string& key);    // under the lock
    Entry* EntryOf(const CSimConfig* settings);  // under the lock

    CThreadLock m_lock;
    std::unordered_map<std::string, Entry> m_map;
    std::shared_ptr<CSimConfig> m_current;
    std::filesystem::path m_iniPath;
    bool m_dialogOpen[3] = {};
};

// How a simulated lathe finds the settings of a program in store (null program: the current
// ones) without making them current: the current settings stay those of the program the user
// works on, which the settings dialogs edit. Null once the store is gone.
std::function<CSimConfig*(const char* program)> SimulatorSettingsSource(std::weak_ptr<CPanelSettings> store);

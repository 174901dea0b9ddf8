// The main frame's command surface: CCommandRegistry keeps one action per command, routes it to its
// handler and sets every action's state from the command-state rules; CRibbon lays the actions out as
// a ribbon (application menu with recent files, quick-access bar, four categories of captioned
// button groups, look menu, font and size boxes); the accelerator table binds the keys. Also the
// file filter of the Open and Save dialogs.
#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/command_states.h"
#include "include/toolchain_api.h"

class QAction;
class QComboBox;
class QFontComboBox;
class QMenu;
class QShortcut;
class QStackedWidget;
class QTabBar;
class QToolBar;
class QToolButton;

// One key of the accelerator table.
struct Accelerator {
    const char* key;  // in QKeySequence's portable text
    int command;
};
const std::vector<Accelerator>& AcceleratorTable();
// The table's keys as Qt key codes with their modifiers.
std::vector<int> AcceleratorKeyCodes();

// The label of a command as menus and the ribbon show it (without the key tip after a line break).
QString CommandLabel(int command);

// Makes a second action of a command (a toolbar's own button) show the shared action's state:
// enabled and pressed as the command-state rules say, so that a click alone never leaves it pressed
// beside the button of the mode that is on.
void FollowSharedAction(QAction* follower, QAction* shared);

class CCommandRegistry : public QObject {
    Q_OBJECT

public:
    explicit CCommandRegistry(QObject* parent = nullptr);

    // The action of a command, made on first use with the command's label.
    QAction* Action(int command);
    bool HasAction(int command) const { return m_actions.contains(command); }
    bool HasHandler(int command) const { return m_handlers.contains(command); }
    void SetHandler(int command, std::function<void()> handler);
    // The context the states are computed from; asked on every update.
    void SetContextProvider(std::function<CommandContext()> provider) { m_context = std::move(provider); }
    // Sets enabled, checked and label of every action from the command-state rules. When the
    // context is the one of the last update, only actions made or given a handler since are set.
    void UpdateStates();
    // Runs the command's handler when the command is enabled now; true when it ran.
    bool Trigger(int command);
    // Binds the accelerator table's keys on the window.
    void InstallAccelerators(QWidget* window);
    const std::vector<QShortcut*>& Shortcuts() const { return m_shortcuts; }

signals:
    // A command's handler has run.
    void commandRun(int command);

private:
    QMap<int, QAction*> m_actions;
    QMap<int, std::function<void()>> m_handlers;
    std::function<CommandContext()> m_context;
    std::vector<QShortcut*> m_shortcuts;
    std::optional<CommandContext> m_updatedFor;  // the context of the last update
    QList<int> m_fresh;                          // commands not set since they were made or handled
};

class CRibbon : public QWidget {
    Q_OBJECT

public:
    enum Category { kEditing = 0, kSimulation = 1, kMachine = 2, kSettings = 3 };
    static constexpr int kSizeItem = 2;  // "10" is selected at first

    CRibbon(CCommandRegistry& registry, QWidget* parent = nullptr);

    void ActivateCategory(int category);
    int ActiveCategory() const;
    int CategoryCount() const;
    QString CategoryLabel(int category) const;
    // The captions of a category's panels, and the commands of one panel in order.
    QStringList PanelCaptions(int category) const;
    std::vector<int> PanelCommands(int category, int panel) const;
    std::vector<int> QuickAccessCommands() const;

    void SetRecentFiles(const QStringList& paths);
    QMenu* ApplicationMenu() const { return m_appMenu; }
    QMenu* RecentMenu() const { return m_recentMenu; }
    QMenu* LookMenu() const { return m_lookMenu; }
    QFontComboBox* FontBox() const { return m_fontBox; }
    QComboBox* SizeBox() const { return m_sizeBox; }
    // The size box's text read as a decimal integer; 0 when it is no number.
    int SizeBoxValue() const;
    void SetSizeBoxText(const QString& text);
    // Shows a font in the two boxes without reporting it as chosen.
    void ShowFont(const QString& face, int size);
    QToolButton* ApplicationButton() const { return m_appButton; }
    // The height of the band under the tabs, and the button of a command in it (the first one).
    int BandHeight() const;
    QToolButton* CommandButton(int command) const;

signals:
    void recentFileChosen(const QString& path);
    void fontChosen(const QString& face);
    void sizeChosen(const QString& text);

private:
    struct Panel {
        QString caption;
        std::vector<int> commands;
    };
    QWidget* AddCategory(const QString& label, const std::vector<Panel>& panels, const std::vector<bool>& large);
    QToolButton* MakeButton(int command, bool large, QWidget* parent);
    void BuildApplicationMenu();
    void BuildSettingsCategory();
    // Sets the band's height to that of the tallest category.
    void FitBandHeight();

    CCommandRegistry& m_registry;
    QTabBar* m_tabs = nullptr;
    QStackedWidget* m_pages = nullptr;
    QToolBar* m_quickAccess = nullptr;
    QToolButton* m_appButton = nullptr;
    QToolButton* m_lookButton = nullptr;
    QMenu* m_appMenu = nullptr;
    QMenu* m_recentMenu = nullptr;
    QMenu* m_lookMenu = nullptr;
    QFontComboBox* m_fontBox = nullptr;
    QComboBox* m_sizeBox = nullptr;
    std::vector<std::vector<Panel>> m_categories;
    std::vector<int> m_quickCommands;
};

// The filter of the program dialogs: "Soubory typu " and the descriptions joined by ", ", "|", the
// patterns "*<ext>" joined by ";", "|", then "Všechny soubory (*.*)|*.*||"; one empty description with
// ".KP" when the tool chain offers no program kind. Indices without an extension are skipped.
std::string BuildFileFilter(toolchain_api::GetExtAndFileFilterFn getExtAndFileFilter);
// The same filter in the form of Qt's file dialogs ("text (patterns);;...").
QString ToQtFileFilter(const std::string& filter);

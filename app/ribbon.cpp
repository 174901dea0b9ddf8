// The command registry, the accelerator table, the ribbon built from tab bar, stacked panels of tool
// buttons on the shared actions and menus, and the file filter of the program dialogs.
#include "app/ribbon.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QFileInfo>
#include <QFontComboBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#include <set>

#include "core/script/number_text.h"

namespace {

// Labels of the commands: the ribbon's where it has one (the text after a line break is its key
// tip), else the menu's.
const std::map<int, const char*>& LabelTable()
{
    // Built once, on the first call, and shared after that. The texts are UTF-8, so they must be
    // read with fromUtf8; the bytes C2 A0 in some of them are no-break spaces. A hexadecimal
    // escape swallows any digit or letter from a to f that follows it, so a text that goes on with
    // such a character has to be split into two literals there. The keys 215 to 218 must stay the
    // numbers the constructor's look menu runs through.
    static const std::map<int, const char*> table = {
        {cmd::kNew, "Nový\nn"},
        {cmd::kOpen, "Otevřít\no"},
        {cmd::kClose, "Zavřít\nz"},
        {cmd::kSave, "Uložit\nu"},
        {cmd::kSaveAs, "Uložit jako\nj"},
        {cmd::kSaveAll, "Uložit vše\nv"},
        {cmd::kLoadWorkpiece, "Číst obrobek"},
        {cmd::kSaveWorkpiece, "Uložit obrobek jako"},
        {cmd::kPrint, "Tisk\nt"},
        {cmd::kPrintPreview, "Náhled\nh"},
        {cmd::kPrintSetup, "Nastavení tiskárny\ns"},
        {cmd::kExit, "Konec"},
        {cmd::kAbout, "O aplikaci Zelvo..."},
        {cmd::kPaste, "Vložit\nv"},
        {cmd::kCut, "Vyjmout\nx"},
        {cmd::kCopy, "Kopírovat\nc"},
        {cmd::kUndo, "Zpět\nz"},
        {cmd::kRedo, "Znovu\no"},
        {cmd::kFind, "Najít\nf"},
        {cmd::kReplace, "Nahradit\nh"},
        {cmd::kGoTo, "Přejít na\np"},
        {cmd::kRenumber, "Přečíslovat\nl"},
        {cmd::kComment, "Vytvořit komentář\nk"},
        {cmd::kUncomment, "Odstranit komentář\nt"},
        {cmd::kSelectAll, "Vybrat vše\na"},
        {cmd::kBookmarkSet, "Nastavit\nn"},
        {cmd::kBookmarkNext, "Další\nd"},
        {cmd::kBookmarkPrevious, "Předchozí\ne"},
        {cmd::kBookmarkClearAll, "Odstranit vše\ns"},
        {cmd::kBreakpoint, "Zarážka\nr"},
        {cmd::kInfo, "Info\ni"},
        {cmd::kSimStart, "|\xC2\xA0\xC2\xA0\xC2\xA0\xC2\xA0Start\xC2\xA0\xC2\xA0\xC2\xA0\xC2\xA0|\ns"},
        {cmd::kSimBreakAfterBlock, "Přerušit po bloku\np"},
        {cmd::kSimStop, "Zastavit\nz"},
        {cmd::kSimBlock, "Blok po bloku\nb"},
        {cmd::kSimStep, "Krokovat\nk"},
        {cmd::kSimFromCursor, "Start od kurzoru\nt"},
        {cmd::kSimToCursor, "Běh ke kurzoru\nh"},
        {cmd::kSimBlockFromCursor, "Blok po bloku od kruzoru\nl"},
        {cmd::kSimCurrentBlock, "Aktuální blok\na"},
        {cmd::kSimTest, "Test\ne"},
        {cmd::kToolsDialog, "Nástroje\nn"},
        {cmd::kSimDialog, "Simulace\nm"},
        {cmd::kMachineDialog, "Stroj\nj"},
        {cmd::kParamsDialog, "Parametry\nr"},
        {cmd::kCncFromCursor, "Od kurzoru"},
        {cmd::kCncTest, "Test"},
        {cmd::kCncStart, "(Běh\xC2\xA0programu)"},
        {cmd::kCncBreak, "| Přerušit |"},
        {cmd::kCncStop, "|  Stop  |"},
        {cmd::kEmergencyStop, "Havarijní stop "},
        {cmd::kSaveBeforeRun, "Uložit před startem"},
        {cmd::kCreateBackup, "Vytvořit záložní soubory .BAK"},
        {cmd::kModeSimulation, "Simulace"},
        {cmd::kModeContinuous, "Kontinuální"},
        {cmd::kModeBlock, "Blok po bloku"},
        {cmd::kModeManual, "Ruční řízení"},
        {cmd::kEditorMode, "Editor"},
        {cmd::kToggleOutput, "Okno ladění a chybových zpráv"},
        {cmd::kToggleHelp, "Nápověda"},
        {cmd::kArrange, "Uspořádat"},
        {cmd::kHelpContents, "Obsah"},
        {215, "Modrý"},
        {216, "Černý"},
        {217, "Stříbrný"},
        {218, "Aqua"},
    };
    return table;
}

// The commands whose actions carry a check mark.
bool IsCheckable(int command)
{
    switch (command) {
    case cmd::kCncFromCursor:
    case cmd::kModeSimulation:
    case cmd::kModeContinuous:
    case cmd::kModeBlock:
    case cmd::kModeManual:
    case cmd::kEditorMode:
    case cmd::kSaveBeforeRun:
    case cmd::kCreateBackup:
    case cmd::kToggleOutput:
    case cmd::kToggleHelp:
    case cmd::kInfo:
        return true;
    default:
        // The looks form a closed range of numbers, so both ends count as checkable.
        return command >= cmd::kLookFirst && command <= cmd::kLookLast;
    }
}

// The commands the ribbon shows as small buttons, stacked up to three in a column; the others are
// large buttons standing the band's height.
bool IsSmallButton(int command)
{
    // Membership decides size alone; place and order come from the panel lists given to
    // AddCategory. The two switches of the settings category are not listed, because
    // BuildSettingsCategory asks MakeButton for small buttons itself.
    static const std::set<int> small = {
        cmd::kGoTo,
        cmd::kRenumber,
        cmd::kComment,
        cmd::kUncomment,
        cmd::kSelectAll,
        cmd::kBookmarkNext,
        cmd::kBookmarkPrevious,
        cmd::kBookmarkClearAll,
        cmd::kSimBlock,
        cmd::kSimStep,
        cmd::kSimFromCursor,
        cmd::kSimToCursor,
        cmd::kSimBlockFromCursor,
        cmd::kSimCurrentBlock,
    };
    return small.contains(command);
}
// AddCategory opens a new column at this count: the six small commands from kSimBlock to
// kSimCurrentBlock fill two columns of three.
constexpr int kSmallButtonsPerColumn = 3;

// The part before the first line break is what the user sees: "Uložit\nu" has its break at index 6
// and gives "Uložit". A label without a break comes back whole.
QString StripKeyTip(const QString& label)
{
    const qsizetype br = label.indexOf(QLatin1Char('\n'));
    return br < 0 ? label : label.left(br);
}

constexpr int kAppButtonSize = 45;

// BuildSettingsCategory preselects an entry by its index, kSizeItem, so inserting or removing a
// size before that entry changes the preselected one.
constexpr const char* kSizes[] = {"8",  "9",  "10", "11", "12", "14", "16", "18",
                                  "20", "22", "24", "26", "28", "36", "48", "72"};

}  // namespace

// A command may have several keys, as undo has Ctrl+Z and Alt+Backspace, but a key may stand here
// once: Qt treats two active shortcuts with the same key in one window as ambiguous and then
// activates neither.
const std::vector<Accelerator>& AcceleratorTable()
{
    static const std::vector<Accelerator> table = {
        {"Ctrl+A", cmd::kSelectAll},
        {"Ctrl+Z", cmd::kUndo},
        {"Alt+Backspace", cmd::kUndo},
        {"Ctrl+B", cmd::kModeBlock},
        {"Ctrl+Y", cmd::kRedo},
        {"Ctrl+C", cmd::kCopy},
        {"Ctrl+Ins", cmd::kCopy},
        {"Ctrl+X", cmd::kCut},
        {"Shift+Del", cmd::kCut},
        {"Ctrl+V", cmd::kPaste},
        {"Shift+Ins", cmd::kPaste},
        {"Ctrl+W", cmd::kClose},
        {"Ctrl+E", cmd::kEditorMode},
        {"Ctrl+F", cmd::kFind},
        {"Ctrl+G", cmd::kModeSimulation},
        {"Alt+G", cmd::kSimDialog},
        {"Ctrl+Alt+G", cmd::kMachineDialog},
        {"Ctrl+H", cmd::kReplace},
        {"Ctrl+I", cmd::kInfo},
        {"Ctrl+L", cmd::kToggleOutput},
        {"Ctrl+N", cmd::kModeContinuous},
        {"Ctrl+O", cmd::kOpen},
        {"Ctrl+P", cmd::kPrint},
        {"Ctrl+Q", cmd::kToolsDialog},
        {"Ctrl+R", cmd::kModeManual},
        {"Ctrl+S", cmd::kSave},
        {"Ctrl+Shift+S", cmd::kSaveAll},
        {"Ctrl+T", cmd::kCncTest},
        {"Ctrl+U", cmd::kParamsDialog},
        {"Esc", cmd::kSimBreakAfterBlock},
        {"F1", cmd::kToggleHelp},
        {"F2", cmd::kBookmarkNext},
        {"Ctrl+F2", cmd::kBookmarkSet},
        {"Shift+F2", cmd::kBookmarkPrevious},
        {"Ctrl+Shift+F2", cmd::kBookmarkClearAll},
        {"F3", cmd::kFindNext},
        {"F5", cmd::kEmergencyStop},
        {"Shift+F5", cmd::kSimStop},
        {"F7", cmd::kSimStep},
        {"F8", cmd::kSimBlock},
        {"Ctrl+F8", cmd::kBreakpoint},
        {"F9", cmd::kSimStart},
        {"Ctrl+F9", cmd::kSimTest},
        {"F11", cmd::kCncStart},
        {"F12", cmd::kCncBreak},
        {"Ins", cmd::kOverwrite},
    };
    return table;
}

// Gives one code per table row in the table's order, so a command with two keys yields two codes.
std::vector<int> AcceleratorKeyCodes()
{
    std::vector<int> codes;
    // Index 0 takes the first key press of the sequence, which is enough as long as the rows hold
    // single presses. Key and modifiers are packed into one int: Ctrl+A becomes 0x04000000 | 0x41
    // = 0x04000041.
    for (const Accelerator& accelerator : AcceleratorTable())
        codes.push_back(QKeySequence(QString::fromLatin1(accelerator.key))[0].toCombined());
    return codes;
}

// A command without a table entry, such as kFindNext, gets an empty label and no error; its action
// then has no text until a command state supplies one.
QString CommandLabel(int command)
{
    const auto& table = LabelTable();
    const auto it = table.find(command);
    return it == table.end() ? QString() : StripKeyTip(QString::fromUtf8(it->second));
}

// Keeps a second action in step with a registry action without sharing the object. Enabled and
// checked follow continuously, checkable is copied once, and the text is not touched. The shared
// action must live as long as the follower can still be triggered, since the lambda holds its bare
// pointer.
void FollowSharedAction(QAction* follower, QAction* shared)
{
    follower->setCheckable(shared->isCheckable());
    const auto follow = [follower, shared] {
        follower->setEnabled(shared->isEnabled());
        follower->setChecked(shared->isChecked());
    };
    // The follower is the context object, so Qt drops the connection when the follower is deleted.
    QObject::connect(shared, &QAction::changed, follower, follow);
    // After the click's own toggle and the command it ran: the shared state may not have changed.
    QObject::connect(follower, &QAction::triggered, follower, follow);
    // The signals report later changes only, so the present state has to be copied once here.
    follow();
}

// ---- CCommandRegistry ----

CCommandRegistry::CCommandRegistry(QObject* parent) : QObject(parent) {}

// Creates the command's action on first request and hands out the same one afterwards. Buttons,
// menus and the quick access bar therefore share one enabled state, check mark and text. The
// registry is its parent and owns it, so callers must not delete it.
QAction* CCommandRegistry::Action(int command)
{
    if (QAction* action = m_actions.value(command))
        return action;
    auto* action = new QAction(CommandLabel(command), this);
    // CRibbon::CommandButton recognises a button by this number.
    action->setData(command);
    action->setCheckable(IsCheckable(command));
    action->setEnabled(false);  // until the first update says otherwise
    // The action does not call the handler directly: Trigger checks the state again and refreshes
    // the states afterwards, the same way as for a key.
    connect(action, &QAction::triggered, this, [this, command] { Trigger(command); });
    m_actions.insert(command, action);
    // Marks the action for the next UpdateStates, which would otherwise pass over it while the
    // context stays the same.
    m_fresh.append(command);
    return action;
}

// A second call for the same command replaces its handler. The action stays disabled until the
// next UpdateStates.
void CCommandRegistry::SetHandler(int command, std::function<void()> handler)
{
    // Makes sure the action exists before the number can stand in m_fresh, because UpdateStates
    // uses the action it looks up there without testing for null.
    Action(command);
    m_handlers.insert(command, std::move(handler));
    if (!m_fresh.contains(command))
        m_fresh.append(command);  // a handler makes an action enabled
}

// Brings the actions in line with the program's state. The context is read once, so one pass
// judges all actions by the same snapshot, and an unchanged context limits the work to the actions
// in m_fresh. A state that depends on something outside CommandContext would therefore not be
// noticed here.
void CCommandRegistry::UpdateStates()
{
    const CommandContext context = m_context ? m_context() : CommandContext{};
    const auto update = [&](int command, QAction* action) {
        const CommandState state = QueryCommandState(command, context);
        // Both conditions are needed: a command that its state allows but nobody handles stays
        // grey.
        action->setEnabled(state.enabled && m_handlers.contains(command));
        if (action->isCheckable())
            action->setChecked(state.checked);
        // An empty state text means that the action keeps the text it has.
        if (!state.text.empty()) {
            const QString text = StripKeyTip(QString::fromStdString(state.text));
            if (action->text() != text)  // set only when it changes
                action->setText(text);
        }
    };
    // Before the first pass m_updatedFor holds no value, so that pass takes the full branch.
    if (m_updatedFor && *m_updatedFor == context) {
        // Nothing the states depend on changed: only the new actions need theirs.
        for (int command : std::as_const(m_fresh))
            update(command, m_actions.value(command));
    } else {
        for (auto it = m_actions.begin(); it != m_actions.end(); ++it)
            update(it.key(), it.value());
        m_updatedFor = context;
    }
    // Holds for both branches, since the full pass has covered the new actions as well.
    m_fresh.clear();
}

// Actions and accelerators both come through here. False means that nothing ran, either for want
// of a handler or because the command is disabled now.
bool CCommandRegistry::Trigger(int command)
{
    // This is a copy, so a handler that calls SetHandler for its own command does not destroy the
    // function that is still running.
    const auto handler = m_handlers.value(command);
    if (!handler)
        return false;
    // The state is asked for anew: an action's enabled flag dates from the last UpdateStates, and
    // a key press does not consult the action at all.
    const CommandContext context = m_context ? m_context() : CommandContext{};
    if (!QueryCommandState(command, context).enabled)
        return false;
    handler();
    // The states are refreshed before the signal goes out, so receivers of commandRun find the
    // actions already updated.
    UpdateStates();
    emit commandRun(command);
    return true;
}

// The keys are separate QShortcut objects, not shortcuts of the actions, which lets one command
// have several keys. The window becomes their parent and owns them. Calling this twice for one
// window would register each key twice and make it ambiguous.
void CCommandRegistry::InstallAccelerators(QWidget* window)
{
    for (const Accelerator& accelerator : AcceleratorTable()) {
        auto* shortcut = new QShortcut(QKeySequence(QString::fromLatin1(accelerator.key)), window);
        shortcut->setContext(Qt::WindowShortcut);
        const int command = accelerator.command;
        connect(shortcut, &QShortcut::activated, this, [this, command] { Trigger(command); });
        m_shortcuts.push_back(shortcut);
    }
}

// ---- CRibbon ----

CRibbon::CRibbon(CCommandRegistry& registry, QWidget* parent) : QWidget(parent), m_registry(registry)
{
    setObjectName(QStringLiteral("Ribbon"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* top = new QHBoxLayout;
    layout->addLayout(top);
    // AddCategory and BuildSettingsCategory put their pages here and their tabs into m_tabs, so
    // both widgets must exist before the first category is added.
    m_pages = new QStackedWidget(this);

    // The ribbon's font is at least 14 pixels high.
    QFont ribbonFont = font();
    // QFontInfo reports the size really used; QFont::pixelSize gives -1 for a font set in points.
    // The font must be settled before the buttons are made, because they inherit it and the
    // application button's width is measured with it.
    if (QFontInfo(ribbonFont).pixelSize() < 14) {
        ribbonFont.setPixelSize(14);
        setFont(ribbonFont);
    }

    m_appButton = new QToolButton(this);
    m_appButton->setText(QStringLiteral("Dokument"));
    m_appButton->setPopupMode(QToolButton::InstantPopup);
    // 45 pixels high and at least as wide; wider when its caption needs it, which it never clips.
    m_appButton->setFixedHeight(kAppButtonSize);
    m_appButton->setMinimumWidth(std::max(kAppButtonSize, m_appButton->sizeHint().width()));
    BuildApplicationMenu();
    m_appButton->setMenu(m_appMenu);
    top->addWidget(m_appButton);

    m_quickAccess = new QToolBar(this);
    m_quickAccess->setObjectName(QStringLiteral("QuickAccess"));
    // The list is kept as a member so that QuickAccessCommands reports the commands the bar was
    // built from.
    m_quickCommands = {cmd::kOpen, cmd::kSave, cmd::kSaveAll, cmd::kPrint, cmd::kUndo};
    for (int command : m_quickCommands)
        m_quickAccess->addAction(m_registry.Action(command));
    top->addWidget(m_quickAccess);

    m_tabs = new QTabBar(this);
    top->addWidget(m_tabs, 1);

    m_lookButton = new QToolButton(this);
    m_lookButton->setText(QStringLiteral("Vzhled"));
    m_lookButton->setToolTip(QString::fromUtf8("Změna vzhledu aplikace"));
    m_lookButton->setStatusTip(QStringLiteral("Vyberte jedno barevné schéma"));
    m_lookButton->setPopupMode(QToolButton::InstantPopup);
    m_lookMenu = new QMenu(m_lookButton);
    // An action group is exclusive by default, so checking one look clears the mark of the others.
    auto* looks = new QActionGroup(m_lookMenu);
    for (int look = 215; look <= 218; ++look) {
        QAction* action = m_registry.Action(look);
        looks->addAction(action);
        m_lookMenu->addAction(action);
    }
    m_lookButton->setMenu(m_lookMenu);
    top->addWidget(m_lookButton);
    layout->addWidget(m_pages);

    // A category's number is its place in the order of these calls, counted from 0, and it indexes
    // m_categories, the pages and the tabs alike. Inserting a category shifts the numbers of those
    // after it. A 0 among the commands stands for a separator line.
    AddCategory(
        QString::fromUtf8("Editace"),
        {{QString::fromUtf8("Schránka"), {cmd::kPaste, cmd::kCut, cmd::kCopy}},
         {QString::fromUtf8("Úpravy"), {cmd::kUndo, cmd::kRedo, cmd::kFind, cmd::kReplace, cmd::kGoTo, cmd::kRenumber}},
         {QStringLiteral("Text"), {cmd::kComment, cmd::kUncomment, cmd::kSelectAll}},
         {QString::fromUtf8("Záložky"),
          {cmd::kBookmarkSet, cmd::kBookmarkNext, cmd::kBookmarkPrevious, cmd::kBookmarkClearAll}},
         {QString::fromUtf8("Ladění"), {cmd::kBreakpoint}},
         {QString::fromUtf8("Nápověda"), {cmd::kInfo}}},
        {});
    // The first panel shows a large start button, a line, two large buttons, a line, two columns
    // of three small buttons, a line and the large test button.
    AddCategory(
        QStringLiteral("Simulace"),
        {{QStringLiteral("Program"),
          {cmd::kSimStart, 0, cmd::kSimBreakAfterBlock, cmd::kSimStop, 0, cmd::kSimBlock, cmd::kSimStep,
           cmd::kSimFromCursor, cmd::kSimToCursor, cmd::kSimBlockFromCursor, cmd::kSimCurrentBlock, 0, cmd::kSimTest}},
         {QString::fromUtf8("Nastavení"),
          {cmd::kToolsDialog, cmd::kSimDialog, 0, cmd::kMachineDialog, cmd::kParamsDialog}}},
        {});
    // Two zeros in a row draw two lines. The panel without caption or commands still counts, so
    // the panel "Stroj" has index 2.
    AddCategory(QStringLiteral("CNC"),
                {{QString::fromUtf8("Nastavení"), {cmd::kToolsDialog, cmd::kParamsDialog, 0, cmd::kMachineDialog}},
                 {QString(), {}},
                 {QStringLiteral("Stroj"),
                  {cmd::kCncFromCursor, cmd::kCncTest, 0, 0, cmd::kCncStart, 0, cmd::kCncBreak, 0, 0, cmd::kCncStop, 0,
                   0, cmd::kEmergencyStop, 0, 0}}},
                {});
    BuildSettingsCategory();
    m_pages->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Connected after the tabs were added, because a tab bar already reports a change when it
    // receives its first tab.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        m_pages->setCurrentIndex(index);
        FitBandHeight();
    });
    ActivateCategory(kSettings);
    // The band is never narrower than its widest category: the frame grows rather than clip captions.
    int widest = 0;
    // Measured once, so this has to stay after the last category is added.
    for (int i = 0; i < m_pages->count(); ++i)
        widest = std::max(widest, m_pages->widget(i)->minimumSizeHint().width());
    m_pages->setMinimumWidth(widest);
}

// The button takes its text, enabled state and check mark from the shared action and follows them,
// so nobody needs to update buttons one by one.
QToolButton* CRibbon::MakeButton(int command, bool large, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setDefaultAction(m_registry.Action(command));
    button->setToolButtonStyle(large ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    // A narrow window does not squeeze a caption into a clipped one.
    button->setSizePolicy(QSizePolicy::Fixed, large ? QSizePolicy::Expanding : QSizePolicy::Fixed);
    return button;
}

// Turns each panel into a group with a row of buttons above its caption. Large buttons and
// separators go straight into the row, while small ones collect in columns within it. The last
// parameter is not used.
QWidget* CRibbon::AddCategory(const QString& label, const std::vector<Panel>& panels, const std::vector<bool>&)
{
    // Recorded with the separators, at the index that the page and the tab get below;
    // PanelCaptions and PanelCommands read it instead of the widgets.
    m_categories.push_back(panels);
    auto* page = new QWidget(m_pages);
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(2, 2, 2, 2);
    for (const Panel& panel : panels) {
        auto* group = new QWidget(page);
        auto* column = new QVBoxLayout(group);
        column->setContentsMargins(2, 0, 2, 0);
        auto* buttons = new QHBoxLayout;
        QVBoxLayout* smallColumn = nullptr;  // the column that takes the next small button
        int inColumn = 0;
        for (int command : panel.commands) {
            if (command == 0) {
                auto* separator = new QFrame(group);
                separator->setFrameShape(QFrame::VLine);
                buttons->addWidget(separator);
                // A separator closes the open column, so the next small button starts a new one to
                // the right of the line.
                smallColumn = nullptr;
            } else if (IsSmallButton(command)) {
                // In "Záložky" the large kBookmarkSet leaves no column open, kBookmarkNext opens
                // one, and the two after it bring inColumn to 3; a fourth small button would open
                // a second column.
                if (!smallColumn || inColumn == kSmallButtonsPerColumn) {
                    smallColumn = new QVBoxLayout;
                    smallColumn->setSpacing(0);
                    buttons->addLayout(smallColumn);
                    inColumn = 0;
                }
                smallColumn->addWidget(MakeButton(command, false, group));
                ++inColumn;
            } else {
                buttons->addWidget(MakeButton(command, true, group));
                smallColumn = nullptr;
            }
        }
        // Only a column still open at the panel's end is filled up. "Úpravy" ends with two small
        // buttons, so inColumn is 2 and one stretch is added; a full column gets none.
        if (smallColumn) {
            while (inColumn++ < kSmallButtonsPerColumn)
                smallColumn->addStretch();  // a short last column starts at the top
        }
        // The buttons take the band's height, so the captions of all panels stand on one line.
        column->addLayout(buttons, 1);
        auto* caption = new QLabel(panel.caption, group);
        caption->setAlignment(Qt::AlignCenter);
        column->addWidget(caption);
        row->addWidget(group);
    }
    // Takes the spare width, so the panels stay together at the left.
    row->addStretch();
    m_pages->addWidget(page);
    m_tabs->addTab(label);
    return page;
}

// Built by hand because its panel holds two boxes that AddCategory cannot make. It has to do the
// same bookkeeping: one entry in m_categories, one page and one tab, or the category numbers would
// drift apart.
void CRibbon::BuildSettingsCategory()
{
    // The font name and size are listed as commands though they are boxes, so PanelCommands names
    // them while CommandButton finds no button for them.
    m_categories.push_back(
        {{QStringLiteral("Editor"), {cmd::kFontName, cmd::kFontSize, cmd::kSaveBeforeRun, cmd::kCreateBackup}}});
    auto* page = new QWidget(m_pages);
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(2, 2, 2, 2);
    auto* group = new QWidget(page);
    auto* column = new QVBoxLayout(group);
    column->setContentsMargins(2, 0, 2, 0);
    // The boxes above, the two switches beside them: as high as the other categories' bands.
    auto* boxes = new QHBoxLayout;
    auto* fields = new QVBoxLayout;
    m_fontBox = new QFontComboBox(group);
    m_fontBox->setObjectName(QStringLiteral("FontBox"));
    m_fontBox->setFontFilters(QFontComboBox::MonospacedFonts);
    m_fontBox->setMinimumWidth(70);
    m_sizeBox = new QComboBox(group);
    m_sizeBox->setObjectName(QStringLiteral("SizeBox"));
    // Must come before the returnPressed connection below, because a combo box has no line edit
    // until it is editable.
    m_sizeBox->setEditable(true);
    m_sizeBox->setInsertPolicy(QComboBox::NoInsert);  // a typed size is applied, not kept in the list
    for (const char* size : kSizes)
        m_sizeBox->addItem(QString::fromLatin1(size));
    m_sizeBox->setCurrentIndex(kSizeItem);
    m_sizeBox->setMinimumWidth(39);
    boxes->addWidget(m_fontBox);
    boxes->addWidget(m_sizeBox);
    fields->addLayout(boxes);
    fields->addStretch();
    auto* switches = new QVBoxLayout;
    switches->addWidget(MakeButton(cmd::kSaveBeforeRun, false, group));
    switches->addWidget(MakeButton(cmd::kCreateBackup, false, group));
    switches->addStretch();
    auto* fieldsAndSwitches = new QHBoxLayout;
    fieldsAndSwitches->addLayout(fields);
    fieldsAndSwitches->addLayout(switches);
    column->addLayout(fieldsAndSwitches, 1);
    auto* caption = new QLabel(QStringLiteral("Editor"), group);
    caption->setAlignment(Qt::AlignCenter);
    column->addWidget(caption);
    row->addWidget(group);
    row->addStretch();
    m_pages->addWidget(page);
    m_tabs->addTab(QStringLiteral("Nastavit"));
    // This signal is also sent when the program changes the font, which is why ShowFont blocks it.
    connect(m_fontBox, &QFontComboBox::currentFontChanged, this,
            [this](const QFont& f) { emit fontChosen(f.family()); });
    // Sent when the user picks an item, not when the program sets the text. A typed size outside
    // the list activates no item, so the Enter key is connected separately below. Receivers get
    // the raw text, which may be no number.
    connect(m_sizeBox, &QComboBox::activated, this, [this](int) { emit sizeChosen(m_sizeBox->currentText()); });
    connect(m_sizeBox->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { emit sizeChosen(m_sizeBox->currentText()); });
}

// Must run before the constructor attaches m_appMenu to the button. The submenu for recent files
// is made empty here and filled by SetRecentFiles.
void CRibbon::BuildApplicationMenu()
{
    m_appMenu = new QMenu(QStringLiteral("Dokument"), this);
    for (int command :
         {cmd::kNew, cmd::kOpen, cmd::kClose, 0, cmd::kSave, cmd::kSaveAs, cmd::kSaveAll, 0, cmd::kLoadWorkpiece,
          cmd::kSaveWorkpiece, 0, cmd::kPrint, cmd::kPrintPreview, cmd::kPrintSetup}) {
        if (command == 0)
            m_appMenu->addSeparator();
        else
            m_appMenu->addAction(m_registry.Action(command));
    }
    m_recentMenu = m_appMenu->addMenu(QString::fromUtf8("Poslední dokumenty"));
    m_appMenu->addSeparator();
    m_appMenu->addAction(m_registry.Action(cmd::kAbout));
    m_appMenu->addAction(m_registry.Action(cmd::kExit));
}

// Replaces the whole submenu. Clearing it deletes the old entries, which belong to this menu
// alone, so no pointer to one may be kept across a call. An empty list greys the submenu.
void CRibbon::SetRecentFiles(const QStringList& paths)
{
    m_recentMenu->clear();
    int number = 1;
    for (const QString& path : paths) {
        // The first path "C:/nc/a.KP" shows as "&1 a.KP", with 1 as its access key. The file name
        // is filled in last, so a "%1" inside it is left alone.
        QAction* action =
            m_recentMenu->addAction(QStringLiteral("&%1 %2").arg(number++).arg(QFileInfo(path).fileName()));
        action->setToolTip(path);
        // The lambda keeps its own copy of the full path, because the entry's text holds just the
        // file name.
        connect(action, &QAction::triggered, this, [this, path] { emit recentFileChosen(path); });
    }
    m_recentMenu->setEnabled(!paths.isEmpty());
}

// A number outside the tabs is ignored and the open category stays.
void CRibbon::ActivateCategory(int category)
{
    if (category >= 0 && category < m_tabs->count()) {
        m_tabs->setCurrentIndex(category);
        // Set directly as well, because the tab bar sends no change when the category is already
        // current.
        m_pages->setCurrentIndex(category);
        FitBandHeight();
    }
}

void CRibbon::FitBandHeight()
{
    // As high as the tallest category: the work area below keeps its height whichever tab is open.
    int height = 0;
    // Hidden pages are measured too. The measuring is repeated at every tab change, since command
    // states can alter captions and with them the heights.
    for (int i = 0; i < m_pages->count(); ++i)
        height = std::max(height, m_pages->widget(i)->sizeHint().height());
    m_pages->setFixedHeight(height);
}

int CRibbon::BandHeight() const
{
    return m_pages->height();
}

// Searches the category pages, not the quick access bar. A command may stand in several
// categories, as kToolsDialog does in "Simulace" and "CNC"; one of its buttons is returned then.
// The result is null when no page has such a button.
QToolButton* CRibbon::CommandButton(int command) const
{
    for (QToolButton* button : m_pages->findChildren<QToolButton*>()) {
        if (button->defaultAction() && button->defaultAction()->data().toInt() == command)
            return button;
    }
    return nullptr;
}

int CRibbon::ActiveCategory() const
{
    return m_tabs->currentIndex();
}

int CRibbon::CategoryCount() const
{
    return m_tabs->count();
}

QString CRibbon::CategoryLabel(int category) const
{
    return m_tabs->tabText(category);
}

// Captions come in panel order, with an empty string for the panel without a caption, so positions
// match the panel index of PanelCommands. An unknown category gives an empty list.
QStringList CRibbon::PanelCaptions(int category) const
{
    QStringList captions;
    if (category >= 0 && category < int(m_categories.size())) {
        for (const Panel& panel : m_categories[size_t(category)])
            captions << panel.caption;
    }
    return captions;
}

// Separators are left out: the first panel of "CNC" is stored with four entries and gives three
// commands. An index out of range gives an empty list, the same as a panel without commands.
std::vector<int> CRibbon::PanelCommands(int category, int panel) const
{
    if (category < 0 || category >= int(m_categories.size()) || panel < 0 ||
        panel >= int(m_categories[size_t(category)].size()))
        return {};
    std::vector<int> commands;
    for (int command : m_categories[size_t(category)][size_t(panel)].commands) {
        if (command != 0)
            commands.push_back(command);
    }
    return commands;
}

std::vector<int> CRibbon::QuickAccessCommands() const
{
    return m_quickCommands;
}

// Reads the text shown, not the selected item, so a size typed by hand counts even when the list
// lacks it.
int CRibbon::SizeBoxValue() const
{
    return numtext::ParseDecimalPrefix(m_sizeBox->currentText().trimmed().toStdString());
}

// Changes the shown text alone; the list and its selected item stay as they are.
void CRibbon::SetSizeBoxText(const QString& text)
{
    m_sizeBox->setEditText(text);
}

void CRibbon::ShowFont(const QString& face, int size)
{
    // Showing is no choice: the boxes say nothing about it.
    const QSignalBlocker blockFace(m_fontBox);
    // Both blockers last until the end of the method, so the signals work again as soon as it
    // returns.
    const QSignalBlocker blockSize(m_sizeBox);
    m_fontBox->setCurrentFont(QFont(face));
    SetSizeBoxText(QString::number(size));
}

// ---- file filter ----

std::string BuildFileFilter(toolchain_api::GetExtAndFileFilterFn getExtAndFileFilter)
{
    // Collects both halves of the first filter entry side by side. With ".A" described as "first"
    // and ".B" as "second" the result begins "Soubory typu first, second|*.A;*.B|".
    std::string descriptions;
    std::string patterns;
    if (getExtAndFileFilter) {
        // The numbers 0 to 99 are all asked for, because an unused one in between is skipped and
        // does not end the list.
        for (int i = 0; i < 100; ++i) {
            // A fresh string for each number, so a description cannot carry over to the next one.
            std::string description;
            const char* extension = getExtAndFileFilter(i, &description);
            if (!extension || !*extension)
                continue;
            // The separators depend on the patterns, which are never empty after the first hit,
            // whereas a description may be.
            if (!patterns.empty()) {
                descriptions += ", ";
                patterns += ";";
            }
            descriptions += description;
            patterns += std::string("*") + extension;
        }
    }
    if (patterns.empty())
        patterns = "*.KP";
    // Bars separate descriptions from patterns, and the double bar marks the end, where
    // ToQtFileFilter stops.
    return "Soubory typu " + descriptions + "|" + patterns + "|Všechny soubory (*.*)|*.*||";
}

// Turns the bar-separated filter into Qt's form: "A|*.X;*.Y|B (*.*)|*.*||" becomes "A (*.X *.Y);;B
// (*.*)".
QString ToQtFileFilter(const std::string& filter)
{
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    QStringList entries;
    // Description and pattern are taken in pairs. The example splits into six parts, the last two
    // empty because of the closing double bar, and that empty pair ends the loop. A single part
    // left over at the end is ignored.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty() && parts[i + 1].isEmpty())
            break;
        QString patterns = parts[i + 1];
        // Qt expects spaces between the patterns inside the parentheses.
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        QString text = parts[i];
        // A description that already shows its patterns keeps them; Qt reads the last parentheses.
        if (!text.endsWith(QLatin1Char(')')))
            text += QStringLiteral(" (") + patterns + QLatin1Char(')');
        entries << text;
    }
    return entries.join(QStringLiteral(";;"));
}

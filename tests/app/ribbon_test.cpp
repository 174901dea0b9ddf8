// The command surface: the file filter of the program dialogs, the accelerator table, the ribbon's
// categories and boxes, and the registry that enables, checks and relabels the shared actions.
#include "app/ribbon.h"

#include "app/looks.h"

#include <QAction>
#include <QComboBox>
#include <QFontComboBox>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QSet>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>
#include <set>

namespace {

// These tests drive the command surface without the program's frame. A fake tool-chain callback
// names the program kinds, and a fixture gives a command registry a context that the tests edit
// directly. A test changes the context, asks for an update and reads the shared actions, while
// handlers record which commands ran. The ribbon, the tool bar and the accelerator keys are tested
// against that same registry, so they must show or obey its states. The last tests run the file
// commands through recording hooks and reuse the fake callback, whose call counter is shared by
// the whole file.
int g_filterCalls = 0;

// Stands in for the tool chain's list of program kinds, which has gaps: the kinds sit at indices 0
// and 7. A null return means there is no kind at that index. Index 1 leaves the filter text
// untouched where the default case clears it, so the caller has to go by the returned pointer and
// not by the text.
const char* FakeExtAndFilter(int index, std::string* filter)
{
    ++g_filterCalls;
    switch (index) {
    case 0:
        *filter = "Program CNC";
        return ".KP";
    case 1:
        return nullptr;  // skipped, and the later indices are still asked
    case 7:
        *filter = "Merkan";
        return ".MERKAN";
    default:
        filter->clear();
        return nullptr;
    }
}

TEST(FileFilter, JoinsTheProgramKindsOfTheToolChain)
{
    // The counter is global and the file command tests below also build filters through this fake,
    // so it starts from zero here.
    g_filterCalls = 0;
    const std::string filter = BuildFileFilter(&FakeExtAndFilter);
    // Names are joined with a comma and patterns with a semicolon: ".KP" and ".MERKAN" become
    // "*.KP;*.MERKAN". Labels and patterns alternate between bars, and a double bar ends the list.
    EXPECT_EQ(filter, "Soubory typu Program CNC, Merkan|*.KP;*.MERKAN|Všechny soubory (*.*)|*.*||");
    // Exactly 100 calls, so neither the null at index 1 nor the run of nulls after index 7 ends
    // the asking.
    EXPECT_EQ(g_filterCalls, 100);
    // In Qt's form the patterns move into parentheses, separated by spaces, and ";;" separates the
    // filters. The label for all files already carries its "(*.*)", which must not appear twice.
    EXPECT_EQ(ToQtFileFilter(filter),
              QString::fromUtf8("Soubory typu Program CNC, Merkan (*.KP *.MERKAN);;Všechny soubory (*.*)"));
    // Without a callback the filter falls back to "*.KP" with no kind named in the label.
    EXPECT_EQ(BuildFileFilter(nullptr), "Soubory typu |*.KP|Všechny soubory (*.*)|*.*||");
}

TEST(Accelerators, TableBindsEachKeyOnce)
{
    struct Case {
        const char* key;
        int command;
    };
    const Case expected[] = {
        {"Ctrl+A", cmd::kSelectAll},
        {"Alt+Backspace", cmd::kUndo},
        {"Shift+Del", cmd::kCut},
        {"Ctrl+Alt+G", cmd::kMachineDialog},
        {"Esc", cmd::kSimBreakAfterBlock},
        {"F1", cmd::kToggleHelp},
        {"Ctrl+Shift+F2", cmd::kBookmarkClearAll},
        {"Shift+F5", cmd::kSimStop},
        {"F9", cmd::kSimStart},
        {"Ctrl+F9", cmd::kSimTest},
        {"F11", cmd::kCncStart},
        {"F12", cmd::kCncBreak},
        {"Ins", cmd::kOverwrite},
        {"Ctrl+U", cmd::kParamsDialog},
        {"Ctrl+R", cmd::kModeManual},
    };
    const auto& table = AcceleratorTable();
    // The exact size makes an added or removed accelerator fail here until the number is changed
    // with it.
    EXPECT_EQ(table.size(), 46u);
    for (const Case& c : expected) {
        const auto it =
            std::find_if(table.begin(), table.end(), [&](const Accelerator& a) { return std::string(a.key) == c.key; });
        // Ends the test on a missing key, because the next line dereferences the iterator.
        ASSERT_NE(it, table.end()) << c.key;
        EXPECT_EQ(it->command, c.command) << c.key;
    }
    // Holds parsed sequences and not their spelling, so "Ctrl+Shift+F2" and "Shift+Ctrl+F2" would
    // count as the same key.
    QSet<QKeySequence> keys;
    for (const Accelerator& a : table) {
        const QKeySequence sequence(QString::fromLatin1(a.key));
        EXPECT_FALSE(sequence.isEmpty()) << a.key;
        EXPECT_FALSE(keys.contains(sequence)) << a.key;
        keys.insert(sequence);
    }
}

// Ten commands get a handler that appends their id to the list of commands run. Any other command
// has none until a test adds one, and its action stays disabled whatever the context says.
class RegistryTest : public ::testing::Test {
protected:
    RegistryTest()
    {
        context.ready = true;
        context.workMode = kWorkManual;
        context.hasActiveEditor = true;
        // The provider reads the member each time it is called and returns a copy, so a test only
        // has to change the context before the next update or trigger.
        registry.SetContextProvider([this] { return context; });
        for (int command : {cmd::kNew, cmd::kOpen, cmd::kSave, cmd::kSaveAll, cmd::kCncStart, cmd::kModeManual,
                            cmd::kModeBlock, cmd::kEditorMode, cmd::kSimBreakAfterBlock, cmd::kCncTest})
            registry.SetHandler(command, [this, command] { ran.push_back(command); });
    }
    // Declared before the registry and so destroyed after it, which keeps it alive as long as the
    // provider that reads it.
    CommandContext context;
    CCommandRegistry registry;
    // Command ids in the order they ran. A refused command leaves no entry.
    std::vector<int> ran;
};

// The frame's timer asks for an update every tick: with the context unchanged the actions are left
// alone (a state set behind the registry's back shows it), but one made or handled since is set.
TEST_F(RegistryTest, UnchangedContextSetsOnlyNewCommands)
{
    // The first update sets every action and gives the later ones a context to compare with.
    registry.UpdateStates();
    ASSERT_TRUE(registry.Action(cmd::kSave)->isEnabled());
    registry.Action(cmd::kSave)->setEnabled(false);  // behind the registry's back
    registry.SetHandler(cmd::kSelectAll, [] {});     // new since the update, enabled in this context
    registry.Action(cmd::kPrint);                    // made since, without a handler
    registry.UpdateStates();
    EXPECT_FALSE(registry.Action(cmd::kSave)->isEnabled()) << "the unchanged context skipped it";
    EXPECT_TRUE(registry.Action(cmd::kSelectAll)->isEnabled()) << "a new command is set all the same";
    EXPECT_FALSE(registry.Action(cmd::kPrint)->isEnabled()) << "no handler";

    registry.SetHandler(cmd::kPrint, [] {});  // a handler for an action that exists
    registry.UpdateStates();
    EXPECT_TRUE(registry.Action(cmd::kPrint)->isEnabled());

    // A different work mode makes the context unequal to the last one, so the update reaches Save
    // again and undoes the state set by hand above.
    context.workMode = kWorkContinuous;
    registry.UpdateStates();
    EXPECT_TRUE(registry.Action(cmd::kSave)->isEnabled()) << "a changed context sets every action";
    EXPECT_TRUE(registry.Action(cmd::kOpen)->isEnabled()) << "Open is offered outside manual mode";

    registry.SetHandler(cmd::kClose, [] {});
    context.canCloseActive = true;
    registry.UpdateStates();
    EXPECT_TRUE(registry.Action(cmd::kClose)->isEnabled());
}

TEST_F(RegistryTest, StatesInManualModeAndTheRunningLabel)
{
    registry.UpdateStates();
    // New and Open have handlers, so it is the manual mode that disables them.
    EXPECT_FALSE(registry.Action(cmd::kNew)->isEnabled());
    EXPECT_FALSE(registry.Action(cmd::kOpen)->isEnabled());
    EXPECT_TRUE(registry.Action(cmd::kSave)->isEnabled());
    EXPECT_TRUE(registry.Action(cmd::kSaveAll)->isEnabled());
    EXPECT_FALSE(registry.Action(cmd::kCncStart)->isEnabled());
    EXPECT_TRUE(registry.Action(cmd::kModeManual)->isChecked());
    EXPECT_FALSE(registry.Action(cmd::kEditorMode)->isEnabled());
    EXPECT_FALSE(registry.Action(cmd::kEditorMode)->isChecked());
    EXPECT_FALSE(registry.Action(cmd::kFind)->isEnabled());  // no handler here

    context.workMode = kWorkContinuous;
    context.runState = kRunCncContinuous;
    registry.UpdateStates();
    // During a continuous machine run Start is disabled and its label says the program is running,
    // while block mode stays available.
    EXPECT_FALSE(registry.Action(cmd::kCncStart)->isEnabled());
    EXPECT_EQ(registry.Action(cmd::kCncStart)->text(), QString::fromUtf8("(Běh\u00a0programu)"));
    EXPECT_TRUE(registry.Action(cmd::kModeBlock)->isEnabled());
    context.runState = kRunIdle;
    registry.UpdateStates();
    // The label is padded with seven no-break spaces on each side of the word. Plain spaces look
    // the same but fail the comparison.
    EXPECT_EQ(registry.Action(cmd::kCncStart)->text(),
              QString::fromUtf8(
                  "|\u00a0\u00a0\u00a0\u00a0\u00a0\u00a0\u00a0Start\u00a0\u00a0\u00a0\u00a0\u00a0\u00a0\u00a0|"));

    // A command runs only while it is enabled.
    EXPECT_TRUE(registry.Trigger(cmd::kCncStart));
    // No update follows this change, so the action still carries its enabled state from continuous
    // mode. Trigger has to judge the command by the current context to refuse it.
    context.workMode = kWorkManual;
    EXPECT_FALSE(registry.Trigger(cmd::kCncStart));
    EXPECT_FALSE(registry.Trigger(cmd::kFind));
    EXPECT_EQ(ran, std::vector<int>{cmd::kCncStart});
}

TEST_F(RegistryTest, AcceleratorKeysDriveTheCommands)
{
    QMainWindow window;
    registry.InstallAccelerators(&window);
    window.show();
    // The key clicks below need a window that is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    context.workMode = kWorkBlock;
    QTest::keyClick(&window, Qt::Key_B, Qt::ControlModifier);  // Block mode
    QTest::keyClick(&window, Qt::Key_T, Qt::ControlModifier);  // CNC test
    QTest::keyClick(&window, Qt::Key_Escape);                  // break after block: not in this mode
    // Escape's command has a handler in the fixture, so its absence here comes from its state in
    // block mode and not from a missing handler.
    EXPECT_EQ(ran, (std::vector<int>{cmd::kModeBlock, cmd::kCncTest}));
}

TEST_F(RegistryTest, RibbonHasFourCategoriesOnTheSharedActions)
{
    CRibbon ribbon(registry);
    ASSERT_EQ(ribbon.CategoryCount(), 4);
    EXPECT_EQ(ribbon.CategoryLabel(0), QStringLiteral("Editace"));
    EXPECT_EQ(ribbon.CategoryLabel(3), QStringLiteral("Nastavit"));
    EXPECT_EQ(ribbon.ActiveCategory(), CRibbon::kSettings);
    EXPECT_EQ(ribbon.PanelCaptions(CRibbon::kEditing),
              QStringList({QString::fromUtf8("Schránka"), QString::fromUtf8("Úpravy"), QStringLiteral("Text"),
                           QString::fromUtf8("Záložky"), QString::fromUtf8("Ladění"), QString::fromUtf8("Nápověda")}));
    // The second argument picks the panel within the category, and the comparison covers the order
    // of the buttons too.
    EXPECT_EQ(ribbon.PanelCommands(CRibbon::kMachine, 2),
              (std::vector<int>{cmd::kCncFromCursor, cmd::kCncTest, cmd::kCncStart, cmd::kCncBreak, cmd::kCncStop,
                                cmd::kEmergencyStop}));
    EXPECT_EQ(ribbon.QuickAccessCommands(),
              (std::vector<int>{cmd::kOpen, cmd::kSave, cmd::kSaveAll, cmd::kPrint, cmd::kUndo}));
    EXPECT_EQ(registry.Action(cmd::kSave)->text(), QString::fromUtf8("Uložit"));  // the key tip is not shown
    ribbon.ActivateCategory(CRibbon::kMachine);
    EXPECT_EQ(ribbon.ActiveCategory(), CRibbon::kMachine);

    EXPECT_EQ(ribbon.SizeBox()->currentText(), QStringLiteral("10"));
    EXPECT_EQ(ribbon.SizeBox()->count(), 16);
    ribbon.SetSizeBoxText(QStringLiteral("101"));
    EXPECT_EQ(ribbon.SizeBoxValue(), 101);
    // Text that is not a number reads as 0, so 0 means that no size was given.
    ribbon.SetSizeBoxText(QStringLiteral("x"));
    EXPECT_EQ(ribbon.SizeBoxValue(), 0);

    QStringList chosen;
    QObject::connect(&ribbon, &CRibbon::recentFileChosen, [&](const QString& path) { chosen << path; });
    ribbon.SetRecentFiles({QStringLiteral("/d/a.kp"), QStringLiteral("/d/b.kp")});
    ASSERT_EQ(ribbon.RecentMenu()->actions().size(), 2);
    // Triggers the second entry, so the signal must carry that entry's own path and not simply the
    // first one.
    ribbon.RecentMenu()->actions()[1]->trigger();
    EXPECT_EQ(chosen, QStringList{QStringLiteral("/d/b.kp")});
    EXPECT_EQ(ribbon.LookMenu()->actions().size(), 4);
}

TEST_F(RegistryTest, RibbonShowsItsButtonsWholeInOneBandHeightInEveryLook)
{
    for (int look = 211; look <= 218; ++look) {
        QMainWindow window;
        window.setPalette(LookPalette(look));
        // The window takes ownership through setMenuWidget and deletes the ribbon at the end of
        // each pass, while the registry and its actions live on for the next look.
        auto* ribbon = new CRibbon(registry);
        window.setMenuWidget(ribbon);
        window.resize(900, 500);  // narrower than the simulation category's buttons
        window.show();
        registry.UpdateStates();
        // Lets the pending layout work finish; sizes read before it would not be the final ones.
        QCoreApplication::processEvents();

        // The application button is 45 pixels high and wide enough for its caption.
        QToolButton* app = ribbon->ApplicationButton();
        EXPECT_EQ(app->height(), 45) << look;
        EXPECT_GE(app->width(), app->sizeHint().width()) << look;
        EXPECT_GT(app->width(), app->fontMetrics().horizontalAdvance(QStringLiteral("Dokument"))) << look;

        // The band keeps one height from tab to tab, so the work area below never jumps, and each
        // category fits in it.
        std::set<int> bandHeights;
        // Pairs each category with a widget known to lie in it, from which the loop finds the
        // category's page.
        const struct {
            int category;
            QWidget* inside;
        } categories[] = {{CRibbon::kEditing, ribbon->CommandButton(cmd::kPaste)},
                          {CRibbon::kSimulation, ribbon->CommandButton(cmd::kSimStart)},
                          {CRibbon::kMachine, ribbon->CommandButton(cmd::kCncStart)},
                          {CRibbon::kSettings, ribbon->FontBox()}};
        for (const auto& c : categories) {
            ASSERT_NE(c.inside, nullptr);
            ribbon->ActivateCategory(c.category);
            QCoreApplication::processEvents();
            // Climbs two levels from the widget to reach the page. Another container between them
            // would make the checks below measure the wrong widget.
            const QWidget* page = c.inside->parentWidget()->parentWidget();
            EXPECT_GE(ribbon->BandHeight(), page->sizeHint().height()) << look << " category " << c.category;
            // The set keeps distinct heights only: 90, 90, 92 and 90 would leave two entries and
            // fail the check after the loop.
            bandHeights.insert(ribbon->BandHeight());
            // No button's caption is clipped, however many the category holds.
            for (const QToolButton* button : page->findChildren<QToolButton*>()) {
                EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
            }
        }
        EXPECT_EQ(bandHeights.size(), 1u) << look;

        // A disabled command's text differs from an enabled one's and from its background.
        const QPalette palette = LookPalette(look);
        const QColor enabled = palette.color(QPalette::Active, QPalette::ButtonText);
        const QColor disabled = palette.color(QPalette::Disabled, QPalette::ButtonText);
        const QColor background = palette.color(QPalette::Disabled, QPalette::Button);
        // Lightness runs from 0 to 255. The absolute difference lets the same limit serve dark and
        // light looks, and a difference of exactly 40 is still too small.
        EXPECT_GT(std::abs(enabled.lightness() - disabled.lightness()), 40) << look;
        EXPECT_GT(std::abs(background.lightness() - disabled.lightness()), 40) << look;
        ASSERT_FALSE(registry.Action(cmd::kRenumber)->isEnabled());  // no handler here
        QToolButton* print = ribbon->CommandButton(cmd::kRenumber);
        ASSERT_NE(print, nullptr);
        EXPECT_FALSE(print->isEnabled());
    }
}

TEST_F(RegistryTest, AToolBarButtonOfACommandShowsTheSharedState)
{
    QToolBar bar;
    auto* block = bar.addAction(QStringLiteral("block"));
    auto* manual = bar.addAction(QStringLiteral("manual"));
    // The bar's action is a separate object with its own text and takes its state from the shared
    // one. Clicks take the other way, through the connections below to the registry.
    FollowSharedAction(block, registry.Action(cmd::kModeBlock));
    FollowSharedAction(manual, registry.Action(cmd::kModeManual));
    QObject::connect(block, &QAction::triggered, &registry, [this] { registry.Trigger(cmd::kModeBlock); });
    QObject::connect(manual, &QAction::triggered, &registry, [this] { registry.Trigger(cmd::kModeManual); });
    registry.UpdateStates();
    EXPECT_TRUE(manual->isChecked());  // the manual mode is on
    EXPECT_FALSE(block->isChecked());
    bar.show();
    // A click on the manual button does not release the mode that is on; a disabled command's
    // button is disabled.
    QTest::mouseClick(bar.widgetForAction(manual), Qt::LeftButton);
    EXPECT_TRUE(manual->isChecked());
    EXPECT_EQ(block->isEnabled(), registry.Action(cmd::kModeBlock)->isEnabled());
    // The mode changes: the buttons follow.
    context.workMode = kWorkBlock;
    // Changing the context does nothing by itself; the update sets the shared actions, and the
    // bar's actions take the state from them.
    registry.UpdateStates();
    EXPECT_TRUE(block->isChecked());
    EXPECT_FALSE(manual->isChecked());
}

}  // namespace

#include "app/file_commands.h"
#include "tests/support/temp_folder.h"

namespace {

TEST(CFileCommands, SaveOnAnUntitledProgramAsksForAName)
{
    // The hooks capture these locals by reference, so the test can change the active program and
    // the dialog's answer between commands.
    QString active;
    std::vector<QString> saved, opened, asked;
    QString answer;
    CFileCommands::Hooks hooks;
    hooks.activePath = [&] { return active; };
    hooks.defaultExtension = [] { return QStringLiteral(".KP"); };
    hooks.systemFolder = [] { return QStringLiteral("/nonexistent/System"); };
    hooks.createBackup = [] { return true; };
    hooks.openFile = [&](const QString& path) { opened.push_back(path); };
    // Records the path followed by "+bak" when a backup is wanted, so a save with an empty path
    // shows up as "+bak" alone.
    hooks.saveActive = [&](const QString& path, bool backup) {
        saved.push_back(path + (backup ? "+bak" : ""));
        return true;
    };
    // Plays the path dialog: it records the kind of dialog and the path it starts from, and an
    // empty answer stands for a cancelled one.
    hooks.askPath = [&](bool save, const QString& initial, const QString& filter) {
        asked.push_back((save ? "save:" : "open:") + initial);
        EXPECT_TRUE(filter.contains(QStringLiteral("*.KP")));
        return answer;
    };
    CFileCommands files(hooks, &FakeExtAndFilter);

    active = QString::fromUtf8(CFileCommands::kUntitled);
    answer = QStringLiteral("/d/new.kp");
    files.Save();
    EXPECT_EQ(saved, std::vector<QString>{QStringLiteral("/d/new.kp+bak")});
    EXPECT_EQ(files.m_filePath, QStringLiteral("/d/new.kp"));

    active = QStringLiteral("/d/new.kp");
    files.Save();  // a named program is saved under its name without asking
    // An empty path tells the hook to save the program under the name it already has.
    EXPECT_EQ(saved.back(), QStringLiteral("+bak"));
    EXPECT_EQ(asked.size(), 1u);

    answer.clear();  // cancelled: nothing opened
    files.Open();
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(asked.back(), QStringLiteral("open:/d/new.kp"));
    answer = QStringLiteral("/d/other.kp");
    files.Open();
    EXPECT_EQ(opened, std::vector<QString>{QStringLiteral("/d/other.kp")});
}

// A name typed without an extension is saved as a program while the programs' filter is selected;
// an extension typed, or the filter of all files, keeps the name as typed.
TEST(CFileCommands, TheSaveDialogGivesANameWithoutExtensionTheProgramsExtension)
{
    testsupport::TempFolder folder;
    const QString dir = QString::fromStdString(folder.path().string());
    const QString filter = ToQtFileFilter(BuildFileFilter(&FakeExtAndFilter));
    // The Qt filter splits at ";;" into the programs' part, section 0, and the part for all files,
    // section 1.
    const QString programs = filter.section(QStringLiteral(";;"), 0, 0);
    const QString all = filter.section(QStringLiteral(";;"), 1, 1);
    struct Case {
        const char* typed;
        bool allFiles;
        const char* saved;
    };
    // "pin.nc" keeps its name although the programs' filter has no such pattern: having an
    // extension is enough, whichever it is.
    const Case cases[] = {
        {"pin", false, "pin.kp"},
        {"pin.nc", false, "pin.nc"},
        {"pin", true, "pin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + (c.allFiles ? " under all files" : " under programs"));
        const std::unique_ptr<QFileDialog> dialog =
            CFileCommands::MakeSaveDialog(nullptr, dir + QStringLiteral("/old.kp"), filter, QStringLiteral(".kp"));
        // Qt's own dialog takes the name and returns the selection without a desktop dialog being
        // involved.
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        if (c.allFiles) {
            // The signal is emitted by hand in place of a user's choice. Going to the programs
            // first and then to all files makes the last choice the one that counts.
            emit dialog->filterSelected(programs);
            emit dialog->filterSelected(all);
        }
        dialog->selectFile(QString::fromLatin1(c.typed));
        EXPECT_EQ(dialog->selectedFiles(), QStringList{dir + QLatin1Char('/') + QString::fromLatin1(c.saved)});
    }
}

}  // namespace

// The frame's commands and keys as a user reaches them: every command of the ribbon and the keys has
// a handler, no accelerator edits the text of a focused editor, the editor's own commands by key,
// Ctrl+Tab and the keypad, the editor font from the ribbon's boxes, error lines of the output pane,
// find that finds nothing, and the status bar and path label following the active program.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QFontDatabase>
#include <QFontComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <array>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "app/app_messages.h"
#include "app/command_states.h"
#include "app/dialogs.h"
#include "app/find_dialogs.h"
#include "app/help_pane.h"
#include "app/output_pane.h"
#include "app/program_editor.h"
#include "app/ribbon.h"
#include "app/toolchain_module.h"
#include "include/cmd_params.h"
#include "tests/app/app_fixture.h"
#include "tests/app/help_request_recorder.h"
#include "tests/support/temp_folder.h"
#include "widgets/calculator_edit.h"

namespace {

constexpr const char* kProgram = "G00 X10 Z5\nG01 X20 Z-5 F0.2\nG01 X30\nM30\n";

// Answers every modal dialog that opens while it lives: with the action when given, else it is
// rejected (a file dialog, a settings dialog ...).
class ModalAnswerer {
public:
    explicit ModalAnswerer(std::function<void(QDialog&)> action = {}) : m_action(std::move(action))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                ++answered;
                if (m_action)
                    m_action(*dialog);
                else
                    dialog->reject();
            }
        });
        m_timer.start(10);
    }
    int answered = 0;

private:
    std::function<void(QDialog&)> m_action;
    QTimer m_timer;
};

class FrameCommands : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        Ready();
        QApplication::processEvents();
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
        path = folder.Write("part.kp", kProgram).string();
    }
    // The program open, active, unmodified, without undo history, the caret at its start, focused.
    CScintillaMFCWnd* FreshEditor()
    {
        Pane()->OpenFile(path);
        CScintillaMFCWnd* editor = Pane()->GetActiveEditor();
        editor->SendScintilla(QsciScintillaBase::SCI_SETTEXT, 0UL, kProgram);
        editor->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
        editor->SendScintilla(QsciScintillaBase::SCI_SETSAVEPOINT);
        editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 0UL);
        Focus(editor);
        return editor;
    }
    void Focus(CScintillaMFCWnd* editor)
    {
        frame->activateWindow();
        editor->setFocus();
        QApplication::processEvents();
    }
    static std::string Text(CScintillaMFCWnd* editor) { return editor->GetTextBytes(); }
    // F1 over the editor, then the page the tool chain would name for the caret line (here the test
    // folder's G01 page) with the block's letters and the run's values.
    CHTMLBar* ShowHelpPage(CScintillaMFCWnd* editor, const std::array<double, 26>& letters,
                           const std::array<double, 150>& params)
    {
        Press(editor, "F1");
        CHTMLBar* bar = frame->HelpBar();
        EXPECT_TRUE(bar->isVisible());
        bar->GetView()->SetSystemFolder(QStringLiteral(ZELVO_TEST_DATA_DIR "/app/System"));
        bar->ShowHelp(QStringLiteral("G01.htm"), QStringLiteral(".KP"), letters.data(), 26, params.data(), 150);
        EXPECT_TRUE(PumpUntil([&] { return bar->GetView()->CurrentUrl().endsWith(QStringLiteral("G01.htm")); }));
        return bar;
    }
    static void Press(QWidget* target, const char* key)
    {
        const QKeyCombination combination = QKeySequence(QString::fromLatin1(key))[0];
        QTest::keyClick(target, combination.key(), combination.keyboardModifiers());
        QApplication::processEvents();
    }

    testsupport::TempFolder folder;
    std::string path;
};

}  // namespace

TEST_F(FrameCommands, EveryCommandOfTheRibbonAndTheKeysHasAHandler)
{
    std::set<int> shown;
    for (const Accelerator& accelerator : AcceleratorTable())
        shown.insert(accelerator.command);
    CRibbon* ribbon = frame->Ribbon();
    for (int category = 0; category < ribbon->CategoryCount(); ++category) {
        for (int panel = 0; panel < ribbon->PanelCaptions(category).size(); ++panel) {
            for (int command : ribbon->PanelCommands(category, panel))
                shown.insert(command);
        }
    }
    for (int command : ribbon->QuickAccessCommands())
        shown.insert(command);
    for (QAction* action : ribbon->ApplicationMenu()->actions()) {
        if (action->data().toInt() != 0)
            shown.insert(action->data().toInt());
    }
    shown.erase(0);  // separators
    // The two boxes of the settings category act through their own signals (below).
    shown.erase(cmd::kFontName);
    shown.erase(cmd::kFontSize);
    EXPECT_TRUE(shown.count(cmd::kAbout)) << "the About dialog is reachable from the application menu";
    for (int command : shown)
        EXPECT_TRUE(frame->Commands()->HasHandler(command)) << command;

    // The editor's own commands, each triggered through the frame with an editor active.
    CScintillaMFCWnd* editor = FreshEditor();
    struct Case {
        int command;
        std::function<bool()> done;
    };
    const Case cases[] = {
        {cmd::kBookmarkSet, [&] { return editor->HasBookmark(1); }},
        {cmd::kBookmarkClearAll, [&] { return !editor->HasBookmark(1); }},
        {cmd::kOverwrite, [&] { return editor->GetOvertype(); }},
        {cmd::kOverwrite, [&] { return !editor->GetOvertype(); }},
        {cmd::kInfo, [&] { return editor->BalloonHelp(); }},
        {cmd::kInfo, [&] { return !editor->BalloonHelp(); }},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(frame->OnCommand(c.command)) << c.command;
        EXPECT_TRUE(c.done()) << c.command;
    }
    ModalAnswerer goTo([](QDialog& dialog) {
        auto* goToDialog = qobject_cast<CGotoLineDlg*>(&dialog);
        ASSERT_NE(goToDialog, nullptr);
        goToDialog->LineField()->setText(QStringLiteral("1+2"));
        dialog.accept();
    });
    EXPECT_TRUE(frame->OnCommand(cmd::kGoTo));
    EXPECT_EQ(goTo.answered, 1);
    EXPECT_EQ(editor->GetCurrentLine(), 3);
    // The status bar follows the caret (once the control has updated its view).
    EXPECT_TRUE(PumpUntil([&] { return frame->StatusText(1) == " 00003 : 1"; })) << frame->StatusText(1).toStdString();
}

TEST_F(FrameCommands, NoAcceleratorEditsTheTextOfAFocusedEditor)
{
    QApplication::clipboard()->setText(QStringLiteral("CLIP"));
    // Paste is the one edit that changes this text: nothing is selected and nothing can be undone.
    const std::set<std::string> pastes = {"Ctrl+V", "Shift+Ins"};
    // The keys whose commands ask in a modal dialog here: the file to open, the printer.
    const std::set<std::string> dialogs = {"Ctrl+O", "Ctrl+P"};
    std::vector<int> ran;
    QObject::connect(frame->Commands(), &CCommandRegistry::commandRun, frame, [&](int command) { ran.push_back(command); });
    ModalAnswerer dismiss;
    ASSERT_EQ(AcceleratorTable().size(), 46u);
    for (const Accelerator& accelerator : AcceleratorTable()) {
        SCOPED_TRACE(accelerator.key);
        CScintillaMFCWnd* editor = FreshEditor();
        ASSERT_TRUE(editor->hasFocus());
        const int answered = dismiss.answered;
        Press(editor, accelerator.key);
        // A dialog the key opened runs modally inside the press and is answered there; the text is
        // read once no dialog is left open.
        ASSERT_TRUE(PumpUntil([] { return QApplication::activeModalWidget() == nullptr; }));
        EXPECT_EQ(dismiss.answered - answered, dialogs.count(accelerator.key) ? 1 : 0);
        if (CScintillaMFCWnd* still = Pane()->FindEditor(path)) {
            const std::string expected = pastes.count(accelerator.key) ? "CLIP" + std::string(kProgram) : kProgram;
            EXPECT_EQ(Text(still), expected);
        }
        // Back to the editing state for the next key.
        frame->OnCommand(cmd::kEditorMode);
        Pane()->SetWorkMode(kWorkModeNone);
        frame->OutputBar()->hide();
        frame->HelpBar()->hide();
        if (CScintillaMFCWnd* still = Pane()->FindEditor(path); still && still->GetOvertype())
            still->SetOvertype(false);
    }
    // The editor's commands came through the frame's accelerators.
    for (int command : {cmd::kSelectAll, cmd::kPaste, cmd::kToggleOutput, cmd::kInfo, cmd::kBookmarkSet,
                        cmd::kBookmarkNext, cmd::kBookmarkPrevious, cmd::kBookmarkClearAll, cmd::kOverwrite,
                        cmd::kFind, cmd::kFindNext})
        EXPECT_NE(std::find(ran.begin(), ran.end(), command), ran.end()) << command;
}

TEST_F(FrameCommands, BookmarkAndOvertypeKeysInTheEditor)
{
    CScintillaMFCWnd* editor = FreshEditor();
    editor->GotoLine(2);
    Press(editor, "Ctrl+F2");
    editor->GotoLine(4);
    Press(editor, "Ctrl+F2");
    editor->GotoLine(1);
    Press(editor, "F2");
    EXPECT_EQ(editor->GetCurrentLine(), 2);
    Press(editor, "F2");
    EXPECT_EQ(editor->GetCurrentLine(), 4);
    Press(editor, "Shift+F2");
    EXPECT_EQ(editor->GetCurrentLine(), 2);
    Press(editor, "Ctrl+Shift+F2");
    EXPECT_FALSE(editor->HasBookmark(2));
    EXPECT_FALSE(editor->HasBookmark(4));

    Press(editor, "Ins");
    EXPECT_TRUE(editor->GetOvertype());
    EXPECT_EQ(frame->StatusText(2), " OVR");
    QTest::keyClicks(editor, "Q");
    EXPECT_EQ(Text(editor).substr(0, 12), std::string(kProgram).substr(0, 11) + "Q");  // typed over
    Press(editor, "Ins");
    EXPECT_FALSE(editor->GetOvertype());
    EXPECT_NE(frame->StatusText(2), " OVR");

    Press(editor, "Ctrl+I");
    EXPECT_TRUE(editor->BalloonHelp());
}

TEST_F(FrameCommands, CtrlTabCyclesTheTabsExceptInManualMode)
{
    const std::string b = folder.Write("b.kp", "B\n").string();
    const std::string c = folder.Write("c.kp", "C\n").string();
    FreshEditor();
    Pane()->OpenFile(b);
    Pane()->OpenFile(c);
    Pane()->ActivateTab(0);
    struct Step {
        const char* key;
        int tab;
    };
    const Step steps[] = {{"Ctrl+Tab", 1}, {"Ctrl+Tab", 2}, {"Ctrl+Tab", 0}, {"Ctrl+Shift+Tab", 2}, {"Ctrl+Shift+Tab", 1}};
    for (const Step& step : steps) {
        CScintillaMFCWnd* focused = Pane()->GetActiveEditor();
        Focus(focused);
        const std::string before = Text(focused);
        Press(focused, step.key);
        EXPECT_EQ(Pane()->ActiveTab(), step.tab) << step.key;
        EXPECT_EQ(Text(focused), before) << "no tab typed into the text";
    }
    Pane()->SetWorkMode(kWorkManual);
    Press(Pane()->GetActiveEditor(), "Ctrl+Tab");
    EXPECT_EQ(Pane()->ActiveTab(), 1);
    Pane()->SetWorkMode(kWorkModeNone);
}

namespace {

std::vector<std::array<uintptr_t, 3>> g_panelMessages;
int g_panelAnswer = 1;

int RecordPanelMessage(int post, unsigned message, uintptr_t wParam, intptr_t)
{
    g_panelMessages.push_back({uintptr_t(post), message, wParam});
    return g_panelAnswer;
}

}  // namespace

// The keypad's signs are text wherever text is typed (a negative value in a program, a help field,
// the ribbon's size box); only where nothing takes text do they go to the panel's feed override.
TEST_F(FrameCommands, KeypadSignsAreTextInAFieldAndGoToThePanelElsewhere)
{
    CScintillaMFCWnd* editor = FreshEditor();
    const auto previous = ToolChain().m_MessageToActivePanel;
    ToolChain().m_MessageToActivePanel = RecordPanelMessage;
    g_panelMessages.clear();
    g_panelAnswer = 1;
    QLineEdit* sizeField = frame->Ribbon()->SizeBox()->lineEdit();
    const auto typeX_5 = [](QWidget* target) {
        QTest::keyClicks(target, "X");
        QTest::keyClick(target, Qt::Key_Minus, Qt::KeypadModifier);
        QTest::keyClick(target, Qt::Key_5);
        QTest::keyClick(target, Qt::Key_Plus, Qt::KeypadModifier);
    };
    struct Case {
        const char* where;
        int workMode;
        std::function<QWidget*()> focus;
        std::function<QString()> typed;  // what the field holds after the keys; null: no text field
    };
    const Case cases[] = {
        {"editor, machine mode", kWorkContinuous, [&] { return editor; },
         [&] { return QString::fromStdString(Text(editor)); }},
        {"editor, no mode yet", kWorkModeNone, [&] { return editor; },
         [&] { return QString::fromStdString(Text(editor)); }},
        {"ribbon size box", kWorkBlock, [&] { return sizeField; }, [&] { return sizeField->text(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        Pane()->SetWorkMode(c.workMode);
        editor->SendScintilla(QsciScintillaBase::SCI_SETTEXT, 0UL, "");
        sizeField->clear();
        QWidget* target = c.focus();
        frame->activateWindow();
        target->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(target->hasFocus());
        g_panelMessages.clear();
        typeX_5(target);
        EXPECT_EQ(c.typed(), QStringLiteral("X-5+"));
        EXPECT_TRUE(g_panelMessages.empty());
    }

    // A read-only program (a run) takes no text: the signs go to the panel, which takes them.
    Pane()->SetWorkMode(kWorkContinuous);
    editor->SendScintilla(QsciScintillaBase::SCI_SETTEXT, 0UL, kProgram);
    editor->SendScintilla(QsciScintillaBase::SCI_SETREADONLY, 1UL);
    Focus(editor);
    g_panelMessages.clear();
    QTest::keyClick(editor, Qt::Key_Plus, Qt::KeypadModifier);
    QTest::keyClick(editor, Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(g_panelMessages, (std::vector<std::array<uintptr_t, 3>>{{0, 0x0100, 0x6B}, {0, 0x0100, 0x6D}}));
    editor->SendScintilla(QsciScintillaBase::SCI_SETREADONLY, 0UL);
    // Nothing that takes text has the focus (manual mode hides the editor pane).
    Pane()->SetWorkMode(kWorkManual);
    frame->setFocus();
    QApplication::processEvents();
    g_panelMessages.clear();
    QTest::keyClick(frame, Qt::Key_Minus, Qt::KeypadModifier);
    // The main keyboard's minus never goes to the panel.
    QTest::keyClick(frame, Qt::Key_Minus);
    EXPECT_EQ(g_panelMessages, (std::vector<std::array<uintptr_t, 3>>{{0, 0x0100, 0x6D}}));
    // In simulation the simulator's own keys stay with the window that has the focus.
    Pane()->SetWorkMode(kWorkSimulation);
    QTest::keyClick(frame, Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(g_panelMessages.size(), 1u);
    Pane()->SetWorkMode(kWorkModeNone);
    ToolChain().m_MessageToActivePanel = previous;
}

TEST_F(FrameCommands, TheRibbonsFontBoxesSetTheEditorFontOfEveryTab)
{
    CScintillaMFCWnd* first = FreshEditor();
    auto styleSize = [](CScintillaMFCWnd* editor, int style) {
        return editor->SendScintilla(QsciScintillaBase::SCI_STYLEGETSIZE, static_cast<unsigned long>(style));
    };
    auto styleFont = [](CScintillaMFCWnd* editor, int style) {
        char face[256] = {};
        editor->SendScintilla(QsciScintillaBase::SCI_STYLEGETFONT, static_cast<unsigned long>(style), face);
        return std::string(face);
    };
    // The text is drawn in the monospaced face of the settings, in every style, not only the default.
    const std::string face = CScintillaWnd::NearestMonospaceFamily(CScintillaWnd::FontName()).toStdString();
    for (int style : {0, 1, 5, 10, int(QsciScintillaBase::STYLE_DEFAULT)})
        EXPECT_EQ(styleFont(first, style), face) << style;

    QComboBox* size = frame->Ribbon()->SizeBox();
    struct Case {
        const char* typed;
        int applied;
        const char* shown;
    };
    const Case cases[] = {{"14", 14, "14"}, {"0", 14, "14"}, {"101", 14, "14"}, {"x", 14, "14"}, {"100", 100, "100"},
                          {"9", 9, "9"}};
    for (const Case& c : cases) {
        size->lineEdit()->setText(QString::fromLatin1(c.typed));
        QTest::keyClick(size->lineEdit(), Qt::Key_Return);
        EXPECT_EQ(styleSize(first, QsciScintillaBase::STYLE_DEFAULT), c.applied) << c.typed;
        EXPECT_EQ(styleSize(first, 5), c.applied) << c.typed;
        EXPECT_EQ(first->SendScintilla(QsciScintillaBase::SCI_GETZOOM), 0) << "a size, not a zoom";
        EXPECT_EQ(size->currentText(), QString::fromLatin1(c.shown));
    }
    EXPECT_EQ(app->Settings().value("Editor/FontSize").toInt(), 9);
    EXPECT_EQ(size->count(), 16) << "a typed size is no new item of the list";

    const QStringList monospaced = QFontDatabase::families();
    QString other;
    for (const QString& family : monospaced) {
        if (QFontDatabase::isFixedPitch(family) && family.toStdString() != face)
            other = family;
    }
    if (!other.isEmpty()) {
        frame->Ribbon()->FontBox()->setCurrentFont(QFont(other));
        const std::string chosen = frame->Ribbon()->FontBox()->currentFont().family().toStdString();
        EXPECT_EQ(styleFont(first, 0), CScintillaWnd::NearestMonospaceFamily(QString::fromStdString(chosen)).toStdString());
        EXPECT_EQ(app->Settings().value("Editor/FontName").toString().toStdString(), chosen);
    }
    // A tab opened later takes the choice.
    Pane()->OpenFile(folder.Write("later.kp", "L\n").string());
    CScintillaMFCWnd* later = Pane()->GetActiveEditor();
    EXPECT_EQ(styleSize(later, 0), 9);
    EXPECT_EQ(styleFont(later, 0), styleFont(first, 0));
}

TEST_F(FrameCommands, DoubleClickedErrorLineOpensItsProgramAtTheLine)
{
    const std::string other = folder.Write("other.kp", "A\nB\nC\nD\nE\n").string();
    FreshEditor();
    frame->OnCommand(cmd::kToggleOutput);
    COutputBar* output = frame->OutputBar();
    output->AddText(COutputBar::kRunMessage, "plain line without a place\n" + other + "(4): Neznámý text X");
    output->Tabs()->setCurrentIndex(COutputBar::kTabRun);
    QApplication::processEvents();
    CHistoryCtrl* history = output->RunHistory();
    const int lineHeight = history->LineHeight();
    QTest::mouseDClick(history->viewport(), Qt::LeftButton, {}, QPoint(5, lineHeight / 2));
    EXPECT_EQ(Pane()->GetActivePath(), path);  // the plain line leads nowhere
    // The located line's last row (a line wider than the pane wraps onto more rows).
    const std::vector<HistoryEntry> lines = history->Lines();
    ASSERT_EQ(lines.size(), 2u);
    const int lastRow = lines[0].rows + lines[1].rows - 1;
    QTest::mouseDClick(history->viewport(), Qt::LeftButton, {}, QPoint(5, lastRow * lineHeight + lineHeight / 2));
    EXPECT_EQ(Pane()->GetActivePath(), other);
    EXPECT_EQ(Pane()->GetActiveEditor()->GetCurrentLine(), 4);

    struct Case {
        const char* line;
        bool located;
        const char* path;
        int number;
    };
    const Case cases[] = {
        {"/a/b c.kp(12): chyba", true, "/a/b c.kp", 12},
        {"13.12.2026  10:11:12 - main.kp(2): chyba", true, "main.kp", 2},
        {"main.kp(0): chyba", false, "", 0},
        {"main.kp: chyba", false, "", 0},
        {"Probíhá kompilace", false, "", 0},
    };
    for (const Case& c : cases) {
        QString located;
        int number = 0;
        EXPECT_EQ(ParseMessageLocation(QString::fromUtf8(c.line), &located, &number), c.located) << c.line;
        if (c.located) {
            EXPECT_EQ(located.toStdString(), c.path);
            EXPECT_EQ(number, c.number);
        }
    }
}

TEST_F(FrameCommands, FindReportsNotFoundAndTheStatusFollowsTheCaret)
{
    CScintillaMFCWnd* editor = FreshEditor();
    frame->OnCommand(cmd::kFind);
    CFindDlg* find = frame->FindDialog();
    ASSERT_NE(find, nullptr);
    find->SearchCombo()->setEditText(QStringLiteral("X30"));
    find->OnFindNext();
    EXPECT_EQ(editor->GetCurrentLine(), 3);
    // The caret at the end of the found text, while the dialog has the focus.
    EXPECT_TRUE(PumpUntil([&] { return frame->StatusText(1) == " 00003 : 8"; })) << frame->StatusText(1).toStdString();
    find->OnFindNext();  // no second X30 below: the search does not wrap
    EXPECT_EQ(frame->StatusText(0), QString::fromUtf8("Text \"X30\" nebyl nalezen."));
    EXPECT_EQ(editor->GetCurrentLine(), 3);

    // F3 repeats the last search from the caret.
    find->close();
    editor->GotoLine(1);
    frame->OutputMessage(0, QString());
    Focus(editor);
    Press(editor, "F3");
    EXPECT_EQ(editor->GetCurrentLine(), 3);
    Press(editor, "F3");
    EXPECT_EQ(frame->StatusText(0), QString::fromUtf8("Text \"X30\" nebyl nalezen."));
}

TEST_F(FrameCommands, ThePathLabelNamesTheActiveProgram)
{
    const std::string b = folder.Write("b.kp", "B\n").string();
    FreshEditor();
    Pane()->OpenFile(b);
    EXPECT_EQ(Pane()->windowTitle().toStdString(), b);
    Pane()->ActivateTab(0);
    EXPECT_EQ(Pane()->windowTitle().toStdString(), path);
    Pane()->OpenFile(std::string());
    EXPECT_EQ(Pane()->windowTitle(), QString::fromUtf8(app_text::kUntitled));
}

TEST_F(FrameCommands, PrintCommandsOpenTheirDialogsOverTheActiveProgram)
{
    FreshEditor();
    std::vector<std::string> opened;
    ModalAnswerer answer([&](QDialog& dialog) {
        opened.push_back(dialog.metaObject()->className());
        dialog.reject();
    });
    for (int command : {cmd::kPrint, cmd::kPrintPreview, cmd::kPrintSetup})
        EXPECT_TRUE(frame->OnCommand(command)) << command;
    EXPECT_EQ(opened, (std::vector<std::string>{"QPrintDialog", "QPrintPreviewDialog", "QPageSetupDialog"}));
}

TEST_F(FrameCommands, ADialogOverTheFrameKeepsItsOwnCtrlTab)
{
    FreshEditor();
    Pane()->OpenFile(folder.Write("b.kp", "B\n").string());
    QDialog dialog(frame);
    auto* tabs = new QTabWidget(&dialog);
    tabs->addTab(new QWidget, QStringLiteral("one"));
    tabs->addTab(new QWidget, QStringLiteral("two"));
    dialog.show();
    tabs->setFocus();
    QTest::keyClick(tabs, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(Pane()->ActiveTab(), 1);
}

namespace {

class FrameHelp : public FrameCommands {
protected:
    static std::vector<int> HelpLines() { return HelpRequestRecorder::Lines(); }

    HelpRequestRecorder recorder;  // before the frame's worker takes the help entry point
};

}  // namespace

TEST_F(FrameHelp, ShowingTheHelpPaneAsksForTheCaretLinesPageThoughTheCaretStayed)
{
    CScintillaMFCWnd* editor = FreshEditor();
    editor->SendScintilla(QsciScintillaBase::SCI_GOTOLINE, 1UL);  // G01 X20 Z-5 F0.2
    Press(editor, "F1");
    ASSERT_TRUE(frame->HelpBar()->isVisible());
    ASSERT_TRUE(PumpUntil([] { return HelpLines().size() == 1; }));
    EXPECT_EQ(HelpLines(), std::vector<int>{2});
    // Hidden and shown again with the caret where it was: the pane may show another page by now
    // (its contents, a page the user followed), so the caret line's page is asked for again.
    Press(editor, "F1");
    ASSERT_FALSE(frame->HelpBar()->isVisible());
    Press(editor, "F1");
    ASSERT_TRUE(frame->HelpBar()->isVisible());
    ASSERT_TRUE(PumpUntil([] { return HelpLines().size() == 2; }));
    EXPECT_EQ(HelpLines(), (std::vector<int>{2, 2}));
}

namespace {

std::vector<std::string> g_executed;
int RecordExecution(const char* text, int length, int, const char*, int)
{
    g_executed.emplace_back(text, size_t(length));
    return 0;
}

}  // namespace

// F1, the caret line's page, the pane's Exec button: the exec dialog shows the page's block, and
// its Run button hands the block to the tool chain.
TEST_F(FrameCommands, TheHelpPanesExecButtonRunsThePagesBlockThroughTheExecDialog)
{
    CScintillaMFCWnd* editor = FreshEditor();
    std::array<double, 26> letters;
    letters.fill(INVALID_VALUE);
    letters['X' - 'A'] = 10;
    std::array<double, 150> params;
    params.fill(INVALID_VALUE);
    params[124] = 0.2;  // the program has set its feed: the block can run
    CHTMLBar* bar = ShowHelpPage(editor, letters, params);
    ASSERT_TRUE(PumpUntil([&] { return bar->GetView()->BuildFunctionText() == QStringLiteral("G01 X 10\n"); }));
    QWidget* exec = bar->Button(CHTMLBar::kExec);
    ASSERT_NE(exec, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return exec->isEnabled(); }));

    const auto previous = ToolChain().m_CompileAndExecuteAll;
    ToolChain().m_CompileAndExecuteAll = RecordExecution;
    g_executed.clear();
    struct Case {
        bool run;
        std::vector<std::string> executed;
    };
    const Case cases[] = {{false, {}}, {true, {"G01 X 10\n"}}};
    for (const Case& c : cases) {
        QString shown;
        ModalAnswerer answer([&](QDialog& dialog) {
            auto* execDialog = qobject_cast<CDlgExecHelpText*>(&dialog);
            ASSERT_NE(execDialog, nullptr);
            shown = execDialog->Edit()->text();
            if (c.run)
                execDialog->Run();
            else
                execDialog->Cancel();
        });
        QTest::mouseClick(exec, Qt::LeftButton);
        EXPECT_EQ(answer.answered, 1) << c.run;
        EXPECT_EQ(shown, QStringLiteral("G01 X 10\n")) << c.run;
        EXPECT_EQ(g_executed, c.executed) << c.run;
    }
    ToolChain().m_CompileAndExecuteAll = previous;
}

// A click into the help pane (a value of its row or its caption, the page with its actual values)
// gives the pane the keyboard: select all and typing act there, and the program in the editor
// behind the pane stays as it was, its selection too.
TEST_F(FrameCommands, AClickIntoTheHelpPaneTakesTheKeysAwayFromTheEditor)
{
    CScintillaMFCWnd* editor = FreshEditor();
    std::array<double, 26> letters;
    letters.fill(INVALID_VALUE);
    std::array<double, 150> params;
    params.fill(INVALID_VALUE);
    params[117] = 42;    // X
    params[119] = 2;     // Z
    params[124] = 0.3;   // F
    params[112] = 2000;  // S
    CHTMLBar* bar = ShowHelpPage(editor, letters, params);
    ASSERT_TRUE(PumpUntil([&] { return bar->ShownValues() == CHTMLBar::kPairs; }));
    QClipboard* clipboard = QApplication::clipboard();
    std::vector<std::pair<QWidget*, std::string>> places;
    for (int pair = 0; pair < CHTMLBar::kPairs; ++pair) {
        const std::string letter = bar->Caption(pair)->text().toStdString();
        places.emplace_back(bar->Value(pair), letter + " value");
        places.emplace_back(bar->Caption(pair), letter + " caption");
    }
    QWidget* page = bar->GetView()->Browser()->viewport();
    places.emplace_back(page, "page");
    for (const auto& [clicked, name] : places) {
        SCOPED_TRACE(name);
        clipboard->setText(QStringLiteral("CLIP"));
        Focus(editor);
        editor->GotoPos(0);
        ASSERT_TRUE(editor->hasFocus());
        const QPoint inside = clicked == page ? QPoint(5, page->height() - 5) : clicked->rect().center();
        QTest::mouseClick(clicked, Qt::LeftButton, Qt::NoModifier, inside);
        EXPECT_FALSE(editor->hasFocus());
        EXPECT_TRUE(bar->isAncestorOf(QApplication::focusWidget()));
        for (const char* key : {"Ctrl+A", "Ctrl+C", "Ctrl+X", "Ctrl+V", "Ctrl+Z", "Del"}) {
            // The window system asks the widget with the keyboard first whether a key is its own:
            // only keys nobody claims go to the frame's commands on the editor.
            const QKeyCombination combination = QKeySequence(QString::fromLatin1(key))[0];
            QKeyEvent claim(QEvent::ShortcutOverride, combination.key(), combination.keyboardModifiers());
            claim.setAccepted(false);
            QApplication::sendEvent(QApplication::focusWidget(), &claim);
            EXPECT_TRUE(claim.isAccepted()) << key;
            Press(QApplication::focusWidget(), key);
        }
        QTest::keyClicks(QApplication::focusWidget(), "-5");
        EXPECT_EQ(Text(editor), kProgram);
        EXPECT_EQ(editor->GetSelectionStart(), editor->GetSelectionEnd());
        if (auto* value = qobject_cast<QLabel*>(QApplication::focusWidget())) {
            // Its own text selected, and copied.
            EXPECT_EQ(value->selectedText(), value->text());
            EXPECT_EQ(clipboard->text(), value->text());
        }
    }
}

// The ribbon's edit commands follow the rules of the editor's context menu (a selection, an undo
// history, a writable text), and Info shows its check mark while balloon help is on.
TEST_F(FrameCommands, TheRibbonsEditCommandsFollowTheEditorsOwnRules)
{
    CScintillaMFCWnd* editor = FreshEditor();
    using namespace cmd;
    struct Case {
        const char* situation;
        std::function<void()> make;
        std::set<int> enabled;  // of the commands the editor decides
        bool infoChecked;
    };
    const Case cases[] = {
        {"nothing selected, nothing to undo", [] {}, {kPaste, kRenumber, kInfo}, false},
        {"a selection", [&] { editor->SendScintilla(QsciScintillaBase::SCI_SETSEL, 0UL, 5L); },
         {kCopy, kCut, kPaste, kRenumber, kComment, kUncomment, kInfo}, false},
        {"an edit", [&] { QTest::keyClicks(editor, "Q"); }, {kPaste, kRenumber, kUndo, kInfo}, false},
        {"the edit undone", [&] { editor->Undo(); editor->GotoPos(0); }, {kPaste, kRenumber, kRedo, kInfo}, false},
        {"balloon help on", [&] { frame->OnCommand(kInfo); }, {kPaste, kRenumber, kRedo, kInfo}, true},
        {"help tracking on", [&] { app->SetHelpTracking(true); }, {kPaste, kRenumber, kRedo}, true},
        {"read-only with a selection",
         [&] {
             app->SetHelpTracking(false);
             editor->SendScintilla(QsciScintillaBase::SCI_SETSEL, 0UL, 5L);
             editor->SendScintilla(QsciScintillaBase::SCI_SETREADONLY, 1UL);
         },
         {kCopy}, true},
    };
    std::unique_ptr<QMenu> menu;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        c.make();
        frame->Commands()->UpdateStates();
        menu.reset(editor->CreateContextMenu());
        std::map<int, bool> menuEnabled;
        for (QAction* action : menu->findChildren<QAction*>())
            menuEnabled[action->data().toInt()] = action->isEnabled();
        for (int command : kEditorDecides) {
            QAction* action = frame->Commands()->Action(command);
            EXPECT_EQ(action->isEnabled(), c.enabled.contains(command)) << command;
            if (menuEnabled.contains(command)) {
                EXPECT_EQ(menuEnabled[command], action->isEnabled()) << command;
            }
        }
        EXPECT_TRUE(frame->Commands()->Action(kInfo)->isCheckable());
        EXPECT_EQ(frame->Commands()->Action(kInfo)->isChecked(), c.infoChecked);
    }
    editor->SendScintilla(QsciScintillaBase::SCI_SETREADONLY, 0UL);
}

TEST_F(FrameCommands, ReopenedFindKeepsItsTextSelectedForTyping)
{
    CScintillaMFCWnd* editor = FreshEditor();
    Press(editor, "Ctrl+F");
    CFindDlg* find = frame->FindDialog();
    ASSERT_NE(find, nullptr);
    const auto searchHasFocus = [&] { return find->SearchCombo()->hasFocus(); };
    ASSERT_TRUE(PumpUntil(searchHasFocus));
    QTest::keyClicks(QApplication::focusWidget(), "X30");
    QTest::mouseClick(find->FindNextButton(), Qt::LeftButton);
    EXPECT_EQ(editor->GetCurrentLine(), 3);
    QTest::mouseClick(find->FindNextButton(), Qt::LeftButton);  // no second X30
    EXPECT_EQ(frame->StatusText(0), QString::fromUtf8("Text \"X30\" nebyl nalezen."));

    // Closed, the caret moved away (no selection), opened again by its key.
    QTest::mouseClick(find->CloseButton(), Qt::LeftButton);
    editor->GotoPos(0);
    Focus(editor);
    Press(editor, "Ctrl+F");
    ASSERT_EQ(frame->FindDialog(), find);
    ASSERT_TRUE(PumpUntil(searchHasFocus));
    EXPECT_EQ(find->SearchCombo()->currentText(), QStringLiteral("X30"));
    EXPECT_EQ(find->SearchCombo()->lineEdit()->selectedText(), QStringLiteral("X30"));
    // Typing replaces the old text; the search that finds clears the not-found message.
    QTest::keyClicks(QApplication::focusWidget(), "Z-5");
    EXPECT_EQ(find->SearchCombo()->currentText(), QStringLiteral("Z-5"));
    QTest::mouseClick(find->FindNextButton(), Qt::LeftButton);
    EXPECT_EQ(editor->GetCurrentLine(), 2);
    EXPECT_EQ(frame->StatusText(0), QString());
    // So does F3 when it finds.
    find->OnFindNext();
    ASSERT_FALSE(frame->StatusText(0).isEmpty());
    editor->GotoPos(0);
    Focus(editor);
    Press(editor, "F3");
    EXPECT_EQ(editor->GetCurrentLine(), 2);
    EXPECT_EQ(frame->StatusText(0), QString());
}

// Enter in a search field finds, and the field keeps the keyboard with its text selected: the next
// text is typed at once and found with the next Enter. A click on the button leaves the keyboard on it.
TEST_F(FrameCommands, EnterInTheSearchFieldKeepsItReadyForTheNextText)
{
    for (const char* key : {"Ctrl+F", "Ctrl+H"}) {
        SCOPED_TRACE(key);
        CScintillaMFCWnd* editor = FreshEditor();
        Press(editor, key);
        CFindReplaceBase* dialog = std::string(key) == "Ctrl+F" ? static_cast<CFindReplaceBase*>(frame->FindDialog())
                                                                 : static_cast<CFindReplaceBase*>(frame->ReplaceDialog());
        ASSERT_NE(dialog, nullptr);
        QComboBox* search = dialog->SearchCombo();
        ASSERT_TRUE(PumpUntil([&] { return search->hasFocus(); }));
        for (const auto& [text, line] : {std::pair{"X30", 3}, std::pair{"M30", 4}}) {
            QTest::keyClicks(QApplication::focusWidget(), text);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            EXPECT_EQ(editor->GetCurrentLine(), line) << text;
            EXPECT_TRUE(search->hasFocus()) << text;
            EXPECT_EQ(search->lineEdit()->selectedText(), QString::fromLatin1(text));
        }
        editor->GotoPos(0);
        QTest::mouseClick(dialog->FindNextButton(), Qt::LeftButton);
        EXPECT_EQ(editor->GetCurrentLine(), 4);
        EXPECT_TRUE(dialog->FindNextButton()->hasFocus());
        QTest::mouseClick(dialog->CloseButton(), Qt::LeftButton);
    }
}

// A call tip of balloon help goes with the keys that leave it behind: Esc (the frame's key) and
// F1 (the help pane takes over).
TEST_F(FrameCommands, EscapeAndF1TakeTheCallTipAway)
{
    for (const char* key : {"Esc", "F1"}) {
        SCOPED_TRACE(key);
        CScintillaMFCWnd* editor = FreshEditor();
        editor->SendScintilla(QsciScintillaBase::SCI_CALLTIPSHOW, 0UL, "G00 rychloposuv");
        ASSERT_NE(editor->SendScintilla(QsciScintillaBase::SCI_CALLTIPACTIVE), 0);
        Press(editor, key);
        EXPECT_EQ(editor->SendScintilla(QsciScintillaBase::SCI_CALLTIPACTIVE), 0);
        EXPECT_EQ(Text(editor), kProgram);
    }
}

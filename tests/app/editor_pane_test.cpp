// The editor pane with real files: one tab per file whatever the path's spelling, save with a
// backup, the save-all question, programs opened during a run, programs that cannot be read, and
// saves that must write in place or cannot write at all.
#include <QAccessible>
#include <QCoreApplication>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <tuple>
#include <sys/stat.h>

#include "app/pane_run_editors.h"
#include "app/program_editor.h"
#include "app/toolchain_module.h"
#include "platform/file_read.h"
#include "platform/prompt.h"
#include "tests/app/app_fixture.h"
#include "tests/support/access_list.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/sealed_folder.h"
#include "tests/support/temp_folder.h"

namespace {

std::string ReadAll(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Answers every question with the given answer and counts them.
class Answering {
public:
    explicit Answering(int answer)
    {
        m_previous = platform::SetPromptHandler([this, answer](const platform::PromptRequest& request) {
            texts.push_back(request.text);
            return answer;
        });
    }
    ~Answering() { platform::SetPromptHandler(m_previous); }
    std::vector<std::string> texts;

private:
    platform::PromptHandler m_previous;
};

// Records the programs the tool chain is told are in front, while it lives.
class ActivationRecorder {
public:
    ActivationRecorder() : m_previous(ToolChain().m_OnEditFileActivate)
    {
        s_paths.clear();
        ToolChain().m_OnEditFileActivate = [](const char* path) { s_paths.push_back(path); };
    }
    ~ActivationRecorder() { ToolChain().m_OnEditFileActivate = m_previous; }
    static inline std::vector<std::string> s_paths;

private:
    decltype(ToolChain().m_OnEditFileActivate) m_previous;
};

}  // namespace

using EditorPane = AppFixture;

// The simulator and the panel take the settings of the program in front: the tool chain hears of
// every program the idle pane brings to the front, an opened one first of all, and of none that a
// run shows.
TEST_F(EditorPane, ProgramBroughtToTheFrontIsToldToTheToolChain)
{
    testsupport::TempFolder folder;
    const std::string a = folder.Write("a.kp", "G00 X1\n").string();
    const std::string b = folder.Write("b.kp", "G00 X2\n").string();
    const std::string c = folder.Write("c.kp", "G00 X3\n").string();
    ActivationRecorder told;
    Pane()->OpenFile(a);  // the first tab of all
    EXPECT_EQ(told.s_paths, std::vector<std::string>{a});
    Pane()->OpenFile(b);
    Pane()->OpenFile(a);  // already open: its tab comes to the front
    EXPECT_EQ(told.s_paths, (std::vector<std::string>{a, b, a}));

    told.s_paths.clear();
    Pane()->SetRunState(1);
    Pane()->OpenFile(c);
    Pane()->ActivateTab(1);
    EXPECT_TRUE(told.s_paths.empty()) << told.s_paths.front();
    // Once the run is over, the program left in front is the one the next run takes, once.
    Pane()->SetRunState(0);
    Pane()->OnIdleUpdate();
    Pane()->OnIdleUpdate();
    EXPECT_EQ(told.s_paths, std::vector<std::string>{b});
    Pane()->ActivateTab(2);
    EXPECT_EQ(told.s_paths, (std::vector<std::string>{b, c}));
}

// During a run every program is read-only, and its tab and the pane's caption say so; after the
// run the mark goes at once. The active program is not coloured during the run.
TEST_F(EditorPane, RunMarksProgramsReadOnlyInTheirTitlesUntilItEnds)
{
    testsupport::TempFolder folder;
    const std::string a = folder.Write("a.kp", "G00 X1\n").string();
    Pane()->OpenFile(a);
    Pane()->OpenFile(folder.Write("b.kp", "G00 X2\n").string());
    Pane()->ActivateTab(0);
    CPaneRunEditors editors(*Pane(), frame);
    for (bool running : {true, false}) {
        for (int i = 0; i < editors.EditorCount(); ++i)
            editors.SetRunning(i, running);
        EXPECT_EQ(Pane()->TabLabel(0).toStdString(), running ? "a.kp <R>" : "a.kp");
        EXPECT_EQ(Pane()->TabLabel(1).toStdString(), running ? "b.kp <R>" : "b.kp");
        EXPECT_EQ(Pane()->windowTitle().toStdString(), running ? a + " <R>" : a);
        EXPECT_EQ(Pane()->Editor(0)->IsReadOnlyText(), running);
        EXPECT_EQ(Pane()->Editor(0)->IsLexingEnabled(), !running);
        EXPECT_TRUE(Pane()->Editor(1)->IsLexingEnabled());
    }
}

// The run line's mark is on one line at a time, wherever the run goes and whatever was edited
// around it between runs: lines inserted above move the old mark, which must still be taken off.
TEST_F(EditorPane, RunLineMarkIsOnOneLineAtATime)
{
    testsupport::TempFolder folder;
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "G01 X" + std::to_string(i) + "\n";
    Pane()->OpenFile(folder.Write("a.kp", text).string());
    CPaneRunEditors editors(*Pane(), frame);
    CScintillaMFCWnd* editor = Pane()->Editor(0);
    auto markedLines = [&](int marker) {
        std::vector<int> lines;
        for (int line = editor->markerFindNext(0, 1 << marker); line >= 0;
             line = editor->markerFindNext(line + 1, 1 << marker))
            lines.push_back(line);
        return lines;
    };
    auto expectMarkOn = [&](int line, bool background) {
        EXPECT_EQ(markedLines(CPaneRunEditors::kCurrentLineMarker), std::vector<int>{line});
        EXPECT_EQ(markedLines(CPaneRunEditors::kBackgroundMarker),
                  background ? std::vector<int>{line} : std::vector<int>{});
    };
    editors.SetRunning(0, true);
    for (const auto& [line, background] : std::vector<std::pair<int, bool>>{
             {0, true}, {1, false}, {30, true}, {2, true}, {2, false}, {39, true}})
    {
        editors.MarkRunLine(0, line, background);
        expectMarkOn(line, background);
    }
    editors.SetRunning(0, false);
    EXPECT_TRUE(markedLines(CPaneRunEditors::kCurrentLineMarker).empty());
    EXPECT_TRUE(markedLines(CPaneRunEditors::kBackgroundMarker).empty());
    // A mark left by a run (an error's line) moves with the text edited above it.
    editors.MarkRunLine(0, 10, true);
    editor->insertAt("G00 X0\nG00 X0\n", 0, 0);
    expectMarkOn(12, true);
    editors.MarkRunLine(0, 5, false);
    expectMarkOn(5, false);
}

// While the editor holds an accessibility object, every caret move counts the text from its start
// for it; a run moves the caret line by line, so with no assistive tool listening the object is
// dropped at each run line (a factory that counts the objects made shows a fresh one is needed).
namespace {
int g_editorObjectsMade = 0;
const QObject* g_countedEditor = nullptr;
// Asked once per class of the object's hierarchy until a factory answers: counted at the first.
QAccessibleInterface* CountEditorObjects(const QString& className, QObject* object)
{
    if (object && object == g_countedEditor && className == object->metaObject()->className())
        ++g_editorObjectsMade;
    return nullptr;  // the editing component's own factory makes the object
}
}  // namespace

TEST_F(EditorPane, RunLineDropsTheEditorsIdleAccessibilityObject)
{
    ASSERT_FALSE(QAccessible::isActive());
    testsupport::TempFolder folder;
    Pane()->OpenFile(folder.Write("a.kp", "G01 X1\nG01 X2\nG01 X3\n").string());
    CPaneRunEditors editors(*Pane(), frame);
    CScintillaMFCWnd* editor = Pane()->Editor(0);
    g_countedEditor = editor;
    g_editorObjectsMade = 0;
    QAccessible::installFactory(CountEditorObjects);
    ASSERT_NE(QAccessible::queryAccessibleInterface(editor), nullptr);
    const int kept = g_editorObjectsMade;
    ASSERT_NE(QAccessible::queryAccessibleInterface(editor), nullptr);
    EXPECT_EQ(g_editorObjectsMade, kept);  // kept once made
    editors.SetRunning(0, true);
    editors.MarkRunLine(0, 2, true);
    const int made = g_editorObjectsMade;
    ASSERT_NE(QAccessible::queryAccessibleInterface(editor), nullptr);
    EXPECT_EQ(g_editorObjectsMade, made + 1);
    editors.SetRunning(0, false);
    QAccessible::removeFactory(CountEditorObjects);
    g_countedEditor = nullptr;
}

TEST_F(EditorPane, OneTabPerFileWhateverThePathsSpelling)
{
    testsupport::TempFolder folder;
    const auto file = folder.Write("prog.kp", "G00 X1\n");
    std::filesystem::create_directories(folder.path() / "sub");
    Pane()->OpenFile(file.string());
    Pane()->OpenFile((folder.path() / "sub" / ".." / "prog.kp").string());
    Pane()->OpenFile((folder.path() / "." / "prog.kp").string());
    EXPECT_EQ(Pane()->TabCount(), 1);
    // Another letter case is another file.
    folder.Write("PROG.kp", "G00 X2\n");
    Pane()->OpenFile((folder.path() / "PROG.kp").string());
    EXPECT_EQ(Pane()->TabCount(), 2);
    // Untitled programs get a tab each.
    Pane()->OpenFile(std::string());
    Pane()->OpenFile(std::string());
    EXPECT_EQ(Pane()->TabCount(), 4);
    EXPECT_EQ(Pane()->TabLabel(3), "[Bez názvu]");
    EXPECT_EQ(Pane()->TabLabel(0), "prog.kp");
}

TEST_F(EditorPane, SaveKeepsBytesAndWritesABackupWhenAsked)
{
    testsupport::TempFolder folder;
    const std::string original = "G00 X1\r\n% \xE8\xE1st\r\n";  // CR LF and bytes that are no UTF-8
    const auto file = folder.Write("prog.kp", original);
    Pane()->OpenFile(file.string());
    CScintillaMFCWnd* editor = Pane()->GetActiveEditor();
    EXPECT_EQ(editor->GetText(), original);
    editor->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, 5UL, "M30\r\n");
    EXPECT_TRUE(editor->GetShortTitle().endsWith(" *"));
    EXPECT_TRUE(Pane()->SaveActiveFile(std::string(), true));
    EXPECT_EQ(ReadAll(file), original + "M30\r\n");
    EXPECT_EQ(ReadAll(file.string() + ".bak"), original);
    EXPECT_EQ(Pane()->TabLabel(0), "prog.kp");
    // Without the backup flag no backup is touched.
    std::filesystem::remove(file.string() + ".bak");
    editor->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, 1UL, "\n");
    EXPECT_TRUE(Pane()->SaveActiveFile(std::string(), false));
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".bak"));
}

// The backup is put whole in place of whatever stands under "<program>.bak": a link (to a file
// the user may write), a file with other names and a FIFO are replaced, never written through or
// waited on. One that cannot be written whole (a size limit) leaves the old backup as it was, and
// is told.
TEST_F(EditorPane, TheBackupIsWrittenWholeAndNeverThroughALink)
{
    namespace fs = std::filesystem;
    testsupport::TempFolder folder;
    const std::string original = "G00 X1\n";
    const auto file = folder.Write("part.kp", original);
    const fs::path backup = file.string() + ".bak";
    const auto victim = folder.Write("victim.kp", "victim\n");
    Pane()->OpenFile(file.string());
    CScintillaMFCWnd* editor = Pane()->GetActiveEditor();
    const std::function<void()> planted[] = {
        [&] { fs::create_symlink(victim, backup); },
        [&] { fs::create_hard_link(victim, backup); },
        [&] { ASSERT_EQ(::mkfifo(backup.c_str(), 0600), 0); },
    };
    for (const auto& plant : planted) {
        fs::remove(backup);
        plant();
        // A reader holds a planted FIFO open: a save that wrongly wrote into it would go on, not wait
        // for one for ever.
        const bool fifo = fs::is_fifo(fs::symlink_status(backup));
        const int reader = fifo ? ::open(backup.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
        ASSERT_EQ(fifo, reader >= 0);
        editor->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, 1UL, "%");
        Answering ok(platform::answer::Ok);
        EXPECT_TRUE(Pane()->SaveActiveFile(std::string(), true));
        if (reader >= 0)
            ::close(reader);
        EXPECT_TRUE(ok.texts.empty()) << ok.texts.front();
        // Read only as a regular file: reading a FIFO left there would wait for a writer for ever.
        ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(backup)));
        EXPECT_EQ(fs::hard_link_count(backup), 1u);
        EXPECT_EQ(ReadAll(victim), "victim\n");
    }
    EXPECT_EQ(ReadAll(backup), original + "%%");

    // A program larger than the limit: neither the backup nor the program can be written.
    const std::string large(15059, 'x');
    editor->SendScintilla(QsciScintillaBase::SCI_SETTEXT, 0UL, large.c_str());
    ASSERT_TRUE(Pane()->SaveActiveFile(std::string(), false));
    const std::string earlier = ReadAll(backup);
    editor->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, 1UL, "%");
    Answering ok(platform::answer::Ok);
    {
        testsupport::FileSizeLimit limit(12288);
        EXPECT_FALSE(Pane()->SaveActiveFile(std::string(), true));
    }
    EXPECT_EQ(ReadAll(backup), earlier);
    EXPECT_EQ(ReadAll(file), large);
    ASSERT_EQ(ok.texts.size(), 2u);
    EXPECT_NE(ok.texts[0].find("Záložní soubor " + backup.string() + " nelze vytvořit"), std::string::npos)
        << ok.texts[0];
    EXPECT_NE(ok.texts[1].find("Soubor " + file.string() + " nelze uložit"), std::string::npos) << ok.texts[1];
}

// The backup holds what its program held: no other user may read it who may not read the program,
// whatever access list its folder hands down to new files.
TEST_F(EditorPane, TheBackupIsReadableByNoMoreUsersThanItsProgram)
{
    namespace fs = std::filesystem;
    constexpr uid_t kColleague = 4243;
    testsupport::TempFolder folder;
    fs::permissions(folder.path(), fs::perms(0755), fs::perm_options::replace);
    const auto file = folder.Write("part.kp", "G00 X1\n");
    fs::permissions(file, fs::perms(0640), fs::perm_options::replace);
    const bool listHandedDown = testsupport::HandDownAccessTo(folder.path(), kColleague);
    Pane()->OpenFile(file.string());
    Pane()->GetActiveEditor()->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, 4UL, "M30\n");
    Answering ok(platform::answer::Ok);
    ASSERT_TRUE(Pane()->SaveActiveFile(std::string(), true));
    const fs::path backup = file.string() + ".bak";
    EXPECT_EQ(ReadAll(backup), "G00 X1\n");
    EXPECT_EQ(fs::status(backup).permissions(), fs::perms(0640));
    // The colleague the folder's list names is neither the owner nor in the group: the mode bits
    // close the backup to him once it carries no list of its own.
    if (!listHandedDown)
        GTEST_SKIP() << "this file system hands down no access list";
    EXPECT_FALSE(testsupport::HasAccessList(backup));
}

TEST_F(EditorPane, SaveAllAsksOnceAndCancelGivesUp)
{
    testsupport::TempFolder folder;
    const auto a = folder.Write("a.kp", "A\n");
    const auto b = folder.Write("b.kp", "B\n");
    Pane()->OpenFile(a.string());
    Pane()->OpenFile(b.string());
    {
        Answering cancel(platform::answer::Cancel);
        EXPECT_TRUE(Pane()->AskSaveAll(true));  // nothing modified: no question
        EXPECT_TRUE(cancel.texts.empty());
        for (int i = 0; i < 2; ++i)
            Pane()->Editor(i)->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, 1UL, "X");
        EXPECT_FALSE(Pane()->AskSaveAll(true));
        ASSERT_EQ(cancel.texts.size(), 1u);
        EXPECT_EQ(cancel.texts[0], "Uložit změny následujících souborů?\n\n" + a.string() + " \n" + b.string() + " \n");
        EXPECT_EQ(ReadAll(a), "A\n");
    }
    {
        Answering yes(platform::answer::Yes);
        EXPECT_TRUE(Pane()->AskSaveAll(true));
        EXPECT_EQ(yes.texts.size(), 1u);
        EXPECT_EQ(ReadAll(a), "A\nX");
        EXPECT_EQ(ReadAll(b), "B\nX");
    }
    // "Save all" without a question.
    Pane()->Editor(0)->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, 1UL, "Y");
    Answering none(platform::answer::Cancel);
    EXPECT_TRUE(Pane()->AskSaveAll(false));
    EXPECT_TRUE(none.texts.empty());
    EXPECT_EQ(ReadAll(a), "A\nXY");
}

TEST_F(EditorPane, ProgramOpenedDuringARunIsReadOnlyBehindTheRunningOne)
{
    testsupport::TempFolder folder;
    Pane()->OpenFile(folder.Write("run.kp", "G00 X1\n").string());
    Pane()->SetRunState(1);
    Pane()->OpenFile(folder.Write("other.kp", "G00 X2\n").string());
    EXPECT_EQ(Pane()->TabCount(), 2);
    EXPECT_EQ(Pane()->ActiveTab(), 0);
    EXPECT_TRUE(Pane()->Editor(1)->IsReadOnly());
    EXPECT_TRUE(Pane()->Editor(1)->GetShortTitle().endsWith("<R>"));
    EXPECT_FALSE(Pane()->CanCloseActive());
    Pane()->SetRunState(0);
}

// A program that cannot be read (missing, a FIFO without a writer, a device, larger than the
// editor loads) is told once, naming it with the cause, without waiting on it or reading it.
TEST_F(EditorPane, UnreadableProgramIsToldAndGivesAnEmptyEditorWithItsName)
{
    testsupport::TempFolder folder;
    const auto fifo = folder.path() / "pipe.kp";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto huge = folder.Write("huge.kp", "G00 X1\n");
    std::filesystem::resize_file(huge, platform::kMaxDataFileBytes + 1);
    const struct {
        std::string path;
        std::string cause;
    } cases[] = {
        {"/nonexistent/folder/missing.kp", "No such file or directory"},
        {fifo.string(), "není to obyčejný soubor"},
        {"/dev/zero", "není to obyčejný soubor"},
        {huge.string(), "File too large"},
    };
    for (const auto& c : cases) {
        Answering ok(platform::answer::Ok);
        const int tabs = Pane()->TabCount();
        Pane()->OpenFile(c.path);
        ASSERT_EQ(Pane()->TabCount(), tabs + 1) << c.path;
        EXPECT_EQ(Pane()->TabLabel(tabs), QString::fromStdString(std::filesystem::path(c.path).filename().string()));
        EXPECT_TRUE(Pane()->GetActiveEditor()->GetPath().empty()) << c.path;
        EXPECT_EQ(Pane()->GetActiveEditor()->GetText(), "") << c.path;
        EXPECT_EQ(ok.texts, std::vector<std::string>{"Soubor " + c.path + " nelze otevřít: " + c.cause});
    }
}

// Ctrl+S of a writable program in a folder that takes no new file saves it (in place).
TEST_F(EditorPane, AWritableProgramInAFolderThatTakesNoNewFileIsSaved)
{
    testsupport::TempFolder folder;
    const auto file = folder.Write("edit3.kp", "G00 X1\n");
    Pane()->OpenFile(file.string());
    CScintillaMFCWnd* editor = Pane()->GetActiveEditor();
    testsupport::SealedFolder sealed(folder.path());
    if (!sealed.sealed())
        GTEST_SKIP() << sealed.why();
    Answering ok(platform::answer::Ok);
    editor->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, 4UL, "M30\n");
    EXPECT_TRUE(Pane()->SaveActiveFile(std::string(), false));
    EXPECT_EQ(ReadAll(file), "G00 X1\nM30\n");
    EXPECT_FALSE(editor->GetShortTitle().endsWith(" *"));
    EXPECT_TRUE(ok.texts.empty());
}

// A program that cannot be written (no write permission, which counts for root too) is told,
// naming it with the cause, and stays modified and as it was on disk.
TEST_F(EditorPane, AProgramThatCannotBeSavedIsNamed)
{
    testsupport::TempFolder folder;
    const auto file = folder.Write("kept.kp", "G00 X1\n");
    Pane()->OpenFile(file.string());
    CScintillaMFCWnd* editor = Pane()->GetActiveEditor();
    std::filesystem::permissions(file, std::filesystem::perms::owner_read, std::filesystem::perm_options::replace);
    editor->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, 1UL, "%");
    Answering ok(platform::answer::Ok);
    EXPECT_FALSE(Pane()->SaveActiveFile(std::string(), false));
    EXPECT_EQ(ok.texts, std::vector<std::string>{"Soubor " + file.string() + " nelze uložit: Permission denied"});
    EXPECT_TRUE(editor->GetShortTitle().endsWith(" *"));
    EXPECT_EQ(ReadAll(file), "G00 X1\n");
}

TEST_F(EditorPane, CloseAsksForAModifiedProgramAndKeepsItOnCancel)
{
    testsupport::TempFolder folder;
    const auto file = folder.Write("a.kp", "A\n");
    Pane()->OpenFile(file.string());
    Pane()->GetActiveEditor()->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, 1UL, "B");
    {
        Answering cancel(platform::answer::Cancel);
        Pane()->CloseActiveFile();
        ASSERT_EQ(cancel.texts.size(), 1u);
        EXPECT_EQ(cancel.texts[0], "Soubor " + file.string() + " byl modifikován. Uložit ?");
        EXPECT_EQ(Pane()->TabCount(), 1);
    }
    Answering no(platform::answer::No);
    Pane()->CloseActiveFile();
    EXPECT_EQ(Pane()->TabCount(), 0);
    EXPECT_EQ(ReadAll(file), "A\n");
}

// Whether any program has changes not saved is told each time it changes (what an end at once says
// it lost): by an edit, a save, an undo back to the saved text and a program given up.
TEST_F(EditorPane, UnsavedChangesAreToldAsTheyComeAndGo)
{
    testsupport::TempFolder folder;
    const auto a = folder.Write("a.kp", "A\n");
    const auto b = folder.Write("b.kp", "B\n");
    std::vector<bool> told;
    QObject::connect(Pane(), &CEditorPane::unsavedChangesChanged, [&told](bool unsaved) { told.push_back(unsaved); });
    Pane()->OpenFile(a.string());
    Pane()->OpenFile(b.string());
    EXPECT_TRUE(told.empty());
    Pane()->Editor(0)->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, 1UL, "X");
    Pane()->Editor(1)->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, 1UL, "Y");
    EXPECT_EQ(told, std::vector<bool>{true});
    Pane()->Editor(1)->SendScintilla(QsciScintillaBase::SCI_UNDO);
    EXPECT_EQ(told, std::vector<bool>{true});  // the other program still has its change
    Pane()->Editor(0)->SendScintilla(QsciScintillaBase::SCI_UNDO);
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
    Pane()->Editor(1)->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, 1UL, "Z");
    Pane()->ActivateTab(1);
    EXPECT_TRUE(Pane()->SaveActiveFile(std::string(), false));
    EXPECT_EQ(told, (std::vector<bool>{true, false, true, false}));
    Pane()->Editor(1)->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, 1UL, "W");
    Answering no(platform::answer::No);
    Pane()->CloseActiveFile();
    EXPECT_EQ(told, (std::vector<bool>{true, false, true, false, true, false}));
}

TEST_F(EditorPane, ProgramChangedOutsideIsOfferedOnceAndReloadedButOwnSavesAreNot)
{
    testsupport::TempFolder folder;
    const auto a = folder.Write("a.kp", "A\n");
    const auto b = folder.Write("b.kp", "B\n");
    // Times well in the past: every later write is newer whatever the file system's resolution.
    for (const auto& file : {a, b})
        std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    Pane()->OpenFile(a.string());
    Pane()->OpenFile(b.string());
    ASSERT_TRUE(Pane()->WaitUntilWatching(20000));
    Answering yes(platform::answer::Yes);

    // The pane's own save is no outside change.
    Pane()->ActivateTab(0);
    Pane()->GetActiveEditor()->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, 1UL, "X");
    ASSERT_TRUE(Pane()->SaveActiveFile(std::string(), false));
    ASSERT_TRUE(Pane()->WaitUntilWatching(20000));

    // Another program writes b twice before the idle work runs: one question, and Yes reloads it.
    std::ofstream(b, std::ios::binary) << "B2\n";
    std::ofstream(b, std::ios::binary | std::ios::app) << "M30\n";
    ASSERT_TRUE(PumpUntil([&] { return Pane()->HasChangesToAsk(); }));
    Pane()->OnIdleUpdate();
    EXPECT_EQ(Pane()->Editor(1)->GetText(), "B2\nM30\n");
    EXPECT_EQ(yes.texts, std::vector<std::string>{"Soubor\n" + b.string() +
                                                  "\nbyl modifikován mimo Zelvo.\nMá se otevřít modifikovaný soubor?"});
    EXPECT_EQ(Pane()->Editor(0)->GetText(), "A\nX");
}

namespace {

// A panel's settings as the tool chain keeps them: one set per program, the settings dialogs
// changing those of the program last told to be in front, a save writing the saved program's.
class SettingsPanel {
public:
    SettingsPanel()
        : m_previous{ToolChain().m_OnEditFileActivate, ToolChain().m_IsConfigModified, ToolChain().m_SaveConfigFile}
    {
        s_front.clear();
        s_held.clear();
        s_files.clear();
        s_saveFails = false;
        ToolChain().m_OnEditFileActivate = [](const char* path) {
            s_front = path;
            s_held.try_emplace(s_front);
        };
        ToolChain().m_IsConfigModified = [](const char* path) {
            const auto held = s_held.find(path);
            return held != s_held.end() && held->second.modified ? 1 : 0;
        };
        ToolChain().m_SaveConfigFile = [](const char* path) {
            if (s_saveFails)
                return 0;
            // A program without settings of its own takes over those of the program in front.
            Held& held = s_held.try_emplace(path, s_held[s_front]).first->second;
            held.modified = false;
            s_files[path] = held.bar;
            return 1;
        };
    }
    ~SettingsPanel()
    {
        ToolChain().m_OnEditFileActivate = std::get<0>(m_previous);
        ToolChain().m_IsConfigModified = std::get<1>(m_previous);
        ToolChain().m_SaveConfigFile = std::get<2>(m_previous);
    }
    // The OK of a settings dialog that sets the bar's diameter.
    static void ChangeBar(int bar) { s_held[s_front] = Held{bar, true}; }

    struct Held {
        int bar = 50;
        bool modified = false;
    };
    static inline std::string s_front;
    static inline std::map<std::string, Held> s_held;
    static inline std::map<std::string, int> s_files;  // the bar each settings file holds
    static inline bool s_saveFails = false;

private:
    std::tuple<decltype(ToolChain().m_OnEditFileActivate), decltype(ToolChain().m_IsConfigModified),
               decltype(ToolChain().m_SaveConfigFile)>
        m_previous;
};

}  // namespace

// After "Save as" the program's settings are the new name's: a later change in a settings dialog is
// written to the new name's settings file by the next save.
TEST_F(EditorPane, SettingsFollowTheProgramSavedUnderANewName)
{
    testsupport::TempFolder folder;
    const std::string first = folder.Write("first.kp", "G00 X1\n").string();
    const std::string second = (folder.path() / "second.kp").string();
    SettingsPanel panel;
    Pane()->OpenFile(first);
    SettingsPanel::ChangeBar(33);
    ASSERT_TRUE(Pane()->SaveActiveFile(std::string(), false));
    EXPECT_EQ(SettingsPanel::s_files[first], 33);

    ASSERT_TRUE(Pane()->SaveActiveFile(second, false));
    EXPECT_EQ(SettingsPanel::s_files[second], 33);
    SettingsPanel::ChangeBar(35);
    EXPECT_EQ(ToolChain().m_IsConfigModified(second.c_str()), 1);
    ASSERT_TRUE(Pane()->SaveActiveFile(std::string(), false));
    EXPECT_EQ(SettingsPanel::s_files[second], 35);
    EXPECT_EQ(SettingsPanel::s_files[first], 33);
}

// A program's settings are saved without a question whenever the program is closed and the close is
// not cancelled: the only question is the one about its text, and "No" gives up the text only. A
// save of the settings that fails keeps the program open with them.
TEST_F(EditorPane, ClosingAProgramSavesItsChangedSettingsWithoutAQuestion)
{
    testsupport::TempFolder folder;
    const std::string a = folder.Write("a.kp", "A\n").string();
    SettingsPanel panel;
    const std::vector<std::string> textQuestion{"Soubor " + a + " byl modifikován. Uložit ?"};
    Pane()->OpenFile(a);
    Pane()->Editor(0)->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, 1UL, "X");
    SettingsPanel::ChangeBar(40);
    {
        Answering cancel(platform::answer::Cancel);
        Pane()->CloseActiveFile();
        EXPECT_EQ(cancel.texts, textQuestion);
        EXPECT_EQ(Pane()->TabCount(), 1);
        EXPECT_EQ(SettingsPanel::s_files.count(a), 0u);
    }
    {
        Answering no(platform::answer::No);
        Pane()->CloseActiveFile();
        EXPECT_EQ(no.texts, textQuestion);
        EXPECT_EQ(Pane()->TabCount(), 0);
        EXPECT_EQ(SettingsPanel::s_files[a], 40);
        EXPECT_EQ(ReadAll(a), "A\n");
    }

    Answering asked(platform::answer::Yes);
    Pane()->OpenFile(a);
    SettingsPanel::ChangeBar(45);
    SettingsPanel::s_saveFails = true;
    Pane()->CloseActiveFile();
    EXPECT_EQ(Pane()->TabCount(), 1);
    SettingsPanel::s_saveFails = false;
    Pane()->CloseActiveFile();
    EXPECT_EQ(Pane()->TabCount(), 0);
    EXPECT_EQ(SettingsPanel::s_files[a], 45);
    EXPECT_TRUE(asked.texts.empty()) << asked.texts.front();
}

// The question before saving all names the programs with unsaved text only; the settings of every
// program are saved without a question unless the user cancels, also by "Uložit vše".
TEST_F(EditorPane, SaveAllAsksAboutTextOnlyAndSavesSettingsUnlessCancelled)
{
    testsupport::TempFolder folder;
    const std::string a = folder.Write("a.kp", "A\n").string();
    const std::string b = folder.Write("b.kp", "B\n").string();
    SettingsPanel panel;
    Pane()->OpenFile(a);
    Pane()->OpenFile(b);
    SettingsPanel::ChangeBar(60);  // b's
    Pane()->ActivateTab(0);
    SettingsPanel::ChangeBar(50);  // a's
    Pane()->Editor(0)->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, 1UL, "X");
    const std::vector<std::string> question{"Uložit změny následujících souborů?\n\n" + a + " \n"};
    {
        Answering cancel(platform::answer::Cancel);
        EXPECT_FALSE(Pane()->AskSaveAll(true));
        EXPECT_EQ(cancel.texts, question);
        EXPECT_TRUE(SettingsPanel::s_files.empty());
    }
    {
        Answering no(platform::answer::No);
        EXPECT_TRUE(Pane()->AskSaveAll(true));
        EXPECT_EQ(no.texts, question);
        EXPECT_EQ(SettingsPanel::s_files[a], 50);
        EXPECT_EQ(SettingsPanel::s_files[b], 60);
        EXPECT_EQ(ReadAll(a), "A\n");
    }
    Answering none(platform::answer::Cancel);
    SettingsPanel::ChangeBar(55);
    EXPECT_TRUE(Pane()->AskSaveAll(false));
    EXPECT_TRUE(none.texts.empty());
    EXPECT_EQ(SettingsPanel::s_files[a], 55);
    EXPECT_EQ(ReadAll(a), "A\nX");
    // A save of the settings that fails is no success.
    SettingsPanel::ChangeBar(57);
    SettingsPanel::s_saveFails = true;
    EXPECT_FALSE(Pane()->AskSaveAll(false));
}

namespace {

// The end of the program with two open programs whose settings changed.
class ProgramsEnd : public AppFixture {
protected:
    // Ends the program (the window closed, or a termination signal) and checks that both programs'
    // settings reached their files without a question.
    void EndKeepsTheSettings(bool onSignal)
    {
        Ready();
        testsupport::TempFolder folder;
        const std::string a = folder.Write("a.kp", "A\n").string();
        const std::string b = folder.Write("b.kp", "B\n").string();
        SettingsPanel panel;
        Pane()->OpenFile(a);
        SettingsPanel::ChangeBar(41);
        Pane()->OpenFile(b);
        SettingsPanel::ChangeBar(42);
        app->SetUnattended(false);
        Answering asked(platform::answer::No);
        if (onSignal) {
            app->RequestEnd(SIGTERM);
            EXPECT_TRUE(PumpUntil([&] { return !frame->isVisible(); }));
        } else {
            EXPECT_TRUE(frame->close());
        }
        EXPECT_TRUE(asked.texts.empty()) << asked.texts.front();
        EXPECT_EQ(SettingsPanel::s_files[a], 41);
        EXPECT_EQ(SettingsPanel::s_files[b], 42);
    }
};

}  // namespace

TEST_F(ProgramsEnd, ClosingTheWindowKeepsEveryProgramsChangedSettings)
{
    EndKeepsTheSettings(false);
}

TEST_F(ProgramsEnd, AnEndOnASignalKeepsEveryProgramsChangedSettings)
{
    EndKeepsTheSettings(true);
}

// Unsaved settings are unsaved changes of the program for what an end at once says it lost: the
// pane tells them once the settings have changed, and tells them gone once saved.
TEST_F(EditorPane, UnsavedSettingsCountAsUnsavedChanges)
{
    testsupport::TempFolder folder;
    SettingsPanel panel;
    std::vector<bool> told;
    QObject::connect(Pane(), &CEditorPane::unsavedChangesChanged, [&](bool unsaved) { told.push_back(unsaved); });
    Pane()->OpenFile(folder.Write("a.kp", "A\n").string());
    Pane()->OnIdleUpdate();
    EXPECT_TRUE(told.empty());
    SettingsPanel::ChangeBar(40);
    Pane()->OnIdleUpdate();
    EXPECT_EQ(told, std::vector<bool>{true});
    ASSERT_TRUE(Pane()->SaveActiveFile(std::string(), false));
    Pane()->OnIdleUpdate();
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
}

// Kept copies: the copies an end on a signal writes of the modified programs (without a question,
// under free names), their names, and what later starts do with them (name them until the user has
// dealt with them, bring them back as unsaved changes, remove them once saved).
#include <QFile>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/command_states.h"
#include "app/kept_copies.h"
#include "app/output_pane.h"
#include "app/program_editor.h"
#include "app/toolchain_module.h"
#include "platform/file_read.h"
#include "platform/file_write.h"
#include "platform/prompt.h"
#include "tests/app/app_fixture.h"
#include "tests/support/access_list.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/sealed_folder.h"
#include "tests/support/temp_folder.h"

using KeptCopies = AppFixture;

// A copy is known by its program's name only under the names the program writes, so that no other
// file beside a program is taken for one of its copies.
TEST(KeptCopyNames, OnlyTheNamesCopiesAreWrittenUnderCountAsCopies)
{
    for (int n : {1, 2, 9, 10, 123}) {
        const std::string name = kept_copies::CopyName("05_partoff.kp", n);
        EXPECT_EQ(kept_copies::CopyNumber(name, "05_partoff.kp"), n) << name;
        EXPECT_EQ(kept_copies::NamedProgram("/p/" + name), "/p/05_partoff.kp") << name;
    }
    const struct {
        const char* copy;
        const char* program;
    } others[] = {
        {"a.kp.1.save", "a.kp"},     {"a.kp.02.save", "a.kp"}, {"a.kp.-2.save", "a.kp"},
        {"a.kp.x.save", "a.kp"},     {"a.kp..save", "a.kp"},   {"a.kpx.save", "a.kp"},
        {"a.kp.2.save.bak", "a.kp"}, {"b.kp.save", "a.kp"},    {"a.kp.save", ""},
    };
    for (const auto& other : others)
        EXPECT_EQ(kept_copies::CopyNumber(other.copy, other.program), 0) << other.copy << " of " << other.program;
    EXPECT_EQ(kept_copies::NamedProgram("/d/untitled-3.kp.save"), "/d/untitled-3.kp");
    EXPECT_EQ(kept_copies::NamedProgram("/d/a.kp.x.save"), "/d/a.kp.x");
    EXPECT_EQ(kept_copies::NamedProgram("/d/a.kp"), "");
    EXPECT_EQ(kept_copies::NamedProgram("/d/.save"), "");
}

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

fs::path DataFolder()
{
    return kept_copies::DataFolder();
}

// The data folder empty for one test and removed at its end: no copy another test kept there is
// found, named or counted.
class FreshDataFolder {
public:
    FreshDataFolder()
    {
        Remove();
        fs::create_directories(DataFolder());
    }
    ~FreshDataFolder() { Remove(); }

private:
    static void Remove()
    {
        std::error_code ignored;
        fs::remove_all(DataFolder(), ignored);
    }
};

// A termination signal that comes while a message box of the program is open: the end is asked
// for once one shows. Only against a hang, a box still open after a while is closed with
// guardAnswer (an answer the end would not give), and that is told.
class EndWhileAsking {
public:
    EndWhileAsking(CZelvoApp& app, QMessageBox::StandardButton guardAnswer)
    {
        QObject::connect(&m_watch, &QTimer::timeout, [this, &app] {
            if (!requested && qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                requested = true;
                app.RequestEnd(SIGTERM);
            }
        });
        m_watch.start(10);
        m_guard.setSingleShot(true);
        QObject::connect(&m_guard, &QTimer::timeout, [this, guardAnswer] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                leftOpen = true;
                box->done(guardAnswer);
            }
        });
        m_guard.start(15000);
    }
    bool requested = false;
    bool leftOpen = false;

private:
    QTimer m_watch;
    QTimer m_guard;
};

}  // namespace

// Nobody may be there to answer at the end a termination signal asks for: the modified programs
// are kept in copies and nothing is asked, also when the signal comes while the save question of
// the user's own close is open. A copy never replaces one an earlier end kept: it takes the next
// free name. An untitled program, and one whose folder takes no file, are kept in the program's
// data folder. The copies are remembered for the next start.
TEST_F(KeptCopies, TerminationKeepsModifiedProgramsWithoutAQuestion)
{
    Ready();
    FreshDataFolder dataFolder;
    testsupport::TempFolder folder;
    // What an earlier end on a signal kept.
    folder.Write("a.kp.save", "earlier copy");
    std::ofstream(DataFolder() / "untitled-1.kp.save") << "earlier untitled";

    const std::string a = folder.Write("a.kp", "G00 X1\n").string();
    Pane()->OpenFile(a);
    Pane()->GetActiveEditor()->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, 3UL, "M30");
    Pane()->OpenFile(std::string());
    Pane()->GetActiveEditor()->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, 6UL, "G01 Z5");
    // A folder nobody may write, whatever the rights of the test.
    Pane()->OpenFile("/proc/version");
    Pane()->GetActiveEditor()->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, 3UL, "M30");
    const std::string unwritableText = Pane()->GetActiveEditor()->GetTextBytes();

    // The user closes the program; the signal comes while the save question is open.
    app->SetUnattended(false);
    EndWhileAsking end(*app, QMessageBox::Cancel);
    QTimer::singleShot(0, frame, [this] { frame->close(); });
    EXPECT_TRUE(PumpUntil([&] { return !frame->isVisible(); }));
    EXPECT_TRUE(end.requested);
    EXPECT_FALSE(end.leftOpen);

    EXPECT_EQ(ReadFile(a), "G00 X1\n");  // the program itself as the user last saved it
    EXPECT_EQ(ReadFile(a + ".save"), "earlier copy");
    EXPECT_EQ(ReadFile(a + ".2.save"), "G00 X1\nM30");
    EXPECT_EQ(ReadFile(DataFolder() / "untitled-1.kp.save"), "earlier untitled");
    EXPECT_EQ(ReadFile(DataFolder() / "untitled-2.kp.save"), "G01 Z5");
    EXPECT_EQ(ReadFile(DataFolder() / "version.save"), unwritableText);
    // Each with its program, beside the earlier ones the start found and named.
    std::vector<std::pair<std::string, std::string>> recorded;
    for (const KeptCopy& kept : kept_copies::Read(app->Settings()))
        recorded.emplace_back(kept.copy, kept.program);
    std::sort(recorded.begin(), recorded.end());
    std::vector<std::pair<std::string, std::string>> expected{
        {a + ".save", a},
        {a + ".2.save", a},
        {(DataFolder() / "untitled-1.kp.save").string(), ""},
        {(DataFolder() / "untitled-2.kp.save").string(), ""},
        {(DataFolder() / "version.save").string(), "/proc/version"},
    };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(recorded, expected);
}

// A program whose file name is as long as a name may be leaves no room for ".save" after it, neither
// beside it nor in the data folder: its changes are kept there under a short name all the same, the
// record naming the program.
TEST_F(KeptCopies, TerminationKeepsAProgramWhoseNameLeavesNoRoomForACopysName)
{
    Ready();
    FreshDataFolder dataFolder;
    testsupport::TempFolder folder;
    const std::string program = folder.Write(std::string(252, 'a') + ".kp", "G00 X1\n").string();
    Pane()->OpenFile(program);
    Pane()->GetActiveEditor()->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, 3UL, "M30");

    testing::internal::CaptureStderr();
    app->RequestEnd(SIGTERM);
    EXPECT_TRUE(PumpUntil([&] { return !frame->isVisible(); }));
    const std::string told = testing::internal::GetCapturedStderr();
    const std::vector<KeptCopy> kept = kept_copies::Read(app->Settings());
    ASSERT_EQ(kept.size(), 1u) << told;
    EXPECT_EQ(kept[0].program, program);
    EXPECT_EQ(fs::path(kept[0].copy).parent_path(), fs::path(DataFolder()));
    EXPECT_EQ(ReadFile(kept[0].copy), "G00 X1\nM30");
    EXPECT_EQ(ReadFile(program), "G00 X1\n");
    EXPECT_NE(told.find("are kept in " + kept[0].copy), std::string::npos) << told;
}

namespace {

// The permission bits of file.
unsigned ModeOf(const fs::path& file)
{
    struct stat status {};
    return ::stat(file.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

}  // namespace

// A copy holds what its program holds: no other user may read it who may not read the program,
// beside the program as in the data folder, whatever the user's file-creation mask lets through and
// whatever access list the folder hands down. The user may read and write the copy.
TEST_F(KeptCopies, ACopyIsReadableByNoMoreUsersThanItsProgram)
{
    Ready();
    FreshDataFolder dataFolder;
    testsupport::TempFolder folder;
    const mode_t mask = ::umask(022);
    const struct {
        std::string name;
        unsigned mode;
        unsigned copyMode;
    } cases[] = {
        {"private.kp", 0600, 0600}, {"group.kp", 0640, 0640},           {"others.kp", 0604, 0604},
        {"all.kp", 0644, 0644},     {"readonly.kp", 0400, 0600},        {"writable.kp", 0666, 0644},
        {std::string(252, 'p') + ".kp", 0600, 0600},
    };
    std::vector<std::string> programs;
    for (const auto& c : cases) {
        programs.push_back(folder.Write(c.name, "G00 X1\n").string());
        ASSERT_EQ(::chmod(programs.back().c_str(), c.mode), 0);
        Pane()->OpenFile(programs.back());
        Pane()->GetActiveEditor()->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, 3UL, "M30");
    }
    const bool listHandedDown = testsupport::HandDownAccessTo(folder.path(), 65534);

    app->RequestEnd(SIGTERM);
    EXPECT_TRUE(PumpUntil([&] { return !frame->isVisible(); }));
    ::umask(mask);
    const std::vector<KeptCopy> kept = kept_copies::Read(app->Settings());
    ASSERT_EQ(kept.size(), std::size(cases));
    for (size_t i = 0; i < kept.size(); ++i) {
        const auto& c = cases[std::find(programs.begin(), programs.end(), kept[i].program) - programs.begin()];
        SCOPED_TRACE(kept[i].copy);
        EXPECT_EQ(ReadFile(kept[i].copy), "G00 X1\nM30");
        EXPECT_EQ(ModeOf(kept[i].copy), c.copyMode) << std::oct << c.mode;
        if (listHandedDown) {
            EXPECT_LT(::getxattr(kept[i].copy.c_str(), "system.posix_acl_access", nullptr, 0), 0);
            EXPECT_EQ(errno, ENODATA);
        }
    }
    // The program whose name leaves no room for a copy's name was kept in the data folder.
    EXPECT_TRUE(std::any_of(kept.begin(), kept.end(), [](const KeptCopy& k) {
        return fs::path(k.copy).parent_path() == DataFolder();
    }));
}

namespace {

// The copies' paths the record holds, sorted.
std::vector<std::string> RecordedCopies(QSettings& settings)
{
    std::vector<std::string> copies;
    for (const KeptCopy& kept : kept_copies::Read(settings))
        copies.push_back(kept.copy);
    std::sort(copies.begin(), copies.end());
    return copies;
}

bool NamesAll(const std::string& text, const std::vector<std::string>& paths)
{
    return std::all_of(paths.begin(), paths.end(),
                       [&text](const std::string& path) { return text.find(path) != std::string::npos; });
}

// The texts of the boxes that starts with someone there show (Offer, times over), each box
// answered with answer.
std::vector<std::string> OfferAttended(CZelvoApp& app, int answer, int times)
{
    app.SetUnattended(false);
    std::vector<std::string> shown;
    auto previous = platform::SetPromptHandler([&](const platform::PromptRequest& request) {
        shown.push_back(request.text);
        return answer;
    });
    for (int i = 0; i < times; ++i)
        kept_copies::Offer(app);
    platform::SetPromptHandler(previous);
    return shown;
}

}  // namespace

// Every copy an earlier end kept is named at each start until the user has dealt with it: also the
// ones beside its program that the record lost, and ones in the data folder; unattended on stderr
// only. Declining keeps them for the next start, and so does a signal during the question.
TEST_F(KeptCopies, EveryKeptCopyIsNamedUntilTheUserHasDealtWithIt)
{
    FreshDataFolder dataFolder;
    testsupport::TempFolder folder;
    const std::string program = folder.Write("05_partoff.kp", "G00 X1\n").string();
    // Five ends on a signal kept five copies; the record names only the newest (an earlier start
    // named the others and forgot them), and one that has been removed since. It is a record of an
    // earlier version: the copies' paths alone.
    std::vector<std::string> copies;
    for (int n = 1; n <= 5; ++n)
        copies.push_back(folder.Write(kept_copies::CopyName("05_partoff.kp", n), "M" + std::to_string(n)).string());
    const std::string gone = (folder.path() / "gone.kp.save").string();
    app->Settings().setValue(kept_copies::kSettingsKey,
                             QStringList{QString::fromStdString(copies[4]), QString::fromStdString(gone)});
    const std::string untitled = (DataFolder() / kept_copies::UntitledCopyName(1)).string();
    std::ofstream(untitled) << "G01 Z5";
    std::vector<std::string> all = copies;
    all.push_back(untitled);
    std::sort(all.begin(), all.end());
    // Files beside the program that are no copies of it: another name, a link, another's file.
    folder.Write("05_partoff.kp.x.save", "M9");
    fs::create_symlink(copies[0], folder.path() / kept_copies::CopyName("05_partoff.kp", 6));
    const std::string foreign = folder.Write(kept_copies::CopyName("05_partoff.kp", 7), "M99").string();
    if (::geteuid() == 0)
        EXPECT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    else
        fs::remove(foreign);

    // An unattended start names them on stderr and offers nothing.
    testing::internal::CaptureStderr();
    Ready();
    PumpUntil([&] { return RecordedCopies(app->Settings()).size() == all.size(); });
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(NamesAll(told, all)) << told;
    EXPECT_EQ(told.find(gone), std::string::npos) << told;
    for (const char* other : {".x.save", ".6.save", ".7.save"})
        EXPECT_EQ(told.find(other), std::string::npos) << other << " in " << told;
    EXPECT_EQ(Pane()->TabCount(), 0);

    // Each start with someone there names every one of them, also after a "Ne".
    const std::vector<std::string> asked = OfferAttended(*app, platform::answer::No, 2);
    ASSERT_EQ(asked.size(), 2u);
    for (const std::string& question : asked) {
        EXPECT_TRUE(NamesAll(question, all)) << question;
        EXPECT_EQ(question.find(gone), std::string::npos) << question;
    }
    EXPECT_EQ(Pane()->TabCount(), 0);
    const auto lines = frame->OutputBar()->RunHistory()->Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().text.find(untitled), std::string::npos) << lines.back().text;
    EXPECT_EQ(RecordedCopies(app->Settings()), all);

    // A signal while the question is open closes it unanswered: the copies stay recorded.
    EndWhileAsking end(*app, QMessageBox::Yes);
    QTimer::singleShot(0, frame, [this] { kept_copies::Offer(*app); });
    EXPECT_TRUE(PumpUntil([&] { return !frame->isVisible(); }));
    EXPECT_TRUE(end.requested);
    EXPECT_FALSE(end.leftOpen);
    EXPECT_EQ(Pane()->TabCount(), 0);
    EXPECT_EQ(RecordedCopies(app->Settings()), all);
}

// A copy of a file's earlier content that a write cut short by an end left (in the data folder,
// beside a program) is named at each start until it is removed: unattended on stderr, else in the
// output pane and a box. No other file is taken for one.
TEST_F(KeptCopies, ACopyLeftByAWriteCutShortIsNamedAtEachStart)
{
    FreshDataFolder dataFolder;
    testsupport::TempFolder folder;
    const std::string program = folder.Write("a.kp", "G00 X1\n").string();
    const std::string beside = folder.Write("a.kp.SET.q7Lx2A.prewrite", "[Solid]\n").string();
    const std::string spare = (DataFolder() / "edit3.kp.Zr81kP.prewrite").string();
    std::ofstream(spare) << "G00 X1\n";
    const std::string other = folder.Write("a.kp.prewrite", "no copy").string();
    fs::create_symlink(beside, folder.path() / "b.kp.Ab12Cd.prewrite");

    // Unattended, the start knows the data folder only.
    testing::internal::CaptureStderr();
    Ready();
    QCoreApplication::processEvents();
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_NE(told.find("is kept in " + spare), std::string::npos) << told;

    Pane()->OpenFile(program);
    const std::vector<std::string> shown = OfferAttended(*app, platform::answer::Ok, 2);
    ASSERT_EQ(shown.size(), 2u);
    for (const std::string& text : shown) {
        EXPECT_TRUE(NamesAll(text, {beside, spare})) << text;
        EXPECT_EQ(text.find(other), std::string::npos) << text;
        EXPECT_EQ(text.find("b.kp."), std::string::npos) << text;
        // The write may have ended before its copy went, or the end came before it began.
        EXPECT_NE(text.find("Soubor sám může být i celý"), std::string::npos) << text;
    }
    std::string pane;
    for (const auto& line : frame->OutputBar()->RunHistory()->Lines())
        pane += line.text + "\n";
    EXPECT_TRUE(NamesAll(pane, {beside, spare})) << pane;
    EXPECT_EQ(ReadFile(beside), "[Solid]\n");
}

// A copy that an end left beside a file no program names and no folder the start searches holds
// (a workpiece written in place), or in TMPDIR (a listing written in place where its folder takes
// no new file), is named at the next start: the write was noted in the data folder before its copy
// was taken.
TEST_F(KeptCopies, ACopyLeftBesideAnyFileOrInTmpdirIsNamedAtTheNextStart)
{
    FreshDataFolder dataFolder;
    testsupport::TempFolder folder;
    testsupport::TempFolder temporary;
    const std::string earlier(100, 'o');
    const fs::path workpiece = folder.Write("bar.OBR", earlier);
    fs::create_hard_link(workpiece, folder.path() / "stock.OBR");  // written in place
    const fs::path closed = folder.path() / "closed";
    ASSERT_TRUE(fs::create_directory(closed));
    const fs::path program = folder.Write("closed/part.kp", "G00 X1\n");
    const fs::path listing = folder.Write("closed/part.kp.exp", earlier);
    for (const fs::path& file : {program, listing})
        ASSERT_EQ(::chmod(file.c_str(), 0600), 0) << file;
    // The listing's folder takes no new file (sealed here: the writer is killed, and would leave it
    // sealed): the listing is written in place, its copy in TMPDIR.
    const testsupport::SealedFolder sealed(closed);
    const struct {
        const fs::path& file;
        const fs::path& copyFolder;
        std::function<std::error_code()> write;
    } writes[] = {
        {workpiece, folder.path(), [&] { return platform::ReplaceFileContents(workpiece, std::string(8192, 'n')); }},
        {listing, temporary.path(),
         [&] {
             if (::setenv("TMPDIR", temporary.path().c_str(), 1) != 0)
                 return std::make_error_code(std::errc::operation_not_supported);
             return platform::WriteOutputFile(listing, std::string(8192, 'n'), program);
         }},
    };
    std::vector<fs::path> left;
    for (const auto& w : writes) {
        if (&w.file == &listing && !sealed.sealed())
            continue;
        SCOPED_TRACE(w.file);
        // The copy of 100 bytes is made; the space for the 8,192 new ones is past the limit.
        const std::optional<int> killed = testsupport::RunKilledPastFileSize(4096, [&] {
            platform::SetSpareFolder(DataFolder());
            return w.write() ? 1 : 2;
        });
        ASSERT_TRUE(killed) << "the file-size limit cannot be set";
        ASSERT_EQ(*killed, 128 + SIGXFSZ) << "1: the write failed, 2: it ended";
        const std::vector<fs::path> copies = platform::OldBytesCopiesIn(w.copyFolder);
        ASSERT_EQ(copies.size(), 1u);
        left.push_back(copies[0]);
    }

    Ready();
    QCoreApplication::processEvents();
    const std::vector<std::string> shown = OfferAttended(*app, platform::answer::Ok, 1);
    ASSERT_EQ(shown.size(), 1u);
    for (const fs::path& copy : left) {
        EXPECT_NE(shown[0].find(copy.string()), std::string::npos) << shown[0];
        EXPECT_EQ(ReadFile(copy), earlier);
    }
    EXPECT_EQ(ReadFile(workpiece), earlier);
    EXPECT_EQ(ReadFile(listing), earlier);
    if (!sealed.sealed())
        GTEST_SKIP() << "the copy in TMPDIR is not tried: " << sealed.why();
}

// "Ano" brings a copy's text back to its program as an unsaved change: the run reads that text and
// a save writes the program; the copy stays on disk until then and is named no more after it. Of
// several copies of one program the newest comes back; the others wait for a later start.
TEST_F(KeptCopies, ABroughtBackCopyIsAnUnsavedChangeOfItsProgram)
{
    FreshDataFolder dataFolder;
    testsupport::TempFolder folder;
    const std::string program = folder.Write("a.kp", "G00 X1\n").string();
    const std::string older = folder.Write("a.kp.2.save", "G00 X1\nM3").string();
    const std::string newest = folder.Write("a.kp.save", "G00 X1\nM30").string();
    fs::last_write_time(older, fs::last_write_time(newest) - std::chrono::hours(1));
    const std::string untitled = (DataFolder() / kept_copies::UntitledCopyName(1)).string();
    std::ofstream(untitled) << "G01 Z5";
    kept_copies::Write(app->Settings(), {{older, program}, {newest, program}, {untitled, ""}});

    app->SetUnattended(false);
    std::vector<std::string> asked;
    int reply = platform::answer::Yes;
    auto previous = platform::SetPromptHandler([&](const platform::PromptRequest& request) {
        asked.push_back(request.text);
        return reply;
    });
    Ready();
    ASSERT_TRUE(PumpUntil([&] { return !asked.empty(); }));

    CScintillaMFCWnd* editor = Pane()->FindEditor(program);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->GetPath(), program);
    EXPECT_TRUE(editor->IsModifiedText());
    EXPECT_EQ(editor->GetTextBytes(), "G00 X1\nM30");
    int length = 0;
    const auto compiled = app->GetFileText(program, &length, nullptr);  // what a run compiles
    ASSERT_NE(compiled, nullptr);
    EXPECT_STREQ(compiled.get(), "G00 X1\nM30");
    ASSERT_EQ(Pane()->TabCount(), 2);
    CScintillaMFCWnd* untitledEditor = Pane()->Editor(0) == editor ? Pane()->Editor(1) : Pane()->Editor(0);
    EXPECT_EQ(untitledEditor->GetPath(), "");
    EXPECT_EQ(untitledEditor->GetTextBytes(), "G01 Z5");
    EXPECT_EQ(ReadFile(program), "G00 X1\n");
    EXPECT_TRUE(fs::exists(newest));
    const auto lines = frame->OutputBar()->RunHistory()->Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().text.find(older), std::string::npos) << lines.back().text;

    // The save writes the program, and the copy it came from has served.
    Pane()->ActivateTab(Pane()->Editor(0) == editor ? 0 : 1);
    EXPECT_TRUE(frame->OnCommand(cmd::kSave));
    EXPECT_EQ(ReadFile(program), "G00 X1\nM30");
    EXPECT_FALSE(editor->IsModifiedText());
    EXPECT_FALSE(fs::exists(newest));
    EXPECT_TRUE(fs::exists(older));
    std::vector<std::string> rest{older, untitled};
    std::sort(rest.begin(), rest.end());
    EXPECT_EQ(RecordedCopies(app->Settings()), rest);

    // The next start names the rest only.
    reply = platform::answer::No;
    kept_copies::Offer(*app);
    platform::SetPromptHandler(previous);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_TRUE(NamesAll(asked[1], {older, untitled})) << asked[1];
    EXPECT_EQ(asked[1].find(newest), std::string::npos) << asked[1];
    // The untitled program is given up at the fixture's close.
    untitledEditor->SendScintilla(QsciScintillaBase::SCI_SETSAVEPOINT);
    app->SetUnattended(true);
}

namespace {

// Someone there to answer the program's questions through handler, for the life of the object;
// unattended again after it.
class ScriptedPrompts {
public:
    ScriptedPrompts(CZelvoApp& app, platform::PromptHandler handler)
        : m_app(app), m_previous(platform::SetPromptHandler(std::move(handler)))
    {
        m_app.SetUnattended(false);
    }
    ~ScriptedPrompts()
    {
        m_app.SetUnattended(true);
        platform::SetPromptHandler(m_previous);
    }

private:
    CZelvoApp& m_app;
    platform::PromptHandler m_previous;
};

// The line of the question's list that names copy.
std::string LineOf(const std::string& question, const std::string& copy)
{
    const size_t at = question.find(copy);
    return at == std::string::npos ? std::string() : question.substr(at, question.find('\n', at) - at);
}

}  // namespace

// An older copy never replaces text saved after it unasked. The question tells of each copy when
// it was kept and whether its program was saved after it; "Ano" brings back only the copies newer
// than their programs' files, and an older one only on a question of its own, whose default keeps
// the program as saved.
TEST_F(KeptCopies, AnOlderCopyReplacesTheTextSavedAfterItOnlyOnItsOwnQuestion)
{
    FreshDataFolder dataFolder;
    testsupport::TempFolder folder;
    using std::chrono::hours;
    const auto now = fs::file_time_type::clock::now();
    // "EDIT TWO" was kept two hours ago, and the program saved with "EDIT THREE" an hour later.
    const std::string program = folder.Write("a.kp", "EDIT THREE\n").string();
    const std::string older = folder.Write("a.kp.save", "EDIT TWO\n").string();
    fs::last_write_time(older, now - hours(2));
    fs::last_write_time(program, now - hours(1));
    // Another program's copy is newer than its file.
    const std::string other = folder.Write("b.kp", "G00 X1\n").string();
    const std::string newer = folder.Write("b.kp.save", "G00 X1\nM30").string();
    fs::last_write_time(other, now - hours(3));
    kept_copies::Write(app->Settings(), {{older, program}, {newer, other}});

    std::vector<platform::PromptRequest> asked;
    int olderReply = platform::answer::No;
    const ScriptedPrompts prompts(*app, [&](const platform::PromptRequest& request) {
        asked.push_back(request);
        return (request.type & platform::box::IconMask) == platform::box::IconWarning ? olderReply
                                                                                       : platform::answer::Yes;
    });
    // The start offers the copies once it is complete.
    Ready();
    ASSERT_TRUE(PumpUntil([&] { return !asked.empty(); }));
    const std::string olderLine = LineOf(asked[0].text, older);
    EXPECT_NE(olderLine.find(", uchována "), std::string::npos) << olderLine;
    EXPECT_NE(olderLine.find("; program byl uložen později ("), std::string::npos) << olderLine;
    const std::string newerLine = LineOf(asked[0].text, newer);
    EXPECT_NE(newerLine.find(", uchována "), std::string::npos) << newerLine;
    EXPECT_NE(newerLine.find("; program od té doby uložen nebyl"), std::string::npos) << newerLine;
    // The newer copy is back; the older one has its own question, answered with its default.
    CScintillaMFCWnd* otherEditor = Pane()->FindEditor(other);
    ASSERT_NE(otherEditor, nullptr);
    EXPECT_EQ(otherEditor->GetTextBytes(), "G00 X1\nM30");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_NE(asked[1].text.find(older), std::string::npos) << asked[1].text;
    EXPECT_NE(asked[1].text.find(program), std::string::npos) << asked[1].text;
    EXPECT_EQ(asked[1].defaultAnswer, platform::answer::No);
    const CScintillaMFCWnd* editor = Pane()->FindEditor(program);
    EXPECT_TRUE(!editor || !editor->IsModifiedText());
    EXPECT_EQ(ReadFile(program), "EDIT THREE\n");
    EXPECT_EQ(ReadFile(older), "EDIT TWO\n");
    std::vector<std::string> both{older, newer};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(RecordedCopies(app->Settings()), both);

    // Chosen on its own question, the older copy comes back as an unsaved change.
    olderReply = platform::answer::Yes;
    kept_copies::Offer(*app);
    ASSERT_EQ(asked.size(), 4u);
    editor = Pane()->FindEditor(program);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->IsModifiedText());
    EXPECT_EQ(editor->GetTextBytes(), "EDIT TWO\n");
    EXPECT_EQ(ReadFile(program), "EDIT THREE\n");
    // Both programs are given up at the fixture's close.
    for (int i = 0; i < Pane()->TabCount(); ++i)
        Pane()->Editor(i)->SendScintilla(QsciScintillaBase::SCI_SETSAVEPOINT);
}

// A recorded copy whose folder cannot be seen at a start (a share that is not mounted) stays
// recorded, and is named once it can be seen again; one whose folder is there and that is gone is
// dropped.
TEST_F(KeptCopies, ARecordedCopyIsNotForgottenWhileItsFolderIsAway)
{
    FreshDataFolder dataFolder;
    testsupport::TempFolder folder;
    const fs::path share = folder.path() / "share" / "programs";
    const std::string away = (share / "a.kp.save").string();
    const std::string gone = (folder.path() / "b.kp.save").string();
    kept_copies::Write(app->Settings(),
                       {{away, (share / "a.kp").string()}, {gone, (folder.path() / "b.kp").string()}});

    testing::internal::CaptureStderr();
    Ready();
    PumpUntil([&] { return RecordedCopies(app->Settings()).size() < 2; });
    std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(RecordedCopies(app->Settings()), std::vector<std::string>{away});

    // The share is there again.
    fs::create_directories(share);
    std::ofstream(away) << "M30";
    testing::internal::CaptureStderr();
    kept_copies::Offer(*app);
    told = testing::internal::GetCapturedStderr();
    EXPECT_NE(told.find(away), std::string::npos) << told;
    EXPECT_EQ(RecordedCopies(app->Settings()), std::vector<std::string>{away});
}

// A copy's text brought back and undone is no longer in its program: a save after that (as it was
// saved before, or with other changes) writes none of the copy's text, so the copy and its record
// stay for the next start.
TEST_F(KeptCopies, ASaveAfterTheBroughtBackTextWasUndoneKeepsTheCopy)
{
    Ready();
    testsupport::TempFolder folder;
    const std::string program = folder.Write("a.kp", "G00 X1\n").string();
    const std::string copy = folder.Write("a.kp.save", "G00 X1\nM30").string();
    for (const bool editedAfter : {false, true}) {
        SCOPED_TRACE(editedAfter ? "edited after the undo" : "as saved before");
        kept_copies::Write(app->Settings(), {{copy, program}});
        ASSERT_TRUE(kept_copies::BringBack(*app, {copy, program}));
        CScintillaMFCWnd* editor = Pane()->FindEditor(program);
        ASSERT_NE(editor, nullptr);
        ASSERT_EQ(editor->GetTextBytes(), "G00 X1\nM30");
        editor->SendScintilla(QsciScintillaBase::SCI_UNDO);
        ASSERT_EQ(editor->GetTextBytes(), "G00 X1\n");
        if (editedAfter)
            editor->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, 3UL, "M5\n");
        EXPECT_TRUE(frame->OnCommand(cmd::kSave));
        EXPECT_EQ(ReadFile(program), editedAfter ? "G00 X1\nM5\n" : "G00 X1\n");
        EXPECT_EQ(ReadFile(copy), "G00 X1\nM30");
        EXPECT_EQ(RecordedCopies(app->Settings()), std::vector<std::string>{copy});
    }
}

// A copy is read within the bound of a program's load: one larger than any program the editor
// opens (a file that only looks like a copy) is not brought back, and waits.
TEST_F(KeptCopies, ACopyLargerThanAnyProgramIsNotBroughtBack)
{
    Ready();
    testsupport::TempFolder folder;
    const std::string program = folder.Write("a.kp", "G00 X1\n").string();
    const std::string copy = folder.Write("a.kp.save", "").string();
    fs::resize_file(copy, platform::kMaxDataFileBytes + 1);
    EXPECT_FALSE(kept_copies::BringBack(*app, {copy, program}));
    EXPECT_EQ(Pane()->FindEditor(program), nullptr);
    EXPECT_TRUE(fs::exists(copy));
}

// The program's own settings (the open programs, the window, the record of kept copies) that cannot
// be written are told once, naming the file and the cause, and the write is answered as failed:
// their folder takes no new file, the file itself may not be written, or a write stops at a size
// limit as on a full disk.
TEST(ProgramSettings, AWriteThatFailsIsToldNamingTheFileAndTheCause)
{
    enum class Seal { kFolder, kFile, kNothing };  // kNothing: a file size limit
    const struct {
        const char* name;
        Seal seal;
    } cases[] = {{"folder takes no new file", Seal::kFolder},
                 {"file may not be written", Seal::kFile},
                 {"size limit", Seal::kNothing}};
    for (const auto& c : cases) {
        testsupport::TempFolder folder;
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(folder.path().string()));
        auto app = std::make_unique<CZelvoApp>();
        app->SetUnattended(true);
        std::vector<std::string> told;
        const platform::PromptHandler previous = platform::SetPromptHandler([&told](const platform::PromptRequest& r) {
            told.push_back(r.text);
            return r.defaultAnswer;
        });
        app->Settings().setValue(QStringLiteral("Editor/File0"), QStringLiteral("/p/a.kp"));
        EXPECT_TRUE(app->SyncSettings()) << c.name;
        const fs::path conf = QFile::encodeName(app->Settings().fileName()).toStdString();
        ASSERT_TRUE(fs::is_regular_file(conf)) << conf;
        const std::string before = ReadFile(conf);

        std::optional<testsupport::SealedFolder> sealed;
        std::optional<testsupport::FileSizeLimit> limit;
        std::string cause;
        if (c.seal != Seal::kNothing) {
            sealed.emplace(c.seal == Seal::kFolder ? conf.parent_path() : conf);
            if (!sealed->sealed()) {
                platform::SetPromptHandler(previous);
                std::printf("[  SKIPPED ] %s: %s\n", c.name, sealed->why().c_str());
                continue;
            }
            // The file's own cause, as the system gives it for a write of it.
            cause = c.seal == Seal::kFolder ? "do složky " + conf.parent_path().string() + " nelze zapisovat"
                    : ::access(conf.c_str(), W_OK) != 0 ? std::strerror(errno)
                                                        : "(the file may be written)";
        } else {
            limit.emplace(before.size() + 8);
            cause = std::strerror(EFBIG);
        }
        app->Settings().setValue(QStringLiteral("Editor/File0"), QString(200, QLatin1Char('b')));
        EXPECT_FALSE(app->SyncSettings()) << c.name;
        EXPECT_FALSE(app->SyncSettings()) << c.name;
        sealed.reset();
        limit.reset();
        platform::SetPromptHandler(previous);

        ASSERT_EQ(told.size(), 1u) << c.name;
        const std::string head = "Nastavení programu nelze uložit do souboru " + conf.string() + ": ";
        EXPECT_EQ(told[0].rfind(head, 0), 0u) << c.name << "\n" << told[0];
        EXPECT_NE(told[0].find(cause, head.size()), std::string::npos) << c.name << "\n" << told[0];
        // The file stays whole as it was, and the probe for the cause leaves nothing beside it.
        EXPECT_EQ(ReadFile(conf), before) << c.name;
        EXPECT_EQ(std::distance(fs::directory_iterator(conf.parent_path()), fs::directory_iterator{}), 1) << c.name;
    }
}

namespace {

// The program's settings in a folder of their own, with what it tells collected.
struct SettingsInFolder {
    testsupport::TempFolder folder;
    std::unique_ptr<CZelvoApp> app;
    std::vector<std::string> told;
    platform::PromptHandler previous;

    SettingsInFolder()
    {
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(folder.path().string()));
    }
    // The file the program's settings are kept in (before the program reads it).
    fs::path File() const { return folder.path() / "Velkora Applications" / "Zelvo.conf"; }
    CZelvoApp& Start()
    {
        app = std::make_unique<CZelvoApp>();
        app->SetUnattended(true);
        previous = platform::SetPromptHandler([this](const platform::PromptRequest& r) {
            told.push_back(r.text);
            return r.defaultAnswer;
        });
        EXPECT_EQ(QFile::encodeName(app->Settings().fileName()).toStdString(), File().string());
        return *app;
    }
    ~SettingsInFolder()
    {
        if (app)
            platform::SetPromptHandler(previous);
    }
};

}  // namespace

// A settings file with a flaw (a hand edit, a write cut short) keeps QSettings' status at the flaw
// for the whole session, through writes that succeed: only a write that fails is told.
TEST(ProgramSettings, AFileWithAFlawIsWrittenAndOnlyAFailedWriteIsTold)
{
    enum class Seal { kNothing, kFolder, kFile };
    for (const Seal seal : {Seal::kNothing, Seal::kFolder, Seal::kFile}) {
        SettingsInFolder settings;
        fs::create_directories(settings.File().parent_path());
        std::ofstream(settings.File()) << "[Editor\nFile0=/p/a.kp\n";
        CZelvoApp& app = settings.Start();
        std::optional<testsupport::SealedFolder> sealed;
        if (seal != Seal::kNothing) {
            sealed.emplace(seal == Seal::kFolder ? settings.File().parent_path() : settings.File());
            if (!sealed->sealed()) {
                std::printf("[  SKIPPED ] sealed: %s\n", sealed->why().c_str());
                continue;
            }
        }
        app.Settings().setValue(QStringLiteral("Editor/Items"), QStringLiteral("1"));
        EXPECT_EQ(app.SyncSettings(), seal == Seal::kNothing) << int(seal);
        EXPECT_EQ(app.SyncSettings(), seal == Seal::kNothing) << int(seal);
        sealed.reset();
        if (seal == Seal::kNothing) {
            EXPECT_TRUE(settings.told.empty()) << settings.told.front();
            EXPECT_NE(ReadFile(settings.File()).find("Items=1"), std::string::npos) << ReadFile(settings.File());
        } else {
            ASSERT_EQ(settings.told.size(), 1u);
            EXPECT_EQ(settings.told[0].find("zápis se nezdařil"), std::string::npos) << settings.told[0];
        }
    }
}

// The cause is found without a file of a name of its own: a file under any such name (here a link
// to a file of the user's) neither hides the cause nor is touched, and nothing is left beside them.
TEST(ProgramSettings, TheCauseIsFoundWithoutAFileNamedBesideTheSettings)
{
    SettingsInFolder settings;
    CZelvoApp& app = settings.Start();
    app.Settings().setValue(QStringLiteral("Editor/File0"), QStringLiteral("/p/a.kp"));
    ASSERT_TRUE(app.SyncSettings());
    const fs::path conf = settings.File();
    const std::string before = ReadFile(conf);
    const fs::path users = settings.folder.Write("users.kp", "M30\n");
    const std::string stem = conf.string() + "." + std::to_string(::getpid());
    const fs::path named[] = {stem + ".probe", stem + ".0.probe"};
    for (const fs::path& name : named)
        fs::create_symlink(users, name);
    {
        testsupport::FileSizeLimit limit(before.size() + 8);
        app.Settings().setValue(QStringLiteral("Editor/File0"), QString(200, QLatin1Char('b')));
        EXPECT_FALSE(app.SyncSettings());
    }
    ASSERT_EQ(settings.told.size(), 1u);
    EXPECT_NE(settings.told[0].find(std::strerror(EFBIG)), std::string::npos) << settings.told[0];
    EXPECT_EQ(ReadFile(conf), before);
    EXPECT_EQ(ReadFile(users), "M30\n");
    for (const fs::path& name : named)
        EXPECT_TRUE(fs::is_symlink(name)) << name;
    EXPECT_EQ(std::distance(fs::directory_iterator(conf.parent_path()), fs::directory_iterator{}), 3);
}

namespace {

// What the program tells while the folder of its settings takes no new file and write runs; nothing
// with why in skipped where the folder cannot be sealed.
std::vector<std::string> ToldWhileSettingsSealed(CZelvoApp& app, const std::function<void()>& write,
                                                 std::string& skipped)
{
    app.Settings().setValue(QStringLiteral("Editor/Items"), QStringLiteral("0"));
    EXPECT_TRUE(app.SyncSettings());
    std::vector<std::string> told;
    const platform::PromptHandler previous = platform::SetPromptHandler([&told](const platform::PromptRequest& r) {
        told.push_back(r.text);
        return r.defaultAnswer;
    });
    {
        testsupport::SealedFolder sealed(
            fs::path(QFile::encodeName(app.Settings().fileName()).toStdString()).parent_path());
        if (sealed.sealed())
            write();
        else
            skipped = sealed.why();
    }
    platform::SetPromptHandler(previous);
    return told;
}

}  // namespace

// The list of open programs and the record of kept copies are the program's own settings: a write
// of either that fails is told as any other.
TEST_F(KeptCopies, TheListOfOpenProgramsNotWrittenIsTold)
{
    Ready();
    testsupport::TempFolder folder;
    Pane()->OpenFile(folder.Write("a.kp", "M30\n").string());
    std::string skipped;
    const auto told = ToldWhileSettingsSealed(
        *app, [this] { Pane()->StoreOpenFiles(app->Settings()); }, skipped);
    if (!skipped.empty())
        GTEST_SKIP() << skipped;
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].rfind("Nastavení programu nelze uložit", 0), 0u) << told[0];
}

TEST_F(KeptCopies, TheRecordOfKeptCopiesNotWrittenIsTold)
{
    Ready();
    testsupport::TempFolder folder;
    Pane()->OpenFile(folder.Write("a.kp", "G00 X1\n").string());
    Pane()->GetActiveEditor()->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, 3UL, "M30");
    std::string skipped;
    const auto told = ToldWhileSettingsSealed(
        *app, [this] { kept_copies::KeepModifiedPrograms(*Pane(), app->Settings()); }, skipped);
    if (!skipped.empty())
        GTEST_SKIP() << skipped;
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].rfind("Nastavení programu nelze uložit", 0), 0u) << told[0];
    EXPECT_EQ(ReadFile(folder.path() / "a.kp.save"), "G00 X1\nM30");
}

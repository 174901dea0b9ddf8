// The help pane's request for the caret line, as the editor makes it when the caret rests: the text
// it hands to the tool chain ends with that line whole, so the page shows (and Exec runs) the block
// the compiler reads from the program, whether or not a line end follows the program's last line.
#include <QApplication>
#include <QTest>
#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/help_pane.h"
#include "app/program_editor.h"
#include "executor/tools/recording_calc.h"
#include "include/cmd_params.h"
#include "platform/prompt.h"
#include "tests/app/app_fixture.h"
#include "tests/app/help_request_recorder.h"
#include "tests/executor/plugin_fixture.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// The compiler and executor plug-ins, called as the tool chain calls them for a help page.
class HelpPlugins {
public:
    HelpPlugins() : m_lib(PluginLibraries::Get()) {}
    ~HelpPlugins()
    {
        if (m_lib.Loaded())
            m_lib.freeResources();
    }
    const std::string& Error() const { return m_lib.Error(); }

    // The page and the 26 letters of the block on the last of lineCount lines of the text.
    struct Page {
        std::string name;
        std::array<double, CDHTMLHelp::kLetterCount> letters;
    };
    Page Help(CVirtualScriptApp* host, int fileIndex, const std::string& text, int lineCount, int cursor)
    {
        Page page;
        page.letters.fill(INVALID_VALUE);
        std::array<double, CDHTMLHelp::kParameterCount> params{};
        auto* program = m_lib.compileForHelp(host, fileIndex, text.c_str(), int(text.size()), lineCount, cursor);
        const char* name = m_lib.getHTMLHelp(fileIndex, lineCount - 1, program, host, &m_calc, page.letters.data(),
                                             int(page.letters.size()), params.data(), int(params.size()));
        page.name = name ? name : "";
        return page;
    }

private:
    PluginLibraries& m_lib;
    CRecordingCalc m_calc{nullptr, false};
};

std::string ReadBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class HelpRequests : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // Every message passes on to the application's own handler, and is kept for the check at
        // the end.
        platform::PromptHandler shown = platform::SetPromptHandler({});
        platform::SetPromptHandler([this, shown](const platform::PromptRequest& request) {
            told.push_back(request.text);
            return shown ? shown(request) : request.defaultAnswer;
        });
        Ready();
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    }
    // The frame closes with the program the test edited, whose folder is still there: it is saved
    // like any other, and nothing says that it could not be.
    void TearDown() override
    {
        AppFixture::TearDown();
        for (const std::string& text : told)
            EXPECT_EQ(text.find("nelze uložit"), std::string::npos) << text;
    }

    HelpRequestRecorder recorder;  // before the frame's worker takes the help entry point
    testsupport::TempFolder folder;  // the program's, until the frame is gone
    std::vector<std::string> told;   // the messages shown
};

}  // namespace

// Every line of every example, the last one with and without a line end after it, with either
// kind of line end: the block of the help request's last line is the block of that line in the
// whole program.
TEST_F(HelpRequests, TheCaretLinesRequestEndsWithTheWholeLineAsTheCompilerReadsIt)
{
    HelpPlugins plugins;
    ASSERT_TRUE(plugins.Error().empty()) << plugins.Error();
    std::vector<fs::path> examples;
    for (const auto& entry : fs::directory_iterator(fs::path(ZELVO_TEST_DATA_DIR).parent_path().parent_path() / "examples"))
        if (entry.path().extension() == ".kp")
            examples.push_back(entry.path());
    std::sort(examples.begin(), examples.end());
    ASSERT_FALSE(examples.empty());

    Pane()->OpenFile(folder.Write("help.kp", "M30\n").string());
    CScintillaMFCWnd* editor = Pane()->GetActiveEditor();
    ASSERT_NE(editor, nullptr);
    frame->ShowHelpPane();
    ASSERT_TRUE(editor->HelpTracking());
    // Showing the pane asks for the caret line's page once.
    ASSERT_TRUE(PumpUntil([this] { return recorder.Count() == 1; }));

    for (const fs::path& example : examples) {
        std::string program = ReadBytes(example);
        while (!program.empty() && program.back() == '\n')
            program.pop_back();
        // The same program with the line ends of the other desktop system.
        std::string crlf;
        for (char c : program)
            crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        for (const std::string& text : {program, program + "\n", crlf, crlf + "\r\n"}) {
            SCOPED_TRACE(example.filename().string() + (text.find('\r') != std::string::npos ? " CR LF" : " LF") +
                         (text.back() == '\n' ? " with" : " without") + " a line end after its last line");
            editor->SendScintilla(QsciScintillaBase::SCI_SETTEXT, 0UL, text.c_str());
            for (int line = 0; line < editor->GetLineCount(); ++line) {
                if (editor->SendScintilla(QsciScintillaBase::SCI_LINELENGTH, static_cast<unsigned long>(line)) == 0)
                    continue;  // an empty line asks for nothing of its own
                editor->SendScintilla(QsciScintillaBase::SCI_GOTOLINE, static_cast<unsigned long>(line));
                const size_t before = recorder.Count();
                // The caret rests: the idle count reaches its mark, and the line's page is asked for.
                editor->RequestHelpAnew();
                for (int tick = 0; tick * CScintillaMFCWnd::kIdleTimerMs < CScintillaMFCWnd::kCaretIdleMs; ++tick)
                    editor->OnIdleTick();
                ASSERT_TRUE(PumpUntil([&] { return recorder.Count() > before; })) << "line " << line + 1;
                const HelpRequest request = recorder.Last();
                ASSERT_EQ(request.lineCount, line + 1);
                const HelpPlugins::Page asked =
                    plugins.Help(app.get(), request.fileIndex, request.text, request.lineCount, request.cursor);
                const HelpPlugins::Page read =
                    plugins.Help(app.get(), request.fileIndex, text, request.lineCount, request.cursor);
                EXPECT_EQ(asked.name, read.name) << "line " << line + 1;
                for (int letter = 0; letter < CDHTMLHelp::kLetterCount; ++letter)
                    EXPECT_EQ(asked.letters[size_t(letter)], read.letters[size_t(letter)])
                        << "line " << line + 1 << " letter " << char('A' + letter);
            }
        }
    }
}

// The screen, the command line's program, INI search and driver, title, settings section, system
// folder and the 3D plug-in's environment.
#include "app/app_startup.h"

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "app/app_messages.h"
#include "app/command_line.h"
#include "platform/module.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "toolchain/base_script_app.h"
#include "toolchain/message_format.h"

namespace fs = std::filesystem;

namespace startup {

namespace {

// Makes the start-up decisions that need no window, mostly as functions that turn given names,
// folders and arguments into a value or a message. An empty text from the two checks of the
// command line's program means that nothing stands in the way. Title takes an INI path such as
// FindProgramIni returns, and SetupEnvironment takes a folder such as FindSystemFolder picks.
// SetupEnvironment and FilterPlatformNotices change state of the whole process: the environment
// and Qt's message handler.
std::string Capitals(std::string text)
{
    for (char& c : text)
        c = platform::AsciiUpper(c);
    return text;
}

}  // namespace

Screen ChooseScreen(const std::vector<std::string>& arguments,
                    const std::function<const char*(const char* name)>& environment)
{
    // A variable set to an empty value counts as unset; one with a value is enough to leave the
    // screen to Qt.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        if (const char* value = environment(name); value && *value)
            return Screen::kGiven;
    }
    // Qt's own options, which it takes from the arguments before the program sees them (with one
    // dash or two).
    for (const std::string& argument : arguments) {
        // One dash of a leading pair is cut off, so "--platform" and "-platform" both compare as
        // "-platform".
        const std::string_view option = std::string_view(argument).starts_with("--")
                                            ? std::string_view(argument).substr(1)
                                            : std::string_view(argument);
        if (option == "-platform" || option == "-display")
            return Screen::kGiven;
    }
    CCmdLine line;
    line.Parse(arguments);
    // Both switches are needed: /test without /exit still yields kNone.
    return line.test && line.exit ? Screen::kOffscreen : Screen::kNone;
}

std::string TestStartRefusal(const std::string& fileName, const std::vector<std::string>& otherFiles)
{
    if (fileName.empty())
        return app_text::kTestWithoutProgram;
    if (otherFiles.empty())
        return {};
    std::string names = fileName;
    for (const std::string& other : otherFiles)
        names += ", " + other;
    // The count includes the first file, which is not in otherFiles: "a" with others "b" and "c"
    // gives 3 and "a, b, c".
    return host_text::Format(app_text::kTestWithPrograms, int(otherFiles.size() + 1), names.c_str());
}

std::string NamedProgramProblem(const std::string& name, const std::string& found, bool toRun)
{
    std::error_code error;
    if (!found.empty()) {
        const auto size = fs::file_size(found, error);
        // A size that cannot be read is no reason to refuse here; only a size known to be 0 is,
        // and only when the program is to run.
        return toRun && !error && size == 0 ? host_text::Format(app_text::kProgramEmpty, name.c_str()) : std::string();
    }
    // The search found no file, so the name itself is looked at to tell the user why.
    const fs::file_status status = fs::status(platform::NamedFile(name), error);
    // Only a name that leads nowhere is not found; one the system cannot follow says why.
    if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory)
        return host_text::Format(app_text::kProgramUnreachable, name.c_str(), error.message().c_str());
    // A missing name may show as an error or as a status that does not exist; both end in the same
    // message.
    if (error || !fs::exists(status))
        return host_text::Format(app_text::kProgramNotFound, name.c_str());
    // Stays in force for whatever none of the tests below recognises.
    const char* kind = app_text::kKindOther;
    if (fs::is_directory(status))
        kind = app_text::kKindFolder;
    else if (fs::is_character_file(status) || fs::is_block_file(status))
        kind = app_text::kKindDevice;
    else if (fs::is_fifo(status))
        kind = app_text::kKindFifo;
    else if (fs::is_socket(status))
        kind = app_text::kKindSocket;
    return host_text::Format(app_text::kProgramNotAFile, name.c_str(), kind);
}

ProgramIni FindProgramIni(const std::vector<fs::path>& folders)
{
    static const std::vector<std::string> kNames = {"ZelvoA.INI",    "../ZelvoA.INI", "ZelvoB.INI",
                                                    "../ZelvoB.INI", "Zelvo.INI",     "../Zelvo.INI"};
    CBaseScriptApp::FoundFile found = CBaseScriptApp::SearchFirstOf(kNames, folders);
    if (found.path.empty())
        return {"Zelvo.INI", false};
    // Index 0 is the program's own folder. A "../" name found from there also has index 0, so the
    // folder above does not count as elsewhere.
    return {std::move(found.path), found.folder != 0};
}

// Without a comma, find gives npos and the whole line is the file; "Zelvo_PCDrv2.so,{id}" gives
// "Zelvo_PCDrv2.so".
std::string DriverFileOf(std::string_view driverLine)
{
    // The tool chain loads the file as the line gives it, up to the comma.
    return std::string(driverLine.substr(0, driverLine.find(',')));
}

bool IsDriverEmulator(const std::string& driverFile)
{
    if (driverFile.empty())
        return false;
    // Compared as the files the tool chain loads: the same file under another name (a link, "..")
    // is the emulator, a copy or another library of its name elsewhere is not.
    std::error_code namedError, emulatorError;
    // weakly_canonical follows links and folds ".." but accepts a path whose last parts do not
    // exist, so a missing library gives no error by itself.
    const fs::path named = fs::weakly_canonical(platform::ResolveModulePath(driverFile), namedError);
    const fs::path emulator = fs::weakly_canonical(platform::ResolveModulePath(kDriverEmulatorFile), emulatorError);
    // A path that could not be resolved counts as not the emulator, so doubt falls on the side of
    // a real machine.
    return !namedError && !emulatorError && named == emulator;
}

std::string Title(const std::string& driverCaption, const std::string& iniPath)
{
    const std::string base = fs::path(iniPath).stem().string();
    // With no caption, "../ZelvoA.INI" has the stem "ZelvoA" and gives "ZELVOA Frézka".
    std::string title = driverCaption.empty() ? Capitals(base) : driverCaption;
    title += platform::EqualsNoCase(base, "ZelvoA") ? " Frézka" : " Soustruh";
    return title;
}

std::string SettingsSection(const std::string& productVersion)
{
    return "Settings" + productVersion;
}

fs::path FindSystemFolder(const fs::path& currentFolder, const fs::path& programFolder)
{
    // The order is the priority. lexically_normal folds ".." in the text alone: program folder
    // "/opt/z/bin" gives "/opt/z/System".
    const fs::path candidates[] = {currentFolder / "System", programFolder / "System",
                                   (programFolder / ".." / "System").lexically_normal()};
    for (const fs::path& folder : candidates) {
        // With an error code, a folder that cannot be looked into is passed over instead of
        // throwing.
        std::error_code error;
        if (fs::exists(folder / "Units.dat", error))
            return folder;
    }
    return programFolder / "System";
}

void SetupEnvironment(const fs::path& systemFolder, const fs::path& programFolder)
{
    const std::string root = systemFolder.string();
    // The values hang on the system folder, except CSF_GraphicShr, whose library lies beside the
    // program.
    const std::pair<const char*, std::string> kVariables[] = {
        {"CASROOT", root},
        {"CSF_MDTVFontDirectory", root + "/FontMFT"},
        {"CSF_SHMessage", root + "/SHMessage"},
        {"CSF_MDTVTexturesDirectory", root + "/Textures"},
        {"CSF_XSMessage", root + "/XSMessage"},
        {"CSF_StandardDefaults", root + "/StdResource"},
        {"CSF_PluginDefaults", root + "/StdResource"},
        {"CSF_XCAFDefaults", root + "/StdResource"},
        {"CSF_StandardLiteDefaults", root + "/StdResource"},
        {"CSF_GraphicShr", (programFolder / "TKOpenGl.so").string()},
        {"CSF_UnitsLexicon", root + "/Lexi_Expr.dat"},
        {"CSF_UnitsDefinition", root + "/Units.dat"},
        {"CSF_IGESDefaults", root + "/XSTEPResource"},
        {"CSF_STEPDefaults", root + "/XSTEPResource"},
        {"CSF_XmlOcafResource", root + "/XmlOcafResource"},
    };
    // The last argument 1 replaces values the user's environment already has. setenv copies both
    // strings, so the local table may go afterwards.
    for (const auto& [name, value] : kVariables)
        ::setenv(name, value.c_str(), 1);
}

namespace {

// The handler that was in place before DropPlatformNotices; null until FilterPlatformNotices has
// run.
QtMessageHandler g_nextHandler = nullptr;
bool g_filtering = false;

void DropPlatformNotices(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (IsMissingPlatformFeatureNotice(message.toStdString()))
        return;
    if (g_nextHandler) {
        g_nextHandler(type, context, message);
        return;
    }
    // With no handler to pass the message to, it is formatted by Qt's message pattern and written
    // to stderr, so it is not lost.
    const std::string line = qFormatLogMessage(type, context, message).toStdString() + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

bool IsMissingPlatformFeatureNotice(std::string_view message)
{
    return message.starts_with("This plugin does not support ");
}

void FilterPlatformNotices()
{
    // A second call must not install again: Qt would return DropPlatformNotices as the previous
    // handler, and it would then call itself without end.
    if (!std::exchange(g_filtering, true))
        g_nextHandler = qInstallMessageHandler(DropPlatformNotices);
}

}  // namespace startup

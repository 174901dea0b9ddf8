// The start-up rules of the program that need no window: whether it can show itself, what the
// command line asks it to open and run, where the INI file is and which driver it names, what the
// title says, where the system folder is and the environment of the outside 3D workpiece plug-in.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace startup {

// The driver emulator's library, as the build's INI file names it.
inline constexpr const char* kDriverEmulatorFile = "Zelvo_PCDrv2.so";

// How the program meets the screen, decided before Qt tries (Qt ends the process when it cannot
// open one): the display or platform the environment or the arguments name; else offscreen for an
// unattended start (/test with /exit), whose questions nobody answers anyway; else none.
enum class Screen { kGiven, kOffscreen, kNone };
Screen ChooseScreen(const std::vector<std::string>& arguments,
                    const std::function<const char*(const char* name)>& environment);

// Whether a message of Qt is a platform plug-in's notice that it lacks a window feature (the
// offscreen platform's "This plugin does not support setting window masks" and
// "...propagateSizeHints()"): nothing the user can act on.
bool IsMissingPlatformFeatureNotice(std::string_view message);
// Installs a Qt message handler that drops those notices and hands every other message on to the
// handler it replaces. Before the application object, so that the platform's first notices go too.
void FilterPlatformNotices();

// Why a /test start cannot run: it runs the one program the command line names. "" when it can.
std::string TestStartRefusal(const std::string& fileName, const std::vector<std::string>& otherFiles);

// What keeps the program the command line names (the name as given; the file the search found, empty
// for none) from being opened, and with toRun (a /test start) run: "" when nothing does. Not found;
// not to be looked at (the system's cause); no file but a folder, a device or a FIFO; with toRun
// also an empty file, which leaves nothing to run.
std::string NamedProgramProblem(const std::string& name, const std::string& found, bool toRun);

// The INI file: the first of "ZelvoA", "../ZelvoA", "ZelvoB", "../ZelvoB", "Zelvo", "../Zelvo" with
// ".INI" found folder by folder (CBaseScriptApp::SearchFirstOf), folders[0] being the program's own:
// an INI file elsewhere never chooses the plug-ins over the program's. The bare name "Zelvo.INI"
// when none is found.
struct ProgramIni {
    std::string path;
    bool elsewhere = false;  // found outside the program's folder and the folder above it
};
ProgramIni FindProgramIni(const std::vector<std::filesystem::path>& folders);

// The library file of the INI file's driver line ("file,{class identifier}"); empty when none is named.
std::string DriverFileOf(std::string_view driverLine);
// Whether that file is the driver emulator beside the program ("Zelvo_PCDrv2.so"), which moves no
// machine; any other driver may drive a real one.
bool IsDriverEmulator(const std::string& driverFile);

// The program's title: the driver's caption, else the INI file's base name in capitals; then
// " Frézka" for the mill edition's INI file ("ZelvoA"), " Soustruh" for every other.
std::string Title(const std::string& driverCaption, const std::string& iniPath);

// The settings section: "Settings" followed by the product version, or "Settings" without one.
std::string SettingsSection(const std::string& productVersion);

// The system folder: the first of current/System, program/System and program/../System that holds
// "Units.dat"; program/System when none does.
std::filesystem::path FindSystemFolder(const std::filesystem::path& currentFolder,
                                       const std::filesystem::path& programFolder);

// Sets CASROOT and the CSF_* variables of the 3D plug-in for the system folder.
void SetupEnvironment(const std::filesystem::path& systemFolder, const std::filesystem::path& programFolder);

}  // namespace startup

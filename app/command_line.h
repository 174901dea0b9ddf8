// CCmdLine: the program's command line. Switches follow "/" or "-" and are compared with case;
// the first plain parameter is the program file to open. On Linux every absolute path begins with
// "/", so a parameter that is no known switch is the program file when it names a file or ends in a
// program extension; only what is neither counts as an unknown switch.
#pragma once

#include <functional>
#include <string>
#include <vector>

class CCmdLine {
public:
    static constexpr const char* kUsage =
        "Zelvo command line usage:\nZelvo [/debug [/verbose]] [/width=] [/height=] CNCFileName\n";
    // The extension of part programs when the tool chain names none (compared without case).
    static constexpr const char* kProgramExtension = ".kp";

    // Parses every parameter (without the program's own name).
    void Parse(const std::vector<std::string>& parameters);
    // One parameter; a switch arrives without its "/" or "-" and with isFlag set. False when it is
    // a flag that is no known switch.
    bool ParseParam(const std::string& parameter, bool isFlag);
    // A leading "~" or "~/" stands for the home folder ($HOME), as a shell would expand it.
    static std::string ExpandHome(const std::string& parameter);

    // Whether a parameter names a program rather than a switch; by default: an existing regular
    // file, a name ending in kProgramExtension, or a path (a "/" after the lead character) that
    // names no folder.
    std::function<bool(const std::string&)> isProgram;

    bool debug = false;
    bool sim = false;
    bool test = false;
    bool exit = false;
    bool minimized = false;
    bool help = false;
    bool verbose = false;
    int width = 0;
    int height = 0;
    std::string fileName;                   // the first plain parameter, "~" expanded
    std::vector<std::string> otherFiles;    // the plain parameters after it, "~" expanded
    std::vector<std::string> unknownFlags;  // switches the program does not know, as given

private:
    void TakeFile(const std::string& parameter);
};

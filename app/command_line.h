// CCmdLine: the program's command line. Switches follow "/" or "-" and are compared with case;
// the first plain parameter is the program file to open.
#pragma once

#include <string>
#include <vector>

class CCmdLine {
public:
    static constexpr const char* kUsage =
        "Zelvo command line usage:\nZelvo [/debug [/verbose]] [/width=] [/height=] CNCFileName\n";

    // Parses every parameter (without the program's own name).
    void Parse(const std::vector<std::string>& parameters);
    // One parameter; a switch arrives without its "/" or "-" and with isFlag set.
    void ParseParam(const std::string& parameter, bool isFlag);

    bool debug = false;
    bool sim = false;
    bool test = false;
    bool exit = false;
    bool minimized = false;
    bool help = false;
    bool verbose = false;
    int width = 0;
    int height = 0;
    std::string fileName;                   // the first plain parameter
    std::vector<std::string> unknownFlags;  // switches the program does not know, as given
};

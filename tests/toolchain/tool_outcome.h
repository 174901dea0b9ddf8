// What a developer tool run as a process of its own left: its exit code and what it wrote to
// standard output and standard error (each caught in a file).
#pragma once

#include <fstream>
#include <sstream>
#include <string>

struct Outcome {
    int exitCode;
    std::string out;
    std::string err;
};

// The whole text of a file; empty when it cannot be read.
inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

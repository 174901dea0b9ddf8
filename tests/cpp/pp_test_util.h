// Runs the preprocessor over a text and collects its output, messages, result and out line.
#pragma once

#include <string>
#include <vector>

#include "compiler/cpp/pp_state.h"
#include "compiler/cpp/preprocess.h"

struct StringSink : zpp::PpSink {
    std::string text;
    void Append(const char* data, size_t n) override { text.append(data, n); }
};

struct PpResult {
    int rc = 0;
    int line = 0;
    std::string out;  // without the closing NUL
    std::string err;
    bool outTerminated = false;
    bool errTerminated = false;
};

inline PpResult RunPp(const std::string& text, const char* name = "p.kp", std::vector<const char*> options = {})
{
    StringSink out, err;
    PpResult r;
    r.rc =
        zpp::PreprocessToSinks(text.c_str(), out, err, name, options.data(), static_cast<int>(options.size()), &r.line);
    r.outTerminated = !out.text.empty() && out.text.back() == '\0';
    r.errTerminated = !err.text.empty() && err.text.back() == '\0';
    if (r.outTerminated)
        out.text.pop_back();
    if (r.errTerminated)
        err.text.pop_back();
    r.out = out.text;
    r.err = err.text;
    return r;
}

// The marker the scanner writes for the main text at its first line.
inline std::string MainMarker(const char* name = "p.kp")
{
    return std::string("#line 1 \"") + name + "\" 0\n";
}

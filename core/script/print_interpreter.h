// CPrintInterpreter: lays out a print list (the argument of the language's message and ERROR
// statements) as one line of text. Quoted texts are copied, expressions are evaluated against the
// parameters and written with a fixed number of decimals, and , ; ' \ lay the text out. The compiler
// formats each list once with all parameters 1 to find faulty expressions; the executor formats it
// at run time; the panel and calculator edits use it to evaluate typed expressions.
#pragma once

#include <string>

#include "core/script/script_api.h"

class CVirtualScriptApp;

class SCRIPT_API CPrintInterpreter {
public:
    CPrintInterpreter() = default;
    virtual ~CPrintInterpreter() = default;

    // The laid-out text. With a host, its debug switch decides whether each expression's parse
    // writes a dump file. A failing expression throws xexec (ReportError); the text built so far
    // is dropped.
    std::string Format(int fileIndex, int line, const char* text, double* parameters, int count,
                       CVirtualScriptApp* host);

    // Throws xexec carrying "file(line): message" when the file index and line are both 1 or more
    // and the host names the file, else the message alone; the code is the script core's last
    // message id.
    [[noreturn]] void ReportError(const std::string& message, int fileIndex, int line);

    int m_decimals = 6;                   // digits after the point of expression values
    CVirtualScriptApp* m_host = nullptr;  // the host of the last Format call
};

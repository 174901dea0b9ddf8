// CPrintCommands: printing the active program (print, print preview and the printer's page set-up),
// with one printer whose settings last from one command to the next.
#pragma once

#include <QString>
#include <memory>

class QsciPrinter;
class QsciScintilla;
class QWidget;

class CPrintCommands {
public:
    explicit CPrintCommands(QWidget* parent);
    ~CPrintCommands();
    CPrintCommands(const CPrintCommands&) = delete;
    CPrintCommands& operator=(const CPrintCommands&) = delete;

    // The print dialog, then the whole text (or the selection, when the dialog asks for it); false
    // when the printing failed (not when it was cancelled).
    bool Print(QsciScintilla& editor);
    // The preview of the whole text, from which the user may print.
    void Preview(QsciScintilla& editor);
    // The page set-up of the printer the next print uses.
    void Setup();

    // The error text of a failed print.
    static constexpr const char* kPrintFailed = "Tisk se nezdařil.";

private:
    QWidget* m_parent;
    std::unique_ptr<QsciPrinter> m_printer;
};
